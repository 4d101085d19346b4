/*
** Welsh numbers: rendering and mutation of number words, the word builder,
** the three readings, the text entry points, and the table generator.
*/
#include <gtest/gtest.h>

#include <cstring>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/val.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"
#include "core/iso8859_14.h"
#include "text/numbers.h"

namespace {

/* The words of a list joined by single spaces, as UTF-8; deletes the list. */
std::string joined(Val *list) {
  // The values hold ISO-8859-14, while the expected texts in this source are UTF-8, so each word
  // is converted before it is joined. Without this, a case with "â" would not match. A null list
  // gives "".
  std::string out;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) {
    if (!out.empty()) out += ' ';
    out += iso8859_14_to_utf8(value_to_text(cell_head(c)));
  }
  delete_value(list);
  return out;
}

// Renders one word by itself. Mutation is 0 for none, 1 soft, 2 nasal, 3 aspirate; follow is 0 at
// the end or before a vowel, 1 before m, 2 before another consonant. The word must have a stem, as
// a null rendering has no text to read.
std::string rendered(const NumWord &w, int mutation, int follow) {
  Val *v = numword_render(&w, mutation, follow);
  std::string out = iso8859_14_to_utf8(value_to_text(v));
  delete_value(v);
  return out;
}

/* Nouns of money and time as the callers define them. */
const CountedNoun kPound = {{"p", "unt", "", 0}, {"p", "unnoedd", "", 0}, 'f'};
// A noun is its singular, its plural and its gender. The initial stands apart from the stem so
// that a mutation can replace it, and the gender picks the number word: 'f' asks for "dwy", "tair"
// and "pedair". The 0 means that the noun does not mutate the word after it.
const CountedNoun kPenny = {{"c", "einiog", "", 0}, {"c", "einiogau", "", 0}, 'f'};
// Masculine, and it begins with m, so it brings out the forms used before m: 10 gives "deng munud"
// where another consonant would leave "deg".
const CountedNoun kMinute = {{"m", "unud", "", 0}, {"m", "unudau", "", 0}, 'm'};

/* --- words --- */

TEST(NumbersRender, MutationTableByInitial) {
  // The last three columns are the forms for mutations 1, 2 and 3. Where an initial has no such
  // form the row repeats the radical: b has no aspirate, so "bunt" stays under 3.
  struct Case {
    const char *initial, *stem;
    const char *soft, *nasal, *aspirate;
  };
  const Case cases[] = {
      {"p", "edwar", "bedwar", "mhedwar", "phedwar"},
      {"t", "ri", "dri", "nhri", "thri"},
      {"c", "ant", "gant", "nghant", "chant"},
      {"b", "unt", "funt", "munt", "bunt"},
      {"d", "au", "ddau", "nau", "dau"},
      {"g", "loch", "loch", "ngloch", "gloch"}, /* soft g leaves nothing */
      {"ll", "aw", "law", "llaw", "llaw"},
      {"m", "il", "fil", "mil", "mil"},
      {"rh", "if", "rif", "rhif", "rhif"},
      {"s", "aith", "saith", "saith", "saith"}, /* not in the table */
      {"", "un", "un", "un", "un"},
  };
  // The empty tail and follow class 0 keep the word's end out of play, so a difference can come
  // from the initial alone.
  for (const Case &c : cases) {
    NumWord w = {c.initial, c.stem, "", 0};
    std::string radical = std::string(c.initial) + c.stem;
    EXPECT_EQ(rendered(w, 0, 0), radical) << radical;
    EXPECT_EQ(rendered(w, 1, 0), c.soft) << radical;
    EXPECT_EQ(rendered(w, 2, 0), c.nasal) << radical;
    EXPECT_EQ(rendered(w, 3, 0), c.aspirate) << radical;
  }
  /* The initial is compared whole: "l" is not the radical "ll". */
  EXPECT_EQ(rendered(NumWord{"l", "aw", "", 0}, 1, 0), "law");
  EXPECT_EQ(rendered(NumWord{"l", "aw", "", 0}, 2, 0), "law");
  // In the same way "ch" is not taken for a "c" with more behind it, so aspiration leaves "chwe"
  // as it stands.
  EXPECT_EQ(rendered(NumWord{"ch", "we", "", 0}, 3, 0), "chwe");
}

