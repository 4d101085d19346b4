/*
** A synthesis plan: what the joiner is to play, in order. The unit search
** and the pause rules write it; the joiner decodes and joins it and says
** where each step landed in the output, from which the timings come.
*/
#ifndef CARADEL_ENGINE_PLAN_H
#define CARADEL_ENGINE_PLAN_H

#include <cstdint>
#include <vector>

/* One step of the plan. A unit step plays samples [from, to) of a unit; a
** silence step plays `samples` zeros. A unit step that follows a unit step
** is joined to it inside the phone they share (join = true: the joiner may
** align and overlap them there), or butted to it with a short crossfade
** (join = false: a bridge where the voice lacks a diphone). */
struct PlanStep {
  enum Kind { kUnit, kSilence } kind = kUnit;
  std::uint32_t unit = 0;    /* kUnit: unit id */
  std::uint32_t from = 0;    /* kUnit: first sample within the unit */
  std::uint32_t to = 0;      /* kUnit: one past the last sample within the unit */
  std::uint32_t mark = 0;    /* kUnit: a sample in [from, to] whose output place is reported
                                (the boundary between the unit's two phones) */
  std::uint32_t samples = 0; /* kSilence: length in samples at the voice's rate */
  bool join = true;
  std::int32_t segment = -1; /* the utterance segment that starts at mark (kUnit) or that the
                                silence is (kSilence); -1: none */
};

using Plan = std::vector<PlanStep>;

/* Where a step landed in the joined output, in samples at the voice's rate. */
struct PlacedStep {
  std::uint64_t start = 0; /* the step's first sample */
  std::uint64_t mark = 0;  /* its mark (kUnit), or its start (kSilence) */
  std::uint64_t end = 0;   /* one past its last sample */
};

#endif
