/*
** Segment durations: pauses by rule, the compact tree's questions and its
** rounding, cumulative end times, and the fallback through a host tree and
** statistics; the voice's own tables through the registered voice.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"
#include "lang/duration_questions.h"
#include "lang/durations.h"
#include "lang/features.h"
#include "lang/phoneset.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voice_test.h"
#include "tests/support/files.h"

namespace {

/* A small tree over a pool of its own: "ah" and "ch" statistics, and the
** questions the cases need. */
const char kPool[][ZDUR_POOL_SLOT] = {"ah", "b", "=name", "<pos_in_syl", ">pos_in_syl", "1.5", "ch", "=stress", "2",
                                      "=label", "x"};
// The first field is the pool slot of the phone's name, the last two its mean and deviation in
// milliseconds: "ah" is 85 +- 45 and "b" 94 +- 23. The ZDUR_END record closes the list.
const ZdurStat kStats[] = {{0, 0, 85, 45}, {1, 0, 94, 23}, {ZDUR_END, 0, 0, 0}};

// A tree of one node over the 11 slots of kPool. The cart only points to the nodes, so the
// caller's array must live as long as the cart is used.
ZdurCart one_leaf(const ZdurNode *nodes) { return {kStats, kPool, nodes, 1, 11}; }

// Leaves are signed but stored in an unsigned field: -1000 becomes 64536, and a reader gets -1000
// back by casting to a signed 16-bit value first.
std::uint16_t z(int v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }

class Durations : public testing::Test {
 protected:
  // The utterance has no voice, so each test puts in the tables and functions it needs itself.
  void SetUp() override {
    utt_ = utt_new(nullptr);
    segments_ = utt_relation_create(utt_, "Segment");
  }
  void TearDown() override { destroy_utterance(utt_); }

  Item *Segment(const char *name) {
    Item *s = relation_append(segments_, nullptr);
    put_item_text(s, "name", name);
    return s;
  }
  // n counts from 0 and must name a segment that exists. A segment without an "end" gives -1,
  // which no expected time equals.
  float End(int n) {
    Item *s = segments_->head;
    while (n-- > 0) s = s->next;
    return feature_float_or(s->contents->features, "end", -1.0f);
  }

  Utterance *utt_ = nullptr;
  Relation *segments_ = nullptr;
};

/* "ch" has no record and is timed with the first ("ah", 85 +- 45). */
TEST_F(Durations, LeafValuesRoundHalfAwayFromZero) {
  Item *ch = Segment("ch");
  struct Case {
    // A leaf counts thousandths of a deviation, so the time is 85 + 45 * leaf / 1000. Leaf 11
    // gives 85.495 and rounds to 85, 12 gives 85.54 and rounds to 86; -12 gives 84.46 and 84. A
    // leaf of -3000 gives -50, so the result is not held at zero.
    int leaf, ms;
  } const cases[] = {{1000, 130}, {-1000, 40}, {11, 85}, {12, 86}, {-11, 85}, {-12, 84}, {0, 85}, {-3000, -50}};
  for (const Case &c : cases) {
    const ZdurNode nodes[] = {{ZDUR_LEAF, 0, z(c.leaf)}};
    const ZdurCart cart = one_leaf(nodes);
    EXPECT_EQ(zdur_duration(&cart, ch), c.ms) << c.leaf;
  }
  const ZdurNode nodes[] = {{ZDUR_LEAF, 0, z(1000)}};
  const ZdurCart cart = one_leaf(nodes);
  EXPECT_EQ(zdur_duration(&cart, Segment("b")), 117);  /* its own record */
  // A phone without a record gets the first record itself, never null.
  EXPECT_EQ(zdur_stats_find(&cart, "zz"), kStats);
}

