/*
** Welsh numbers: mutation and rendering of number words, the word builder,
** the decimal, counted and ordinal readings and the text entry points.
*/
#include "text/numbers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "text/numbers_tables.h"

/* --- mutation --- */

/* Mutated forms of an initial consonant, looked up by the whole initial.
** ORDER: the columns follow the mutation numbers 1, 2, 3. */
typedef struct MutationRow {
  const char *radical;
  const char *form[3]; /* soft, nasal, aspirate */
} MutationRow;

/* kMutations and MUTATION_ROWS, from data/mutations.txt (gen_mutations). */
#include "gen/mutation_rows.h"

/* The initial of a word under `mutation`; an initial that is not a radical
** of the table never changes. */
static const char *mutated_initial(const char *initial, int mutation) {
  // Context 0 means no mutation. The check also keeps the index mutation - 1 inside the three
  // columns.
  if (mutation < MUTATION_SOFT || mutation > MUTATION_ASPIRATE) return initial;
  for (const MutationRow &row : kMutations)
    if (std::strcmp(row.radical, initial) == 0) return row.form[mutation - 1];
  return initial;
}

// Tells the word before w how w begins: 1 for m, 2 for another consonant, 0 for the rest. It looks
// at the radical, before any mutation of w.
int numword_follow_class(const NumWord *w) {
  if (w == nullptr || w->stem == nullptr) return 0;
  const char *initial = w->initial != nullptr ? w->initial : "";
  if (initial[0] == 'm') return 1;
  if (initial[0] != '\0') return 2;
  // With no mutable initial the stem's first letter decides. An m here gives 2, so a word meant to
  // yield 1 must keep its m in initial. The null test is needed because strchr would match the
  // terminator.
  char c = w->stem[0];
  return c != '\0' && std::strchr("bcdfghjklmnpqrstvxz", c) != nullptr ? 2 : 0;
}

// Joins the mutated initial, the stem and the tail. mutation comes from the word before and
// follow, a numword_follow_class value, from the word after; 0 keeps the whole tail.
Val *numword_render(const NumWord *w, int mutation, int follow) {
  if (w == nullptr || w->stem == nullptr) return nullptr;
  const char *initial = mutated_initial(w->initial != nullptr ? w->initial : "", mutation);
  const char *tail = w->tail != nullptr ? w->tail : "";
  if (follow != 0) {
    /* Only "g" survives before a consonant: deng before m, deg otherwise. */
    if (std::strcmp(tail, "g") == 0)
      tail = follow == 1 ? "ng" : "g";
    else
      tail = "";
  }
  std::size_t a = std::strlen(initial), s = std::strlen(w->stem), t = std::strlen(tail);
  char small[64];
  // Up to 63 bytes are assembled on the stack; only a longer word takes a block, which is released
  // once the value is made.
  char *text = a + s + t < sizeof small ? small : static_cast<char *>(alloc_zeroed(a + s + t + 1));
  std::memcpy(text, initial, a);
  std::memcpy(text + a, w->stem, s);
  std::memcpy(text + a + s, tail, t);
  text[a + s + t] = '\0';
  Val *v = make_string_value(text);
  if (text != small) free_block(text);
  return v;
}

// Finds the single word for n, or null when n has to be composed from several. Only 1 to 4 differ
// by gender. Callers may pass a null result straight to builder_add, which ignores it.
const NumWord *number_lookup(std::int64_t n, char gender) {
  if (n >= 0 && n <= 20) {
    if (gender == 'f' && n >= 1 && n <= 4) return &num_feminine[n];
    return num_cardinal[n].stem != nullptr ? &num_cardinal[n] : nullptr;
  }
  if (n == 100) return &noun_hundred.singular;
  if (n == 1000) return &noun_thousand.singular;
  if (n == 1000000) return &noun_million.singular;
  if (n == 1000000000) return &noun_billion.singular;
  return nullptr;
}

/* --- word lists --- */

/* A list under construction, kept with its last cell so that appending
** costs the same at any length. */
typedef struct WordList {
  // first and last are null together; the add functions test last to see whether the list is
  // empty.
  Val *first;
  Val *last;
} WordList;

