/*
** Phone records of analysed utterances, field by field: the names around
** each phone, its places in syllable, word, phrase and sentence, stress,
** tone, word classes and phone features; and the unit records of a
** recording, which are the same records.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine/speech_fixture.h"

namespace speech_test {
namespace {

std::string text(const char *s) { return s == nullptr ? "(null)" : s; }

/* Every field but measure, in one line, grouped as docs/engine.md's table. */
std::string render(const PhoneContext &p) {
  char bytes[200];
  std::snprintf(bytes, sizeof bytes,
                "syl %u/%u/%u stress %u | in syl %u/%u part %u | edges %u %u %u %u %u %u | "
                "around %u %u | break %u kind %u",
                p.pos_a_start, p.pos_a_end, p.pos_a_span, p.match_a, p.pos_b_start, p.pos_b_end,
                p.match_b, p.edge_a, p.edge_b, p.edge_c, p.edge_d, p.edge_e, p.edge_f, p.match_c,
                p.match_d, p.match_e, p.match_f);
  return text(p.far_name_1) + " " + text(p.near_name_1) + " [" + text(p.name) + "] " +
         text(p.near_name_2) + " " + text(p.far_name_2) + " | " + bytes + " | label '" +
         text(p.label) + "' " + std::to_string(p.label_level) + " endtone '" + text(p.endtone) +
         "' | words '" + text(p.near_word_class_1) + "' '" + text(p.word_class) + "' '" +
         text(p.near_word_class_2) + "' | " + text(p.vc) + text(p.cvox) + text(p.ctype);
}

struct RecordCase {
  const char *name;
  const char *sentence; /* ISO-8859-14 */
  int segment;
  const char *want;
};

/* Test names show the case. */
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

/* "Nos da, cariad. Pwy?" is pau n oo s d aa k ah r j ah d pau p uy pau: the
** phrases "nos da" (B, tone L*) and "cariad" (BB, L) make one sentence,
** "pwy" (BB, L, a question word) the next. */
const char kNosDa[] = "Nos da, cariad. Pwy?";

const RecordCase kRecords[] = {
    {"pause_at_the_start", kNosDa, 0,
     "pau pau [pau] n oo | syl 0/0/0 stress 0 | in syl 0/0 part 0 | edges 0 0 0 0 0 0 | "
     "around 0 0 | break 0 kind 0 | label '' 0 endtone '' | words '' '' '' | 000"},
    {"onset_of_the_first_word", kNosDa, 1,
     "pau pau [n] oo s | syl 1/1/1 stress 1 | in syl 1/3 part 1 | edges 4 2 3 2 1 1 | "
     "around 0 2 | break 1 kind 1 | label '' 0 endtone '' | words '' 'content' 'content' | -+n"},
    {"coda_of_the_first_word", kNosDa, 3,
     "n oo [s] d aa | syl 1/1/1 stress 1 | in syl 3/1 part 3 | edges 4 2 3 2 1 1 | "
     "around 0 2 | break 1 kind 1 | label '' 0 endtone '' | words '' 'content' 'content' | --f"},
    {"vowel_ending_a_minor_phrase", kNosDa, 5,
     "s d [aa] k ah | syl 1/1/1 stress 1 | in syl 2/1 part 2 | edges 3 1 2 1 2 2 | "
     "around 2 2 | break 1 kind 1 | label 'L*' 2 endtone 'L*' | words 'content' 'content' 'content' | +00"},
    {"coda_of_a_stressed_penult", kNosDa, 8,
     "k ah [r] j ah | syl 1/2/2 stress 1 | in syl 3/1 part 3 | edges 2 2 1 1 1 1 | "
     "around 2 1 | break 2 kind 1 | label 'L' 1 endtone '' | words 'content' 'content' 'wp' | -+r"},
    {"end_of_a_sentence", kNosDa, 11,
     "j ah [d] pau p | syl 2/1/2 stress 0 | in syl 3/1 part 3 | edges 1 1 1 1 2 1 | "
     "around 2 2 | break 2 kind 1 | label 'L' 2 endtone 'L' | words 'content' 'content' 'wp' | -+p"},
    {"a_question_word_alone", kNosDa, 14,
     "pau p [uy] pau pau | syl 1/1/1 stress 1 | in syl 2/1 part 2 | edges 1 1 1 1 1 1 | "
     "around 1 0 | break 2 kind 2 | label 'L' 2 endtone 'L' | words 'content' 'wp' '' | +00"},
    {"pause_at_the_end", kNosDa, 15,
     "p uy [pau] pau pau | syl 0/0/0 stress 0 | in syl 0/0 part 0 | edges 0 0 0 0 0 0 | "
     "around 0 0 | break 0 kind 0 | label '' 0 endtone '' | words '' '' '' | 000"},
};

