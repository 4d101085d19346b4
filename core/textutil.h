/*
** Small text helpers shared across the library: suffix tests and set
** membership, byte for byte on ISO-8859-14 text.
*/
#ifndef CARADEL_CORE_TEXTUTIL_H
#define CARADEL_CORE_TEXTUTIL_H

/* -1 when text is shorter than suffix; otherwise the unsigned byte-wise
** comparison of text's last bytes with suffix: -1, 0 or 1. */
int compare_suffix(const char *text, const char *suffix);

/* 1 when text ends with suffix, else 0. */
int has_suffix(const char *text, const char *suffix);

/* 1 when one entry of the null-terminated array `set` equals text. */
int string_in_set(const char *text, const char *const *set);

#endif
