/*
** The duration tree's leaves in data/durations.txt: every leaf gives every
** phone that can reach it at least 10 ms. A phone can reach a leaf when it
** agrees with each question on the way about the segment's own identity
** ("=name", "=ph_..."); questions about neighbours or the syllable let every
** phone through. The file and the phoneset are read here with parsers of
** the test's own, and the duration arithmetic is checked against the voice's.
*/
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/utterance.h"
#include "engine/utt_build.h"
#include "lang/durations.h"

namespace {

struct Stat {
  std::string name;
  std::int32_t mean, sd;
};

struct Node {
  bool leaf;
  std::string question, value;
  std::int32_t data;  /* "no" node, or the leaf's z x 1000 */
};

struct DurationData {
  std::vector<Stat> stats;
  std::vector<Node> nodes;
};

struct Phone {
  std::string name;
  std::map<std::string, std::string> features;  /* "vlng" -> "s", ... */
};

bool number(const std::string &s, std::int32_t *out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::vector<std::string> fields(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string s; in >> s;) f.push_back(s);
  return f;
}

/* Reads the [statistics] and [tree] sections; false with the bad line. */
bool parse_durations(std::istream &in, DurationData *out, std::string *error) {
  std::string line, section;
  for (int n = 1; std::getline(in, line); ++n) {
    std::vector<std::string> f = fields(line);
    if (f.empty() || f[0][0] == '#') continue;
    if (f.size() == 1 && (f[0] == "[statistics]" || f[0] == "[tree]")) {
      section = f[0];
      continue;
    }
    Stat s{};
    Node node{};
    bool ok = false;
    if (section == "[statistics]") {
      ok = f.size() == 3 && number(f[1], &s.mean) && number(f[2], &s.sd);
      s.name = f[0];
      if (ok) out->stats.push_back(s);
    } else if (section == "[tree]") {
      if (f.size() == 2 && f[0] == "=") ok = number(f[1], &node.data), node.leaf = true;
      if (f.size() == 4 && f[0] == "?") ok = number(f[3], &node.data), node.question = f[1], node.value = f[2];
      if (ok) out->nodes.push_back(node);
    }
    if (!ok) {
      *error = "line " + std::to_string(n) + ": " + line;
      return false;
    }
  }
  return true;
}

/* The non-pause phones of data/phoneset.txt with their eight features. */
std::vector<Phone> load_phones() {
  static const char *const kColumns[] = {"vc", "vlng", "vheight", "vfront", "vrnd", "ctype", "cplace", "cvox"};
  std::ifstream in(std::string(CARADEL_SOURCE_DIR) + "/data/phoneset.txt");
  std::vector<Phone> phones;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields(line);
    if (f.size() != 9 || f[0][0] == '#' || f[0] == "pau") continue;
    Phone p{f[0], {}};
    for (int i = 0; i < 8; ++i) p.features[kColumns[i]] = f[i + 1];
    phones.push_back(p);
  }
  return phones;
}

/* The voice's arithmetic: mean + (sd x z + r) / 1000 truncated, r = 500
** when z > 0 else -500, as a signed 16-bit result. */
std::int16_t duration_ms(const Stat &s, std::int32_t z) {
  const std::int32_t r = z > 0 ? 500 : -500;
  return static_cast<std::int16_t>(s.mean + (s.sd * z + r) / 1000);
}

const Stat &stat_of(const DurationData &d, const std::string &phone) {
  for (const Stat &s : d.stats)
    if (s.name == phone) return s;
  return d.stats.front();
}

/* Whether the phone agrees with the answer to a question about the segment
** itself; any other question holds for every phone. */
bool agrees(const Phone &p, const Node &q, bool yes) {
  std::string own;
  if (q.question == "=name") {
    own = p.name;
  } else if (q.question.rfind("=ph_", 0) == 0) {
    auto it = p.features.find(q.question.substr(4));
    own = it != p.features.end() ? it->second : "0";
  } else {
    return true;
  }
  return (own == q.value) == yes;
}

/* Every (leaf node, phone) where a phone that can reach the leaf gets less
** than 10 ms; a malformed tree gives the pair (-1, why). */
std::vector<std::pair<int, std::string>> short_leaves(const DurationData &d, const std::vector<Phone> &phones) {
  std::vector<std::pair<int, std::string>> out;
  const int count = static_cast<int>(d.nodes.size());
  std::vector<std::pair<int, std::vector<bool>>> stack{{0, std::vector<bool>(phones.size(), true)}};
  while (!stack.empty()) {
    auto [n, reach] = stack.back();
    stack.pop_back();
    if (n >= count) return {{-1, "node " + std::to_string(n) + " beyond the tree"}};
    const Node &node = d.nodes[n];
    if (node.leaf) {
      for (std::size_t i = 0; i < phones.size(); ++i)
        if (reach[i] && duration_ms(stat_of(d, phones[i].name), node.data) < 10) out.push_back({n, phones[i].name});
      continue;
    }
    if (node.data <= n) return {{-1, "node " + std::to_string(n) + " points back"}};
    std::vector<bool> yes = reach, no = reach;
    for (std::size_t i = 0; i < phones.size(); ++i) {
      yes[i] = yes[i] && agrees(phones[i], node, true);
      no[i] = no[i] && agrees(phones[i], node, false);
    }
    stack.push_back({node.data, no});
    stack.push_back({n + 1, yes});
  }
  return out;
}

