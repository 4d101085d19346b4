/*
** The unit-selection inputs through the plug-in's public ABI: the diphone
** graph of a phone sequence, the target cost and the five join costs.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/unit_selection.h"
#include "tests/support/voxdb_fixture.h"

namespace {

constexpr std::int32_t kRefused = 1000000;
constexpr std::uint32_t kNoBound = UINT32_MAX;

/* "pau" followed by `count` copies of `phone`. */
std::string run_of(const char *phone, int count) {
  std::string s = "pau";
  for (int i = 0; i < count; ++i) s += std::string(" ") + phone;
  return s;
}

std::vector<int> marked_entries(const DiphoneGraph *g) {
  std::vector<int> marks;
  for (int i = 0; i < g->entry_count; ++i)
    if (g->entries[i].traceback != 0) marks.push_back(i);
  return marks;
}

/* The name stored at the start of an entry's index record, checked to lie on
** a record boundary inside the graph's index. */
std::string index_name(const DiphoneGraph *g, const DiphoneEntry &e) {
  const std::uint8_t *start = g->db->index;
  const std::uint8_t *end = start + std::size_t{g->db->index_count} * VOXDB_INDEX_RECORD_SIZE;
  if (e.index_record < start || e.index_record >= end ||
      (e.index_record - start) % VOXDB_INDEX_RECORD_SIZE != 0)
    return "(not an index record)";
  return std::string(reinterpret_cast<const char *>(e.index_record),
                     strnlen(reinterpret_cast<const char *>(e.index_record), VOXDB_INDEX_RECORD_SIZE));
}

/* A join cost told apart by its result for two identical frames of level 0
** (P = 100 and nothing else): 2 x 100, 9.6 x 100, 4 x 100, 0.8 x 0.6 x 100,
** 0.8 x 100. */
std::string member_of(JoinCostFn fn) {
  if (fn == nullptr) return "(null)";
  JoinFrame f{};
  switch (std::int32_t v = fn(&f, &f, kNoBound)) {
    case 200: return "vowel";
    case 960: return "r";
    case 400: return "glide";
    case 48: return "voiceless";
    case 80: return "other";
    default: return "unknown (" + std::to_string(v) + ")";
  }
}

class DevVoice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(phoneset_features().empty()) << "data/phoneset.txt did not read";
    ASSERT_TRUE(voice_.ok()) << voice_.error();
  }
  RegisteredVoice voice_{CARADEL_VOICE_DIR};
};

/* --------------------------------------------------------------- graph */

using Graph = DevVoice;

TEST_F(Graph, FewerThanTwoPhonesGiveNoEntries) {
  const DiphoneDb *db =
      static_cast<const DiphoneDb *>(value_to_diphonedb(feature_value(voice_.voice()->settings, "diphonedb")));
  std::vector<std::string> names;
  std::vector<PhoneContext> one = phone_records("ah", &names);
  for (std::int32_t n : {1, 0, -1}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    DiphoneGraph *g = voice_.graph_function()(voice_.voice(), one.data(), n);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entry_count, 0);
    EXPECT_EQ(g->db, db);
    EXPECT_NE(g->target_cost, nullptr);
    release_graph(g);
  }
}

TEST_F(Graph, OneEntryPerNeighbouringPair) {
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("pau ah b pau", &names);
  DiphoneGraph *g = voice_.graph(phones);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->db, nullptr);
  EXPECT_NE(g->target_cost, nullptr);
  ASSERT_EQ(g->entry_count, 3);
  const char *want[] = {"pau-ah", "ah-b", "b-pau"};
  for (int i = 0; i < 3; ++i) {
    const DiphoneEntry &e = g->entries[i];
    SCOPED_TRACE(want[i]);
    EXPECT_EQ(index_name(g, e), want[i]);
    EXPECT_EQ(e.left.name, phones[i].name);
    EXPECT_EQ(e.right.name, phones[i + 1].name);
    EXPECT_NE(e.join_cost, nullptr);
    EXPECT_EQ(e.traceback, 0);
    EXPECT_EQ(e.host_block, nullptr);
  }
  release_graph(g);
}

/* Every field of the records takes a distinct value; the graph keeps what
** the caller passed even after the caller's array is overwritten. */
TEST_F(Graph, EntriesHoldCopiesOfTheRecords) {
  static const char *const texts[] = {"ah", "b", "d", "g", "t", "lab", "wp", "cc", "cont", "H"};
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("ah b", &names);
  for (int i = 0; i < 2; ++i) {
    PhoneContext &p = phones[i];
    auto byte = [i](int k) { return static_cast<std::uint8_t>(10 * i + k); };
    p.measure = 1.25f + i;
    p.far_name_1 = texts[0];
    p.near_name_1 = texts[1];
    p.near_name_2 = texts[2];
    p.far_name_2 = texts[3];
    p.pos_a_start = byte(1), p.pos_a_end = byte(2), p.pos_a_span = byte(3), p.match_a = byte(4);
    p.pos_b_start = byte(5), p.pos_b_end = byte(6), p.edge_a = byte(7), p.edge_b = byte(8);
    p.match_b = byte(9), p.match_c = byte(10), p.label = texts[5], p.label_level = byte(11);
    p.near_word_class_1 = texts[6], p.word_class = texts[8], p.match_d = byte(12);
    p.edge_c = byte(13), p.edge_d = byte(14), p.near_word_class_2 = texts[7];
    p.match_e = byte(15), p.match_f = byte(16), p.edge_e = byte(17), p.edge_f = byte(18);
    p.endtone = texts[9];
  }
  const std::vector<PhoneContext> passed = phones;
  DiphoneGraph *g = voice_.graph(phones);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->entry_count, 1);
  for (PhoneContext &p : phones) std::memset(static_cast<void *>(&p), 0xA5, sizeof p);

  auto same = [](const PhoneContext &a, const PhoneContext &b) {
    return a.measure == b.measure && a.far_name_1 == b.far_name_1 && a.near_name_1 == b.near_name_1 &&
           a.name == b.name && a.near_name_2 == b.near_name_2 && a.far_name_2 == b.far_name_2 &&
           a.pos_a_start == b.pos_a_start && a.pos_a_end == b.pos_a_end &&
           a.pos_a_span == b.pos_a_span && a.match_a == b.match_a &&
           a.pos_b_start == b.pos_b_start && a.pos_b_end == b.pos_b_end && a.edge_a == b.edge_a &&
           a.edge_b == b.edge_b && a.match_b == b.match_b && a.match_c == b.match_c &&
           a.label == b.label && a.label_level == b.label_level &&
           a.near_word_class_1 == b.near_word_class_1 && a.word_class == b.word_class &&
           a.match_d == b.match_d && a.edge_c == b.edge_c && a.edge_d == b.edge_d &&
           a.near_word_class_2 == b.near_word_class_2 && a.match_e == b.match_e &&
           a.match_f == b.match_f && a.edge_e == b.edge_e && a.edge_f == b.edge_f &&
           a.endtone == b.endtone && a.vc == b.vc && a.cvox == b.cvox && a.ctype == b.ctype;
  };
  EXPECT_TRUE(same(g->entries[0].left, passed[0]));
  EXPECT_TRUE(same(g->entries[0].right, passed[1]));
  release_graph(g);
}

/* The member each right phone gets, for every phone of the phoneset: one
** utterance "pau" + all 47 phones, so entry i has phone i as its right. */
TEST_F(Graph, JoinCostChosenByTheRightPhone) {
  const char *const vowels[] = {"aa", "aay", "ah", "aw", "ax", "ay", "ee", "eh", "ey", "ih", "iy",
                                "o",  "oo",  "ow", "oy", "uh", "uw", "uy", "yu"};
  const char *const voiceless[] = {"ch", "f", "hh", "k", "lh", "p", "rh", "s", "sh", "t", "th", "x"};
  const char *const other[] = {"b", "d", "dh", "g", "jh", "m", "n", "ng", "v", "z", "zh", "pau"};
  std::map<std::string, std::string> want = {{"r", "r"}, {"j", "glide"}, {"w", "glide"}, {"l", "glide"}};
  for (const char *p : vowels) want[p] = "vowel";
  for (const char *p : voiceless) want[p] = "voiceless";
  for (const char *p : other) want[p] = "other";
  ASSERT_EQ(want.size(), 47u);

  std::string seq = "pau";
  std::vector<std::string> order;
  for (const auto &[name, features] : phoneset_features()) {
    seq += " " + name;
    order.push_back(name);
  }
  ASSERT_EQ(order.size(), 47u);
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records(seq, &names);
  DiphoneGraph *g = voice_.graph(phones);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->entry_count, 47);
  for (int i = 0; i < 47; ++i)
    EXPECT_EQ(member_of(g->entries[i].join_cost), want[order[i]]) << "right phone " << order[i];
  release_graph(g);
}

/* The tests run in a fixed order, which the records below pin: each changes
** the right phone of "pau X" away from its phoneset values. */
TEST_F(Graph, JoinCostTestsRunInOrderOnWholeTexts) {
  struct Case {
    const char *name, *phone, *vc, *cvox, *ctype, *want;
  } const cases[] = {
      {"ctype r before the vowel test", "ah", "+", "0", "r", "r"},
      {"vowel before the glide test", "ah", "+", "0", "g", "vowel"},
      {"glide before the voiceless test", "w", "-", "-", "g", "glide"},
      {"name l before the voiceless test", "l", "-", "-", "l", "glide"},
      {"ctype rr is no trill", "r", "-", "+", "rr", "other"},
      {"vc ++ is no vowel", "ah", "++", "0", "0", "other"},
      {"cvox -- is not voiceless", "s", "-", "--", "f", "other"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PhoneContext phones[2] = {phone_record("pau"), phone_record(c.phone)};
    phones[1].vc = c.vc;
    phones[1].cvox = c.cvox;
    phones[1].ctype = c.ctype;
    DiphoneGraph *g = voice_.graph_function()(voice_.voice(), phones, 2);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->entry_count, 1);
    EXPECT_EQ(member_of(g->entries[0].join_cost), c.want);
    release_graph(g);
  }
}

