/*
** Pronunciation speed over a whole Welsh word list: the voice's
** "wordtosegments_func" on one word item per entry, and, when the build
** found it, espeak-ng's text-to-phonemes on the same words, with the ratio
** of the two word rates printed after both have run.
**
** The lists come from the environment (scripts/bench-pron.sh makes them):
**   CARADEL_WORDLIST       one word a line, ISO-8859-14 (the voice's input)
**   CARADEL_WORDLIST_UTF8  the same words in UTF-8 (espeak-ng's input;
**                          needed only when espeak-ng is built in)
** Empty lines are ignored. Missing or empty lists stop the program with a
** message before any benchmark runs.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "bench/heap_count.h"
#include "bench/rate_reporter.h"
#include "bench/word_list.h"
#include "lang/lexicon.h"

#ifndef CARADEL_HAVE_ESPEAK_NG
#define CARADEL_HAVE_ESPEAK_NG 0
#endif
#if CARADEL_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

namespace {

const char *g_wordlist = nullptr;      /* CARADEL_WORDLIST */
const char *g_wordlist_utf8 = nullptr; /* CARADEL_WORDLIST_UTF8 */
bool g_setup_failed = false;           /* a benchmark could not set up */

/* A pronunciation as the voice returns it: null (empty) or a list of
** string atoms. Anything else is a fault of the function. */
bool well_formed(const Val *pron) {
  for (const Val *c = pron; c != nullptr; c = cell_tail(c)) {
    if (!is_cell(c)) return false;
    const Val *h = cell_head(c);
    if (value_type(h) != VAL_STRING || value_to_text(h) == nullptr) return false;
  }
  return true;
}

/* The plug-in, the development voice and one word item per entry of the
** ISO-8859-14 list, with the results of one checking pass. */
struct VoiceWords {
  LoadedPlugin plugin;
  Voice *voice = nullptr;
  ItemFunc wordtosegments = nullptr;
  Utterance *utt = nullptr;     /* holds the "Word" relation */
  std::vector<Item *> items;    /* in list order */
  std::size_t empty = 0;        /* words with no pronunciation */
  std::size_t malformed = 0;    /* results that are not a list of strings */
  std::size_t from_lexicon = 0; /* words the language lexicon answers */
  bool counted = false;         /* heap allocations could be counted */
  std::uint64_t allocations = 0, bytes = 0; /* of one pass of the list */
  std::string error;            /* empty when set-up succeeded */

  VoiceWords() { error = load(); }
  /* Never released: the one instance lives until the process ends. */

  std::string load(void) {
    std::string why;
    if (!plugin_open(CARADEL_PLUGIN_PATH, &plugin, &why)) return "plug-in: " + why;
    voice = plugin.register_voice(CARADEL_VOICE_DIR);
    if (voice == nullptr) return "voice did not register from " CARADEL_VOICE_DIR;
    /* Checked before the typed accessor, which would end the process. */
    const Val *fn = feature_value(voice->settings, "wordtosegments_func");
    if (value_type(fn) != VAL_ITEMFUNC || (wordtosegments = value_to_itemfunc(fn)) == nullptr)
      return "voice publishes no wordtosegments_func item function";

    std::vector<std::string> words;
    if (!read_words(g_wordlist, &words)) return std::string("cannot read ") + g_wordlist;
    if (words.empty()) return std::string("no words in ") + g_wordlist;

    utt = utt_new(voice);
    Relation *rel = utt_relation_create(utt, "Word");
    items.reserve(words.size());
    for (const std::string &w : words) {
      Item *item = relation_append(rel, nullptr);
      put_item_text(item, "name", w.c_str());
      items.push_back(item);
    }

    /* One untimed pass through the published function. The voice asks the
    ** language lexicon before the rules, so a word the lexicon (the copy
    ** linked into this program, built from the same tree) answers is one
    ** the rules never saw. */
    std::size_t shown = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      Val *pron = wordtosegments(items[i]);
      if (pron == nullptr) ++empty;
      if (!well_formed(pron)) {
        ++malformed;
        if (shown++ < 10) std::fprintf(stderr, "pron_bench: malformed result for \"%s\"\n", words[i].c_str());
      }
      delete_value(pron);
      Val *entry = lex_lookup(lex_language_table, words[i].c_str(), "0");
      if (entry != nullptr) ++from_lexicon;
      delete_value(entry);
    }
    if (malformed != 0)
      return std::to_string(malformed) + " words gave a result that is not a list of strings";

    /* The heap allocations of one pass, as the timed loop makes it. */
    counted = heap_count_available();
    HeapCount heap;
    for (Item *item : items) delete_value(wordtosegments(item));
    allocations = heap.allocations();
    bytes = heap.bytes();
    return "";
  }
};

const VoiceWords &voice_words(void) {
  static VoiceWords v;
  return v;
}

