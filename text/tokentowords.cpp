/*
** Token to words. The decision table tests a token against the pattern
** catalogue in a fixed order; what fits no date, time or amount goes through
** the general rules, which cut mixed tokens into pieces. The pieces are read
** from a work list rather than by recursion, so a token of any length reads
** in the same order with a bounded stack.
*/
#include "text/tokentowords.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/memory.h"
#include "core/path.h"
#include "core/textutil.h"
#include "core/utterance.h"
#include "core/val.h"
#include "text/abbreviations.h"
#include "text/datetime.h"
#include "text/numbers.h"
#include "text/patterns.h"
#include "core/regex.h"
#include "text/symbols.h"

namespace {

/* Words that put the soft and the aspirate mutation on the next word. */
const char *const kSoftBefore[] = {"am", "ar", "at",   "dan", "dros", "gan", "heb",
                                   "hyd", "i", "o", "trwy", "wrth", "yn",  nullptr};
const char *const kAspirateBefore[] = {"a", "\xE2" /* â */, "ei", nullptr};

/* The Welsh digraph letters and how each is read alone. */
struct Digraph {
  const char *text, *word;
};
constexpr Digraph kDigraphs[] = {
    {"ch", "\xE8" "ch"}, {"dd", "\xE8" "dd"}, {"ff", "\xE8" "ff"}, {"ng", "\xE8" "ng"},
    {"ll", "ell"},       {"ph", "ff\xEE"},    {"rh", "rh\xEE"},    {"th", "\xE8" "th"},
};

Val *one_word(const char *word) { return make_cell(make_string_value(word), nullptr); }

/* A list that grows at its end in time proportional to what is added. */
struct WordList {
  Val *head = nullptr, *last = nullptr;

  void append(Val *list) {
    if (list == nullptr) return;
    if (head == nullptr) head = list; else list_join(last, list);
    for (last = list; cell_tail(last) != nullptr; last = cell_tail(last)) {}
  }
};

bool matches(const Regex &pattern, const char *text) { return regex_matches(&pattern, text) != 0; }

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/* True when the n bytes of text are all ASCII letters (n > 0). */
bool ascii_letters(const char *text, std::size_t n) {
  if (n == 0) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (!ascii_letter(text[k])) return false;
  return true;
}

/* pat_letters and pat_has_vowel test each byte on its own ({L}+ and
** .*{V}.*), so a text's answer is its bytes' answers: these are read off
** the patterns once, a one-byte text each. */
struct ByteClasses {
  bool letter[256];
  bool vowel[256];
};

const ByteClasses &byte_classes() {
  static const ByteClasses classes = [] {
    ByteClasses c{};
    for (int b = 1; b < 256; ++b) {
      const char one[2] = {static_cast<char>(b), '\0'};
      c.letter[b] = matches(pat_letters, one);
      c.vowel[b] = matches(pat_has_vowel, one);
    }
    return c;
  }();
  return classes;
}

}  // namespace

bool letters_only(const char *text) {
  const bool *letter = byte_classes().letter;
  if (*text == '\0') return false;
  for (const char *p = text; *p != '\0'; ++p)
    if (!letter[static_cast<unsigned char>(*p)]) return false;
  return true;
}

bool has_vowel(const char *text) {
  const bool *vowel = byte_classes().vowel;
  for (const char *p = text; *p != '\0'; ++p)
    if (vowel[static_cast<unsigned char>(*p)]) return true;
  return false;
}

/* Plain words skip those patterns, whose tests would all fail:
** pat_clock_ampm, pat_clock24, pat_date_dmy, pat_date_ymd, pat_year and
** pat_ordinal_suffix start with a digit, pat_ampm with "Y" or "y" and "."
** or one of "BPbp", pat_money and pat_money_scaled with "$" or "£", and
** pat_date_mdy with a digit or a Welsh letter and holds ".", "/" or "-";
** pat_big_unit_word counts only after a money amount, which starts as
** pat_money does. */
bool token_may_be_numeric_form(const char *text, const char *previous) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (ascii_digit(static_cast<char>(c)) || c == '$' || c == 0xA3 /* £ */) return true;
  /* pat_ampm: "Y" or "y", then "." or one of "BPbp" ("yn" and "yr" are not). */
  if ((c == 'Y' || c == 'y') && text[1] != '\0' && std::strchr(".BPbp", text[1]) != nullptr) return true;
  if (byte_classes().letter[c] && std::strpbrk(text, "./-") != nullptr) return true;
  return previous[0] == '$' || static_cast<unsigned char>(previous[0]) >= 0x80;
}