/* Marks by pair index (with every diphone in the index, entry i is pair i).
** Worked by hand from the rule: d = i - last must reach T with T phones
** left (n - i >= T), the right phone must be a consonant; up to d = 2T it
** must also be voiceless or have d > 1.5 T, and its ctype must not start
** with r, p, l or g; beyond 2T any consonant marks. */
TEST_F(Graph, TracebackMarks) {
  struct Case {
    const char *name;
    int t; /* "tb_min_distance"; -1: absent */
    std::string phones;
    std::vector<int> want;
    const char *ctype = nullptr; /* replaces every right phone's ctype */
  } const cases[] = {
      {"absent: no marks", -1, run_of("s", 9), {}},
      {"T 0: no marks", 0, run_of("s", 9), {}},
      {"T 1, s: every pair from 1", 1, run_of("s", 5), {1, 2, 3, 4}},
      {"T 2, s: pairs 2, 4, 6, 8", 2, run_of("s", 9), {2, 4, 6, 8}},
      /* 1.5 x 2 = 3 is not below d = 2 or 3; at d = 4 it is, and 4 <= 2T. */
      {"T 2, n: pairs 2 and 3 not, 4 marked", 2, run_of("n", 11), {4, 8}},
      /* 1.5 x 3 = 4.5: d = 4 is not above it, d = 5 is. */
      {"T 3, n: the half of 1.5 T counts", 3, run_of("n", 12), {5, 10}},
      {"T 3, b: first mark at pair 7", 3, run_of("b", 17), {7, 14}},
      {"T 3, s: pair 6 has 2 phones left", 3, run_of("s", 7), {3}},
      {"T 3, s: pair 6 has 3 phones left", 3, run_of("s", 8), {3, 6}},
      {"T 2, vowels never", 2, run_of("ah", 11), {}},
      {"T 2, pau never", 2, run_of("pau", 11), {}},
      {"T 2, r only beyond 2T", 2, run_of("r", 11), {5, 10}},
      {"T 2, l only beyond 2T", 2, run_of("l", 11), {5, 10}},
      {"T 2, j only beyond 2T", 2, run_of("j", 11), {5, 10}},
      {"T 2, voiceless lh held back by ctype l", 2, run_of("lh", 11), {5, 10}},
      {"T 2, voiceless k held back by ctype p", 2, run_of("k", 11), {5, 10}},
      {"T 2, voiceless affricate ch", 2, run_of("ch", 9), {2, 4, 6, 8}},
      {"T 2, voiced fricative dh", 2, run_of("dh", 11), {4, 8}},
      {"T 2, empty ctype only beyond 2T", 2, run_of("s", 11), {5, 10}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    voice_.set_traceback_distance(c.t);
    std::vector<std::string> names;
    std::vector<PhoneContext> phones = phone_records(c.phones, &names);
    if (c.ctype != nullptr)
      for (std::size_t i = 1; i < phones.size(); ++i) phones[i].ctype = c.ctype;
    DiphoneGraph *g = voice_.graph(phones);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->entry_count, static_cast<std::int32_t>(phones.size()) - 1);
    EXPECT_EQ(marked_entries(g), c.want);
    release_graph(g);
  }
}

/* A small database whose index lacks some diphones and holds names of 9
** and 10 characters, registered by file path. */
class SparseIndex : public testing::Test {
 protected:
  void SetUp() override {
    VoxDbFixture db;
    db.diphones = {"pau-ah",     "b-pau",     "pau-t",     "t-k",      "s-n",
                   "n-n",        "abcd-efgh", "abcd-efghi", "pau-aaaaa"};
    db.layout();
    path_ = scratch_.path("sparse.db");
    ASSERT_TRUE(db.write(path_));
    voice_ = std::make_unique<RegisteredVoice>(path_);
    ASSERT_TRUE(voice_->ok()) << voice_->error();
  }

  /* Index names of the entries of the graph of `phones`. */
  std::vector<std::string> entry_names(const std::string &phones) {
    std::vector<std::string> names;
    std::vector<PhoneContext> records = phone_records(phones, &names);
    DiphoneGraph *g = voice_->graph(records);
    std::vector<std::string> got;
    for (int i = 0; g != nullptr && i < g->entry_count; ++i) got.push_back(index_name(g, g->entries[i]));
    release_graph(g);
    return got;
  }

  ScratchDir scratch_;
  std::string path_;
  std::unique_ptr<RegisteredVoice> voice_;
};

TEST_F(SparseIndex, PairsTheIndexLacksGetNoEntry) {
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("pau ah b pau", &names);
  DiphoneGraph *g = voice_->graph(phones);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->entry_count, 2);
  EXPECT_EQ(index_name(g, g->entries[0]), "pau-ah");
  EXPECT_EQ(g->entries[0].left.name, phones[0].name);
  EXPECT_EQ(g->entries[0].right.name, phones[1].name);
  EXPECT_EQ(index_name(g, g->entries[1]), "b-pau");
  EXPECT_EQ(g->entries[1].left.name, phones[2].name);
  EXPECT_EQ(g->entries[1].right.name, phones[3].name);
  release_graph(g);
}

/* The lookup name is at most 9 characters; a longer one is never looked up,
** not even cut short to a name the index holds. */
TEST_F(SparseIndex, NamesLongerThanNineCharactersAreNotLookedUp) {
  struct Case {
    const char *name, *phones;
    std::vector<std::string> want;
  } const cases[] = {
      {"9 characters", "abcd efgh", {"abcd-efgh"}},
      {"10 characters, in the index", "abcd efghi", {}},
      {"11 characters, cut to one in the index", "pau aaaaaaa", {}},
      {"long pair between found ones", "pau ah aaaaaaaaaa", {"pau-ah"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry_names(c.phones), c.want);
  }
}

/* The rule counts pairs, not entries, and skips the pairs without one:
** pau t k s n n n n n with k-s missing and T = 2. Pair 3 (d = 3, n voiced)
** is not marked, pair 4 (d = 4 > 3) is; then d restarts from 4. */
TEST_F(SparseIndex, TracebackCountsPairsAcrossAGap) {
  voice_->set_traceback_distance(2);
  std::vector<std::string> names;
  std::vector<PhoneContext> phones = phone_records("pau t k s n n n n n", &names);
  DiphoneGraph *g = voice_->graph(phones);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->entry_count, 7); /* pairs 0, 1, 3, 4, 5, 6, 7 */
  EXPECT_EQ(index_name(g, g->entries[2]), "s-n");
  EXPECT_EQ(marked_entries(g), std::vector<int>{3}); /* pair 4 */
  release_graph(g);
}

/* ---------------------------------------------------------- target cost */

/* Texts of one record, in buffers of its own, so two records never share a
** text pointer and equal texts must be compared by content. */
struct RecordTexts {
  std::string name = "ah", near1 = "b", near2 = "d", far1 = "pau", far2 = "t", label = "x",
              word_class = "content", near_class_1 = "content", near_class_2 = "content",
              endtone = "L", vc = "+", cvox = "0", ctype = "0";
  PhoneContext record() const {
    PhoneContext p{};
    p.measure = 1.0f;
    p.name = name.c_str();
    p.near_name_1 = near1.c_str();
    p.near_name_2 = near2.c_str();
    p.far_name_1 = far1.c_str();
    p.far_name_2 = far2.c_str();
    p.label = label.c_str();
    p.word_class = word_class.c_str();
    p.near_word_class_1 = near_class_1.c_str();
    p.near_word_class_2 = near_class_2.c_str();
    p.endtone = endtone.c_str();
    p.vc = vc.c_str();
    p.cvox = cvox.c_str();
    p.ctype = ctype.c_str();
    return p;
  }
};

class Costs : public DevVoice {
 protected:
  void SetUp() override {
    DevVoice::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(join_costs_of(voice_, &fn_)) << "graph of pau ah r l s b lacks an entry";
  }

  /* Target cost with the right phones equal (so they cost 0) after change
  ** modified the left target t and left candidate c. */
  std::int32_t LeftPhoneCost(void (*change)(PhoneContext &t, PhoneContext &c)) {
    RecordTexts tt[2], ct[2];
    PhoneContext tl = tt[0].record(), tr = tt[1].record(), cl = ct[0].record(), cr = ct[1].record();
    change(tl, cl);
    return fn_.target(&tl, &tr, &cl, &cr);
  }

  JoinCosts fn_;
};

using TargetCost = Costs;

