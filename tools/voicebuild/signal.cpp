/*
** Cut points and join frames: the phase-aligned cut inside a phone and the
** level, voicing, pitch, slope, tilt and mel band energies next to it.
*/
#include "tools/voicebuild/signal.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kZeroCrossSeconds = 0.002; /* unvoiced cuts look this far */
/* Voicing (the tracker's periodicity) of grade 0 and of kJoinGradeMax:
** white noise stays below the first, a clean vowel reaches the second. */
constexpr double kGradeVoicingLow = 0.4;
constexpr double kGradeVoicingHigh = 0.95;
constexpr double kSlopeOutlierSemitones = 3.0; /* an octave slip is no slope */
constexpr int kSlopeMax = 1000;                /* semitones per second */
constexpr double kPowerFloor = 1e-12;          /* -120 dB */
constexpr std::size_t kMaxWindowFrames = 32;   /* 40 ms of 5 ms frames, with room */

/* A frame's f0 that the measures take as voiced (a track from elsewhere
** may hold anything). */
inline bool voiced_hz(float f0) { return f0 >= kPitchMinHz && f0 <= kPitchMaxHz; }

/* Sample i of s, silence outside 0..n. */
inline int sample_at(const std::int16_t *s, std::size_t n, std::ptrdiff_t i) {
  return (i >= 0 && static_cast<std::size_t>(i) < n) ? s[i] : 0;
}

/* ---- cut points ---- */

/* The first position in lo..hi (both within the samples) of the largest
** polarity * sample. */
std::ptrdiff_t peak_in(const std::int16_t *s, std::ptrdiff_t lo, std::ptrdiff_t hi, int polarity) {
  std::ptrdiff_t best = lo;
  for (std::ptrdiff_t i = lo + 1; i <= hi; ++i)
    if (polarity * s[i] > polarity * s[best]) best = i;
  return best;
}

/* The last position in lo..hi of the least energy over len samples centred
** on it; exact integer sums, so equal periods give equal answers. */
std::ptrdiff_t quietest(const std::int16_t *s, std::size_t n, std::ptrdiff_t lo, std::ptrdiff_t hi,
                        int len) {
  const std::ptrdiff_t half = len / 2;
  std::int64_t e = 0;
  for (std::ptrdiff_t i = lo - half; i < lo - half + len; ++i) {
    std::int64_t v = sample_at(s, n, i);
    e += v * v;
  }
  std::int64_t best_e = e;
  std::ptrdiff_t best = lo;
  for (std::ptrdiff_t q = lo + 1; q <= hi; ++q) {
    std::int64_t out = sample_at(s, n, q - 1 - half), in = sample_at(s, n, q - half + len - 1);
    e += in * in - out * out;
    if (e <= best_e) best_e = e, best = q;
  }
  return best;
}

std::size_t voiced_cut(const std::int16_t *s, std::size_t n, double period, std::size_t around) {
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 1, a = around;
  const std::ptrdiff_t half = std::max<std::ptrdiff_t>(1, std::lround(period / 2));
  const std::ptrdiff_t whole = std::max<std::ptrdiff_t>(1, std::lround(period));
  const int len = std::max(2, static_cast<int>(std::lround(period / 8)));
  /* The main peaks' polarity over three periods, so neighbouring cuts agree. */
  int top = 0, bottom = 0;
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, a - 3 * half);
       i <= std::min(last, a + 3 * half); ++i)
    top = std::max<int>(top, s[i]), bottom = std::min<int>(bottom, s[i]);
  const int polarity = top >= -bottom ? 1 : -1;

  std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, a - half), hi = std::min(last, a + half - 1);
  if (lo > hi) lo = hi;
  std::ptrdiff_t peak = peak_in(s, lo, hi, polarity);
  std::ptrdiff_t cut = quietest(s, n, std::max<std::ptrdiff_t>(0, peak - half), peak, len);
  if (a - cut > half) {
    /* The next period's cut may lie nearer. */
    std::ptrdiff_t nlo = peak + half, nhi = std::min(last, peak + whole + half - 1);
    if (nlo <= nhi) {
      std::ptrdiff_t next_peak = peak_in(s, nlo, nhi, polarity);
      std::ptrdiff_t next = quietest(s, n, next_peak - half, next_peak, len);
      if (next - a < a - cut) cut = next;
    }
  }
  cut = std::clamp(cut, a - half, a + half);
  return static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(cut, 0, static_cast<std::ptrdiff_t>(n)));
}