namespace {

/* The words of a text of words separated by single spaces. */
Val *words_of(const char *text) {
  WordList words;
  for (const char *p = text; *p != '\0';) {
    std::size_t len = std::strcspn(p, " ");
    words.append(one_word(std::string(p, len).c_str()));
    p += len + (p[len] == ' ' ? 1 : 0);
  }
  return words.head;
}

/* find_abbreviation's search for the n bytes of s (its final full stop
** taken off): dotted tells whether a key that needs a stop has one. */
const Abbreviation *find_abbreviation_key(const char *s, std::size_t n, bool dotted) {
  for (int capitalised = 0; capitalised < 2; ++capitalised) {
    for (const Abbreviation *a = kAbbreviations; a->key != nullptr; ++a) {
      /* The first letter first: it rules out most keys without a call. */
      char first = a->key[0];
      if (capitalised) {
        if (first < 'a' || first > 'z') continue;
        first = static_cast<char>(first - 'a' + 'A');
      }
      if (first != s[0]) continue;
      if ((a->needs_dot && !dotted) || std::strncmp(a->key + 1, s + 1, n - 1) != 0 || a->key[n] != '\0')
        continue;
      return a;
    }
  }
  return nullptr;
}


/* The abbreviation that the text `s` of n bytes is, or null, by the rules
** of data/abbreviations.txt: the key exactly, or a key of small first
** letter with that letter in capitals; a key written with a final full
** stop needs one at the end of s or, when dot_after() (asked only
** when the answer depends on it), at the head of the
** token's punctuation. Exact matches go first. */
template <class DotAfter>
const Abbreviation *find_abbreviation(const char *s, std::size_t n, DotAfter dot_after) {
  const bool dotted = n > 0 && s[n - 1] == '.';
  if (dotted) --n;
  if (n == 0) return nullptr;
  const Abbreviation *a = find_abbreviation_key(s, n, true);
  if (a != nullptr && a->needs_dot && !dotted && !dot_after()) a = find_abbreviation_key(s, n, false);
  return a;
}

/* A feature of the token as text; an absent one counts as empty. */
std::string token_text(const Item *token, const char *name) {
  const Val *v = item_feature_value(token, name);
  return v != nullptr ? value_to_text(v) : "";
}

/* The longest leading run of bytes from `set`. */
std::string leading_run(const char *text, const char *set) {
  return std::string(text, std::strspn(text, set));
}

bool is_letter_pair(const char *two) { return letters_only(two); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/* The noun of "£5 miliwn": the next token's text as both of its forms. */
CountedNoun noun_from_word(const char *word) {
  NumWord w{"", word, "", 0};
  char first = word[0];
  return CountedNoun{w, w, (first == 'b' || first == 'B') ? 'm' : 'f'};
}

}  // namespace

namespace {

/* path_text(token, "p.name") with the path parsed once. */
const char *previous_name(const Item *token) {
  static const CompiledPath path = [] {
    CompiledPath p{};
    compile_path("p.name", &p);
    return p;
  }();
  return value_to_text(compiled_path_value(token, &path, nullptr));
}

}  // namespace

int token_mutation(const Item *token) {
  if (!token_text(token, "nsw").empty()) return 0;
  const char *previous = previous_name(token);
  if (string_in_set(previous, kSoftBefore)) return 1;
  if (string_in_set(previous, kAspirateBefore)) return 3;
  return 0;
}

bool is_split_point(const char *text, int i) {
  char a = text[i], b = text[i + 1];
  if (b == '\0') {
    char one[2] = {a, '\0'};
    return !is_digit(a) && !letters_only(one);
  }
  char two[3] = {a, b, '\0'};
  if (is_letter_pair(two)) return false;
  return !(is_digit(a) && is_digit(b));
}

char *roman_to_decimal(const char *text) {
  auto value = [](char c) -> int {
    switch (c | 0x20) { /* either case */
      case 'm': return 1000;
      case 'd': return 500;
      case 'c': return 100;
      case 'l': return 50;
      case 'x': return 10;
      case 'v': return 5;
      case 'i': return 1;
      default: return 0;
    }
  };
  /* Each subtractive pair is read as one; other orders simply add up. The
  ** sum is kept in 64 bits and the numeral's length bounds it. */
  std::uint64_t sum = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    int v = value(*p), next = p[1] != '\0' ? value(p[1]) : 0;
    if ((v == 100 && (next == 1000 || next == 500)) || (v == 10 && (next == 100 || next == 50)) ||
        (v == 1 && (next == 10 || next == 5))) {
      sum += static_cast<std::uint64_t>(next - v);
      ++p;
    } else {
      sum += static_cast<std::uint64_t>(v);
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(sum));
  return duplicate_text(buf);
}

Val *interpret_markup(Item *token, const char *text) {
  if (!item_has_feature(token, "interpret-as")) return nullptr;
  std::string v = item_feature_text(token, "interpret-as");
  int m = token_mutation(token);
  Val *words = nullptr;
  bool numeric = v == "number" || v == "cardinal" || v == "ordinal";
  if (v == "characters") {
    words = spell_words(text);
  } else if ((numeric || v == "digits") && matches(pat_roman, text)) {
    char *decimal = roman_to_decimal(text);
    words = interpret_markup(token, decimal); /* once: digits are no numeral */
    free_block(decimal);
  } else if (numeric && matches(pat_digits, text)) {
    words = v == "ordinal" ? ordinal_words(text, m) : cardinal_words(text, m);
  } else if (v == "digits" && matches(pat_digits, text)) {
    words = digits_words(text);
  } else if (v == "fraction" && matches(pat_fraction, text)) {
    words = fraction_words(text, m);
  } else if (v == "time" && matches(pat_minsec, text) && std::strlen(text) <= 12) {
    words = duration_words(text, m);
  } else if (v == "date" && matches(pat_date_loose, text) &&
             matches(pat_date_format, path_text(token, "interpret-as-format"))) {
    std::string format = token_text(token, "interpret-as-format");
    words = date_fields_words(text, format.c_str());
  } else if (v == "date" && matches(pat_digits, text)) {
    words = year_words(text);
  }
  return words;
}

/* The shape of the word pattern, checked in one pass: Welsh letters with
** at most one apostrophe inside, followed by a letter, and one at the end.
** The pattern then decides; a text of another shape cannot match it, and
** this spares the matcher its backtracking over long letter runs. */
static bool has_word_shape(const char *s, std::size_t n) {
  if (n > 0 && s[n - 1] == '\'') --n; /* only the final ' can take it */
  const bool *letter = byte_classes().letter;
  bool apostrophe = false;
  std::size_t letters_after = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (s[k] == '\'') {
      if (apostrophe) return false;
      apostrophe = true;
      letters_after = 0;
      continue;
    }
    if (!letter[static_cast<unsigned char>(s[k])]) return false;
    ++letters_after;
  }
  return letters_after > 0;
}

