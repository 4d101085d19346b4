/*
** The joiner: decodes the units of a plan once each and joins them into
** one 16-bit mono signal at the voice's rate, saying where each step landed.
** It is fed plan after plan (one per sentence) and keeps between calls the
** short tail of the last unit that the next join still needs.
*/
#ifndef CARADEL_ENGINE_JOIN_H
#define CARADEL_ENGINE_JOIN_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/plan.h"
#include "engine/unit_reader.h"

/* Seam lengths at a sample rate, in samples. */
struct JoinSizes {
  std::uint32_t overlap; /* join = true: overlap-add length and analysis window, 5 ms */
  std::uint32_t bridge;  /* join = false: crossfade length, 2.5 ms */
  std::uint32_t fade;    /* fade into silence and out of it, 2.5 ms */
  std::uint32_t max_lag; /* alignment searched over -max_lag..max_lag, 6.25 ms */
};

/* The seam lengths for rate Hz (each at least 1 for any rate > 0). */
JoinSizes join_sizes(std::int32_t rate);

/* Below this normalised correlation a seam is not periodic enough for
** alignment to help, and the unit keeps its planned start (lag 0). */
inline constexpr double kJoinMinCorrelation = 0.5;

/* The lag k in lo..hi that maximises the normalised cross-correlation of
** ref[0..n) with cand[k..k+n) (n samples, no mean removed); cand must be
** readable from cand + lo to cand + hi + n. Ties go to the smaller |k|; a
** window of no energy (or n = 0) scores 0. Returns lo when lo > hi
** (nothing searched). *score (may be null) gets the best correlation,
** -1..1. */
std::int32_t join_best_lag(const std::int16_t *ref, const std::int16_t *cand, std::uint32_t n,
                           std::int32_t lo, std::int32_t hi, double *score);

/* What one call of join_plan or join_flush hands back. Each call fills it
** afresh, keeping the vectors' capacity, so a reused JoinOutput does not
** allocate once it has grown. */
struct JoinOutput {
  std::uint64_t first = 0;           /* stream position of samples[0] */
  std::vector<std::int16_t> samples; /* the stream's next final samples */
  std::vector<PlacedStep> placed;    /* one per plan step, stream positions */
  std::vector<std::int32_t> lags;    /* one per plan step: the unit played
                                        [from + lag, to); 0 for all but aligned units */
  std::vector<std::string> warnings; /* broken units, each naming the unit and its diphone */
};

/* Decoded units by unit id, at most a given number of bytes of samples,
** the least recently used giving way: a screen reader says the same
** phrases again and again, and common diphones come back within a text.
** Only units that decoded whole are kept; of one database only. */
class UnitAudioCache {
 public:
  explicit UnitAudioCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  /* The unit's samples, now the most recently used; null when not kept. */
  const std::vector<std::int16_t> *find(std::uint32_t unit);
  /* Keeps a copy of the unit's samples, making room; a unit larger than
  ** the whole cache is not kept. */
  void put(std::uint32_t unit, const std::vector<std::int16_t> &samples);
  std::size_t bytes() const { return bytes_; }

 private:
  struct Kept {
    std::uint32_t unit;
    std::vector<std::int16_t> samples;
  };
  std::size_t max_bytes_, bytes_ = 0;
  std::list<Kept> order_; /* most recently used first */
  std::unordered_map<std::uint32_t, std::list<Kept>::iterator> where_;
};

/* One stream of joined speech. */
struct Joiner;

/* A joiner decoding through reader (codec already opened) the units of
** tables, at the database's rate, keeping them in cache when one is given.
** All are borrowed and must outlive the joiner. Returns null when tables or
** reader is null or the rate is not positive. */
Joiner *join_open(const UnitTables *tables, UnitAudioReader *reader, UnitAudioCache *cache = nullptr);

/* Joins plan onto the stream: *out gets the samples that are now final
** (the last unit's tail, at most JoinSizes::overlap samples, is held back
** for the next join), one PlacedStep and lag per step, and a warning per
** broken unit. A unit that cannot be decoded, or whose track is shorter
** than its range, plays as silence of its length. Never fails. */
void join_plan(Joiner *joiner, const Plan &plan, JoinOutput *out);

/* Ends the stream: *out gets the held tail, faded out, and no steps. A
** later join_plan starts anew (fading in) at the position reached. */
void join_flush(Joiner *joiner, JoinOutput *out);

/* Samples handed out so far: the stream position after the last output. */
std::uint64_t join_emitted(const Joiner *joiner);

/* Releases the joiner (not the tables or the reader). Null does nothing. */
void join_close(Joiner *joiner);

#endif
