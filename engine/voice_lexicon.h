/*
** The voice lexicon as the reference host reads it: the entry table of the
** voice's "vox_lexicon" object (voice_cy_caradel.h), indexed once by
** headword, and asked for every word before the voice's
** "wordtosegments_func" (docs/engine.md, "Syllables, segments and pauses").
*/
#ifndef CARADEL_ENGINE_VOICE_LEXICON_H
#define CARADEL_ENGINE_VOICE_LEXICON_H

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "voice_cy_caradel.h"

class VoiceLexicon {
 public:
  /* Indexes the entry table of "vox_lexicon" among settings (a voice's or
  ** an utterance's features). No such feature, a value of another kind or
  ** a null table give an empty lexicon. The table must outlive this. */
  explicit VoiceLexicon(const Features *settings);

  /* The tokens of the entry for `word` (ISO-8859-14, compared byte for
  ** byte) as a new list of string values the caller deletes, or null when
  ** it has none. The entry is the first in table order with that headword,
  ** of any part of speech (a request for "0"); one without tokens reads as
  ** none, so the word goes to the voice's function as any other. */
  Val *pronounce(const char *word) const;

  /* How many headwords it holds. */
  std::size_t size() const { return entries_.size(); }

 private:
  /* Headword (after its part-of-speech byte) -> its entry's first token. */
  std::unordered_map<std::string_view, LexString *> entries_;
};

#endif
