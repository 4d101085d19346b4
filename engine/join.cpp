/*
** The joiner: units decoded once each, aligned by cross-correlation inside
** the phone they share and overlap-added with a raised-cosine ramp; bridges
** crossfaded, silences faded into and out of.
*/
#include "engine/join.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/* The file's layout only: the diphone names in the index. */
#include "voxdb/format.h"

struct Joiner {
  const UnitTables *tables;
  UnitAudioReader *reader;
  UnitAudioCache *cache;
  JoinSizes sizes;
  std::uint64_t emitted = 0;       /* samples handed out by earlier calls */
  bool open = false;               /* the stream ends in a unit's sound, held in tail */
  std::vector<std::int16_t> tail;  /* the last unit's last samples, not handed out yet */
  std::vector<std::int16_t> unit;  /* the unit being joined, all its samples */
  /* Ramps of the lengths last used (overlap, bridge, fade, mostly), each
  ** ramp(0 .. n-1, n); the oldest gives way. */
  struct Ramp {
    std::uint32_t n = 0;
    std::vector<double> w;
  } ramps[4];
  unsigned next_ramp = 0;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

/* Weight of the incoming side at sample i of an n-sample raised-cosine
** ramp; the outgoing side gets 1 - w, so the two always sum to one. */
double ramp(std::uint32_t i, std::uint32_t n) { return 0.5 - 0.5 * std::cos(kPi * (i + 0.5) / n); }

/* ramp(i, n) for i in 0 .. n-1, worked out once per length. */
const double *ramp_of(Joiner *j, std::uint32_t n) {
  for (const Joiner::Ramp &r : j->ramps)
    if (r.n == n) return r.w.data();
  Joiner::Ramp &r = j->ramps[j->next_ramp++ % 4];
  r.n = n;
  r.w.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) r.w[i] = ramp(i, n);
  return r.w.data();
}

std::int16_t to16(double v) {
  long r = std::lround(v);
  return static_cast<std::int16_t>(std::clamp(r, -32768L, 32767L));
}

/* Where the stream ends now, the held tail included. */
std::uint64_t stream_end(const Joiner *j, const JoinOutput *out) {
  return j->emitted + out->samples.size() + j->tail.size();
}

/* Fades the held tail out and hands it over: the stream goes silent. */
void close_run(Joiner *j, JoinOutput *out) {
  if (!j->open) return;
  std::uint32_t ts = static_cast<std::uint32_t>(j->tail.size());
  std::uint32_t f = std::min(j->sizes.fade, ts);
  const double *w = ramp_of(j, f);
  for (std::uint32_t i = 0; i < f; ++i) {
    std::int16_t &s = j->tail[ts - f + i];
    s = to16(s * (1.0 - w[i]));
  }
  out->samples.insert(out->samples.end(), j->tail.begin(), j->tail.end());
  j->tail.clear();
  j->open = false;
}

/* The track's frames into *samples. False when the track does not hold
** together: a negative count, missing arrays or buffers, end times that go
** back, or more samples than a unit can have. */
bool flatten(const Track *t, std::vector<std::int16_t> *samples) {
  samples->clear();
  if (t->num_frames < 0) return false;
  if (t->num_frames > 0 && (t->times == nullptr || t->frames == nullptr)) return false;
  std::int32_t start = 0;
  for (std::int32_t k = 0; k < t->num_frames; ++k) {
    std::int32_t end = t->times[k];
    if (end < start || end > VOXDB_MAX_UNIT_SAMPLES) return false;
    if (end > start && t->frames[k] == nullptr) return false;
    samples->insert(samples->end(), t->frames[k], t->frames[k] + (end - start));
    start = end;
  }
  return true;
}

/* "unit 7 (diphone "aa-b")" for warnings; bytes of the name that are not
** printable ASCII show as '?', since the index comes from the file. */
std::string unit_label(const UnitTables *t, std::uint32_t unit) {
  std::string label = "unit " + std::to_string(unit);
  const std::uint8_t *record;
  std::uint32_t size, diphone;
  if (!unit_tables_audio(t, unit, &record, &size, nullptr, &diphone))
    return label + " (not in the database)";
  if (diphone >= t->diphone_count) return label + " (diphone unknown)";
  const char *name = reinterpret_cast<const char *>(t->db->index) +
                     std::size_t{diphone} * VOXDB_INDEX_RECORD_SIZE;
  std::string shown(name, strnlen(name, VOXDB_INDEX_NAME_BYTES));
  for (char &c : shown)
    if (c < 0x21 || c > 0x7E) c = '?';
  return label + " (diphone \"" + shown + "\")";
}

/* A stretch of zeros; what a silence step and a broken unit play. */
PlacedStep play_silence(Joiner *j, std::uint32_t samples, std::uint32_t mark_offset,
                        JoinOutput *out) {
  close_run(j, out);
  PlacedStep p;
  p.start = stream_end(j, out);
  p.mark = p.start + std::min(mark_offset, samples);
  p.end = p.start + samples;
  out->samples.insert(out->samples.end(), samples, 0);
  return p;
}

