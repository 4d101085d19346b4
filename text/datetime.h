/*
** Dates, times and money in Welsh: clock times on the twelve-hour dial,
** durations, years, dates, and pound and dollar amounts, built with the
** number readings.
*/
#ifndef CARADEL_TEXT_DATETIME_H
#define CARADEL_TEXT_DATETIME_H

#include "core/val.h"
#include "text/numbers.h"

/* Each function returns a new list of string values that the caller owns
** (delete_value), or null when there are no words. Texts are ISO-8859-14;
** k is the mutation context of the first word (0 none, 1 soft, 3 aspirate). */

/* A clock time ("3:15", "15.30") or a bare hour ("3"): chwarter wedi tri. */
Val *clock_words(const char *text, int k);

/* A morning or afternoon mark: "y bore" when it holds b or B, else
** "y p'nawn" when it holds p or P, else nothing. */
Val *ampm_words(const char *text);

/* Minutes, an apostrophe, seconds, a double quote sign: tri munud a
** phedwar deg pump eiliad. */
Val *duration_words(const char *text, int k);

/* A year: 1999 mil naw naw naw, 2010 dwy fil a deg. */
Val *year_words(const char *text);

/* A date from up to three field texts (each may be null). Null when a month
** text is given that names no month. */
Val *date_words(const char *day, const char *month, const char *year);

/* A date text with fields split by ".", "/" or "-", in the field order of
** `order` (letters d, m, y). */
Val *date_fields_words(const char *text, const char *order);

/* A pound or dollar amount: amount is the text after the currency sign, or
** null for "o bunnoedd"; currency is the sign's byte ('$' dollars, any other
** pounds). */
Val *money_words(const char *amount, char currency, int k);

/* A number followed by a counted noun (may be null), with the plural flag of
** builder_add_noun. */
Val *amount_words(const char *text, const CountedNoun *noun, int plural, int k);

#endif
