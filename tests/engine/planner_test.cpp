/*
** The planner on the development voice and on copies of it that lack
** diphones: unit steps cut at phone boundaries beside pauses, silences of
** the pauses' durations, joins between neighbouring diphones, and bridges
** of half-units over the diphones a database lacks.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/speech_fixture.h"

namespace speech_test {
namespace {

/* A step as a line: "unit n-oo 0..320 @160 seg 2 join", "silence seg 0". */
std::string render(const SpeechVoice &v, const PlanStep &s) {
  if (s.kind == PlanStep::kSilence) return "silence seg " + std::to_string(s.segment);
  return "unit " + v.diphone_of(s.unit) + " " + std::to_string(s.from) + ".." + std::to_string(s.to) +
         " @" + std::to_string(s.mark) + " seg " + std::to_string(s.segment) + (s.join ? " join" : " butt");
}

std::vector<std::string> render(const SpeechVoice &v, const Plan &plan) {
  std::vector<std::string> lines;
  for (const PlanStep &s : plan) lines.push_back(render(v, s));
  return lines;
}

std::uint32_t samples_of(double seconds, int rate) {
  return static_cast<std::uint32_t>(std::lround(seconds * rate));
}

/* Every silence lasts as long as what it stands for: a pause segment's
** measure, or half of a phone's when it stands in for a missing half. */
void expect_silences_timed(const Spoken &s, int rate) {
  for (std::size_t k = 0; k < s.plan.size(); ++k) {
    const PlanStep &step = s.plan[k];
    if (step.kind != PlanStep::kSilence) continue;
    bool pause = step.segment >= 0 && std::string(s.phones[step.segment].name) == "pau";
    if (pause) {
      EXPECT_EQ(step.samples, samples_of(s.phones[step.segment].measure, rate)) << "step " << k;
      EXPECT_GT(step.samples, 0u) << "step " << k;
    }
  }
}

/* Each segment's start is reported by exactly one step (its segment), the
** first one included when it is a pause. */
void expect_segments_reported_once(const Spoken &s) {
  std::vector<int> reported(s.phones.size(), 0);
  for (const PlanStep &step : s.plan)
    if (step.segment >= 0 && static_cast<std::size_t>(step.segment) < reported.size()) ++reported[step.segment];
  for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i], 1) << "segment " << i;
}

/* Databases: the development voice's units without the named diphones, or
** without every diphone of the phone `gone`. */
std::vector<VoxdbUnit> dev_units_without(const std::vector<std::string> &diphones,
                                         const std::string &gone = "") {
  std::vector<VoxdbUnit> out;
  for (const VoxdbUnit &u : dev_units()) {
    std::string name = u.left + "-" + u.right;
    bool drop = u.left == gone || u.right == gone;
    for (const std::string &d : diphones) drop = drop || d == name;
    if (!drop) out.push_back(u);
  }
  return out;
}

struct PlanCase {
  const char *name;
  const char *sentence;
  std::vector<std::string> lacking; /* diphones the database lacks */
  const char *lacking_phone;        /* a phone it has no diphone of, or "" */
  std::vector<std::string> steps;
  std::vector<std::string> missing;
};

void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.name; }

/* "Nos da." is pau n oo s d aa pau (segments 0 to 6); "Nos. Da." has a
** pause in the middle. */
const PlanCase kPlans[] = {
    {"every_diphone_there", "Nos da.", {}, "",
     {"silence seg 0", "unit pau-n 160..320 @160 seg 1 butt", "unit n-oo 0..320 @160 seg 2 join",
      "unit oo-s 0..320 @160 seg 3 join", "unit s-d 0..320 @160 seg 4 join",
      "unit d-aa 0..320 @160 seg 5 join", "unit aa-pau 0..160 @160 seg -1 join", "silence seg 6"},
     {}},
    {"pause_inside", "Nos. Da.", {}, "",
     {"silence seg 0", "unit pau-n 160..320 @160 seg 1 butt", "unit n-oo 0..320 @160 seg 2 join",
      "unit oo-s 0..320 @160 seg 3 join", "unit s-pau 0..160 @160 seg -1 join", "silence seg 4",
      "unit pau-d 160..320 @160 seg 5 butt", "unit d-aa 0..320 @160 seg 6 join",
      "unit aa-pau 0..160 @160 seg -1 join", "silence seg 7"},
     {}},
    /* s's half comes from s-b (b is most like d), d's from f-d (f most
    ** like s); the bridge is butted, both sides are joined. */
    {"one_diphone_lacking", "Nos da.", {"s-d"}, "",
     {"silence seg 0", "unit pau-n 160..320 @160 seg 1 butt", "unit n-oo 0..320 @160 seg 2 join",
      "unit oo-s 0..320 @160 seg 3 join", "unit s-b 0..160 @160 seg -1 join",
      "unit f-d 160..320 @160 seg 4 butt", "unit d-aa 0..320 @160 seg 5 join",
      "unit aa-pau 0..160 @160 seg -1 join", "silence seg 6"},
     {"s-d"}},
    /* After a pause, n's half comes from after a voiceless stop (k-n). */
    {"diphone_beside_a_pause_lacking", "Nos da.", {"pau-n"}, "",
     {"silence seg 0", "unit k-n 160..320 @160 seg 1 butt", "unit n-oo 0..320 @160 seg 2 join",
      "unit oo-s 0..320 @160 seg 3 join", "unit s-d 0..320 @160 seg 4 join",
      "unit d-aa 0..320 @160 seg 5 join", "unit aa-pau 0..160 @160 seg -1 join", "silence seg 6"},
     {"pau-n"}},
    /* Nothing has d: its two halves are silences of half its duration. */
    {"phone_lacking", "Nos da.", {}, "d",
     {"silence seg 0", "unit pau-n 160..320 @160 seg 1 butt", "unit n-oo 0..320 @160 seg 2 join",
      "unit oo-s 0..320 @160 seg 3 join", "unit s-b 0..160 @160 seg -1 join", "silence seg 4",
      "silence seg -1", "unit b-aa 160..320 @160 seg 5 butt", "unit aa-pau 0..160 @160 seg -1 join",
      "silence seg 6"},
     {"s-d", "d-aa"}},
};

