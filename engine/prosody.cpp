/*
** Prosody on the joined signal: SoundTouch stretches and shifts each region,
** regions are crossfaded at their seams, a look-ahead limiter keeps peaks
** below full scale and soxr converts to the output rate.
*/
#include "engine/prosody.h"

#include <soundtouch/SoundTouch.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <numbers>

namespace {

/* SoundTouch's defaults suit music (sequences up to 125 ms). Speech wants
** short sequences, so that onsets stay near the place the position map
** gives them, yet each must hold two periods of a low voice shifted down
** (60 Hz: 17 ms). */
constexpr int kSequenceMs = 30;
constexpr int kSeekWindowMs = 10;
constexpr int kOverlapMs = 6;

/* Half the crossfade at a region seam, and how much input beyond its own
** ends a region reads so that its stretched edges are steady. */
constexpr double kSeamHalfMs = 3.0;
constexpr double kContextMs = 30.0;

/* The limiter's level (-1 dB of full scale, in units of full scale), which
** leaves room for the resampler's ringing; half its attack ramp; its
** release time constant. */
constexpr double kLimitLevel = 0.891250938;
constexpr double kLimiterAheadMs = 2.0;
constexpr double kLimiterReleaseMs = 50.0;

constexpr double kFullScale = 32768.0;

std::size_t samples_of_ms(double ms, int rate) {
  return static_cast<std::size_t>(std::ceil(ms * rate / 1000.0));
}

std::string format_number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

bool in_range(double x, double lo, double hi) { return x >= lo && x <= hi; }

void append_int16(const float *y, std::size_t n, std::vector<std::int16_t> *out) {
  out->reserve(out->size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    double v = std::nearbyint(static_cast<double>(y[i]) * kFullScale);
    /* The limiter keeps this from happening; the resampler's ringing on
    ** a limited signal stays inside too. This is the last guard. */
    v = std::clamp(v, -32768.0, 32767.0);
    out->push_back(static_cast<std::int16_t>(v));
  }
}

/* One region of a sentence, its input [a, b) and its output [o0, o1) at
** the voice's rate within the sentence; seam_in and seam_out are the half
** widths of the crossfades at its start and end (0 at the signal's ends). */
struct Part {
  std::size_t a, b;
  ProsodySettings s;
  std::int64_t o0, o1;
  std::int64_t seam_in = 0, seam_out = 0;
};

/* The weight of the later region at output p of a seam at o with half
** width h: a raised cosine from 0 to 1 over [o - h, o + h); the earlier
** region gets one minus it, so the two always sum to one. */
double fade_in(std::int64_t p, std::int64_t o, std::int64_t h) {
  if (p < o - h) return 0.0;
  if (p >= o + h) return 1.0;
  double x = (static_cast<double>(p - (o - h)) + 0.5) / static_cast<double>(2 * h);
  return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

}  // namespace

struct ProsodyStream {
  int voice_rate = 0, output_rate = 0;
  soxr_t resampler = nullptr; /* null when the rates are equal */
  soundtouch::SoundTouch stretch;
  std::uint64_t placed = 0; /* samples at the voice's rate produced so far */
  double limiter_gain = 1.0;
  bool finished = false;
  /* Work buffers, kept to spare allocations sentence after sentence. */
  std::vector<float> input, signal, stretched, resampled, gain;
};

bool prosody_is_identity(const ProsodySettings &s) {
  return s.rate == 1.0 && s.pitch == 0.0 && s.volume == 1.0;
}

bool prosody_check(const ProsodySettings &s, std::string *error) {
  /* Written so that NaN fails too. */
  if (!in_range(s.rate, kProsodyRateMin, kProsodyRateMax)) {
    *error = "rate " + format_number(s.rate) + " is outside " + format_number(kProsodyRateMin) + ".." +
             format_number(kProsodyRateMax);
    return false;
  }
  if (!in_range(s.pitch, kProsodyPitchMin, kProsodyPitchMax)) {
    *error = "pitch " + format_number(s.pitch) + " semitones is outside " + format_number(kProsodyPitchMin) +
             ".." + format_number(kProsodyPitchMax);
    return false;
  }
  if (!in_range(s.volume, kProsodyVolumeMin, kProsodyVolumeMax)) {
    *error = "volume " + format_number(s.volume) + " is outside " + format_number(kProsodyVolumeMin) + ".." +
             format_number(kProsodyVolumeMax);
    return false;
  }
  return true;
}

ProsodySettings prosody_combine(const ProsodySettings &outer, const ProsodySettings &inner) {
  ProsodySettings s;
  s.rate = std::clamp(outer.rate * inner.rate, kProsodyRateMin, kProsodyRateMax);
  s.pitch = std::clamp(outer.pitch + inner.pitch, kProsodyPitchMin, kProsodyPitchMax);
  s.volume = std::clamp(outer.volume * inner.volume, kProsodyVolumeMin, kProsodyVolumeMax);
  return s;
}

std::uint64_t prosody_position(const ProsodyMap &map, std::uint64_t input) {
  if (map.empty()) return 0;
  auto after = std::upper_bound(map.begin(), map.end(), input,
                                [](std::uint64_t x, const ProsodyMapPoint &p) { return x < p.input; });
  double out;
  if (after == map.begin()) {
    out = map.front().output;
  } else if (after == map.end()) {
    out = map.back().output;
  } else {
    const ProsodyMapPoint &p = *(after - 1), &q = *after;
    double f = static_cast<double>(input - p.input) / static_cast<double>(q.input - p.input);
    out = p.output + f * (q.output - p.output);
  }
  return static_cast<std::uint64_t>(std::llround(std::max(out, 0.0)));
}

ProsodyStream *prosody_open(int voice_rate, int output_rate, std::string *error) {
  if (output_rate == 0) output_rate = voice_rate;
  for (int r : {voice_rate, output_rate}) {
    if (r < kProsodyOutputRateMin || r > kProsodyOutputRateMax) {
      *error = "sample rate " + std::to_string(r) + " Hz is outside " + std::to_string(kProsodyOutputRateMin) +
               ".." + std::to_string(kProsodyOutputRateMax) + " Hz";
      return nullptr;
    }
  }
  auto *s = new ProsodyStream;
  s->voice_rate = voice_rate;
  s->output_rate = output_rate;
  if (output_rate != voice_rate) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    s->resampler = soxr_create(voice_rate, output_rate, 1, &err, &io, &quality, nullptr);
    if (err != nullptr || s->resampler == nullptr) {
      *error = std::string("cannot resample: ") + soxr_strerror(err);
      delete s;
      return nullptr;
    }
  }
  s->stretch.setSampleRate(static_cast<unsigned>(voice_rate));
  s->stretch.setChannels(1);
  s->stretch.setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
  s->stretch.setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
  s->stretch.setSetting(SETTING_OVERLAP_MS, kOverlapMs);
  return s;
}

