/*
** Pronunciation lexicons: lookup through a generated table's headword
** index (by its generated hash, or by bisection for an index made
** elsewhere) or by a full scan of any other table, the filling of a
** generated table, and the voice lexicon object around the generated
** voice table.
*/
#include "lang/lexicon.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "core/val.h"
#include "lang/phoneset.h"

extern const Lexicon lex_voice_lexicon = {"vox_cy_caradel", {}, lex_voice_table, {}};

namespace {

/* Whether an entry whose stored headword begins with `entry_pos` answers a
** request for the part of speech `want`. */
bool pos_accepts(char entry_pos, char want) {
  return want == '0' || entry_pos == '*' || entry_pos == want;
}

char wanted_pos(const char *pos) { return (pos == nullptr || pos[0] == '\0') ? '0' : pos[0]; }

/* The entry that answers, with its number; null when none does. */
struct Found {
  LexString *entry;
  int number;
};

/* Every entry in stored order; the first match wins. */
Found scan(LexString *table, const char *word, char want) {
  int n = 0;
  for (LexString *e = table; *e != nullptr; ++n) {
    LexString *end = e + 1;
    while (*end != nullptr) ++end;
    if ((*e)[0] != '\0' && pos_accepts((*e)[0], want) && std::strcmp(*e + 1, word) == 0) return {e, n};
    e = end + 1;
  }
  return {nullptr, -1};
}

/* The index of a generated table, or null for any other. */
const LexIndex *index_of(LexString *table) {
  if (table == lex_language_index.table) return &lex_language_index;
  if (table == lex_voice_index.table) return &lex_voice_index;
  return nullptr;
}

/* Binary search for the first index place whose headword is not below
** `word`, then the equal headwords in table order: the first whose part of
** speech accepts is the one a scan would meet first. */
Found search(const LexIndex *ix, const char *word, char want) {
  unsigned lo = 0, hi = ix->count;
  while (lo < hi) {
    const unsigned mid = lo + (hi - lo) / 2;
    if (std::strcmp(ix->table[ix->starts[ix->sorted[mid]]] + 1, word) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (; lo < ix->count; ++lo) {
    const unsigned n = ix->sorted[lo];
    LexString *e = ix->table + ix->starts[n];
    if (std::strcmp(*e + 1, word) != 0) break;
    if (pos_accepts((*e)[0], want)) return {e, static_cast<int>(n)};
  }
  return {nullptr, -1};
}

/* The stored headword at place `at` of an index's order. */
const char *headword_at(const LexIndex *ix, unsigned at) {
  return ix->table[ix->starts[ix->sorted[at]]] + 1;
}

std::uint32_t text_hash(const char *text) {
  std::uint32_t h = 2166136261u; /* FNV-1a, as gen_lexicon hashes the headwords */
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
    h = (h ^ *p) * 16777619u;
  return h;
}

/* search of a generated index through its generated headword hash. */
Found search_generated(const LexIndex *ix, const char *word, char want) {
  for (std::uint32_t s = text_hash(word) & ix->hash_mask; ix->hash[s] != 0; s = (s + 1) & ix->hash_mask) {
    const unsigned first = ix->hash[s] - 1;
    if (std::strcmp(headword_at(ix, first), word) != 0) continue;
    for (unsigned at = first; at < ix->count && std::strcmp(headword_at(ix, at), word) == 0; ++at) {
      const unsigned n = ix->sorted[at];
      LexString *e = ix->table + ix->starts[n];
      if (pos_accepts((*e)[0], want)) return {e, static_cast<int>(n)};
    }
    break;
  }
  return {nullptr, -1};
}

Found find(LexString *table, const char *word, const char *pos) {
  if (table == nullptr || word == nullptr) return {nullptr, -1};
  const LexIndex *ix = index_of(table);
  return ix != nullptr ? search_generated(ix, word, wanted_pos(pos)) : scan(table, word, wanted_pos(pos));
}

/* The tokens of an entry as a new list; null for none. A phone token is
** its static value, so only the cells are new; any other is copied. */
Val *tokens_of(LexString *e) {
  if (e == nullptr) return nullptr;
  LexString *end = e + 1;
  while (*end != nullptr) ++end;
  Val *list = nullptr;
  for (LexString *t = end; t-- > e + 1;) {
    const int code = phone_token_code(*t, std::strlen(*t));
    list = make_cell(code >= 0 ? static_val(&phone_token_atoms[code]) : make_string_value(*t), list);
  }
  return list;
}

}  // namespace

bool lex_fill_table(const char **table, const char *texts, const unsigned *slots, unsigned n) {
#ifdef MADV_POPULATE_WRITE
  /* The table's pages (zero, never touched) at once rather than a fault
  ** for each: a hint; a refusal changes nothing. */
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(table) & ~(page - 1);
  ::madvise(reinterpret_cast<void *>(from), reinterpret_cast<std::uintptr_t>(table + n) - from, MADV_POPULATE_WRITE);
#endif
  for (unsigned k = 0; k < n; ++k) table[k] = slots[k] != 0 ? texts + slots[k] - 1 : nullptr;
  return true;
}

Val *lex_lookup(LexString *table, const char *word, const char *pos) {
  return tokens_of(find(table, word, pos).entry);
}

Val *lex_lookup_scan(LexString *table, const char *word, const char *pos) {
  if (table == nullptr || word == nullptr) return nullptr;
  return tokens_of(scan(table, word, wanted_pos(pos)).entry);
}

Val *lex_lookup_indexed(const LexIndex *index, const char *word, const char *pos) {
  if (index == nullptr || word == nullptr) return nullptr;
  return tokens_of(search(index, word, wanted_pos(pos)).entry);
}

int lex_entry_number(LexString *table, const char *word, const char *pos) {
  const Found f = find(table, word, pos);
  /* An entry without tokens reads as absent, as lex_lookup has it. */
  return f.entry != nullptr && f.entry[1] != nullptr ? f.number : -1;
}
