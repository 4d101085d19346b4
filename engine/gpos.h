/*
** The reference host's part-of-speech classes: a table of Welsh function
** words, each with its class ("wp", "cc", "in", "det", "pron", "aux",
** "part"); every other word is "content". The table is generated at build
** time from data/gpos.txt, which says how each word's class was chosen.
*/
#ifndef CARADEL_ENGINE_GPOS_H
#define CARADEL_ENGINE_GPOS_H

#include <cstddef>
#include <string_view>

struct GposEntry {
  std::string_view word; /* ISO-8859-14, lower case */
  const char *gpos;
};

/* ORDER: byte order of word, without repeats, so that a lookup can halve
** the table. */
extern const GposEntry gpos_table[];
extern const std::size_t gpos_table_size;

/* The class of a word as the voice gives it (ISO-8859-14, lower case): its
** table entry, else "content". */
const char *host_gpos(std::string_view word);

#endif