/* wordtosegments_func on every word of the list, one pass per iteration. */
void BM_VoiceWordToSegments(benchmark::State &state) {
  const VoiceWords &v = voice_words();
  if (!v.error.empty()) {
    g_setup_failed = true;
    state.SkipWithError(v.error.c_str());
    return;
  }
  for (auto _ : state) {
    for (Item *item : v.items) {
      Val *pron = v.wordtosegments(item);
      benchmark::DoNotOptimize(pron);
      delete_value(pron);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(v.items.size()) * state.iterations());
  state.counters["words"] = static_cast<double>(v.items.size());
  state.counters["empty"] = static_cast<double>(v.empty);
  state.counters["lexicon"] = static_cast<double>(v.from_lexicon);
  state.counters["rules"] = static_cast<double>(v.items.size() - v.from_lexicon);
  if (v.counted) state.counters["allocs_per_word"] = static_cast<double>(v.allocations) / v.items.size();
}
BENCHMARK(BM_VoiceWordToSegments)->Unit(benchmark::kMillisecond);

#if CARADEL_HAVE_ESPEAK_NG

/* espeak-ng with the Welsh voice and the UTF-8 list, checked once. */
struct EspeakWords {
  std::vector<std::string> words;
  std::size_t empty = 0; /* words whose phoneme strings were all empty */
  std::string error;

  EspeakWords() { error = load(); }

  std::string load(void) {
    /* Synchronous output without a callback: nothing is ever played. */
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
      return "espeak_Initialize failed (is espeak-ng-data installed?)";
    if (espeak_SetVoiceByName("cy") != EE_OK) return "espeak-ng has no voice \"cy\"";
    if (!read_words(g_wordlist_utf8, &words)) return std::string("cannot read ") + g_wordlist_utf8;
    if (words.empty()) return std::string("no words in ") + g_wordlist_utf8;
    for (const std::string &w : words)
      if (phonemes(w) == 0) ++empty;
    return "";
  }

  /* Every phoneme string for word, up to the end of its text; returns the
  ** bytes of phonemes produced. */
  static std::size_t phonemes(const std::string &word) {
    std::size_t bytes = 0;
    const void *text = word.c_str();
    while (text != nullptr) {
      const char *ph = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, 0);
      if (ph == nullptr) break;
      for (const char *p = ph; *p != '\0'; ++p) ++bytes;
    }
    return bytes;
  }
};

const EspeakWords &espeak_words(void) {
  static EspeakWords e;
  return e;
}

void BM_EspeakTextToPhonemes(benchmark::State &state) {
  const EspeakWords &e = espeak_words();
  if (!e.error.empty()) {
    g_setup_failed = true;
    state.SkipWithError(e.error.c_str());
    return;
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string &w : e.words) bytes += EspeakWords::phonemes(w);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(e.words.size()) * state.iterations());
  state.counters["words"] = static_cast<double>(e.words.size());
  state.counters["empty"] = static_cast<double>(e.empty);
}
BENCHMARK(BM_EspeakTextToPhonemes)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  g_wordlist = std::getenv("CARADEL_WORDLIST");
  g_wordlist_utf8 = std::getenv("CARADEL_WORDLIST_UTF8");
  if (g_wordlist == nullptr || *g_wordlist == '\0') {
    std::fprintf(stderr, "pron_bench: set CARADEL_WORDLIST to the ISO-8859-14 word list "
                         "(scripts/bench-pron.sh makes it)\n");
    return 2;
  }
#if CARADEL_HAVE_ESPEAK_NG
  if (g_wordlist_utf8 == nullptr || *g_wordlist_utf8 == '\0') {
    std::fprintf(stderr, "pron_bench: set CARADEL_WORDLIST_UTF8 to the UTF-8 word list "
                         "(scripts/bench-pron.sh makes it)\n");
    return 2;
  }
#else
  std::printf("espeak-ng was not found when this program was built: only the voice is measured\n");
#endif

  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto voice = reporter.rate.find("BM_VoiceWordToSegments");
  std::printf("\n");
  if (voice != reporter.rate.end()) {
    const VoiceWords &v = voice_words();
    std::printf("caradel wordtosegments_func words per second: %.0f\n", voice->second);
    if (v.counted)
      std::printf("caradel wordtosegments_func heap allocations: %.2f per word, %.0f bytes per word\n",
                  static_cast<double>(v.allocations) / v.items.size(), static_cast<double>(v.bytes) / v.items.size());
    else
      std::printf("caradel wordtosegments_func heap allocations: not counted (the allocator is not this program's)\n");
  }
  reporter.print_against_peer("BM_VoiceWordToSegments", CARADEL_HAVE_ESPEAK_NG);
  /* A set-up failure is a failed run, not just a missing figure. */
  return g_setup_failed ? 1 : 0;
}
