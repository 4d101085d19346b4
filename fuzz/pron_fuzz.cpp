/*
** Fuzz target: arbitrary bytes as an X-SAMPA transcription through the
** voice's conversion, as a word item's name through the word
** pronunciation (lexicon, the three rule passes, syllables and stress), and
** as a phone string through syllable division and default stress.
**
** Build and run: scripts/fuzz.sh [SECONDS]
*/
#include <cstdint>
#include <string>

#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"
#include "lang/pronounce.h"
#include "lang/phoneset.h"
#include "lang/syllables.h"
#include "lang/xsampa.h"
#include "core/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str(); /* the functions take NUL-terminated text */

  delete_value(xsampa_to_xkavro_func(text.c_str()));

  Utterance *utt = utt_new(nullptr);
  Item *word = relation_append(utt_relation_create(utt, "Word"), nullptr);
  put_item_text(word, "name", text.c_str());
  delete_value(wordtosegments_func(word));
  destroy_utterance(utt);

  /* The bytes as a phone string, divided and stressed as rule output is. */
  Val *phones = phone_string_split(text.c_str());
  phones = syllabify_phones(&phoneset_welsh, phones);
  phones = assign_default_stress(&phoneset_welsh, text.c_str(), phones);
  delete_value(phones);
  return 0;
}
