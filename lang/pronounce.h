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
** syllables) the caller deletes, often static ones (phone_token_atoms), so
** a caller only reads their texts; null when the rules give nothing. Stores
** PRON_FROM_LEXICON or PRON_FROM_RULES in *source unless it is null. */
Val *word_pronunciation(const char *word, int *source);

/* The pronunciation the rules alone give `word`, as word_pronunciation
** gives it when the lexicon does not hold the word. Its working room is
** kept per thread, so words in turn allocate only their list's cells. */
Val *word_rule_pronunciation(const char *word);

/* What word_rule_pronunciation makes of the phone pass output `phones` of
** `word` (null reads as ""; word may be null): the tokens of
** phone_string_split(phones) divided by syllabify_phones and stressed by
** assign_default_stress on phoneset_welsh, the same list built from the
** static token values of lang/phoneset.h when every token is one of them. */
Val *phone_string_pronunciation(const char *word, const char *phones);

/* word_rule_pronunciation by the reference path: the list functions of
** lang/syllables.h on the string tokens of lts_word_tokens. The same
** result, built the slow way; for the tests that hold the two together. */
Val *word_rule_pronunciation_of_texts(const char *word);

/* The published item function: word_pronunciation of the item's "name". */
Val *wordtosegments_func(Item *item);

#endif
