/*
** A word's pronunciation: the language lexicon, else the letter-to-sound
** rules, syllable division and the default stress.
*/
#include "lang/pronounce.h"

#include "core/utterance.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/lts.h"
#include "lang/phoneset.h"
#include "lang/syllables.h"

Val *word_pronunciation(const char *word, int *source) {
  if (word == nullptr) word = "";
  /* A lexicon entry is returned as stored: its syllables and stress are
  ** the lexicon's. */
  Val *list = lex_lookup(lex_language_table, word, "0");
  if (list != nullptr) {
    if (source != nullptr) *source = PRON_FROM_LEXICON;
    return list;
  }
  if (source != nullptr) *source = PRON_FROM_RULES;
  return word_rule_pronunciation(word);
}

Val *word_rule_pronunciation(const char *word) {
  if (word == nullptr) word = "";
  Val *list = lts_word_tokens(word, nullptr);
  list = syllabify_phones(&phoneset_welsh, list);
  return assign_default_stress(&phoneset_welsh, word, list);
}

Val *wordtosegments_func(Item *item) {
  /* A word without a text name (none, or a number) reads as the empty word. */
  const Val *name = item == nullptr ? nullptr : item_feature_value(item, "name");
  const char *text = value_type(name) == VAL_STRING ? value_to_text(name) : "";
  return word_pronunciation(text == nullptr ? "" : text, nullptr);
}
