/*
** X-SAMPA to the voice's phones: tokenising into bracketed symbols, the
** conversion rules, stress and syllable-mark clean-up, then syllables.
*/
#include "lang/xsampa.h"

#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/val.h"
#include "lang/phoneset.h"
#include "lang/syllables.h"
#include "core/tokenizer.h"

namespace {

// Names are matched as whole runs of lower-case letters, so the order here does not matter and
// "aa" cannot shadow "aay".
const char *const vowel_names[] = {"aa", "aay", "ah", "aw", "ax", "ay", "ee", "eh", "ey", "ih",
                                   "iy", "o",   "oo", "ow", "oy", "uh", "uw", "uy", "yu"};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

bool is_vowel_name(const char *run, std::size_t length) {
  for (const char *v : vowel_names)
    if (std::strlen(v) == length && std::memcmp(v, run, length) == 0) return true;
  return false;
}

/* Length of `text` when it stands at `s`, else 0. */
std::size_t stands_at(const char *s, const char *text) {
  std::size_t n = std::strlen(text);
  return std::strncmp(s, text, n) == 0 ? n : 0;
}

// The extra zeroed byte ends the text, so the copy leaves it alone; the caller owns the block.
char *to_block(const std::string &s) {
  char *out = static_cast<char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(s.size() + 1)));
  std::memcpy(out, s.data(), s.size());
  return out;
}

}  // namespace

char *xsampa_tokenise(const char *xsampa) {
  const char *s = xsampa ? xsampa : "";
  std::string out = "[$]";
  while (*s) {
    const XsampaSymbol *symbol = nullptr;
    std::size_t n = 0;
    // The first hit wins, so the longest symbol is found only while the table keeps its order. An
    // empty table text counts as no match, which keeps the outer loop moving forward.
    for (const XsampaSymbol &candidate : xsampa_symbols)
      if ((n = stands_at(s, candidate.text)) != 0) {
        symbol = &candidate;
        break;
      }
    if (!symbol) {
      s++;
      continue;
    }
    out += '[';
    out.append(s, n);
    out += ']';
    s += n;
    // Flags rather than direct output: a repeated diacritic is written once, and the order comes
    // from the table, not from the input.
    bool seen[XSAMPA_DIACRITIC_COUNT] = {};
    for (;;) {
      std::size_t m = 0;
      int i = 0;
      for (; i < XSAMPA_DIACRITIC_COUNT; i++)
        if ((m = stands_at(s, xsampa_diacritics[i].text)) != 0) break;
      if (i == XSAMPA_DIACRITIC_COUNT) break;
      seen[i] = true;
      s += m;
    }
    // Diacritics that do not fit the symbol's class, or are not kept, were still consumed above,
    // so their bytes are not read again as symbols.
    for (int i = 0; i < XSAMPA_DIACRITIC_COUNT; i++)
      if (seen[i] && (xsampa_diacritics[i].mask & symbol->klass) && xsampa_diacritics[i].kept)
        out += xsampa_diacritics[i].text;
  }
  out += "[$]";
  return to_block(out);
}

char *move_stress_marks(const char *phones) {
  const char *s = phones ? phones : "";
  std::string out;
  std::size_t pending = std::string::npos; /* index of the pending digit in out */
  while (*s) {
    char c = *s;
    if (c == '1' || c == '2') {
      // Erased before the new index is taken, since the erase shortens the text: in "12" the "2"
      // ends up at index 0.
      if (pending != std::string::npos) out.erase(pending, 1);
      pending = out.size();
      out += c;
      s++;
    } else if (c == '-') {
      if (pending != std::string::npos) out.erase(pending, 1);
      pending = std::string::npos;
      out += c;
      s++;
    } else if (is_lower(c)) {
      const char *run = s;
      while (is_lower(*s)) s++;
      std::size_t length = static_cast<std::size_t>(s - run);
      out.append(run, length);
      if (pending != std::string::npos && is_vowel_name(run, length)) {
        // The digit is read before the erase shifts the text: "1b aa" becomes "b aa" and then "b
        // aa1".
        char digit = out[pending];
        out.erase(pending, 1);
        out += digit;
        pending = std::string::npos;
      }
    } else {
      out += c;
      s++;
    }
  }
  if (pending != std::string::npos) out.erase(pending, 1);
  return to_block(out);
}

char *clean_syllable_marks(const char *phones) {
  const char *s = phones ? phones : "";
  std::string out;
  std::size_t pending = std::string::npos; /* index of the pending "-" in out */
  while (*s) {
    char c = *s;
    if (c == '-') {
      /* A mark before anything else, or a second one with no vowel between,
      ** would divide nothing. */
      if (!out.empty() && pending == std::string::npos) {
        // Of two marks with no vowel between them the earlier one stays: "aa - b - ow" keeps the
        // mark before "b".
        pending = out.size();
        out += c;
      }
      s++;
    } else if (is_lower(c)) {
      const char *run = s;
      while (is_lower(*s)) s++;
      std::size_t length = static_cast<std::size_t>(s - run);
      out.append(run, length);
      if (is_vowel_name(run, length)) pending = std::string::npos;
    } else {
      out += c;
      s++;
    }
  }
  if (pending != std::string::npos) out.erase(pending, 1);
  return to_block(out);
}

// Stress has to move while the marks still stand, because a "-" stops a digit from crossing into
// the next syllable. In "aa - 1b - ow" the second mark drops the "1"; cleaned first, that mark
// would be gone and "ow" would take the stress. The phone list is used after its source text is
// released, so it must not borrow from it.
Val *xsampa_to_xkavro_func(const char *xsampa) {
  char *tokens = xsampa_tokenise(xsampa);
  char *converted = rewrite_index_apply(tokens, &xsampa_to_xkavro_rules_index);
  free_block(tokens);
  char *stressed = move_stress_marks(converted);
  free_block(converted);
  char *cleaned = clean_syllable_marks(stressed);
  free_block(stressed);
  Val *list = phone_string_split(cleaned);
  free_block(cleaned);
  return list ? syllabify_phones(&phoneset_welsh, list) : nullptr;
}

const RewriteRule *xkavro_to_xsampa_table(void) { return xkavro_to_xsampa_rules; }
