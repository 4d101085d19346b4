/*
** The unit search: on small random lattices against every path and against
** the greedy choice, on wide ones and with the voice's own costs against
** the plain search, and with the voice's own cost functions on databases
** whose units differ in one respect.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/speech_fixture.h"

namespace speech_test {
namespace {

/* ------------------------------------------------- lattices of numbers */

/* A lattice of given costs. A join whose cost is kSearchJoinBound or more
** is refused as the voice's join costs refuse: kSearchRefusedJoin for any
** bound, and so is any join whose cost reaches the bound passed. */
class TableLattice : public SearchLattice {
 public:
  std::vector<std::vector<std::int64_t>> targets;              /* [entry][candidate] */
  std::vector<std::vector<std::vector<std::int64_t>>> joins;   /* [entry][prev][candidate] */
  std::vector<bool> joined;                                    /* [entry] */
  std::uint32_t lowest_bound = kSearchJoinBound, highest_bound = 1;
  /* A join at or above a smaller bound answers the bound itself, the
  ** least the contract allows, rather than the refusal. */
  bool answer_bound = false;

  std::size_t entries() const override { return targets.size(); }
  std::uint32_t candidates(std::size_t k) override { return static_cast<std::uint32_t>(targets[k].size()); }
  bool joins_previous(std::size_t k) override { return joined[k]; }
  std::int64_t target(std::size_t k, std::uint32_t c) override { return targets[k][c]; }
  std::int64_t join(std::size_t k, std::uint32_t p, std::uint32_t c, std::uint32_t bound) override {
    lowest_bound = std::min(lowest_bound, bound);
    highest_bound = std::max(highest_bound, bound);
    std::int64_t w = joins[k][p][c];
    if (w < bound) return w;
    return answer_bound && bound < kSearchJoinBound ? bound : kSearchRefusedJoin;
  }

  /* The cost of a join as the search counts it: with kSearchJoinBound. */
  std::int64_t counted_join(std::size_t k, std::uint32_t p, std::uint32_t c) const {
    std::int64_t w = joins[k][p][c];
    return w < kSearchJoinBound ? w : kSearchRefusedJoin;
  }

  std::int64_t path_cost(const std::vector<std::uint32_t> &path) const {
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < path.size(); ++k) {
      cost += targets[k][path[k]];
      if (k > 0 && joined[k]) cost += counted_join(k, path[k - 1], path[k]);
    }
    return cost;
  }

  /* The cheapest cost over every path. */
  std::int64_t brute_force() const {
    std::int64_t best = -1;
    std::vector<std::uint32_t> path(entries(), 0);
    std::function<void(std::size_t)> walk = [&](std::size_t k) {
      if (k == entries()) {
        std::int64_t c = path_cost(path);
        if (best < 0 || c < best) best = c;
        return;
      }
      for (std::uint32_t c = 0; c < targets[k].size(); ++c) {
        path[k] = c;
        walk(k + 1);
      }
    };
    walk(0);
    return best;
  }

  /* Each entry's cheapest next step from the one chosen before it (the
  ** earlier candidate on a tie). */
  std::vector<std::uint32_t> greedy() const {
    std::vector<std::uint32_t> path;
    for (std::size_t k = 0; k < entries(); ++k) {
      std::uint32_t best = 0;
      std::int64_t best_cost = -1;
      for (std::uint32_t c = 0; c < targets[k].size(); ++c) {
        std::int64_t cost = targets[k][c] + (k > 0 && joined[k] ? counted_join(k, path[k - 1], c) : 0);
        if (best_cost < 0 || cost < best_cost) best_cost = cost, best = c;
      }
      path.push_back(best);
    }
    return path;
  }
};

struct LatticeShape {
  const char *name;
  int entries, max_candidates;
  double join_chance;    /* of a join between neighbouring entries */
  double refused_chance; /* of a join being refused */
  int max_target, max_join;
};

void PrintTo(const LatticeShape &c, std::ostream *os) { *os << c.name; }

/* A random lattice of the shape from seed. */
TableLattice random_lattice(const LatticeShape &shape, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  TableLattice t;
  for (int k = 0; k < shape.entries; ++k) {
    int m = 1 + below(shape.max_candidates);
    t.targets.emplace_back();
    for (int c = 0; c < m; ++c) t.targets.back().push_back(below(shape.max_target + 1));
    t.joined.push_back(k > 0 && chance(shape.join_chance));
    t.joins.emplace_back();
    if (k == 0) continue;
    std::size_t prev = t.targets[k - 1].size();
    t.joins.back().assign(prev, std::vector<std::int64_t>(m));
    for (auto &row : t.joins.back())
      for (auto &w : row)
        w = chance(shape.refused_chance) ? kSearchJoinBound + below(2000000) : below(shape.max_join + 1);
  }
  return t;
}

const LatticeShape kShapes[] = {
    {"one_entry", 1, 6, 0.0, 0.0, 1000, 0},
    {"all_joined", 6, 4, 1.0, 0.0, 1000, 2000},
    {"some_gaps", 7, 4, 0.6, 0.0, 1000, 2000},
    {"refusals", 6, 4, 1.0, 0.2, 500, 5000},
    {"all_refused", 5, 4, 1.0, 1.0, 1000, 0},
    {"joins_dominate", 6, 5, 1.0, 0.05, 10, 100000},
    {"many_ties", 6, 4, 1.0, 0.1, 3, 3},
};

class SearchLattices : public testing::TestWithParam<LatticeShape> {};

/* With a beam of at least the largest candidate count, the search's cost is
** the cheapest of all paths, and is the cost of the path it returns. */
TEST_P(SearchLattices, FullBeamFindsTheCheapestPath) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TableLattice t = random_lattice(GetParam(), seed);
    SearchScratch scratch;
    std::vector<std::uint32_t> path;
    std::int64_t cost = search_lattice(&t, GetParam().max_candidates, &scratch, &path);
    ASSERT_EQ(path.size(), t.entries());
    EXPECT_EQ(cost, t.brute_force());
    EXPECT_EQ(cost, t.path_cost(path));
    if (t.highest_bound > 1) {
      EXPECT_GE(t.lowest_bound, 1u);
      EXPECT_LE(t.highest_bound, kSearchJoinBound);
    }
  }
}

/* With a beam of 1 the search is the greedy choice, step by step. */
TEST_P(SearchLattices, BeamOfOneIsGreedy) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TableLattice t = random_lattice(GetParam(), seed);
    SearchScratch scratch;
    std::vector<std::uint32_t> path;
    std::int64_t cost = search_lattice(&t, 1, &scratch, &path);
    std::vector<std::uint32_t> want = t.greedy();
    EXPECT_EQ(path, want);
    EXPECT_EQ(cost, t.path_cost(want));
  }
}

/* A narrower beam never finds a path cheaper than the cheapest, and always
** reports the cost of the path it gives; a wider one is never worse. */
TEST_P(SearchLattices, NarrowBeamsStayConsistent) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TableLattice t = random_lattice(GetParam(), seed);
    std::int64_t best = t.brute_force();
    SearchScratch scratch; /* one for all beams: kept between searches */
    for (int beam : {2, 3}) {
      std::vector<std::uint32_t> path;
      std::int64_t cost = search_lattice(&t, beam, &scratch, &path);
      EXPECT_GE(cost, best) << "beam " << beam;
      EXPECT_EQ(cost, t.path_cost(path)) << "beam " << beam;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SearchLattices, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<LatticeShape> &p) { return std::string(p.param.name); });

/* Lattices wider than the beam, with many ties: the search's path and
** cost are the plain search's for every beam, whether a join cut short by
** its bound answers the refusal or the bound itself; every bound passed
** lies in 1 .. kSearchJoinBound. */
TEST(SearchAgainstPlain, WideLattices) {
  const LatticeShape shapes[] = {
      {"wide", 10, 40, 0.9, 0.1, 300, 3000},
      {"wide_ties", 10, 40, 1.0, 0.05, 4, 4},
      {"wide_joins_dominate", 10, 30, 1.0, 0.02, 5, 100000},
      {"wide_all_refused", 6, 30, 1.0, 1.0, 20, 0},
  };
  for (const LatticeShape &shape : shapes)
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
      for (bool answer_bound : {false, true})
        for (int beam : {1, 2, 5, 17, 50}) {
          SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed) + ", beam " +
                       std::to_string(beam) + (answer_bound ? ", answering the bound" : ""));
          TableLattice t = random_lattice(shape, seed);
          t.answer_bound = answer_bound;
          SearchScratch scratch, plain_scratch;
          std::vector<std::uint32_t> path, plain;
          std::int64_t cost = search_lattice(&t, beam, &scratch, &path);
          EXPECT_EQ(cost, search_lattice_plain(&t, beam, &plain_scratch, &plain));
          EXPECT_EQ(path, plain);
          EXPECT_GE(t.lowest_bound, 1u);
          EXPECT_LE(t.highest_bound, kSearchJoinBound);
        }
}

/* A refused join loses to any accepted one, however dear, and when every
** join is refused the path still exists, chosen by the targets. */
TEST(SearchBound, RefusedJoinsLoseButNeverBreakThePath) {
  TableLattice t;
  t.targets = {{0}, {0, 0}};
  t.joined = {false, true};
  t.joins = {{}, {{kSearchJoinBound, kSearchJoinBound - 1}}};
  std::vector<std::uint32_t> path;
  SearchScratch scratch;
  EXPECT_EQ(search_lattice(&t, 5, &scratch, &path), kSearchJoinBound - 1);
  EXPECT_EQ(path, (std::vector<std::uint32_t>{0, 1}));

  t.joins = {{}, {{kSearchJoinBound, kSearchJoinBound + 5}}};
  t.targets = {{0}, {7, 3}};
  EXPECT_EQ(search_lattice(&t, 5, &scratch, &path), kSearchRefusedJoin + 3);
  EXPECT_EQ(path, (std::vector<std::uint32_t>{0, 1}));

  t.targets = {{0}, {}};
  EXPECT_EQ(search_lattice(&t, 5, &scratch, &path), -1);
  EXPECT_TRUE(path.empty());
}

/* The accepted joins of the voice's join costs stay below the refusal
** whatever the spectral term: frames equal but for all sixteen coefficients
** at opposite ends and a param_c difference that takes the base terms up
** to the bound. (join_cost_voiceless does not read param_c and stays far
** below.) */
TEST(SearchBound, AcceptedJoinsOfTheVoiceStayBelowTheRefusal) {
  RegisteredVoice voice(CARADEL_VOICE_DIR);
  ASSERT_TRUE(voice.ok()) << voice.error();
  JoinCosts costs;
  ASSERT_TRUE(join_costs_of(voice, &costs));
  struct Member {
    const char *name;
    JoinCostFn fn;
    bool reaches_the_bound;
  } members[] = {{"vowel", costs.vowel, true},          {"r", costs.r, true},
                 {"glide", costs.glide, true},          {"other", costs.other, true},
                 {"voiceless", costs.voiceless, false}};
  JoinFrame a{}, b{};
  a.level = b.level = 1000;
  for (int k = 0; k < 16; ++k) a.coeffs[k] = 0, b.coeffs[k] = 255;
  for (const Member &m : members) {
    std::int32_t highest = 0;
    bool refused = false;
    for (int k = 0; k <= 65535; ++k) {
      b.param_c = static_cast<std::uint16_t>(k);
      std::int32_t c = m.fn(&a, &b, kSearchJoinBound);
      if (c == kSearchRefusedJoin) refused = true; else highest = std::max(highest, c);
    }
    EXPECT_LT(highest, kSearchRefusedJoin) << m.name;
    EXPECT_EQ(refused, m.reaches_the_bound) << m.name;
    if (m.reaches_the_bound) {
      EXPECT_GT(highest, static_cast<std::int32_t>(kSearchJoinBound)) << m.name;
    }
  }
}

/* ---------------------------------------- the voice's costs on units */

/* Units for every phone pair of a sentence, each with the sentence's own
** records (so each matches its target exactly), all with the same sound. */
std::vector<VoxdbUnit> units_of_sentence(const Spoken &s) {
  std::vector<VoxdbUnit> units;
  for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
    VoxdbUnit u = dev_units()[0];
    u.left = s.phones[i].name;
    u.right = s.phones[i + 1].name;
    u.left_phone = voxdb_phone_from_context(s.phones[i]);
    u.right_phone = voxdb_phone_from_context(s.phones[i + 1]);
    units.push_back(u);
  }
  return units;
}

/* Sets the phrase-place fields as phone_records fills them for the last
** syllable of a sentence of one phrase (final 1), or for the syllable and
** word before it (final 0). */
void phrase_place(VoxdbPhone *p, int final) {
  p->edge_a = p->edge_b = p->edge_c = p->edge_d = final ? 1 : 2;
  p->label = final ? "L" : "";
  p->label_level = final ? 2 : 0;
  p->endtone = final ? "L" : "";
}

struct RivalCase {
  const char *name;
  const char *sentence;
  const char *diphone;
  void (*rival)(VoxdbUnit *); /* what the rival unit has different */
};

void PrintTo(const RivalCase &c, std::ostream *os) { *os << c.name; }

const RivalCase kRivals[] = {
    {"phrase_final_prefers_final", "Nos da.", "d-aa",
     [](VoxdbUnit *u) { phrase_place(&u->left_phone, 0), phrase_place(&u->right_phone, 0); }},
    {"phrase_medial_prefers_medial", "Nos da iawn.", "d-aa",
     [](VoxdbUnit *u) { phrase_place(&u->left_phone, 1), phrase_place(&u->right_phone, 1); }},
    {"stressed_vowel_prefers_stressed", "Nos cariad.", "n-oo",
     [](VoxdbUnit *u) { u->left_phone.match_a = u->right_phone.match_a = 0; }},
    {"unstressed_vowel_prefers_unstressed", "Nos cariad.", "j-ah",
     [](VoxdbUnit *u) { u->left_phone.match_a = u->right_phone.match_a = 1; }},
    {"function_word_prefers_its_class", "Pwy?", "p-uy",
     [](VoxdbUnit *u) { u->left_phone.word_class = u->right_phone.word_class = "content"; }},
};

class SearchRivals : public testing::TestWithParam<RivalCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(analyser_.ok()) << analyser_.error(); }
  SpeechVoice analyser_{CARADEL_VOICE_DIR};
};

/* The diphone has two units, equal but for what the case changes in the
** first: the search through the voice's graph and costs takes the second,
** which matches the target, although the first comes first. */
TEST_P(SearchRivals, TheMatchingUnitWins) {
  const RivalCase &c = GetParam();
  Spoken target;
  analyser_.records(c.sentence, &target);
  int pair = target.pair(c.diphone);
  ASSERT_GE(pair, 0) << c.diphone << " not in " << c.sentence;
  std::vector<VoxdbUnit> units = units_of_sentence(target);
  VoxdbUnit rival = units[pair];
  c.rival(&rival);
  units.insert(units.begin(), rival);

  ScratchDir dir;
  SpeechVoice db(write_db(dir, units));
  ASSERT_TRUE(db.ok()) << db.error();
  db.search_and_plan(&target);
  std::uint32_t first = db.first_unit(c.diphone);
  EXPECT_EQ(target.unit_of_pair(pair), first + 1);
  EXPECT_TRUE(target.missing.empty());

  /* And the cost says why: the rival's target cost is the higher. */
  const DiphoneEntry &e = target.graph->entries[target.found.pair_entry[pair]];
  PhoneContext l[2], r[2];
  for (int k = 0; k < 2; ++k) ASSERT_EQ(unit_tables_phones(db.tables(), first + k, &l[k], &r[k]), 1);
  EXPECT_GT(target.graph->target_cost(&e.left, &e.right, &l[0], &r[0]),
            target.graph->target_cost(&e.left, &e.right, &l[1], &r[1]));
  EXPECT_EQ(target.graph->target_cost(&e.left, &e.right, &l[1], &r[1]), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchRivals, testing::ValuesIn(kRivals),
                         [](const testing::TestParamInfo<RivalCase> &p) { return std::string(p.param.name); });

class SearchJoins : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(analyser_.ok()) << analyser_.error(); }
  SpeechVoice analyser_{CARADEL_VOICE_DIR};
};

/* "s-d" has two units equal in their records; the first starts with a frame
** that the join inside "s" refuses (grades 1 and 25). Joined to "oo-s", the
** search takes the second; when the database lacks "oo-s" nothing joins
** "s-d" to what comes before, and the tie goes to the first. */
TEST_F(SearchJoins, NeighboursAreJoinedAndGapsAreNot) {
  for (bool gap : {false, true}) {
    SCOPED_TRACE(gap ? "without oo-s" : "with oo-s");
    Spoken s;
    analyser_.records("Nos da.", &s);
    std::vector<VoxdbUnit> units = units_of_sentence(s);
    JoinFrame smooth{};
    smooth.level = 1000;
    smooth.grade = 1;
    for (VoxdbUnit &u : units) u.left_join = u.right_join = smooth;
    int sd = s.pair("s-d"), oos = s.pair("oo-s");
    ASSERT_GE(sd, 0);
    ASSERT_GE(oos, 0);
    VoxdbUnit rough = units[sd];
    rough.left_join.grade = 25;
    units.insert(units.begin(), rough);
    if (gap) units.erase(units.begin() + 1 + oos);

    ScratchDir dir;
    SpeechVoice db(write_db(dir, units));
    ASSERT_TRUE(db.ok()) << db.error();
    db.search_and_plan(&s);
    EXPECT_EQ(s.unit_of_pair(sd), db.first_unit("s-d") + (gap ? 0 : 1));
    EXPECT_EQ(s.found.pair_entry[oos] < 0, gap);
    EXPECT_EQ(s.missing, gap ? std::vector<std::string>{"oo-s"} : std::vector<std::string>{});
    EXPECT_EQ(s.found.cost, 0); /* exact targets, smooth joins */
  }
}

/* The search's answer maps every graph entry to its phone pair, past a
** pair the database lacks and with a diphone that occurs twice: each "d-aa"
** gets the unit recorded in its own place. */
TEST_F(SearchJoins, EntriesMapToTheirPairs) {
  Spoken s;
  analyser_.records("Da, da cariad.", &s); /* pau d aa d aa k ah r j ah d pau */
  std::vector<VoxdbUnit> units = units_of_sentence(s);
  int rj = s.pair("r-j");
  ASSERT_GE(rj, 0);
  units.erase(units.begin() + rj);
  ScratchDir dir;
  SpeechVoice db(write_db(dir, units));
  ASSERT_TRUE(db.ok()) << db.error();
  db.search_and_plan(&s);
  ASSERT_EQ(s.found.pair_entry.size(), s.phones.size() - 1);
  std::vector<std::uint32_t> d_aa;
  for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
    std::string name = std::string(s.phones[i].name) + "-" + s.phones[i + 1].name;
    SCOPED_TRACE(name);
    if (static_cast<int>(i) == rj) {
      EXPECT_EQ(s.found.pair_entry[i], -1);
      continue;
    }
    ASSERT_GE(s.found.pair_entry[i], 0);
    EXPECT_EQ(db.diphone_of(s.found.units[s.found.pair_entry[i]]), name);
    if (name == "d-aa") d_aa.push_back(s.found.units[s.found.pair_entry[i]]);
  }
  std::uint32_t first = db.first_unit("d-aa");
  EXPECT_EQ(d_aa, (std::vector<std::uint32_t>{first, first + 1}));
  EXPECT_EQ(s.missing, std::vector<std::string>{"r-j"});
}

/* Through the voice's own graph and costs, on a database with up to 24
** units for each diphone of some sentences, their records and join frames
** drawn near the sentence's own (some repeated, for ties): the search
** chooses the units of the plain search, at the same cost, for every beam. */
TEST_F(SearchJoins, VoiceCostsGiveThePlainSearchsChoice) {
  const char *sentences[] = {
      "Nos da.", "Da, da cariad.", "Mae hi'n braf heddiw, on'd ydy hi?",
      "Pwy sy'n dod i'r parti nos Sadwrn?", "Roedd y llyfrgell yn llawn o blant ysgol.",
  };
  std::mt19937 rng(20240611);
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  auto drawn_frame = [&](JoinFrame *f) {
    f->level = static_cast<std::uint16_t>(800 + below(600));
    f->grade = static_cast<std::int16_t>(below(8) == 0 ? 25 : below(6));
    f->param_a = static_cast<std::uint16_t>(100 + below(5));
    f->param_b = static_cast<std::int16_t>(below(40));
    f->param_c = static_cast<std::uint16_t>(50 + below(3));
    for (auto &c : f->coeffs) c = static_cast<std::uint8_t>(100 + below(30));
  };
  auto drawn_phone = [&](VoxdbPhone *p) {
    if (below(3) == 0) p->match_a = static_cast<std::uint8_t>(below(2));
    if (below(3) == 0) p->pos_a_start = static_cast<std::uint8_t>(below(4));
    if (below(3) == 0) p->edge_b = static_cast<std::uint8_t>(1 + below(3));
    if (below(4) == 0) p->word_class = below(2) ? "content" : "";
    if (below(4) == 0) p->measure *= 0.5f + static_cast<float>(below(100)) / 100.0f;
  };
  std::vector<std::unique_ptr<Spoken>> spoken;
  std::vector<VoxdbUnit> units;
  std::set<std::string> done;
  for (const char *text : sentences) {
    spoken.push_back(std::make_unique<Spoken>());
    analyser_.records(text, spoken.back().get());
    const Spoken &s = *spoken.back();
    for (std::size_t i = 0; i + 1 < s.phones.size(); ++i) {
      VoxdbUnit u = dev_units()[0];
      u.left = s.phones[i].name;
      u.right = s.phones[i + 1].name;
      if (!done.insert(u.left + "-" + u.right).second) continue;
      int count = 1 + below(24);
      for (int v = 0; v < count; ++v) {
        if (v == 0 || below(5) != 0) { /* else a copy of the one before */
          u.left_phone = voxdb_phone_from_context(s.phones[i]);
          u.right_phone = voxdb_phone_from_context(s.phones[i + 1]);
          drawn_phone(&u.left_phone);
          drawn_phone(&u.right_phone);
          drawn_frame(&u.left_join);
          drawn_frame(&u.right_join);
        }
        units.push_back(u);
      }
    }
  }
  ScratchDir dir;
  SpeechVoice db(write_db(dir, units));
  ASSERT_TRUE(db.ok()) << db.error();
  SearchScratch scratch, plain_scratch; /* kept across sentences, as the engine keeps them */
  for (const auto &s : spoken) {
    DiphoneGraph *graph = db.voice().graph(s->phones);
    for (int beam : {1, 3, 10, 50}) {
      SCOPED_TRACE("beam " + std::to_string(beam));
      SearchResult fast, plain;
      ASSERT_TRUE(search_units(graph, db.tables(), s->phones.data(), s->phones.size(), beam, &scratch, &fast));
      ASSERT_TRUE(search_units_plain(graph, db.tables(), s->phones.data(), s->phones.size(), beam,
                                     &plain_scratch, &plain));
      EXPECT_EQ(fast.units, plain.units);
      EXPECT_EQ(fast.pair_entry, plain.pair_entry);
      EXPECT_EQ(fast.cost, plain.cost);
      EXPECT_GT(plain.cost, 0);
    }
    release_graph(graph);
  }
}

}  // namespace
}  // namespace speech_test
