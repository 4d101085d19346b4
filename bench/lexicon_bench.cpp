/*
** The lexicon on the word path: a word's pronunciation (word_pronunciation,
** what the plug-in's wordtosegments_func does for each word) over a whole
** word list, with the language lexicon read through its headword index and,
** for comparison, by the full scan it replaced; and lex_lookup alone over
** the words of the frequency list. Each pair runs on the generated table
** and on a synthetic table of 3000 entries (every other word of the
** frequency list's first 6000), the size the lexicon grows to.
**
** The word list (one word a line, ISO-8859-14: scripts/wordlist.sh DIR
** writes DIR/aspell-cy.txt) is the first argument that is not a benchmark
** flag, or else CARADEL_WORDLIST; without one the word-list benchmarks are
** skipped with a note and the lookups still run. Each benchmark reports
** words per second (items_per_second).
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/iso8859_14.h"
#include "core/val.h"
#include "bench/word_list.h"
#include "lang/lexicon.h"
#include "lang/pronounce.h"

namespace {

constexpr std::size_t kSyntheticEntries = 3000;

std::vector<std::string> g_words;     /* the word list, ISO-8859-14 */
std::vector<std::string> g_frequent;  /* the frequency list's words, ISO-8859-14 */

/* The first field of each line of the frequency list (UTF-8, '#'
** comments), in ISO-8859-14; words the charset lacks are left out. */
std::vector<std::string> frequency_words() {
  std::vector<std::string> out;
  std::ifstream in(CARADEL_SOURCE_DIR "/data/frequency/cy_frequency.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string word, latin;
    Utf8Problem problem{};
    if (f >> word && utf8_to_iso8859_14(word, &latin, &problem)) out.push_back(latin);
  }
  return out;
}

/* A table of the generated layout, built at start-up, with its index: each
** headword's pronunciation is its rule pronunciation. */
struct SyntheticTable {
  std::vector<std::string> texts;       /* "0word", tokens...; owns the bytes */
  std::vector<const char *> entries;    /* the LexString table */
  std::vector<unsigned> starts, sorted;
  LexIndex index{};

  explicit SyntheticTable(const std::vector<std::string> &headwords) {
    std::vector<std::size_t> begin; /* where each entry starts in texts */
    std::vector<bool> closes;       /* texts[i] is followed by a null */
    for (const std::string &w : headwords) {
      Val *pron = word_rule_pronunciation(w.c_str());
      if (pron == nullptr) continue;
      begin.push_back(texts.size());
      texts.push_back("0" + w);
      for (const Val *c = pron; c != nullptr; c = cell_tail(c)) texts.push_back(value_to_text(cell_head(c)));
      delete_value(pron);
    }
    begin.push_back(texts.size());
    for (std::size_t e = 0; e + 1 < begin.size(); ++e) {
      starts.push_back(static_cast<unsigned>(entries.size()));
      for (std::size_t i = begin[e]; i < begin[e + 1]; ++i) entries.push_back(texts[i].c_str());
      entries.push_back(nullptr);
    }
    entries.push_back(nullptr);
    for (unsigned n = 0; n < starts.size(); ++n) sorted.push_back(n);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](unsigned a, unsigned b) { return texts[begin[a]].substr(1) < texts[begin[b]].substr(1); });
    index = {entries.data(), starts.data(), sorted.data(), static_cast<unsigned>(starts.size()), nullptr, 0u};
  }
};

const SyntheticTable &synthetic() {
  static const SyntheticTable table([] {
    std::vector<std::string> headwords;
    for (std::size_t i = 0; i < g_frequent.size() && headwords.size() < kSyntheticEntries; i += 2)
      headwords.push_back(g_frequent[i]);
    return headwords;
  }());
  return table;
}

/* How a benchmark finds a word in the lexicon. */
enum Lookup { kGeneratedIndex, kGeneratedScan, kSyntheticIndex, kSyntheticScan };

Val *look_up(Lookup how, const char *word) {
  switch (how) {
    case kGeneratedIndex: return lex_lookup(lex_language_table, word, "0");
    case kGeneratedScan: return lex_lookup_scan(lex_language_table, word, "0");
    case kSyntheticIndex: return lex_lookup_indexed(&synthetic().index, word, "0");
    case kSyntheticScan: return lex_lookup_scan(synthetic().index.table, word, "0");
  }
  return nullptr;
}

/* The word path: the lexicon, else the rules. With kGeneratedIndex this is
** word_pronunciation itself. */
Val *pronounce(Lookup how, const char *word) {
  if (how == kGeneratedIndex) return word_pronunciation(word, nullptr);
  Val *list = look_up(how, word);
  return list != nullptr ? list : word_rule_pronunciation(word);
}

void BM_PronounceWordList(benchmark::State &state, Lookup how) {
  if (g_words.empty()) {
    state.SkipWithError("no word list (give it as an argument or CARADEL_WORDLIST)");
    return;
  }
  if (how >= kSyntheticIndex) synthetic();
  std::size_t from_lexicon = 0;
  for (auto _ : state) {
    from_lexicon = 0;
    for (const std::string &w : g_words) {
      Val *pron = pronounce(how, w.c_str());
      benchmark::DoNotOptimize(pron);
      delete_value(pron);
    }
  }
  for (const std::string &w : g_words) {
    Val *hit = look_up(how, w.c_str());
    from_lexicon += hit != nullptr;
    delete_value(hit);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_words.size()));
  state.counters["words"] = static_cast<double>(g_words.size());
  state.counters["lexicon_words"] = static_cast<double>(from_lexicon);
}

void BM_LookupFrequencyWords(benchmark::State &state, Lookup how) {
  if (how >= kSyntheticIndex) synthetic();
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const std::string &w : g_frequent) {
      Val *list = look_up(how, w.c_str());
      hits += list != nullptr;
      delete_value(list);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_frequent.size()));
  state.counters["words"] = static_cast<double>(g_frequent.size());
  state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *list = argc > 1 ? argv[1] : std::getenv("CARADEL_WORDLIST");
  if (argc > 2) {
    std::fprintf(stderr, "usage: lexicon_bench [benchmark flags] [WORDLIST]\n");
    return 2;
  }
  g_frequent = frequency_words();
  if (g_frequent.empty()) {
    std::fprintf(stderr, "lexicon_bench: cannot read the frequency list under %s/data/frequency\n", CARADEL_SOURCE_DIR);
    return 1;
  }
  if (list == nullptr || *list == '\0')
    std::printf("lexicon_bench: no word list given: the word-list benchmarks are skipped\n");
  else if (!read_words(list, &g_words))
    std::printf("lexicon_bench: cannot read the word list %s: the word-list benchmarks are skipped\n", list);
  std::printf("generated language table: %u entries; synthetic table: %u entries; frequency words: %zu\n",
              lex_language_index.count, synthetic().index.count, g_frequent.size());

  const struct {
    const char *name;
    Lookup how;
  } kinds[] = {{"index", kGeneratedIndex},
               {"scan", kGeneratedScan},
               {"synthetic3000_index", kSyntheticIndex},
               {"synthetic3000_scan", kSyntheticScan}};
  for (const auto &k : kinds) {
    if (!g_words.empty())
      benchmark::RegisterBenchmark((std::string("BM_PronounceWordList/") + k.name).c_str(), BM_PronounceWordList,
                                   k.how)
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_LookupFrequencyWords/") + k.name).c_str(), BM_LookupFrequencyWords,
                                 k.how)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