// A question node holds the pool slots of its question and its value, then the index of the no
// branch; the yes branch is the next node. So {2, 1, 2} asks whether "=name" equals "b", goes to
// node 1 on yes and to node 2 on no.
TEST_F(Durations, Questions) {
  /* 0: =name b ? 1 : 2 -> leaf 1000 | 2: <pos_in_syl 1.5 ? 3 : 4 ... */
  const ZdurNode nodes[] = {
      {2, 1, 2},             /* 0 name = "b"? */
      {ZDUR_LEAF, 0, z(1000)},
      {3, 5, 4},             /* 2 pos_in_syl < 1.5? */
      {ZDUR_LEAF, 0, z(2000)},
      {4, 5, 6},             /* 4 pos_in_syl > 1.5? */
      {ZDUR_LEAF, 0, z(3000)},
      {7, 8, 8},             /* 6 stress = 2 (an integer)? */
      {ZDUR_LEAF, 0, z(4000)},
      {9, 10, 10},           /* 8 label = "x" (a text)? */
      {ZDUR_LEAF, 0, z(5000)},
      {ZDUR_LEAF, 0, z(0)},
  };
  const ZdurCart cart = {kStats, kPool, nodes, 11, 11};
  // The text "x" for pos_in_syl is neither less nor greater than 1.5, so it fails both questions
  // and lets a case reach the stress and label nodes. A missing value counts as 0, takes the
  // "less" branch and ends at leaf 2000, 85 + 90.
  struct Case {
    const char *what, *name;
    const char *pos;  /* the segment's "pos_in_syl" as a text; null: none */
    int stress;       /* -1: none */
    const char *label;
    int ms;
  } const cases[] = {
      {"name", "b", nullptr, -1, nullptr, 94 + 23},
      {"less", "ah", "1", -1, nullptr, 85 + 90},
      {"greater", "ah", "2", -1, nullptr, 85 + 135},
      {"not a number", "ah", "x", 2, nullptr, 85 + 180},
      {"integer unequal", "ah", "x", 3, nullptr, 85},
      {"text equal", "ah", "x", -1, "x", 85 + 225},
      {"missing reads 0, a number", "ah", nullptr, -1, nullptr, 85 + 90},
  };
  for (const Case &c : cases) {
    Item *s = Segment(c.name);
    if (c.pos != nullptr) put_item_text(s, "pos_in_syl", c.pos);
    // The stress is stored as an integer while the tree's value is the text "2", so the equality
    // has to work across the two types.
    if (c.stress >= 0) put_item_int(s, "stress", c.stress);
    if (c.label != nullptr) put_item_text(s, "label", c.label);
    EXPECT_EQ(zdur_duration(&cart, s), c.ms) << c.what;
  }
}

/* The language's phone features answer from each call's phoneset: one of
** the caller's, changed in place between calls, and the voice's own. */
TEST_F(Durations, PhoneFeaturesFollowEachCallsPhoneset) {
  // An utterance made without a voice lacks the language's functions, and ph_vc would then have
  // nothing to answer it.
  register_language_feature_functions(utt_->feature_functions);
  static const char kPool2[][ZDUR_POOL_SLOT] = {"ah", "=ph_vc", "+"};
  // A "+" for ph_vc leads to leaf 1000 and 130 ms, anything else to leaf -1000 and 40 ms.
  const ZdurNode nodes[] = {{1, 2, 2}, {ZDUR_LEAF, 0, z(1000)}, {ZDUR_LEAF, 0, z(-1000)}};
  const ZdurStat stats[] = {{0, 0, 85, 45}, {ZDUR_END, 0, 0, 0}};
  const ZdurCart cart = {stats, kPool2, nodes, 3, 3};
  static constexpr Val kPlus = static_string_atom("+"), kMinus = static_string_atom("-");
  static const char *const kNames[] = {"vlng", "vc", nullptr};
  static const Val *const kValues[] = {&kPlus, &kMinus, nullptr};
  static const char *const kPhones[] = {"ah", nullptr};
  // Each number picks an entry of kValues for the feature in the same column of kNames: {1, 0}
  // makes vlng "-" and vc "+", a vowel, and {0, 1} the reverse.
  static const std::int32_t kVowel[1][PHONESET_FEATURE_COUNT] = {{1, 0}}, kConsonant[1][PHONESET_FEATURE_COUNT] = {{0, 1}};
  Phoneset own = {"test", kNames, kValues, kPhones, "pau", 1, kVowel, 1};
  Item *ah = Segment("ah");
  // The second case keeps the address of own and changes only its rows, so an answer remembered by
  // address would give 130 instead of 40. Null rows leave own alone, for the cases that use the
  // voice's phoneset.
  struct Case {
    const Phoneset *ps;
    const std::int32_t (*rows)[PHONESET_FEATURE_COUNT];
    int ms;
  } const cases[] = {{&own, kVowel, 130}, {&own, kConsonant, 40}, {&phoneset_welsh, nullptr, 130},
                     {&own, kConsonant, 40}, {&phoneset_welsh, nullptr, 130}, {&own, kVowel, 130}};
  for (const Case &c : cases) {
    if (c.rows != nullptr) own.feature_rows = c.rows;
    put_feature(utt_->features, "phoneset", make_phoneset_value(c.ps));
    EXPECT_EQ(zdur_duration(&cart, ah), c.ms) << (c.ps == &own ? "own" : "the voice's");
    EXPECT_EQ(zdur_duration_reference(&cart, ah), c.ms);
  }
}

