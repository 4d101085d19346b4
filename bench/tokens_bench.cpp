/*
** Speed over running Welsh text: the voice's "tokentowords_func" on every
** token of a corpus, the host's tokenize-and-read path, and the host's whole
** analysis (tokens, words, phrases, parts of speech, syllables, tones,
** durations), one utterance per sentence, with the share of it spent inside
** the plug-in, and the voice's "duration_func" alone.
*/
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "core/iso8859_14.h"

namespace {

/* The plug-in, the development voice and the corpus, loaded once. */
struct Corpus {
  LoadedPlugin plugin;
  Voice *voice = nullptr;
  ItemFunc tokentowords = nullptr;
  std::vector<std::vector<TextSpan>> sentences; /* one plain span each, ISO-8859-14 */
  std::size_t bytes = 0;                        /* ISO-8859-14 bytes of all sentences */
  std::string error;                            /* empty when set-up succeeded */

  Corpus() { error = load(); }
  /* Never unregistered: the one instance lives until the process ends. */

  std::string load(void) {
    std::string why;
    if (!plugin_open(CARADEL_PLUGIN_PATH, &plugin, &why)) return "plug-in: " + why;
    voice = plugin.register_voice(CARADEL_VOICE_DIR);
    if (voice == nullptr) return "voice did not register from " CARADEL_VOICE_DIR;
    tokentowords = value_to_itemfunc(feature_value(voice->settings, "tokentowords_func"));
    if (tokentowords == nullptr) return "voice publishes no tokentowords_func";

    const char *path = CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("cannot open ") + path;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      TextSpan span;
      Utf8Problem problem{};
      if (!utf8_to_iso8859_14(line, &span.text, &problem)) {
        char where[96];
        if (problem.code_point == 0xFFFFFFFFu)
          std::snprintf(where, sizeof where, "malformed UTF-8 at character %zu", problem.character + 1);
        else
          std::snprintf(where, sizeof where, "U+%04X at character %zu is not in ISO-8859-14",
                        static_cast<unsigned>(problem.code_point), problem.character + 1);
        return "welsh_sentences.txt line " + std::to_string(number) + ": " + where;
      }
      bytes += span.text.size();
      sentences.push_back({std::move(span)});
    }
    if (sentences.empty()) return std::string("no sentences in ") + path;
    return "";
  }
};

const Corpus &corpus(void) {
  static Corpus c;
  return c;
}

/* One tokenized utterance per sentence; returns the number of tokens. */
std::size_t tokenize_all(const Corpus &c, std::vector<Utterance *> *utts) {
  std::size_t tokens = 0;
  for (const std::vector<TextSpan> &spans : c.sentences) {
    Utterance *utt = utt_new(c.voice);
    for (Item *t = host_tokenize(utt, spans)->head; t != nullptr; t = t->next) ++tokens;
    utts->push_back(utt);
  }
  return tokens;
}

void destroy_all(std::vector<Utterance *> *utts) {
  for (Utterance *u : *utts) destroy_utterance(u);
  utts->clear();
}