/* Cases change the left phone pair only. Every expected value was worked by
** hand: the sum of the terms, then trunc(0.4 x sum) (0.4 being 13421773 /
** 2^25, which never moves these small sums off trunc(sum x 2 / 5)). Below,
** "near" (near_name_1 differs, 7) and "far" (far_name_1 differs, 3) make a
** small term visible through the scaling. */
TEST_F(TargetCost, PhoneCostTerms) {
  using C = PhoneContext &;
  struct Case {
    const char *name;
    void (*change)(C t, C c);
    std::int32_t want;
  } const cases[] = {
      /* names */
      {"identical records", [](C, C) {}, 0},
      {"near_name_1 differs: 7", [](C, C c) { c.near_name_1 = "g"; }, 2},
      {"far_name_2 differs: 3", [](C, C c) { c.far_name_2 = "k"; }, 1},
      {"all four names differ: 20", [](C, C c) { c.near_name_1 = "g", c.near_name_2 = "k", c.far_name_1 = "m", c.far_name_2 = "n"; }, 8},
      {"candidate r, near_name_1 differs: 7 x 3 = 21",
       [](C, C c) { c.name = "r", c.vc = "-", c.cvox = "+", c.ctype = "r", c.near_name_1 = "g"; }, 8},
      {"vowel candidate, near_name_2 r, both near differ: 14 x 6 = 84",
       [](C, C c) { c.near_name_1 = "g", c.near_name_2 = "r"; }, 33},
      {"vowel candidate beside r: 7 x 6 = 42", [](C, C c) { c.near_name_1 = "r"; }, 16},
      {"consonant candidate beside r: 7 x 3 = 21",
       [](C, C c) { c.vc = "-", c.cvox = "+", c.ctype = "n", c.near_name_1 = "r"; }, 8},
      {"candidate r beside r: 7 x 3 x 3 = 63",
       [](C, C c) { c.name = "r", c.vc = "-", c.cvox = "+", c.ctype = "r", c.near_name_2 = "r"; }, 25},
      {"beside r, names equal: 0 x 6", [](C t, C c) { t.near_name_2 = "r", c.near_name_2 = "r"; }, 0},
      {"multipliers weigh the names only: 21 + 3 = 24",
       [](C, C c) { c.name = "r", c.vc = "-", c.cvox = "+", c.ctype = "r", c.near_name_1 = "g", c.pos_a_start = 1; }, 9},
      /* counters and class bytes */
      {"pos_a counters: 3 x (2 + 1 + 3) = 18",
       [](C t, C c) { t.pos_a_start = 1, c.pos_a_start = 3, t.pos_a_end = 5, c.pos_a_end = 4, c.pos_a_span = 3; }, 7},
      {"counter bytes are unsigned: 3 x 190 = 570", [](C t, C c) { t.pos_a_start = 200, c.pos_a_start = 10; }, 228},
      {"pos_b counters: 2 x (2 + 4) = 12", [](C t, C c) { t.pos_b_start = 3, c.pos_b_start = 1, c.pos_b_end = 4; }, 4},
      {"vowel candidate, match_a differs: 1005", [](C, C c) { c.match_a = 1; }, 402},
      {"vowel test reads the first character: 1005", [](C, C c) { c.vc = "+x", c.match_a = 1; }, 402},
      {"consonant candidate, match_a differs: 5",
       [](C, C c) { c.vc = "-", c.cvox = "-", c.ctype = "f", c.match_a = 2; }, 2},
      {"consonant target, vowel candidate, match_a differs: 1005",
       [](C t, C c) { t.vc = "-", t.cvox = "-", t.ctype = "f", c.match_a = 3; }, 402},
      {"edge_a 1 vs 2: far + 2", [](C t, C c) { c.far_name_1 = "m", t.edge_a = 1, c.edge_a = 2; }, 2},
      {"edge_a 2 vs 1: far + 2", [](C t, C c) { c.far_name_1 = "m", t.edge_a = 2, c.edge_a = 1; }, 2},
      {"edge_a 0 vs 2: far", [](C, C c) { c.far_name_1 = "m", c.edge_a = 2; }, 1},
      {"edge_a 2 vs 3: far", [](C t, C c) { c.far_name_1 = "m", t.edge_a = 2, c.edge_a = 3; }, 1},
      {"edge_b 1 vs 2: 10", [](C t, C c) { t.edge_b = 1, c.edge_b = 2; }, 4},
      {"edge_b 2 vs 1: 3", [](C t, C c) { t.edge_b = 2, c.edge_b = 1; }, 1},
      {"edge_b 0 vs 1: 0", [](C, C c) { c.edge_b = 1; }, 0},
      {"match_b differs: near + 1", [](C t, C c) { c.near_name_1 = "g", t.match_b = 1; }, 3},
      {"match_b and match_c differ: far + 2", [](C t, C c) { c.far_name_1 = "m", t.match_b = 1, c.match_c = 4; }, 2},
      {"label differs: 3", [](C, C c) { c.label = "y"; }, 1},
      {"label_level 2 vs 5: 9", [](C t, C c) { t.label_level = 2, c.label_level = 5; }, 3},
      {"label and label_level: 3 x (1 + 3) = 12", [](C t, C c) { c.label = "y", t.label_level = 2, c.label_level = 5; }, 4},
      {"label_level is unsigned: 3 x 255", [](C, C c) { c.label_level = 255; }, 306},
      {"match_d differs: near + 1", [](C, C c) { c.near_name_1 = "g", c.match_d = 7; }, 3},
      {"edge_c 1 vs 2: far + 2", [](C t, C c) { c.far_name_1 = "m", t.edge_c = 1, c.edge_c = 2; }, 2},
      {"edge_c 2 vs 1: near + 1", [](C t, C c) { c.near_name_1 = "g", t.edge_c = 2, c.edge_c = 1; }, 3},
      {"edge_c 0 vs 1: near", [](C, C c) { c.near_name_1 = "g", c.edge_c = 1; }, 2},
      {"edge_d 1 vs 2: far + 2", [](C t, C c) { c.far_name_1 = "m", t.edge_d = 1, c.edge_d = 2; }, 2},
      /* edge_d 2 vs 1 also runs the tone step: + 1 + 4 (target edge_d not 1). */
      {"edge_d 2 vs 1: 1 + 4", [](C t, C c) { t.edge_d = 2, c.edge_d = 1; }, 2},
      {"match_e differs: near + 1", [](C t, C c) { c.near_name_1 = "g", t.match_e = 1; }, 3},
      /* word classes */
      {"content vs wp: 50 + 10", [](C, C c) { c.word_class = "wp"; }, 24},
      {"wp vs content: 50", [](C t, C) { t.word_class = "wp"; }, 20},
      {"wp vs cc: 10", [](C t, C c) { t.word_class = "wp", c.word_class = "cc"; }, 4},
      {"wp vs wp: 0", [](C t, C c) { t.word_class = "wp", c.word_class = "wp"; }, 0},
      {"content vs Content: not content, 50 + 10", [](C, C c) { c.word_class = "Content"; }, 24},
      {"near_word_class_1 content vs wp: 3", [](C, C c) { c.near_word_class_1 = "wp"; }, 1},
      {"near_word_class_2 cc vs content: 3", [](C t, C) { t.near_word_class_2 = "cc"; }, 1},
      {"both near word classes: 6", [](C t, C c) { c.near_word_class_1 = "wp", t.near_word_class_2 = "cc"; }, 2},
      {"near word classes wp vs cc: 0", [](C t, C c) { t.near_word_class_1 = "wp", c.near_word_class_1 = "cc"; }, 0},
      /* more class bytes */
      {"match_f differs: near + 1", [](C, C c) { c.near_name_1 = "g", c.match_f = 1; }, 3},
      {"edge_e 1 vs 2: near + 1", [](C t, C c) { c.near_name_1 = "g", t.edge_e = 1, c.edge_e = 2; }, 3},
      {"edge_e 2 vs 1: near + 1", [](C t, C c) { c.near_name_1 = "g", t.edge_e = 2, c.edge_e = 1; }, 3},
      {"edge_e 0 vs 1: near", [](C, C c) { c.near_name_1 = "g", c.edge_e = 1; }, 2},
      {"edge_f 1 vs 2: near + 1", [](C t, C c) { c.near_name_1 = "g", t.edge_f = 1, c.edge_f = 2; }, 3},
      {"edge_f 2 vs 1: near + 1", [](C t, C c) { c.near_name_1 = "g", t.edge_f = 2, c.edge_f = 1; }, 3},
      /* measure: the ratio |t - c| / (t + c) as a float, then the bands */
      {"measure 3 vs 1: 75 + 52 + 54 = 181", [](C t, C c) { t.measure = 3, c.measure = 1; }, 72},
      {"measure 1 vs 3: 125 + 36 + 30 + 30 = 221", [](C t, C c) { t.measure = 1, c.measure = 3; }, 88},
      {"measure 1 vs 1.5: ratio 0.2 not above 0.2, 50", [](C t, C c) { t.measure = 1, c.measure = 1.5f; }, 20},
      {"measure 1.5 vs 1: 30 + 7 = 37", [](C t, C c) { t.measure = 1.5f, c.measure = 1; }, 14},
      {"measure 11 vs 9: ratio 0.1, 15", [](C t, C c) { t.measure = 11, c.measure = 9; }, 6},
      {"measure 9 vs 11: ratio 0.1, 25", [](C t, C c) { t.measure = 9, c.measure = 11; }, 10},
      {"measure 7 vs 13: ratio 0.3, 75 + 12 = 87", [](C t, C c) { t.measure = 7, c.measure = 13; }, 34},
      {"measure 3 vs 7: ratio 0.4, 100 + 24 + 15 = 139", [](C t, C c) { t.measure = 3, c.measure = 7; }, 55},
      /* 150 x 0.35f - 22.5 is 29.99999911 in double (30 in float arithmetic). */
      {"measure 27 vs 13 and match_b: 1 + 52 + 29 = 82",
       [](C t, C c) { t.measure = 27, c.measure = 13, c.match_b = 1; }, 32},
      {"measure 0 vs 1: ratio 1, 250 + 96 + 105 + 180 = 631", [](C t, C c) { t.measure = 0, c.measure = 1; }, 252},
      {"measure 1 vs 0: ratio 1, 150 + 127 + 234 = 511", [](C t, C c) { t.measure = 1, c.measure = 0; }, 204},
      {"measures both 0: nothing", [](C t, C c) { t.measure = 0, c.measure = 0; }, 0},
      {"target measure NaN: nothing", [](C t, C c) { t.measure = std::nanf(""), c.measure = 1; }, 0},
      {"candidate measure NaN: nothing", [](C t, C c) { t.measure = 1, c.measure = std::nanf(""); }, 0},
      {"target pau: measure plays no part", [](C t, C c) { t.name = "pau", t.measure = 3, c.measure = 1; }, 0},
      {"candidate pau: measure counts", [](C t, C c) { c.name = "pau", t.measure = 3, c.measure = 1; }, 72},
  };
  for (const Case &c : cases) EXPECT_EQ(LeftPhoneCost(c.change), c.want) << c.name;
}

