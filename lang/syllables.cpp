/*
** Syllables and stress. A boundary goes before a vowel that follows a
** vowel, and in a consonant cluster after the first consonant from which
** sonority rises towards the next vowel; the default stress falls on the
** penultimate syllable.
*/
#include "lang/syllables.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/textutil.h"
#include "core/val.h"

namespace {

bool is_dash(const Val *e) { return std::strcmp(value_to_text(e), "-") == 0; }

bool vowel_like(const Phoneset *ps, const Val *e) {
  if (std::strcmp(token_phone_feature(ps, e, "vc"), "+") == 0) return true;
  const char *name = value_to_text(e);
  return (name[0] == 'l' || name[0] == 'm' || name[0] == 'n') && name[1] == 'x';
}

bool is_silence(const Phoneset *ps, const Val *e) {
  return std::strcmp(value_to_text(e), ps->silence) == 0;
}

int sonority(const Phoneset *ps, const Val *e) {
  if (vowel_like(ps, e) || is_silence(ps, e)) return 5;
  const char *ctype = token_phone_feature(ps, e, "ctype");
  if (ctype[0] == 'g' || ctype[0] == 'r' || ctype[0] == 'l') return 4;
  if (std::strcmp(ctype, "n") == 0) return 3;
  if (std::strcmp(token_phone_feature(ps, e, "cvox"), "+") == 0 &&
      (ctype[0] == 'f' || ctype[0] == 'a' || ctype[0] == 'p'))
    return 2;
  return 1;
}

/* What division and stress read of a token of phoneset_welsh, found by the
** list functions' own tests on its text, so the codes answer as the texts
** do. */
struct TokenRow {
  bool dash, vowel_like, silence;
  bool vowel;  /* vc "+": takes the default stress */
  bool marked; /* ends in "1", "2" or "3": already stressed */
  unsigned char sonority;
};

struct TokenRows {
  TokenRow row[PHONE_TOKEN_COUNT];
};

TokenRows make_token_rows() {
  TokenRows t{};
  const Phoneset *ps = &phoneset_welsh;
  for (int c = 0; c < PHONE_TOKEN_COUNT; ++c) {
    const Val *e = &phone_token_atoms[c];
    const char *text = value_to_text(e);
    const std::size_t n = std::strlen(text);
    t.row[c] = {is_dash(e),
                vowel_like(ps, e),
                is_silence(ps, e),
                std::strcmp(token_phone_feature(ps, e, "vc"), "+") == 0,
                n > 0 && std::strchr("123", text[n - 1]) != nullptr,
                static_cast<unsigned char>(sonority(ps, e))};
  }
  return t;
}

/* Made at first use (a guarded static, which other threads wait for) and
** only read after. */
const TokenRow *token_rows() {
  static const TokenRows rows = make_token_rows();
  return rows.row;
}

}  // namespace

const char *token_phone_feature(const Phoneset *ps, const Val *element, const char *feature) {
  if (element == nullptr) return "";
  const char *text = value_to_text(element);
  if (std::strcmp(text, "-") == 0) return "";
  std::size_t n = std::strlen(text);
  while (n > 0 && std::strchr("0123?", text[n - 1]) != nullptr) --n;
  return phone_feature_text(ps, std::string(text, n).c_str(), feature);
}

Val *syllabify_phones(const Phoneset *ps, Val *list) {
  std::vector<Val *> cells;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) cells.push_back(c);
  if (cells.size() < 2) return list;
  /* Vowel ahead of a token: it or a later one before the next "-" is
  ** vowel-like. Boundaries inserted on the way all lie behind the tokens
  ** still to come, so this is computed once, from the end. */
  std::vector<char> vowel_ahead(cells.size() + 1, 0);
  for (std::size_t k = cells.size(); k-- > 0;) {
    const Val *e = cell_head(cells[k]);
    vowel_ahead[k] = is_dash(e) ? 0 : (vowel_like(ps, e) || vowel_ahead[k + 1]);
  }
  bool nucleus = false;
  for (std::size_t k = 0; k + 1 < cells.size(); ++k) {
    const Val *s = cell_head(cells[k]), *n = cell_head(cells[k + 1]);
    if (is_dash(s))
      nucleus = false;
    else if (vowel_like(ps, s))
      nucleus = true;
    bool boundary;
    if (is_silence(ps, n)) {
      boundary = true;
    } else {
      bool rising = k + 2 < cells.size() && sonority(ps, s) <= sonority(ps, n) &&
                    sonority(ps, n) <= sonority(ps, cell_head(cells[k + 2]));
      boundary = vowel_ahead[k + 1] && nucleus && (vowel_like(ps, n) || rising);
    }
    if (boundary) {
      Val *dash = make_cell(make_string_value("-"), cell_tail(cells[k]));
      cells[k]->cell.tail = dash;
      nucleus = false;
    }
  }
  return list;
}