void prosody_close(ProsodyStream *stream) {
  if (stream == nullptr) return;
  if (stream->resampler != nullptr) soxr_delete(stream->resampler);
  delete stream;
}

int prosody_output_rate(const ProsodyStream *stream) { return stream->output_rate; }

namespace {

/* Stretches in[0, n) by rate and shifts it by pitch semitones into *out;
** SoundTouch starts afresh and its output has n / rate samples. */
void stretch_region(soundtouch::SoundTouch &st, const float *in, std::size_t n, const ProsodySettings &s,
                    std::vector<float> *out) {
  st.clear();
  st.setTempo(s.rate);
  st.setPitchSemiTones(s.pitch);
  out->clear();
  float buf[2048];
  auto drain = [&] {
    for (unsigned got; (got = st.receiveSamples(buf, sizeof buf / sizeof buf[0])) > 0;)
      out->insert(out->end(), buf, buf + got);
  };
  for (std::size_t done = 0; done < n;) {
    unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 16));
    st.putSamples(in + done, chunk);
    done += chunk;
    drain();
  }
  st.flush();
  drain();
}

/* Renders part p's samples for sentence output [p.o0 - p.seam_in,
** p.o1 + p.seam_out), weighted for its seams, into signal (which covers
** the sentence's output). */
void render_part(ProsodyStream *st, const Part &p, const std::vector<float> &input, std::vector<float> *signal) {
  const std::int64_t from = p.o0 - p.seam_in, to = p.o1 + p.seam_out;
  const std::int64_t n_in = static_cast<std::int64_t>(input.size());
  /* sample(j): the region's output at j relative to o0. */
  const float *z = nullptr;
  std::int64_t z_size = 0, z_zero = 0;
  const bool stretched = !(p.s.rate == 1.0 && p.s.pitch == 0.0);
  if (stretched) {
    std::size_t context = std::max(samples_of_ms(kContextMs, st->voice_rate),
                                   static_cast<std::size_t>(std::ceil((kSeamHalfMs * st->voice_rate / 1000.0 + 2) *
                                                                      p.s.rate)));
    std::size_t left = std::min(p.a, context), right = std::min(input.size() - p.b, context);
    stretch_region(st->stretch, input.data() + (p.a - left), (p.b - p.a) + left + right, p.s, &st->stretched);
    z = st->stretched.data();
    z_size = static_cast<std::int64_t>(st->stretched.size());
    z_zero = std::llround(static_cast<double>(left) / p.s.rate);
  } else {
    z = input.data();
    z_size = n_in;
    z_zero = static_cast<std::int64_t>(p.a);
  }
  const std::int64_t out_size = static_cast<std::int64_t>(signal->size());
  for (std::int64_t o = std::max<std::int64_t>(from, 0); o < std::min(to, out_size); ++o) {
    std::int64_t k = z_zero + (o - p.o0);
    if (k < 0 || k >= z_size) continue;
    double w = p.s.volume;
    if (p.seam_in > 0) w *= fade_in(o, p.o0, p.seam_in);
    if (p.seam_out > 0) w *= 1.0 - fade_in(o, p.o1, p.seam_out);
    (*signal)[static_cast<std::size_t>(o)] += static_cast<float>(w * z[k]);
  }
}