class PhoneRecords : public testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(voice_.ok()) << voice_.error(); }
  SpeechVoice voice_{CARADEL_VOICE_DIR};
};

TEST_P(PhoneRecords, FieldByField) {
  const RecordCase &c = GetParam();
  Spoken s;
  voice_.records(c.sentence, &s);
  ASSERT_GT(s.phones.size(), static_cast<std::size_t>(c.segment));
  EXPECT_EQ(render(s.phones[c.segment]), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneRecords, testing::ValuesIn(kRecords),
                         [](const testing::TestParamInfo<RecordCase> &p) { return std::string(p.param.name); });

class PhoneRecordsOf : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(voice_.ok()) << voice_.error(); }
  SpeechVoice voice_{CARADEL_VOICE_DIR};
};

/* measure is each segment's duration in seconds: the differences of the
** segments' "end" times, which add up to the last end. */
TEST_F(PhoneRecordsOf, MeasureIsTheDurationInSeconds) {
  Spoken s;
  voice_.records(kNosDa, &s);
  ASSERT_EQ(s.phones.size(), 16u);
  Relation *segments = value_to_relation(feature_value(s.utt->relations, "Segment"));
  double start = 0, total = 0;
  int i = 0;
  for (Item *seg = segments->head; seg != nullptr; seg = seg->next, ++i) {
    double end = value_to_float(item_feature_value(seg, "end"));
    EXPECT_NEAR(s.phones[i].measure, end - start, 1e-6) << "segment " << i;
    EXPECT_GT(s.phones[i].measure, 0.0f) << "segment " << i;
    total += s.phones[i].measure;
    start = end;
  }
  EXPECT_NEAR(total, start, 1e-5);
}

/* A recorded unit's records are the utterance's records of its two
** segments, for every pair; past the last pair there is none. */
TEST_F(PhoneRecordsOf, UnitRecordsAreTheUtterancesRecords) {
  Spoken s;
  voice_.records(kNosDa, &s);
  for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
    PhoneContext l, r;
    PhoneTexts texts;
    ASSERT_TRUE(phone_records_unit(s.utt, i, &texts, &l, &r)) << i;
    EXPECT_EQ(render(l), render(s.phones[i])) << i;
    EXPECT_EQ(render(r), render(s.phones[i + 1])) << i;
    EXPECT_EQ(l.measure, s.phones[i].measure) << i;
  }
  PhoneContext l, r;
  PhoneTexts texts;
  EXPECT_FALSE(phone_records_unit(s.utt, s.phones.size() - 1, &texts, &l, &r));
  EXPECT_FALSE(phone_records_unit(s.utt, static_cast<std::size_t>(-1), &texts, &l, &r));
}

/* The records go into a database through the writer and come back as the
** host reads its units: one meaning on both sides. */
TEST_F(PhoneRecordsOf, RecordsSurviveTheDatabase) {
  Spoken s;
  voice_.records(kNosDa, &s);
  std::vector<VoxdbUnit> units;
  for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
    VoxdbUnit u = dev_units()[0];
    u.left = s.phones[i].name;
    u.right = s.phones[i + 1].name;
    u.left_phone = voxdb_phone_from_context(s.phones[i]);
    u.right_phone = voxdb_phone_from_context(s.phones[i + 1]);
    units.push_back(u);
  }
  ScratchDir dir;
  SpeechVoice db(write_db(dir, units));
  ASSERT_TRUE(db.ok()) << db.error();
  for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
    std::string name = std::string(s.phones[i].name) + "-" + s.phones[i + 1].name;
    PhoneContext l, r;
    /* The units of a diphone keep their input order; take the one of pair i. */
    std::uint32_t unit = db.first_unit(name);
    int before = 0;
    for (std::size_t k = 0; k < i; ++k)
      if (std::string(s.phones[k].name) + "-" + s.phones[k + 1].name == name) ++before;
    ASSERT_EQ(unit_tables_phones(db.tables(), unit + before, &l, &r), 1) << name;
    EXPECT_EQ(render(l), render(s.phones[i])) << name;
    EXPECT_EQ(render(r), render(s.phones[i + 1])) << name;
    EXPECT_EQ(l.measure, s.phones[i].measure) << name;
  }
}