/* The committed statistics with a tree given as text. */
DurationData with_tree(const std::string &tree) {
  std::ifstream file(std::string(CARADEL_SOURCE_DIR) + "/data/durations.txt");
  std::stringstream text;
  for (std::string line; std::getline(file, line) && fields(line) != std::vector<std::string>{"[tree]"};)
    text << line << "\n";
  text << "[tree]\n" << tree;
  DurationData d;
  std::string error;
  EXPECT_TRUE(parse_durations(text, &d, &error)) << error;
  return d;
}

bool has(const std::vector<std::pair<int, std::string>> &v, int node, const std::string &phone) {
  for (const auto &p : v)
    if (p.first == node && p.second == phone) return true;
  return false;
}

}  // namespace

TEST(DurationLeaves, CommittedTreeGivesEveryReachingPhoneTenMs) {
  std::ifstream in(std::string(CARADEL_SOURCE_DIR) + "/data/durations.txt");
  ASSERT_TRUE(in) << "data/durations.txt";
  DurationData d;
  std::string error;
  ASSERT_TRUE(parse_durations(in, &d, &error)) << error;
  ASSERT_EQ(d.stats.size(), 46u);
  EXPECT_EQ(d.stats.front().name, "ah");
  ASSERT_FALSE(d.nodes.empty());
  const std::vector<Phone> phones = load_phones();
  ASSERT_EQ(phones.size(), 46u);
  for (const auto &[node, phone] : short_leaves(d, phones))
    ADD_FAILURE() << "leaf at node " << node << " gives " << phone << " under 10 ms";
}

/* The checker itself on small trees over the committed statistics. */
TEST(DurationLeaves, ReachFollowsOwnIdentityQuestionsOnly) {
  const std::vector<Phone> phones = load_phones();
  /* r (58 +- 25) at -2000 gets 8 ms; only r reaches the yes leaf. */
  auto v = short_leaves(with_tree("? =name r 2\n= -2000\n= 0\n"), phones);
  EXPECT_TRUE(has(v, 1, "r"));
  EXPECT_EQ(v.size(), 1u);
  /* The no leaf at -2000 is out of reach for r but not for ax (53 +- 25). */
  v = short_leaves(with_tree("? =name r 2\n= 0\n= -2000\n"), phones);
  EXPECT_FALSE(has(v, 2, "r"));
  EXPECT_TRUE(has(v, 2, "ax"));
  /* A neighbour's name restricts nothing. */
  v = short_leaves(with_tree("? =n.name r 2\n= -2000\n= 0\n"), phones);
  EXPECT_TRUE(has(v, 1, "r"));
  EXPECT_TRUE(has(v, 1, "ax"));
  /* A phone feature: ih (76 +- 44, vlng s) gets -3 ms at -1800; ax (vlng a)
  ** cannot get there, and gets there on the no side. */
  v = short_leaves(with_tree("? =ph_vlng s 2\n= -1800\n= -1800\n"), phones);
  EXPECT_TRUE(has(v, 1, "ih"));
  EXPECT_FALSE(has(v, 1, "ax"));
  EXPECT_TRUE(has(v, 2, "ax"));
  EXPECT_FALSE(has(v, 2, "ih"));
  /* ch has no record and is timed as ah (85 +- 45): 4 ms at -1800. */
  v = short_leaves(with_tree("? =name ch 2\n= -1800\n= 0\n"), phones);
  EXPECT_TRUE(has(v, 1, "ch"));
  /* A "no" index that points back is reported, not followed. */
  v = short_leaves(with_tree("? =name ch 0\n= 0\n"), phones);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].first, -1);
}

/* The test's arithmetic is the voice's: a one-leaf table timed by
** zdur_duration on a segment. */
TEST(DurationLeaves, RoundingMatchesTheVoice) {
  struct Case {
    std::int32_t mean, sd, z, ms;
  } const cases[] = {
      {85, 45, 1000, 130}, {85, 45, -1000, 40}, {85, 45, 11, 85}, {85, 45, 12, 86}, {85, 45, 0, 85},
      {85, 45, -11, 85},   {85, 45, -12, 84},   {58, 25, -1980, 8}, {58, 25, -1979, 9}, {58, 25, -1940, 9},
      {58, 25, -1939, 10},
      {53, 25, -32768, -766}, {148, 92, 32767, 3163},
  };
  const char pool[][ZDUR_POOL_SLOT] = {"x"};
  Utterance *utt = utt_new(nullptr);
  Item *seg = relation_append(utt_relation_create(utt, "Segment"), nullptr);
  put_item_text(seg, "name", "x");
  for (const Case &c : cases) {
    const ZdurStat stats[] = {{0, 0, static_cast<std::uint16_t>(c.mean), static_cast<std::int16_t>(c.sd)},
                              {ZDUR_END, 0, 0, 0}};
    const ZdurNode nodes[] = {{ZDUR_LEAF, 0, static_cast<std::uint16_t>(static_cast<std::int16_t>(c.z))}};
    const ZdurCart cart = {stats, pool, nodes, 1, 1};
    EXPECT_EQ(duration_ms({"x", c.mean, c.sd}, c.z), c.ms) << c.mean << " " << c.sd << " " << c.z;
    EXPECT_EQ(zdur_duration(&cart, seg), c.ms) << c.mean << " " << c.sd << " " << c.z;
  }
  destroy_utterance(utt);
}
