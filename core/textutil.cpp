/*
** Small text helpers: suffix comparison and set membership.
*/
#include "core/textutil.h"

#include <cstring>

int compare_suffix(const char *text, const char *suffix) {
  std::size_t n = std::strlen(text), k = std::strlen(suffix);
  if (n < k) return -1;
  int c = std::memcmp(text + (n - k), suffix, k); /* memcmp compares unsigned bytes */
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int has_suffix(const char *text, const char *suffix) {
  return compare_suffix(text, suffix) == 0;
}

int string_in_set(const char *text, const char *const *set) {
  for (; *set != nullptr; ++set)
    if (std::strcmp(*set, text) == 0) return 1;
  return 0;
}
