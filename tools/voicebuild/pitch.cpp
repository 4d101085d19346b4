/*
** Pitch tracker: YIN's cumulative mean normalised difference per frame, the
** lag products of each frame taken by FFT, with plans made once per call.
*/
#include "tools/voicebuild/pitch.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kHopSeconds = 0.005;
constexpr double kWindowSeconds = 0.025; /* compared with itself at every lag */
/* The first dip below this is the period: taking the shortest good lag
** keeps multiples of the period (octaves below) out. */
constexpr double kDipThreshold = 0.15;
/* A noisy voiced frame has no dip below kDipThreshold; then the first dip
** within this much of the deepest one stands for it. */
constexpr double kDipMargin = 0.1;
constexpr double kVoicedMax = 0.35;
/* A dip within 1/20 of a half or a third of the period stands for it when
** it is voiced or not much shallower. */
constexpr int kSubmultipleReach = 20;
constexpr double kSubmultipleSlack = 0.25;
/* A frame whose period is this many samples off the middle lag's centring
** is analysed again, centred for its period. */
constexpr int kRecentre = 2;
constexpr double kSilenceRms = 10.0; /* sample units */

struct FftrFree {
  void operator()(void *cfg) const { kiss_fftr_free(cfg); }
};
using Fftr = std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, FftrFree>;

/* The per-call state: plans and buffers, made once for all frames. */
struct Yin {
  int rate = 0, window = 0, lag_min = 0, lag_max = 0, span = 0, nfft = 0;
  Fftr forward, inverse;
  std::vector<float> a, b, lags;
  std::vector<kiss_fft_cpx> fa, fb;
  std::vector<double> energy; /* prefix sums of b squared */
  std::vector<double> diff, norm;
};

bool yin_open(Yin *y, int rate) {
  y->rate = rate;
  y->window = static_cast<int>(std::lround(kWindowSeconds * rate));
  y->lag_min = static_cast<int>(std::floor(rate / kPitchMaxHz));
  y->lag_max = static_cast<int>(std::ceil(rate / kPitchMinHz));
  /* Lags 0 .. lag_max + 1: the last one for the interpolation. */
  y->span = y->window + y->lag_max + 2;
  /* No wrap-around reaches a used lag once nfft covers the whole span. */
  y->nfft = kiss_fftr_next_fast_size_real(y->span);
  y->forward.reset(kiss_fftr_alloc(y->nfft, 0, nullptr, nullptr));
  y->inverse.reset(kiss_fftr_alloc(y->nfft, 1, nullptr, nullptr));
  if (!y->forward || !y->inverse) return false;
  y->a.assign(y->nfft, 0.0f);
  y->b.assign(y->nfft, 0.0f);
  y->lags.assign(y->nfft, 0.0f);
  y->fa.assign(y->nfft / 2 + 1, {});
  y->fb.assign(y->nfft / 2 + 1, {});
  y->energy.assign(y->span + 1, 0.0);
  y->diff.assign(y->lag_max + 2, 0.0);
  y->norm.assign(y->lag_max + 2, 1.0);
  return true;
}

/* Fills y->diff (d) and y->norm (d') for the span starting at sample
** first (may lie partly outside 0..n); returns the frame's RMS in sample
** units. */
double yin_frame(Yin *y, const std::int16_t *s, std::size_t n, std::ptrdiff_t first) {
  const int w = y->window, span = y->span;
  y->energy[0] = 0.0;
  for (int j = 0; j < span; ++j) {
    std::ptrdiff_t i = first + j;
    float v = (i >= 0 && static_cast<std::size_t>(i) < n) ? s[i] / 32768.0f : 0.0f;
    y->b[j] = v;
    y->a[j] = j < w ? v : 0.0f;
    y->energy[j + 1] = y->energy[j] + static_cast<double>(v) * v;
  }
  kiss_fftr(y->forward.get(), y->a.data(), y->fa.data());
  kiss_fftr(y->forward.get(), y->b.data(), y->fb.data());
  for (std::size_t k = 0; k < y->fa.size(); ++k) {
    /* conj(A) B: the inverse gives sum_j a[j] b[j + lag]. */
    kiss_fft_cpx p, q = y->fa[k], r = y->fb[k];
    p.r = q.r * r.r + q.i * r.i;
    p.i = q.r * r.i - q.i * r.r;
    y->fa[k] = p;
  }
  kiss_fftri(y->inverse.get(), y->fa.data(), y->lags.data());

  const double ea = y->energy[w], scale = 1.0 / y->nfft;
  double sum = 0.0;
  y->diff[0] = 0.0;
  y->norm[0] = 1.0;
  for (int lag = 1; lag <= y->lag_max + 1; ++lag) {
    double eb = y->energy[lag + w] - y->energy[lag];
    double d = std::max(0.0, ea + eb - 2.0 * y->lags[lag] * scale);
    y->diff[lag] = d;
    sum += d;
    y->norm[lag] = sum > 0.0 ? d * lag / sum : 1.0;
  }
  return std::sqrt(ea / w) * 32768.0;
}

