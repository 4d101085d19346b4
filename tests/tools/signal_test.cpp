/*
** The voice builder's cut points and join frames on synthetic signals, and
** what the join costs make of the frames.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <thread>

#include "tests/tools/signal_fixtures.h"
#include "tools/voicebuild/signal.h"
#include "voxdb/costs.h"

namespace {

using namespace sigtest;

constexpr int kRate = 22050;

JoinFrame frame_of(const std::vector<std::int16_t> &s, std::size_t at, FrameSide side,
                   int rate = kRate) {
  PitchTrack t = pitch_track(s.data(), s.size(), rate);
  return join_frame(s.data(), s.size(), rate, t, at, side);
}

bool same_frame(const JoinFrame &a, const JoinFrame &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

/* ---- cut points ---- */

struct PulseCase {
  const char *name;
  int rate;
  double f0;
  int polarity;
  Pulse shape = Pulse::kResonant;
};

void PrintTo(const PulseCase &c, std::ostream *os) { *os << c.name; }

class CutPulses : public testing::TestWithParam<PulseCase> {};

/* Cuts asked for all over a pulse train land at one phase of the period
** (within a sample, the period not being a whole number of samples), in
** the quarter period before a pulse starts, and no more than half a period
** from where they were asked for. */
TEST_P(CutPulses, LandAtOnePhase) {
  const PulseCase &c = GetParam();
  std::vector<double> onsets;
  std::vector<std::int16_t> s = pulses(c.rate, 0.5, c.f0, c.polarity, &onsets, c.shape);
  PitchTrack t = pitch_track(s.data(), s.size(), c.rate);
  const double period = c.rate / c.f0;
  double low = 1e9, high = -1e9;
  for (std::size_t around = samples_of(0.05, c.rate); around + samples_of(0.05, c.rate) < s.size();
       around += 37) {
    std::size_t cut = cut_point(s.data(), s.size(), c.rate, t, around);
    EXPECT_LE(std::fabs(static_cast<double>(cut) - static_cast<double>(around)),
              std::round(period / 2))
        << "around " << around;
    /* The phase against the next pulse's start, in samples. */
    double phase = std::fmod(static_cast<double>(cut), period);
    if (phase > period / 2) phase -= period;
    low = std::min(low, phase), high = std::max(high, phase);
  }
  EXPECT_LE(high - low, 1.5) << "phases " << low << " .. " << high;
  EXPECT_LE(high, 0.0) << "cuts fall before the pulses start";
  EXPECT_GE(low, -period / 4) << "cuts fall just before the pulses start";
}

INSTANTIATE_TEST_SUITE_P(Pulses, CutPulses,
                         testing::Values(PulseCase{"cut-100 100 Hz", kRate, 100, 1},
                                         PulseCase{"cut-110 137 Hz", kRate, 137, 1},
                                         PulseCase{"cut-120 210 Hz", kRate, 210, 1},
                                         PulseCase{"cut-130 333 Hz", kRate, 333, 1},
                                         PulseCase{"cut-140 137 Hz upside down", kRate, 137, -1},
                                         PulseCase{"cut-142 one-sided 120 Hz", kRate, 120, 1,
                                                   Pulse::kOneSided},
                                         PulseCase{"cut-144 one-sided 180 Hz upside down", kRate,
                                                   180, -1, Pulse::kOneSided},
                                         PulseCase{"cut-150 118 Hz at 16000", 16000, 118, 1},
                                         PulseCase{"cut-160 163 Hz at 44100", 44100, 163, 1}));

