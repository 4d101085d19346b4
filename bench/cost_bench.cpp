/*
** Time per call of the unit-selection inputs through the plug-in's ABI:
** the target cost, each of the five join costs, and the diphone graph of a
** 100-phone utterance per phone.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/unit_selection.h"

namespace {

/* The development voice, registered once for every benchmark. */
const RegisteredVoice &voice(void) {
  static RegisteredVoice v(CARADEL_VOICE_DIR);
  return v;
}

const JoinCosts *costs(void) {
  static JoinCosts fn;
  static bool ok = voice().ok() && join_costs_of(voice(), &fn);
  return ok ? &fn : nullptr;
}

/* A deterministic 64-bit generator (splitmix64). */
std::uint64_t next_random(std::uint64_t *state) {
  std::uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

/* 64 pairs of target and candidate diphones that differ in a spread of
** fields, so the calls take many of the cost's terms and tone paths. */
void BM_TargetCost(benchmark::State &state) {
  const JoinCosts *fn = costs();
  if (fn == nullptr) {
    state.SkipWithError("voice or graph set-up failed");
    return;
  }
  static const char *const names[] = {"ah", "s", "n", "r", "pau", "t", "ee", "l"};
  static const char *const classes[] = {"content", "wp", "cc"};
  static const char *const tones[] = {"L", "L*", "H", "0"};
  std::uint64_t seed = 1;
  std::vector<PhoneContext> records(256);
  for (PhoneContext &p : records) {
    std::uint64_t r = next_random(&seed);
    p = phone_record(names[r % 8]);
    p.near_name_1 = names[(r >> 3) % 8];
    p.near_name_2 = names[(r >> 6) % 8];
    p.far_name_1 = names[(r >> 9) % 8];
    p.far_name_2 = names[(r >> 12) % 8];
    p.label = names[(r >> 15) % 2];
    p.word_class = classes[(r >> 17) % 3];
    p.near_word_class_1 = classes[(r >> 19) % 3];
    p.near_word_class_2 = classes[(r >> 21) % 3];
    p.endtone = tones[(r >> 23) % 4];
    p.measure = 0.5f + static_cast<float>((r >> 25) % 100) / 25.0f;
    p.pos_a_start = static_cast<std::uint8_t>((r >> 32) % 4);
    p.pos_a_end = static_cast<std::uint8_t>((r >> 34) % 4);
    p.edge_a = static_cast<std::uint8_t>((r >> 36) % 3);
    p.edge_b = static_cast<std::uint8_t>((r >> 38) % 3);
    p.edge_c = static_cast<std::uint8_t>((r >> 40) % 3);
    p.edge_d = static_cast<std::uint8_t>((r >> 42) % 3);
    p.match_a = static_cast<std::uint8_t>((r >> 44) % 2);
    p.label_level = static_cast<std::uint8_t>((r >> 46) % 3);
  }
  std::size_t k = 0;
  for (auto _ : state) {
    const PhoneContext *q = &records[k];
    benchmark::DoNotOptimize(fn->target(q, q + 1, q + 2, q + 3));
    k = (k + 4) & 255;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetCost);

/* 64 random frame pairs, half of them near copies; the bound is open, so
** every call computes the full cost including the spectral term. */
void BM_JoinCost(benchmark::State &state, JoinCostFn JoinCosts::*member) {
  const JoinCosts *fn = costs();
  if (fn == nullptr) {
    state.SkipWithError("voice or graph set-up failed");
    return;
  }
  JoinCostFn cost = fn->*member;
  std::uint64_t seed = 2;
  std::vector<JoinFrame> frames(128);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    JoinFrame &f = frames[i];
    std::memset(&f, 0, sizeof f);
    std::uint64_t r = next_random(&seed);
    const JoinFrame *prev = i % 2 ? &frames[i - 1] : nullptr;
    f.level = static_cast<std::uint16_t>(prev ? prev->level + r % 300 : 500 + r % 3000);
    f.grade = static_cast<std::int16_t>((r >> 16) % 18);
    f.param_a = static_cast<std::uint16_t>((r >> 24) % 8);
    f.param_b = static_cast<std::int16_t>((r >> 32) % 40);
    f.param_c = static_cast<std::uint16_t>((r >> 40) % 6);
    std::uint64_t c = next_random(&seed);
    for (int b = 0; b < 16; ++b)
      f.coeffs[b] = static_cast<std::uint8_t>(prev ? prev->coeffs[b] + ((c >> (4 * b)) & 7) : c >> (4 * b));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cost(&frames[k], &frames[k + 1], UINT32_MAX));
    k = (k + 2) & 127;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_JoinCost, vowel, &JoinCosts::vowel);
BENCHMARK_CAPTURE(BM_JoinCost, r, &JoinCosts::r);
BENCHMARK_CAPTURE(BM_JoinCost, glide, &JoinCosts::glide);
BENCHMARK_CAPTURE(BM_JoinCost, voiceless, &JoinCosts::voiceless);
BENCHMARK_CAPTURE(BM_JoinCost, other, &JoinCosts::other);

/* One graph of a 100-phone utterance of random phones per iteration, its
** release included; items are phones. */
void BM_DiphoneGraph(benchmark::State &state) {
  if (!voice().ok()) {
    state.SkipWithError(voice().error().c_str());
    return;
  }
  std::vector<const char *> all;
  for (const auto &[name, features] : phoneset_features()) all.push_back(name.c_str());
  if (all.empty()) {
    state.SkipWithError("data/phoneset.txt did not read");
    return;
  }
  std::uint64_t seed = 3;
  std::vector<PhoneContext> phones;
  for (int i = 0; i < 100; ++i) phones.push_back(phone_record(all[next_random(&seed) % all.size()]));
  for (auto _ : state) {
    DiphoneGraph *g = voice().graph(phones);
    benchmark::DoNotOptimize(g->entry_count);
    release_graph(g);
  }
  state.SetItemsProcessed(100 * state.iterations());
}
BENCHMARK(BM_DiphoneGraph);

}  // namespace

BENCHMARK_MAIN();