/* Joins one unit step onto the stream; *lag gets the alignment used. */
PlacedStep play_unit(Joiner *j, const PlanStep &s, JoinOutput *out, std::int32_t *lag) {
  *lag = 0;
  if (s.from > s.to) {
    out->warnings.push_back(unit_label(j->tables, s.unit) + ": range " + std::to_string(s.from) +
                            ".." + std::to_string(s.to) + " is reversed; nothing played");
    PlacedStep p;
    p.start = p.mark = p.end = stream_end(j, out);
    return p;
  }
  std::uint32_t len = s.to - s.from;
  std::uint32_t mark_offset = s.mark > s.from ? s.mark - s.from : 0;
  if (len == 0) { /* plays nothing and leaves the seam to its neighbours */
    PlacedStep p;
    p.start = p.mark = p.end = stream_end(j, out);
    return p;
  }
  auto in_place = [len] { return "; " + std::to_string(len) + " samples of silence in its place"; };
  bool decoded = true;
  if (const std::vector<std::int16_t> *kept = j->cache != nullptr ? j->cache->find(s.unit) : nullptr) {
    j->unit.assign(kept->begin(), kept->end());
  } else {
    Track *track = unit_reader_decode(j->reader, j->tables, s.unit);
    decoded = track != nullptr && flatten(track, &j->unit);
    host_track_free(track);
    if (decoded && j->cache != nullptr) j->cache->put(s.unit, j->unit);
  }
  if (!decoded) {
    out->warnings.push_back(unit_label(j->tables, s.unit) + " could not be decoded" + in_place());
    return play_silence(j, len, mark_offset, out);
  }
  if (j->unit.size() < s.to) {
    out->warnings.push_back(unit_label(j->tables, s.unit) + " holds " +
                            std::to_string(j->unit.size()) + " samples, fewer than its range " +
                            std::to_string(s.from) + ".." + std::to_string(s.to) + " needs" +
                            in_place());
    return play_silence(j, len, mark_offset, out);
  }

  std::uint32_t ts = static_cast<std::uint32_t>(j->tail.size());
  std::uint32_t n = 0; /* samples overlapped with the tail */
  if (j->open) {
    n = std::min({s.join ? j->sizes.overlap : j->sizes.bridge, ts, len});
    if (s.join) {
      /* Negative lags replay samples before from; positive ones must leave
      ** the overlap inside [from, to). */
      std::int32_t lo = -static_cast<std::int32_t>(std::min<std::uint32_t>(j->sizes.max_lag, s.from));
      std::int32_t hi = static_cast<std::int32_t>(std::min<std::uint32_t>(j->sizes.max_lag, len - n));
      double score;
      std::int32_t k = join_best_lag(j->tail.data() + ts - n, j->unit.data() + s.from, n, lo, hi,
                                     &score);
      if (score >= kJoinMinCorrelation) *lag = k;
    }
  }
  std::int16_t *u = j->unit.data() + (static_cast<std::int64_t>(s.from) + *lag);
  std::uint32_t played = static_cast<std::uint32_t>(len - *lag);

  PlacedStep p;
  p.start = stream_end(j, out) - n;
  std::int64_t m = static_cast<std::int64_t>(mark_offset) - *lag;
  p.mark = p.start + static_cast<std::uint64_t>(std::clamp<std::int64_t>(m, 0, played));
  p.end = p.start + played;

  if (n > 0) {
    const std::int16_t *ref = j->tail.data() + ts - n;
    const double *ramp_in = ramp_of(j, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      double w = ramp_in[i];
      u[i] = to16(ref[i] * (1.0 - w) + u[i] * w);
    }
    out->samples.insert(out->samples.end(), j->tail.begin(), j->tail.begin() + (ts - n));
  } else {
    std::uint32_t f = std::min(j->sizes.fade, played);
    const double *w = ramp_of(j, f);
    for (std::uint32_t i = 0; i < f; ++i) u[i] = to16(u[i] * w[i]);
  }
  std::uint32_t keep = std::min(j->sizes.overlap, played);
  out->samples.insert(out->samples.end(), u, u + (played - keep));
  j->tail.assign(u + (played - keep), u + played);
  j->open = true;
  return p;
}

void reset_output(const Joiner *j, JoinOutput *out) {
  out->first = j->emitted;
  out->samples.clear();
  out->placed.clear();
  out->lags.clear();
  out->warnings.clear();
}

}  // namespace

JoinSizes join_sizes(std::int32_t rate) {
  std::uint32_t r = rate > 0 ? static_cast<std::uint32_t>(rate) : 0;
  JoinSizes z;
  z.overlap = std::max(1u, r / 200);
  z.bridge = std::max(1u, r / 400);
  z.fade = std::max(1u, r / 400);
  /* Across -max_lag..max_lag lies one period of an 80 Hz voice, so every
  ** phase of a voiced seam can be reached. */
  z.max_lag = std::max(1u, r / 160);
  return z;
}

