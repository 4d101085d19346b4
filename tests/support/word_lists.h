/*
** Word lists in tests: a list of string values as one text, words joined by
** single spaces, so that a case can state what it expects in one string.
*/
#ifndef CARADEL_TESTS_WORD_LISTS_H
#define CARADEL_TESTS_WORD_LISTS_H

#include <string>

#include "core/val.h"

/* The words of list joined by spaces ("" for none); the list is released. */
inline std::string joined_words(Val *list) {
  std::string out;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) {
    if (!out.empty()) out += ' ';
    out += value_to_text(cell_head(c));
  }
  delete_value(list);
  return out;
}

#endif
