/*
** Symbols and letters: spelling out by the generated name table, digraph
** letter names, and ISO-8859-14 lower-casing.
*/
#include "text/symbols.h"

#include <cstring>

#include "core/memory.h"
#include "core/val.h"
#include "core/tokenizer.h"

namespace {

/* The case pairs of ISO-8859-14 outside A-Z and 0xC0-0xDE, capital first. */
constexpr unsigned char kUpperHalfPairs[][2] = {
    {0xA1, 0xA2}, /* B dot above */
    {0xA4, 0xA5}, /* C dot above */
    {0xA6, 0xAB}, /* D dot above */
    {0xA8, 0xB8}, /* W grave */
    {0xAA, 0xBA}, /* W acute */
    {0xAC, 0xBC}, /* Y grave */
    {0xAF, 0xFF}, /* Y diaeresis */
    {0xB0, 0xB1}, /* F dot above */
    {0xB2, 0xB3}, /* G dot above */
    {0xB4, 0xB5}, /* M dot above */
    {0xB7, 0xB9}, /* P dot above */
    {0xBB, 0xBF}, /* S dot above */
    {0xBD, 0xBE}, /* W diaeresis */
};

struct LowerTable {
  unsigned char small[256];
};

constexpr LowerTable make_lower_table() {
  LowerTable t{};
  for (int b = 0; b < 256; ++b) t.small[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) t.small[b] = static_cast<unsigned char>(b + 32);
  /* 0xC0-0xDE pair with 0xE0-0xFE: Latin-1's letters plus W circumflex
  ** (0xD0), T dot above (0xD7) and Y circumflex (0xDE). 0xDF is sharp s. */
  for (int b = 0xC0; b <= 0xDE; ++b) t.small[b] = static_cast<unsigned char>(b + 32);
  for (const auto &p : kUpperHalfPairs) t.small[p[0]] = p[1];
  return t;
}

constexpr LowerTable kLower = make_lower_table();

}  // namespace

const char *char_name(unsigned char byte) { return kCharNames[byte]; }

Val *spell_words(const char *text) {
  Val *words = nullptr; /* in text order */
  Val *last = nullptr;  /* last cell of words */
  if (text == nullptr) return nullptr;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
    const char *name = kCharNames[*p];
    if (name[0] == 0) continue;
    Val *more = words_from_text(name);
    if (more == nullptr) continue;
    if (last == nullptr)
      words = more;
    else
      set_cell_tail(last, more);
    for (last = more; cell_tail(last) != nullptr; last = cell_tail(last)) {
    }
  }
  return words;
}

const char *digraph_letter_name(const char *text) {
  if (text == nullptr) return nullptr;
  for (const DigraphName *d = kDigraphNames; d->letters != nullptr; ++d)
    if (std::strcmp(d->letters, text) == 0) return d->name;
  return nullptr;
}

unsigned char lowercase_byte(unsigned char byte) { return kLower.small[byte]; }

char *lowercase_text(const char *text) {
  char *out = duplicate_text(text);
  if (out == nullptr) return nullptr;
  for (unsigned char *p = reinterpret_cast<unsigned char *>(out); *p != 0; ++p) *p = kLower.small[*p];
  return out;
}