TEST_F(Durations, PausesAndCumulativeEnds) {
  const ZdurNode nodes[] = {{ZDUR_LEAF, 0, z(1000)}};
  const ZdurCart cart = one_leaf(nodes);
  put_feature(utt_->features, "zdur_cart", make_zdur_cart_value(&cart));
  /* pau, one word of a "BB" phrase, pau, a word of a "B" phrase, pau. */
  Relation *words = utt_relation_create(utt_, "SylStructure");
  Relation *phrases = utt_relation_create(utt_, "Phrase");
  // Builds one phrase with one word, one syllable and one segment. The word item is also made a
  // daughter of the phrase, which links the segment's word to the break name that decides the
  // pause after it.
  auto word = [&](const char *brk, const char *phone) {
    Item *phrase = relation_append(phrases, nullptr);
    put_item_text(phrase, "name", brk);
    Item *w = relation_append(words, nullptr);
    item_append_daughter(phrase, w);
    Item *seg = item_append_daughter(item_append_daughter(w, nullptr), Segment(phone));
    (void)seg;
  };
  Segment("pau");
  word("BB", "ah");
  Segment("pau");
  word("B", "b");
  Segment("pau");
  word("BB", "ah");
  Segment("pau");
  duration_func(utt_);
  // The steps are 0.05 for the opening pause, 0.13 for "ah" (85 + 45 ms), 0.5 after BB, 0.117 for
  // "b" (94 + 23 ms), 0.2 after B, 0.13 again and 0.4 for the closing pause.
  const float want[] = {0.05f, 0.18f, 0.68f, 0.797f, 0.997f, 1.127f, 1.527f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(End(i), want[i], 1e-5) << i;

  // With a base of 0.2 the pause after BB is 0.15 longer than the base and the last one 0.05
  // longer, while the one after B is 0.2 as in the first run.
  put_float_feature(utt_->features, "pause_base_len", 0.2f);
  // A second run on the same utterance has to replace the old end times, starting from zero again.
  duration_func(utt_);
  EXPECT_NEAR(End(2) - End(1), 0.35f, 1e-5);  /* after BB, more speech follows */
  EXPECT_NEAR(End(6) - End(5), 0.25f, 1e-5);  /* at the end */
  EXPECT_NEAR(End(4) - End(3), 0.2f, 1e-5);   /* after B */
}

TEST_F(Durations, FallbackTreeAndStatistics) {
  // This tree's leaf is a plain number of deviations and its statistics are in seconds: "b" lasts
  // 0.09 + 2 * 0.02 = 0.13, and "zz", timed with the first record, 0.08 + 2 * 0.04 = 0.16.
  Val *leaf = make_float_value(2.0f);
  CartNode nodes[] = {{0, 255, 0, leaf}};
  const char *names[] = {"name"};
  Cart cart = {nodes, names};
  const DurStat stats[] = {{"ah", 0.08f, 0.04f}, {"b", 0.09f, 0.02f}, {nullptr, 0, 0}};
  put_feature(utt_->features, "dur_cart", make_object_value(VAL_CART, &cart));
  put_feature(utt_->features, "dur_stats", make_object_value(VAL_DUR_STATS, const_cast<DurStat *>(stats)));
  Segment("b");
  Segment("zz");  /* no record: the first */
  duration_func(utt_);
  EXPECT_NEAR(End(0), 0.13f, 1e-6);
  EXPECT_NEAR(End(1), 0.13f + 0.16f, 1e-6);
  EXPECT_EQ(dur_stats_find(stats, "b"), &stats[1]);
  EXPECT_EQ(dur_stats_find(stats, "x"), &stats[0]);
  // The node only points to the leaf value, so the test frees it itself, after the last call that
  // walks the tree.
  delete_value(leaf);
}

TEST_F(Durations, NoSegmentsNothingToTime) {
  // The fixture's utterance already has a Segment relation, so the case without one needs an
  // utterance of its own.
  Utterance *bare = utt_new(nullptr);
  put_feature(bare->features, "zdur_cart", make_zdur_cart_value(&zdur_cart_welsh));
  EXPECT_EQ(duration_func(bare), bare);
  destroy_utterance(bare);
}

TEST_F(Durations, WrongTypeIsTheTypedAccessorMessage) {
  put_feature(utt_->features, "zdur_cart", make_int_value(3));
  Segment("ah");
  // The call ends the process, so GoogleTest runs it in a child and checks the exit code and that
  // the message on standard error names the feature.
  EXPECT_EXIT(duration_func(utt_), testing::ExitedWithCode(255), "zdur_cart");
}

/* The voice's own tables, through the registered voice: every segment gets
** a positive duration and the ends add up. */
class VoiceDurations : public VoiceTest {};

TEST_F(VoiceDurations, TheVoicesTree) {
  Utterance *utt = utt_new(voice_);
  ASSERT_NE(feature_value(utt->features, "zdur_cart"), nullptr);
  // Taking the function from the voice's settings tests the one the voice registered, not merely
  // the one this file could call by name.
  UttFunc fn = value_to_uttfunc(feature_value(voice_->settings, "duration_func"));
  Relation *segs = utt_relation_create(utt, "Segment");
  const char *phones[] = {"pau", "n", "oo", "s", "ch", "jh", "yu", "zh", "pau"};
  for (const char *p : phones) put_item_text(relation_append(segs, nullptr), "name", p);
  EXPECT_EQ(fn(utt), utt);
  float last = 0.0f;
  for (Item *s = segs->head; s != nullptr; s = s->next) {
    float end = feature_float_or(s->contents->features, "end", -1.0f);
    // A missing end reads -1 and fails here, as does a segment of zero length; last starts at 0,
    // so the first segment must be longer than zero too.
    EXPECT_GT(end, last) << feature_text_or(s->contents->features, "name", "");
    last = end;
  }
  destroy_utterance(utt);
}

/* The corpus of bench/corpus analysed by the host pipeline, one utterance a
** sentence: the parsed questions, the tree walk and duration_func against
** the path_value reference on every segment, as analysed and with features
** taken away. */
class CorpusDurations : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    std::ifstream in(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt", std::ios::binary);
    ASSERT_TRUE(in);
    for (std::string line; std::getline(in, line);) {
      // The file is read in binary, so a "\r" before the newline stays on the line and would
      // otherwise reach the analysis and hide blank lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      TextSpan span;
      Utf8Problem problem{};
      ASSERT_TRUE(utf8_to_iso8859_14(line, &span.text, &problem)) << line;
      Utterance *utt = utt_new(voice_);
      host_analyse(utt, {span});
      utts_.push_back(utt);
    }
    // A corpus that is short or read badly would let the comparisons pass with little compared.
    ASSERT_GT(utts_.size(), 100u);
  }
  void TearDown() override {
    // The utterances were made from voice_, so they go before the base class takes the voice down.
    // GoogleTest calls TearDown even when an assertion in SetUp fails, so those read up to then
    // are freed as well.
    for (Utterance *u : utts_) destroy_utterance(u);
    VoiceTest::TearDown();
  }

  /* The "end" of every segment, bit for bit, after fn. */
  std::vector<std::uint32_t> Ends(Utterance *(*fn)(Utterance *)) {
    // Running fn replaces the ends from an earlier run, so one corpus can go through two functions
    // in turn. Comparing bits allows no rounding difference between them.
    std::vector<std::uint32_t> ends;
    for (Utterance *u : utts_) {
      fn(u);
      for (Item *s = find_relation(u, "Segment")->head; s != nullptr; s = s->next)
        ends.push_back(std::bit_cast<std::uint32_t>(feature_float_or(s->contents->features, "end", -1.0f)));
    }
    return ends;
  }

  std::vector<Utterance *> utts_;
};