/* In noise a cut lands on the nearest zero crossing (the first sample of
** the new sign; the earlier of two as near) within 2 ms; where there is
** none (silence), where it was asked. */
TEST(CutPoint, UnvoicedCutsAtAZeroCrossing) {
  std::vector<std::int16_t> s = noise(kRate, 0.3, 3000, 11);
  PitchTrack t = pitch_track(s.data(), s.size(), kRate);
  const double reach = 0.002 * kRate;
  for (std::size_t around = 1000; around < 6000; around += 97) {
    std::size_t cut = cut_point(s.data(), s.size(), kRate, t, around);
    ASSERT_GE(cut, 1u);
    EXPECT_NE(s[cut - 1] < 0, s[cut] < 0) << "around " << around;
    EXPECT_LE(std::fabs(static_cast<double>(cut) - static_cast<double>(around)), reach);
    std::size_t distance = cut > around ? cut - around : around - cut;
    for (std::size_t i = around - distance; i < around + distance; ++i)
      if (i != cut) {
        EXPECT_EQ(s[i - 1] < 0, s[i] < 0) << "a nearer crossing at " << i << " for " << around;
      }
  }
  std::vector<std::int16_t> quiet(4000, 0);
  PitchTrack tq = pitch_track(quiet.data(), quiet.size(), kRate);
  EXPECT_EQ(cut_point(quiet.data(), quiet.size(), kRate, tq, 1234), 1234u);
}

/* Positions past the end count as the end, no samples give 0, and a track
** of another rate is not read (the cut is taken as unvoiced). */
TEST(CutPoint, OddInputs) {
  std::vector<std::int16_t> s = harmonics(kRate, 0.2, 150, falling(6), 9000);
  PitchTrack t = pitch_track(s.data(), s.size(), kRate);
  EXPECT_LE(cut_point(s.data(), s.size(), kRate, t, s.size() + 5000), s.size());
  EXPECT_LE(cut_point(s.data(), s.size(), kRate, t, s.size()), s.size());
  EXPECT_LE(cut_point(s.data(), s.size(), kRate, t, 0), s.size());
  EXPECT_EQ(cut_point(nullptr, 0, kRate, t, 100), 0u);
  PitchTrack other = pitch_track(s.data(), s.size(), 16000);
  std::size_t cut = cut_point(s.data(), s.size(), kRate, other, 2000);
  EXPECT_NE(s[cut - 1] < 0, s[cut] < 0);
  std::vector<std::int16_t> one{5};
  PitchTrack t1 = pitch_track(one.data(), one.size(), kRate);
  EXPECT_LE(cut_point(one.data(), one.size(), kRate, t1, 0), 1u);
}

/* ---- join frames ---- */

/* The same sound in two recordings, at different places (whole frames
** apart) and with different sounds around it, gives the same frames byte
** for byte, and the join costs nothing. */
TEST(JoinFrame, EqualSoundsGiveEqualFrames) {
  std::vector<std::int16_t> sound = vowel(kRate, 0.3, 125, 12000, 21);
  std::vector<std::int16_t> a = joined(std::vector<std::int16_t>(110 * 20, 0), sound);
  std::vector<std::int16_t> b =
      joined(joined(noise(kRate, 0.1, 2000, 22),
                    std::vector<std::int16_t>(110 * 45 - samples_of(0.1, kRate), 0)),
             sound);
  b = joined(b, noise(kRate, 0.2, 5000, 23));
  for (FrameSide side : {FrameSide::kStart, FrameSide::kEnd}) {
    std::size_t middle = sound.size() / 2;
    JoinFrame fa = frame_of(a, 110 * 20 + middle, side), fb = frame_of(b, 110 * 45 + middle, side);
    EXPECT_TRUE(same_frame(fa, fb));
    EXPECT_EQ(join_cost_vowel(&fa, &fb, 1u << 20), 0);
  }
}

/* The frame does not depend on the thread that measures it or on what was
** measured before at another rate. */
TEST(JoinFrame, SameFrameInAnotherThread) {
  std::vector<std::int16_t> s = vowel(kRate, 0.3, 180, 10000, 31);
  JoinFrame here = frame_of(s, 3000, FrameSide::kStart);
  frame_of(harmonics(16000, 0.1, 100, {1}, 5000), 800, FrameSide::kEnd, 16000);
  JoinFrame again = frame_of(s, 3000, FrameSide::kStart), there{};
  std::thread worker([&] { there = frame_of(s, 3000, FrameSide::kStart); });
  worker.join();
  EXPECT_TRUE(same_frame(here, again));
  EXPECT_TRUE(same_frame(here, there));
}

struct GradeCase {
  const char *name;
  std::vector<std::int16_t> samples;
  bool voiced;
};