/* The tone step (candidate edge_d 1) and the high tone guard, worked by
** hand. Unless a case says otherwise both edge_d bytes are 1 (no edge_d
** term, no + 4), the candidate is a vowel and the target tone is H against
** the candidate's L (tone 10). */
TEST_F(TargetCost, ToneTermsAndHighToneGuard) {
  using C = PhoneContext &;
  struct Case {
    const char *name;
    void (*change)(C t, C c);
    std::int32_t want;
  } const cases[] = {
      /* candidate edge_b 1: edge penalty 0 when the target's is 1, else 10 */
      {"edge_b 1/1, vowel: 250 x 10 + 10 = 2510", [](C t, C c) { t.edge_b = c.edge_b = 1; }, 1004},
      {"edge_b 1/1, voiced consonant as a vowel: 2510",
       [](C t, C c) { t.edge_b = c.edge_b = 1, c.vc = "-", c.cvox = "+", c.ctype = "n"; }, 1004},
      {"edge_b 1/1, voiceless: 10 x (0 + 20) + 10 = 210",
       [](C t, C c) { t.edge_b = c.edge_b = 1, c.vc = "-", c.cvox = "-", c.ctype = "f"; }, 84},
      {"edge_b 2/1, same tone, vowel: 3 + 150 x 10 = 1503",
       [](C t, C c) { t.edge_b = 2, c.edge_b = 1, t.endtone = "L"; }, 601},
      {"edge_b 2/1, same tone, voiceless: 3 + 10 x 10 = 103",
       [](C t, C c) { t.edge_b = 2, c.edge_b = 1, t.endtone = "L", c.vc = "-", c.cvox = "-", c.ctype = "f"; }, 41},
      {"L* candidate for an L target: tone 0", [](C t, C c) { t.edge_b = c.edge_b = 1, t.endtone = "L", c.endtone = "L*"; }, 0},
      {"L candidate for an L* target: 250 x 8 + 8 = 2008",
       [](C t, C c) { t.edge_b = c.edge_b = 1, t.endtone = "L*"; }, 803},
      {"H candidate for an L* target: tone 10",
       [](C t, C c) { t.edge_b = c.edge_b = 1, t.endtone = "L*", c.endtone = "H"; }, 1004},
      {"edge_b 1/1 on a final phone: 2500 + 400 + 10 = 2910",
       [](C t, C c) { t.edge_b = c.edge_b = 1, t.pos_a_end = c.pos_a_end = 1; }, 1164},
      /* candidate match_a not 0: match penalty 0 only for target edge_d <= 1
      ** and equal match_a */
      {"match_a path, vowel: 25 x 10 + 10 = 260", [](C t, C c) { t.match_a = c.match_a = 1; }, 104},
      {"match_a path, voiceless: 10 x 10 + 10 = 110",
       [](C t, C c) { t.match_a = c.match_a = 1, c.vc = "-", c.cvox = "-", c.ctype = "f"; }, 44},
      {"match_a path, voiced: 15 x 10 + 10 = 160",
       [](C t, C c) { t.match_a = c.match_a = 1, c.vc = "-", c.cvox = "+", c.ctype = "n"; }, 64},
      {"match_a differs, same tone: 1005 + 25 x 10 = 1255",
       [](C t, C c) { t.match_a = 2, c.match_a = 1, t.endtone = "L"; }, 502},
      {"match_a differs, voiced, same tone: 5 + 15 x 10 = 155",
       [](C t, C c) { t.match_a = 2, c.match_a = 1, t.endtone = "L", c.vc = "-", c.cvox = "+", c.ctype = "n"; }, 62},
      {"match_a path, target edge_d 2, same tone: 1 + 250 + 4 = 255",
       [](C t, C c) { t.match_a = c.match_a = 1, t.edge_d = 2, t.endtone = "L"; }, 102},
      /* neither path */
      {"no path: + tone 10", [](C, C) {}, 4},
      {"no path, final vowel: 40 x 10 + 10 = 410", [](C t, C c) { t.pos_a_end = c.pos_a_end = 1; }, 164},
      {"no path, final voiceless: 20 x 10 + 10 = 210",
       [](C t, C c) { t.pos_a_end = c.pos_a_end = 1, c.vc = "-", c.cvox = "-", c.ctype = "f"; }, 84},
      {"target edge_d 0: 10 + 4", [](C t, C) { t.edge_d = 0; }, 5},
      {"target edge_d 0, same tone: 4", [](C t, C) { t.edge_d = 0, t.endtone = "L"; }, 1},
      {"candidate edge_d 0: no tone step", [](C t, C c) { t.edge_b = c.edge_b = 1, c.edge_d = 0; }, 0},
      {"candidate edge_d 2: edge_d term 2 only", [](C t, C c) { t.edge_b = c.edge_b = 1, c.edge_d = 2; }, 0},
      /* high tone guard: target edge_d or edge_c 1, candidate edge_b and
      ** edge_a above 1, target tone H */
      {"guard through edge_c, tone step off: 1000",
       [](C t, C c) { c.edge_d = t.edge_d = 0, t.edge_c = c.edge_c = 1, t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 2, c.endtone = "H"; }, 400},
      {"guard through edge_d, same tone: 1000",
       [](C t, C c) { t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 2, c.endtone = "H"; }, 400},
      {"guard and tone: 10 + 1000", [](C t, C c) { t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 2; }, 404},
      {"no guard for a target tone L",
       [](C t, C c) { c.edge_d = t.edge_d = 0, t.edge_c = c.edge_c = 1, t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 2, t.endtone = "L", c.endtone = "H"; }, 0},
      {"no guard for candidate edge_a 1",
       [](C t, C c) { c.edge_d = t.edge_d = 0, t.edge_c = c.edge_c = 1, t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 1, c.endtone = "H"; }, 0},
      {"no guard for candidate edge_b 1",
       [](C t, C c) { c.edge_d = t.edge_d = 0, t.edge_c = c.edge_c = 1, t.edge_b = c.edge_b = 1, t.edge_a = c.edge_a = 2, c.endtone = "H"; }, 0},
      {"no guard when target edge_c and edge_d are 2",
       [](C t, C c) { c.edge_d = t.edge_d = 2, t.edge_c = c.edge_c = 2, t.edge_b = c.edge_b = 2, t.edge_a = c.edge_a = 2, c.endtone = "H"; }, 0},
  };
  for (const Case &c : cases) {
    RecordTexts tt[2], ct[2];
    PhoneContext tl = tt[0].record(), tr = tt[1].record(), cl = ct[0].record(), cr = ct[1].record();
    tl.edge_d = cl.edge_d = 1;
    tl.endtone = "H";
    c.change(tl, cl);
    EXPECT_EQ(fn_.target(&tl, &tr, &cl, &cr), c.want) << c.name;
  }
}

/* Both phones and the boundary term: the target crosses a boundary when its
** left phone ends both counters (end counters 1) and its right phone starts
** both (start counters 1); the boundary term is not scaled. */
TEST_F(TargetCost, BoundaryTermAndPhoneSum) {
  using C = PhoneContext &;
  struct Case {
    const char *name;
    void (*change)(C tl, C tr, C cl, C cr);
    std::int32_t want;
  } const cases[] = {
      {"target crosses, candidate does not: 0 + 0 + 350",
       [](C tl, C tr, C cl, C cr) {
         tl.pos_a_end = tl.pos_b_end = tr.pos_a_start = tr.pos_b_start = 1;
         cl.pos_a_end = cr.pos_a_start = cr.pos_b_start = 1, cl.pos_b_end = 2; /* 2 x 1, scaled 0 */
       }, 350},
      {"both cross", [](C tl, C tr, C cl, C cr) {
         tl.pos_a_end = tl.pos_b_end = tr.pos_a_start = tr.pos_b_start = 1;
         cl.pos_a_end = cl.pos_b_end = cr.pos_a_start = cr.pos_b_start = 1;
       }, 0},
      {"candidate crosses, target does not: + 5",
       [](C tl, C tr, C cl, C cr) {
         tl.pos_a_end = tr.pos_a_start = tr.pos_b_start = 1, tl.pos_b_end = 2;
         cl.pos_a_end = cl.pos_b_end = cr.pos_a_start = cr.pos_b_start = 1;
       }, 5},
      {"target's second start counter 2: only the candidate crosses",
       [](C tl, C tr, C cl, C cr) {
         tl.pos_a_end = tl.pos_b_end = tr.pos_a_start = 1, tr.pos_b_start = 2;
         cl.pos_a_end = cl.pos_b_end = cr.pos_a_start = cr.pos_b_start = 1;
       }, 5},
      {"start counters on the left, end counters on the right: no crossing",
       [](C tl, C tr, C cl, C cr) {
         tl.pos_a_start = tl.pos_b_start = tr.pos_a_end = tr.pos_b_end = 1;
         cl.pos_a_start = cl.pos_b_start = cr.pos_a_end = 1, cr.pos_b_end = 2;
       }, 0},
      {"boundary and a phone cost: trunc(0.4 x 9) + 350",
       [](C tl, C tr, C cl, C cr) {
         tl.pos_a_end = tl.pos_b_end = tr.pos_a_start = tr.pos_b_start = 1;
         cl.pos_a_end = cr.pos_a_start = cr.pos_b_start = 1, cl.pos_b_end = 2;
         cl.near_name_1 = "g";
       }, 353},
      {"each phone scaled on its own: 2 + 2, not trunc(0.4 x 14)",
       [](C, C, C cl, C cr) { cl.near_name_1 = "g", cr.near_name_2 = "g"; }, 4},
      {"the right phone pair alone: 1005", [](C, C, C, C cr) { cr.match_a = 1; }, 402},
  };
  for (const Case &c : cases) {
    RecordTexts tt[2], ct[2];
    PhoneContext tl = tt[0].record(), tr = tt[1].record(), cl = ct[0].record(), cr = ct[1].record();
    c.change(tl, tr, cl, cr);
    EXPECT_EQ(fn_.target(&tl, &tr, &cl, &cr), c.want) << c.name;
  }
}

