/*
** The voice builder's pitch tracker on synthetic signals: periodic sounds at
** many pitches and rates, weak fundamentals, noise and silence, voicing
** boundaries, glides and inputs of every odd size.
*/
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

#include "tests/tools/signal_fixtures.h"
#include "tools/voicebuild/pitch.h"

namespace {

using namespace sigtest;

/* Frames whose whole 42 ms lie inside the signal. */
bool inside(const PitchTrack &t, std::size_t k, std::size_t n) {
  std::size_t centre = k * t.hop, margin = samples_of(0.025, t.rate);
  return centre >= margin && centre + margin <= n;
}

/* ---- periodic sounds ---- */

enum class Kind {
  kSine,
  kFalling,
  kMissingFundamental,
  kWeakFundamental,
  kClippedSquare,
  kJittered
};

struct PeriodicCase {
  const char *name;
  int rate;
  double f0;
  Kind kind;
  double tolerance = 0.01; /* relative f0 error */
  float min_voicing = 0.9f;
  std::uint64_t seed = 0; /* of the jitter */
};

void PrintTo(const PeriodicCase &c, std::ostream *os) { *os << c.name; }

std::vector<std::int16_t> periodic(const PeriodicCase &c) {
  switch (c.kind) {
    case Kind::kSine: return harmonics(c.rate, 0.4, c.f0, {1}, 12000);
    case Kind::kFalling: return harmonics(c.rate, 0.4, c.f0, falling(12), 12000);
    /* Harmonics 2..6 only: the ear still hears f0, and so must the tracker. */
    case Kind::kMissingFundamental: return harmonics(c.rate, 0.4, c.f0, {0, 1, 1, 1, 1, 1}, 12000);
    case Kind::kWeakFundamental:
      return harmonics(c.rate, 0.4, c.f0, {0.05, 1, 1, 1, 1, 1, 1, 1}, 12000);
    case Kind::kClippedSquare: {
      std::vector<std::int16_t> s = harmonics(c.rate, 0.4, c.f0, {1}, 32767);
      for (std::int16_t &v : s) v = v >= 0 ? 32767 : -32768;
      return s;
    }
    /* 1% jitter: a multiple of the period can match better than the period. */
    case Kind::kJittered: return jittered(c.rate, 1.0, c.f0, 0.01, c.seed);
  }
  return {};
}

class PitchPeriodic : public testing::TestWithParam<PeriodicCase> {};

/* Every frame inside the sound is voiced, within the case's tolerance of f0
** (1%, never an octave off), and nearly periodic. */
TEST_P(PitchPeriodic, FindsTheFundamental) {
  const PeriodicCase &c = GetParam();
  std::vector<std::int16_t> s = periodic(c);
  PitchTrack t = pitch_track(s.data(), s.size(), c.rate);
  ASSERT_EQ(t.rate, c.rate);
  ASSERT_EQ(t.hop, std::lround(0.005 * c.rate));
  ASSERT_EQ(t.f0.size(), (s.size() - 1) / t.hop + 1);
  ASSERT_EQ(t.voicing.size(), t.f0.size());
  int checked = 0;
  for (std::size_t k = 0; k < t.f0.size(); ++k) {
    if (!inside(t, k, s.size())) continue;
    ++checked;
    ASSERT_GT(t.f0[k], 0.0f) << "frame " << k << " unvoiced";
    EXPECT_LT(std::fabs(t.f0[k] / c.f0 - 1.0), c.tolerance)
        << "frame " << k << ": " << t.f0[k] << " Hz";
    EXPECT_GE(t.voicing[k], c.min_voicing) << "frame " << k;
  }
  EXPECT_GT(checked, 60);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, PitchPeriodic,
    testing::Values(
        PeriodicCase{"pitch-100 sine 65 Hz at 16000", 16000, 65, Kind::kSine},
        PeriodicCase{"pitch-110 sine 220 Hz at 22050", 22050, 220, Kind::kSine},
        PeriodicCase{"pitch-120 sine 390 Hz at 44100", 44100, 390, Kind::kSine},
        PeriodicCase{"pitch-130 1/h series 98 Hz at 22050", 22050, 98, Kind::kFalling},
        PeriodicCase{"pitch-140 1/h series 151 Hz at 8000", 8000, 151, Kind::kFalling},
        PeriodicCase{"pitch-150 1/h series 300 Hz at 48000", 48000, 300, Kind::kFalling},
        PeriodicCase{"pitch-160 no fundamental 110 Hz at 22050", 22050, 110,
                     Kind::kMissingFundamental},
        PeriodicCase{"pitch-170 no fundamental 75 Hz at 16000", 16000, 75,
                     Kind::kMissingFundamental},
        PeriodicCase{"pitch-180 no fundamental 240 Hz at 44100", 44100, 240,
                     Kind::kMissingFundamental},
        PeriodicCase{"pitch-190 weak fundamental 130 Hz at 22050", 22050, 130,
                     Kind::kWeakFundamental},
        PeriodicCase{"pitch-200 weak fundamental 190 Hz at 96000", 96000, 190,
                     Kind::kWeakFundamental},
        PeriodicCase{"pitch-210 clipped square 200 Hz at 22050", 22050, 200, Kind::kClippedSquare},
        PeriodicCase{"pitch-220 1% jitter 120 Hz seed 1", 22050, 120, Kind::kJittered, 0.04, 0.65f,
                     1},
        PeriodicCase{"pitch-230 1% jitter 120 Hz seed 2", 22050, 120, Kind::kJittered, 0.04, 0.65f,
                     2},
        PeriodicCase{"pitch-240 1% jitter 200 Hz seed 3", 22050, 200, Kind::kJittered, 0.04, 0.65f,
                     3}));

/* ---- sounds without a pitch ---- */

struct AperiodicCase {
  const char *name;
  std::vector<std::int16_t> samples;
  float max_voicing;
};

void PrintTo(const AperiodicCase &c, std::ostream *os) { *os << c.name; }

std::vector<AperiodicCase> aperiodic_cases() {
  const int r = 22050;
  std::vector<std::int16_t> dither = noise(r, 0.5, 1.0, 9);
  std::vector<std::int16_t> loud = noise(r, 0.5, 30000, 10);
  return {
      {"unvoiced-100 silence", std::vector<std::int16_t>(r / 2, 0), 0.0f},
      {"unvoiced-110 dither below the silence floor", dither, 0.0f},
      {"unvoiced-120 white noise seed 1", noise(r, 0.5, 3000, 1), 0.5f},
      {"unvoiced-130 white noise seed 2", noise(r, 0.5, 3000, 2), 0.5f},
      {"unvoiced-140 low-passed noise", noise(r, 0.5, 3000, 3, 0.9), 0.5f},
      {"unvoiced-150 high-passed noise", noise(r, 0.5, 3000, 4, -0.9), 0.5f},
      {"unvoiced-160 clipping noise", loud, 0.5f},
  };
}

class PitchAperiodic : public testing::TestWithParam<AperiodicCase> {};

/* No frame is voiced; noise stays well below a voiced frame's periodicity
** and silence has none. */
TEST_P(PitchAperiodic, IsUnvoiced) {
  const AperiodicCase &c = GetParam();
  PitchTrack t = pitch_track(c.samples.data(), c.samples.size(), 22050);
  ASSERT_FALSE(t.f0.empty());
  for (std::size_t k = 0; k < t.f0.size(); ++k) {
    EXPECT_EQ(t.f0[k], 0.0f) << "frame " << k;
    EXPECT_LE(t.voicing[k], c.max_voicing) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, PitchAperiodic, testing::ValuesIn(aperiodic_cases()));

/* ---- boundaries and glides ---- */

class PitchBoundary : public testing::TestWithParam<int> {};

/* Voiced, noise of the same loudness, voiced again (0.3 s each): every
** frame more than two frames from a boundary has the voicing of its part. */
TEST_P(PitchBoundary, FoundWithinTwoFrames) {
  const int rate = GetParam();
  std::vector<std::int16_t> voiced = harmonics(rate, 0.3, 140, falling(8), 10000);
  std::vector<std::int16_t> s = joined(joined(voiced, noise(rate, 0.3, 3000, 5)), voiced);
  PitchTrack t = pitch_track(s.data(), s.size(), rate);
  const double b1 = voiced.size(), b2 = 2.0 * voiced.size(), margin = 2.0 * t.hop;
  for (std::size_t k = 0; k < t.f0.size(); ++k) {
    double at = static_cast<double>(k) * t.hop;
    if (!inside(t, k, s.size()) || std::fabs(at - b1) <= margin || std::fabs(at - b2) <= margin)
      continue;
    bool expect_voiced = at < b1 || at > b2;
    EXPECT_EQ(t.f0[k] > 0.0f, expect_voiced) << "frame " << k << " at sample " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchBoundary, testing::Values(16000, 22050, 44100));

struct GlideCase {
  const char *name;
  int rate;
  double f_start, semitones_per_second;
};

void PrintTo(const GlideCase &c, std::ostream *os) { *os << c.name; }

class PitchGlide : public testing::TestWithParam<GlideCase> {};

/* Every frame inside the glide follows the pitch at its centre within 1%. */
TEST_P(PitchGlide, Tracked) {
  const GlideCase &c = GetParam();
  std::vector<std::int16_t> s = glide(c.rate, 1.0, c.f_start, c.semitones_per_second, 12000);
  PitchTrack t = pitch_track(s.data(), s.size(), c.rate);
  for (std::size_t k = 0; k < t.f0.size(); ++k) {
    if (!inside(t, k, s.size())) continue;
    double want = glide_hz(c.rate, c.f_start, c.semitones_per_second, k * t.hop);
    ASSERT_GT(t.f0[k], 0.0f) << "frame " << k;
    EXPECT_LT(std::fabs(t.f0[k] / want - 1.0), 0.01)
        << "frame " << k << ": " << t.f0[k] << " for " << want;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Glides, PitchGlide,
    testing::Values(GlideCase{"glide-100 rising 100 Hz +16 st/s", 22050, 100, 16},
                    GlideCase{"glide-110 falling 350 Hz -24 st/s", 22050, 350, -24},
                    GlideCase{"glide-120 rising 70 Hz +30 st/s at 16000", 16000, 70, 30}));

/* ---- determinism and odd inputs ---- */

/* The same samples in another buffer give the same track, bit for bit. */
TEST(PitchTrack, SameInputSameTrack) {
  std::vector<std::int16_t> a =
      joined(glide(22050, 0.5, 120, 10, 9000), noise(22050, 0.2, 2000, 7));
  std::vector<std::int16_t> b = a;
  PitchTrack ta = pitch_track(a.data(), a.size(), 22050),
             tb = pitch_track(b.data(), b.size(), 22050);
  EXPECT_EQ(ta.hop, tb.hop);
  EXPECT_EQ(ta.f0, tb.f0);
  EXPECT_EQ(ta.voicing, tb.voicing);
}

struct OddCase {
  const char *name;
  std::vector<std::int16_t> samples;
  int rate;
  bool null_samples = false;
};

void PrintTo(const OddCase &c, std::ostream *os) { *os << c.name; }

std::vector<OddCase> odd_cases() {
  std::vector<std::int16_t> impulse(4000, 0), nyquist(3000), dc(3000, 32767);
  impulse[2000] = 32767;
  for (std::size_t i = 0; i < nyquist.size(); ++i) nyquist[i] = i % 2 ? 32767 : -32768;
  return {
      {"odd-100 no samples", {}, 22050, true},
      {"odd-110 one sample", {1234}, 22050},
      {"odd-120 shorter than a frame", harmonics(22050, 0.004, 200, {1}, 8000), 22050},
      {"odd-130 one impulse", impulse, 22050},
      {"odd-140 full-scale DC", dc, 22050},
      {"odd-150 full-scale Nyquist tone", nyquist, 22050},
      {"odd-160 lowest rate", harmonics(8000, 0.2, 100, {1}, 8000), 8000},
      {"odd-170 highest rate", harmonics(96000, 0.1, 100, {1}, 8000), 96000},
      {"odd-180 rate 0", dc, 0},
      {"odd-190 negative rate", dc, -22050},
      {"odd-200 rate below the range", dc, 7999},
      {"odd-210 rate above the range", dc, 96001},
      {"odd-220 largest int rate", dc, INT_MAX},
  };
}

class PitchOdd : public testing::TestWithParam<OddCase> {};

/* Never a crash; a rate outside the range gives no frames, any other input
** (n - 1) / hop + 1 frames of f0 0 or within the range and voicing 0..1. */
TEST_P(PitchOdd, GivesAConsistentTrack) {
  const OddCase &c = GetParam();
  const std::int16_t *p = c.null_samples ? nullptr : c.samples.data();
  PitchTrack t = pitch_track(p, c.samples.size(), c.rate);
  EXPECT_EQ(t.rate, c.rate);
  ASSERT_EQ(t.f0.size(), t.voicing.size());
  if (c.rate < kPitchMinRate || c.rate > kPitchMaxRate) {
    EXPECT_EQ(t.hop, 0);
    EXPECT_TRUE(t.f0.empty());
    return;
  }
  ASSERT_GT(t.hop, 0);
  std::size_t frames = c.samples.empty() ? 0 : (c.samples.size() - 1) / t.hop + 1;
  ASSERT_EQ(t.f0.size(), frames);
  for (std::size_t k = 0; k < frames; ++k) {
    EXPECT_TRUE(t.f0[k] == 0.0f || (t.f0[k] >= kPitchMinHz && t.f0[k] <= kPitchMaxHz)) << t.f0[k];
    EXPECT_TRUE(t.voicing[k] >= 0.0f && t.voicing[k] <= 1.0f) << t.voicing[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PitchOdd, testing::ValuesIn(odd_cases()));

/* The nearest frame: the earlier on a tie, the last past the end, none
** without frames. */
TEST(PitchTrack, FrameAtPosition) {
  PitchTrack t;
  t.rate = 22050;
  t.hop = 110;
  t.f0.assign(10, 0.0f);
  t.voicing.assign(10, 0.0f);
  const struct {
    std::size_t at;
    std::ptrdiff_t frame;
  } cases[] = {{0, 0}, {54, 0}, {55, 0}, {56, 1}, {110, 1}, {989, 9}, {990, 9}, {100000, 9}};
  for (const auto &c : cases) EXPECT_EQ(pitch_frame_at(t, c.at), c.frame) << "at " << c.at;
  t.f0.clear();
  EXPECT_EQ(pitch_frame_at(t, 0), -1);
}

}  // namespace