// The tail depends on the sound that comes next. "pump" loses its last p before any consonant, but
// "deg" keeps its g before most consonants and turns it into "ng" before m.
TEST(NumbersRender, TailsByFollowClass) {
  // The columns after the word are its forms for follow classes 0, 1 and 2, in that order.
  struct Case {
    const char *name;
    NumWord w;
    const char *end, *before_m, *before_consonant;
  };
  const Case cases[] = {
      {"pump", {"p", "um", "p", 0}, "pump", "pum", "pum"},
      {"chwech", {"", "chwe", "ch", 3}, "chwech", "chwe", "chwe"},
      {"deg", {"d", "e", "g", 0}, "deg", "deng", "deg"},
      {"deuddeg", {"d", "eudde", "g", 0}, "deuddeg", "deuddeng", "deuddeg"},
      {"cant", {"c", "an", "t", 0}, "cant", "can", "can"},
      {"a/ac", {"", "a", "c", 3}, "ac", "a", "a"},
      {"tri", {"t", "ri", "", 3}, "tri", "tri", "tri"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rendered(c.w, 0, 0), c.end) << c.name;
    EXPECT_EQ(rendered(c.w, 0, 1), c.before_m) << c.name;
    EXPECT_EQ(rendered(c.w, 0, 2), c.before_consonant) << c.name;
  }
  // Mutation works on the front of a word and the follow class on its end, and the two do not
  // disturb each other: here p becomes "ph" while the final p stays, and in the next check both
  // ends change.
  EXPECT_EQ(rendered(NumWord{"p", "um", "p", 0}, 3, 0), "phump");
  EXPECT_EQ(rendered(NumWord{"d", "e", "g", 0}, 1, 1), "ddeng");
}

// A stem of 5000 characters would be cut short, or worse, by a rendering that relied on a buffer
// of fixed size.
TEST(NumbersRender, StemOfAnyLength) {
  std::string stem(5000, 'x');
  EXPECT_EQ(rendered(NumWord{"m", stem.c_str(), "", 0}, 1, 0), "f" + stem);
  // No word gives no value, so there is nothing to delete here. A null stem counts as no word too,
  // even though the other fields are set.
  EXPECT_EQ(numword_render(nullptr, 0, 0), nullptr);
  const NumWord absent = {"", nullptr, "", 0};
  EXPECT_EQ(numword_render(&absent, 0, 0), nullptr);
}