TEST_F(CorpusDurations, SameAnswersAsThePathReference) {
  const ZdurCart &tree = zdur_cart_welsh;
  // Without these three tables the walker has to work from the pool's texts, and it must still
  // give the same times as the full tree.
  ZdurCart unread = tree; /* the same tree without the generator's readings */
  unread.slots = nullptr;
  unread.stats_by_name = nullptr;
  unread.readings = nullptr;
  std::set<int> questions;
  // Many nodes ask the same question, so a set keeps each pool slot once. In a leaf the field
  // holds ZDUR_LEAF and not a slot, hence the test.
  for (std::uint32_t n = 0; n < tree.node_count; ++n)
    if (tree.nodes[n].question != ZDUR_LEAF) questions.insert(tree.nodes[n].question);
  ASSERT_GT(questions.size(), 30u);
  /* Every question the generator accepts, parsed here, besides the tree's. */
  std::vector<std::pair<CompiledPath, const char *>> known(kDurationQuestionCount);
  for (int k = 0; k < kDurationQuestionCount; ++k) {
    // The first character is the operator, as in "=name"; what follows is the path.
    known[k].second = kDurationQuestions[k] + 1;
    ASSERT_TRUE(compile_path(known[k].second, &known[k].first));
  }

  /* Each case takes more away from what the previous left. */
  struct Case {
    const char *what;
    const char *relation, *feature;
    int every;  /* from every n-th item of the relation */
  } const cases[] = {
      {"as analysed", "Segment", "", 1},
      {"no stress on every second syllable", "Syllable", "stress", 2},
      {"no endtone", "Syllable", "endtone", 1},
      {"no name on every seventh segment", "Segment", "name", 7},
  };
  for (const Case &c : cases) {
    // Every difference is counted, but only the first five of a case are printed.
    long asked = 0, differ = 0;
    for (Utterance *u : utts_) {
      int i = 0;
      // Removal starts at the first item: with every = 7, items 0, 7, 14 and so on lose the
      // feature.
      for (Item *it = find_relation(u, c.relation)->head; it != nullptr; it = it->next)
        if (i++ % c.every == 0) remove_feature(it->contents->features, c.feature);
      // The pool slot of a question indexes this array, so it must be larger than the highest slot
      // in use. A binding is kept from segment to segment and starts empty for each utterance.
      PathBinding bindings[256] = {};
      for (Item *s = find_relation(u, "Segment")->head; s != nullptr; s = s->next) {
        for (int q : questions) {
          ++asked;
          if (compiled_path_value(s, &tree.slots[q].path, &bindings[q]) != path_value(s, tree.pool[q] + 1) &&
              ++differ <= 5)
            ADD_FAILURE() << c.what << ": " << tree.pool[q];
        }
        for (const auto &[compiled, path] : known) {
          ++asked;
          // The same lookup without a binding, so nothing is carried from one segment to the next.
          if (compiled_path_value(s, &compiled, nullptr) != path_value(s, path) && ++differ <= 5)
            ADD_FAILURE() << c.what << ": " << path;
        }
        const std::int16_t want = zdur_duration_reference(&tree, s);
        EXPECT_EQ(zdur_duration(&tree, s), want) << c.what;
        EXPECT_EQ(zdur_duration(&unread, s), want) << c.what;
      }
    }
    EXPECT_GT(asked, 100000) << c.what;
    EXPECT_EQ(differ, 0) << c.what;
    EXPECT_EQ(Ends(duration_func), Ends(duration_func_reference)) << c.what;
  }
}