Val *token_words_general(Item *token, const char *text) {
  /* The work list holds what is still to be read, last piece first: texts
  ** to put through the rules, and words to append as they are. A piece that
  ** runs to the end of the token is kept as its offset, not copied, so a
  ** long mixed token costs time in proportion to its length. */
  struct Work {
    enum { TEXT, SUFFIX, WORD } kind;
    std::string text;     /* TEXT and WORD */
    std::size_t offset;   /* SUFFIX: where in `text` the piece starts */
  };
  const std::size_t total = std::strlen(text);
  /* The first piece, the whole token, is read without the list: a plain
  ** word never fills it. */
  std::vector<Work> work;
  bool whole = true;
  /* Where the next "-" lies at or after a suffix's offset; suffix offsets
  ** only grow, so the token is searched for it once in all. */
  std::size_t dash_at = 0;
  bool dash_known = false;
  WordList result;
  while (whole || !work.empty()) {
    Work w{Work::SUFFIX, "", 0};
    if (whole) {
      whole = false;
    } else {
      w = std::move(work.back());
      work.pop_back();
    }
    if (w.kind == Work::WORD) {
      result.append(one_word(w.text.c_str()));
      continue;
    }
    const char *s = w.kind == Work::SUFFIX ? text + w.offset : w.text.c_str();
    const std::size_t n = w.kind == Work::SUFFIX ? total - w.offset : w.text.size();
    /* Cut-off pieces: a prefix of this piece, or the rest after `from`. */
    auto push_prefix = [&](std::size_t len) { work.push_back({Work::TEXT, std::string(s, len), 0}); };
    auto push_rest = [&](std::size_t from) {
      if (w.kind == Work::SUFFIX)
        work.push_back({Work::SUFFIX, "", w.offset + from});
      else
        work.push_back({Work::TEXT, std::string(s + from, n - from), 0});
    };
    std::size_t dash;
    if (w.kind == Work::SUFFIX) {
      if (!dash_known || (dash_at != std::string::npos && dash_at < w.offset)) {
        const char *d = std::strchr(s, '-');
        dash_at = d != nullptr ? static_cast<std::size_t>(d - text) : std::string::npos;
        dash_known = true;
      }
      dash = dash_at == std::string::npos ? std::string::npos : dash_at - w.offset;
    } else {
      dash = w.text.find('-');
    }

    std::string nsw = token_text(token, "nsw");
    Val *words = nullptr;
    /* pat_number starts with a sign or a digit, pat_digits with a digit,
    ** pat_dotted_abbrev holds a full stop: other texts skip them. */
    const bool number_start = ascii_digit(s[0]) || s[0] == '+' || s[0] == '-';
    if (nsw.empty() && number_start && matches(pat_number, s)) {
      words = number_words(s, token_mutation(token));
    } else if (ascii_digit(s[0]) && matches(pat_digits, s)) {
      if (s[0] == '0' && n > 1)
        words = digits_words(s);
      else if (nsw == "nide")
        words = n >= 5 ? digits_words(s) : cardinal_words(s, 0);
      else
        words = cardinal_words(s, token_mutation(token));
    } else if (n > 0 && s[n - 1] == '%') {
      work.push_back({Work::WORD, "cant", 0});
      work.push_back({Work::WORD, "y", 0});
      push_prefix(n - 1);
      continue;
    } else if (const Abbreviation *abbreviation =
                   nsw.empty() && w.kind == Work::SUFFIX && w.offset == 0
                       ? find_abbreviation(s, n, [token] { return token_text(token, "punc").rfind('.', 0) == 0; })
                       : nullptr;
               abbreviation != nullptr) {
      /* A whole token only: "Dr" inside "1Dr" or "Dr-Jones" is no title.
      ** The full stop after it is the abbreviation's, as after "U.K". */
      words = words_of(abbreviation->words);
      if (s[n - 1] != '.' && token_text(token, "punc").rfind('.', 0) == 0)
        put_item_text(token, "punc", token_text(token, "punc").substr(1).c_str());
    } else if (nsw.empty() && std::strchr(s, '.') != nullptr && matches(pat_dotted_abbrev, s) &&
               (s[n - 1] == '.' || token_text(token, "punc").rfind('.', 0) == 0)) {
      std::string letters;
      for (std::size_t k = 0; k < n; ++k)
        if (s[k] != '.') letters += s[k];
      words = spell_words(letters.c_str());
      if (s[n - 1] != '.') put_item_text(token, "punc", token_text(token, "punc").substr(1).c_str());
    } else if (n > 1 && dash != std::string::npos) {
      put_item_text(token, "nsw", "nide");
      push_rest(dash + 1);
      push_prefix(dash);
      continue;
    } else if (n > 1 && has_word_shape(s, n) && (ascii_letters(s, n) || matches(pat_word, s))) {
      /* A text of ASCII letters is a word of pat_word, with a vowel of
      ** pat_has_vowel when it holds one of "aeiouwy". */
      if (has_vowel(s)) {
        /* Lower-cased on the stack: the string value makes its own copy. */
        char small[64];
        if (n < sizeof small) {
          for (std::size_t k = 0; k <= n; ++k) small[k] = static_cast<char>(lowercase_byte(static_cast<unsigned char>(s[k])));
          words = one_word(small);
        } else {
          char *lower = lowercase_text(s);
          words = one_word(lower);
          free_block(lower);
        }
      } else {
        words = spell_words(s);
      }
    } else if (n > 1) {
      std::size_t i = 0;
      while (!is_split_point(s, static_cast<int>(i))) ++i; /* a mixed text always has one */
      put_item_text(token, "nsw", "nide");
      push_rest(i + 1);
      push_prefix(i + 1);
      continue;
    } else {
      words = spell_words(s);
    }
    result.append(words);
  }
  return result.head;
}

