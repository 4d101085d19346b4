/*
** X-SAMPA transcriptions to the voice's phone list, and the rule table that
** rewrites the voice's phones (in brackets) back to X-SAMPA.
*/
#ifndef CARADEL_LANG_XSAMPA_H
#define CARADEL_LANG_XSAMPA_H

#include "core/rewrite.h"
#include "voice_cy_caradel.h"

/* Symbol classes, also used as diacritic masks. */
enum { XSAMPA_VOWEL = 1, XSAMPA_CONSONANT = 2, XSAMPA_OTHER = 4 };

typedef struct XsampaSymbol {
  const char *text;  /* ISO-8859-14 (ASCII) */
  int klass;         /* XSAMPA_VOWEL, XSAMPA_CONSONANT or XSAMPA_OTHER */
} XsampaSymbol;

typedef struct XsampaDiacritic {
  const char *text;
  int mask;  /* the symbol classes it may follow */
  int kept;  /* 1 when written into the tokenised form */
} XsampaDiacritic;

#define XSAMPA_SYMBOL_COUNT 120
#define XSAMPA_MULTI_COUNT 43 /* symbols longer than one byte; they come first */
#define XSAMPA_DIACRITIC_COUNT 53

/* Both generated from data/xsampa.txt. ORDER: symbols of more than one byte
** first, longest first where one begins another, then single bytes in byte
** order, so the first symbol in table order that stands at a position is the
** longest. */
extern const XsampaSymbol xsampa_symbols[XSAMPA_SYMBOL_COUNT];
/* ORDER: the first diacritic that stands at a position is the one taken, and
** kept diacritics are written in this order. */
extern const XsampaDiacritic xsampa_diacritics[XSAMPA_DIACRITIC_COUNT];

/* Generated from data/rules/. */
extern const RewriteRule xsampa_to_xkavro_rules[];
extern const RewriteRule xkavro_to_xsampa_rules[];
extern const RewriteIndex xsampa_to_xkavro_rules_index;

/* The bracketed form of an X-SAMPA string (null reads as ""): "[$]", every
** symbol as "[SYMBOL]" followed by its kept diacritics, then "[$]". Bytes
** that start no symbol are skipped. Returns a new alloc_zeroed block the
** caller releases with free_block; never null. */
char *xsampa_tokenise(const char *xsampa);

/* Moves each stress digit ("1" or "2") of a converted phone string to just
** after the next vowel name, dropping one that meets a "-", a later digit or
** the end first. Returns a new alloc_zeroed block (free_block); never null;
** null input reads as "". */
char *move_stress_marks(const char *phones);

/* Drops syllable marks ("-") that have no vowel name after them before the
** next mark or the end, and any mark before the first phone. Returns a new
** alloc_zeroed block (free_block); never null; null input reads as "". */
char *clean_syllable_marks(const char *phones);

/* An X-SAMPA transcription (ISO-8859-14; null reads as "") as the voice's
** phone list: a new list of string values the caller releases with
** delete_value, "-" between syllables and "1" on stressed vowels; null when
** nothing in it converts. Never fails. Has the XsampaFunc shape. */
Val *xsampa_to_xkavro_func(const char *xsampa);

/* The rule table from the voice's bracketed phones ("[m][hh]") to X-SAMPA
** ("m_0"), closed as every rewrite table; static, never null. */
const RewriteRule *xkavro_to_xsampa_table(void);

#endif