/* The same tree as a host's fallback tree and statistics: the walker and
** classify_item time the corpus alike. */
TEST_F(CorpusDurations, FallbackTreeAsTheReference) {
  const ZdurCart &tree = zdur_cart_welsh;
  std::vector<const char *> paths;
  // Maps a question's pool slot to its index in paths, -1 until it is first met, so that each
  // question adds its path once however many nodes ask it.
  std::vector<int> feature_of(256, -1);
  std::vector<Val *> owned;
  std::vector<CartNode> nodes;
  for (std::uint32_t n = 0; n < tree.node_count; ++n) {
    const ZdurNode &z = tree.nodes[n];
    if (z.question == ZDUR_LEAF) {
      // The cast restores the sign and the division turns thousandths into deviations: 64536 is
      // -1000 and becomes -1.0.
      owned.push_back(make_float_value(static_cast<std::int16_t>(z.data) / 1000.0f));
      nodes.push_back({0, CART_OP_LEAF, 0, owned.back()});
      continue;
    }
    const char *q = tree.pool[z.question];
    if (feature_of[z.question] < 0) {
      feature_of[z.question] = static_cast<int>(paths.size());
      paths.push_back(q + 1);
    }
    const std::uint8_t op = q[0] == '<' ? CART_OP_LESS : q[0] == '>' ? CART_OP_GREATER : CART_OP_EQUAL;
    owned.push_back(make_string_value(tree.pool[z.value]));
    // Each node of the tree adds exactly one node here, in the same order, so the index of the no
    // branch in z.data holds without change.
    nodes.push_back({static_cast<std::uint8_t>(feature_of[z.question]), op, z.data, owned.back()});
  }
  // Taken only when both vectors are complete, because a later push_back could move their storage.
  Cart cart = {nodes.data(), paths.data()};
  const DurStat stats[] = {{"ah", 0.085f, 0.045f}, {"n", 0.073f, 0.036f}, {"a", 0.1f, 0.05f}, {nullptr, 0, 0}};
  for (Utterance *u : utts_) {
    // With this tree gone, duration_func has to use the fallback tree and statistics put in below.
    remove_feature(u->features, "zdur_cart");
    put_feature(u->features, "dur_cart", make_object_value(VAL_CART, &cart));
    put_feature(u->features, "dur_stats", make_object_value(VAL_DUR_STATS, const_cast<DurStat *>(stats)));
  }
  EXPECT_EQ(Ends(duration_func), Ends(duration_func_reference));
  // The utterances refer to the local cart, stats and values, so they go first. Clearing the list
  // keeps TearDown from destroying them a second time.
  for (Utterance *u : utts_) destroy_utterance(u);
  utts_.clear();
  for (Val *v : owned) delete_value(v);
}