bool numeric_form_may_match(const Regex *pattern, const char *text) {
  const std::size_t n = std::strlen(text);
  const char first = text[0], last = n > 0 ? text[n - 1] : '\0';
  if (pattern == &pat_clock_ampm) return ascii_digit(first) && std::strpbrk(text, "Yy") != nullptr;
  if (pattern == &pat_clock24 || pattern == &pat_clock12) return std::strchr(text, ':') != nullptr;
  if (pattern == &pat_ampm) return first == 'Y' || first == 'y';
  if (pattern == &pat_date_dmy || pattern == &pat_date_mdy || pattern == &pat_date_ymd)
    return std::strpbrk(text, "./-") != nullptr;
  if (pattern == &pat_year) return n == 4;
  if (pattern == &pat_ordinal_suffix) return ascii_letter(last);
  if (pattern == &pat_big_unit_word) return last == 'l' || last == 'n';
  if (pattern == &pat_money || pattern == &pat_money_scaled)
    return first == '$' || static_cast<unsigned char>(first) == 0xA3;
  return true;
}

namespace {

/* A numeric form's pattern, asked only when the text may match it. */
bool form(const Regex &pattern, const char *text) {
  return numeric_form_may_match(&pattern, text) && matches(pattern, text);
}

}  // namespace

