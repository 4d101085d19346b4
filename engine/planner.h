/*
** The planner: turns the units the search chose for an utterance's phone
** pairs into the plan the joiner plays, with silences for the pauses and
** half-unit bridges over the diphones the voice database lacks.
*/
#ifndef CARADEL_ENGINE_PLANNER_H
#define CARADEL_ENGINE_PLANNER_H

#include <cstddef>
#include <string>
#include <vector>

#include "engine/plan.h"
#include "engine/search.h"
#include "engine/unit_reader.h"
#include "voice_cy_caradel.h"

struct PlanOptions {
  int sample_rate = 22050;     /* Hz: silences are measure x rate samples */
  const char *silence = "pau"; /* the voice's pause phone */
};

/* Builds the plan of phones[0 .. n-1] (the utterance's segments, filled by
** phone_records_fill: names and measures in seconds) from the search's
** answer over them and the unit tables:
**  - a pause segment is a silence step of its measure (segment = its index);
**    the units beside it play only their other phone's half;
**  - a phone pair with a chosen unit is a unit step from 0 to the unit's
**    length, mark at its phone boundary, segment the right phone's index,
**    joined when the step before ends inside the same phone;
**  - a pair the search has no unit for (a gap) is bridged: its left phone's
**    half from a unit that starts with that phone, then its right phone's
**    half from a unit that ends with it, butted (join = false); a half no
**    unit has becomes silence of half the phone's measure.
** The names of the gaps' diphones ("ah-b") go to *missing (may be null), in
** order. docs/engine.md, "Unit search and the plan", tells every choice.
** Returns true, or false when a pointer is null or found does not cover
** the n - 1 pairs. */
bool plan_build(const PhoneContext *phones, std::size_t n, const SearchResult &found,
                const UnitTables *tables, const PlanOptions &options, Plan *plan,
                std::vector<std::string> *missing);

/* The plan's length in samples: its silences and unit spans, as if butted. */
std::uint64_t plan_samples(const Plan &plan);

#endif