/* tokentowords_func alone, over every token of the corpus. The function may
** rewrite a token's "punc" and "nsw", so each pass reads freshly cut tokens;
** the cutting is outside the timing. */
void BM_TokenToWords(benchmark::State &state) {
  const Corpus &c = corpus();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  std::vector<Utterance *> utts;
  std::size_t tokens = 0, words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    destroy_all(&utts);
    tokens = tokenize_all(c, &utts);
    state.ResumeTiming();
    words = 0;
    for (Utterance *u : utts) {
      Relation *rel = value_to_relation(feature_value(u->relations, "Token"));
      for (Item *t = rel->head; t != nullptr; t = t->next) {
        Val *list = c.tokentowords(t);
        for (Val *w = list; w != nullptr; w = cell_tail(w)) ++words;
        delete_value(list);
      }
    }
    benchmark::DoNotOptimize(words);
  }
  destroy_all(&utts);
  state.SetItemsProcessed(static_cast<std::int64_t>(tokens * state.iterations()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_TokenToWords)->Unit(benchmark::kMillisecond);

/* The host's path per sentence: a new utterance, host_tokenize and
** host_token_words, then release. Items are tokens. */
void BM_HostTokensToWords(benchmark::State &state) {
  const Corpus &c = corpus();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (const std::vector<TextSpan> &spans : c.sentences) {
      Utterance *utt = utt_new(c.voice);
      for (Item *t = host_tokenize(utt, spans)->head; t != nullptr; t = t->next) ++tokens;
      benchmark::DoNotOptimize(host_token_words(utt));
      destroy_utterance(utt);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(tokens * state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(c.bytes * state.iterations()));
  state.counters["sentences"] = static_cast<double>(c.sentences.size());
}
BENCHMARK(BM_HostTokensToWords)->Unit(benchmark::kMillisecond);

/* The whole analysis per sentence; items are words. */
void BM_HostAnalyse(benchmark::State &state) {
  const Corpus &c = corpus();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  std::size_t words = 0;
  for (auto _ : state) {
    words = 0;
    for (const std::vector<TextSpan> &spans : c.sentences) {
      Utterance *utt = utt_new(c.voice);
      host_analyse(utt, spans);
      for (Item *w = find_relation(utt, "Word")->head; w != nullptr; w = w->next) ++words;
      destroy_utterance(utt);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(words * state.iterations()));
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_HostAnalyse)->Unit(benchmark::kMillisecond);

/* Time inside the plug-in's functions during the analysis: each
** utterance's copies of "tokentowords_func", "wordtosegments_func",
** "phrasesylendtone_func" and "duration_func" are replaced by wrappers that
** time the voice's own. Feature functions the voice calls back are inside
** those calls. */
struct Timed {
  const char *name;
  ItemFunc real;
  std::chrono::nanoseconds spent{0};
};
Timed g_timed[] = {{"tokentowords_func", nullptr}, {"wordtosegments_func", nullptr}, {"phrasesylendtone_func", nullptr}};

template <int K>
Val *timed_call(Item *item) {
  const auto t0 = std::chrono::steady_clock::now();
  Val *v = g_timed[K].real(item);
  g_timed[K].spent += std::chrono::steady_clock::now() - t0;
  return v;
}
constexpr ItemFunc kWrappers[] = {timed_call<0>, timed_call<1>, timed_call<2>};

UttFunc g_duration = nullptr;
std::chrono::nanoseconds g_duration_spent{0};
Utterance *timed_duration(Utterance *utt) {
  const auto t0 = std::chrono::steady_clock::now();
  Utterance *u = g_duration(utt);
  g_duration_spent += std::chrono::steady_clock::now() - t0;
  return u;
}

void BM_HostAnalysePluginShare(benchmark::State &state) {
  const Corpus &c = corpus();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  for (Timed &t : g_timed) {
    const Val *v = feature_value(c.voice->settings, t.name);
    if (value_type(v) != VAL_ITEMFUNC) {
      state.SkipWithError((std::string("voice publishes no ") + t.name).c_str());
      return;
    }
    t.real = value_to_itemfunc(v);
    t.spent = std::chrono::nanoseconds(0);
  }
  const Val *dv = feature_value(c.voice->settings, "duration_func");
  if (value_type(dv) != VAL_UTTFUNC) {
    state.SkipWithError("voice publishes no duration_func");
    return;
  }
  g_duration = value_to_uttfunc(dv);
  g_duration_spent = std::chrono::nanoseconds(0);
  std::chrono::nanoseconds total{0};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::vector<TextSpan> &spans : c.sentences) {
      Utterance *utt = utt_new(c.voice);
      for (int k = 0; k < 3; ++k) put_feature(utt->features, g_timed[k].name, make_itemfunc_value(kWrappers[k]));
      put_feature(utt->features, "duration_func", make_uttfunc_value(timed_duration));
      host_analyse(utt, spans);
      destroy_utterance(utt);
    }
    total += std::chrono::steady_clock::now() - t0;
  }
  double inside = 0;
  for (const Timed &t : g_timed) {
    inside += static_cast<double>(t.spent.count());
    state.counters[std::string("share_") + t.name] = static_cast<double>(t.spent.count()) / total.count();
  }
  inside += static_cast<double>(g_duration_spent.count());
  state.counters["share_duration_func"] = static_cast<double>(g_duration_spent.count()) / total.count();
  state.counters["share_plugin"] = inside / static_cast<double>(total.count());
}
BENCHMARK(BM_HostAnalysePluginShare)->Unit(benchmark::kMillisecond);

/* "duration_func" alone over the analysed corpus; items are segments. The
** utterances are analysed once, outside the timing; each pass re-times
** every segment. */
void BM_DurationFunc(benchmark::State &state) {
  const Corpus &c = corpus();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  const Val *fn = feature_value(c.voice->settings, "duration_func");
  if (value_type(fn) != VAL_UTTFUNC) {
    state.SkipWithError("voice publishes no duration_func");
    return;
  }
  UttFunc duration = value_to_uttfunc(fn);
  std::vector<Utterance *> utts;
  std::size_t segments = 0;
  for (const std::vector<TextSpan> &spans : c.sentences) {
    Utterance *utt = utt_new(c.voice);
    host_analyse(utt, spans);
    for (Item *s = find_relation(utt, "Segment")->head; s != nullptr; s = s->next) ++segments;
    utts.push_back(utt);
  }
  for (auto _ : state)
    for (Utterance *u : utts) benchmark::DoNotOptimize(duration(u));
  destroy_all(&utts);
  state.SetItemsProcessed(static_cast<std::int64_t>(segments * state.iterations()));
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_DurationFunc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
