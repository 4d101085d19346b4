/*
** One voice per thread: engines opened on the same voice directory share no
** counted value, and eight of them analysing and speaking at once each give
** exactly what one engine gives alone. scripts/test runs these under
** ThreadSanitizer too, where any unsynchronised access between the voices
** fails the run.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/val.h"
#include "engine/engine.h"
#include "voice_cy_caradel.h"

/* Under ThreadSanitizer: the dynamic loader frees its own blocks under a
** lock of its own that the sanitizer cannot see, so two threads' dlclose
** of the plug-in would look like a race. Nothing of ours runs there. */
#if !defined(__SANITIZE_THREAD__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define __SANITIZE_THREAD__ 1 /* clang's way of saying it */
#endif
#endif
#ifdef __SANITIZE_THREAD__
/* Visible: the sanitizer's runtime looks it up in the program. */
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions(void) {
  return "called_from_lib:ld-linux-x86-64.so.2\n";
}
#endif

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2; /* each thread speaks every text this often */

/* Numbers, money, a time, a date and markup: most of the front end runs. */
const char *const kTexts[] = {
    "Mae'r tocyn yn costio \xc2\xa3" "25 ac mae'r tr\xc3\xaan yn gadael am 3:15.",
    "Ganwyd hi ar 01/03/2010, ac mae 1,234 o bobl yn y pentref heddiw.",
    "<speak>Rhif <say-as interpret-as=\"digits\">123</say-as>.<break time=\"200ms\"/>"
    "<prosody rate=\"1.5\" pitch=\"+2st\">Wyt ti'n dod?</prosody></speak>",
};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

/* The counted atoms reachable from a feature list, through its lists. */
void counted_atoms(const Val *v, std::set<const Val *> *out) {
  for (; is_cell(v); v = cell_tail(v)) counted_atoms(cell_head(v), out);
  if (v != nullptr && v->atom.refcount != VAL_REFCOUNT_STATIC) out->insert(v);
}
std::set<const Val *> counted_atoms_of(const Voice *voice) {
  std::set<const Val *> out;
  for (const Features *list : {voice->settings, voice->feature_functions})
    for (const FeatureEntry *e = list->first; e != nullptr; e = e->next) counted_atoms(e->value, &out);
  return out;
}

/* Keeps what engine_say hands over. */
class Recorder : public EngineSink {
 public:
  bool audio(const std::int16_t *samples, std::size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }
  void timing(const EngineTiming &t) override {
    timings_ << t.kind << ' ' << t.name << ' ' << t.start << ' ' << t.end << '\n';
  }
  void warning(const std::string &message) override { timings_ << "warning " << message << '\n'; }

  std::vector<std::int16_t> samples_;
  std::ostringstream timings_;
};

/* What the engine makes of one text: the analysis as text, the audio and
** the timings; or the failure. */
struct Spoken {
  std::string failure;
  std::string analysis;
  std::vector<std::int16_t> audio;
  std::string timings;
};

Spoken speak(Engine *engine, const char *utf8) {
  Spoken s;
  EngineText text;
  std::string notes;
  if (!engine_read_text(utf8, EngineTextOptions{}, &text, &s.failure, &notes)) return s;
  std::ostringstream a;
  for (const EngineSegment &seg : engine_analyse(engine, text).segments) a << seg.phone << ' ' << seg.end << '\n';
  for (const EngineToken &t : engine_words(engine, text)) {
    a << t.name << ':';
    for (const std::string &w : t.words) a << ' ' << w;
    a << '\n';
  }
  s.analysis = a.str();
  Recorder sink;
  if (!engine_say(engine, text, EngineSayOptions{}, &sink, &s.failure)) return s;
  s.audio = std::move(sink.samples_);
  s.timings = sink.timings_.str();
  return s;
}

Engine *open_engine(std::string *error) {
  return engine_open(CARADEL_PLUGIN_PATH, CARADEL_VOICE_DIR, error);
}