/* ------------------------------------------------------------ join costs */

/* Frames equal in everything: level 1000, grade 10, param_a 100, param_b 0,
** param_c 50, every coefficient 100. Two of them cost 0 in every member. */
JoinFrame base_frame() {
  JoinFrame f{};
  f.level = 1000;
  f.grade = 10;
  f.param_a = 100;
  f.param_b = 0;
  f.param_c = 50;
  std::memset(f.coeffs, 100, sizeof f.coeffs);
  return f;
}

using JoinCost = Costs;
using JF = JoinFrame &;

constexpr const char *kMemberNames[5] = {"vowel", "r", "glide", "voiceless", "other"};

/* Every member on one pair of frames. Hand-worked from the terms; the scaled
** members use the single-precision factors (9.6 x 201 = 1929.60008, 0.6 x 93
** = 55.8000022, 0.05 x 70 = 3.50000005, 0.3 x 18 = 5.40000021, ...). */
TEST_F(JoinCost, MemberResults) {
  struct Case {
    const char *name;
    void (*change)(JF a, JF b);
    std::uint32_t bound;
    std::int32_t want[5]; /* vowel, r, glide, voiceless, other */
  } const cases[] = {
      {"identical frames", [](JF, JF) {}, kNoBound, {0, 0, 0, 0, 0}},
      {"identical frames, bound 1", [](JF, JF) {}, 1, {0, 0, 0, 0, 0}},
      {"bound 0 refuses", [](JF, JF) {}, 0, {kRefused, kRefused, kRefused, kRefused, kRefused}},
      {"levels 0: P 100", [](JF a, JF b) { a.level = b.level = 0; }, kNoBound, {200, 960, 400, 48, 80}},
      {"levels 1000 and 1100: P 2", [](JF, JF b) { b.level = 1100; }, kNoBound, {4, 19, 8, 0, 1}},
      {"levels 1000 and 3000: P 93", [](JF, JF b) { b.level = 3000; }, kNoBound, {186, 892, 372, 44, 74}},
      {"grades 0 and 5: Q 1 + 200", [](JF a, JF b) { a.grade = 0, b.grade = 5; }, kNoBound, {402, 1929, 804, 160, 160}},
      {"grades 25 and 2: Q 1000000", [](JF a, JF b) { a.grade = 25, b.grade = 2; }, kNoBound,
       {2000000, 9600000, 4000000, 800000, 800000}},
      {"grades 2 and 25, bound 2000000", [](JF a, JF b) { a.grade = 2, b.grade = 25; }, 2000000,
       {kRefused, kRefused, kRefused, 800000, 800000}},
      {"grades 2 and 25, bound 2000001", [](JF a, JF b) { a.grade = 2, b.grade = 25; }, 2000001,
       {2000000, kRefused, kRefused, 800000, 800000}},
      {"first three coeffs differ by 4: M 18", [](JF, JF b) { b.coeffs[0] = b.coeffs[1] = b.coeffs[2] = 104; },
       kNoBound, {36, 172, 72, 4, 14}},
      {"last seven coeffs differ by 4: M 10", [](JF a, JF) { std::memset(a.coeffs + 9, 96, 7); }, kNoBound,
       {20, 96, 40, 2, 8}},
      {"param_c differs by 8: S 320", [](JF, JF b) { b.param_c = 58; }, kNoBound, {640, 1536, 1280, 0, 256}},
      {"param_a differs by 3: F 70", [](JF a, JF) { a.param_a = 103; }, kNoBound, {140, 0, 280, 2, 56}},
      {"param_b differs by 15: R 5", [](JF, JF b) { b.param_b = 15; }, kNoBound, {10, 48, 20, 4, 4}},
      /* The bound is checked against the terms before the spectral term. */
      {"M 18, bound 1: accepted above the bound", [](JF, JF b) { b.coeffs[0] = b.coeffs[1] = b.coeffs[2] = 104; },
       1, {36, 172, 72, 4, 14}},
      {"S 320, bound 1: voiceless leaves S out", [](JF, JF b) { b.param_c = 58; }, 1,
       {kRefused, kRefused, kRefused, 0, kRefused}},
      {"F 70, bound 1: r leaves F out", [](JF a, JF) { a.param_a = 103; }, 1,
       {kRefused, 0, kRefused, kRefused, kRefused}},
      /* voiceless: s = trunc(0.05 x 70) = 3, then trunc(3 + 0.3 x 10) = 6, 0.8 x 6 */
      {"F 70 and M 10: voiceless cuts s first", [](JF a, JF) { a.param_a = 103, std::memset(a.coeffs + 9, 96, 7); },
       kNoBound, {160, 96, 320, 4, 64}},
      /* voiceless: s = trunc(55.8000022 + 3.50000005) = 59, not 55 + 3 */
      {"P 93 and F 70: voiceless sums before cutting", [](JF a, JF b) { b.level = 3000, a.param_a = 103; },
       kNoBound, {326, 892, 652, 47, 130}},
  };
  const JoinCostFn members[5] = {fn_.vowel, fn_.r, fn_.glide, fn_.voiceless, fn_.other};
  for (const Case &c : cases) {
    JoinFrame a = base_frame(), b = base_frame();
    c.change(a, b);
    for (int m = 0; m < 5; ++m) EXPECT_EQ(members[m](&a, &b, c.bound), c.want[m]) << c.name << ", " << kMemberNames[m];
  }
}

