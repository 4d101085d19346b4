/*
** Symbols and letters: the Welsh name of every ISO-8859-14 byte, spelling a
** text out by those names, the digraph letter names and lower-casing.
*/
#ifndef CARADEL_TEXT_SYMBOLS_H
#define CARADEL_TEXT_SYMBOLS_H

#include "voice_cy_caradel.h"

/* --- constant tables, generated at build time from data/char_names.txt --- */

constexpr int kCharNameCount = 256;

/* Name of each byte, indexed by its value (ISO-8859-14): zero or more words
** separated by single spaces; "" for a silent byte. */
extern const char *const kCharNames[kCharNameCount];

typedef struct DigraphName {
  const char *letters; /* small letters, e.g. "ll" */
  const char *name;    /* ISO-8859-14, e.g. "ell" */
} DigraphName;

/* The Welsh digraph letters, closed by an entry whose fields are null. */
extern const DigraphName kDigraphNames[];

/* --- functions --- */

/* The name of one byte as in kCharNames: never null, "" when silent. */
const char *char_name(unsigned char byte);

/* The names of the characters of `text` (ISO-8859-14) in order, one string
** value per word ("%" gives "y", "cant"); silent bytes add nothing. Returns a
** new list that the caller releases with delete_value; null when nothing is
** read out (a null or empty text, or only silent bytes). */
Val *spell_words(const char *text);

/* The name of the digraph letter that `text` is exactly, in small letters
** ("ll" gives "ell"), or null when it is none (case matters: "Ll" is none).
** The result is constant. */
const char *digraph_letter_name(const char *text);

/* The small letter of an ISO-8859-14 byte, following the character set's
** own case pairs; any other byte is returned as it is. */
unsigned char lowercase_byte(unsigned char byte);

/* A lower-cased copy of `text` (ISO-8859-14), of the same length, in a new
** alloc_zeroed block that the caller releases with free_block; null gives
** null. */
char *lowercase_text(const char *text);

#endif
