/*
** Speech through the engine beside espeak-ng's own synthesis of the same
** text, in one run: the real-time factor of each on the Welsh sentence
** corpus, the engine's time to its first audio chunk on a 1,000-word text,
** its peak memory, and the share of its time in each stage.
**
** Run on one core: CARADEL_VOICE_DIR=build/voice taskset -c 0 build/bin/say_bench
*/
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"

#if CARADEL_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

namespace {

/* The corpus, one sentence a line. */
std::vector<std::string> corpus_lines(void) {
  std::vector<std::string> lines;
  std::ifstream in(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

std::string corpus_text(void) {
  std::string text;
  for (const std::string &l : corpus_lines()) text += l + "\n";
  return text;
}

/* The first n words of the corpus, cycled as needed. */
std::string words_text(std::size_t n) {
  std::vector<std::string> words;
  for (const std::string &l : corpus_lines()) {
    std::size_t at = 0;
    while (at < l.size()) {
      std::size_t end = l.find(' ', at);
      if (end == std::string::npos) end = l.size();
      if (end > at) words.push_back(l.substr(at, end - at));
      at = end + 1;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < n && !words.empty(); ++i) text += (i ? " " : "") + words[i % words.size()];
  return text + ".";
}

/* The voice of $CARADEL_VOICE_DIR (e.g. the shipped voice, build/voice),
** else the development voice. */
Engine *the_engine(std::string *error) {
  static std::string why;
  static const char *dir = std::getenv("CARADEL_VOICE_DIR");
  static Engine *engine = engine_open(CARADEL_PLUGIN_PATH, dir != nullptr && *dir ? dir : CARADEL_VOICE_DIR, &why);
  *error = why;
  return engine;
}

/* Counts the samples; optionally stops at the first chunk. */
class CountingSink : public EngineSink {
 public:
  explicit CountingSink(bool stop_at_first) : stop_(stop_at_first) {}
  bool audio(const std::int16_t *samples, std::size_t count) override {
    benchmark::DoNotOptimize(samples);
    if (samples_ == 0) first_ = std::chrono::steady_clock::now();
    samples_ += count;
    return !stop_;
  }
  std::size_t samples_ = 0;
  std::chrono::steady_clock::time_point first_;

 private:
  bool stop_;
};

EngineSayStats g_stats; /* of the last corpus run */
double g_engine_rtf = 0, g_espeak_rtf = 0;

/* Real-time factor: seconds of work per second of audio. */
void BM_EngineSayCorpus(benchmark::State &state) {
  std::string error;
  Engine *engine = the_engine(&error);
  EngineText text;
  std::string notes;
  if (engine == nullptr || !engine_read_text(corpus_text(), {}, &text, &error, &notes)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double audio = 0;
  for (auto _ : state) {
    CountingSink sink(false);
    EngineSayStats stats;
    EngineSayOptions options;
    options.stats = &stats;
    if (!engine_say(engine, text, options, &sink, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    audio = static_cast<double>(sink.samples_) / engine_voice_sample_rate(engine);
    g_stats = stats;
  }
  state.counters["audio_s"] = audio;
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSayCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Time to the first chunk of a 1,000-word text on an engine that has
** spoken before, and the process's peak resident memory after speaking all
** of it. */
void BM_EngineFirstChunk1000Words(benchmark::State &state) {
  std::string error;
  Engine *engine = the_engine(&error);
  EngineText text;
  std::string notes;
  if (engine == nullptr || !engine_read_text(words_text(1000), {}, &text, &error, &notes)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double first_ms = 0;
  for (auto _ : state) {
    CountingSink sink(true);
    auto start = std::chrono::steady_clock::now();
    engine_say(engine, text, {}, &sink, &error);
    first_ms = std::chrono::duration<double, std::milli>(sink.first_ - start).count();
  }
  CountingSink all(false);
  engine_say(engine, text, {}, &all, &error);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["first_chunk_ms"] = first_ms;
  state.counters["audio_s"] = static_cast<double>(all.samples_) / engine_voice_sample_rate(engine);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_EngineFirstChunk1000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The same on an engine that has spoken nothing yet: an engine keeps the
** voice's unit tables, the units' records and decoded audio between calls,
** so this is the first text's wait (the engine's opening not counted). */
void BM_EngineFirstChunk1000WordsFreshEngine(benchmark::State &state) {
  const char *dir = std::getenv("CARADEL_VOICE_DIR");
  std::string error;
  EngineText text;
  std::string notes;
  if (!engine_read_text(words_text(1000), {}, &text, &error, &notes)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double first_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine *engine = engine_open(CARADEL_PLUGIN_PATH, dir != nullptr && *dir ? dir : CARADEL_VOICE_DIR, &error);
    state.ResumeTiming();
    if (engine == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    CountingSink sink(true);
    auto start = std::chrono::steady_clock::now();
    engine_say(engine, text, {}, &sink, &error);
    first_ms = std::chrono::duration<double, std::milli>(sink.first_ - start).count();
    state.PauseTiming();
    engine_close(engine);
    state.ResumeTiming();
  }
  state.counters["first_chunk_ms"] = first_ms;
}
BENCHMARK(BM_EngineFirstChunk1000WordsFreshEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

#if CARADEL_HAVE_ESPEAK_NG

/* espeak-ng's synthesis of the same text into a file, as its own command
** does with -w: the samples come through the callback and are written. */
FILE *g_espeak_out = nullptr;
std::size_t g_espeak_samples = 0;

int espeak_to_file(short *wav, int count, espeak_EVENT *) {
  if (wav != nullptr && count > 0) {
    std::fwrite(wav, sizeof(short), static_cast<std::size_t>(count), g_espeak_out);
    g_espeak_samples += static_cast<std::size_t>(count);
  }
  return 0;
}

void BM_EspeakSynthCorpus(benchmark::State &state) {
  static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0 || espeak_SetVoiceByName("cy") != EE_OK) {
    state.SkipWithError("espeak-ng cannot start its Welsh voice");
    return;
  }
  espeak_SetSynthCallback(espeak_to_file);
  const std::string text = corpus_text();
  double audio = 0;
  for (auto _ : state) {
    g_espeak_out = std::tmpfile();
    g_espeak_samples = 0;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    std::fclose(g_espeak_out);
    audio = static_cast<double>(g_espeak_samples) / rate;
  }
  state.counters["audio_s"] = audio;
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EspeakSynthCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

/* Keeps each benchmark's audio seconds per second of work. */
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run &r : reports) {
      if (r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
      auto it = r.counters.find("x_realtime");
      if (it == r.counters.end()) continue;
      if (r.run_name.function_name == "BM_EngineSayCorpus") g_engine_rtf = it->second.value;
      if (r.run_name.function_name == "BM_EspeakSynthCorpus") g_espeak_rtf = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const EngineSayStats &s = g_stats;
  double total = s.analysis + s.search + s.join + s.prosody;
  if (total > 0)
    std::printf("engine_say time shares: analysis %.1f%%, search %.1f%%, decoding+joining %.1f%%, prosody %.1f%% "
                "(%zu units, %zu gaps)\n",
                100 * s.analysis / total, 100 * s.search / total, 100 * s.join / total, 100 * s.prosody / total,
                s.units, s.gaps);
  if (g_engine_rtf > 0) std::printf("engine_say: %.1f times real time\n", g_engine_rtf);
  if (g_espeak_rtf > 0) std::printf("espeak-ng synthesis to a file: %.1f times real time\n", g_espeak_rtf);
  if (g_engine_rtf > 0 && g_espeak_rtf > 0)
    std::printf("ratio engine_say/espeak-ng speed: %.2f\n", g_engine_rtf / g_espeak_rtf);
  benchmark::Shutdown();
  return 0;
}
