/*
** The unit-selection costs the host's search calls: the target cost of a
** candidate unit for a diphone of the utterance, and the five join costs of
** one family for the seam between two units.
*/
#ifndef CARADEL_VOXDB_COSTS_H
#define CARADEL_VOXDB_COSTS_H

#include <cstdint>
#include <cstddef>

#include "core/textutil.h"
#include "voice_cy_caradel.h"

/* The refusal value of every join cost. */
#define JOIN_REFUSED 1000000

/* Cost of a candidate diphone (cand_left, cand_right) for the target diphone
** (target_left, target_right): the two phone costs plus the boundary term.
** Never negative; allocates nothing. */
std::int32_t target_cost(const PhoneContext *target_left, const PhoneContext *target_right,
                         const PhoneContext *cand_left, const PhoneContext *cand_right);

/* Cost of the candidate phone for the target phone, already scaled. */
std::int32_t phone_target_cost(const PhoneContext *target, const PhoneContext *candidate);

/* Join costs for joins inside a vowel, r, a glide, a voiceless consonant or
** any other phone. Symmetric in a and b; JOIN_REFUSED when the scaled cost
** of the terms before the spectral term already reaches bound. */
std::int32_t join_cost_vowel(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound);
std::int32_t join_cost_r(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound);
std::int32_t join_cost_glide(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound);
std::int32_t join_cost_voiceless(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound);
std::int32_t join_cost_other(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound);

/* Text comparisons of phone records, some thirty a target cost on texts
** of a few bytes: whole texts byte for byte, a null text equal only to
** another null text and beginning with nothing. */
inline bool phone_texts_differ(const char *a, const char *b) { return !texts_equal(a, b); }
/* Against a literal, unrolled by the compiler for its length. */
template <std::size_t N>
inline bool phone_text_is(const char *text, const char (&literal)[N]) {
  if (text == nullptr) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (text[i] != literal[i]) return false;
  return true;
}
inline bool phone_text_begins(const char *text, char c) { return text != nullptr && text[0] == c; }

#endif