// The class describes a word as the follower of another one. Class 1 needs "m" as the initial
// itself, so "minws", whose m is part of the stem, is class 2. Vowels, w, y and the apostrophe
// give class 0.
TEST(NumbersRender, FollowClass) {
  struct Case {
    NumWord w;
    int follow;
  };
  // The octal \342 is the byte for "â" in ISO-8859-14. It must count as a vowel although it lies
  // outside ASCII and is negative where char is signed.
  const Case cases[] = {
      {{"m", "il", "", 0}, 1},    {{"m", "unud", "", 0}, 1},  {{"d", "au", "", 1}, 2},
      {{"p", "unt", "", 0}, 2},   {{"", "minws", "", 0}, 2},  /* m of the stem, no initial */
      {{"", "hugain", "", 0}, 2}, {{"", "chwe", "ch", 3}, 2}, {{"", "xyz", "", 0}, 2},
      {{"", "un", "", 0}, 0},     {{"", "wyth", "", 0}, 0},   {{"", "ydd", "", 0}, 0},
      {{"", "'r", "", 0}, 0},     {{"", "\342", "", 0}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(numword_follow_class(&c.w), c.follow) << c.w.initial << c.w.stem;
}

TEST(NumbersLookup, SlotsGendersAndScales) {
  // The gaps are numbers without a word of their own: 11 is put together as "un ar ddeg" and 16 as
  // "un ar bymtheg". A caller has to be ready for null even below 20.
  for (int n = 0; n <= 20; ++n) {
    bool absent = n == 11 || n == 13 || n == 14 || n == 16 || n == 17 || n == 19;
    EXPECT_EQ(number_lookup(n, 'm') == nullptr, absent) << n;
  }
  EXPECT_EQ(rendered(*number_lookup(2, 'f'), 0, 0), "dwy");
  EXPECT_EQ(rendered(*number_lookup(3, 'f'), 0, 0), "tair");
  EXPECT_EQ(rendered(*number_lookup(4, 'f'), 0, 0), "pedair");
  EXPECT_EQ(number_lookup(1, 'f')->next_mutation, 1); /* the feminine un softens */
  EXPECT_EQ(number_lookup(1, 'm')->next_mutation, 0);
  // Five has no separate feminine form, so the lookup falls back to the common word instead of
  // giving null.
  EXPECT_EQ(rendered(*number_lookup(5, 'f'), 0, 0), "pump");
  // For the scales the result is compared by address: it must be the singular inside the noun
  // object itself, not a copy with the same text.
  EXPECT_EQ(number_lookup(100, 'm'), &noun_hundred.singular);
  EXPECT_EQ(number_lookup(1000, 'm'), &noun_thousand.singular);
  EXPECT_EQ(number_lookup(1000000, 'm'), &noun_million.singular);
  EXPECT_EQ(number_lookup(1000000000, 'm'), &noun_billion.singular);
  // The lookup holds single words and composes nothing, so 21 and 200 give null just as a negative
  // number does.
  EXPECT_EQ(number_lookup(21, 'm'), nullptr);
  EXPECT_EQ(number_lookup(-1, 'm'), nullptr);
  EXPECT_EQ(number_lookup(200, 'm'), nullptr);
}

/* --- the builder --- */

TEST(NumbersBuilder, PendingWordWaitsForItsFollower) {
  // A word is held back until the next one is known, because its tail depends on it. "mil" has
  // class 1 and releases "pum"; "dau" then softens "deg" to "ddeg", which has no follower and is
  // written whole by the finish.
  WordBuilder b = builder_new(0);
  builder_add(&b, number_lookup(5, 'm'));
  EXPECT_EQ(b.words, nullptr); /* pump or pum: not known yet */
  builder_add(&b, &noun_thousand.singular);
  builder_add(&b, nullptr); /* nothing */
  builder_add(&b, number_lookup(2, 'm'));
  builder_add(&b, number_lookup(10, 'm'));
  EXPECT_EQ(joined(builder_finish(&b)), "pum mil dau ddeg");
  // Finishing hands the list over to the caller and leaves the builder empty, so a second finish
  // gives null and not the same list again.
  EXPECT_EQ(b.words, nullptr);
  EXPECT_EQ(builder_finish(&b), nullptr);
}

TEST(NumbersBuilder, ListsAndNouns) {
  // Starting with 1 softens the first word, "dau" to "ddau". That word's own softening then has to
  // survive the inserted list and reach "deg" beyond it.
  WordBuilder b = builder_new(1);
  builder_add(&b, number_lookup(2, 'm'));
  builder_add_list(&b, digits_words("56")); /* taken over, as it is */
  builder_add(&b, number_lookup(10, 'm'));  /* still softened by dau */
  // A null noun adds nothing. With 1 the plural is used behind "o", which softens "punnoedd" to
  // "bunnoedd"; with 0 the singular follows directly, and "bunnoedd" leaves it unmutated.
  builder_add_noun(&b, nullptr, 1);
  builder_add_noun(&b, &kPound, 1);
  builder_add_noun(&b, &kPenny, 0);
  EXPECT_EQ(joined(builder_finish(&b)), "ddau pum chwech ddeg o bunnoedd ceiniog");

  /* A noun made from a token carries the token text, of any length. */
  std::string token(3000, 'z');
  // The noun points into the token's characters, so the string must stay alive and unchanged while
  // the noun is in use. With an empty initial there is nothing to mutate, and the token comes out
  // as it was written.
  CountedNoun made = {{"", token.c_str(), "", 0}, {"", token.c_str(), "", 0}, 'f'};
  b = builder_new(0);
  say_counted(&b, 3, &made, 0);
  EXPECT_EQ(joined(builder_finish(&b)), "tair " + token);
}

/* --- readings --- */

std::string decimal(std::int64_t n, char gender = 'm', int k = 0) {
  // Each call has a builder of its own, so no waiting word or mutation carries over from one case
  // to the next.
  WordBuilder b = builder_new(k);
  say_decimal(&b, n, gender);
  return joined(builder_finish(&b));
}

// Left at their defaults, the arguments give the bare number; the noun cases pass both.
std::string counted(std::int64_t n, const CountedNoun *noun = nullptr, int plural = 0) {
  WordBuilder b = builder_new(0);
  say_counted(&b, n, noun, plural);
  return joined(builder_finish(&b));
}

std::string ordinal(std::int64_t n) {
  WordBuilder b = builder_new(0);
  say_ordinal(&b, n);
  return joined(builder_finish(&b));
}

// Tens are counted as digits, 12 being "un deg dau". The joining "a" or "ac" depends on what
// remains: 101, 110 and 1100 have it, while 111 and 1200 run straight on.
TEST(NumbersDecimal, Readings) {
  struct Case {
    std::int64_t n;
    const char *words;
  };
  // Softening makes million and billion sound alike, both "filiwn", so the gender of the number
  // carries the difference: "dwy filiwn" is 2,000,000 and "dau filiwn" is 2,000,000,000. Twelve
  // digits are the longest number read with scales; 1,000,000,000,000 has thirteen and is spelled
  // out.
  const Case cases[] = {
      {0, "dim"},
      {10, "deg"},
      {12, "un deg dau"},
      {20, "dau ddeg"},
      {25, "dau ddeg pump"},
      {50, "pum deg"},
      {60, "chwe deg"},
      {100, "cant"},
      {101, "cant ac un"},
      {105, "cant a phump"},
      {110, "cant a deg"},
      {111, "cant un deg un"},
      {300, "tri chant"},
      {600, "chwe chant"},
      {1000, "un fil"},
      {1005, "un fil a phump"},
      {1100, "un fil a chant"},
      {1200, "un fil dau gant"},
      {2000, "dwy fil"},
      {10000, "deng mil"},
      {12000, "un deg dwy fil"},
      {100000, "can mil"},
      {1000000, "un filiwn"},
      {1005000, "un filiwn a phum mil"},
      {2000000, "dwy filiwn"},
      {1000000000, "un biliwn"},
      {2000000000, "dau filiwn"},
      {999999999999, "naw cant naw deg naw biliwn naw cant naw deg naw miliwn naw cant naw deg naw "
                     "mil naw cant naw deg naw"},
      {1000000000000, "un dim dim dim dim dim dim dim dim dim dim dim dim"},
      {-12, "minws un deg dau"},
      {INT64_MAX, "naw dau dau tri tri saith dau dim tri chwech wyth pum pedwar saith saith pump "
                  "wyth dim saith"},
      {INT64_MIN, "minws naw dau dau tri tri saith dau dim tri chwech wyth pum pedwar saith "
                  "saith pump wyth dim wyth"},
  };
  // INT64_MIN belongs in the table because its magnitude does not fit in int64_t: a plain negation
  // would overflow. Its reading must differ from that of INT64_MAX in the sign and in the last
  // digit, 8 for 7.
  for (const Case &c : cases) EXPECT_EQ(decimal(c.n), c.words) << c.n;
  EXPECT_EQ(decimal(3, 'f'), "tair");
  // Gender reaches the units and not the count of tens: 23 has "tair" at the end but still begins
  // with "dau".
  EXPECT_EQ(decimal(23, 'f'), "dau ddeg tair");
}

// Below 100 this reading counts in twenties: 45 is 5 and 40, and 99 is 19 and 80, with the smaller
// part first. Fifty is the exception, "hanner cant", and 55 builds on it.
TEST(NumbersCounted, WithoutNoun) {
  struct Case {
    std::int64_t n;
    const char *words;
  };
  // From 100 on the hundreds come first and the rest may be decimal, as in 150. A scale word
  // behaves like a noun and goes inside the number: 13000 is "tair mil ar ddeg".
  const Case cases[] = {
      {1, "un"},
      {11, "un ar ddeg"},
      {13, "tri ar ddeg"},
      {16, "un ar bymtheg"},
      {19, "pedwar ar bymtheg"},
      {21, "un ar hugain"},
      {30, "deg ar hugain"},
      {40, "deugain"},
      {45, "pump a deugain"},
      {50, "hanner cant"},
      {55, "hanner cant a phump"},
      {60, "trigain"},
      {70, "deg a thrigain"},
      {80, "pedwar ugain"},
      {99, "pedwar ar bymtheg a phedwar ugain"},
      {100, "cant"},
      {300, "tri chant"},
      {1000, "mil"},
      {13000, "tair mil ar ddeg"},
      {150, "cant pum deg"},
      {-21, "minws un ar hugain"},
  };
  for (const Case &c : cases) EXPECT_EQ(counted(c.n), c.words) << c.n;
}

// The noun stands after the first part of the number and not after the whole: 13 pounds are "tair
// punt ar ddeg", and 99 pence put "ceiniog" after "pedair". A number of one part, such as 40, has
// the noun behind it.
TEST(NumbersCounted, WithNoun) {
  struct Case {
    const char *name;
    std::int64_t n;
    const CountedNoun *noun;
    int plural;
    const char *words;
  };
  // The plural argument is 1 in rows that expect "o" and the plural noun; rows with 0 or 2 expect
  // the singular directly. Both rules for sounds can meet in one word: in "tri chan punt" the
  // "tri" aspirates "cant", and the p of "punt" removes its t.
  const Case cases[] = {
      {"1 pound", 1, &kPound, 0, "un bunt"},
      {"2 pounds", 2, &kPound, 0, "dwy bunt"},
      {"5 pounds", 5, &kPound, 0, "pum punt"},
      {"13 pounds", 13, &kPound, 0, "tair punt ar ddeg"},
      {"25 pounds", 25, &kPound, 0, "pum punt ar hugain"},
      {"40 pounds", 40, &kPound, 0, "deugain punt"},
      {"50 pence", 50, &kPenny, 2, "hanner can ceiniog"},
      {"99 pence", 99, &kPenny, 2, "pedair ceiniog ar bymtheg a phedwar ugain"},
      {"80 pounds", 80, &kPound, 0, "pedwar ugain punt"},
      {"100 pounds", 100, &kPound, 0, "can punt"},
      {"300 pounds", 300, &kPound, 0, "tri chan punt"},
      {"150 pounds", 150, &kPound, 0, "cant pum deg punt"},
      {"1000 pounds plural", 1000, &kPound, 1, "mil o bunnoedd"},
      {"2000 pounds plural", 2000, &kPound, 1, "dwy fil o bunnoedd"},
      {"2000 pounds", 2000, &kPound, 0, "dwy fil punt"},
      {"a million pounds", 1000000, &kPound, 1, "un filiwn o bunnoedd"},
      {"2 minutes", 2, &kMinute, 2, "dau funud"},
      {"10 minutes", 10, &kMinute, 2, "deng munud"},
      {"20 minutes", 20, &kMinute, 2, "ugain munud"},
      {"29 minutes", 29, &kMinute, 2, "naw munud ar hugain"},
  };
  for (const Case &c : cases) EXPECT_EQ(counted(c.n, c.noun, c.plural), c.words) << c.name;
}

// The first part takes the ordinal form and the rest stays cardinal, so 31 is the eleventh on
// twenty. 55 is built as 15 on 40, unlike its counted form. One is "unfed" before "ar", as in 21,
// but "cyntaf" before "a", as in 41.
TEST(NumbersOrdinal, Readings) {
  struct Case {
    std::int64_t n;
    const char *words;
  };
  // Past 100 the rows expect ordinals for the round scales. 101, like 0 and the negative number,
  // has no ordinal form here and becomes "rhif" with the decimal reading.
  const Case cases[] = {
      {1, "cyntaf"},
      {2, "ail"},
      {10, "degfed"},
      {11, "unfed ar ddeg"},
      {12, "deuddegfed"},
      {13, "trydydd ar ddeg"},
      {16, "unfed ar bymtheg"},
      {17, "ail ar bymtheg"},
      {20, "ugeinfed"},
      {21, "unfed ar hugain"},
      {22, "ail ar hugain"},
      {31, "unfed ar ddeg ar hugain"},
      {35, "pymthegfed ar hugain"},
      {40, "deugeinfed"},
      {41, "cyntaf a deugain"},
      {45, "pumed a deugain"},
      {50, "hanner canfed"},
      {55, "pymthegfed a deugain"},
      {60, "trigeinfed"},
      {61, "cyntaf a thrigain"},
      {80, "pedwar ugeinfed"},
      {81, "cyntaf a phedwar ugain"},
      {99, "pedwerydd ar bymtheg a phedwar ugain"},
      {100, "canfed"},
      {1000, "milfed"},
      {1000000, "miliynfed"},
      {1000000000, "biliynfed"},
      {101, "rhif cant ac un"},
      {0, "rhif dim"},
      {-5, "rhif minws pump"},
  };
  for (const Case &c : cases) EXPECT_EQ(ordinal(c.n), c.words) << c.n;
}

/* --- text entry points --- */

TEST(NumbersText, MutationContext) {
  struct Case {
    const char *name;
    // The entry points share one signature, text and mutation, so a single table can mix them.
    Val *(*fn)(const char *, int);
    const char *text;
    int k;
    const char *words;
  };
  // The mutation given by the caller belongs to the first word and is used up there: "20" softens
  // "dau" alone, and in "-5" the sign takes it, leaving "pump" and not "bump". In "un fil" the
  // context changes nothing; "mil" is softened by the feminine "un".
  const Case cases[] = {
      {"5 none", cardinal_words, "5", 0, "pump"},
      {"5 soft", cardinal_words, "5", 1, "bump"},
      {"5 aspirate", cardinal_words, "5", 3, "phump"},
      {"2 soft", cardinal_words, "2", 1, "ddau"},
      {"2 aspirate", cardinal_words, "2", 3, "dau"},
      {"3 soft", cardinal_words, "3", 1, "dri"},
      {"3 aspirate", cardinal_words, "3", 3, "thri"},
      {"4 soft", cardinal_words, "4", 1, "bedwar"},
      {"20 soft: first word only", cardinal_words, "20", 1, "ddau ddeg"},
      {"1000 soft", cardinal_words, "1000", 1, "un fil"},
      {"1st soft", ordinal_words, "1", 1, "gyntaf"},
      {"3rd aspirate", ordinal_words, "3", 3, "thrydydd"},
      {"10th soft", ordinal_words, "10", 1, "ddegfed"},
      {"2.5 soft", number_words, "2.5", 1, "ddau pwynt pump"},
      {"-5 soft: sign first", number_words, "-5", 1, "minws pump"},
      {"1/3 soft", fraction_words, "1/3", 1, "drydydd"},
      {"3/4 soft", fraction_words, "3/4", 1, "dri chwarter"},
      {"2/3 soft", fraction_words, "2/3", 1, "ddau trydydd"},
  };
  for (const Case &c : cases) EXPECT_EQ(joined(c.fn(c.text, c.k)), c.words) << c.name;
}

TEST(NumbersText, DigitsCardinalsOrdinals) {
  // Reading digits takes no mutation, so a lambda without captures, which converts to a plain
  // function pointer, drops the argument to fit the table's column.
  Val *(*digits)(const char *, int) = [](const char *text, int) { return digits_words(text); };
  struct Case {
    const char *name;
    Val *(*fn)(const char *, int);
    const char *text;
    const char *words;
  };
  // Long texts switch to single digits, at 13 characters for cardinals and at 12 for ordinals.
  // Commas are left out of the count, but leading zeros are not: "0000000000005" has the value
  // five and is still spelled out. Text without digits counts as zero for a cardinal and as no
  // words for the digit reading.
  const Case cases[] = {
      {"a5b", digits, "a5b", "pump"},
      {"56", digits, "56", "pum chwech"},
      {"58", digits, "58", "pump wyth"},
      {"605", digits, "605", "chwe dim pump"},
      {"no digits", digits, "x-y", ""},
      {"13 digits with commas", cardinal_words, "1,234,567,890,123",
       "un dau tri pedwar pum chwe saith wyth naw dim un dau tri"},
      {"12 digits", cardinal_words, "999999999999",
       "naw cant naw deg naw biliwn naw cant naw deg naw miliwn naw cant naw deg naw mil naw cant "
       "naw deg naw"},
      {"commas do not count", cardinal_words, "1,000,000", "un filiwn"},
      {"13 characters", cardinal_words, "0000000000005",
       "dim dim dim dim dim dim dim dim dim dim dim dim pump"},
      {"no digits is 0", cardinal_words, "abc", "dim"},
      {"empty is 0", cardinal_words, "", "dim"},
      {"negative", cardinal_words, "-5", "minws pump"},
      {"11-digit ordinal", ordinal_words, "12345678901",
       "rhif un deg dau filiwn tri chant pedwar deg pum miliwn chwe chant saith deg wyth mil naw "
       "cant ac un"},
      {"12-digit ordinal", ordinal_words, "123456789012",
       "un dau tri pedwar pum chwe saith wyth naw dim un dau"},
      {"ordinal with commas", ordinal_words, "1,000", "milfed"},
  };
  for (const Case &c : cases) EXPECT_EQ(joined(c.fn(c.text, 0)), c.words) << c.name;
}

TEST(NumbersText, NumbersAndFractions) {
  struct Case {
    const char *name;
    Val *(*fn)(const char *, int);
    const char *text;
    const char *words;
  };
  // Signs, the point and the exponent letter cut a text into pieces that are read one by one, and
  // an empty piece reads as "dim": ".5" begins with it. In fractions, leading zeros do not count,
  // so 07/010 is seven tenths. A denominator of zeros has a wording of its own, but a missing one
  // does not use it: "/" gives "dim rhif dim".
  const Case cases[] = {
      {"sign, point, exponent", number_words, "-2.5E-3", "minws dau pwynt pump e minws tri"},
      {"plus", number_words, "+3", "plws tri"},
      {"point", number_words, "3.14", "tri pwynt un pedwar"},
      {"point first", number_words, ".5", "dim pwynt pump"},
      {"lower-case e", number_words, "1e6", "un e chwech"},
      {"e before E", number_words, "1E2e3", "un e dau e tri"},
      {"two signs", number_words, "--1", "minws minws un"},
      {"plain", number_words, "1,200", "un fil dau gant"},
      {"half", fraction_words, "1/2", "hanner"},
      {"quarters", fraction_words, "3/4", "tri chwarter"},
      {"thirds", fraction_words, "2/3", "dau trydydd"},
      {"eighths", fraction_words, "5/8", "pump wythfed"},
      {"leading zeros", fraction_words, "07/010", "saith degfed"},
      {"by zero", fraction_words, "5/0", "pump wedi'i rannu â dim"},
      {"by zeros", fraction_words, "00/000", "dim wedi'i rannu â dim"},
      {"minus one half", fraction_words, "-1/2", "minws hanner"},
      {"plus", fraction_words, "+3/4", "plws tri chwarter"},
      {"21st", fraction_words, "1/21", "unfed ar hugain"},
      {"long denominator", fraction_words, "2/123456789012", "dau un dau tri pedwar pum chwe saith wyth naw dim un dau"},
      {"no slash", fraction_words, "12", ""},
      {"nothing around the slash", fraction_words, "/", "dim rhif dim"},
  };
  for (const Case &c : cases) EXPECT_EQ(joined(c.fn(c.text, 0)), c.words) << c.name;
}

// Leading spaces and one sign are accepted, and reading stops at the first character that is not a
// digit. Values out of range stop at the nearest limit instead of wrapping round.
TEST(NumbersText, TextValue) {
  struct Case {
    const char *text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"42", 42},
      {"  -12x", -12},
      {"+7", 7},
      {"x12", 0},
      {"", 0},
      {"-", 0},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999999", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-99999999999999999999999", INT64_MIN},
  };
  for (const Case &c : cases) EXPECT_EQ(numbers_text_value(c.text), c.value) << c.text;
  // Null is accepted and counts as 0, like an empty text.
  EXPECT_EQ(numbers_text_value(nullptr), 0);
}

