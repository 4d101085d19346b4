/*
** Number readings: the cost of one typical reading, and of texts of many
** thousands of digits, which must grow linearly with their length.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/val.h"
#include "text/numbers.h"

namespace {

// The digits run 1 to 9, then 0, and repeat, so n = 12 gives "123456789012". The text never starts
// with a zero, and n of 0 gives an empty string.
std::string digit_text(std::int64_t n) {
  std::string s;
  for (std::int64_t i = 1; i <= n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

/* A long text through one entry point; reports the complexity in its length. */
template <Val *(*Read)(const char *, int)>
void BM_LongText(benchmark::State &state, const std::string &text) {
  for (auto _ : state) {
    // The returned list belongs to this loop. Freeing it inside the loop keeps memory flat over
    // the passes, and so its release counts in the measured time.
    Val *words = Read(text.c_str(), 0);
    benchmark::DoNotOptimize(words);
    delete_value(words);
  }
  // N is the real length of the text, not the benchmark's argument, because the two can differ: an
  // argument of 1024 makes "-1E" repeat 342 times, which is 1026 characters.
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

// BM_LongText takes a function of a text and an int, but digits_words takes the text alone; this
// adapter drops the int so that it fits the template.
Val *digits(const char *text, int) { return digits_words(text); }

void BM_DigitsWords(benchmark::State &state) { BM_LongText<digits>(state, digit_text(state.range(0))); }
void BM_CardinalWordsLong(benchmark::State &state) {
  BM_LongText<cardinal_words>(state, digit_text(state.range(0)));
}
void BM_OrdinalWordsLong(benchmark::State &state) {
  BM_LongText<ordinal_words>(state, digit_text(state.range(0)));
}
void BM_NumberWordsLong(benchmark::State &state) {
  // Halving the argument keeps the whole text near the requested size: 1024 gives 512 digits, the
  // point and 512 digits, 1025 characters in all.
  BM_LongText<number_words>(state, digit_text(state.range(0) / 2) + "." + digit_text(state.range(0) / 2));
}
/* Exponents without a lower-case e: each part must not rescan the rest. */
void BM_NumberWordsExponentChain(benchmark::State &state) {
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < state.range(0)) text += "-1E";
  BM_LongText<number_words>(state, text);
}
void BM_FractionWordsLong(benchmark::State &state) {
  BM_LongText<fraction_words>(state, digit_text(state.range(0) / 2) + "/" + digit_text(state.range(0) / 2));
}

// The sizes are 1024, 4096, 16384, 65536 and 262144. oN fits the times to a straight line, so
// growth faster than linear shows as a poor fit.
BENCHMARK(BM_DigitsWords)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_CardinalWordsLong)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_OrdinalWordsLong)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_NumberWordsLong)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_NumberWordsExponentChain)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(BM_FractionWordsLong)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

/* One typical reading of each kind. */
void BM_CardinalTypical(benchmark::State &state) {
  for (auto _ : state) {
    Val *words = cardinal_words("1,005,250", 1);
    benchmark::DoNotOptimize(words);
    delete_value(words);
  }
}
BENCHMARK(BM_CardinalTypical);

const CountedNoun kPound = {{"p", "unt", "", 0}, {"p", "unnoedd", "", 0}, 'f'};

void BM_CountedTypical(benchmark::State &state) {
  for (auto _ : state) {
    // A new builder is made in each pass, so the time covers its set-up and finish as well as the
    // counted phrase.
    WordBuilder b = builder_new(0);
    say_counted(&b, 99, &kPound, 0);
    Val *words = builder_finish(&b);
    benchmark::DoNotOptimize(words);
    delete_value(words);
  }
}
BENCHMARK(BM_CountedTypical);

void BM_OrdinalTypical(benchmark::State &state) {
  for (auto _ : state) {
    Val *words = ordinal_words("99", 0);
    benchmark::DoNotOptimize(words);
    delete_value(words);
  }
}
BENCHMARK(BM_OrdinalTypical);

}  // namespace

BENCHMARK_MAIN();
