/*
** Word tables of the number readings, generated at build time from
** data/numbers.txt by tools/gen/gen_numbers; other modules use text/numbers.h.
*/
#ifndef CARADEL_TEXT_NUMBERS_TABLES_H
#define CARADEL_TEXT_NUMBERS_TABLES_H

#include "text/numbers.h"

/* Slots are indexed by the number itself; an absent slot has a null stem. */
#define NUM_CARDINAL_SLOTS 21   /* 0..20 */
#define NUM_FEMININE_SLOTS 5    /* 1..4 */
#define NUM_ORDINAL_SLOTS 21    /* 1..20 */
#define NUM_TENS_SLOTS 4        /* 1..3 twenties */

extern const NumWord num_cardinal[NUM_CARDINAL_SLOTS];
extern const NumWord num_feminine[NUM_FEMININE_SLOTS];
extern const NumWord num_ordinal[NUM_ORDINAL_SLOTS];
extern const NumWord num_tens[NUM_TENS_SLOTS];

/* The "word" records, by name. */
extern const NumWord num_word_and;
extern const NumWord num_word_on;
extern const NumWord num_word_minus;
extern const NumWord num_word_plus;
extern const NumWord num_word_half;
extern const NumWord num_word_quarter;
extern const NumWord num_word_number;
extern const NumWord num_word_twenty_on;
extern const NumWord num_word_forty;
extern const NumWord num_word_sixty;
extern const NumWord num_word_of;
extern const NumWord num_word_point;
extern const NumWord num_word_exponent;
extern const NumWord num_word_divided;
extern const NumWord num_word_dividing;
extern const NumWord num_word_by;
extern const NumWord num_word_oneth;
extern const NumWord num_word_hundredth;
extern const NumWord num_word_thousandth;
extern const NumWord num_word_millionth;
extern const NumWord num_word_billionth;

/* The words of the clock: o'r, gloch, wedi, i. */
extern const NumWord num_word_of_the;
extern const NumWord num_word_oclock;
extern const NumWord num_word_past;
extern const NumWord num_word_to;

/* Counted nouns of time and money. */
extern const CountedNoun noun_hour;
extern const CountedNoun noun_minute;
extern const CountedNoun noun_second;
extern const CountedNoun noun_pound;
extern const CountedNoun noun_dollar;
extern const CountedNoun noun_penny;
extern const CountedNoun noun_cent;

/* Month names and the short forms a month text may also begin with ("" for
** none), small letters. ORDER: months 1 to 12. */
#define NUM_MONTHS 12
extern const char *const month_names[NUM_MONTHS];
extern const char *const month_short[NUM_MONTHS];

#endif