static void list_add_value(WordList *l, Val *word) {
  Val *cell = make_cell(word, nullptr);
  if (l->last == nullptr)
    l->first = cell;
  else
    set_cell_tail(l->last, cell);
  l->last = cell;
}

/* Appends a whole list, taking its cells over. */
static void list_add_list(WordList *l, Val *list) {
  if (list == nullptr) return;
  if (l->last == nullptr)
    l->first = list;
  else
    set_cell_tail(l->last, list);
  // Only the added list is walked, so the cost does not depend on what was there before.
  Val *end = list;
  while (cell_tail(end) != nullptr) end = cell_tail(end);
  l->last = end;
}

/* A word that stands on its own: no mutation, full form. */
static void list_add_plain(WordList *l, const NumWord *w) { list_add_value(l, numword_render(w, 0, 0)); }

/* --- the word builder --- */

WordBuilder builder_new(int mutation) {
  WordBuilder b;
  b.mutation = mutation;
  b.has_pending = 0;
  // The null stem is a placeholder; pending is not read until has_pending is set.
  b.pending = NumWord{"", nullptr, "", 0};
  b.words = nullptr;
  b.last = nullptr;
  return b;
}

// Renders the word held back, now that both neighbours are known. The render must come before
// next_mutation is stored, since it still needs the mutation left by the word before.
static void builder_emit(WordBuilder *b, int follow) {
  WordList l = {b->words, b->last};
  list_add_value(&l, numword_render(&b->pending, b->mutation, follow));
  b->words = l.first;
  b->last = l.last;
  b->mutation = b->pending.next_mutation;
  b->has_pending = 0;
}

// Words are written one step late, because the tail of each depends on the one after it: ten waits
// until a following m turns it into "deng". A null word changes nothing, so the pending word goes
// on waiting.
void builder_add(WordBuilder *b, const NumWord *w) {
  if (w == nullptr || w->stem == nullptr) return;
  if (b->has_pending) builder_emit(b, numword_follow_class(w));
  b->pending = *w;
  b->has_pending = 1;
}

// Writes the held word in its full form, as if nothing followed. Its next_mutation still applies
// to the word added next.
void builder_flush(WordBuilder *b) {
  if (b->has_pending) builder_emit(b, 0);
}

// Passes the list to the caller and clears the builder's pointers to it. The result is null when
// no word was added.
Val *builder_finish(WordBuilder *b) {
  builder_flush(b);
  Val *words = b->words;
  b->words = b->last = nullptr;
  return words;
}

// The list goes in as it stands, without mutation, and the word before it takes its full form. The
// mutation that word left stays in force for the next builder_add.
void builder_add_list(WordBuilder *b, Val *list) {
  builder_flush(b);
  WordList l = {b->words, b->last};
  list_add_list(&l, list);
  b->words = l.first;
  b->last = l.last;
}

void builder_add_noun(WordBuilder *b, const CountedNoun *noun, int plural) {
  if (noun == nullptr) return;
  if (plural != 0) {
    // The plural gets its mutation from this word's next_mutation, through the builder.
    builder_add(b, &num_word_of);
    builder_add(b, &noun->plural);
  } else {
    builder_add(b, &noun->singular);
  }
}

/* --- readings --- */

static Val *digits_words_n(const char *text, std::size_t len);

/* Numbers from here on are read digit by digit. */
#define DECIMAL_LIMIT INT64_C(1000000000000)

/* The digits of the most negative value, whose negation does not exist. */
static void add_digits_of_min(WordBuilder *b) {
  static const char kMinDigits[] = "9223372036854775808";
  builder_add_list(b, digits_words_n(kMinDigits, sizeof kMinDigits - 1));
}

