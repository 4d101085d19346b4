/*
** Whole-text analysis speed over the Welsh sentence corpus: the engine's
** analysis a sentence at a time, as `caradel analyse` makes it without
** printing (the UTF-8 text read for the voice, then tokens, words, phrases,
** parts of speech, syllables, tones and timed segments), and, when the
** build found it, espeak-ng's text-to-phonemes of the same sentences, with
** the ratio of the two word rates printed after both have run.
**
** Both rates count the same words: the corpus's words as written, apart by
** blanks (the voice reads some as more, "£25" as "pum punt ar hugain").
** One untimed pass counts the heap allocations of the engine's analysis.
**
** The voice is $CARADEL_VOICE_DIR (e.g. the shipped voice, build/voice),
** else the development voice. Run on one core:
**   taskset -c 0 build/bin/analysis_bench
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

#include "bench/heap_count.h"
#include "bench/rate_reporter.h"
#include "engine/engine.h"

#ifndef CARADEL_HAVE_ESPEAK_NG
#define CARADEL_HAVE_ESPEAK_NG 0
#endif
#if CARADEL_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

namespace {

bool g_setup_failed = false; /* a benchmark could not set up */

/* The corpus: its sentences (one a line, comments and empty lines
** skipped), the whole text as `caradel analyse` reads it, and its words. */
struct Corpus {
  std::vector<std::string> sentences; /* UTF-8 */
  std::string text;                   /* the sentences, a line each */
  std::size_t words = 0;              /* apart by blanks */
  std::string error;

  Corpus() {
    const char *path = CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = std::string("cannot open ") + path;
      return;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      bool in_word = false;
      for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !in_word) ++words;
        in_word = !blank;
      }
      text += line + "\n";
      sentences.push_back(std::move(line));
    }
    if (sentences.empty()) error = std::string("no sentences in ") + path;
  }
};

const Corpus &corpus(void) {
  static Corpus c;
  return c;
}

/* What one analysis of the corpus gave. */
struct Analysed {
  std::size_t sentences = 0; /* as the engine cuts the text */
  std::size_t words = 0;     /* the voice's words */
  std::size_t segments = 0;
};

/* The engine's analysis of text a sentence at a time, nothing printed;
** false with *error when the text does not read. */
bool analyse(Engine *engine, const std::string &utf8, Analysed *out, std::string *error) {
  EngineText text;
  std::string notes;
  if (!engine_read_text(utf8, {}, &text, error, &notes)) return false;
  engine_analyse_each(engine, text, [out](const EngineAnalysis &a) {
    ++out->sentences;
    for (const EnginePhrase &p : a.phrases) out->words += p.words.size();
    out->segments += a.segments.size();
    benchmark::DoNotOptimize(a.segments.data());
    return true;
  });
  return true;
}

/* The engine on the voice, with one checking pass whose allocations are
** counted. */
struct EngineCorpus {
  Engine *engine = nullptr; /* never closed: lives until the process ends */
  Analysed analysed;
  std::uint64_t allocations = 0, bytes = 0;
  bool counted = false; /* allocations could be counted */
  std::string error;

  EngineCorpus() {
    const Corpus &c = corpus();
    if (!c.error.empty()) {
      error = c.error;
      return;
    }
    const char *dir = std::getenv("CARADEL_VOICE_DIR");
    engine = engine_open(CARADEL_PLUGIN_PATH, dir != nullptr && *dir ? dir : CARADEL_VOICE_DIR, &error);
    if (engine == nullptr) return;
    counted = heap_count_available();
    HeapCount heap;
    if (!analyse(engine, c.text, &analysed, &error)) return;
    allocations = heap.allocations();
    bytes = heap.bytes();
    if (analysed.sentences == 0) error = "the engine found no sentence in the corpus";
  }
};

const EngineCorpus &engine_corpus(void) {
  static EngineCorpus e;
  return e;
}