/* The generator of the tables: the voice's data compiles, and malformed
** data stops it with the file and line. */
int generate(const ScratchDir &dir, const std::string &data, std::string *err) {
  std::ofstream(dir.path("durations.txt"), std::ios::binary) << data;
  std::string cmd = std::string(CARADEL_GEN_DURATIONS) + " " + dir.path("durations.txt") + " " +
                    dir.path("out.cpp") + " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  // A generator killed by a signal gives -1, so a crash cannot pass for the exit code 1 that
  // malformed data must give.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DurationsGenerator, RealDataAndMalformedData) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(generate(dir, read_file(CARADEL_SOURCE_DIR "/data/durations.txt"), &err), 0) << err;
  EXPECT_NE(read_file(dir.path("out.cpp")).find("{0, 0, 85, 45},  /* ah */"), std::string::npos);
  // Put before each case that starts with [tree]. It shifts the line numbers by three, so the
  // cases that expect a line number bring their own statistics.
  const std::string stats = "[statistics]\nah 85 45\nb 94 23\n";
  // The last number of a question is its no branch, and the yes branch starts at the next node.
  // For a question at node 0 with two leaves only 2 fits: 1 would leave the yes branch empty and 9
  // is past the last node. A leaf as the first node completes the tree, so a second one is left
  // over, and 40000 does not fit a signed 16-bit leaf.
  struct Case {
    const char *what, *data, *why;
  } const cases[] = {
      {"no tree", "[statistics]\nah 85 45\n", "no [tree] nodes"},
      {"no statistics", "[statistics]\n[tree]\n= 0\n", "no [statistics] records"},
      {"bad record", "[statistics]\nah 85\n[tree]\n= 0\n", "durations.txt:2: expected PHONE MEAN-MS SD-MS"},
      {"twice", "[statistics]\nah 85 45\nah 1 1\n[tree]\n= 0\n", "durations.txt:3: phone ah twice"},
      {"unknown question", "[tree]\n? =colour red 2\n= 1\n= 2\n", "unknown question =colour"},
      {"leaf range", "[tree]\n= 40000\n", "a leaf value must be"},
      {"no branch too early", "[tree]\n? =name ah 1\n= 1\n= 2\n", "must end right before"},
      {"beyond", "[tree]\n? =name ah 9\n= 1\n= 2\n", "beyond the tree"},
      {"left over", "[tree]\n= 1\n= 2\n", "nodes after the end"},
      {"long value", "[tree]\n? =name aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 2\n= 1\n= 2\n",
       "longer than 63 bytes"},
      {"text first", "ah 85 45\n", "text before [statistics]"},
  };
  for (const Case &c : cases) {
    std::string data = c.data;
    if (data.rfind("[tree]", 0) == 0) data = stats + data;
    EXPECT_EQ(generate(dir, data, &err), 1) << c.what;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace
