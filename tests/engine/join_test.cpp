/*
** The joiner on small databases written in the test: units cut from one
** signal joined back, crossfade lengths and placements, alignment, fades,
** broken units, streaming, and every codec kind on the same plan.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/join.h"
#include "tests/tools/builder_fixture.h"

namespace voxdb_test {
namespace {

constexpr double kAmp = 12000.0;

std::vector<std::int16_t> sine(std::size_t n, double hz) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<std::int16_t>(std::lround(kAmp * std::sin(2 * M_PI * hz * i / 22050.0)));
  return s;
}

/* A voiced-like sound: twelve harmonics of f0 falling as 1/h, their phases
** drawn from seed, and a little noise, so its correlation peak is sharp. */
std::vector<std::int16_t> voiced(std::size_t n, double f0, unsigned seed) {
  std::uint32_t state = seed * 2654435761u + 7;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  double phase[12];
  for (double &p : phase) p = 2 * M_PI * next();
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * M_PI * f0 * h * i / 22050.0 + phase[h - 1]) / h;
    v = 0.3 * v + 0.02 * (next() - 0.5);
    s[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
  }
  return s;
}

std::vector<std::int16_t> slice(const std::vector<std::int16_t> &s, std::size_t at, std::size_t n) {
  return std::vector<std::int16_t>(s.begin() + at, s.begin() + at + n);
}