/* One term at a time through join_cost_vowel, whose result is 2 x (sum +
** M') with M' = M up to 35: so each expected value is twice the term. */
TEST_F(JoinCost, TermsThroughTheVowelMember) {
  struct Case {
    const char *name;
    void (*change)(JF a, JF b);
    std::int32_t want;
  } const cases[] = {
      /* P: p = |trunc(50 (a - b) / (a + b))|, bands p, 3p - 10, 5p - 32 */
      {"levels 1000, 1250: p 5", [](JF, JF b) { b.level = 1250; }, 2 * 5},
      {"levels 1000, 1300: p 6", [](JF, JF b) { b.level = 1300; }, 2 * 8},
      {"levels 1000, 1400: p 8", [](JF, JF b) { b.level = 1400; }, 2 * 14},
      {"levels 1000, 1450: p 9", [](JF, JF b) { b.level = 1450; }, 2 * 13},
      {"levels 3000, 1000: p 25", [](JF a, JF) { a.level = 3000; }, 2 * 93},
      {"levels 0, 1000: p 50", [](JF a, JF) { a.level = 0; }, 2 * 218},
      {"levels 65535, 1: unsigned, p 49", [](JF a, JF b) { a.level = 65535, b.level = 1; }, 2 * 213},
      /* Q: refusal classes, then |difference| div 5, + 200 across 0/1 and 2 */
      {"grades 2, 20: refused class pair", [](JF a, JF b) { a.grade = 2, b.grade = 20; }, 2 * 1000000},
      {"grades 20, 2", [](JF a, JF b) { a.grade = 20, b.grade = 2; }, 2 * 1000000},
      {"grades -32768, 32767", [](JF a, JF b) { a.grade = -32768, b.grade = 32767; }, 2 * 1000000},
      {"grades 3, 20: 17 div 5", [](JF a, JF b) { a.grade = 3, b.grade = 20; }, 2 * 3},
      {"grades 2, 19: 17 div 5", [](JF a, JF b) { a.grade = 2, b.grade = 19; }, 2 * 3},
      {"grades 2, 0: 0 + 200", [](JF a, JF b) { a.grade = 2, b.grade = 0; }, 2 * 200},
      {"grades 0, 4: 0 + 200", [](JF a, JF b) { a.grade = 0, b.grade = 4; }, 2 * 200},
      {"grades -1, 5: 1 + 200", [](JF a, JF b) { a.grade = -1, b.grade = 5; }, 2 * 201},
      {"grades -7, 3: 2 + 200", [](JF a, JF b) { a.grade = -7, b.grade = 3; }, 2 * 202},
      {"grades 0, 1: 0", [](JF a, JF b) { a.grade = 0, b.grade = 1; }, 0},
      {"grades 1, 7: 1", [](JF a, JF b) { a.grade = 1, b.grade = 7; }, 2 * 1},
      /* R from param_b */
      {"param_b d 9", [](JF, JF b) { b.param_b = 9; }, 0},
      {"param_b d 10", [](JF, JF b) { b.param_b = 10; }, 2 * 3},
      {"param_b d 16", [](JF, JF b) { b.param_b = -16; }, 2 * 16},
      {"param_b d 23", [](JF, JF b) { b.param_b = 23; }, 2 * 23},
      {"param_b d 24", [](JF, JF b) { b.param_b = 24; }, 2 * 48},
      {"param_b d 47", [](JF, JF b) { b.param_b = 47; }, 2 * 94},
      {"param_b d 48", [](JF, JF b) { b.param_b = 48; }, 2 * 192},
      {"param_b -20, 20: signed, d 40", [](JF a, JF b) { a.param_b = -20, b.param_b = 20; }, 2 * 80},
      {"param_b 32767, -32768: d 65535", [](JF a, JF b) { a.param_b = 32767, b.param_b = -32768; }, 2 * 262140},
      /* S from param_c */
      {"param_c k 1", [](JF, JF b) { b.param_c = 51; }, 2 * 3},
      {"param_c k 2", [](JF, JF b) { b.param_c = 48; }, 2 * 31},
      {"param_c k 7", [](JF, JF b) { b.param_c = 57; }, 2 * 131},
      {"param_c 0, 65535: unsigned", [](JF a, JF b) { a.param_c = 0, b.param_c = 65535; }, 2 * 2621400},
      /* F from param_a */
      {"param_a k 2", [](JF, JF b) { b.param_a = 98; }, 0},
      {"param_a k 10", [](JF, JF b) { b.param_a = 110; }, 2 * 350},
      {"param_a 0, 65535: unsigned", [](JF a, JF b) { a.param_a = 0, b.param_a = 65535; }, 2 * 2621350},
      /* M: bands 1, 0.75, 0.5, 0.25, each cut, then 1.5 */
      {"coeffs[0] by 1: M 1", [](JF, JF b) { b.coeffs[0] = 101; }, 2 * 1},
      {"band 2 by 1 x 3: 9/4 cut, M 3", [](JF, JF b) { b.coeffs[3] = b.coeffs[4] = b.coeffs[5] = 99; }, 2 * 3},
      {"band 3 by 1 x 3: 3/2 cut, M 1", [](JF, JF b) { b.coeffs[6] = b.coeffs[7] = b.coeffs[8] = 101; }, 2 * 1},
      {"one short of a unit in bands 2, 3, 4: M 0",
       [](JF, JF b) { b.coeffs[3] = b.coeffs[6] = b.coeffs[9] = b.coeffs[10] = b.coeffs[11] = 101; }, 0},
      {"coeffs 0, 255: unsigned, M 382, M' 3505", [](JF a, JF b) { a.coeffs[0] = 0, b.coeffs[0] = 255; }, 2 * 3505},
  };
  for (const Case &c : cases) {
    JoinFrame a = base_frame(), b = base_frame();
    c.change(a, b);
    EXPECT_EQ(fn_.vowel(&a, &b, kNoBound), c.want) << c.name;
  }
}

/* The steeper spectral term at each member's threshold. M = floor(3 k3 / 2)
** with k3 the difference of coeffs[0] here; it never takes the values 35 and
** 41, so the vowel and glide pairs straddle those. */
TEST_F(JoinCost, SpectralTermTurnsSteeperAtTheThreshold) {
  struct Case {
    const char *member;
    int k3;
    std::int32_t want;
  } const cases[] = {
      {"vowel", 23, 2 * 34},               /* M 34 <= 35 */
      {"vowel", 24, 2 * 45},               /* M 36: 10 x 36 - 315 */
      {"r", 40, 576},                      /* M 60: trunc(9.6 x 60) */
      {"r", 41, 604},                      /* M 61: 3 x 61 - 120 = 63, trunc(9.6 x 63) */
      {"glide", 27, 4 * 40},               /* M 40 */
      {"glide", 28, 4 * 54},               /* M 42: 7 x 42 - 240 */
      {"voiceless", 60, 21},               /* M 90: trunc(0.3 x 90) = 27, trunc(0.8 x 27) */
      {"voiceless", 61, 22},               /* M 91: 5 x 91 - 360 = 95, 28, trunc(22.4) */
      {"other", 27, 32},                   /* M 40: trunc(0.8 x 40) */
      {"other", 28, 40},                   /* M 42: 5 x 42 - 160 = 50 */
  };
  const JoinCostFn members[5] = {fn_.vowel, fn_.r, fn_.glide, fn_.voiceless, fn_.other};
  for (const Case &c : cases) {
    JoinCostFn fn = nullptr;
    for (int m = 0; m < 5; ++m)
      if (std::strcmp(kMemberNames[m], c.member) == 0) fn = members[m];
    ASSERT_NE(fn, nullptr) << c.member;
    JoinFrame a = base_frame(), b = base_frame();
    b.coeffs[0] = static_cast<std::uint8_t>(100 + c.k3);
    EXPECT_EQ(fn(&a, &b, kNoBound), c.want) << c.member << ", k3 " << c.k3;
  }
}

/* The exact refusal boundary: the largest refused bound, and the result one
** above it. For join_cost_r, refused exactly when 5033165 x sum >= bound x
** 2^19; with sum 1000003 the boundary 9600029.18 lies above 9.6 x sum in
** double precision (9600028.8). */
TEST_F(JoinCost, RefusalBoundary) {
  struct Case {
    const char *name;
    int member; /* index into kMemberNames */
    void (*change)(JF a, JF b);
    std::uint32_t last_refused;
    std::int32_t above;
  } const cases[] = {
      {"vowel, sum 5: 2 x 5", 0, [](JF, JF b) { b.param_b = 15; }, 10, 10},
      {"glide, sum 5: 4 x 5", 2, [](JF, JF b) { b.param_b = 15; }, 20, 20},
      {"r, sum 5: 9.6 x 5 = 48.0000019", 1, [](JF, JF b) { b.param_b = 15; }, 48, 48},
      {"voiceless, s 5: 0.8 x 5 = 4.00000006", 3, [](JF, JF b) { b.param_b = 15; }, 4, 4},
      {"other, sum 5: 0.8 x 5 = 4.00000006", 4, [](JF, JF b) { b.param_b = 15; }, 4, 4},
      {"r, sum 1000003: 9600029.18", 1, [](JF a, JF b) { a.grade = 2, b.grade = 25, b.param_b = 10; }, 9600029,
       9600029},
  };
  const JoinCostFn members[5] = {fn_.vowel, fn_.r, fn_.glide, fn_.voiceless, fn_.other};
  for (const Case &c : cases) {
    JoinFrame a = base_frame(), b = base_frame();
    c.change(a, b);
    EXPECT_EQ(members[c.member](&a, &b, c.last_refused), kRefused) << c.name;
    EXPECT_EQ(members[c.member](&a, &b, c.last_refused + 1), c.above) << c.name;
  }

  /* join_cost_r over sums d (R = d for 16 <= d < 24) and 1000000 + d: the
  ** largest refused bound is floor(5033165 x sum / 2^19). */
  for (std::int64_t q : {0, 1000000}) {
    for (int d = 16; d < 24; ++d) {
      JoinFrame a = base_frame(), b = base_frame();
      b.param_b = static_cast<std::int16_t>(d);
      if (q != 0) a.grade = 2, b.grade = 25;
      std::uint64_t sum = static_cast<std::uint64_t>(q + d);
      auto last = static_cast<std::uint32_t>((5033165u * sum) >> 19);
      EXPECT_EQ(fn_.r(&a, &b, last), kRefused) << "sum " << sum;
      EXPECT_EQ(fn_.r(&a, &b, last + 1), static_cast<std::int32_t>(last)) << "sum " << sum;
    }
  }
}

/* ------------------------------------------------------------ properties */

/* splitmix64: a small generator whose sequence is the same everywhere. */
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1))); }
};

/* A pair of frames: half the time b is a near copy of a (small costs, close
** to the thresholds), otherwise every field is drawn at random. */
void random_frames(Random &r, JoinFrame *a, JoinFrame *b) {
  auto fill = [&r](JoinFrame *f) {
    f->level = r.below(8) == 0 ? 0 : static_cast<std::uint16_t>(r.below(65536));
    f->grade = static_cast<std::int16_t>(r.below(4) == 0 ? r.between(-32768, 32767) : r.between(-10, 40));
    f->param_a = static_cast<std::uint16_t>(r.below(65536));
    f->param_b = static_cast<std::int16_t>(r.between(-32768, 32767));
    f->param_c = static_cast<std::uint16_t>(r.below(65536));
    for (auto &c : f->coeffs) c = static_cast<std::uint8_t>(r.below(256));
    for (auto &u : f->unread) u = static_cast<std::uint8_t>(r.below(256));
  };
  fill(a);
  fill(b);
  if (r.below(2) == 0) {
    auto near16 = [&r](int v, int spread, int lo, int hi) { return std::clamp(v + r.between(-spread, spread), lo, hi); };
    b->level = static_cast<std::uint16_t>(near16(a->level, 600, 0, 65535));
    b->grade = static_cast<std::int16_t>(near16(a->grade, 25, -32768, 32767));
    b->param_a = static_cast<std::uint16_t>(near16(a->param_a, 6, 0, 65535));
    b->param_b = static_cast<std::int16_t>(near16(a->param_b, 60, -32768, 32767));
    b->param_c = static_cast<std::uint16_t>(near16(a->param_c, 9, 0, 65535));
    for (int i = 0; i < 16; ++i) b->coeffs[i] = static_cast<std::uint8_t>(near16(a->coeffs[i], 12, 0, 255));
  }
}

