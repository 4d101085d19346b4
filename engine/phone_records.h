/*
** Phone records (PhoneContext) of an analysed utterance: one meaning for the
** engine's targets and for the recorded units of the voice database, so
** that the target cost compares like with like. docs/engine.md, "Phone
** records", gives the meaning of every field.
*/
#ifndef CARADEL_ENGINE_PHONE_RECORDS_H
#define CARADEL_ENGINE_PHONE_RECORDS_H

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "voice_cy_caradel.h"

/* The texts that phone records point to: each distinct text is kept once,
** at an address that stays put for as long as the store lives. */
class PhoneTexts {
 public:
  /* The stored copy of text (NUL-terminated); never null. */
  const char *keep(std::string_view text);
  std::size_t size() const { return texts_.size(); }

 private:
  std::set<std::string, std::less<>> texts_; /* nodes never move */
};

/* The texts of a string pool (NUL-terminated texts one after another, as
** in a voice database), to point records at the pool's own copies: the
** voice's costs then find most equal texts equal by their pointers. */
class PoolTexts {
 public:
  PoolTexts() = default;
  PoolTexts(const char *pool, std::size_t size);
  /* Each text of records[0 .. n-1] that the pool holds now points at the
  ** pool's copy; the others stay. */
  void share(PhoneContext *records, std::size_t n) const;

 private:
  std::unordered_map<std::string_view, const char *> at_;
};

/* Fills *out with one record per item of the utterance's "Segment"
** relation, in order, pauses included; the texts point into *texts, which
** must outlive the records. Reads the segments' "name" and "end", the
** relations "SylStructure", "Syllable", "Word", "Phrase" and "Token" as the
** pipeline (engine/pipeline.h) builds them, and the voice's segment feature
** functions "ph_vc", "ph_cvox", "ph_ctype" through the utterance. A missing
** relation or feature leaves the fields it would give at 0 or "". Returns
** the number of records (0 for an utterance without segments). */
std::size_t phone_records_fill(const Utterance *utt, PhoneTexts *texts,
                               std::vector<PhoneContext> *out);

/* The records of a recorded unit's two phones: segments `segment` (the
** left phone) and `segment` + 1 of the utterance analysed from the unit's
** recorded sentence, filled as phone_records_fill fills them. Returns true,
** or false when the utterance has no such pair of segments. */
bool phone_records_unit(const Utterance *utt, std::size_t segment, PhoneTexts *texts,
                        PhoneContext *left, PhoneContext *right);

#endif
