/*
** Syllables and stress of a pronunciation list: division by sonority over
** the phoneset, and the default stress on the penultimate syllable.
*/
#ifndef CARADEL_LANG_SYLLABLES_H
#define CARADEL_LANG_SYLLABLES_H

#include <cstddef>

#include "lang/phoneset.h"
#include "voice_cy_caradel.h"

/* The phone feature text of a list element: its name without trailing stress
** marks ("0" "1" "2" "3" "?") looked up in ps; "0" for a name that is no
** phone, "" for a "-" element or a null one. */
const char *token_phone_feature(const Phoneset *ps, const Val *element, const char *feature);

/* Inserts "-" elements between the syllables of a list of phone strings, in
** place, and returns the list. Lists of fewer than two elements, and
** existing "-" elements, stay as they are. */
Val *syllabify_phones(const Phoneset *ps, Val *list);

/* Unless an element already ends in "1", "2" or "3", appends "1" to every
** vowel of one syllable: the only one, the last when word ends in "áu", else
** the penultimate (word may be null). Returns the list. */
Val *assign_default_stress(const Phoneset *ps, const char *word, Val *list);

/* The same two steps on a pronunciation of phoneset_welsh held as token
** codes (phone_token_code), with exactly the results of the list functions
** on the tokens' texts: the word path, which allocates nothing. */

/* syllabify_phones of the n codes at in, written to out, which has room for
** 2n codes (not in itself); returns how many it wrote. */
std::size_t syllabify_codes(const unsigned char *in, std::size_t n, unsigned char *out);

/* assign_default_stress of the n codes at codes, in place. */
void assign_default_stress_codes(const char *word, unsigned char *codes, std::size_t n);

/* A new list of the tokens of n codes: static values, only the cells are
** new; null for none. */
Val *phone_code_list(const unsigned char *codes, std::size_t n);

#endif