/* Over random frames, every member is symmetric in its frames; lowering the
** bound never turns a refusal into an acceptance; an accepted join costs the
** same whatever the bound. CARADEL_COST_SEED replaces the seed. */
TEST_F(JoinCost, SymmetricAndMonotoneInTheBound) {
  std::uint64_t seed = 0x5EEDC05720ull;
  if (const char *s = std::getenv("CARADEL_COST_SEED")) seed = std::strtoull(s, nullptr, 0);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set CARADEL_COST_SEED to repeat)");
  Random r{seed};
  const JoinCostFn members[5] = {fn_.vowel, fn_.r, fn_.glide, fn_.voiceless, fn_.other};
  int failures = 0;
  for (int pair = 0; pair < 3000 && failures < 10; ++pair) {
    JoinFrame a, b;
    random_frames(r, &a, &b);
    for (int m = 0; m < 5 && failures < 10; ++m) {
      std::int32_t free_cost = members[m](&a, &b, kNoBound);
      /* Bounds in falling order: the unbounded value's neighbourhood, then
      ** a geometric sweep down to 0. */
      std::vector<std::uint32_t> bounds = {kNoBound, 2u * static_cast<std::uint32_t>(free_cost) + 1};
      for (std::uint32_t k = static_cast<std::uint32_t>(free_cost) + 2; k > 0; k = k * 3 / 4) bounds.push_back(k);
      for (int i = 0; i < 8; ++i) bounds.push_back(r.below(static_cast<std::uint32_t>(free_cost) + 2));
      bounds.push_back(0);
      std::sort(bounds.rbegin(), bounds.rend());
      bool refused = false;
      for (std::uint32_t bound : bounds) {
        std::int32_t ab = members[m](&a, &b, bound), ba = members[m](&b, &a, bound);
        bool ok = ab == ba && (!refused || ab == kRefused) && (ab == kRefused || ab == free_cost);
        if (!ok) {
          ADD_FAILURE() << kMemberNames[m] << ", pair " << pair << ", bound " << bound << ": a,b " << ab
                        << " b,a " << ba << ", unbounded " << free_cost
                        << (refused ? ", refused at a higher bound" : "");
          ++failures;
          break;
        }
        if (ab == kRefused && free_cost != kRefused) refused = true;
      }
    }
  }
}

/* The five members as first written, the reference the plug-in's must
** equal: every term summed in single steps (the levels divided in single
** precision), the refusal tested on the whole sum, then the spectral term. */
namespace plain_join {

std::uint32_t diff(std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x > y ? x - y : y - x); }

std::uint32_t level(const JoinFrame &a, const JoinFrame &b) {
  float fa = static_cast<float>(a.level) / 1000.0f, fb = static_cast<float>(b.level) / 1000.0f;
  if (static_cast<double>(fa) + fb == 0) return 100;
  double q = 50.0 * (static_cast<double>(fa) - fb) / (static_cast<double>(fa) + fb);
  auto p = static_cast<std::uint32_t>(std::fabs(std::trunc(q)));
  return p <= 5 ? p : p <= 8 ? 3 * p - 10 : 5 * p - 32;
}
std::uint32_t grade(const JoinFrame &a, const JoinFrame &b) {
  std::int32_t ga = a.grade, gb = b.grade;
  if ((ga < 3 && gb >= 20) || (ga >= 20 && gb < 3)) return 1000000;
  std::uint32_t q = diff(ga, gb) / 5;
  if ((ga <= 0 && gb > 1) || (ga > 1 && gb <= 0)) q += 200;
  return q;
}
std::uint32_t param_b(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t d = diff(a.param_b, b.param_b);
  return d < 10 ? 0 : d < 16 ? d / 3 : d < 24 ? d : d < 48 ? 2 * d : 4 * d;
}
std::uint32_t param_c(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t k = diff(a.param_c, b.param_c);
  return k == 0 ? 0 : k == 1 ? 3 : k <= 7 ? 20 * k - 9 : 40 * k;
}
std::uint32_t param_a(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t k = diff(a.param_a, b.param_a);
  return k <= 2 ? 0 : 40 * k - 50;
}
std::uint32_t spectral(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t d[16];
  for (int i = 0; i < 16; ++i) d[i] = diff(a.coeffs[i], b.coeffs[i]);
  std::uint32_t k1 = d[0] + d[1] + d[2] + 3 * (d[3] + d[4] + d[5]) / 4;
  std::uint32_t k2 = k1 + (d[6] + d[7] + d[8]) / 2;
  std::uint32_t k3 = k2 + (d[9] + d[10] + d[11] + d[12] + d[13] + d[14] + d[15]) / 4;
  return 3 * k3 / 2;
}
std::uint32_t steeper(std::uint32_t m, std::uint32_t t, std::uint32_t slope, std::uint32_t offset) {
  return m <= t ? m : slope * m - offset;
}
std::uint64_t scaled(std::uint64_t n, std::uint64_t mul, int shift) { return (n * mul) >> shift; }
std::uint64_t sum5(const JoinFrame &a, const JoinFrame &b) {
  return std::uint64_t{level(a, b)} + grade(a, b) + param_b(a, b) + param_c(a, b) + param_a(a, b);
}

std::int32_t member(int m, const JoinFrame &a, const JoinFrame &b, std::uint32_t bound) {
  switch (m) {
    case 0: { /* vowel */
      std::uint64_t s = sum5(a, b);
      if (2 * s >= bound) return kRefused;
      return static_cast<std::int32_t>(2 * (s + steeper(spectral(a, b), 35, 10, 315)));
    }
    case 1: { /* r */
      std::uint64_t s = std::uint64_t{level(a, b)} + grade(a, b) + param_b(a, b) + param_c(a, b) / 2;
      if (s * 5033165 >= std::uint64_t{bound} << 19) return kRefused;
      return static_cast<std::int32_t>(scaled(s + steeper(spectral(a, b), 60, 3, 120), 5033165, 19));
    }
    case 2: { /* glide */
      std::uint64_t s = sum5(a, b);
      if (4 * s >= bound) return kRefused;
      return static_cast<std::int32_t>(4 * (s + steeper(spectral(a, b), 40, 7, 240)));
    }
    case 3: { /* voiceless */
      std::uint64_t p = level(a, b), f = param_a(a, b), rq = std::uint64_t{param_b(a, b)} + grade(a, b);
      std::uint64_t s = (p * 5033165 * 32 + f * 13421773 + (rq << 28)) >> 28;
      if (s * 13421773 >= std::uint64_t{bound} << 24) return kRefused;
      return static_cast<std::int32_t>(
          scaled(s + scaled(steeper(spectral(a, b), 90, 5, 360), 5033165, 24), 13421773, 24));
    }
    default: { /* other */
      std::uint64_t s = sum5(a, b);
      if (s * 13421773 >= std::uint64_t{bound} << 24) return kRefused;
      return static_cast<std::int32_t>(scaled(s + steeper(spectral(a, b), 40, 5, 160), 13421773, 24));
    }
  }
}

}  // namespace plain_join

/* Every member equals its plain reference: over random frames with bounds
** around and below each join's cost, where a refusal may come from part
** of the sum; and over every level against a few others, where the level
** is read without a division. */
TEST_F(JoinCost, MembersEqualThePlainReference) {
  const JoinCostFn members[5] = {fn_.vowel, fn_.r, fn_.glide, fn_.voiceless, fn_.other};
  int failures = 0;
  auto check = [&](const JoinFrame &a, const JoinFrame &b, std::uint32_t bound) {
    for (int m = 0; m < 5 && failures < 10; ++m) {
      std::int32_t got = members[m](&a, &b, bound), want = plain_join::member(m, a, b, bound);
      if (got != want) {
        ADD_FAILURE() << kMemberNames[m] << ": levels " << a.level << ", " << b.level << ", grades " << a.grade
                      << ", " << b.grade << ", bound " << bound << ": " << got << ", reference " << want;
        ++failures;
      }
    }
  };
  Random r{0xC0575EEDull};
  for (int pair = 0; pair < 4000 && failures < 10; ++pair) {
    JoinFrame a, b;
    random_frames(r, &a, &b);
    std::uint32_t free_cost = static_cast<std::uint32_t>(plain_join::member(0, a, b, kNoBound));
    for (std::uint32_t bound : {kNoBound, 900000u, free_cost + 1, free_cost, free_cost / 2, r.below(2000) + 1, 1u, 0u})
      check(a, b, bound);
  }
  JoinFrame a = base_frame(), b = base_frame();
  for (std::uint32_t level = 0; level <= 65535 && failures < 10; ++level) {
    a.level = static_cast<std::uint16_t>(level);
    for (std::uint16_t other : {0, 1, 999, 1000, 1001, 4321, 65535}) {
      b.level = other;
      check(a, b, kNoBound);
    }
    b.level = static_cast<std::uint16_t>(level < 65535 ? level + 1 : 0);
    check(a, b, kNoBound);
  }
}