/* Scales y so that no sample passes kLimitLevel. Each sample's target gain
** (1, or what brings it to the level) is spread by a running minimum over
** +-W samples and smoothed by a running mean over +-W: every mean includes
** only minima whose windows hold the sample itself, so the gain never
** exceeds its target, and it ramps down over 2W samples before a peak. Rising
** back is slowed to the release time constant, from *gain (the gain the
** last sentence ended with), which it updates. */
void limit(std::vector<float> *y, double *gain, int rate, std::vector<float> *work) {
  const std::size_t n = y->size();
  bool over = false;
  for (float v : *y)
    if (std::fabs(v) > kLimitLevel) {
      over = true;
      break;
    }
  if (!over && *gain >= 1.0) return;
  const std::size_t w = samples_of_ms(kLimiterAheadMs, rate);
  const double release = std::exp(-1000.0 / (kLimiterReleaseMs * rate));
  std::vector<float> &target = *work;
  target.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    float a = std::fabs((*y)[i]);
    target[i] = a > kLimitLevel ? static_cast<float>(kLimitLevel / a) : 1.0f;
  }
  /* Running minimum over [i - w, i + w] with a queue of increasing values. */
  std::vector<double> prefix(n + 1, 0.0);
  std::deque<std::size_t> q;
  std::size_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (; next < n && next <= i + w; ++next) {
      while (!q.empty() && target[q.back()] >= target[next]) q.pop_back();
      q.push_back(next);
    }
    while (q.front() + w < i) q.pop_front();
    prefix[i + 1] = prefix[i] + target[q.front()];
  }
  double g = *gain;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t lo = i >= w ? i - w : 0, hi = std::min(n, i + w + 1);
    double mean = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    g = std::min(mean, 1.0 - (1.0 - g) * release);
    (*y)[i] = static_cast<float>((*y)[i] * g);
  }
  *gain = g;
}

