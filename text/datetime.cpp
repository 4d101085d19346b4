/*
** Dates, times and money: the clock on the twelve-hour dial, durations,
** years, dates and amounts, each as a sequence of builder steps over the
** number readings.
*/
#include "text/datetime.h"

#include <cstring>
#include <string>

#include "core/memory.h"
#include "text/numbers_tables.h"
#include "text/patterns.h"
#include "core/regex.h"
#include "text/symbols.h"

namespace {

/* A list of plain words, that take no mutation. */
Val *append_word(Val *list, const char *word) {
  return list_join(list, make_cell(make_string_value(word), nullptr));
}

/* Value of the text after the first of the separator bytes, 0 without. */
std::int64_t value_after(const char *text, const char *separators) {
  // A text that ends at the separator leaves an empty string, which counts as 0, so "3:", "3:00"
  // and "3" all give 0 here.
  const char *at = std::strpbrk(text, separators);
  return at != nullptr ? numbers_text_value(at + 1) : 0;
}

/* The word "o" and the noun's plural with soft mutation: o bunnoedd. */
Val *of_plural(const CountedNoun *noun) {
  Val *words = append_word(nullptr, "o");
  return list_join(words, make_cell(numword_render(&noun->plural, MUTATION_SOFT, 0), nullptr));
}

/* The month name of a month text: its number, or the first month whose
** name, or short form, begins with it (more than two letters). Null when it
** names no month. */
const char *month_name(const char *text) {
  // A number is tried first: "3" picks month_names[2]. Text without a leading number counts as 0
  // and goes on to the name search.
  std::int64_t n = numbers_text_value(text);
  if (n >= 1 && n <= 12) return month_names[n - 1];
  char *lower = lowercase_text(text);
  // This points into the name tables, not into the lowered copy, so it stays valid after the copy
  // is freed.
  const char *found = nullptr;
  std::size_t len = std::strlen(lower);
  if (len > 2)
    for (int m = 0; m < 12 && found == nullptr; ++m)
      if (std::strncmp(month_names[m], lower, len) == 0 ||
          (month_short[m][0] != '\0' && std::strncmp(month_short[m], lower, len) == 0))
        found = month_names[m];
  free_block(lower);
  return found;
}

}  // namespace

Val *clock_words(const char *text, int k) {
  std::int64_t h = numbers_text_value(text);
  std::int64_t m = value_after(text, ".:");
  // 15 becomes 3 and 24 becomes 12. Hour 0 is left as it is.
  if (h >= 13 && h <= 24) h -= 12;
  // Worked out after the fold to twelve hours, so 12:45 and 24:45 both count towards 1.
  std::int64_t next_hour = h == 12 ? 1 : h + 1;
  WordBuilder b = builder_new(k);
  if (m == 0) {
    say_counted(&b, h, nullptr, 2);
    // m is 0 for "3" as well as "3:00", so the text is searched again: only a written separator
    // brings the two extra words.
    if (std::strpbrk(text, ".:") != nullptr) {
      builder_add(&b, &num_word_of_the);
      builder_add(&b, &num_word_oclock);
    }
  } else if (m == 15) {
    builder_add(&b, &num_word_quarter);
    builder_add(&b, &num_word_past);
    say_counted(&b, h, nullptr, 2);
  } else if (m == 30) {
    builder_add(&b, &num_word_half);
    builder_add(&b, &noun_hour.singular);
    builder_add(&b, &num_word_past);
    say_counted(&b, h, nullptr, 2);
  } else if (m == 45) {
    builder_add(&b, &num_word_quarter);
    builder_add(&b, &num_word_to);
    say_counted(&b, next_hour, nullptr, 2);
  } else if (m >= 31 && m <= 59) {
    // For 3:40 this counts 60 - 40 = 20 minutes to hour 4. Minute 45 has already been taken by the
    // branch above.
    say_counted(&b, 60 - m, &noun_minute, 2);
    builder_add(&b, &num_word_to);
    say_counted(&b, next_hour, nullptr, 2);
  } else {
    // Minutes 1 to 29 other than 15 come here, along with values outside 0 to 59: 3:20 is 20
    // minutes past 3.
    say_counted(&b, m, &noun_minute, 2);
    builder_add(&b, &num_word_past);
    say_counted(&b, h, nullptr, 2);
  }
  return builder_finish(&b);
}

