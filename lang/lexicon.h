/*
** Pronunciation lexicons: the entry tables built from data/lexicon.txt, the
** lookup of a word's pronunciation, and the voice lexicon object.
*/
#ifndef CARADEL_LANG_LEXICON_H
#define CARADEL_LANG_LEXICON_H

#include "voice_cy_caradel.h"

/* An entry table is a flat array of ISO-8859-14 texts. An entry is its
** stored headword (one part-of-speech character, then the word, e.g.
** "0caerdydd"), its pronunciation tokens in spoken order, and a null that
** closes it; a null where an entry would start closes the table. The part
** of speech "0" is unspecified; "*" would answer to any request. */
typedef const char *const LexString;

/* The voice lexicon as the host engine reads it. Only the name and the
** entry table are filled; the host gives the other fields their meaning. */
typedef struct Lexicon {
  const char *name;           /* "vox_cy_caradel" */
  const void *unused_a[5];    /* null */
  LexString *entries;
  const void *unused_b[2];    /* null */
} Lexicon;

/* The language lexicon, consulted for every word before the rules. */
extern LexString lex_language_table[];
/* The entries of the voice lexicon. */
extern LexString lex_voice_table[];
/* The voice lexicon object: static data, never freed. */
extern const Lexicon lex_voice_lexicon;

/* The pronunciation of `word` (ISO-8859-14, compared byte for byte) in
** `table`, as a new list of string values, one per token in stored order;
** the caller deletes it. Only the first character of `pos` counts; null or
** "" means "0", which accepts every entry. The first matching entry wins.
** Returns null when nothing matches (an entry without tokens reads the
** same), also for a null table or word. Reports nothing. */
Val *lex_lookup(LexString *table, const char *word, const char *pos);

#endif
