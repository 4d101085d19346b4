/*
** Prosody on the joined signal: rate and pitch, volume and its limiter,
** the output rate, regions with their seams, and the position map, measured
** on tones and noise built here.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/prosody.h"

namespace {

// Several expected values are tied to this rate, so changing it breaks them: 0.1 s is 2205 samples
// here, which is why the order-3 refusal further down names sample 2206.
constexpr int kVoiceRate = 22050;
using Signal = std::vector<std::int16_t>;

// The phase starts at zero on each call, so tones placed end to end join smoothly only when the
// first holds whole periods. Half a second of 200 Hz is 11025 samples, exactly 100 periods, which
// the limiter test relies on. An amplitude of 1.0 peaks at 32767 and still fits the sample type.
Signal sine(double hz, double seconds, double amplitude, int rate = kVoiceRate) {
  Signal s(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(std::lrint(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return s;
}

/* Deterministic white noise, uniform in +-amplitude of full scale. */
Signal noise(double seconds, double amplitude, std::uint32_t seed) {
  Signal s(static_cast<std::size_t>(seconds * kVoiceRate));
  for (std::int16_t &x : s) {
    // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same samples on every
    // platform.
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which divided by 2^24 lie in [0, 1) and then map to [-1,
    // 1). The lowest value at full amplitude is therefore -32767, never -32768.
    double u = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    x = static_cast<std::int16_t>(std::lrint(u * amplitude * 32767.0));
  }
  return s;
}

// The parentheses matter: with braces the two arguments would be taken as a list of sample values,
// not as a count and a fill value.
Signal silence(double seconds) { return Signal(static_cast<std::size_t>(seconds * kVoiceRate), 0); }

Signal concat(std::initializer_list<Signal> parts) {
  Signal s;
  for (const Signal &p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

/* One stream: opened, the sentences processed in turn, finished. */
struct Output {
  // The output of the whole stream, sentence after sentence, followed by whatever finishing adds.
  Signal out;
  // One map per sentence, in order. Their positions count from the start of the stream, not of the
  // sentence.
  std::vector<ProsodyMap> maps;
  std::string error;
};

// A sentence without an entry in regions is processed with an empty list, so callers may pass {}
// for all of them. An output_rate of 0 keeps the voice's rate.
Output run(const std::vector<Signal> &sentences, const std::vector<std::vector<ProsodyRegion>> &regions,
        int output_rate = 0) {
  Output r;
  ProsodyStream *st = prosody_open(kVoiceRate, output_rate, &r.error);
  EXPECT_NE(st, nullptr) << r.error;
  // The function returns a value, so a fatal gtest assertion cannot be used here; the null stream
  // is reported above and then left by hand.
  if (st == nullptr) return r;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    ProsodyMap map;
    EXPECT_TRUE(prosody_process(st, sentences[i].data(), sentences[i].size(),
                                i < regions.size() ? regions[i] : std::vector<ProsodyRegion>{}, &r.out, &map,
                                &r.error))
        << r.error;
    r.maps.push_back(map);
  }
  // Finishing must come after the last sentence and before the lengths are measured, since it may
  // still append samples to the output.
  prosody_finish(st, &r.out);
  prosody_close(st);
  return r;
}

// The single region starts at sample 0 because a region list that starts anywhere else is refused.
Output run_one(const Signal &s, const ProsodySettings &settings, int output_rate = 0) {
  return run({s}, {{ProsodyRegion{0, settings}}}, output_rate);
}

/* The frequency of the upward zero crossings in [from, to), interpolated
** between samples. */
double crossing_hz(const Signal &s, std::size_t from, std::size_t to, int rate) {
  // Crossing times are never negative, so -1 can mark that none has been found yet.
  double first = -1, last = -1;
  int count = 0;
  // Starts at 1 at the earliest, because each step looks back at the sample before.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      // The straight line between the two samples gives the fraction. From -30 to 10 it is -30 /
      // -40 = 0.75, so the crossing lies three quarters of the way to sample i. The divisor cannot
      // be zero, as the first sample is below zero and the second is not.
      double t = static_cast<double>(i - 1) + s[i - 1] / static_cast<double>(s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  // N crossings enclose N - 1 periods. With fewer than two there is no period to measure, and the
  // 0 returned fails the callers' frequency checks.
  return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

// The caller must pass from < to <= s.size(): nothing is checked here, and an empty range would
// divide zero by zero.
double rms(const Signal &s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

int peak(const Signal &s) {
  int p = 0;
  // Widened to int before taking the magnitude, so that -32768 gives 32768, which a 16-bit sample
  // cannot hold.
  for (std::int16_t x : s) p = std::max(p, std::abs(static_cast<int>(x)));
  return p;
}

/* The first and one past the last sample louder than threshold. */
std::pair<std::size_t, std::size_t> sounding(const Signal &s, int threshold) {
  // If no sample is louder, the result is {size, 0}. For a signal that isn't empty, to - from then
  // wraps to a huge unsigned number, so a silent output fails the duration checks instead of
  // passing them.
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(static_cast<int>(s[i])) > threshold) {
      first = std::min(first, i);
      last = i + 1;
    }
  return {first, last};
}

/* The amplitude of the component at hz over s[from, to) (Goertzel). */
double amplitude_at(const Signal &s, std::size_t from, std::size_t to, double hz, int rate) {
  // Only the last two filter states are kept. The result is exact when the range holds whole
  // periods of the tones in it; otherwise a strong tone leaks into the reading at other
  // frequencies.
  double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Rounding can leave a tiny negative power, which would make the root not a number. Scaling by 2
  // / N turns the magnitude into the peak amplitude of a sine.
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

TEST(Prosody, RateChangesLengthAndKeepsPitch) {
  struct Case {
    const char *name;
    double rate;
  } const cases[] = {{"rate-1 twice as fast", 2.0}, {"rate-2 half as fast", 0.5},
                     {"rate-3 slowest", 0.25},      {"rate-4 fastest", 4.0}};
  /* A tone and a noise burst, each between stretches of silence. */
  const Signal tone = concat({silence(0.2), sine(200, 1.0, 0.5), silence(0.2)});
  const Signal hiss = concat({silence(0.2), noise(1.0, 0.5, 7), silence(0.2)});
  for (const Case &c : cases) {
    Output t = run_one(tone, {c.rate, 0, 1});
    Output h = run_one(hiss, {c.rate, 0, 1});
    // The tone is 4410 + 22050 + 4410 = 30870 samples, so twice as fast gives 15435 and a quarter
    // of the speed gives 123480.
    double want = static_cast<double>(tone.size()) / c.rate;
    EXPECT_NEAR(static_cast<double>(t.out.size()), want, 1.0) << c.name;
    EXPECT_NEAR(static_cast<double>(h.out.size()), want, 1.0) << c.name;
    /* How long the burst sounds, not just the buffer's length. */
    for (const Output *r : {&t, &h}) {
      // The threshold of 1000 is well below the burst's peak of about 16383, so the edges are
      // found within a few samples. At rate 2 the burst should last 11025 samples, give or take 5
      // percent.
      auto [from, to] = sounding(r->out, 1000);
      EXPECT_NEAR(static_cast<double>(to - from), kVoiceRate / c.rate, 0.05 * kVoiceRate / c.rate) << c.name;
    }
    auto [from, to] = sounding(t.out, 1000);
    // A tenth is cut from each end of the sounding part, so that effects at the onset and the end
    // do not disturb the measured pitch.
    EXPECT_NEAR(crossing_hz(t.out, from + (to - from) / 10, to - (to - from) / 10, kVoiceRate), 200.0, 2.0)
        << c.name;
  }
}

TEST(Prosody, PitchShiftsFrequencyAndKeepsLength) {
  struct Case {
    const char *name;
    double semitones, rate;
  } const cases[] = {
      {"pitch-1 an octave up", 12, 1}, {"pitch-2 an octave down", -12, 1}, {"pitch-3 a fifth up", 7, 1},
      {"pitch-4 small step down", -2, 1}, {"pitch-5 with rate", 12, 2},
  };
  const Signal tone = concat({silence(0.1), sine(150, 1.0, 0.5), silence(0.1)});
  for (const Case &c : cases) {
    Output r = run_one(tone, {c.rate, c.semitones, 1});
    // Pitch must not enter the expected length; only the rate divides it.
    double want_len = static_cast<double>(tone.size()) / c.rate;
    EXPECT_NEAR(static_cast<double>(r.out.size()), want_len, 0.05 * want_len) << c.name;
    auto [from, to] = sounding(r.out, 1000);
    EXPECT_NEAR(static_cast<double>(to - from), kVoiceRate / c.rate, 0.05 * kVoiceRate / c.rate) << c.name;
    // Twelve semitones double the frequency: 150 Hz becomes 300 Hz an octave up and 75 Hz an
    // octave down, while 7 semitones give about 224.7 Hz. Rate has no part in this, so pitch-5
    // expects 300 Hz as well.
    double want_hz = 150.0 * std::pow(2.0, c.semitones / 12.0);
    EXPECT_NEAR(crossing_hz(r.out, from + (to - from) / 10, to - (to - from) / 10, kVoiceRate), want_hz,
                0.02 * want_hz)
        << c.name;
  }
}

TEST(Prosody, VolumeScalesQuietSignals) {
  struct Case {
    const char *name;
    double volume;
  } const cases[] = {{"volume-1 double", 2.0}, {"volume-2 half", 0.5}, {"volume-3 four times", 4.0},
                     {"volume-4 silent", 0.0}};
  // At 0.05 of full scale, even four times the volume peaks at 0.2, far below the limiter's level,
  // so the gain measured is the plain volume.
  const Signal quiet = sine(300, 0.5, 0.05);
  const Signal hiss = noise(0.5, 0.05, 3);
  for (const Case &c : cases) {
    for (const Signal *s : {&quiet, &hiss}) {
      Output r = run_one(*s, {1, 0, c.volume});
      ASSERT_EQ(r.out.size(), s->size()) << c.name;
      // The tolerance is taken from the input's level, not from the expected one, so that it does
      // not shrink to zero in the silent case.
      EXPECT_NEAR(rms(r.out, 0, r.out.size()), c.volume * rms(*s, 0, s->size()), 0.01 * rms(*s, 0, s->size()))
          << c.name;
    }
  }
}

/* A loud tone turned up is held below full scale by a gain that follows
** the level, not by clipping: the tone keeps its shape (no third harmonic
** that clipped tops would make), and a stretch of quiet signal after it
** comes back to its full gain. */
TEST(Prosody, LimiterKeepsPeaksBelowFullScaleWithoutClipping) {
  const double level = 32768 * std::pow(10.0, -1.0 / 20.0); /* -1 dB of full scale */
  struct Case {
    const char *name;
    // Amplitude times volume is what the limiter has to hold down: 3.6 times full scale in limit-1
    // and limit-4, 2.0 in limit-2 and 2.4 in limit-3.
    double amplitude, volume, rate;
    int output_rate;
  } const cases[] = {
      {"limit-1 loud tone turned up", 0.9, 4.0, 1.0, 0},
      {"limit-2 full scale doubled", 1.0, 2.0, 1.0, 0},
      {"limit-3 stretched and turned up", 0.8, 3.0, 1.5, 0},
      {"limit-4 resampled as well", 0.9, 4.0, 1.0, 48000},
  };
  for (const Case &c : cases) {
    const int rate = c.output_rate;
    // The second half reaches at most 0.05 * 4 = 0.2 of full scale once turned up, so it needs no
    // limiting and shows whether the gain has recovered.
    Signal in = concat({sine(200, 0.5, c.amplitude), sine(200, 0.5, 0.05)});
    Output r = run_one(in, {c.rate, 0, c.volume}, rate);
    const int out_rate = rate != 0 ? rate : kVoiceRate;
    // Both halves are stretched and resampled alike, so the change from loud to quiet stays at the
    // middle of the output.
    const std::size_t half = r.out.size() / 2;
    // When the output is resampled the peak may exceed the level by 2 percent, as values
    // interpolated between samples can rise above them. Otherwise only one step of rounding is
    // allowed.
    EXPECT_LE(peak(r.out), static_cast<int>(level * (rate != 0 ? 1.02 : 1.0)) + 1) << c.name;
    /* Third harmonic of the loud half: clipping gives about -10 dB. */
    double fundamental = amplitude_at(r.out, half / 5, half * 4 / 5, 200, out_rate);
    // The window from one fifth to four fifths of the loud half skips the attack and the change to
    // quiet. It also holds whole periods, 6615 samples or 60 periods of 200 Hz in limit-1, so the
    // fundamental does not leak into this reading.
    double third = amplitude_at(r.out, half / 5, half * 4 / 5, 600, out_rate);
    // Guards the other side: a limiter that simply turned the tone far down would pass the peak
    // and harmonic checks.
    EXPECT_GT(fundamental, 0.8 * level) << c.name;
    EXPECT_LT(third, fundamental * 0.01) << c.name; /* -40 dB */
    /* The quiet half, after the release, has its full gain. */
    double quiet_want = 0.05 * 32767 * c.volume / std::sqrt(2.0);
    // Measured from three quarters to 95 percent of the output, which leaves the gain half of the
    // quiet part to recover and keeps clear of the end.
    EXPECT_NEAR(rms(r.out, half + half / 2, r.out.size() - half / 10), quiet_want, 0.03 * quiet_want) << c.name;
  }
}

TEST(Prosody, ResamplesToTheOutputRate) {
  const Signal tone = sine(440, 1.0, 0.5);
  for (int rate : {8000, 16000, 44100, 48000}) {
    Output r = run_one(tone, {}, rate);
    // The tone lasts one second, so the expected length equals the output rate itself.
    double want = static_cast<double>(tone.size()) * rate / kVoiceRate;
    EXPECT_NEAR(static_cast<double>(r.out.size()), want, 1.0) << rate;
    EXPECT_NEAR(crossing_hz(r.out, r.out.size() / 10, r.out.size() * 9 / 10, rate), 440.0, 0.5) << rate;
    EXPECT_NEAR(rms(r.out, r.out.size() / 10, r.out.size() * 9 / 10), rms(tone, 0, tone.size()),
                0.01 * rms(tone, 0, tone.size()))
        << rate;
  }
}

/* The resampler runs on from sentence to sentence: a tone cut into two
** sentences comes out as the whole tone does, and the second sentence's map
** starts where the first ended. */
TEST(Prosody, SentencesJoinSeamlesslyAtTheOutputRate) {
  const Signal tone = sine(440, 1.0, 0.5);
  // The cut falls inside a period of the tone and between two output samples: at 16000 Hz it lies
  // at about 7261.3. A resampler that started afresh for the second sentence would shift the phase
  // or change the length.
  const Signal first(tone.begin(), tone.begin() + 10007), second(tone.begin() + 10007, tone.end());
  for (int rate : {16000, 48000}) {
    Output whole = run({tone}, {}, rate);
    Output cut = run({first, second}, {}, rate);
    ASSERT_EQ(cut.out.size(), whole.out.size()) << rate;
    int worst = 0;
    for (std::size_t i = 0; i < whole.out.size(); ++i)
      worst = std::max(worst, std::abs(whole.out[i] - cut.out[i]));
    // A difference of one step is allowed for rounding.
    EXPECT_LE(worst, 1) << rate;
    // The position is the rounded place of the cut in the whole stream, 7261 at 16000 Hz and 21784
    // at 48000 Hz, not 0.
    EXPECT_EQ(prosody_position(cut.maps[1], 0), static_cast<std::uint64_t>(std::llround(10007.0 * rate / kVoiceRate)))
        << rate;
    EXPECT_EQ(prosody_position(cut.maps[1], second.size()), whole.out.size()) << rate;
  }
}

TEST(Prosody, IdentityPassesBitExactly) {
  // Full-scale noise lies above the level the limiter holds, so this also requires that unchanged
  // settings leave the limiter out.
  Signal s = noise(0.3, 1.0, 11);
  // The noise itself never reaches -32768, so it is set by hand; it is the one value whose
  // negation does not fit the sample type.
  s[5] = std::numeric_limits<std::int16_t>::min();
  s[6] = std::numeric_limits<std::int16_t>::max();
  // The last way has two regions starting at 1000 and one starting at the signal's end. Both make
  // empty regions, which are allowed and must leave no trace, not even a crossfade.
  const std::vector<std::vector<ProsodyRegion>> ways = {
      {},
      {ProsodyRegion{0, {}}},
      {ProsodyRegion{0, {}}, ProsodyRegion{1000, {}}, ProsodyRegion{1000, {}}, ProsodyRegion{s.size(), {}}},
  };
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Output r = run({s, s}, {ways[i], ways[i]});
    EXPECT_EQ(r.out, concat({s, s})) << "way " << i;
    ASSERT_EQ(r.maps.size(), 2u);
    EXPECT_EQ(prosody_position(r.maps[0], 1234), 1234u) << "way " << i;
    EXPECT_EQ(prosody_position(r.maps[1], 1234), s.size() + 1234) << "way " << i;
  }
}

/* Two regions, the second twice as fast: lengths add, the map puts the seam
** where the first region's output ends, and the sound that starts the
** second region starts there. */
TEST(Prosody, RegionsAddTheirLengthsAndMapTheSeam) {
  const Signal first = silence(0.5), second = sine(200, 0.8, 0.5);
  const Signal s = concat({first, second});
  const std::size_t seam = first.size();
  struct Case {
    const char *name;
    double rate1, rate2;
    int output_rate;
  } const cases[] = {
      {"regions-1 then twice as fast", 1, 2, 0},
      {"regions-2 then half as fast", 1, 0.5, 0},
      {"regions-3 fast then slow", 2, 0.5, 0},
      {"regions-4 resampled", 1, 2, 48000},
  };
  for (const Case &c : cases) {
    Output r = run({s}, {{ProsodyRegion{0, {c.rate1, 0, 1}}, ProsodyRegion{seam, {c.rate2, 0, 1}}}}, c.output_rate);
    const double ratio = c.output_rate != 0 ? static_cast<double>(c.output_rate) / kVoiceRate : 1.0;
    // In regions-3 the first part is 11025 / 2 = 5512.5 samples and the seam is expected at 5513.
    const double at_seam = std::round(seam / c.rate1) * ratio;
    // The exact lengths are added before rounding, so fractions do not pile up from region to
    // region: regions-3 gives 5512.5 + 35280 = 40792.5, rounded to 40793. The ratio to the output
    // rate is applied last.
    const double total = std::round(seam / c.rate1 + second.size() / c.rate2) * ratio;
    EXPECT_NEAR(static_cast<double>(r.out.size()), total, 1.0) << c.name;
    const ProsodyMap &map = r.maps[0];
    EXPECT_NEAR(static_cast<double>(prosody_position(map, seam)), at_seam, 1.0) << c.name;
    EXPECT_NEAR(static_cast<double>(prosody_position(map, s.size())), total, 1.0) << c.name;
    // Within a region the map is a straight line: half the region's input lands at half its
    // output.
    EXPECT_NEAR(static_cast<double>(prosody_position(map, seam / 2)), (seam / 2) / c.rate1 * ratio, 1.0) << c.name;
    EXPECT_NEAR(static_cast<double>(prosody_position(map, seam + second.size() / 2)),
                at_seam + (second.size() / 2) / c.rate2 * ratio, 1.0)
        << c.name;
    /* The tone starts at the seam, give or take the crossfade and the
    ** stretching's sequence. */
    auto [from, to] = sounding(r.out, 1000);
    EXPECT_NEAR(static_cast<double>(from), at_seam, 0.03 * kVoiceRate * ratio) << c.name;
    EXPECT_NEAR(static_cast<double>(to), total, 0.03 * kVoiceRate * ratio) << c.name;
  }
}

/* Where a tone's onset inside a stretched region is heard, against where
** the map puts it; the bounds are what the header promises. */
TEST(Prosody, OnsetsLandNearTheirMappedPlace) {
  struct Case {
    const char *name;
    // The bounds are how far before and after its mapped place the onset may be heard, in
    // milliseconds.
    double rate, pitch, early_ms, late_ms;
  } const cases[] = {
      {"onset-1 faster", 2, 0, 0, 30},     {"onset-2 fastest", 4, 0, 0, 30},
      {"onset-3 a little faster", 1.25, 0, 0, 30}, {"onset-4 slower", 0.8, 0, 30, 0},
      {"onset-5 half as fast", 0.5, 0, 30, 0},      {"onset-6 slowest", 0.25, 0, 90, 0},
      {"onset-7 pitch up", 1, 12, 30, 0},           {"onset-8 pitch down", 1, -12, 0, 30},
      {"onset-9 slow and up", 0.5, 12, 90, 0},      {"onset-10 fast and down", 2, -12, 0, 30},
  };
  for (const Case &c : cases) {
    // Several onset times are tried because the error depends on where the onset falls within the
    // stretching's sequences.
    for (double at : {0.31, 0.4, 0.47, 0.55}) {
      // The noise peaks near 66, far below the threshold of 3000 used to find the onset, so only
      // the tone can trigger it.
      const Signal s = concat({noise(at, 0.002, 5), sine(180, 0.4, 0.5)});
      Output r = run_one(s, {c.rate, c.pitch, 1});
      std::size_t onset = static_cast<std::size_t>(at * kVoiceRate);
      double mapped = static_cast<double>(prosody_position(r.maps[0], onset));
      double heard = static_cast<double>(sounding(r.out, 3000).first);
      // Positive means heard later than mapped. The extra millisecond allowed on each side covers
      // the short climb of the tone to the threshold, about 0.16 ms at 180 Hz.
      double ms = (heard - mapped) * 1000.0 / kVoiceRate;
      EXPECT_GE(ms, -c.early_ms - 1) << c.name << " at " << at;
      EXPECT_LE(ms, c.late_ms + 1) << c.name << " at " << at;
    }
  }
}

/* A seam between regions of different rates is crossfaded: the output
** moves no faster than the tone itself can, where a butt joint of two
** phases would jump. */
TEST(Prosody, RegionSeamsAreCrossfaded) {
  const double amplitude = 0.5;
  const Signal s = sine(200, 1.0, amplitude);
  // The steepest slope of a sine is its amplitude times its angle per sample, here about 934 steps
  // from one sample to the next. A butt joint could jump by up to twice the amplitude, about
  // 32767.
  const double max_step = 2 * std::numbers::pi * 200 / kVoiceRate * amplitude * 32767;
  struct Case {
    const char *name;
    ProsodySettings a, b;
  } const cases[] = {
      {"seam-1 rate", {1, 0, 1}, {1.7, 0, 1}},
      {"seam-2 volume", {1, 0, 1}, {1, 0, 0.2}},
      {"seam-3 pitch", {1, 0, 1}, {1, 3, 1}},
  };
  for (const Case &c : cases) {
    // A period is 110.25 samples, so these seams fall at about 0.36, 0.85 and 0.26 of a period. A
    // joint that happened to match at one phase would show at another.
    for (std::size_t seam : {5001u, 5055u, 5100u}) {
      Output r = run({s}, {{ProsodyRegion{0, c.a}, ProsodyRegion{seam, c.b}}});
      std::size_t at = prosody_position(r.maps[0], seam);
      double worst = 0;
      // The window reaches 400 samples to both sides of the mapped seam. The seams lie far enough
      // from both ends of the output that neither index leaves it.
      for (std::size_t i = at - 400; i < at + 400; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(r.out[i + 1]) - r.out[i]));
      // Raising the pitch steepens the tone in proportion, so three semitones allow 1.19 times the
      // step. The 15 percent on top is for the crossfade itself.
      EXPECT_LE(worst, 1.15 * max_step * (c.b.pitch != 0 ? std::pow(2.0, c.b.pitch / 12) : 1.0))
          << c.name << " seam " << seam;
    }
  }
}

TEST(Prosody, OutOfRangeIsTheCallersError) {
  struct Case {
    const char *name;
    ProsodySettings s;
    const char *error;
  } const cases[] = {
      {"range-1 rate too slow", {0.2, 0, 1}, "rate 0.2 is outside 0.25..4"},
      {"range-2 rate too fast", {4.5, 0, 1}, "rate 4.5 is outside 0.25..4"},
      {"range-3 pitch too high", {1, 12.5, 1}, "pitch 12.5 semitones is outside -12..12"},
      {"range-4 pitch too low", {1, -13, 1}, "pitch -13 semitones is outside -12..12"},
      {"range-5 negative volume", {1, 0, -0.1}, "volume -0.1 is outside 0..4"},
      {"range-6 volume too loud", {1, 0, 5}, "volume 5 is outside 0..4"},
      {"range-7 not a number", {std::nan(""), 0, 1}, "rate nan is outside"},
  };
  const Signal s = sine(200, 0.1, 0.5);
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(prosody_check(c.s, &error)) << c.name;
    // Only the start of the message is compared, so its ending may vary.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    ProsodyStream *st = prosody_open(kVoiceRate, 0, &error);
    Signal out;
    ProsodyMap map;
    // The first region is valid and the second is not, so the settings of all regions must be
    // checked before anything is written.
    EXPECT_FALSE(prosody_process(st, s.data(), s.size(), {ProsodyRegion{0, {}}, ProsodyRegion{100, c.s}}, &out,
                                 &map, &error))
        << c.name;
    EXPECT_EQ(error.rfind(std::string("region 1: ") + c.error, 0), 0u) << c.name << ": " << error;
    EXPECT_TRUE(out.empty()) << c.name;
    /* The stream is as it was: the next sentence starts at 0. */
    EXPECT_TRUE(prosody_process(st, s.data(), s.size(), {}, &out, &map, &error)) << error;
    EXPECT_EQ(prosody_position(map, 0), 0u) << c.name;
    prosody_close(st);
  }
  // Both ends of each range are valid.
  for (ProsodySettings ok : {ProsodySettings{0.25, -12, 0}, ProsodySettings{4, 12, 4}}) {
    std::string error;
    EXPECT_TRUE(prosody_check(ok, &error)) << error;
  }
}

TEST(Prosody, RegionsOutOfOrderAndBadRatesAreRefused) {
  const Signal s = sine(200, 0.1, 0.5);
  struct Case {
    const char *name;
    std::vector<ProsodyRegion> regions;
    const char *error;
  } const cases[] = {
      {"order-1 not from 0", {ProsodyRegion{10, {}}}, "region 0 starts at sample 10, not at 0"},
      {"order-2 backwards", {ProsodyRegion{0, {}}, ProsodyRegion{500, {}}, ProsodyRegion{400, {}}},
       "region 2 starts at sample 400, out of order or past the signal's end"},
      {"order-3 past the end", {ProsodyRegion{0, {}}, ProsodyRegion{s.size() + 1, {}}},
       "region 1 starts at sample 2206, out of order or past the signal's end"},
  };
  for (const Case &c : cases) {
    std::string error;
    ProsodyStream *st = prosody_open(kVoiceRate, 0, &error);
    Signal out;
    EXPECT_FALSE(prosody_process(st, s.data(), s.size(), c.regions, &out, nullptr, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    prosody_close(st);
  }
  // One rate below the range, one above and one negative; of the values outside the range only 0
  // is accepted, as the request to keep the voice's rate.
  for (int bad : {4000, 200000, -1}) {
    std::string error;
    EXPECT_EQ(prosody_open(kVoiceRate, bad, &error), nullptr) << bad;
    EXPECT_NE(error.find("is outside 8000..192000 Hz"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(prosody_open(0, 16000, &error), nullptr);
  ProsodyStream *st = prosody_open(kVoiceRate, 16000, &error);
  Signal out;
  prosody_finish(st, &out);
  // Finishing twice is allowed, but after finishing no further sentence is accepted.
  prosody_finish(st, &out);
  EXPECT_FALSE(prosody_process(st, s.data(), s.size(), {}, &out, nullptr, &error));
  EXPECT_EQ(error, "the prosody stream has already finished");
  prosody_close(st);
}

/* Regions far shorter than a crossfade or a stretching sequence, and empty
** sentences, still give their exact lengths. */
TEST(Prosody, TinyRegionsKeepTheirLengths) {
  const Signal s = noise(0.05, 0.5, 9);
  struct Case {
    const char *name;
    // Each region's length is divided by its rate and the sum is rounded. In tiny-1 the one slowed
    // sample gives 2, so the total grows by 1; in tiny-2 eight samples shrink to 2, so it drops by
    // 6.
    std::vector<ProsodyRegion> regions;
    std::size_t length;
  } const cases[] = {
      {"tiny-1 one sample at half speed", {ProsodyRegion{0, {}}, ProsodyRegion{500, {0.5, 0, 1}}, ProsodyRegion{501, {}}},
       s.size() + 1},
      {"tiny-2 ten samples four times faster", {ProsodyRegion{0, {4, 0, 1}}, ProsodyRegion{8, {}}}, s.size() - 6},
      {"tiny-3 alternating", {ProsodyRegion{0, {2, 0, 1}}, ProsodyRegion{3, {0.5, 2, 1}}, ProsodyRegion{5, {2, 0, 2}},
                              ProsodyRegion{9, {}}},
       s.size() - 1 /* 1.5 + 4 + 2 + (size - 9), the half rounded up */},
  };
  for (const Case &c : cases) {
    Output r = run({s}, {c.regions});
    EXPECT_EQ(r.out.size(), c.length) << c.name;
  }
  // The empty sentence still gets a map but must not move the stream, so the next sentence starts
  // at 0.
  Output empty = run({Signal{}, s}, {{}, {ProsodyRegion{0, {2, 0, 1}}}}, 16000);
  EXPECT_EQ(prosody_position(empty.maps[1], 0), 0u);
  EXPECT_NEAR(static_cast<double>(empty.out.size()), s.size() / 2.0 * 16000 / kVoiceRate, 1.0);
}

TEST(Prosody, NestedSettingsCombine) {
  struct Case {
    const char *name;
    // Rates and volumes multiply and pitches add, and each result is then clamped to its range. In
    // combine-2 the raw values 6, 15 and 6 become 4, 12 and 4; in combine-3 the rate 0.125 rises
    // to 0.25 and the pitch -15 to -12.
    ProsodySettings outer, inner, want;
  } const cases[] = {
      {"combine-1 multiply and add", {2, 3, 0.5}, {1.5, -1, 2}, {3, 2, 1}},
      {"combine-2 clamped", {3, 10, 3}, {2, 5, 2}, {4, 12, 4}},
      {"combine-3 clamped low", {0.5, -10, 0}, {0.25, -5, 1}, {0.25, -12, 0}},
  };
  for (const Case &c : cases) {
    ProsodySettings got = prosody_combine(c.outer, c.inner);
    EXPECT_DOUBLE_EQ(got.rate, c.want.rate) << c.name;
    EXPECT_DOUBLE_EQ(got.pitch, c.want.pitch) << c.name;
    EXPECT_DOUBLE_EQ(got.volume, c.want.volume) << c.name;
  }
}

}  // namespace
