/*
** Folding: what the voice's text reads in place of a character that
** ISO-8859-14 cannot hold (a curly quote, a dash, a letter with a mark the
** charset lacks, a symbol read as a word). The table is generated at build
** time from data/fold.txt, which says how each replacement was chosen.
*/
#ifndef CARADEL_ENGINE_FOLD_H
#define CARADEL_ENGINE_FOLD_H

#include <cstddef>
#include <cstdint>

struct FoldEntry {
  std::uint32_t code_point; /* never one that ISO-8859-14 holds */
  const char *text;         /* ISO-8859-14, no control bytes; may be empty */
};

/* ORDER: code point, without repeats, so that a lookup can halve the
** table. */
extern const FoldEntry fold_table[];
extern const std::size_t fold_table_size;

/* What the voice's text reads in place of a character it cannot hold: the
** replacement in ISO-8859-14 (may be empty: the character is dropped), or
** null when the table has no entry, which includes every character that
** ISO-8859-14 holds. */
const char *fold_character(std::uint32_t code_point);

#endif
