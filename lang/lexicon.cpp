/*
** Pronunciation lexicons: lookup by a full scan of an entry table, and the
** voice lexicon object around the generated voice table.
*/
#include "lang/lexicon.h"

#include <cstring>

#include "core/val.h"

extern const Lexicon lex_voice_lexicon = {"vox_cy_caradel", {}, lex_voice_table, {}};

/* Whether an entry whose stored headword begins with `entry_pos` answers a
** request for the part of speech `want`. */
static bool pos_accepts(char entry_pos, char want) {
  return want == '0' || entry_pos == '*' || entry_pos == want;
}

Val *lex_lookup(LexString *table, const char *word, const char *pos) {
  if (table == nullptr || word == nullptr) return nullptr;
  const char want = (pos == nullptr || pos[0] == '\0') ? '0' : pos[0];
  /* The table's order carries no meaning, so the scan is linear and the
  ** first match in stored order wins. */
  for (LexString *e = table; *e != nullptr;) {
    LexString *end = e + 1;
    while (*end != nullptr) ++end;
    if ((*e)[0] != '\0' && pos_accepts((*e)[0], want) && std::strcmp(*e + 1, word) == 0) {
      Val *list = nullptr;
      for (LexString *t = end; t-- > e + 1;) list = make_cell(make_string_value(*t), list);
      return list;
    }
    e = end + 1;
  }
  return nullptr;
}