std::size_t unvoiced_cut(const std::int16_t *s, std::size_t n, int rate, std::size_t around) {
  const std::ptrdiff_t reach = std::lround(kZeroCrossSeconds * rate), a = around;
  auto crossing = [&](std::ptrdiff_t i) {
    return i >= 1 && i < static_cast<std::ptrdiff_t>(n) && (s[i - 1] < 0) != (s[i] < 0);
  };
  for (std::ptrdiff_t d = 0; d <= reach; ++d) {
    if (crossing(a - d)) return static_cast<std::size_t>(a - d);
    if (crossing(a + d)) return static_cast<std::size_t>(a + d);
  }
  return around;
}

/* ---- join frames ---- */

struct FftrFree {
  void operator()(void *cfg) const { kiss_fftr_free(cfg); }
};
using Fftr = std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, FftrFree>;

double hz_to_mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

/* The spectrum of one rate: the plan, the window and the mel filters. */
struct Meter {
  struct Band {
    int first = 0;             /* first bin with a weight */
    std::vector<float> weight; /* triangle, bins first .. */
    double width = 0.0;        /* the weights' sum */
    double octave = 0.0;       /* log2 of the centre in Hz */
  };
  int rate = 0, window = 0, nfft = 0;
  Fftr plan;
  std::vector<float> hann, in;
  std::vector<kiss_fft_cpx> out;
  std::array<Band, kJoinBands> bands;
  double power_scale = 0.0; /* bin power to mean square, full scale 1 */
  double octave_mean = 0.0, octave_spread = 0.0;
};

std::unique_ptr<Meter> meter_make(int rate) {
  auto m = std::make_unique<Meter>();
  m->rate = rate;
  m->window = static_cast<int>(std::lround(kJoinWindowSeconds * rate));
  m->nfft = kiss_fftr_next_fast_size_real(m->window);
  m->plan.reset(kiss_fftr_alloc(m->nfft, 0, nullptr, nullptr));
  m->hann.resize(m->window);
  double wsum2 = 0.0;
  for (int i = 0; i < m->window; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / m->window);
    m->hann[i] = static_cast<float>(w);
    wsum2 += w * w;
  }
  m->in.assign(m->nfft, 0.0f);
  m->out.assign(m->nfft / 2 + 1, {});
  /* A sine of amplitude A at a bin puts A^2 / 2 (its mean square) into the
  ** bins around it. */
  m->power_scale = 2.0 / (static_cast<double>(m->nfft) * wsum2);
  const double bin_hz = static_cast<double>(rate) / m->nfft;
  for (int k = 0; k < kJoinBands; ++k) {
    Meter::Band &b = m->bands[k];
    double lo = join_band_centre_hz(k - 1, rate), mid = join_band_centre_hz(k, rate),
           hi = join_band_centre_hz(k + 1, rate);
    int first = static_cast<int>(std::ceil(lo / bin_hz)),
        end = static_cast<int>(std::floor(hi / bin_hz));
    b.first = std::max(first, 0);
    double sum = 0.0;
    for (int j = b.first; j <= std::min(end, m->nfft / 2); ++j) {
      double f = j * bin_hz;
      double w = f <= mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid);
      w = std::clamp(w, 0.0, 1.0);
      b.weight.push_back(static_cast<float>(w));
      sum += w;
    }
    b.width = std::max(sum, 1e-9);
    b.octave = std::log2(mid);
    m->octave_mean += b.octave / kJoinBands;
  }
  for (const Meter::Band &b : m->bands)
    m->octave_spread += (b.octave - m->octave_mean) * (b.octave - m->octave_mean);
  return m;
}

/* The meter of rate, made once per thread and rate in a row. */
Meter &meter_for(int rate) {
  thread_local std::unique_ptr<Meter> cached;
  if (!cached || cached->rate != rate) cached = meter_make(rate);
  return *cached;
}