/* Feeds n samples of y to the resampler, or tells it the stream has ended
** when end is set, and appends all the output it has ready. */
void resample_into(ProsodyStream *st, const float *y, std::size_t n, bool end, std::vector<std::int16_t> *out) {
  if (!end && n == 0) return; /* soxr reads a null input as the end */
  std::vector<float> &buf = st->resampled;
  const double ratio = static_cast<double>(st->output_rate) / st->voice_rate;
  buf.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(std::min<std::size_t>(n, 1u << 16)) * ratio)) +
             4096);
  for (std::size_t done = 0;;) {
    std::size_t idone = 0, odone = 0;
    soxr_process(st->resampler, end ? nullptr : y + done, end ? 0 : n - done, &idone, buf.data(), buf.size(),
                 &odone);
    done += idone;
    append_int16(buf.data(), odone, out);
    if (end) {
      if (odone == 0) break; /* drained */
    } else if ((done >= n && odone < buf.size()) || (idone == 0 && odone == 0)) {
      break; /* all in, and a buffer not filled means all that is ready is out */
    }
  }
}

}  // namespace

bool prosody_process(ProsodyStream *stream, const std::int16_t *samples, std::size_t count,
                     const std::vector<ProsodyRegion> &regions, std::vector<std::int16_t> *out,
                     ProsodyMap *map, std::string *error) {
  if (stream->finished) {
    *error = "the prosody stream has already finished";
    return false;
  }
  const std::vector<ProsodyRegion> whole{ProsodyRegion{}};
  const std::vector<ProsodyRegion> &list = regions.empty() ? whole : regions;
  bool identity = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ProsodyRegion &r = list[i];
    std::string why;
    if (!prosody_check(r.settings, &why)) {
      *error = "region " + std::to_string(i) + ": " + why;
      return false;
    }
    if (i == 0 ? r.start != 0 : r.start < list[i - 1].start || r.start > count) {
      *error = "region " + std::to_string(i) + " starts at sample " + std::to_string(r.start) +
               (i == 0 ? ", not at 0" : ", out of order or past the signal's end");
      return false;
    }
    identity = identity && prosody_is_identity(r.settings);
  }

  const double to_output = static_cast<double>(stream->output_rate) / stream->voice_rate;
  const double base = static_cast<double>(stream->placed) * to_output;
  if (identity && stream->resampler == nullptr) {
    out->insert(out->end(), samples, samples + count);
    if (map != nullptr) *map = {{0, base}, {count, base + static_cast<double>(count)}};
    stream->placed += count;
    stream->limiter_gain = 1.0;
    return true;
  }

  /* The regions' places in the output, rounded from the exact sums so that
  ** rounding never accumulates. */
  std::vector<Part> parts;
  double t = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t a = list[i].start, b = i + 1 < list.size() ? list[i + 1].start : count;
    if (a == b) continue;
    Part p{a, b, list[i].settings, std::llround(t), 0};
    t += static_cast<double>(b - a) / p.s.rate;
    p.o1 = std::llround(t);
    parts.push_back(p);
  }
  /* Seams no wider than half of either neighbour, so at most two regions
  ** ever overlap and their weights sum to one. */
  const std::int64_t seam = static_cast<std::int64_t>(samples_of_ms(kSeamHalfMs, stream->voice_rate));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::int64_t h = std::min({seam, (parts[i - 1].o1 - parts[i - 1].o0) / 2, (parts[i].o1 - parts[i].o0) / 2});
    parts[i - 1].seam_out = parts[i].seam_in = h;
  }
  const std::size_t total = parts.empty() ? 0 : static_cast<std::size_t>(parts.back().o1);

  std::vector<float> &input = stream->input, &signal = stream->signal;
  input.resize(count);
  for (std::size_t i = 0; i < count; ++i) input[i] = static_cast<float>(samples[i] / kFullScale);
  signal.assign(total, 0.0f);
  for (const Part &p : parts) render_part(stream, p, input, &signal);
  limit(&signal, &stream->limiter_gain, stream->voice_rate, &stream->gain);

  if (stream->resampler == nullptr)
    append_int16(signal.data(), signal.size(), out);
  else
    resample_into(stream, signal.data(), signal.size(), false, out);

  if (map != nullptr) {
    map->clear();
    for (const Part &p : parts) map->push_back({p.a, base + static_cast<double>(p.o0) * to_output});
    map->push_back({count, base + static_cast<double>(total) * to_output});
  }
  stream->placed += total;
  return true;
}

void prosody_finish(ProsodyStream *stream, std::vector<std::int16_t> *out) {
  if (stream->finished) return;
  stream->finished = true;
  if (stream->resampler != nullptr) resample_into(stream, nullptr, 0, true, out);
}
