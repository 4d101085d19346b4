/*
** A word's pronunciation as the host builds its syllables from: the
** language lexicon first, otherwise the letter-to-sound rules divided into
** syllables and given a default stress.
*/
#ifndef CARADEL_LANG_PRONOUNCE_H
#define CARADEL_LANG_PRONOUNCE_H

#include "voice_cy_caradel.h"

enum { PRON_FROM_LEXICON = 1, PRON_FROM_RULES = 2 };

/* The pronunciation of `word` (ISO-8859-14; null reads as ""): a new list of
** string values (phone names, "1" on stressed vowels, "-" between
** syllables) the caller deletes; null when the rules give nothing. Stores
** PRON_FROM_LEXICON or PRON_FROM_RULES in *source unless it is null. */
Val *word_pronunciation(const char *word, int *source);

/* The pronunciation the rules alone give `word`, as word_pronunciation
** gives it when the lexicon does not hold the word. */
Val *word_rule_pronunciation(const char *word);

/* The published item function: word_pronunciation of the item's "name". */
Val *wordtosegments_func(Item *item);

#endif
