/*
** The fold lookup: halves the generated table by code point.
*/
#include "engine/fold.h"

const char *fold_character(std::uint32_t code_point) {
  std::size_t lo = 0, hi = fold_table_size;
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (fold_table[mid].code_point < code_point) lo = mid + 1; else hi = mid;
  }
  return lo < fold_table_size && fold_table[lo].code_point == code_point ? fold_table[lo].text : nullptr;
}