std::int32_t join_best_lag(const std::int16_t *ref, const std::int16_t *cand, std::uint32_t n,
                           std::int32_t lo, std::int32_t hi, double *score) {
  if (score != nullptr) *score = 0.0;
  if (lo > hi) return lo;
  if (n == 0) return std::clamp(0, lo, hi);
  std::int64_t ref_energy = 0;
  for (std::uint32_t i = 0; i < n; ++i) ref_energy += std::int64_t{ref[i]} * ref[i];
  /* w is the candidate window at lag k; its energy slides along with it. */
  const std::int16_t *w = cand + lo;
  std::int64_t energy = 0;
  for (std::uint32_t i = 0; i < n; ++i) energy += std::int64_t{w[i]} * w[i];
  std::int32_t best = lo;
  double best_score = -2.0;
  /* The dot products of four neighbouring lags at once, each sample of
  ** ref read once for the four: integers, so the order of sums is free. */
  std::int64_t dots[4] = {0, 0, 0, 0};
  for (std::int32_t k = lo; k <= hi; ++k, ++w) {
    if (k > lo) energy += std::int64_t{w[n - 1]} * w[n - 1] - std::int64_t{w[-1]} * w[-1];
    int slot = (k - lo) & 3;
    if (slot == 0 && ref_energy > 0) {
      if (hi - k >= 3) {
        std::int64_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
          std::int64_t r = ref[i];
          d0 += r * w[i];
          d1 += r * w[i + 1];
          d2 += r * w[i + 2];
          d3 += r * w[i + 3];
        }
        dots[0] = d0, dots[1] = d1, dots[2] = d2, dots[3] = d3;
      } else {
        for (std::int32_t j = 0; j <= hi - k; ++j) {
          std::int64_t d = 0;
          for (std::uint32_t i = 0; i < n; ++i) d += std::int64_t{ref[i]} * w[i + j];
          dots[j] = d;
        }
      }
    }
    double c = 0.0;
    if (ref_energy > 0 && energy > 0) {
      c = static_cast<double>(dots[slot]) /
          std::sqrt(static_cast<double>(ref_energy) * static_cast<double>(energy));
    }
    if (c > best_score || (c == best_score && std::abs(k) < std::abs(best))) {
      best = k;
      best_score = c;
    }
  }
  if (score != nullptr) *score = best_score;
  return best;
}

const std::vector<std::int16_t> *UnitAudioCache::find(std::uint32_t unit) {
  auto at = where_.find(unit);
  if (at == where_.end()) return nullptr;
  order_.splice(order_.begin(), order_, at->second);
  return &at->second->samples;
}

void UnitAudioCache::put(std::uint32_t unit, const std::vector<std::int16_t> &samples) {
  std::size_t size = samples.size() * sizeof(std::int16_t);
  if (size > max_bytes_ || where_.count(unit) != 0) return;
  while (bytes_ + size > max_bytes_) {
    bytes_ -= order_.back().samples.size() * sizeof(std::int16_t);
    where_.erase(order_.back().unit);
    order_.pop_back();
  }
  order_.push_front(Kept{unit, samples});
  where_[unit] = order_.begin();
  bytes_ += size;
}

Joiner *join_open(const UnitTables *tables, UnitAudioReader *reader, UnitAudioCache *cache) {
  if (tables == nullptr || reader == nullptr || tables->db == nullptr ||
      tables->db->voxdb == nullptr || tables->db->voxdb->sample_rate <= 0)
    return nullptr;
  auto *j = new Joiner;
  j->tables = tables;
  j->reader = reader;
  j->cache = cache;
  j->sizes = join_sizes(tables->db->voxdb->sample_rate);
  j->tail.reserve(j->sizes.overlap);
  j->unit.reserve(VOXDB_MAX_UNIT_SAMPLES);
  return j;
}

void join_plan(Joiner *joiner, const Plan &plan, JoinOutput *out) {
  reset_output(joiner, out);
  for (const PlanStep &s : plan) {
    std::int32_t lag = 0;
    PlacedStep p = s.kind == PlanStep::kSilence ? play_silence(joiner, s.samples, 0, out)
                                                : play_unit(joiner, s, out, &lag);
    out->placed.push_back(p);
    out->lags.push_back(lag);
  }
  joiner->emitted += out->samples.size();
}

void join_flush(Joiner *joiner, JoinOutput *out) {
  reset_output(joiner, out);
  close_run(joiner, out);
  joiner->emitted += out->samples.size();
}

std::uint64_t join_emitted(const Joiner *joiner) { return joiner->emitted; }

void join_close(Joiner *joiner) { delete joiner; }