Val *ampm_words(const char *text) {
  if (std::strpbrk(text, "bB") != nullptr) return append_word(append_word(nullptr, "y"), "bore");
  if (std::strpbrk(text, "pP") != nullptr) return append_word(append_word(nullptr, "y"), "p'nawn");
  return nullptr;
}

Val *duration_words(const char *text, int k) {
  /* Every apostrophe and double quote sign ends a field. */
  std::int64_t minutes = numbers_text_value(text);
  std::int64_t seconds = value_after(text, "'\"");
  WordBuilder b = builder_new(k);
  // The minutes are left out only when there are seconds to say: 0'30 gives the seconds alone,
  // while 0'0 still reads as zero minutes.
  if (minutes > 0 || seconds == 0) {
    say_decimal(&b, minutes, 'm');
    builder_add(&b, &noun_minute.singular);
  }
  if (seconds > 0) {
    if (minutes > 0) builder_add(&b, &num_word_and);
    // say_decimal does not see the noun, so the gender letter passed here has to agree with the
    // noun added next.
    say_decimal(&b, seconds, 'f');
    builder_add(&b, &noun_second.singular);
  }
  return builder_finish(&b);
}

Val *year_words(const char *text) {
  std::size_t len = std::strlen(text);
  if (len > 4) return cardinal_words(text, 0);
  if (len < 4) return spell_words(text);
  // The cast makes bytes above 127 compare as large values whether or not char is signed. 2010 is
  // read as a whole number, 1999 as "mil" and then 999 spelled out, and a leading 0 is spelled
  // with the rest.
  if (static_cast<unsigned char>(text[0]) > '1') return cardinal_words(text, 0);
  if (text[0] == '1') return list_join(append_word(nullptr, "mil"), spell_words(text + 1));
  return spell_words(text);
}

Val *date_words(const char *day, const char *month, const char *year) {
  const char *name = nullptr;
  if (month != nullptr) {
    name = month_name(month);
    // Leaving before any list is built means there is nothing to release.
    if (name == nullptr) return nullptr;
  }
  Val *words = nullptr;
  if (day != nullptr) {
    Val *ordinal = ordinal_words(day, 0);
    if (ordinal != nullptr) {
      // The article depends on the first letter of the ordinal, so the ordinal is built first.
      // strchr also finds the terminating null, hence the separate test for an empty word.
      const char *first = value_to_text(cell_head(ordinal));
      words = append_word(nullptr, std::strchr("aeiouwyh", first[0]) != nullptr && first[0] != '\0'
                                       ? "yr"
                                       : "y");
      words = list_join(words, ordinal);
    }
  }
  // "o" joins a day to a month; a month without a day starts directly with its name.
  if (words != nullptr && name != nullptr) words = append_word(words, "o");
  if (name != nullptr) words = append_word(words, name);
  if (year != nullptr) {
    std::string full = year;
    // Two digits are widened by the first one: 29 becomes 2029 and 30 becomes 1930. Other lengths
    // go to year_words unchanged.
    if (full.size() == 2) full = (full[0] >= '0' && full[0] <= '2' ? "20" : "19") + full;
    words = list_join(words, year_words(full.c_str()));
  }
  return words;
}