/* The target cost as first written, the reference the plug-in's must equal:
** every text compared with strcmp, every step in its order, the measure's
** bands behind their threshold tests. */
namespace plain_target {

bool is(const char *text, const char *literal) { return text != nullptr && std::strcmp(text, literal) == 0; }
bool differ(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a != b;
  return std::strcmp(a, b) != 0;
}
bool begins(const char *text, char c) { return text != nullptr && text[0] == c; }
std::uint32_t bdiff(std::uint8_t x, std::uint8_t y) { return x > y ? x - y : y - x; }
std::uint32_t edge(std::uint8_t t, std::uint8_t c, std::uint32_t one_vs_more, std::uint32_t more_vs_one) {
  if (t == 1 && c > 1) return one_vs_more;
  if (t > 1 && c == 1) return more_vs_one;
  return 0;
}
std::uint32_t trunc_add(double x) {
  if (!(x > 0)) return 0;
  return x < 4294967295.0 ? static_cast<std::uint32_t>(x) : 4294967295u;
}
std::uint32_t measure(float target, float cand) {
  double t = target, c = cand;
  float ratio = static_cast<float>(std::fabs(t - c) / (t + c));
  if (!std::isfinite(ratio) || ratio < 0) return 0;
  double r = ratio;
  std::uint32_t cost = 0;
  if (c <= t) {
    cost += trunc_add(150 * r);
    if (ratio > 0.15f) cost += trunc_add(150 * r - 22.5);
    if (ratio > 0.35f) cost += trunc_add(360 * r - 126);
  } else if (c > t) {
    cost += trunc_add(250 * r);
    if (ratio > 0.2f) cost += trunc_add(120 * r - 24);
    if (ratio > 0.3f) cost += trunc_add(150 * r - 45);
    if (ratio > 0.4f) cost += trunc_add(300 * r - 120);
  }
  return cost;
}
std::int32_t phone(const PhoneContext &t, const PhoneContext &c) {
  std::uint32_t context = 7 * differ(t.near_name_1, c.near_name_1) + 7 * differ(t.near_name_2, c.near_name_2) +
                          3 * differ(t.far_name_1, c.far_name_1) + 3 * differ(t.far_name_2, c.far_name_2);
  if (is(c.name, "r")) context *= 3;
  if (is(c.near_name_1, "r") || is(c.near_name_2, "r")) {
    context *= 3;
    if (begins(c.vc, '+')) context *= 2;
  }
  std::uint32_t cost = context;
  cost += 3 * (bdiff(t.pos_a_start, c.pos_a_start) + bdiff(t.pos_a_end, c.pos_a_end) + bdiff(t.pos_a_span, c.pos_a_span));
  if (t.match_a != c.match_a) {
    cost += 5;
    if (begins(c.vc, '+')) cost += 1000;
  }
  cost += 2 * (bdiff(t.pos_b_start, c.pos_b_start) + bdiff(t.pos_b_end, c.pos_b_end));
  cost += edge(t.edge_a, c.edge_a, 2, 2);
  cost += edge(t.edge_b, c.edge_b, 10, 3);
  cost += (t.match_b != c.match_b) + (t.match_c != c.match_c);
  cost += 3 * (differ(t.label, c.label) + bdiff(t.label_level, c.label_level));
  cost += t.match_d != c.match_d;
  cost += edge(t.edge_c, c.edge_c, 2, 1);
  cost += edge(t.edge_d, c.edge_d, 2, 1);
  cost += t.match_e != c.match_e;
  auto content = [](const char *w) { return is(w, "content"); };
  if (content(t.word_class) != content(c.word_class)) cost += 50;
  if (content(t.near_word_class_1) != content(c.near_word_class_1)) cost += 3;
  if (content(t.near_word_class_2) != content(c.near_word_class_2)) cost += 3;
  if (!content(c.word_class) && differ(c.word_class, t.word_class)) cost += 10;
  cost += t.match_f != c.match_f;
  cost += edge(t.edge_e, c.edge_e, 1, 1);
  cost += edge(t.edge_f, c.edge_f, 1, 1);
  if (c.edge_d == 1) {
    std::uint32_t tone = differ(t.endtone, c.endtone) ? 10 : 0;
    if (is(c.endtone, "L*") && is(t.endtone, "L")) tone = 0;
    if (is(c.endtone, "L") && is(t.endtone, "L*")) tone = 8;
    bool vowel = begins(c.vc, '+'), voiceless = begins(c.cvox, '-');
    if (c.edge_b == 1) {
      std::uint32_t penalty = t.edge_b == 1 ? 0 : 10;
      cost += vowel || !voiceless ? 150 * penalty + 250 * tone : 10 * (penalty + 2 * tone);
    } else if (c.match_a != 0) {
      std::uint32_t penalty = t.edge_d <= 1 && t.match_a == c.match_a ? 0 : 10;
      cost += (vowel ? 25 : voiceless ? 10 : 15) * (penalty + tone);
    }
    if (c.pos_a_end == 1) cost += (voiceless ? 20 : 40) * tone;
    cost += tone;
    if (t.edge_d != 1) cost += 4;
  }
  if ((t.edge_d == 1 || t.edge_c == 1) && c.edge_b > 1 && c.edge_a > 1 && is(t.endtone, "H")) cost += 1000;
  if (!is(t.name, "pau")) cost += measure(t.measure, c.measure);
  return static_cast<std::int32_t>((std::uint64_t{cost} * 13421773u) >> 25);
}
std::int32_t target(const PhoneContext &tl, const PhoneContext &tr, const PhoneContext &cl, const PhoneContext &cr) {
  std::uint32_t cost = static_cast<std::uint32_t>(phone(tl, cl)) + static_cast<std::uint32_t>(phone(tr, cr));
  auto crosses = [](const PhoneContext &l, const PhoneContext &r) {
    return l.pos_a_end == 1 && l.pos_b_end == 1 && r.pos_a_start == 1 && r.pos_b_start == 1;
  };
  if (crosses(tl, tr) && !crosses(cl, cr)) cost += 350;
  if (crosses(cl, cr) && !crosses(tl, tr)) cost += 5;
  return static_cast<std::int32_t>(cost);
}

}  // namespace plain_target

/* The target cost equals its plain reference over random records: texts
** from a small set, shared or in copies of their own, some null, some
** prefixes of others; bytes mostly near the edge values; measures near the
** bands' thresholds, equal, 0, negative, huge, infinite or NaN. */
TEST_F(TargetCost, EqualsThePlainReference) {
  static const char *const kTexts[] = {"r", "ah", "a", "pau", "pa", "paux", "content", "conten", "contents",
                                       "Content", "cc", "wp", "L", "L*", "L**", "H", "H*", "+", "-", "0", "",
                                       "rr", "+x", "-x"};
  constexpr int kCount = sizeof kTexts / sizeof kTexts[0];
  static const float kMeasures[] = {0.0f, 1.0f, 1.5f, 3.0f, 7.0f, 13.0f, 0.15f, 0.35f, -1.0f, -0.0f, 1e-30f,
                                    3e38f, INFINITY, -INFINITY, NAN};
  std::vector<std::string> copies(kCount); /* the same texts at other addresses */
  for (int i = 0; i < kCount; ++i) copies[i] = kTexts[i];
  Random r{0x7A26E7C05Dull};
  auto text = [&](void) -> const char * {
    std::uint32_t k = r.below(kCount + 1);
    if (k == kCount) return nullptr;
    return r.below(2) ? kTexts[k] : copies[k].c_str();
  };
  auto byte = [&](void) {
    return static_cast<std::uint8_t>(r.below(4) == 0 ? r.below(256) : r.below(4));
  };
  auto fill = [&](PhoneContext *p) {
    std::memset(p, 0, sizeof *p);
    const char **texts[] = {&p->far_name_1, &p->near_name_1, &p->name, &p->near_name_2, &p->far_name_2,
                            &p->label, &p->near_word_class_1, &p->word_class, &p->near_word_class_2,
                            &p->endtone, &p->vc, &p->cvox, &p->ctype};
    for (const char **t : texts) *t = text();
    std::uint8_t *bytes[] = {&p->pos_a_start, &p->pos_a_end, &p->pos_a_span, &p->match_a, &p->pos_b_start,
                             &p->pos_b_end, &p->edge_a, &p->edge_b, &p->match_b, &p->match_c,
                             &p->label_level, &p->match_d, &p->edge_c, &p->edge_d, &p->match_e,
                             &p->match_f, &p->edge_e, &p->edge_f};
    for (std::uint8_t *b : bytes) *b = byte();
    std::uint32_t m = r.below(3);
    p->measure = m == 0 ? kMeasures[r.below(sizeof kMeasures / sizeof kMeasures[0])]
                 : m == 1 ? static_cast<float>(r.below(4000)) / 100.0f
                          : static_cast<float>(r.next() % 1000000) / 7.0f - 1000.0f;
  };
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    PhoneContext p[4];
    for (PhoneContext &q : p) fill(&q);
    /* Often a candidate close to its target: copy some of the target's
    ** fields, so the equal cases are well visited. */
    for (int side = 0; side < 2; ++side)
      if (r.below(2)) {
        PhoneContext &t = p[side], &c = p[2 + side];
        PhoneContext keep = c;
        c = t;
        if (r.below(2)) c.measure = keep.measure;
        if (r.below(2)) c.edge_d = keep.edge_d, c.edge_b = keep.edge_b;
        if (r.below(2)) c.word_class = keep.word_class, c.near_name_1 = keep.near_name_1;
        if (r.below(2)) c.endtone = keep.endtone, c.vc = keep.vc;
        if (r.below(2)) c.match_a = keep.match_a, c.name = keep.name;
      }
    std::int32_t got = fn_.target(&p[0], &p[1], &p[2], &p[3]);
    std::int32_t want = plain_target::target(p[0], p[1], p[2], p[3]);
    if (got != want) {
      ADD_FAILURE() << "draw " << i << ": " << got << ", reference " << want << " (measures " << p[0].measure
                    << ", " << p[1].measure << " against " << p[2].measure << ", " << p[3].measure << ")";
      ++failures;
    }
  }
}

}  // namespace
