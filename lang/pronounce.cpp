/*
** A word's pronunciation: the language lexicon, else the letter-to-sound
** rules, syllable division and the default stress.
*/
#include "lang/pronounce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/memory.h"
#include "core/tokenizer.h"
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

namespace {

/* The word path's working room: the passes' buffers and the token codes,
** one per thread, so that words in turn reuse it and threads share
** nothing. Its destructor runs at the thread's end (the loader keeps the
** plug-in mapped until then) and leaves it empty, as at first use. */
struct WordScratch {
  LtsScratch lts{};
  unsigned char *codes = nullptr; /* the tokens, then room for their division */
  std::size_t capacity = 0;
  ~WordScratch() {
    lts_scratch_release(&lts);
    free_block(codes);
    codes = nullptr;
    capacity = 0;
  }
};
thread_local WordScratch t_scratch;

/* The reference path, for a phone string with a token that is no phone's
** name (with or without "1") nor "-": the list functions on its texts. */
Val *pronunciation_of_texts(const char *word, const char *phones) {
  Val *list = syllabify_phones(&phoneset_welsh, phone_string_split(phones));
  return assign_default_stress(&phoneset_welsh, word, list);
}

/* phone_string_pronunciation in the thread's working room, of the
** `length` bytes of phones, which a NUL follows. */
Val *pronunciation_in(WordScratch *s, const char *word, const char *phones, std::size_t length) {
  /* At most one token a byte; the division adds at most one a token. */
  if (3 * length > s->capacity) {
    const std::size_t want = std::max(3 * length, 2 * s->capacity);
    s->codes = static_cast<unsigned char *>(resize_zeroed(s->codes, static_cast<std::ptrdiff_t>(want)));
    s->capacity = want;
  }
  const std::size_t n = phone_string_codes(phones, length, s->codes);
  if (n == PHONE_CODES_NONE) return pronunciation_of_texts(word, phones);
  unsigned char *divided = s->codes + n;
  const std::size_t m = syllabify_codes(s->codes, n, divided);
  assign_default_stress_codes(word, divided, m);
  return phone_code_list(divided, m);
}

}  // namespace

Val *phone_string_pronunciation(const char *word, const char *phones) {
  if (phones == nullptr) phones = "";
  return pronunciation_in(&t_scratch, word, phones, std::strlen(phones));
}

Val *word_rule_pronunciation(const char *word) {
  if (word == nullptr) word = "";
  WordScratch *s = &t_scratch;
  std::size_t length = 0;
  const char *phones = lts_word_phones(word, &s->lts, &length);
  return pronunciation_in(s, word, phones, length);
}

/* The rules' pronunciation by the list functions on the texts of
** lts_word_tokens: what word_rule_pronunciation gives, the slow way. */
Val *word_rule_pronunciation_of_texts(const char *word) {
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