int max_step(const std::vector<std::int16_t> &s, std::size_t from, std::size_t to) {
  int m = 0;
  for (std::size_t i = from + 1; i < to && i < s.size(); ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
  return m;
}

PlanStep unit_step(std::uint32_t unit, std::uint32_t from, std::uint32_t to, bool join = true) {
  PlanStep s;
  s.kind = PlanStep::kUnit;
  s.unit = unit;
  s.from = from;
  s.to = to;
  s.mark = from + (to - from) / 2;
  s.join = join;
  return s;
}

PlanStep silence_step(std::uint32_t n) {
  PlanStep s;
  s.kind = PlanStep::kSilence;
  s.samples = n;
  return s;
}

/* A whole stream: what the joiner handed out over every call. */
struct Joined {
  std::vector<std::int16_t> samples;
  std::vector<PlacedStep> placed;
  std::vector<std::int32_t> lags;
  std::vector<std::string> warnings;
};

/* Joins the plans in turn and flushes; every output must continue where
** the last one ended. */
Joined join_all(Joiner *j, const std::vector<Plan> &plans) {
  Joined r;
  JoinOutput out;
  for (const Plan &p : plans) {
    join_plan(j, p, &out);
    EXPECT_EQ(out.first, r.samples.size());
    EXPECT_EQ(out.placed.size(), p.size());
    EXPECT_EQ(out.lags.size(), p.size());
    r.samples.insert(r.samples.end(), out.samples.begin(), out.samples.end());
    r.placed.insert(r.placed.end(), out.placed.begin(), out.placed.end());
    r.lags.insert(r.lags.end(), out.lags.begin(), out.lags.end());
    r.warnings.insert(r.warnings.end(), out.warnings.begin(), out.warnings.end());
  }
  join_flush(j, &out);
  EXPECT_EQ(out.first, r.samples.size());
  EXPECT_TRUE(out.placed.empty());
  r.samples.insert(r.samples.end(), out.samples.begin(), out.samples.end());
  EXPECT_EQ(join_emitted(j), r.samples.size());
  return r;
}

/* One database written, registered and opened: its tables, a reader and
** a joiner. ids[i] is the unit id of the i-th unit written. */
struct Db {
  UnitTables tables{};
  UnitAudioReader *reader = nullptr;
  Joiner *joiner = nullptr;
  std::vector<std::uint32_t> ids;
};

class Join : public PluginFixture {
 protected:
  void TearDown() override {
    for (auto &db : dbs_) {
      join_close(db->joiner);
      unit_reader_free(db->reader);
    }
    PluginFixture::TearDown();
  }

  /* Unit i is signals[i], the diphone "ui-u(i+1)", in two pieces. */
  void Open(const std::vector<std::vector<std::int16_t>> &signals, std::int32_t codec, Db **out) {
    std::vector<VoxdbUnit> units;
    for (std::size_t i = 0; i < signals.size(); ++i) {
      std::uint32_t n = static_cast<std::uint32_t>(signals[i].size());
      units.push_back(make_unit("u" + std::to_string(i), "u" + std::to_string(i + 1), signals[i],
                                {n / 2, n}));
    }
    VoxdbOptions o;
    o.codec = codec;
    std::string error, path = dir_.path("db" + std::to_string(dbs_.size()));
    VoxdbBuildInfo info;
    ASSERT_TRUE(voxdb_write_file(path, units, o, &info, &error)) << error;
    Voice *voice = Register(path);
    ASSERT_NE(voice, nullptr);
    auto db = std::make_unique<Db>();
    char why[200] = "";
    ASSERT_EQ(unit_tables_open(DiphoneDbOf(voice), &db->tables, why, sizeof why), 1) << why;
    db->reader = unit_reader_open(DiphoneDbOf(voice));
    ASSERT_NE(db->reader, nullptr);
    db->joiner = join_open(&db->tables, db->reader);
    ASSERT_NE(db->joiner, nullptr);
    db->ids = info.unit_ids;
    *out = db.get();
    dbs_.push_back(std::move(db));
  }

  ScratchDir dir_;
  std::vector<std::unique_ptr<Db>> dbs_;
};

const JoinSizes kSizes = join_sizes(22050);

TEST(JoinSizesAt, RatesGiveTheirMilliseconds) {
  struct Case { std::int32_t rate; std::uint32_t overlap, bridge, fade, max_lag; };
  const Case cases[] = {{22050, 110, 55, 55, 137}, {16000, 80, 40, 40, 100},
                        {48000, 240, 120, 120, 300}, {100, 1, 1, 1, 1}, {0, 1, 1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    JoinSizes z = join_sizes(c.rate);
    EXPECT_EQ(z.overlap, c.overlap);
    EXPECT_EQ(z.bridge, c.bridge);
    EXPECT_EQ(z.fade, c.fade);
    EXPECT_EQ(z.max_lag, c.max_lag);
  }
}

/* ---- units cut from one sine wave join back into it ---- */

struct Slice {
  std::uint32_t offset, size; /* where the unit lies in the sine, its length */
  std::uint32_t from, to;     /* what the plan plays of it */
  std::int32_t lag;           /* where the seam must be found */
};

struct SineCase {
  const char *name;
  double hz;
  std::vector<Slice> slices;
};

void PrintTo(const SineCase &c, std::ostream *os) { *os << c.name; }

/* Each unit begins earlier or later in the sine than the seam needs; the
** lag is what puts it back in phase: offset + from + lag = where the last
** unit ended - overlap (110 samples at 22050 Hz). */
const SineCase kSineCases[] = {
    {"later_starts", 163, {{0, 1000, 0, 1000, 0}, {850, 1300, 0, 1300, 40}, {1900, 1200, 20, 1200, 120}}},
    {"earlier_starts", 97, {{0, 900, 0, 900, 0}, {700, 1100, 120, 1100, -30}, {1650, 1000, 100, 1000, -60}}},
    {"period_inside_window",
     211,
     {{0, 1200, 0, 1200, 0}, {1000, 900, 100, 900, -10}, {1780, 800, 0, 800, 10}, {2470, 700, 0, 700, 0}}},
};

class JoinSine : public Join, public testing::WithParamInterface<SineCase> {};

TEST_P(JoinSine, SlicesOfOneSineJoinBackIntoIt) {
  const SineCase &c = GetParam();
  const Slice &last = c.slices.back();
  std::vector<std::int16_t> wave = sine(last.offset + last.size, c.hz);
  std::vector<std::vector<std::int16_t>> units;
  for (const Slice &s : c.slices) units.push_back(slice(wave, s.offset, s.size));
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open(units, VOXDB_PCM16, &db));
  Plan plan;
  for (std::size_t i = 0; i < c.slices.size(); ++i)
    plan.push_back(unit_step(db->ids[i], c.slices[i].from, c.slices[i].to));
  Joined r = join_all(db->joiner, {plan});
  EXPECT_TRUE(r.warnings.empty());

  std::uint64_t end = 0;
  for (std::size_t i = 0; i < c.slices.size(); ++i) {
    const Slice &s = c.slices[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.lags[i], s.lag);
    std::uint64_t start = i == 0 ? 0 : end - kSizes.overlap;
    EXPECT_EQ(r.placed[i].start, start);
    end = start + (s.to - s.from - s.lag);
    EXPECT_EQ(r.placed[i].end, end);
    EXPECT_EQ(r.placed[i].mark, start + (s.to - s.from) / 2 - s.lag);
  }
  const std::size_t total = last.offset + last.to;
  ASSERT_EQ(r.samples.size(), total);
  /* Inside the stream (its fade in and fade out aside) the sine is back,
  ** and nothing steps further than the sine itself does. */
  const std::size_t f = kSizes.fade;
  for (std::size_t i = f; i < total - f; ++i) ASSERT_EQ(r.samples[i], wave[i]) << "sample " << i;
  EXPECT_LE(max_step(r.samples, f, total - f), max_step(wave, 0, wave.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinSine, testing::ValuesIn(kSineCases),
                         [](const testing::TestParamInfo<SineCase> &p) { return std::string(p.param.name); });

/* ---- crossfade lengths and placements ---- */

struct Step {
  int unit; /* index into the case's units, -1 for silence */
  std::uint32_t from, to_or_samples;
  bool join;
  PlacedStep want;
};

struct LengthCase {
  const char *name;
  std::vector<Step> steps;
  std::size_t total;
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

/* Units 0 (1000 samples) and 1 (800, its continuation from sample 890), and
** 2 (600, another sound). At 22050 Hz a join overlaps 110 samples, a bridge
** 55, a silence none; a short step caps the overlap at its length. */
const LengthCase kLengthCases[] = {
    {"bridges",
     {{0, 0, 1000, true, {0, 500, 1000}},
      {1, 0, 800, false, {945, 1345, 1745}},
      {2, 0, 600, false, {1690, 1990, 2290}}},
     2290},
    {"join_in_phone", {{0, 0, 1000, true, {0, 500, 1000}}, {1, 0, 800, true, {890, 1290, 1690}}}, 1690},
    {"join_then_bridge",
     {{0, 0, 1000, true, {0, 500, 1000}},
      {1, 0, 800, true, {890, 1290, 1690}},
      {2, 0, 600, false, {1635, 1935, 2235}}},
     2235},
    {"silences",
     {{-1, 0, 300, true, {0, 0, 300}},
      {0, 100, 900, true, {300, 700, 1100}},
      {-1, 0, 0, true, {1100, 1100, 1100}},
      {1, 0, 800, true, {1100, 1500, 1900}},
      {-1, 0, 50, true, {1900, 1900, 1950}}},
     1950},
    {"short_bridge",
     {{0, 0, 1000, true, {0, 500, 1000}},
      {2, 0, 20, false, {980, 990, 1000}},
      {1, 0, 800, false, {980, 1380, 1780}}},
     1780},
    {"empty_step",
     {{0, 0, 1000, true, {0, 500, 1000}},
      {2, 300, 300, false, {1000, 1000, 1000}},
      {2, 0, 600, false, {945, 1245, 1545}}},
     1545},
};

class JoinLengths : public Join, public testing::WithParamInterface<LengthCase> {};

TEST_P(JoinLengths, OutputIsTheStepsLessTheirOverlaps) {
  const LengthCase &c = GetParam();
  std::vector<std::int16_t> a = test_signal(1690, 200, 900, 1);
  std::vector<std::vector<std::int16_t>> units = {slice(a, 0, 1000), slice(a, 890, 800),
                                                  test_signal(600, 310, 1300, 2)};
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open(units, VOXDB_PCM16, &db));
  Plan plan;
  for (const Step &s : c.steps)
    plan.push_back(s.unit < 0 ? silence_step(s.to_or_samples)
                              : unit_step(db->ids[s.unit], s.from, s.to_or_samples, s.join));
  Joined r = join_all(db->joiner, {plan});
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.samples.size(), c.total);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step &s = c.steps[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.lags[i], 0);
    EXPECT_EQ(r.placed[i].start, s.want.start);
    EXPECT_EQ(r.placed[i].mark, s.want.mark);
    EXPECT_EQ(r.placed[i].end, s.want.end);
    if (s.unit < 0) {
      for (std::uint64_t k = s.want.start; k < s.want.end; ++k) ASSERT_EQ(r.samples[k], 0);
      continue;
    }
    /* Away from every seam the unit plays untouched: the samples around
    ** its mark are its own. */
    std::uint32_t mark = plan[i].mark;
    if (mark - s.from >= kSizes.overlap + 10 && s.to_or_samples - mark >= kSizes.overlap + 10) {
      for (int d = -10; d <= 10; ++d)
        ASSERT_EQ(r.samples[s.want.mark + d], units[s.unit][mark + d]) << "offset " << d;
    }
    /* Over a seam between two long units (no third one reaches it) the
    ** output goes from the first one's samples to the second one's, never
    ** outside the two. */
    if (i == 0 || c.steps[i - 1].unit < 0) continue;
    const Step &a = c.steps[i - 1];
    std::uint64_t from = s.want.start, to = a.want.end;
    const std::uint32_t long_step = 2 * kSizes.overlap + 20;
    if (to <= from || a.to_or_samples - a.from < long_step || s.to_or_samples - s.from < long_step)
      continue;
    for (std::uint64_t p = from; p < to; ++p) {
      int x = units[a.unit][a.from + (p - a.want.start)], y = units[s.unit][s.from + (p - from)];
      int got = r.samples[p], tol = std::abs(x - y) / 100 + 1;
      ASSERT_GE(got, std::min(x, y) - 1) << p;
      ASSERT_LE(got, std::max(x, y) + 1) << p;
      if (p == from) {
        EXPECT_LE(std::abs(got - x), tol) << "the seam starts on the outgoing unit";
      }
      if (p == to - 1) {
        EXPECT_LE(std::abs(got - y), tol) << "the seam ends on the incoming unit";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinLengths, testing::ValuesIn(kLengthCases),
                         [](const testing::TestParamInfo<LengthCase> &p) { return std::string(p.param.name); });

/* ---- alignment ---- */

TEST(JoinBestLag, FindsTheShiftOfACopy) {
  std::vector<std::int16_t> s = voiced(2000, 120, 3);
  const std::uint32_t n = kSizes.overlap;
  const std::int32_t L = static_cast<std::int32_t>(kSizes.max_lag);
  const std::int16_t *ref = s.data() + 800;
  for (std::int32_t k : {-137, -50, -1, 0, 3, 99, 137}) {
    SCOPED_TRACE(k);
    double score = 0;
    /* cand[k..k+n) is the reference itself. */
    EXPECT_EQ(join_best_lag(ref, s.data() + 800 - k, n, -L, L, &score), k);
    EXPECT_GT(score, 0.999);
  }
  std::vector<std::int16_t> zeros(1000, 0);
  double score = 1;
  EXPECT_EQ(join_best_lag(ref, zeros.data() + 500, n, -L, L, &score), 0) << "no energy: no shift";
  EXPECT_EQ(score, 0.0);
  EXPECT_EQ(join_best_lag(zeros.data(), s.data() + 800, n, -L, L, &score), 0);
  EXPECT_EQ(join_best_lag(ref, s.data() + 800, n, 5, 4, &score), 5) << "an empty range";
  /* Limited to lo..hi: a copy at 40 outside 0..30 is not reported. */
  std::int32_t k = join_best_lag(ref, s.data() + 800 - 40, n, 0, 30, nullptr);
  EXPECT_GE(k, 0);
  EXPECT_LE(k, 30);
}

/* The lag and score of the plain loop, one dot product per lag: the
** reference join_best_lag must equal exactly. */
std::int32_t plain_best_lag(const std::int16_t *ref, const std::int16_t *cand, std::uint32_t n,
                            std::int32_t lo, std::int32_t hi, double *score) {
  *score = 0.0;
  if (lo > hi) return lo;
  if (n == 0) return std::clamp(0, lo, hi);
  std::int64_t ref_energy = 0;
  for (std::uint32_t i = 0; i < n; ++i) ref_energy += std::int64_t{ref[i]} * ref[i];
  std::int32_t best = lo;
  double best_score = -2.0;
  for (std::int32_t k = lo; k <= hi; ++k) {
    const std::int16_t *w = cand + k;
    std::int64_t energy = 0, dot = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      energy += std::int64_t{w[i]} * w[i];
      dot += std::int64_t{ref[i]} * w[i];
    }
    double c = ref_energy > 0 && energy > 0
                   ? static_cast<double>(dot) / std::sqrt(static_cast<double>(ref_energy) * static_cast<double>(energy))
                   : 0.0;
    if (c > best_score || (c == best_score && std::abs(k) < std::abs(best))) best = k, best_score = c;
  }
  *score = best_score;
  return best;
}

/* Over random signals (full scale, quiet, with runs of silence and exact
** copies for ties) and ranges of every length mod 4: the plain loop's lag
** and score exactly. */
TEST(JoinBestLag, EqualsThePlainLoop) {
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  std::vector<std::int16_t> ref(120), cand(800);
  for (int round = 0; round < 300; ++round) {
    int kind = round % 4;
    for (auto &v : ref) v = static_cast<std::int16_t>(kind == 0 ? (next() >> 16) : (next() >> 16) % 64 - 32);
    for (auto &v : cand) v = static_cast<std::int16_t>(kind == 0 ? (next() >> 16) : (next() >> 16) % 64 - 32);
    if (kind == 2) std::fill(cand.begin() + 300, cand.begin() + 420, 0);
    if (kind == 3) std::copy(ref.begin(), ref.end(), cand.begin() + 400); /* and again: ties */
    if (kind == 3) std::copy(ref.begin(), ref.end(), cand.begin() + 560);
    std::uint32_t n = 1 + next() % 120;
    std::int32_t lo = -static_cast<std::int32_t>(next() % 200), hi = lo + static_cast<std::int32_t>(next() % 300) - 3;
    SCOPED_TRACE("round " + std::to_string(round) + ", n " + std::to_string(n) + ", lags " + std::to_string(lo) +
                 ".." + std::to_string(hi));
    double got_score = 0, want_score = 0;
    const std::int16_t *c = cand.data() + 300;
    EXPECT_EQ(join_best_lag(ref.data(), c, n, lo, hi, &got_score), plain_best_lag(ref.data(), c, n, lo, hi, &want_score));
    EXPECT_EQ(got_score, want_score);
  }
}

struct LagCase {
  const char *name;
  int second; /* 0: the signal shifted by lag; 1: unrelated noise; 2: silence */
  std::int32_t lag;
};

void PrintTo(const LagCase &c, std::ostream *os) { *os << c.name; }

const LagCase kLagCases[] = {
    {"shift_-130", 0, -130}, {"shift_-37", 0, -37}, {"shift_0", 0, 0}, {"shift_1", 0, 1},
    {"shift_64", 0, 64},     {"shift_137", 0, 137}, {"noise", 1, 0},   {"silence", 2, 0},
};

class JoinLag : public Join, public testing::WithParamInterface<LagCase> {};

/* The second unit starts lag samples off the seam (from = 130); the joiner
** finds it at that lag and the joined stream is the signal again. Noise
** and silence correlate too weakly to move the unit. */
TEST_P(JoinLag, ASecondUnitShiftedByKIsFoundAtLagK) {
  const LagCase &c = GetParam();
  const std::uint32_t from = 130, size = 900;
  std::vector<std::int16_t> s = voiced(3000, 120, 5);
  std::vector<std::int16_t> second;
  if (c.second == 0) second = slice(s, 890 - from - c.lag, size);
  if (c.second == 1) second = test_signal(size, 0, 0, 9); /* noise alone */
  if (c.second == 2) second.assign(size, 0);
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({slice(s, 0, 1000), second}, VOXDB_PCM16, &db));
  Joined r = join_all(db->joiner, {{unit_step(db->ids[0], 0, 1000), unit_step(db->ids[1], from, size)}});
  EXPECT_EQ(r.lags[1], c.lag);
  EXPECT_EQ(r.placed[1].start, 890u);
  EXPECT_EQ(r.placed[1].end, 890u + (size - from - c.lag));
  if (c.second != 0) return;
  for (std::size_t i = kSizes.fade; i < r.placed[1].end - kSizes.fade; ++i)
    ASSERT_EQ(r.samples[i], s[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinLag, testing::ValuesIn(kLagCases),
                         [](const testing::TestParamInfo<LagCase> &p) {
                           std::string n = p.param.name;
                           std::replace(n.begin(), n.end(), '-', 'm');
                           return n;
                         });

/* ---- fades into and out of silence ---- */

/* A unit that starts and ends at the sine's peak between two silences:
** without a fade each edge would step by the full amplitude. The fade
** ramps over exactly `fade` samples, and the steps stay within the sine's
** own plus what a raised-cosine ramp of that length adds (amp * pi / 2f). */
TEST_F(Join, FadesIntoAndOutOfSilence) {
  const double hz = 100;
  std::vector<std::int16_t> wave = sine(2000, hz);
  /* 22050 / 100 / 4 = 55.125: a peak at 55, the next one 220.5 on. */
  const std::uint32_t from = 55, to = 55 + 4 * 2205 / 10 + 1;
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({wave}, VOXDB_PCM16, &db));
  Joined r = join_all(db->joiner, {{silence_step(100), unit_step(db->ids[0], from, to), silence_step(100)}});
  ASSERT_EQ(r.samples.size(), 200u + (to - from));
  const std::size_t f = kSizes.fade, start = 100, end = start + (to - from);
  for (std::size_t i = start + f; i < end - f; ++i) ASSERT_EQ(r.samples[i], wave[from + i - start]) << i;
  /* Halfway through each ramp the gain is one half. */
  EXPECT_NEAR(r.samples[start + f / 2], wave[from + f / 2] * 0.5, 1.0);
  EXPECT_NEAR(r.samples[end - f + f / 2], wave[to - f + f / 2] * 0.5, 1.0);
  EXPECT_LT(std::abs(r.samples[start]), kAmp / 100);
  EXPECT_LT(std::abs(r.samples[end - 1]), kAmp / 100);
  double bound = max_step(wave, 0, wave.size()) + kAmp * M_PI / (2 * f) + 1;
  EXPECT_LE(max_step(r.samples, 0, r.samples.size()), bound);
}

/* ---- broken units ---- */

enum class Damage { kNone, kNull, kShort, kTimesBack, kFrameMissing, kCountNegative };

/* A codec_decode that damages what the real one returns for one record. */
CodecDecodeFn g_real_decode;
const std::uint8_t *g_damaged_record;
Damage g_damage;
int g_decodes;

Track *damaging_decode(UnitAudioReader *reader, const std::uint8_t *record, std::uint32_t size) {
  ++g_decodes;
  Track *t = g_real_decode(reader, record, size);
  if (t == nullptr || record != g_damaged_record) return t;
  switch (g_damage) {
    case Damage::kNone: break;
    case Damage::kNull: host_track_free(t); return nullptr;
    case Damage::kShort: t->times[t->num_frames - 1] -= 100; break;
    case Damage::kTimesBack: t->times[1] = t->times[0] - 1; break;
    case Damage::kFrameMissing:
      std::free(t->frames[0]);
      t->frames[0] = nullptr;
      break;
    case Damage::kCountNegative:
      for (std::int32_t k = 0; k < t->num_frames; ++k) std::free(t->frames[k]);
      std::free(t->frames);
      std::free(t->times);
      t->frames = nullptr;
      t->times = nullptr;
      t->num_frames = -1;
      break;
  }
  return t;
}

struct BrokenCase {
  const char *name;
  Damage damage;
  std::uint32_t to;   /* of the middle step, whose unit has 800 samples */
  bool unknown_unit;  /* the middle step names a unit the database lacks */
  const char *message;
};

void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }

const BrokenCase kBrokenCases[] = {
    {"decoder_null", Damage::kNull, 800, false, "could not be decoded; 800 samples of silence"},
    {"track_short", Damage::kShort, 800, false, "holds 700 samples, fewer than its range 0..800 needs"},
    {"times_go_back", Damage::kTimesBack, 800, false, "could not be decoded"},
    {"frame_missing", Damage::kFrameMissing, 800, false, "could not be decoded"},
    {"count_negative", Damage::kCountNegative, 800, false, "could not be decoded"},
    {"range_past_unit", Damage::kNone, 900, false, "holds 800 samples, fewer than its range 0..900 needs"},
    {"unknown_unit", Damage::kNone, 800, true, "unit 99 (not in the database) could not be decoded"},
};

class JoinBroken : public Join, public testing::WithParamInterface<BrokenCase> {};

/* The broken middle unit plays as silence of its length, its neighbours
** fade into and out of it, and one warning names the unit and its diphone. */
TEST_P(JoinBroken, ABrokenUnitIsSilenceAndAWarning) {
  const BrokenCase &c = GetParam();
  std::vector<std::vector<std::int16_t>> units = {test_signal(1000, 200, 900, 1),
                                                  test_signal(800, 250, 700, 2),
                                                  test_signal(600, 310, 1300, 3)};
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open(units, VOXDB_PCM16, &db));
  VoxDb fake = *db->reader->voxdb;
  VoxDb *real = db->reader->voxdb;
  g_real_decode = real->codec_decode;
  std::uint32_t size;
  ASSERT_EQ(unit_tables_audio(&db->tables, db->ids[1], &g_damaged_record, &size, nullptr, nullptr), 1);
  g_damage = c.damage;
  fake.codec_decode = damaging_decode;
  db->reader->voxdb = &fake;
  std::uint32_t middle = c.unknown_unit ? 99 : db->ids[1];
  Joined r = join_all(db->joiner, {{unit_step(db->ids[0], 0, 1000), unit_step(middle, 0, c.to),
                                    unit_step(db->ids[2], 0, 600)}});
  db->reader->voxdb = real;

  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find(c.message), std::string::npos) << r.warnings[0];
  if (!c.unknown_unit) {
    std::string who = "unit " + std::to_string(db->ids[1]) + " (diphone \"u1-u2\")";
    EXPECT_EQ(r.warnings[0].rfind(who, 0), 0u) << r.warnings[0];
  }
  EXPECT_EQ(r.placed[0].end, 1000u);
  EXPECT_EQ(r.placed[1].start, 1000u);
  EXPECT_EQ(r.placed[1].mark, 1000u + c.to / 2);
  EXPECT_EQ(r.placed[1].end, 1000u + c.to);
  EXPECT_EQ(r.placed[2].start, 1000u + c.to);
  ASSERT_EQ(r.samples.size(), 1600u + c.to);
  for (std::uint64_t k = r.placed[1].start; k < r.placed[1].end; ++k) ASSERT_EQ(r.samples[k], 0) << k;
  EXPECT_LT(std::abs(r.samples[999]), 400) << "the unit before fades out";
  EXPECT_LT(std::abs(r.samples[1000 + c.to]), 400) << "the unit after fades in";
  for (int d = -10; d <= 10; ++d) {
    ASSERT_EQ(r.samples[500 + d], units[0][500 + d]);
    ASSERT_EQ(r.samples[1000 + c.to + 300 + d], units[2][300 + d]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinBroken, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase> &p) { return std::string(p.param.name); });

/* Each step is decoded once, an empty one not at all; a reversed range is
** reported and plays nothing. */
TEST_F(Join, DecodesEachStepOnce) {
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({test_signal(1000, 200, 900, 1), test_signal(800, 250, 700, 2)},
                               VOXDB_PCM16, &db));
  VoxDb fake = *db->reader->voxdb;
  VoxDb *real = db->reader->voxdb;
  g_real_decode = real->codec_decode;
  g_damaged_record = nullptr;
  g_decodes = 0;
  fake.codec_decode = damaging_decode;
  db->reader->voxdb = &fake;
  PlanStep reversed = unit_step(db->ids[1], 500, 400);
  Joined r = join_all(db->joiner, {{unit_step(db->ids[0], 0, 1000), unit_step(db->ids[1], 0, 800),
                                    unit_step(db->ids[1], 200, 200), reversed,
                                    unit_step(db->ids[0], 100, 900, false)}});
  db->reader->voxdb = real;
  EXPECT_EQ(g_decodes, 3);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("range 500..400 is reversed"), std::string::npos) << r.warnings[0];
  EXPECT_EQ(r.placed[3].start, r.placed[3].end);
}

