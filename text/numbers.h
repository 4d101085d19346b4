/*
** Welsh numbers: number words with their initial-consonant mutations and
** short forms, the word builder, and the decimal, counted and ordinal readings.
*/
#ifndef CARADEL_TEXT_NUMBERS_H
#define CARADEL_TEXT_NUMBERS_H

#include <cstdint>

#include "core/val.h"

/* Mutations: what a word does to the initial consonant of the next word. */
enum {
  MUTATION_NONE = 0,
  MUTATION_SOFT = 1,
  MUTATION_NASAL = 2,
  MUTATION_ASPIRATE = 3
};

/* A number word (ISO-8859-14 texts). Written out it is initial + stem +
** tail; the initial is what mutates, the tail is dropped (or changed) before
** a consonant. A table slot with a null stem is absent. */
typedef struct NumWord {
  const char *initial;   /* mutable initial consonant, "" when none */
  const char *stem;      /* rest of the word; null: no word */
  const char *tail;      /* ending dropped before a consonant, "" when none */
  int next_mutation;     /* mutation put on the following word */
} NumWord;

/* A noun that numbers count: "cant", "mil", "punt", ... */
typedef struct CountedNoun {
  NumWord singular;
  NumWord plural;
  char gender;           /* 'm' or 'f'; 'f' asks for dwy, tair, pedair */
} CountedNoun;

/* The counted nouns of the number readings (hundred, thousand, million,
** billion). */
extern const CountedNoun noun_hundred;
extern const CountedNoun noun_thousand;
extern const CountedNoun noun_million;
extern const CountedNoun noun_billion;

/* --- words --- */

/* The class of a word as the follower of a pending word: 1 when its initial
** begins with "m", 2 when it begins with any other consonant, 0 for a
** vowel, w, y or anything else (also the end of a reading). */
int numword_follow_class(const NumWord *w);

/* The text of `w` with `mutation` (0 to 3) on its initial, and its tail
** chosen for a following word of class `follow` (0 to 2), as a new string
** value that the caller owns (delete_value). Text of any length. */
Val *numword_render(const NumWord *w, int mutation, int follow);

/* The number word of n: for 0 to 20 the cardinal (the feminine form of 1 to
** 4 when gender is 'f'), and the singular of the hundred, thousand, million
** and billion nouns for 100, 1000, 10^6 and 10^9. Null for anything else,
** and for 11, 13, 14, 16, 17 and 19, which have no word of their own. */
const NumWord *number_lookup(std::int64_t n, char gender);

/* --- the word builder --- */

/* Builds the words of a reading one at a time. A word is held back until the
** next one is known, since its form depends on that word; the current
** mutation is what the previous word put on the next. Lives on the caller's
** stack; its words belong to it until builder_finish hands them over. */
typedef struct WordBuilder {
  int mutation;          /* mutation of the next word rendered */
  int has_pending;
  NumWord pending;       /* a copy of the record; its texts must live until
                            the word is rendered (next add, flush, finish) */
  Val *words;            /* list of string values, first cell */
  Val *last;             /* its last cell, so that appending is O(1) */
} WordBuilder;

/* An empty builder whose first word takes `mutation` (0 to 3). */
WordBuilder builder_new(int mutation);

/* Renders the pending word before `w` and makes `w` pending. A null `w`
** does nothing. */
void builder_add(WordBuilder *b, const NumWord *w);

/* Renders the pending word, if any, as at the end of a reading. */
void builder_flush(WordBuilder *b);

/* Flushes and returns the words (caller owns; null when there are none).
** The builder is empty afterwards. */
Val *builder_finish(WordBuilder *b);

/* Flushes, then appends the strings of `list` as they are. Takes the list
** over: its cells become the builder's, so the caller must not delete it. */
void builder_add_list(WordBuilder *b, Val *list);

/* Adds the singular of `noun`, or, when `plural` is not 0, the word "o" and
** the plural. A null noun adds nothing. */
void builder_add_noun(WordBuilder *b, const CountedNoun *noun, int plural);

/* --- readings: they add to the builder and never fail --- */

/* The decimal reading of n (un deg dau for 12); gender 'f' asks for the
** feminine 1 to 4 in the last place. From 10^12 on the digits are read one
** by one. */
void say_decimal(WordBuilder *b, std::int64_t n, char gender);

/* The traditional count in twenties (un ar ddeg, pum punt ar hugain), with
** the counted noun `noun` (may be null) after the first element up to 99 and
** at the end otherwise; `plural` as in builder_add_noun for the thousands and
** the larger numbers that fall back to the decimal reading. */
void say_counted(WordBuilder *b, std::int64_t n, const CountedNoun *noun, int plural);

/* The ordinal reading of n (cyntaf, unfed ar ddeg); numbers without an
** ordinal form are read as "rhif" and the decimal reading. */
void say_ordinal(WordBuilder *b, std::int64_t n);

/* --- text entry points: each returns a new list of string values that the
** caller owns (delete_value), null when there are no words. Texts are
** ISO-8859-14 and may be of any length; k is the mutation of the first word
** (0 none, 1 soft, 3 aspirate). --- */

/* The value of a digit text: leading white space, an optional sign, then the
** digits up to the first non-digit; 0 without digits. Saturates at the
** limits of the 64-bit range. */
std::int64_t numbers_text_value(const char *text);

/* Every ASCII digit of `text` as its cardinal word, other bytes skipped. */
Val *digits_words(const char *text);

/* The decimal reading of a whole number; "," is ignored, and a text of more
** than 12 characters is read digit by digit. */
Val *cardinal_words(const char *text, int k);

/* The ordinal reading of a whole number; "," is ignored, and a text of 12 or
** more characters is read digit by digit. */
Val *ordinal_words(const char *text, int k);

/* A number with an optional sign, fraction part after "." and exponent after
** "e" or "E" (minws dau pwynt pump e minws tri for -2.5E-3). */
Val *number_words(const char *text, int k);

/* A fraction "n/d" (tri chwarter for 3/4); null when the text has no "/". */
Val *fraction_words(const char *text, int k);

#endif