void PrintTo(const GradeCase &c, std::ostream *os) { *os << c.name; }

std::vector<GradeCase> grade_cases() {
  return {
      {"grade-100 vowel 110 Hz", vowel(kRate, 0.3, 110, 12000, 41), true},
      {"grade-110 vowel 220 Hz", vowel(kRate, 0.3, 220, 12000, 42), true},
      {"grade-120 quiet vowel 150 Hz", vowel(kRate, 0.3, 150, 600, 43), true},
      {"grade-130 white noise", noise(kRate, 0.3, 3000, 44), false},
      {"grade-140 low-passed noise", noise(kRate, 0.3, 3000, 45, 0.9), false},
      {"grade-150 high-passed noise", noise(kRate, 0.3, 3000, 46, -0.9), false},
      {"grade-160 silence", std::vector<std::int16_t>(samples_of(0.3, kRate), 0), false},
  };
}

class JoinGrade : public testing::TestWithParam<GradeCase> {};

/* Vowels grade at least 20 and noise and silence below 3, on both sides of
** a cut; so every join cost refuses a vowel's frame against a voiceless
** one and takes the vowel against itself. */
TEST_P(JoinGrade, VoicedAgainstVoicelessIsRefused) {
  const GradeCase &c = GetParam();
  const std::size_t at = c.samples.size() / 2;
  JoinFrame vowel_frame = frame_of(vowel(kRate, 0.3, 130, 10000, 47), at, FrameSide::kEnd);
  ASSERT_GE(vowel_frame.grade, 20);
  for (FrameSide side : {FrameSide::kStart, FrameSide::kEnd}) {
    JoinFrame f = frame_of(c.samples, at, side);
    EXPECT_GE(f.grade, 0);
    EXPECT_LE(f.grade, kJoinGradeMax);
    EXPECT_EQ(f.grade >= 20, c.voiced) << "grade " << f.grade;
    EXPECT_EQ(f.grade < 3, !c.voiced) << "grade " << f.grade;
    for (JoinCostFn cost :
         {join_cost_vowel, join_cost_r, join_cost_glide, join_cost_voiceless, join_cost_other}) {
      EXPECT_EQ(cost(&vowel_frame, &f, 500000) == JOIN_REFUSED, !c.voiced);
      EXPECT_LT(cost(&f, &f, 500000), JOIN_REFUSED);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, JoinGrade, testing::ValuesIn(grade_cases()));

/* param_a is the pitch in whole semitones above 50 Hz. */
TEST(JoinFrame, PitchInSemitonesAboveFifty) {
  for (int st : {4, 10, 17, 24, 30, 35}) {
    double hz = 50 * std::pow(2.0, st / 12.0);
    std::vector<std::int16_t> s = harmonics(kRate, 0.3, hz, falling(8), 10000);
    for (FrameSide side : {FrameSide::kStart, FrameSide::kEnd})
      EXPECT_EQ(frame_of(s, s.size() / 2, side).param_a, st) << st << " semitones, " << hz << " Hz";
  }
  std::vector<std::int16_t> hiss = noise(kRate, 0.3, 3000, 51);
  EXPECT_EQ(frame_of(hiss, hiss.size() / 2, FrameSide::kStart).param_a, 0);
  /* Three semitones apart is the first step the join cost counts. */
  JoinFrame low = frame_of(harmonics(kRate, 0.3, 100, falling(8), 10000), 3000, FrameSide::kEnd);
  JoinFrame high = frame_of(harmonics(kRate, 0.3, 100 * std::pow(2.0, 3 / 12.0), falling(8), 10000),
                            3000, FrameSide::kStart);
  EXPECT_EQ(high.param_a - low.param_a, 3);
}

/* param_b is the pitch's slope in semitones per second, within 3 of the
** truth on either side of the cut. */
TEST(JoinFrame, PitchSlopeInSemitonesPerSecond) {
  for (double slope : {-40.0, -12.0, 0.0, 12.0, 40.0}) {
    std::vector<std::int16_t> s = glide(kRate, 0.4, 120, slope, 10000);
    for (FrameSide side : {FrameSide::kStart, FrameSide::kEnd})
      EXPECT_NEAR(frame_of(s, s.size() / 2, side).param_b, slope, 3.0) << slope << " st/s";
  }
  std::vector<std::int16_t> hiss = noise(kRate, 0.3, 3000, 52);
  EXPECT_EQ(frame_of(hiss, hiss.size() / 2, FrameSide::kEnd).param_b, 0);
}

/* level is the RMS in sample units, so it grows in proportion. */
TEST(JoinFrame, LevelFollowsTheAmplitude) {
  const double rms_of_peak = 1.0 / std::sqrt(2.0);
  for (double peak : {500.0, 2000.0, 8000.0, 30000.0}) {
    std::vector<std::int16_t> s = harmonics(kRate, 0.2, 1000, {1}, peak);
    JoinFrame f = frame_of(s, 2000, FrameSide::kStart);
    EXPECT_NEAR(f.level, peak * rms_of_peak, 1.0 + 0.002 * peak) << "peak " << peak;
  }
  std::vector<std::int16_t> v = vowel(kRate, 0.3, 140, 4000, 61), louder = v;
  for (std::int16_t &x : louder) x = static_cast<std::int16_t>(x * 3);
  JoinFrame quiet_frame = frame_of(v, 3000, FrameSide::kEnd),
            loud_frame = frame_of(louder, 3000, FrameSide::kEnd);
  EXPECT_NEAR(static_cast<double>(loud_frame.level) / quiet_frame.level, 3.0, 0.01);
  std::vector<std::int16_t> clipped(4000);
  for (std::size_t i = 0; i < clipped.size(); ++i) clipped[i] = i % 50 < 25 ? 32767 : -32768;
  EXPECT_NEAR(frame_of(clipped, 2000, FrameSide::kStart).level, 32767.5, 1.0);
}

/* param_c orders spectra from falling to rising; white noise and silence
** are flat (kJoinTiltZero). */
TEST(JoinFrame, TiltOrdersSpectra) {
  auto tilt = [](const std::vector<std::int16_t> &s) {
    return static_cast<int>(frame_of(s, s.size() / 2, FrameSide::kStart).param_c);
  };
  const int low = tilt(noise(kRate, 0.3, 3000, 71, 0.95)), flat = tilt(noise(kRate, 0.3, 3000, 72));
  const int high = tilt(noise(kRate, 0.3, 3000, 73, -0.95));
  EXPECT_LT(low, flat);
  EXPECT_LT(flat, high);
  EXPECT_EQ(flat, kJoinTiltZero);
  EXPECT_EQ(tilt(std::vector<std::int16_t>(6000, 0)), kJoinTiltZero);
  /* A voiced sound with harmonics falling 12 dB per octave tilts well below
  ** one with flat harmonics. */
  std::vector<double> steep(40), even(40, 1.0);
  for (int h = 1; h <= 40; ++h) steep[h - 1] = 1.0 / (h * h);
  int steep_tilt = tilt(harmonics(kRate, 0.3, 120, steep, 10000));
  int even_tilt = tilt(harmonics(kRate, 0.3, 120, even, 10000));
  EXPECT_GE(even_tilt - steep_tilt, 2) << steep_tilt << " vs " << even_tilt;
}

/* A track made by hand, read as documented: grade from the frames' mean
** periodicity, param_a the semitones of their median pitch, param_b the
** slope without the octave slip. Frames every 110 samples; the cut at
** 4400 (frame 40), the start frame's window covers frames 40..45, its slope
** frames 40..48. */
TEST(JoinFrame, ReadsTheTrackAsDocumented) {
  std::vector<std::int16_t> s = noise(kRate, 0.4, 1000, 99);
  auto track_of = [](float voicing, float hz, double semitones_per_second) {
    PitchTrack t;
    t.rate = kRate;
    t.hop = 110;
    for (int k = 0; k < 80; ++k) {
      t.voicing.push_back(voicing);
      t.f0.push_back(hz <= 0
                         ? 0.0f
                         : static_cast<float>(hz * std::pow(2.0, semitones_per_second * (k - 40) *
                                                                     110.0 / kRate / 12.0)));
    }
    return t;
  };
  const struct {
    const char *name;
    float voicing;
    int grade;
  } grades[] = {{"track-100", 0.0f, 0},   {"track-110", 0.4f, 0},   {"track-120", 0.44f, 2},
                {"track-130", 0.46f, 3},  {"track-140", 0.75f, 19}, {"track-150", 0.77f, 20},
                {"track-160", 0.95f, 30}, {"track-170", 1.0f, 30}};
  for (const auto &g : grades) {
    PitchTrack t = track_of(g.voicing, 0.0f, 0.0);
    EXPECT_EQ(join_frame(s.data(), s.size(), kRate, t, 4400, FrameSide::kStart).grade, g.grade)
        << g.name;
  }
  /* 100 Hz: 12 semitones; 10 semitones per second, and one frame an octave
  ** high, gives the slope of the others. */
  PitchTrack t = track_of(0.9f, 100.0f, 10.0);
  JoinFrame clean = join_frame(s.data(), s.size(), kRate, t, 4400, FrameSide::kStart);
  EXPECT_EQ(clean.param_a, 12);
  EXPECT_EQ(clean.param_b, 10);
  t.f0[45] *= 2;
  EXPECT_EQ(join_frame(s.data(), s.size(), kRate, t, 4400, FrameSide::kStart).param_b, 10);
  /* The end frame looks at frames 35..39 and 32..39. */
  PitchTrack falling_track = track_of(0.9f, 200.0f, -30.0);
  JoinFrame end = join_frame(s.data(), s.size(), kRate, falling_track, 4400, FrameSide::kEnd);
  EXPECT_EQ(end.param_a, 24);
  EXPECT_EQ(end.param_b, -30);
  /* Fewer than half the frames voiced: no pitch and no slope. */
  for (int k = 40; k < 44; ++k) t.f0[k] = 0.0f;
  JoinFrame sparse = join_frame(s.data(), s.size(), kRate, t, 4400, FrameSide::kStart);
  EXPECT_EQ(sparse.param_a, 0);
  t.f0[45] = 0.0f, t.f0[46] = 0.0f;
  EXPECT_EQ(join_frame(s.data(), s.size(), kRate, t, 4400, FrameSide::kStart).param_b, 0);
}

/* The band nearest a tone is the loud one: tones an octave apart differ
** there and only little far away; a tone at a band's centre reads the
** documented level (its mean square in dB of full scale, 2 dB steps from
** -120 dB). */
TEST(JoinFrame, BandsOfTonesAnOctaveApart) {
  auto band_of = [](double hz) {
    int best = 0;
    for (int k = 1; k < kJoinBands; ++k)
      if (std::fabs(join_band_centre_hz(k, kRate) - hz) <
          std::fabs(join_band_centre_hz(best, kRate) - hz))
        best = k;
    return best;
  };
  for (double hz : {300.0, 600.0, 1200.0, 2400.0}) {
    JoinFrame lower = frame_of(harmonics(kRate, 0.2, hz, {1}, 8000), 2000, FrameSide::kStart);
    JoinFrame upper = frame_of(harmonics(kRate, 0.2, 2 * hz, {1}, 8000), 2000, FrameSide::kStart);
    int a = band_of(hz), b = band_of(2 * hz);
    ASSERT_NE(a, b);
    EXPECT_GE(lower.coeffs[a] - upper.coeffs[a], 10) << hz << " Hz, band " << a;
    EXPECT_GE(upper.coeffs[b] - lower.coeffs[b], 10) << hz << " Hz, band " << b;
    EXPECT_LE(std::abs(lower.coeffs[15] - upper.coeffs[15]), 2);
  }
  for (int k : {2, 7, 12}) {
    double hz = join_band_centre_hz(k, kRate);
    for (double peak : {20000.0, 2000.0, 200.0}) {
      JoinFrame f = frame_of(harmonics(kRate, 0.2, hz, {1}, peak), 2000, FrameSide::kEnd);
      double db = 20 * std::log10(peak / 32768.0) - 3.0103;
      EXPECT_NEAR(f.coeffs[k], (db - kJoinBandFloorDb) / kJoinBandStepDb, 1.0)
          << hz << " Hz, peak " << peak;
    }
  }
}

/* A frame looks only at its unit's side: silence, then a vowel, cut at
** the change. */
TEST(JoinFrame, LooksAtTheUnitsSide) {
  std::vector<std::int16_t> s =
      joined(std::vector<std::int16_t>(4400, 0), vowel(kRate, 0.2, 140, 9000, 81));
  JoinFrame start = frame_of(s, 4400, FrameSide::kStart), end = frame_of(s, 4400, FrameSide::kEnd);
  EXPECT_GT(start.level, 1000);
  EXPECT_EQ(end.level, 0);
  for (int k = 0; k < kJoinBands; ++k) EXPECT_EQ(end.coeffs[k], 0) << "band " << k;
  EXPECT_GT(start.coeffs[3], 30);
  /* Across the cut: half silence, half the vowel's onset, so its level
  ** lies well between (below the vowel's over the square root of two), and
  ** the same frame serves both units that meet there. */
  JoinFrame across = frame_of(s, 4400, FrameSide::kAcross);
  EXPECT_GT(across.level, start.level * 0.4);
  EXPECT_LT(across.level, start.level * 0.8);
  EXPECT_TRUE(same_frame(across, frame_of(s, 4400, FrameSide::kAcross)));
  EXPECT_FALSE(same_frame(across, start));
}

/* Never a crash: no samples, cuts at or past the ends, a track of another
** rate or of another signal, a rate outside the range. */
TEST(JoinFrame, OddInputs) {
  std::vector<std::int16_t> s = vowel(kRate, 0.2, 140, 9000, 91);
  PitchTrack t = pitch_track(s.data(), s.size(), kRate);
  PitchTrack empty;
  JoinFrame zero{};
  EXPECT_TRUE(same_frame(join_frame(nullptr, 0, kRate, empty, 0, FrameSide::kStart),
                         frame_of({}, 0, FrameSide::kEnd)));
  EXPECT_EQ(join_frame(nullptr, 0, kRate, empty, 0, FrameSide::kStart).level, 0);
  JoinFrame past = join_frame(s.data(), s.size(), kRate, t, s.size() + 100000, FrameSide::kStart);
  EXPECT_EQ(past.level, 0);
  JoinFrame first = join_frame(s.data(), s.size(), kRate, t, 0, FrameSide::kEnd);
  EXPECT_EQ(first.level, 0);
  JoinFrame last = join_frame(s.data(), s.size(), kRate, t, s.size(), FrameSide::kEnd);
  EXPECT_GT(last.level, 1000);
  EXPECT_GE(last.grade, 20);
  /* A track of another rate: only the track's measures are left out. */
  PitchTrack other = pitch_track(s.data(), s.size(), 16000);
  JoinFrame blind = join_frame(s.data(), s.size(), kRate, other, 2000, FrameSide::kStart);
  JoinFrame seeing = join_frame(s.data(), s.size(), kRate, t, 2000, FrameSide::kStart);
  EXPECT_EQ(blind.grade, 0);
  EXPECT_EQ(blind.param_a, 0);
  EXPECT_EQ(blind.param_b, 0);
  EXPECT_EQ(blind.level, seeing.level);
  EXPECT_EQ(std::memcmp(blind.coeffs, seeing.coeffs, sizeof blind.coeffs), 0);
  /* A track of a shorter signal ends early; the frame still measures. */
  PitchTrack shorter = pitch_track(s.data(), 500, kRate);
  JoinFrame late = join_frame(s.data(), s.size(), kRate, shorter, 3000, FrameSide::kStart);
  EXPECT_EQ(late.level, join_frame(s.data(), s.size(), kRate, t, 3000, FrameSide::kStart).level);
  for (int rate : {0, -1, 7999, 96001})
    EXPECT_TRUE(same_frame(join_frame(s.data(), s.size(), rate, t, 2000, FrameSide::kStart), zero))
        << rate;
}

}  // namespace
