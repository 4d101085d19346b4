/*
** Synthetic recordings for the voice builder's signal tests: tones, harmonic
** series, glides, pulse trains and seeded noise, as 16-bit samples.
*/
#ifndef CARADEL_TESTS_TOOLS_SIGNAL_FIXTURES_H
#define CARADEL_TESTS_TOOLS_SIGNAL_FIXTURES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigtest {

constexpr double kPi = 3.14159265358979323846;

inline std::int16_t to_sample(double v) {
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

inline std::size_t samples_of(double seconds, int rate) {
  return static_cast<std::size_t>(std::lround(seconds * rate));
}

/* A harmonic series on f0 Hz: amps[h - 1] is harmonic h's amplitude (0 for
** none), each with its own starting phase, scaled so the amplitudes sum to
** peak. A single amplitude {1} is a sine. */
inline std::vector<std::int16_t> harmonics(int rate, double seconds, double f0,
                                           const std::vector<double> &amps, double peak) {
  double total = 0;
  for (double a : amps) total += a;
  std::vector<std::int16_t> s(samples_of(seconds, rate));
  for (std::size_t i = 0; i < s.size(); ++i) {
    double v = 0;
    for (std::size_t h = 1; h <= amps.size(); ++h)
      if (amps[h - 1] != 0 && h * f0 < rate / 2.0)
        v += amps[h - 1] * std::sin(2 * kPi * f0 * h * i / rate + 0.7 * h);
    s[i] = to_sample(peak * v / total);
  }
  return s;
}

/* Amplitudes 1/h for harmonics 1..count. */
inline std::vector<double> falling(int count) {
  std::vector<double> a(count);
  for (int h = 1; h <= count; ++h) a[h - 1] = 1.0 / h;
  return a;
}

/* A glide: ten harmonics of amplitude 1/h on a pitch that starts at f_start
** Hz and moves by semitones_per_second. */
inline std::vector<std::int16_t> glide(int rate, double seconds, double f_start,
                                       double semitones_per_second, double peak) {
  std::vector<std::int16_t> s(samples_of(seconds, rate));
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double v = 0;
    for (int h = 1; h <= 10; ++h) v += std::sin(h * phase) / h;
    s[i] = to_sample(peak * v / 2.93);
    phase += 2 * kPi * f_start * std::pow(2.0, semitones_per_second * i / rate / 12.0) / rate;
  }
  return s;
}

/* The glide's pitch at sample i. */
inline double glide_hz(int rate, double f_start, double semitones_per_second, std::size_t i) {
  return f_start * std::pow(2.0, semitones_per_second * i / rate / 12.0);
}

/* A deterministic source of normal numbers (a 64-bit LCG, Box-Muller), the
** same on every platform. */
class Gauss {
 public:
  explicit Gauss(std::uint64_t seed)
      : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  double next() {
    double u1 = (static_cast<double>(step() >> 11) + 1.0) / 9007199254740993.0;
    double u2 = static_cast<double>(step() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
  }

 private:
  std::uint64_t step() { return state_ = state_ * 6364136223846793005ull + 1442695040888963407ull; }
  std::uint64_t state_;
};

/* Noise of about rms (sample units) from seed: white for shape 0, through
** the one-pole low-pass y = x + shape * y for shape > 0, and through the
** high-pass y = x + shape * x[-1] for shape < 0. */
inline std::vector<std::int16_t> noise(int rate, double seconds, double rms, std::uint64_t seed,
                                       double shape = 0.0) {
  Gauss g(seed);
  std::vector<std::int16_t> s(samples_of(seconds, rate));
  double y = 0, last = 0;
  double gain = shape > 0 ? std::sqrt(1 - shape * shape) : 1.0 / std::sqrt(1 + shape * shape);
  for (std::size_t i = 0; i < s.size(); ++i) {
    double x = g.next();
    if (shape > 0)
      y = x + shape * y;
    else
      y = x + shape * last;
    last = x;
    s[i] = to_sample(rms * gain * y);
  }
  return s;
}

/* Harmonic amplitudes of a vowel on f0: three formant peaks (700, 1200,
** 2600 Hz), harmonics up to 5 kHz. */
inline std::vector<double> formants(int rate, double f0) {
  std::vector<double> amps;
  for (int h = 1; h * f0 < std::min(5000.0, rate / 2.0); ++h) {
    double f = h * f0;
    amps.push_back(1 / (1 + std::pow((f - 700) / 150, 2)) +
                   0.5 / (1 + std::pow((f - 1200) / 200, 2)) +
                   0.2 / (1 + std::pow((f - 2600) / 300, 2)));
  }
  return amps;
}

/* A vowel-like sound: harmonics of f0 under formant peaks with a little
** noise (about 30 dB below), peak about peak. */
inline std::vector<std::int16_t> vowel(int rate, double seconds, double f0, double peak,
                                       std::uint64_t seed) {
  std::vector<std::int16_t> s = harmonics(rate, seconds, f0, formants(rate, f0), peak);
  std::vector<std::int16_t> n = noise(rate, seconds, peak * 0.01, seed);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = to_sample(s[i] + n[i]);
  return s;
}

/* A vowel on f0 whose every period draws its length anew: f0 times 1 plus
** jitter times a normal number from seed. */
inline std::vector<std::int16_t> jittered(int rate, double seconds, double f0, double jitter,
                                          std::uint64_t seed) {
  Gauss g(seed);
  std::vector<double> amps = formants(rate, f0);
  std::vector<std::int16_t> s(samples_of(seconds, rate));
  double phase = 0, f = f0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double v = 0;
    for (std::size_t h = 1; h <= amps.size(); ++h) v += amps[h - 1] * std::sin(h * phase);
    s[i] = to_sample(5000 * v);
    phase += 2 * kPi * f / rate;
    if (phase >= 2 * kPi) phase -= 2 * kPi, f = f0 * (1 + jitter * g.next());
  }
  return s;
}

enum class Pulse {
  kResonant, /* two damped resonances (500 and 1500 Hz) */
  kOneSided, /* a decaying spike of one sign, exact silence between */
};

/* A pulse train: a pulse of shape starts at every period (rate / f0
** samples, not a whole number in general); polarity -1 turns it upside
** down. onsets receives the pulse starts in samples. */
inline std::vector<std::int16_t> pulses(int rate, double seconds, double f0, int polarity,
                                        std::vector<double> *onsets,
                                        Pulse shape = Pulse::kResonant) {
  std::vector<std::int16_t> s(samples_of(seconds, rate));
  onsets->clear();
  for (double at = 0; at < s.size(); at += rate / f0) onsets->push_back(at);
  for (std::size_t i = 0; i < s.size(); ++i) {
    double v = 0;
    for (double at : *onsets) {
      double t = (i - at) / rate;
      if (t < 0 || t > 0.03) continue;
      if (shape == Pulse::kResonant)
        v += std::exp(-400 * t) * std::sin(2 * kPi * 500 * t) +
             0.5 * std::exp(-600 * t) * std::sin(2 * kPi * 1500 * t);
      else if (t < 0.002)
        v += std::exp(-2000 * t);
    }
    s[i] = to_sample(polarity * 8000 * v);
  }
  return s;
}

/* a followed by b. */
inline std::vector<std::int16_t> joined(std::vector<std::int16_t> a,
                                        const std::vector<std::int16_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace sigtest

#endif