Val *assign_default_stress(const Phoneset *ps, const char *word, Val *list) {
  int syllables = 0;
  bool in_syllable = false;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) {
    const char *text = value_to_text(cell_head(c));
    std::size_t n = std::strlen(text);
    if (n > 0 && std::strchr("123", text[n - 1]) != nullptr) return list;
    bool dash = std::strcmp(text, "-") == 0;
    if (!dash && !in_syllable) ++syllables;
    in_syllable = !dash;
  }
  int target = syllables == 1 ? 0
               : (word != nullptr && has_suffix(word, "\xE1u")) ? syllables - 1
                                                                : syllables - 2;
  if (syllables == 0 || target < 0) return list;
  int dashes = 0;
  for (Val *c = list; c != nullptr && dashes <= target; c = cell_tail(c)) {
    Val *e = cell_head(c);
    if (is_dash(e)) {
      ++dashes;
      continue;
    }
    if (dashes == target && std::strcmp(token_phone_feature(ps, e, "vc"), "+") == 0) {
      std::string marked = std::string(value_to_text(e)) + "1";
      set_cell_head(c, make_string_value(marked.c_str()));
      delete_value(e); /* the cell let go of it */
    }
  }
  return list;
}

/* The list functions' walks, step for step, on codes. */

std::size_t syllabify_codes(const unsigned char *in, std::size_t n, unsigned char *out) {
  if (n < 2) {
    if (n == 1) out[0] = in[0];
    return n;
  }
  const TokenRow *row = token_rows();
  /* Vowel ahead of place k + 1: the first dash or vowel-like token from
  ** there on is vowel-like; `next` is that place, moved on only when the
  ** walk passes it. */
  std::size_t next = 0, m = 0;
  bool nucleus = false;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const TokenRow &s = row[in[k]], &nx = row[in[k + 1]];
    out[m++] = in[k];
    if (s.dash)
      nucleus = false;
    else if (s.vowel_like)
      nucleus = true;
    bool boundary;
    if (nx.silence) {
      boundary = true;
    } else {
      if (next < k + 1)
        for (next = k + 1; next < n && !row[in[next]].dash && !row[in[next]].vowel_like;) ++next;
      const bool vowel_ahead = next < n && row[in[next]].vowel_like;
      const bool rising =
          k + 2 < n && s.sonority <= nx.sonority && nx.sonority <= row[in[k + 2]].sonority;
      boundary = vowel_ahead && nucleus && (nx.vowel_like || rising);
    }
    if (boundary) {
      out[m++] = PHONE_TOKEN_DASH;
      nucleus = false;
    }
  }
  out[m++] = in[n - 1];
  return m;
}

void assign_default_stress_codes(const char *word, unsigned char *codes, std::size_t n) {
  const TokenRow *row = token_rows();
  int syllables = 0;
  bool in_syllable = false;
  for (std::size_t i = 0; i < n; ++i) {
    const TokenRow &r = row[codes[i]];
    if (r.marked) return;
    if (!r.dash && !in_syllable) ++syllables;
    in_syllable = !r.dash;
  }
  int target = syllables == 1 ? 0
               : (word != nullptr && has_suffix(word, "\xE1u")) ? syllables - 1
                                                                : syllables - 2;
  if (syllables == 0 || target < 0) return;
  int dashes = 0;
  for (std::size_t i = 0; i < n && dashes <= target; ++i) {
    const TokenRow &r = row[codes[i]];
    if (r.dash) {
      ++dashes;
      continue;
    }
    /* Not marked, so a plain phone: its stressed form is its name and "1". */
    if (dashes == target && r.vowel) codes[i] = static_cast<unsigned char>(codes[i] + PHONE_TOKEN_STRESSED);
  }
}

Val *phone_code_list(const unsigned char *codes, std::size_t n) {
  Val *list = nullptr;
  for (std::size_t i = n; i-- > 0;) list = make_cell(static_val(&phone_token_atoms[codes[i]]), list);
  return list;
}