// Reads n in tens, hundreds and thousands, looping on the remainder. gender reaches only the final
// units; multipliers use that of the word they count, so 45 is four, ten, five with just the five
// agreeing.
void say_decimal(WordBuilder *b, std::int64_t n, char gender) {
  for (;;) {
    if (n < 0) {
      builder_add(b, &num_word_minus);
      // Negating this value would overflow, so its digits are read from a fixed text.
      if (n == INT64_MIN) {
        add_digits_of_min(b);
        return;
      }
      n = -n;
      continue;
    }
    if (n <= 10) {
      builder_add(b, number_lookup(n, gender));
      return;
    }
    if (n < 100) {
      builder_add(b, number_lookup(n / 10, 'm'));
      builder_add(b, &num_cardinal[10]);
      if (n % 10 != 0) builder_add(b, number_lookup(n % 10, gender));
      return;
    }
    if (n < 1000) {
      // 100 to 199 have no "one" in front: 111 is hundred, one, ten, one.
      if (n >= 200) builder_add(b, number_lookup(n / 100, 'm'));
      builder_add(b, &noun_hundred.singular);
      n %= 100;
      if (n == 0) return;
      builder_flush(b); /* the hundred keeps its full form: cant un deg */
      // Remainders 1 to 10 are joined by "and": 105 takes it, 111 does not.
      if (n <= 10) builder_add(b, &num_word_and);
      continue;
    }
    if (n >= DECIMAL_LIMIT) {
      char text[24];
      int len = std::snprintf(text, sizeof text, "%" PRId64, n);
      builder_add_list(b, digits_words_n(text, static_cast<std::size_t>(len)));
      return;
    }
    const CountedNoun *scale = &noun_billion;
    std::int64_t unit = 1000000000;
    if (n < 1000000) {
      scale = &noun_thousand;
      unit = 1000;
    } else if (n < 1000000000) {
      scale = &noun_million;
      unit = 1000000;
    }
    std::int64_t r = n % unit;
    // The quotient is below 1000 for each scale, given the limit above, so this call never meets
    // another scale word.
    say_decimal(b, n / unit, scale->gender);
    builder_add(b, &scale->singular);
    // Besides ending the reading, this keeps 0 out of the loop below, which would never finish on
    // it.
    if (r == 0) return;
    std::int64_t lead = r; /* the rest without its trailing thousands */
    while (lead % 1000 == 0) lead /= 1000;
    // 2005000 leaves r = 5000 and lead = 5, so it takes "and"; r = 20000 gives lead = 20 and does
    // not. The test on r lets a remainder of exactly 100 in, but not 100000.
    if (lead <= 10 || r == 100) builder_add(b, &num_word_and);
    n = r;
  }
}

// Reads n by twenties with the noun set after the part it belongs to, often in the middle. Counts
// up to 100 and the round hundreds below 1000 take the singular whatever plural says; the flag
// matters for the larger and less round ones.
void say_counted(WordBuilder *b, std::int64_t n, const CountedNoun *noun, int plural) {
  const char g = noun != nullptr ? noun->gender : 'm';
  for (;;) {
    if (n < 0) {
      if (n == INT64_MIN) {
        say_decimal(b, n, g);
        builder_add_noun(b, noun, plural);
        return;
      }
      builder_add(b, &num_word_minus);
      n = -n;
      continue;
    }
    if (n <= 20) {
      const NumWord *w = number_lookup(n, g);
      if (w != nullptr) {
        builder_add(b, w);
        builder_add_noun(b, noun, 0);
        return;
      }
      // For a number without its own word: 13 would be three, noun, on, ten, and 17 two, noun, on,
      // fifteen. This relies on the table having words for 0 to 10 and for 15, or the split would
      // not get smaller.
      std::int64_t e = n < 15 ? 10 : 15;
      say_counted(b, n - e, noun, plural);
      builder_add(b, &num_word_on);
      builder_add(b, number_lookup(e, 'm'));
      return;
    }
    if (n < 40) {
      // 35 becomes fifteen, noun, on, twenty. The remainder is 1 to 19, so the inner call ends in
      // the branch above.
      say_counted(b, n - 20, noun, plural);
      builder_add(b, &num_word_on);
      builder_add(b, &num_word_twenty_on);
      return;
    }
    if (n == 40) {
      builder_add(b, &num_word_forty);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n < 50) {
      // 47 becomes seven, noun, and, forty.
      say_counted(b, n - 40, noun, plural);
      builder_add(b, &num_word_and);
      builder_add(b, &num_word_forty);
      return;
    }
    if (n == 50) {
      builder_add(b, &num_word_half);
      builder_add(b, &noun_hundred.singular);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n < 60) {
      builder_add(b, &num_word_half);
      builder_add(b, &noun_hundred.singular);
      builder_add(b, &num_word_and);
      // Here the larger part comes first: 57 is half, hundred, and, then another pass reads 7 with
      // the noun.
      n -= 50;
      continue;
    }
    if (n == 60) {
      builder_add(b, &num_word_sixty);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n < 80) {
      // The remainder runs to 19, not 9: 75 is fifteen, noun, and, sixty.
      say_counted(b, n - 60, noun, plural);
      builder_add(b, &num_word_and);
      builder_add(b, &num_word_sixty);
      return;
    }
    if (n == 80) {
      builder_add(b, &num_cardinal[4]);
      builder_add(b, &num_cardinal[20]);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n < 100) {
      // 99 is nineteen, noun, and, four, twenty.
      say_counted(b, n - 80, noun, plural);
      builder_add(b, &num_word_and);
      builder_add(b, &num_cardinal[4]);
      builder_add(b, &num_cardinal[20]);
      return;
    }
    if (n == 100) {
      builder_add(b, &noun_hundred.singular);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n < 1000 && n % 100 == 0) {
      builder_add(b, number_lookup(n / 100, 'm'));
      builder_add(b, &noun_hundred.singular);
      builder_add_noun(b, noun, 0);
      return;
    }
    if (n == 1000) {
      builder_add(b, &noun_thousand.singular);
      builder_add_noun(b, noun, plural);
      return;
    }
    if (n < 100000 && n % 1000 == 0) {
      // The thousands are themselves counted by twenties: 21000 puts "thousand" after the one and
      // before "on twenty", and the noun follows it all.
      say_counted(b, n / 1000, &noun_thousand, 0);
      builder_add_noun(b, noun, plural);
      return;
    }
    // Everything else falls back to the decimal reading, with the noun at the end: 125 is hundred,
    // two, ten, five, noun.
    say_decimal(b, n, g);
    builder_add_noun(b, noun, plural);
    return;
  }
}