Val *tokentowords_func(Item *token) {
  std::string name = item_feature_text(token, "name");
  const char *text = name.c_str();

  if (Val *forced = interpret_markup(token, text); forced != nullptr) return forced;
  if (name.size() == 2)
    for (const Digraph &d : kDigraphs)
      if (name == d.text) return one_word(d.word);

  const char *previous = previous_name(token);
  if (!token_may_be_numeric_form(text, previous)) return token_words_general(token, text);
  const int m = token_mutation(token);
  if (form(pat_clock_ampm, text)) {
    std::string head = leading_run(text, "0123456789:");
    return list_join(clock_words(head.c_str(), m), ampm_words(text + head.size()));
  }
  if (form(pat_clock24, text)) return clock_words(text, m);
  if (form(pat_ampm, text) && form(pat_clock12, previous)) return ampm_words(text);
  if (form(pat_date_dmy, text)) return date_fields_words(text, "dmy");
  if (form(pat_date_mdy, text)) return date_fields_words(text, "mdy");
  if (form(pat_date_ymd, text)) return date_fields_words(text, "ymd");
  if (form(pat_year, text) &&
      (std::strcmp(previous, "ym") == 0 || std::strcmp(previous, "Ym") == 0 ||
       std::strcmp(previous, "YM") == 0))
    return year_words(text);
  if (form(pat_ordinal_suffix, text))
    return ordinal_words(leading_run(text, "0123456789,").c_str(), m);
  if (form(pat_big_unit_word, text) && form(pat_money, previous))
    return money_words(nullptr, previous[0], m);
  if (form(pat_money, text)) {
    const char *next = path_text(token, "n.name");
    if (form(pat_big_unit_word, next)) {
      if (std::strchr(text, '.') != nullptr)
        return list_join(amount_words(text + 1, nullptr, 2, m), one_word(next));
      CountedNoun noun = noun_from_word(next);
      return amount_words(text + 1, &noun, 0, m);
    }
    return money_words(text + 1, text[0], m);
  }
  if (form(pat_money_scaled, text)) {
    std::string amount(text + 1, name.size() - 2);
    const CountedNoun *unit = name.back() == 'm' ? &noun_million : &noun_billion;
    return list_join(amount_words(amount.c_str(), unit, 0, m), money_words(nullptr, text[0], 0));
  }
  return token_words_general(token, text);
}