/* The engine's analysis of the whole corpus, one pass per iteration. */
void BM_EngineAnalyse(benchmark::State &state) {
  const EngineCorpus &e = engine_corpus();
  if (!e.error.empty()) {
    g_setup_failed = true;
    state.SkipWithError(e.error.c_str());
    return;
  }
  std::string error;
  for (auto _ : state) {
    Analysed a;
    analyse(e.engine, corpus().text, &a, &error);
    benchmark::DoNotOptimize(a);
  }
  const double sentences = static_cast<double>(e.analysed.sentences);
  state.SetItemsProcessed(static_cast<std::int64_t>(corpus().words) * state.iterations());
  state.counters["words"] = static_cast<double>(corpus().words);
  state.counters["voice_words"] = static_cast<double>(e.analysed.words);
  state.counters["sentences"] = sentences;
  state.counters["segments"] = static_cast<double>(e.analysed.segments);
  if (e.counted) {
    state.counters["allocs_per_sentence"] = static_cast<double>(e.allocations) / sentences;
    state.counters["allocs_per_word"] = static_cast<double>(e.allocations) / corpus().words;
  }
}
BENCHMARK(BM_EngineAnalyse)->Unit(benchmark::kMillisecond);

#if CARADEL_HAVE_ESPEAK_NG

/* espeak-ng's phoneme strings for one sentence, clause by clause up to the
** end of its text; returns the bytes of phonemes produced. */
std::size_t espeak_phonemes(const std::string &sentence) {
  std::size_t bytes = 0;
  const void *text = sentence.c_str();
  while (text != nullptr) {
    const char *ph = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, 0);
    if (ph == nullptr) break;
    for (const char *p = ph; *p != '\0'; ++p) ++bytes;
  }
  return bytes;
}

/* espeak-ng with its Welsh voice, checked once over the corpus. */
struct EspeakCorpus {
  std::string error;

  EspeakCorpus() {
    const Corpus &c = corpus();
    if (!c.error.empty()) {
      error = c.error;
      return;
    }
    /* Synchronous output without a callback: nothing is ever played. */
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0) {
      error = "espeak_Initialize failed (is espeak-ng-data installed?)";
      return;
    }
    if (espeak_SetVoiceByName("cy") != EE_OK) {
      error = "espeak-ng has no voice \"cy\"";
      return;
    }
    std::size_t bytes = 0;
    for (const std::string &s : c.sentences) bytes += espeak_phonemes(s);
    if (bytes == 0) error = "espeak-ng gave no phonemes for the corpus";
  }
};

void BM_EspeakTextToPhonemes(benchmark::State &state) {
  static const EspeakCorpus e;
  if (!e.error.empty()) {
    g_setup_failed = true;
    state.SkipWithError(e.error.c_str());
    return;
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string &s : corpus().sentences) bytes += espeak_phonemes(s);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(corpus().words) * state.iterations());
  state.counters["words"] = static_cast<double>(corpus().words);
  state.counters["sentences"] = static_cast<double>(corpus().sentences.size());
}
BENCHMARK(BM_EspeakTextToPhonemes)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#if !CARADEL_HAVE_ESPEAK_NG
  std::printf("espeak-ng was not found when this program was built: only the engine is measured\n");
#endif

  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto engine = reporter.rate.find("BM_EngineAnalyse");
  std::printf("\n");
  if (engine != reporter.rate.end()) {
    const EngineCorpus &e = engine_corpus();
    std::printf("caradel analysis words per second: %.0f\n", engine->second);
    if (e.counted)
      std::printf("caradel analysis heap allocations: %.1f per sentence, %.1f per word, %.0f bytes per sentence "
                  "(%zu sentences)\n",
                  static_cast<double>(e.allocations) / e.analysed.sentences,
                  static_cast<double>(e.allocations) / corpus().words,
                  static_cast<double>(e.bytes) / e.analysed.sentences, e.analysed.sentences);
    else
      std::printf("caradel analysis heap allocations: not counted (the allocator is not this program's)\n");
  }
  reporter.print_against_peer("BM_EngineAnalyse", CARADEL_HAVE_ESPEAK_NG);
  return g_setup_failed ? 1 : 0;
}