// Builds ordinals by twenties like say_counted, but the ordinal form goes on the smaller part: 35
// is fifteenth on twenty. The exact values 50 and 80 must be caught before the split by 20.
void say_ordinal(WordBuilder *b, std::int64_t n) {
  for (;;) {
    if (n >= 1 && n <= 99) {
      if (n <= 10) {
        builder_add(b, &num_ordinal[n]);
        return;
      }
      if (n < 20) {
        if (num_ordinal[n].stem != nullptr) {
          builder_add(b, &num_ordinal[n]);
          return;
        }
        // Without an entry of its own, 16 splits as 15 + 1 and 11 as 10 + 1. That remaining 1 uses
        // num_word_oneth, not num_ordinal[1].
        std::int64_t e = n > 15 ? 15 : 10;
        if (n - e == 1)
          builder_add(b, &num_word_oneth);
        else
          say_ordinal(b, n - e);
        builder_add(b, &num_word_on);
        builder_add(b, number_lookup(e, 'm'));
        return;
      }
      if (n == 50) {
        builder_add(b, &num_word_half);
        // The next pass reads 100, so 50 comes out as half and then the hundredth word.
        n = 100;
        continue;
      }
      if (n == 80) {
        say_decimal(b, 4, 'm');
        // Four has been said; the next pass adds the ordinal of 20 from num_tens[1].
        n = 20;
        continue;
      }
      // With 80 already handled, a zero remainder leaves q at 1, 2 or 3, for 20, 40 and 60.
      std::int64_t q = n / 20, r = n % 20;
      if (r == 0) {
        builder_add(b, &num_tens[q]);
        return;
      }
      if (n == 21) {
        builder_add(b, &num_word_oneth);
        builder_add(b, &num_word_on);
        builder_add(b, &num_word_twenty_on);
        return;
      }
      if (r == 1) {
        say_ordinal(b, 1);
        builder_add(b, &num_word_and);
        say_counted(b, n - 1, nullptr, 0);
        return;
      }
      say_ordinal(b, r);
      if (n < 40) {
        builder_add(b, &num_word_on);
        builder_add(b, &num_word_twenty_on);
      } else {
        builder_add(b, &num_word_and);
        // 73 is the ordinal of 13, and, then plain sixty. 55 splits as 40 + 15, unlike the
        // cardinal, which starts from fifty.
        say_counted(b, n - r, nullptr, 0);
      }
      return;
    }
    if (n == 100) {
      builder_add(b, &num_word_hundredth);
    } else if (n == 1000) {
      builder_add(b, &num_word_thousandth);
    } else if (n == 1000000) {
      builder_add(b, &num_word_millionth);
    } else if (n == 1000000000) {
      builder_add(b, &num_word_billionth);
    } else {
      // Whatever has no ordinal here, including 0, negatives and 101, is read as this word
      // followed by the plain number.
      builder_add(b, &num_word_number);
      say_decimal(b, n, 'm');
    }
    return;
  }
}