/* The period lag of the frame in y->norm: the first dip under the
** threshold, followed down to its bottom; then a dip at a half or a third
** of it, since with jitter a multiple of the period can come out deeper
** than the period itself. */
int yin_pick(const Yin &y) {
  const std::vector<double> &d = y.norm;
  double deepest = d[y.lag_min];
  for (int lag = y.lag_min; lag <= y.lag_max; ++lag) deepest = std::min(deepest, d[lag]);
  double threshold = std::max(kDipThreshold, deepest + kDipMargin);
  int lag = y.lag_min;
  while (lag < y.lag_max && d[lag] >= threshold) ++lag;
  while (lag < y.lag_max && d[lag + 1] < d[lag]) ++lag;
  for (bool moved = true; moved;) {
    moved = false;
    for (int part : {2, 3}) {
      int centre = (lag + part / 2) / part, reach = centre / kSubmultipleReach + 1;
      int lo = std::max(y.lag_min + 1, centre - reach),
          hi = std::min(y.lag_max - 1, centre + reach);
      double good = std::max(kVoicedMax, d[lag] + kSubmultipleSlack);
      int best = -1;
      for (int l = lo; l <= hi; ++l)
        if (d[l] < good && d[l] <= d[l - 1] && d[l] <= d[l + 1] && (best < 0 || d[l] < d[best]))
          best = l;
      if (best >= 0) {
        lag = best;
        moved = true;
        break;
      }
    }
  }
  return lag;
}

struct YinFrame {
  int lag = 0;          /* the period's whole lag */
  double f0 = 0.0;      /* Hz, 0 when unvoiced */
  double voicing = 0.0; /* 0..1 */
};

/* The frame of the span starting at sample first. */
YinFrame yin_analyse(Yin *y, const std::int16_t *s, std::size_t n, std::ptrdiff_t first) {
  YinFrame f;
  if (yin_frame(y, s, n, first) < kSilenceRms) return f;
  const int lag = f.lag = yin_pick(*y);
  const double aperiodic = y->norm[lag];
  f.voicing = std::clamp(1.0 - aperiodic, 0.0, 1.0);
  /* A dip still falling at either end of the range lies outside it. */
  bool inside = y->norm[lag - 1] > aperiodic && y->norm[lag + 1] >= aperiodic;
  if (!inside || aperiodic > kVoicedMax) return f;
  /* The parabola through the raw differences around the dip. */
  double l = y->diff[lag - 1], c = y->diff[lag], r = y->diff[lag + 1];
  double denom = l - 2.0 * c + r, shift = 0.0;
  if (denom > 0.0) shift = std::clamp(0.5 * (l - r) / denom, -0.5, 0.5);
  double f0 = y->rate / (lag + shift);
  if (f0 >= kPitchMinHz && f0 <= kPitchMaxHz) f.f0 = f0;
  return f;
}

}  // namespace

PitchTrack pitch_track(const std::int16_t *samples, std::size_t n, int rate) {
  PitchTrack t;
  t.rate = rate;
  if (rate < kPitchMinRate || rate > kPitchMaxRate) return t;
  t.hop = static_cast<int>(std::lround(kHopSeconds * rate));
  if (n == 0 || samples == nullptr) return t;
  Yin y;
  if (!yin_open(&y, rate)) {
    t.hop = 0;
    return t;
  }
  std::size_t frames = (n - 1) / t.hop + 1;
  t.f0.assign(frames, 0.0f);
  t.voicing.assign(frames, 0.0f);
  for (std::size_t k = 0; k < frames; ++k) {
    const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(k * t.hop);
    /* Each sample is compared with the one a lag later: the pairs centre
    ** on the frame's centre when the window starts half a window and half
    ** a lag before it. First for half the longest lag, then for the period
    ** found. */
    YinFrame f = yin_analyse(&y, samples, n, centre - y.window / 2 - y.lag_max / 4);
    if (f.f0 > 0.0 && std::abs(f.lag / 2 - y.lag_max / 4) > kRecentre)
      f = yin_analyse(&y, samples, n, centre - y.window / 2 - f.lag / 2);
    t.voicing[k] = static_cast<float>(f.voicing);
    t.f0[k] = static_cast<float>(f.f0);
  }
  return t;
}

std::ptrdiff_t pitch_frame_at(const PitchTrack &track, std::size_t at) {
  if (track.hop <= 0 || track.f0.empty()) return -1;
  std::size_t k = (at + (track.hop - 1) / 2) / track.hop;
  return static_cast<std::ptrdiff_t>(std::min(k, track.f0.size() - 1));
}