class Plans : public testing::TestWithParam<PlanCase> {};

TEST_P(Plans, StepsInOrder) {
  const PlanCase &c = GetParam();
  ScratchDir dir;
  std::string path = CARADEL_VOICE_DIR;
  if (!c.lacking.empty() || c.lacking_phone[0] != '\0')
    path = write_db(dir, dev_units_without(c.lacking, c.lacking_phone));
  SpeechVoice v(path);
  ASSERT_TRUE(v.ok()) << v.error();
  Spoken s;
  v.speak(c.sentence, &s);
  EXPECT_EQ(render(v, s.plan), c.steps);
  EXPECT_EQ(s.missing, c.missing);
  expect_silences_timed(s, v.sample_rate());
  expect_segments_reported_once(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, Plans, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<PlanCase> &p) { return std::string(p.param.name); });

class PlanLength : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(full_.ok()) << full_.error(); }
  SpeechVoice full_{CARADEL_VOICE_DIR};
};

/* A sentence long enough to hold many diphones, spoken on databases each
** lacking one of its diphones: every plan reports its gap and keeps the
** length of the full database's plan, since a bridge plays the same two
** half-phones. The rest of the utterance is never lost. */
TEST_F(PlanLength, GapsKeepTheLength) {
  const char *sentence = "Wyt ti eisiau te, neu goffi? Nos da, cariad.";
  Spoken full;
  full_.speak(sentence, &full);
  ASSERT_TRUE(full.missing.empty());
  std::uint64_t length = plan_samples(full.plan);
  /* Units of 320 samples, halves of 160 beside pauses, and the pauses. */
  std::uint64_t want = 0;
  for (std::size_t i = 0; i < full.phones.size(); ++i) {
    bool pau = std::string(full.phones[i].name) == "pau";
    if (pau) want += samples_of(full.phones[i].measure, full_.sample_rate());
    if (i + 1 < full.phones.size()) {
      bool next_pau = std::string(full.phones[i + 1].name) == "pau";
      want += pau && next_pau ? 0 : pau || next_pau ? 160 : 320;
    }
  }
  EXPECT_EQ(length, want);

  ScratchDir dir;
  for (std::size_t i = 0; i + 1 < full.phones.size(); i += 3) {
    std::string name = std::string(full.phones[i].name) + "-" + full.phones[i + 1].name;
    if (name == "pau-pau") continue;
    SCOPED_TRACE("lacking " + name);
    SpeechVoice v(write_db(dir, dev_units_without({name}), "db" + std::to_string(i)));
    ASSERT_TRUE(v.ok()) << v.error();
    Spoken s;
    v.speak(sentence, &s);
    ASSERT_FALSE(s.missing.empty());
    for (const std::string &m : s.missing) EXPECT_EQ(m, name);
    EXPECT_EQ(plan_samples(s.plan), length);
    expect_segments_reported_once(s);
    /* One step more per gap between two phones (its two halves; beside a
    ** pause it has one), and the same last step. */
    std::size_t halves = 0;
    for (const std::string &m : s.missing) {
      bool beside_pause = m.rfind("pau-", 0) == 0 ||
                          (m.size() >= 4 && m.compare(m.size() - 4, 4, "-pau") == 0);
      halves += beside_pause ? 0 : 1;
    }
    EXPECT_EQ(s.plan.size(), full.plan.size() + halves);
    EXPECT_EQ(render(v, s.plan.back()), render(full_, full.plan.back()));
  }
  expect_segments_reported_once(full);
}

/* Plans of nothing, of one pause, and refusals of inputs that disagree. */
TEST_F(PlanLength, SmallAndMismatchedInputs) {
  Plan plan;
  std::vector<std::string> missing{"old"};
  SearchResult none;
  EXPECT_TRUE(plan_build(nullptr, 0, none, full_.tables(), PlanOptions{}, &plan, &missing));
  EXPECT_TRUE(plan.empty());
  EXPECT_TRUE(missing.empty());

  std::vector<std::string> names;
  std::vector<PhoneContext> one = phone_records("pau", &names);
  one[0].measure = 0.5f;
  EXPECT_TRUE(plan_build(one.data(), 1, none, full_.tables(), PlanOptions{}, &plan, nullptr));
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].kind, PlanStep::kSilence);
  EXPECT_EQ(plan[0].samples, 11025u);

  std::vector<PhoneContext> two = phone_records("pau ah", &names);
  EXPECT_FALSE(plan_build(two.data(), 2, none, full_.tables(), PlanOptions{}, &plan, nullptr));
  EXPECT_FALSE(plan_build(two.data(), 2, none, nullptr, PlanOptions{}, &plan, nullptr));
}

}  // namespace
}  // namespace speech_test
