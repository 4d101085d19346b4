/*
** The phoneset: the voice's 47 phones with eight phonetic features each, as
** constant data generated from data/phoneset.txt, and its lookups.
*/
#ifndef CARADEL_LANG_PHONESET_H
#define CARADEL_LANG_PHONESET_H

#include <cstddef>
#include <cstdint>

#include "voice_cy_caradel.h"

#define PHONESET_FEATURE_COUNT 8 /* features of every phone */
#define PHONESET_VALUE_COUNT 17  /* distinct feature values */
#define PHONESET_PHONE_COUNT 47  /* phones of the voice's phoneset */

/* A phoneset object (the payload of a "phoneset" value). Every list ends
** with a null marker; the values are static string atoms, never freed. */
typedef struct Phoneset {
  const char *name;
  const char *const *feature_names;  /* ORDER: the columns of a row */
  const Val *const *feature_values;  /* what the rows index */
  const char *const *phone_names;    /* ISO-8859-14, sorted when sorted != 0 */
  const char *silence;               /* the silence phone's name */
  std::int32_t phone_count;
  const std::int32_t (*feature_rows)[PHONESET_FEATURE_COUNT]; /* one per phone */
  std::int32_t sorted;               /* 1: names in byte order, lookup bisects */
} Phoneset;

/* The voice's phoneset "x-kavro-cy", silence phone "pau". */
extern const Phoneset phoneset_welsh;

/* The position of the phone named name (compared byte for byte, so "aa1" is
** no phone), or -1 when it is not a phone or name is null. */
int phone_index(const Phoneset *ps, const char *name);

/* The static string value of feature of phone. A phone or feature that is
** not in the phoneset (or null) gives the static string "0", never null.
** The value is static: holding or deleting it changes nothing. */
const Val *phone_feature(const Phoneset *ps, const char *phone, const char *feature);

/* The text of phone_feature: "0" for an unknown phone or feature. */
const char *phone_feature_text(const Phoneset *ps, const char *phone, const char *feature);

/* The tokens a pronunciation list of phoneset_welsh holds, as static string
** values (never freed, never written), so that such a list allocates only
** its cells: the phone names in phone order, then every name with "1" after
** it (the stressed form), then the syllable mark "-". A token's code is its
** place here. Generated with the phoneset. */
#define PHONE_TOKEN_STRESSED PHONESET_PHONE_COUNT        /* code of phone p with "1": p + this */
#define PHONE_TOKEN_DASH (2 * PHONESET_PHONE_COUNT)      /* code of "-" */
#define PHONE_TOKEN_COUNT (2 * PHONESET_PHONE_COUNT + 1)
extern const Val phone_token_atoms[PHONE_TOKEN_COUNT];

/* The code of the `length` bytes at text (any byte values) among
** phone_token_atoms, compared byte for byte; -1 for any other text. */
int phone_token_code(const char *text, std::size_t length);

/* The codes of the tokens of the `length` bytes at phones, cut as
** phone_string_split cuts a phone string (blanks and "|" separate, "-"
** stands alone, empty tokens are skipped), written to codes, which has room
** for `length`; returns how many, or PHONE_CODES_NONE when a token has no
** code. */
#define PHONE_CODES_NONE (~static_cast<std::size_t>(0))
std::size_t phone_string_codes(const char *phones, std::size_t length, unsigned char *codes);

/* The phoneset the voice publishes under "phoneset", reached from item
** through its utterance's features. When that feature is missing or not a
** phoneset (or the item has no utterance) it writes the typed-accessor
** message for "phoneset" and makes a fatal exit. */
const Phoneset *item_phoneset(const Item *item);

#endif