/* A cache of decoded units changes nothing that is heard: joiners that
** share one, call after call, give the stream of a joiner without, while
** decoding a unit only when it is not kept. A cache with room for one
** unit evicts at every step but keeps the last unit for the next call; a
** unit that cannot be decoded is never kept. */
TEST_F(Join, KeptUnitsJoinAsDecodedOnes) {
  std::vector<std::int16_t> s = voiced(4000, 130, 11);
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({slice(s, 0, 1000), slice(s, 850, 1000), test_signal(700, 310, 1300, 4)},
                               VOXDB_PCM16, &db));
  const auto &id = db->ids;
  Plan plan = {unit_step(id[0], 0, 1000), unit_step(id[1], 50, 1000), unit_step(id[2], 0, 700, false),
               unit_step(id[0], 100, 900, false), unit_step(id[1], 0, 1000), unit_step(id[0], 0, 1000)};
  Joined plain = join_all(db->joiner, {plan});
  VoxDb fake = *db->reader->voxdb;
  VoxDb *real = db->reader->voxdb;
  g_real_decode = real->codec_decode;
  fake.codec_decode = damaging_decode;
  db->reader->voxdb = &fake;
  struct Case {
    std::size_t bytes;
    int first_call, second_call; /* decodes */
  } const cases[] = {{0, 6, 6}, {2000, 6, 5}, {1u << 20, 3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    UnitAudioCache cache(c.bytes);
    for (int call = 0; call < 2; ++call) {
      g_damaged_record = nullptr;
      g_decodes = 0;
      Joiner *j = join_open(&db->tables, db->reader, &cache);
      Joined r = join_all(j, {plan});
      join_close(j);
      EXPECT_EQ(g_decodes, call == 0 ? c.first_call : c.second_call);
      EXPECT_TRUE(r.samples == plain.samples);
      EXPECT_TRUE(r.lags == plain.lags);
      EXPECT_LE(cache.bytes(), c.bytes);
    }
  }
  /* A unit that cannot be decoded is tried again, silence and a warning
  ** every time; the others come from the cache. */
  UnitAudioCache cache(1u << 20);
  const std::uint8_t *record;
  std::uint32_t size;
  ASSERT_TRUE(unit_tables_audio(&db->tables, id[2], &record, &size, nullptr, nullptr));
  g_damaged_record = record;
  g_damage = Damage::kNull;
  for (int call = 0; call < 2; ++call) {
    g_decodes = 0;
    Joiner *j = join_open(&db->tables, db->reader, &cache);
    Joined r = join_all(j, {plan});
    join_close(j);
    EXPECT_EQ(g_decodes, call == 0 ? 3 : 1);
    EXPECT_EQ(r.warnings.size(), 1u);
  }
  g_damage = Damage::kNone;
  g_damaged_record = nullptr;
  db->reader->voxdb = real;
}

