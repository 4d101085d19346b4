/*
** Everyday notations: a token such as "5km", "7.30pm", "£1.5m" or "1990au"
** that the voice would read letter by letter is read as pieces ("5" "km")
** that it reads well. The token keeps its text as written; only its words
** change. The table is generated at build time from data/notations.txt,
** which says what each notation becomes and why.
*/
#ifndef CARADEL_ENGINE_NOTATIONS_H
#define CARADEL_ENGINE_NOTATIONS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "voice_cy_caradel.h"

struct NotationEntry {
  char kind;          /* 'n' number, 'c' clock, 'm' money, 'd' decade */
  const char *ending; /* ISO-8859-14 */
  const char *words;  /* ISO-8859-14, one or more words parted by single blanks */
};

/* In the data's order: the first entry that matches wins. */
extern const NotationEntry notation_table[];
extern const std::size_t notation_table_size;

/* The pieces a token's name (ISO-8859-14) is read as, or none when it is
** no notation of the table. */
std::vector<std::string> notation_pieces(std::string_view name);

/* The words of a token whose "notation" feature holds its pieces parted by
** blanks: each piece read by tokentowords as a token of its own between the
** token's neighbours, so that a piece sees the pieces beside it. The last
** piece has the token's punctuation, and what the voice leaves of it is
** the token's. A new list, like tokentowords'. */
Val *notation_words(Item *token, ItemFunc tokentowords);

#endif