/* Records need only what they find: an utterance with bare segments (no
** words, syllables or times) gives names, phone features and zeros; one
** without segments gives none. */
TEST_F(PhoneRecordsOf, BareSegmentsGiveNamesAndZeros) {
  Utterance *utt = utt_new(voice_.voice().voice());
  Relation *segments = utt_relation_create(utt, "Segment");
  for (const char *name : {"s", "ah"}) put_item_text(relation_append(segments, nullptr), "name", name);
  PhoneTexts texts;
  std::vector<PhoneContext> phones;
  ASSERT_EQ(phone_records_fill(utt, &texts, &phones), 2u);
  EXPECT_EQ(render(phones[0]),
            "pau pau [s] ah pau | syl 0/0/0 stress 0 | in syl 0/0 part 0 | edges 0 0 0 0 0 0 | "
            "around 0 0 | break 0 kind 0 | label '' 0 endtone '' | words '' '' '' | --f");
  EXPECT_EQ(phones[1].measure, 0.0f);
  EXPECT_STREQ(phones[1].vc, "+");
  destroy_utterance(utt);

  utt = utt_new(voice_.voice().voice());
  EXPECT_EQ(phone_records_fill(utt, &texts, &phones), 0u);
  EXPECT_TRUE(phones.empty());
  destroy_utterance(utt);
}

/* Texts are kept once each, at addresses that stay put as more are kept. */
TEST(PhoneTextsStore, KeepsEachTextOnceAtAFixedAddress) {
  PhoneTexts texts;
  const char *a = texts.keep("content");
  std::vector<const char *> others;
  for (int i = 0; i < 1000; ++i) others.push_back(texts.keep("t" + std::to_string(i)));
  EXPECT_EQ(texts.keep("content"), a);
  EXPECT_STREQ(a, "content");
  EXPECT_STREQ(others[500], "t500");
  EXPECT_EQ(texts.size(), 1001u);
  EXPECT_STREQ(texts.keep(""), "");
}

/* A pool's texts take the place of equal texts of records, null and
** absent texts stay; a last text without its NUL is not the pool's. */
TEST(PoolTexts, EqualTextsPointIntoThePool) {
  static const char pool[] = "\0aa\0content\0L\0+\0tail"; /* the last without its NUL */
  PoolTexts shared(pool, sizeof pool - 1);
  PhoneTexts texts;
  PhoneContext r[2] = {};
  r[0].name = texts.keep("aa");
  r[0].word_class = texts.keep("content");
  r[0].vc = texts.keep("+");
  r[0].label = texts.keep("");
  r[0].endtone = texts.keep("H");
  r[1].name = texts.keep("tail");
  r[1].near_name_1 = texts.keep("aa");
  shared.share(r, 2);
  EXPECT_EQ(r[0].name, pool + 1);
  EXPECT_EQ(r[0].word_class, pool + 4);
  EXPECT_EQ(r[0].vc, pool + 14);
  EXPECT_EQ(r[0].label, pool + 0);
  EXPECT_EQ(r[1].near_name_1, pool + 1);
  EXPECT_STREQ(r[0].endtone, "H"); /* not in the pool */
  EXPECT_STREQ(r[1].name, "tail");
  EXPECT_NE(r[1].name, pool + 16);
  EXPECT_EQ(r[0].cvox, nullptr);
}

}  // namespace
}  // namespace speech_test
