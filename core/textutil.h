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

/* Whether two texts are equal byte for byte (strcmp's 0); a null text
** equals only another null text. Inline and without a call, for the hot
** lookups (feature names, phone records, tree answers) whose texts are
** often one pointer and mostly differ in their first byte; it stops at the
** first byte that differs, so neither text is read past its end. */
inline bool texts_equal(const char *a, const char *b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == '\0') return true;
  }
}

#endif