/* Long texts: every entry point reads them whole, one word per digit. */
TEST(NumbersText, ThousandsOfDigits) {
  std::string digits;
  // The digits run 1 to 9 and then 0, over and over, so the text starts with a nonzero digit and
  // has no commas to be skipped.
  for (int i = 1; i <= 20000; ++i) digits += static_cast<char>('0' + i % 10);
  const int n = static_cast<int>(digits.size());
  Val *lists[] = {
      digits_words(digits.c_str()),
      cardinal_words(digits.c_str(), 1),
      ordinal_words(digits.c_str(), 3),
      number_words(digits.c_str(), 0),
      fraction_words((digits + "/" + digits).c_str(), 0),
  };
  // The fraction gives exactly twice the words, since numerator and denominator are both spelled
  // out with no word between them.
  const int lengths[] = {n, n, n, n, 2 * n};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list_length(lists[i]), lengths[i]) << i;
    delete_value(lists[i]);
  }
  /* A chain of exponents and signs is walked, not recursed. */
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "-1e";
  Val *words = number_words(chain.c_str(), 0);
  EXPECT_EQ(list_length(words), 3 * 20000 + 1); /* minws un e ..., and the last dim */
  delete_value(words);
  std::string capitals;
  // Here each round adds two words, "un" and "e", and the empty piece after the last E adds one
  // "dim". Capitals are tried apart because the two letters are looked for separately.
  for (int i = 0; i < 20000; ++i) capitals += "1E";
  words = number_words(capitals.c_str(), 0);
  EXPECT_EQ(list_length(words), 2 * 20000 + 1);
  delete_value(words);
}