Val *date_fields_words(const char *text, const char *order) {
  /* Fields between the separators; a field the text lacks is empty. */
  std::string fields[3];
  int count = 0;
  for (const char *p = text; count < 3; ++count) {
    const char *sep = std::strpbrk(p, "./-");
    if (sep == nullptr) {
      fields[count] = p;
      ++count;
      break;
    }
    // Two separators in a row give an empty field, and anything after a third separator is
    // dropped.
    fields[count].assign(p, static_cast<std::size_t>(sep - p));
    p = sep + 1;
  }
  const char *day = nullptr, *month = nullptr, *year = nullptr;
  // Letters and fields pair up by position. A day or month field that fails its test stays null
  // and is left out of the reading, but a month field that matches pat_letters and names no month
  // makes date_words return null. The pointers refer to fields, which outlives the call.
  for (int r = 0; order[r] != '\0' && r < 3; ++r) {
    const std::string &f = fields[r];
    std::int64_t v = numbers_text_value(f.c_str());
    if (order[r] == 'm' && ((v >= 1 && v <= 12) || regex_matches(&pat_letters, f.c_str())))
      month = f.c_str();
    else if (order[r] == 'd' && v >= 1 && v <= 31)
      day = f.c_str();
    else if (order[r] == 'y')
      year = f.c_str();
  }
  return date_words(day, month, year);
}

Val *money_words(const char *amount, char currency, int k) {
  const CountedNoun *noun = currency == '$' ? &noun_dollar : &noun_pound;
  // This reading begins with a plain "o", so k has no effect on it.
  if (amount == nullptr) return of_plural(noun);
  const char *dot = std::strchr(amount, '.');
  const char *cents = dot != nullptr && dot[1] != '\0' ? dot + 1 : nullptr;
  // With three or more characters after the point the amount is not split into pounds and pence:
  // 3.125 is read with its point, then the noun.
  if (cents != nullptr && std::strlen(cents) > 2) return amount_words(amount, noun, 1, k);
  // For ".50" the whole part is empty, and amount_words reads that as zero.
  std::string whole = dot != nullptr ? std::string(amount, static_cast<std::size_t>(dot - amount)) : amount;
  Val *words = amount_words(whole.c_str(), noun, 2, k);
  if (cents != nullptr && cents[0] >= '0' && cents[0] <= '9') {
    // A single digit counts as tens: "3.5" gives 50 and "3.05" gives 5. A result of 0 adds no
    // words.
    std::int64_t d = (cents[0] - '0') * 10 + (cents[1] >= '0' && cents[1] <= '9' ? cents[1] - '0' : 0);
    if (d > 0) {
      WordBuilder b = builder_new(0);
      builder_add(&b, &num_word_and);
      say_counted(&b, d, currency == '$' ? &noun_cent : &noun_penny, 2);
      words = list_join(words, builder_finish(&b));
    }
  }
  return words;
}

Val *amount_words(const char *text, const CountedNoun *noun, int plural, int k) {
  std::string t;
  for (const char *p = text; *p != '\0'; ++p)
    if (*p != ',') t += *p;
  const char *dot = std::strchr(t.c_str(), '.');
  Val *words = nullptr;
  if (dot != nullptr && dot[1] != '\0') {
    words = number_words(t.c_str(), k);
    if (noun != nullptr) {
      // A separate builder leaves the last digit word in its full form, untouched by the noun
      // after it.
      WordBuilder b = builder_new(0);
      builder_add_noun(&b, noun, plural);
      words = list_join(words, builder_finish(&b));
    }
    if (words != nullptr) return words;
  } else if (!t.empty() && t.size() <= 12) {
    WordBuilder b = builder_new(k);
    say_counted(&b, numbers_text_value(t.c_str()), noun, plural);
    words = builder_finish(&b);
    if (words != nullptr) return words;
  }
  /* Fallback: the number words, then "o" and the plural. */
  words = cardinal_words(t.c_str(), k);
  if (words == nullptr) words = digits_words(t.c_str());
  if (words == nullptr) return nullptr;
  return noun != nullptr ? list_join(words, of_plural(noun)) : words;
}