TEST_F(Join, RefusesWhatItCannotUse) {
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({test_signal(300, 200, 900, 1)}, VOXDB_PCM16, &db));
  EXPECT_EQ(join_open(nullptr, db->reader), nullptr);
  EXPECT_EQ(join_open(&db->tables, nullptr), nullptr);
  join_close(nullptr);
}

/* ---- streaming ---- */

/* A plan cut into two calls at any step gives the stream of one call: the
** tail the next join needs is carried over. */
TEST_F(Join, APlanSplitAnywhereJoinsTheSame) {
  std::vector<std::int16_t> s = voiced(4000, 130, 11);
  Db *db;
  ASSERT_NO_FATAL_FAILURE(Open({slice(s, 0, 1000), slice(s, 850, 1000), slice(s, 1700, 900),
                                test_signal(700, 310, 1300, 4)},
                               VOXDB_PCM16, &db));
  const auto &id = db->ids;
  Plan plan = {silence_step(200),        unit_step(id[0], 0, 1000), unit_step(id[1], 50, 1000),
               unit_step(id[2], 30, 900), unit_step(id[3], 0, 700, false), silence_step(150),
               unit_step(id[0], 0, 80),  unit_step(id[3], 0, 700)};
  Joined whole = join_all(db->joiner, {plan});
  ASSERT_TRUE(whole.warnings.empty());
  EXPECT_NE(whole.lags[2], 0) << "the case needs an aligned seam";
  for (std::size_t cut = 0; cut <= plan.size(); ++cut) {
    SCOPED_TRACE(cut);
    Joiner *j = join_open(&db->tables, db->reader);
    Joined parts = join_all(j, {Plan(plan.begin(), plan.begin() + cut), Plan(plan.begin() + cut, plan.end())});
    join_close(j);
    EXPECT_TRUE(parts.samples == whole.samples);
    EXPECT_TRUE(parts.lags == whole.lags);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(parts.placed[i].start, whole.placed[i].start);
      EXPECT_EQ(parts.placed[i].mark, whole.placed[i].mark);
      EXPECT_EQ(parts.placed[i].end, whole.placed[i].end);
    }
  }
  /* After a flush the next plan goes on at the position reached. */
  JoinOutput out;
  join_plan(db->joiner, {unit_step(id[0], 0, 1000)}, &out);
  EXPECT_EQ(out.first, whole.samples.size());
  EXPECT_EQ(out.placed[0].start, whole.samples.size());
}

