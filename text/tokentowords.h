/*
** text/ is the Welsh text front end: the pattern catalogue, character names,
** numbers, dates, times and money with their mutations, and token to words.
** It may use core/ only.
**
** Token to words: how a token is read aloud in Welsh. The fixed order of
** tests a token goes through, the markup that forces a reading, the general
** rules for everything else, and the mutation its neighbour asks for.
*/
#ifndef CARADEL_TEXT_TOKENTOWORDS_H
#define CARADEL_TEXT_TOKENTOWORDS_H

#include "voice_cy_caradel.h"

/* The words of a token item (its "name", read with its neighbours "p.name"
** and "n.name" and its markup) as a new list of string values that the
** caller owns; null when the token is not spoken. May set "nsw" to "nide"
** and shorten "punc". The voice's "tokentowords_func". */
Val *tokentowords_func(Item *token);

/* False when text, after the token text previous, can be none of the
** clock, date, year, ordinal and money forms tokentowords_func tries before
** the general rules; it then skips their patterns. */
bool token_may_be_numeric_form(const char *text, const char *previous);

/* The reading the token's "interpret-as" forces, or null. */
Val *interpret_markup(Item *token, const char *text);

/* The general rules on a text of the token (pieces are read in turn). */
Val *token_words_general(Item *token, const char *text);

/* The mutation the previous word puts on the token's first word: 0, 1 or 3. */
int token_mutation(const Item *token);

/* True when position i of text splits it: the characters at i and i + 1
** are not both Welsh letters nor both ASCII digits (the end of the text
** partners either kind). */
bool is_split_point(const char *text, int i);

/* pat_letters and pat_has_vowel of text, answered from each byte's answer
** (the patterns asked once per byte value). */
bool letters_only(const char *text);
bool has_vowel(const char *text);

/* False when text cannot match pattern, one of the clock, date, year,
** ordinal, big unit and money patterns tokentowords_func tries (by a byte
** every match has); true otherwise, and for other patterns. */
struct Regex;
bool numeric_form_may_match(const Regex *pattern, const char *text);

/* The value of a Roman numeral in decimal digits, in a new block
** (free_block). */
char *roman_to_decimal(const char *text);

#endif