/* --- text entry points --- */

static std::int64_t text_value_n(const char *text, std::size_t len) {
  // Leading white space and one sign are accepted, and reading stops at the first other character:
  // "12abc" is 12, and a text without digits is 0.
  std::size_t i = 0;
  while (i < len && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < len && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  /* Magnitudes are capped at 2^63, the largest any result can use. */
  const std::uint64_t cap = UINT64_C(1) << 63;
  std::uint64_t m = 0;
  for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) {
    m = m * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (m >= cap) {
      m = cap;
      break;
    }
  }
  if (negative) return m >= cap ? INT64_MIN : -static_cast<std::int64_t>(m);
  return m >= cap ? INT64_MAX : static_cast<std::int64_t>(m);
}

std::int64_t numbers_text_value(const char *text) {
  return text == nullptr ? 0 : text_value_n(text, std::strlen(text));
}

// Reads each digit as an unmutated word and skips other characters. Every word waits for the next
// digit, which decides its tail; the last one takes the full form. Gives null when there are no
// digits.
static Val *digits_words_n(const char *text, std::size_t len) {
  WordList l = {nullptr, nullptr};
  const NumWord *prev = nullptr;
  for (std::size_t i = 0; i < len; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    const NumWord *w = &num_cardinal[text[i] - '0'];
    if (prev != nullptr) list_add_value(&l, numword_render(prev, 0, numword_follow_class(w)));
    prev = w;
  }
  if (prev != nullptr) list_add_value(&l, numword_render(prev, 0, 0));
  return l.first;
}

Val *digits_words(const char *text) { return text == nullptr ? nullptr : digits_words_n(text, std::strlen(text)); }

/* The value of text[0, len) read without its commas. When more than `limit`
** (at most 16) characters remain, sets *too_long and returns 0: the caller
** then reads the digits one by one. */
static std::int64_t value_without_commas(const char *text, std::size_t len, std::size_t limit, bool *too_long) {
  char buf[16];
  std::size_t kept = 0;
  *too_long = false;
  for (std::size_t i = 0; i < len; ++i) {
    if (text[i] == ',') continue;
    // Tested before storing, so exactly limit characters still fit and buf is never overrun. Signs
    // and other characters count as well as digits.
    if (kept == limit) {
      *too_long = true;
      return 0;
    }
    buf[kept++] = text[i];
  }
  // buf has no terminating null, so the length goes along with it.
  return text_value_n(buf, kept);
}

static Val *cardinal_words_n(const char *text, std::size_t len, int k) {
  bool too_long;
  // Twelve characters keep n below DECIMAL_LIMIT. An empty text gives 0 and so reads as zero.
  std::int64_t n = value_without_commas(text, len, 12, &too_long);
  if (too_long) return digits_words_n(text, len); /* digits_words skips the commas too */
  WordBuilder b = builder_new(k);
  say_decimal(&b, n, 'm');
  return builder_finish(&b);
}

Val *cardinal_words(const char *text, int k) {
  return text == nullptr ? nullptr : cardinal_words_n(text, std::strlen(text), k);
}

static Val *ordinal_words_n(const char *text, std::size_t len, int k) {
  bool too_long;
  // One character fewer than for cardinals: from 12 on, the digits are read singly.
  std::int64_t n = value_without_commas(text, len, 11, &too_long);
  if (too_long) return digits_words_n(text, len);
  WordBuilder b = builder_new(k);
  say_ordinal(&b, n);
  return builder_finish(&b);
}

Val *ordinal_words(const char *text, int k) {
  return text == nullptr ? nullptr : ordinal_words_n(text, std::strlen(text), k);
}