/* level, param_c and coeffs of the window lo .. lo + m.window. */
void measure_spectrum(Meter &m, const std::int16_t *s, std::size_t n, std::ptrdiff_t lo,
                      JoinFrame *j) {
  double energy = 0.0;
  int inside = 0;
  for (int i = 0; i < m.window; ++i) {
    std::ptrdiff_t at = lo + i;
    bool in = at >= 0 && static_cast<std::size_t>(at) < n;
    int v = in ? s[at] : 0;
    inside += in;
    energy += static_cast<double>(v) * v;
    m.in[i] = static_cast<float>(v / 32768.0) * m.hann[i];
  }
  if (inside) {
    double rms = std::floor(std::sqrt(energy / inside) + 0.5);
    j->level = static_cast<std::uint16_t>(std::min(65535.0, rms));
  }
  if (!m.plan) return;
  kiss_fftr(m.plan.get(), m.in.data(), m.out.data());
  std::array<double, kJoinBands> density{};
  double density_mean = 0.0;
  for (int k = 0; k < kJoinBands; ++k) {
    const Meter::Band &b = m.bands[k];
    double p = 0.0;
    for (std::size_t w = 0; w < b.weight.size(); ++w) {
      const kiss_fft_cpx &c = m.out[b.first + w];
      p += b.weight[w] * (static_cast<double>(c.r) * c.r + static_cast<double>(c.i) * c.i);
    }
    double db = 10.0 * std::log10(std::max(p * m.power_scale, kPowerFloor));
    double step = std::floor((db - kJoinBandFloorDb) / kJoinBandStepDb + 0.5);
    j->coeffs[k] = static_cast<std::uint8_t>(std::clamp(step, 0.0, 255.0));
    /* Power per unit of filter weight, so that white noise is flat; the
    ** floor on this, so that silence is flat too. */
    density[k] = 10.0 * std::log10(std::max(p * m.power_scale / b.width, kPowerFloor));
    density_mean += density[k] / kJoinBands;
  }
  double slope = 0.0;
  for (int k = 0; k < kJoinBands; ++k)
    slope += (m.bands[k].octave - m.octave_mean) * (density[k] - density_mean);
  if (m.octave_spread > 0.0) slope /= m.octave_spread;
  double tilt = std::floor(slope / kJoinTiltStepDb + 0.5) + kJoinTiltZero;
  j->param_c = static_cast<std::uint16_t>(std::clamp(tilt, 0.0, static_cast<double>(kJoinTiltMax)));
}

double semitones(double hz) { return 12.0 * std::log2(hz / kJoinSemitoneBaseHz); }

/* Frames of track whose centres lie in lo .. hi - 1 (clipped to the
** track), as first and count. */
void frames_in(const PitchTrack &t, std::ptrdiff_t lo, std::ptrdiff_t hi, std::size_t *first,
               std::size_t *count) {
  std::ptrdiff_t h = t.hop, total = static_cast<std::ptrdiff_t>(t.f0.size());
  std::ptrdiff_t a = lo <= 0 ? 0 : (lo + h - 1) / h, b = hi <= 0 ? 0 : (hi + h - 1) / h;
  a = std::min(a, total);
  b = std::clamp(b, a, std::min(total, a + static_cast<std::ptrdiff_t>(kMaxWindowFrames)));
  *first = static_cast<std::size_t>(a);
  *count = static_cast<std::size_t>(b - a);
}

/* grade and param_a of the frames in lo .. hi - 1. */
void measure_voicing(const PitchTrack &t, std::ptrdiff_t lo, std::ptrdiff_t hi, JoinFrame *j) {
  std::size_t first, count;
  frames_in(t, lo, hi, &first, &count);
  if (count == 0) {
    /* A window past the track's end: the frame nearest to its middle. */
    std::ptrdiff_t k =
        pitch_frame_at(t, static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (lo + hi) / 2)));
    first = static_cast<std::size_t>(k), count = 1;
  }
  double voicing = 0.0;
  std::array<float, kMaxWindowFrames> f0{};
  std::size_t voiced = 0;
  for (std::size_t k = first; k < first + count; ++k) {
    voicing += t.voicing[k];
    if (voiced_hz(t.f0[k])) f0[voiced++] = t.f0[k];
  }
  voicing /= count;
  double g = (voicing - kGradeVoicingLow) / (kGradeVoicingHigh - kGradeVoicingLow);
  j->grade = static_cast<std::int16_t>(std::lround(kJoinGradeMax * std::clamp(g, 0.0, 1.0)));
  if (voiced == 0 || 2 * voiced < count) return;
  std::sort(f0.begin(), f0.begin() + voiced);
  double st = std::floor(semitones(f0[(voiced - 1) / 2]) + 0.5);
  j->param_a = static_cast<std::uint16_t>(std::max(1.0, st));
}

