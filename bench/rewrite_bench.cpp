/*
** The three letter-to-sound passes (spelling, stress, phones) per word, the
** contexts tested by the tables' automata and, for comparison, by sweeps of
** the input (the same index without its automata) and by the plain table
** engine (rewrite_rules_apply); all three together and each alone.
**
** The word list is CARADEL_WORDLIST (ISO-8859-14, one word a line); without
** it the checked list tests/data/welsh_words.txt.
**
** rewrite_bench --compare LIST runs instead every word of LIST through the
** passes, and the phone string on through the two X-SAMPA tables, by the
** plain table engine (rewrite_rules_apply) and by the automata, prints the
** words whose results differ and their count, and exits 1 if there is one.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/word_list.h"
#include "core/memory.h"
#include "core/rewrite.h"
#include "lang/lts.h"
#include "lang/xsampa.h"

extern const RewriteIndex xkavro_to_xsampa_rules_index;

namespace {

std::string take(char *block) {
  std::string s(block);
  free_block(block);
  return s;
}

const RewriteIndex *const kPasses[] = {&spelling_rules_index, &stress_rules_index, &phone_rules_index};
const char *const kPassNames[] = {"spelling", "stress", "phones"};

/* The same indexes without their automata: contexts by sweeps, as the word
** path tested them before the automata. */
const RewriteIndex *sweeps(int pass) {
  static RewriteIndex copies[3];
  copies[pass] = *kPasses[pass];
  copies[pass].automata = nullptr;
  return &copies[pass];
}

/* Each pass's inputs: the words framed "#word#", and what the passes before
** make of them. */
const std::vector<std::string> &pass_inputs(int pass) {
  static std::vector<std::string> inputs[3];
  if (!inputs[0].empty()) return inputs[pass];
  const char *path = std::getenv("CARADEL_WORDLIST");
  std::vector<std::string> words;
  if (path == nullptr || !read_words(path, &words)) {
    std::vector<std::string> lines;
    read_words(CARADEL_SOURCE_DIR "/tests/data/welsh_words.txt", &lines);
    for (const std::string &l : lines)
      if (l[0] != '#') words.push_back(l.substr(0, l.find('\t')));
  }
  /* Not through rewrite_index_apply_into, so that callgrind can count
  ** that function's instructions alone. */
  for (const std::string &w : words) {
    std::string in = "#" + w + "#";
    for (int k = 0; k < 3; ++k) {
      inputs[k].push_back(in);
      in = take(rewrite_index_apply(in.c_str(), kPasses[k]));
    }
  }
  return inputs[pass];
}

/* The passes from `first` to `last` over every word, by the automata (way
** 0), by sweeps (1) or by the plain table engine (2), each pass writing into
** a buffer kept between words as the word path does; the output bytes are
** summed so that nothing is optimised away. */
void run_passes(benchmark::State &state, int first, int last, int way) {
  const std::vector<std::string> &words = pass_inputs(first);
  if (words.empty()) {
    state.SkipWithError("no words");
    return;
  }
  const RewriteIndex *indexes[3];
  for (int k = 0; k < 3; ++k) indexes[k] = way == 0 ? kPasses[k] : sweeps(k);
  RewriteBuffer a{}, b{};
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string &w : words) {
      const char *in = w.data();
      std::size_t length = w.size();
      for (int k = first; k <= last; ++k) {
        RewriteBuffer *out = (k - first) % 2 == 0 ? &a : &b;
        if (way == 2) {
          free_block(out->bytes);
          out->bytes = rewrite_rules_apply_bytes(in, length, kPasses[k]->rules, &out->length);
        } else {
          rewrite_index_apply_into(in, length, indexes[k], out);
        }
        in = out->bytes;
        length = out->length;
      }
      bytes += length;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
  rewrite_buffer_release(&a);
  rewrite_buffer_release(&b);
}

const char *const kWays[] = {"automata", "sweeps", "table"};

/* All three passes; then each alone (args: pass, way). */
void BM_ThreePasses(benchmark::State &state) {
  const int way = static_cast<int>(state.range(0));
  state.SetLabel(kWays[way]);
  run_passes(state, 0, 2, way);
}

void BM_OnePass(benchmark::State &state) {
  const int pass = static_cast<int>(state.range(0)), way = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kPassNames[pass]) + " " + kWays[way]);
  run_passes(state, pass, pass, way);
}

BENCHMARK(BM_ThreePasses)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePass)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

/* "a|bb|" as the X-SAMPA table reads phones: "[a][bb]". */
std::string bracketed(const std::string &phones) {
  std::string out = "[";
  for (char c : phones) out += c == '|' ? std::string("][") : std::string(1, c);
  if (out.back() == '[') out.pop_back();
  return out;
}

/* One table both ways; a difference is printed with the word. */
bool same(const std::string &word, const char *what, const std::string &in, const RewriteIndex *index,
          std::string *result) {
  *result = take(rewrite_rules_apply(in.c_str(), index->rules));
  const std::string fast = take(rewrite_index_apply(in.c_str(), index));
  if (fast == *result) return true;
  std::printf("%s: %s of `%s': `%s' by the table, `%s' by the automata\n", word.c_str(), what, in.c_str(),
              result->c_str(), fast.c_str());
  return false;
}

int compare(const char *path) {
  std::vector<std::string> words;
  if (!read_words(path, &words)) {
    std::fprintf(stderr, "rewrite_bench: cannot read %s\n", path);
    return 2;
  }
  std::size_t differ = 0;
  for (const std::string &w : words) {
    std::string spelled, stressed, phones, xsampa, back;
    bool ok = same(w, "spelling", "#" + w + "#", &spelling_rules_index, &spelled) &&
              same(w, "stress", spelled, &stress_rules_index, &stressed) &&
              same(w, "phones", stressed, &phone_rules_index, &phones) &&
              same(w, "to X-SAMPA", bracketed(phones), &xkavro_to_xsampa_rules_index, &xsampa) &&
              same(w, "from X-SAMPA", take(xsampa_tokenise(xsampa.c_str())), &xsampa_to_xkavro_rules_index, &back);
    if (!ok) ++differ;
  }
  std::printf("%zu words, %zu with a difference\n", words.size(), differ);
  return differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--compare") == 0) return compare(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  pass_inputs(0); /* made before any measurement, also under callgrind */
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