/* ---- every codec kind ---- */

/* The same plan on the same units in each codec kind: the same seams are
** found, the lossless kinds (2, and 14 with its stand-in SILK packets) give
** the same samples, and the Vorbis kinds stay within the codec's noise. */
TEST_F(Join, EveryCodecKindJoinsTheSamePlan) {
  std::vector<std::int16_t> s = voiced(6000, 110, 21);
  std::vector<std::vector<std::int16_t>> units = {slice(s, 0, 1500), slice(s, 1360, 1500),
                                                  slice(s, 2700, 1400), voiced(1200, 150, 22)};
  Joined joined[4];
  double worst_unit[4] = {1e9, 1e9, 1e9, 1e9}; /* dB: each kind's worst unit against its source */
  const std::int32_t kinds[4] = {VOXDB_PCM16, VOXDB_VORBIS, VOXDB_VORBIS_SCRAMBLED, VOXDB_SILK_SCRAMBLED};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kinds[k]);
    Db *db;
    ASSERT_NO_FATAL_FAILURE(Open(units, kinds[k], &db));
    const auto &id = db->ids;
    Plan plan = {silence_step(300),          unit_step(id[0], 0, 1500),       unit_step(id[1], 60, 1500),
                 unit_step(id[2], 40, 1400), unit_step(id[3], 0, 1200, false), silence_step(300)};
    joined[k] = join_all(db->joiner, {plan});
    for (std::size_t u = 0; u < units.size(); ++u) {
      Track *t = unit_reader_decode(db->reader, &db->tables, id[u]);
      ASSERT_NE(t, nullptr);
      worst_unit[k] = std::min(worst_unit[k], snr_db(units[u], track_samples(t)));
      host_track_free(t);
    }
    EXPECT_TRUE(joined[k].warnings.empty());
  }
  EXPECT_NE(joined[0].lags[2], 0);
  EXPECT_NE(joined[0].lags[3], 0);
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(kinds[k]);
    EXPECT_TRUE(joined[k].lags == joined[0].lags);
    ASSERT_EQ(joined[k].samples.size(), joined[0].samples.size());
    for (std::size_t i = 0; i < joined[0].placed.size(); ++i) {
      EXPECT_EQ(joined[k].placed[i].start, joined[0].placed[i].start);
      EXPECT_EQ(joined[k].placed[i].end, joined[0].placed[i].end);
    }
  }
  EXPECT_TRUE(joined[3].samples == joined[0].samples);
  /* A crossfade mixes the two units' errors with weights that sum to one,
  ** so joining adds no noise of its own: the joined stream is as close to
  ** the raw one as the codec's worst unit is to its source (measured: units
  ** 25.1 to 27.2 dB, joined 25.6 dB at the writer's default quality), and
  ** above the 20 dB the writer's own round trip is held to. */
  for (int k : {1, 2}) {
    double snr = snr_db(joined[0].samples, joined[k].samples);
    std::printf("[ SNR      ] codec %d: joined %.1f dB against raw, worst unit %.1f dB\n", kinds[k],
                snr, worst_unit[k]);
    EXPECT_GT(snr, worst_unit[k] - 1.0);
    EXPECT_GT(snr, 20.0);
  }
}

}  // namespace
}  // namespace voxdb_test