/* param_b: the least-squares slope of the voiced frames' pitch in lo ..
** hi - 1, in semitones per second; 0 with fewer than three of them or when
** they are fewer than half the frames. */
void measure_slope(const PitchTrack &t, std::ptrdiff_t lo, std::ptrdiff_t hi, JoinFrame *j) {
  std::size_t first, count;
  frames_in(t, lo, hi, &first, &count);
  std::array<double, kMaxWindowFrames> st{}, sorted{}, time{};
  std::size_t voiced = 0;
  for (std::size_t k = first; k < first + count; ++k) {
    if (!voiced_hz(t.f0[k])) continue;
    st[voiced] = semitones(t.f0[k]);
    time[voiced] = static_cast<double>(k) * t.hop / t.rate;
    ++voiced;
  }
  if (voiced < 3 || 2 * voiced < count) return;
  std::copy(st.begin(), st.begin() + voiced, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + voiced);
  double median = sorted[(voiced - 1) / 2];
  double n = 0, mt = 0, ms = 0;
  for (std::size_t i = 0; i < voiced; ++i)
    if (std::fabs(st[i] - median) <= kSlopeOutlierSemitones) n += 1, mt += time[i], ms += st[i];
  if (n < 3) return;
  mt /= n, ms /= n;
  double sts = 0, stt = 0;
  for (std::size_t i = 0; i < voiced; ++i)
    if (std::fabs(st[i] - median) <= kSlopeOutlierSemitones) {
      sts += (time[i] - mt) * (st[i] - ms);
      stt += (time[i] - mt) * (time[i] - mt);
    }
  if (stt <= 0.0) return;
  double slope = std::floor(sts / stt + 0.5);
  j->param_b = static_cast<std::int16_t>(std::clamp(slope, -1.0 * kSlopeMax, 1.0 * kSlopeMax));
}

}  // namespace

std::size_t cut_point(const std::int16_t *samples, std::size_t n, int rate, const PitchTrack &track,
                      std::size_t around) {
  if (n == 0 || samples == nullptr) return 0;
  around = std::min(around, n);
  std::ptrdiff_t k = track.rate == rate ? pitch_frame_at(track, around) : -1;
  if (k >= 0 && voiced_hz(track.f0[k])) return voiced_cut(samples, n, rate / track.f0[k], around);
  return unvoiced_cut(samples, n, rate, around);
}

JoinFrame join_frame(const std::int16_t *samples, std::size_t n, int rate, const PitchTrack &track,
                     std::size_t at, FrameSide side) {
  JoinFrame j{};
  if (rate < kPitchMinRate || rate > kPitchMaxRate) return j;
  if (samples == nullptr) n = 0;
  at = std::min(at, n);
  Meter &m = meter_for(rate);
  const std::ptrdiff_t cut = static_cast<std::ptrdiff_t>(at);
  const std::ptrdiff_t slope = std::lround(kJoinSlopeSeconds * rate);
  const bool start = side == FrameSide::kStart, across = side == FrameSide::kAcross;
  std::ptrdiff_t lo = across ? cut - m.window / 2 : start ? cut : cut - m.window;
  measure_spectrum(m, samples, n, lo, &j);
  if (track.rate != rate || track.hop <= 0 || track.f0.empty() ||
      track.voicing.size() != track.f0.size())
    return j;
  measure_voicing(track, lo, lo + m.window, &j);
  if (across)
    measure_slope(track, cut - slope / 2, cut + slope / 2, &j);
  else
    measure_slope(track, start ? cut : cut - slope, start ? cut + slope : cut, &j);
  return j;
}

double join_band_centre_hz(int band, int rate) {
  /* Band k's centre is edge k + 1 of the kJoinBands + 2 edges. */
  double top = hz_to_mel(rate / 2.0);
  return mel_to_hz(top * (band + 1) / (kJoinBands + 1));
}
