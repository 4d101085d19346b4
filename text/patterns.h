/*
** The pattern catalogue: every whole-text pattern the front end tests tokens
** against, compiled at build time from data/patterns.txt into node programs.
*/
#ifndef CARADEL_TEXT_PATTERNS_H
#define CARADEL_TEXT_PATTERNS_H

#include "core/cart.h"
#include "core/regex.h"

/* Each is anchored at both ends: regex_matches answers whether the whole
** text has the shape. {L} is a Welsh letter, {V} a Welsh vowel (ISO-8859-14
** bytes, accented letters included). */
extern const Regex pat_digits;         /* ^[0-9][0-9]*$ */
extern const Regex pat_roman;          /* capital or small Roman numeral letters */
extern const Regex pat_initials;       /* ASCII letters joined by single dots: a.b.c */
extern const Regex pat_number;         /* -1,234.5e-3: sign, thousands, fraction, exponent */
extern const Regex pat_ordinal_suffix; /* a whole number with a Welsh ordinal ending: 2ail */
extern const Regex pat_letters;        /* ^{L}+$ */
extern const Regex pat_word;           /* ^{L}*'?{L}+'?$ */
extern const Regex pat_has_vowel;      /* ^.*{V}.*$ */
extern const Regex pat_dotted_abbrev;  /* two or more dotted letters: U.K. */
extern const Regex pat_fraction;       /* ^[+-]?[0-9]+/[0-9]+$ */
extern const Regex pat_minsec;         /* ^[0-9]+'[0-9]+"$ */
extern const Regex pat_date_loose;     /* one to three digit groups split by . / - */
extern const Regex pat_date_format;    /* a field order of d, m and y */
extern const Regex pat_date_dmy;       /* day, month (number or name), four-digit year */
extern const Regex pat_date_mdy;       /* month, day, four-digit year */
extern const Regex pat_date_ymd;       /* four-digit year, month, day */
extern const Regex pat_year;           /* 1000 to 2999 */
extern const Regex pat_clock24;        /* hours 0 to 24, minutes */
extern const Regex pat_clock12;        /* hours 0 to 12, minutes */
extern const Regex pat_clock_ampm;     /* 3yb, 10:30y.p. */
extern const Regex pat_ampm;           /* yb, y.p. */
extern const Regex pat_money;          /* £1,000.50, $5 */
extern const Regex pat_money_scaled;   /* $5m, £2b */
extern const Regex pat_big_unit_word;  /* mil, fil, and words ending in iliwn or illion */

/* The whole catalogue by name, in the data file's order (for checks and
** benchmarks that walk every pattern). */
#define PATTERN_COUNT 24
struct PatternEntry {
  const char *name;
  const char *source; /* the pattern as written in the data file, ISO-8859-14 */
  const Regex *regex;
};
extern const PatternEntry pattern_catalogue[PATTERN_COUNT];

/* The catalogue defines core's table of tree-question patterns
** (cart_patterns in core/cart.h): 0 is pat_initials. */

#endif