TEST(Threads, VoicesOfOneDirectoryShareNoCountedValue) {
  std::string error;
  Engine *a = open_engine(&error);
  ASSERT_NE(a, nullptr) << error;
  Engine *b = open_engine(&error);
  ASSERT_NE(b, nullptr) << error;
  const std::set<const Val *> in_a = counted_atoms_of(engine_voice(a));
  const std::set<const Val *> in_b = counted_atoms_of(engine_voice(b));
  EXPECT_FALSE(in_a.empty());
  int shared = 0;
  for (const Val *v : in_b) shared += in_a.count(v) != 0;
  EXPECT_EQ(shared, 0) << "values with a reference count held by both voices";
  engine_close(b);
  engine_close(a);
}

/* An engine keeps its hold on the voice's units from call to call: what
** it says must not depend on what it said before. */
TEST(Threads, AnEngineSpeaksEachTextAsAFreshOneWould) {
  std::vector<Spoken> fresh(kTextCount);
  for (int t = 0; t < kTextCount; ++t) {
    std::string error;
    Engine *engine = open_engine(&error);
    ASSERT_NE(engine, nullptr) << error;
    fresh[t] = speak(engine, kTexts[t]);
    engine_close(engine);
    ASSERT_EQ(fresh[t].failure, "") << kTexts[t];
  }
  std::string error;
  Engine *engine = open_engine(&error);
  ASSERT_NE(engine, nullptr) << error;
  for (int round = 0; round < 2; ++round)
    for (int t = kTextCount; t-- > 0;) {
      const Spoken s = speak(engine, kTexts[t]);
      EXPECT_EQ(s.failure, "") << kTexts[t];
      EXPECT_TRUE(s.audio == fresh[t].audio) << "round " << round << ": " << kTexts[t];
      EXPECT_EQ(s.timings, fresh[t].timings) << kTexts[t];
    }
  engine_close(engine);
}

TEST(Threads, EightEnginesAtOnceSpeakAsOneAlone) {
  std::vector<Spoken> alone(kTextCount);
  {
    std::string error;
    Engine *engine = open_engine(&error);
    ASSERT_NE(engine, nullptr) << error;
    for (int t = 0; t < kTextCount; ++t) {
      alone[t] = speak(engine, kTexts[t]);
      ASSERT_EQ(alone[t].failure, "") << kTexts[t];
      ASSERT_FALSE(alone[t].audio.empty()) << kTexts[t];
    }
    engine_close(engine);
  }

  /* Every thread opens, uses and closes its own engine. */
  std::vector<std::vector<Spoken>> got(kThreads);
  std::vector<std::string> open_errors(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([k, &got, &open_errors] {
      Engine *engine = open_engine(&open_errors[k]);
      if (engine == nullptr) return;
      for (int r = 0; r < kRounds; ++r)
        for (int t = 0; t < kTextCount; ++t) got[k].push_back(speak(engine, kTexts[(t + k) % kTextCount]));
      engine_close(engine);
    });
  for (std::thread &t : threads) t.join();

  for (int k = 0; k < kThreads; ++k) {
    ASSERT_EQ(got[k].size(), static_cast<std::size_t>(kRounds * kTextCount))
        << "thread " << k << ": " << open_errors[k];
    for (std::size_t i = 0; i < got[k].size(); ++i) {
      const Spoken &want = alone[(i + k) % kTextCount];
      const Spoken &s = got[k][i];
      SCOPED_TRACE("thread " + std::to_string(k) + ", text " + kTexts[(i + k) % kTextCount]);
      EXPECT_EQ(s.failure, "");
      EXPECT_EQ(s.analysis, want.analysis);
      EXPECT_EQ(s.timings, want.timings);
      EXPECT_TRUE(s.audio == want.audio) << s.audio.size() << " samples against " << want.audio.size();
    }
  }
}

}  // namespace