/* --- the table generator --- */

int line_count(const std::string &text) {
  // Counts line ends, so a last line without one is left out. The malformed cases rely on the data
  // file ending in a line end: otherwise the added text would join its last line and the expected
  // number would be one too high.
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

/* Runs the generator on `data`; returns its exit status and fills *err. */
int run_generator(const ScratchDir &dir, const std::string &data, std::string *err) {
  // The stream is a temporary and closes at the end of the statement, so the data is on disk
  // before the generator starts. Binary mode passes the bytes on unchanged.
  std::ofstream(dir.path("numbers.txt"), std::ios::binary) << data;
  // Standard error goes to a file of its own, which lets the callers check that the message starts
  // with the file name. Both files are written anew by each run, so a directory can be used again.
  std::string cmd = std::string(CARADEL_GEN_NUMBERS) + " " + dir.path("numbers.txt") + " " +
                    dir.path("out.cpp") + " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  // The value from system() is a wait status and has to be decoded. A generator ended by a signal
  // gives -1, which matches neither the success nor the refusal that the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NumbersGenerator, RealDataGenerates) {
  ScratchDir dir;
  std::string err;
  // The shipped table must pass as it is, since the malformed cases below start from it and blame
  // the added line for the refusal.
  EXPECT_EQ(run_generator(dir, read_file(CARADEL_SOURCE_DIR "/data/numbers.txt"), &err), 0) << err;
  EXPECT_NE(read_file(dir.path("out.cpp")).find("noun_billion"), std::string::npos);
}

TEST(NumbersGenerator, MalformedDataNamesFileAndLine) {
  const std::string good = read_file(CARADEL_SOURCE_DIR "/data/numbers.txt");
  // The added line comes right after the last one of the good data, so its number is the count of
  // lines plus one.
  const int next_line = line_count(good) + 1;
  struct Case {
    const char *name;
    const char *added; /* a line added at the end */
    const char *why;
  };
  // The base data is complete, which is why a well-formed record such as "cardinal 5" can serve as
  // a repeat. The two bytes \xc5\x9d are a valid UTF-8 letter, s with a circumflex, so that row
  // fails on the encoding of the table and not on broken UTF-8.
  const Case cases[] = {
      {"unknown kind", "cardnal 5 p|um|p 0", "unknown record kind"},
      {"no bars", "word of o 1", "is not INITIAL|STEM|TAIL"},
      {"three bars", "word of |o|| 1", "is not INITIAL|STEM|TAIL"},
      {"empty stem", "word of o|| 1", "empty stem"},
      {"mutation 4", "word of |o| 4", "next mutation `4'"},
      {"absent slot", "cardinal 11 |un|ar 0", "not a number of the table"},
      {"beyond the table", "feminine 5 p|um|p 0", "not a number of the table"},
      {"not a number", "ordinal x |x| 0", "not a number of the table"},
      {"repeated", "cardinal 5 p|um|p 0", "repeats cardinal 5"},
      {"field count", "cardinal 5 p|um|p", "expected"},
      {"gender", "noun hundred x c|an|t c|antau|", "gender `x'"},
      {"unknown word", "word sixty_one |x| 0", "unknown word name"},
      {"unknown noun", "noun dozen m d|wsin| d|wsinau|", "unknown noun name"},
      {"outside ISO-8859-14", "word of |\xc5\x9d| 1", "not in ISO-8859-14"},
      {"month 13", "month 13 ionawr", "is not 1 to 12"},
      {"repeated month", "month 5 mai", "repeats month 5"},
      {"month fields", "month 4", "expected `month N NAME [SHORT]'"},
  };
  for (const Case &c : cases) {
    // A new directory for each case keeps one case's files out of the next.
    ScratchDir dir;
    std::string err;
    EXPECT_EQ(run_generator(dir, good + c.added + "\n", &err), 1) << c.name;
    std::string where = dir.path("numbers.txt") + ":" + std::to_string(next_line) + ": ";
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the message begins with the file and line.
    EXPECT_EQ(err.rfind(where, 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }

  /* A missing record is reported at the end of the file. */
  ScratchDir dir;
  std::string err, without = good;
  std::size_t at = without.find("cardinal 18");
  // Must stop the test here: erasing at npos would throw instead of giving a clear failure.
  ASSERT_NE(at, std::string::npos);
  // The length runs from the start of the record up to and including its line end, so the whole
  // line goes and no empty one is left behind.
  without.erase(at, without.find('\n', at) + 1 - at);
  EXPECT_EQ(run_generator(dir, without, &err), 1);
  EXPECT_NE(err.find("missing cardinal 18"), std::string::npos) << err;

  /* A month's short form must begin its name. */
  std::string moved = good;
  // The spacing must be that of the data file. If its columns are realigned, the search fails and
  // the assertion below says so before anything is replaced.
  at = moved.find("month 2   chweffror   chwef");
  ASSERT_NE(at, std::string::npos);
  // "chwf" leaves the name at its fourth letter, where "chweffror" has an e, while every other
  // field of the record stays valid.
  moved.replace(at, std::strlen("month 2   chweffror   chwef"), "month 2   chweffror   chwf");
  EXPECT_EQ(run_generator(dir, moved, &err), 1);
  EXPECT_NE(err.find("short form `chwf' does not begin the name"), std::string::npos) << err;
}

}  // namespace