/* number_words on text[0, len). Signs and exponents chain to the right, so
** they are walked in a loop; the part before an exponent holds no "e" (and
** its own left part neither "e" nor "E"), which bounds the recursion at
** three levels. `no_e` says the text is known to hold no "e". */
static void number_words_into(WordList *out, const char *text, std::size_t len, int k, bool no_e) {
  for (;;) {
    while (len > 0 && (text[0] == '-' || text[0] == '+')) {
      list_add_plain(out, text[0] == '-' ? &num_word_minus : &num_word_plus);
      ++text;
      --len;
      // Once a word has been said, k no longer applies, as it belongs to the first word only.
      k = 0;
    }
    const char *e = no_e ? nullptr : static_cast<const char *>(std::memchr(text, 'e', len));
    if (e == nullptr) {
      no_e = true; /* nor will any part to its right */
      e = static_cast<const char *>(std::memchr(text, 'E', len));
    }
    if (e != nullptr) {
      std::size_t head = static_cast<std::size_t>(e - text);
      // "1E2e3" splits at "e" first, then its left part "1E2" at "E", and the last left part "1"
      // goes no deeper. What follows the exponent is handled by the loop, so its sign is read too:
      // "1e-5".
      number_words_into(out, text, head, k, true);
      list_add_plain(out, &num_word_exponent);
      text = e + 1;
      len -= head + 1;
      k = 0;
      continue;
    }
    const char *dot = static_cast<const char *>(std::memchr(text, '.', len));
    if (dot != nullptr) {
      std::size_t head = static_cast<std::size_t>(dot - text);
      // ".5" has an empty head, read as zero, and "5." has no digits after the point, which adds
      // nothing.
      list_add_list(out, cardinal_words_n(text, head, k));
      list_add_plain(out, &num_word_point);
      list_add_list(out, digits_words_n(dot + 1, len - head - 1));
    } else {
      list_add_list(out, cardinal_words_n(text, len, k));
    }
    return;
  }
}

Val *number_words(const char *text, int k) {
  if (text == nullptr) return nullptr;
  WordList out = {nullptr, nullptr};
  number_words_into(&out, text, std::strlen(text), k, false);
  return out.first;
}

/* Drops leading zeros that are followed by another digit. */
static void strip_zeros(const char **text, std::size_t *len) {
  while (*len > 1 && (*text)[0] == '0' && (*text)[1] >= '0' && (*text)[1] <= '9') {
    ++*text;
    --*len;
  }
}

Val *fraction_words(const char *text, int k) {
  if (text == nullptr) return nullptr;
  const char *slash = std::strchr(text, '/');
  if (slash == nullptr) return nullptr;
  const char *num = text, *den = slash + 1;
  std::size_t num_len = static_cast<std::size_t>(slash - text), den_len = std::strlen(den);
  WordList out = {nullptr, nullptr};
  if (num_len > 0 && (num[0] == '-' || num[0] == '+')) {
    list_add_plain(&out, num[0] == '-' ? &num_word_minus : &num_word_plus);
    ++num;
    --num_len;
  }
  // Without leading zeros the one-character tests below are enough: "01/02" is treated as "1/2".
  strip_zeros(&num, &num_len);
  strip_zeros(&den, &den_len);
  // A zero denominator is read as a division, number first and zero last, instead of as an
  // ordinal.
  if (den_len == 1 && den[0] == '0') {
    list_add_list(&out, cardinal_words_n(num, num_len, k));
    list_add_plain(&out, &num_word_divided);
    list_add_plain(&out, &num_word_dividing);
    list_add_plain(&out, &num_word_by);
    list_add_plain(&out, &num_cardinal[0]);
    return out.first;
  }
  int den_mutation = k;
  // A numerator of 1 is not spoken, so the denominator becomes the first word and takes k: 1/4 is
  // just the quarter word. In 3/4 the three takes k and the quarter stays unmutated.
  if (!(num_len == 1 && num[0] == '1')) {
    list_add_list(&out, cardinal_words_n(num, num_len, k));
    den_mutation = 0;
  }
  if (den_len == 1 && den[0] == '2')
    list_add_value(&out, numword_render(&num_word_half, den_mutation, 0));
  else if (den_len == 1 && den[0] == '4')
    list_add_value(&out, numword_render(&num_word_quarter, den_mutation, 0));
  else
    list_add_list(&out, ordinal_words_n(den, den_len, den_mutation));
  return out.first;
}
