/*
** Regular expressions: every catalogue pattern's accepted and rejected texts,
** searches and capture slots, damaged programs, the shape of the generated
** programs, and the pattern generator's handling of malformed data.
*/
/* std::regex, the reference matcher below, trips GCC's maybe-uninitialized
** check inside std::function when built with the sanitizers (a false
** positive in the library's own code). */
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "core/memory.h"
#include "tests/support/scratch_dir.h"
#include "text/patterns.h"
#include "core/regex.h"

namespace {

// One row of the catalogue: a pattern, a NUL-terminated text and the answer wanted for it. Two
// tests read the rows. AcceptsAndRejects checks each one as it stands, and AgreesWithStdRegex
// takes those with a nonzero expected value as starting points for random edits, so a new accepted
// row widens that test too.
struct Case {
  const char *name;
  const Regex *re;
  const char *text; /* ISO-8859-14 */
  // Compared with EXPECT_EQ against the result of regex_matches, so it must be exactly 1 or 0 and
  // not just any nonzero value.
  int expected;
};

/* ISO-8859-14 bytes used below: \xD0 W circumflex, \xFE y circumflex,
** \xE2 a circumflex, \xDF sharp s, \xA3 pound sign. */
const Case kCatalogue[] = {
    {"digits-1", &pat_digits, "0", 1},
    {"digits-2", &pat_digits, "007", 1},
    {"digits-3", &pat_digits, "1234567890", 1},
    {"digits-4", &pat_digits, "", 0},
    {"digits-5", &pat_digits, "12a", 0},
    {"digits-6", &pat_digits, "-1", 0},
    {"digits-7", &pat_digits, "1 ", 0},

    {"roman-1", &pat_roman, "XIV", 1},
    {"roman-2", &pat_roman, "mcmxc", 1},
    {"roman-3", &pat_roman, "I", 1},
    {"roman-4", &pat_roman, "XiV", 0},
    {"roman-5", &pat_roman, "", 0},
    {"roman-6", &pat_roman, "XIVA", 0},

    {"initials-1", &pat_initials, "a.b.c", 1},
    {"initials-2", &pat_initials, "Z", 1},
    {"initials-3", &pat_initials, "A.b", 1},
    {"initials-4", &pat_initials, "a.b.", 0},
    {"initials-5", &pat_initials, "ab", 0},
    {"initials-6", &pat_initials, "a..b", 0},
    {"initials-7", &pat_initials, ".a", 0},
    {"initials-8", &pat_initials, "", 0},
    {"initials-9", &pat_initials, "\xE2.b", 0},

    {"number-1", &pat_number, "-1,234.5e-3", 1},
    {"number-2", &pat_number, "0.5", 1},
    {"number-3", &pat_number, "0", 1},
    {"number-4", &pat_number, "+12", 1},
    {"number-5", &pat_number, "1,234,567", 1},
    {"number-6", &pat_number, "1E+5", 1},
    {"number-7", &pat_number, "01", 0},
    {"number-8", &pat_number, "1,23", 0},
    {"number-9", &pat_number, "1,2345", 0},
    {"number-10", &pat_number, "1234,567", 0},
    {"number-11", &pat_number, "1.", 0},
    {"number-12", &pat_number, ".5", 0},
    {"number-13", &pat_number, "1e", 0},
    {"number-14", &pat_number, "-", 0},

    {"ordinal-1", &pat_ordinal_suffix, "1af", 1},
    {"ordinal-2", &pat_ordinal_suffix, "2ail", 1},
    {"ordinal-3", &pat_ordinal_suffix, "20fed", 1},
    {"ordinal-4", &pat_ordinal_suffix, "1,000fed", 1},
    {"ordinal-5", &pat_ordinal_suffix, "3YDD", 1},
    {"ordinal-6", &pat_ordinal_suffix, "11eg", 1},
    {"ordinal-7", &pat_ordinal_suffix, "1", 0},
    {"ordinal-8", &pat_ordinal_suffix, "af", 0},
    {"ordinal-9", &pat_ordinal_suffix, "2Ail", 0},
    {"ordinal-10", &pat_ordinal_suffix, "01af", 0},
    {"ordinal-11", &pat_ordinal_suffix, "2 ail", 0},

    {"letters-1", &pat_letters, "Cymru", 1},
    {"letters-2", &pat_letters, "\xD0", 1},
    {"letters-3", &pat_letters, "t\xFE", 1},
    {"letters-4", &pat_letters, "", 0},
    {"letters-5", &pat_letters, "ab1", 0},
    {"letters-6", &pat_letters, "o'r", 0},
    {"letters-7", &pat_letters, "\xDF", 0},

    {"word-1", &pat_word, "o'r", 1},
    {"word-2", &pat_word, "dyn'", 1},
    {"word-3", &pat_word, "'dyn", 1},
    {"word-4", &pat_word, "t\xFE'r", 1},
    {"word-5", &pat_word, "Cymraeg", 1},
    {"word-6", &pat_word, "o''r", 0},
    {"word-7", &pat_word, "a'b'c", 0},
    {"word-8", &pat_word, "'", 0},
    {"word-9", &pat_word, "dyn''", 0},
    {"word-10", &pat_word, "", 0},

    {"has-vowel-1", &pat_has_vowel, "crwth", 1},
    {"has-vowel-2", &pat_has_vowel, "xyz", 1},
    {"has-vowel-3", &pat_has_vowel, "123a", 1},
    {"has-vowel-4", &pat_has_vowel, "\xD0", 1},
    {"has-vowel-5", &pat_has_vowel, "Rhch", 0},
    {"has-vowel-6", &pat_has_vowel, "123", 0},
    {"has-vowel-7", &pat_has_vowel, "\xDF", 0},
    {"has-vowel-8", &pat_has_vowel, "", 0},

    {"dotted-1", &pat_dotted_abbrev, "U.K.", 1},
    {"dotted-2", &pat_dotted_abbrev, "a.b", 1},
    {"dotted-3", &pat_dotted_abbrev, "U.S.A", 1},
    {"dotted-4", &pat_dotted_abbrev, "\xD0.\xFE.", 1},
    {"dotted-5", &pat_dotted_abbrev, "U.", 0},
    {"dotted-6", &pat_dotted_abbrev, "UK", 0},
    {"dotted-7", &pat_dotted_abbrev, "U..K", 0},
    {"dotted-8", &pat_dotted_abbrev, ".U.K", 0},
    {"dotted-9", &pat_dotted_abbrev, "U.K..", 0},
    {"dotted-10", &pat_dotted_abbrev, "1.2", 0},

    {"fraction-1", &pat_fraction, "1/2", 1},
    {"fraction-2", &pat_fraction, "-3/4", 1},
    {"fraction-3", &pat_fraction, "+10/100", 1},
    {"fraction-4", &pat_fraction, "1/", 0},
    {"fraction-5", &pat_fraction, "/2", 0},
    {"fraction-6", &pat_fraction, "1//2", 0},
    {"fraction-7", &pat_fraction, "1/2/3", 0},

    {"minsec-1", &pat_minsec, "3'20\"", 1},
    {"minsec-2", &pat_minsec, "10'05\"", 1},
    {"minsec-3", &pat_minsec, "3'20", 0},
    {"minsec-4", &pat_minsec, "3\"20'", 0},
    {"minsec-5", &pat_minsec, "'20\"", 0},

    {"date-loose-1", &pat_date_loose, "1", 1},
    {"date-loose-2", &pat_date_loose, "2024", 1},
    {"date-loose-3", &pat_date_loose, "1/2", 1},
    {"date-loose-4", &pat_date_loose, "25/12/2024", 1},
    {"date-loose-5", &pat_date_loose, "2024-12-25", 1},
    {"date-loose-6", &pat_date_loose, "1.2.3", 1},
    {"date-loose-7", &pat_date_loose, "", 0},
    {"date-loose-8", &pat_date_loose, "12345", 0},
    {"date-loose-9", &pat_date_loose, "1/2/3/4", 0},
    {"date-loose-10", &pat_date_loose, "1//2", 0},
    {"date-loose-11", &pat_date_loose, "1/2/", 0},
    {"date-loose-12", &pat_date_loose, "123/456", 0},

    {"date-format-1", &pat_date_format, "dmy", 1},
    {"date-format-2", &pat_date_format, "ymd", 1},
    {"date-format-3", &pat_date_format, "m", 1},
    {"date-format-4", &pat_date_format, "my", 1},
    {"date-format-5", &pat_date_format, "", 0},
    {"date-format-6", &pat_date_format, "dd", 0},
    {"date-format-7", &pat_date_format, "dym", 0},
    {"date-format-8", &pat_date_format, "DMY", 0},

    {"dmy-1", &pat_date_dmy, "25/12/2024", 1},
    {"dmy-2", &pat_date_dmy, "01.01.1999", 1},
    {"dmy-3", &pat_date_dmy, "31-Ionawr-2000", 1},
    {"dmy-4", &pat_date_dmy, "32/12/2024", 0},
    {"dmy-5", &pat_date_dmy, "25/13/2024", 0},
    {"dmy-6", &pat_date_dmy, "1/12/2024", 0},
    {"dmy-7", &pat_date_dmy, "25/12/24", 0},
    {"dmy-8", &pat_date_dmy, "25/12/3000", 0},

    {"mdy-1", &pat_date_mdy, "12/25/2024", 1},
    {"mdy-2", &pat_date_mdy, "Rhagfyr-25-2024", 1},
    {"mdy-3", &pat_date_mdy, "13/25/2024", 0},
    {"mdy-4", &pat_date_mdy, "12/32/2024", 0},
    {"mdy-5", &pat_date_mdy, "12/25/24", 0},

    {"ymd-1", &pat_date_ymd, "2024-12-25", 1},
    {"ymd-2", &pat_date_ymd, "1999/Mai/01", 1},
    {"ymd-3", &pat_date_ymd, "2024-13-01", 0},
    {"ymd-4", &pat_date_ymd, "2024-12-32", 0},
    {"ymd-5", &pat_date_ymd, "3024-12-01", 0},

    {"year-1", &pat_year, "1000", 1},
    {"year-2", &pat_year, "2999", 1},
    {"year-3", &pat_year, "999", 0},
    {"year-4", &pat_year, "3000", 0},
    {"year-5", &pat_year, "12345", 0},

    {"clock24-1", &pat_clock24, "24:00", 1},
    {"clock24-2", &pat_clock24, "7:05", 1},
    {"clock24-3", &pat_clock24, "23:59", 1},
    {"clock24-4", &pat_clock24, "25:00", 0},
    {"clock24-5", &pat_clock24, "7:5", 0},
    {"clock24-6", &pat_clock24, "7:60", 0},
    {"clock24-7", &pat_clock24, "7.05", 0},

    {"clock12-1", &pat_clock12, "12:00", 1},
    {"clock12-2", &pat_clock12, "07:45", 1},
    {"clock12-3", &pat_clock12, "13:00", 0},
    {"clock12-4", &pat_clock12, "12:60", 0},

    {"clock-ampm-1", &pat_clock_ampm, "3yb", 1},
    {"clock-ampm-2", &pat_clock_ampm, "10:30y.p.", 1},
    {"clock-ampm-3", &pat_clock_ampm, "12Y.B", 1},
    {"clock-ampm-4", &pat_clock_ampm, "3 yb", 0},
    {"clock-ampm-5", &pat_clock_ampm, "3y", 0},
    {"clock-ampm-6", &pat_clock_ampm, "yb", 0},
    {"clock-ampm-7", &pat_clock_ampm, "10:3yb", 0},

    {"ampm-1", &pat_ampm, "yb", 1},
    {"ampm-2", &pat_ampm, "y.p.", 1},
    {"ampm-3", &pat_ampm, "Y.B", 1},
    {"ampm-4", &pat_ampm, "3yb", 0},
    {"ampm-5", &pat_ampm, "y..b", 0},
    {"ampm-6", &pat_ampm, "ya", 0},

    {"money-1", &pat_money, "\xA3" "1,000.50", 1},
    {"money-2", &pat_money, "$5", 1},
    {"money-3", &pat_money, "\xA3" "0.99", 1},
    {"money-4", &pat_money, "\xA3,5", 0},
    {"money-5", &pat_money, "\xA3" "5.", 0},
    {"money-6", &pat_money, "5", 0},
    {"money-7", &pat_money, "#5", 0},

    {"money-scaled-1", &pat_money_scaled, "$5m", 1},
    {"money-scaled-2", &pat_money_scaled, "\xA3" "2b", 1},
    {"money-scaled-3", &pat_money_scaled, "$5", 0},
    {"money-scaled-4", &pat_money_scaled, "\xA3" "5M", 0},
    {"money-scaled-5", &pat_money_scaled, "\xA3m", 0},

    {"big-unit-1", &pat_big_unit_word, "mil", 1},
    {"big-unit-2", &pat_big_unit_word, "fil", 1},
    {"big-unit-3", &pat_big_unit_word, "miliwn", 1},
    {"big-unit-4", &pat_big_unit_word, "biliwn", 1},
    {"big-unit-5", &pat_big_unit_word, "million", 1},
    {"big-unit-6", &pat_big_unit_word, "iliwn", 0},
    {"big-unit-7", &pat_big_unit_word, "mill", 0},
    {"big-unit-8", &pat_big_unit_word, "Mil", 0},
    {"big-unit-9", &pat_big_unit_word, "miliynau", 0},
};

TEST(RegexCatalogue, AcceptsAndRejects) {
  // EXPECT_EQ does not stop the loop, so one run reports all the failing rows, each by its name
  // and text.
  for (const Case &c : kCatalogue) EXPECT_EQ(regex_matches(c.re, c.text), c.expected) << c.name << " \"" << c.text << "\"";
}

/* Every byte 1..255 as a one-byte text against the letter and vowel sets. */
TEST(RegexCatalogue, WelshLetterAndVowelSets) {
  int letters = 0, vowels = 0;
  // Byte 0 is left out because it would end the string and turn the text into the empty one.
  for (int b = 1; b < 256; ++b) {
    // Bytes above 127 do not fit a signed char, hence the cast. The second element ends the
    // one-byte text.
    char text[2] = {static_cast<char>(b), 0};
    int letter = regex_matches(&pat_letters, text), vowel = regex_matches(&pat_has_vowel, text);
    letters += letter;
    vowels += vowel;
    // An implication: a byte taken as a vowel must also be taken as a letter. A consonant such as
    // b passes with letter 1 and vowel 0.
    EXPECT_TRUE(letter || !vowel) << "vowel " << b << " is no letter";
    bool ascii = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    // One direction only: the 52 ASCII letters must be accepted, but a byte outside ASCII may be a
    // letter as well.
    EXPECT_TRUE(letter || !ascii) << b;
  }
  // The totals pin the size of both sets, which the checks inside the loop cannot do: a stray
  // extra letter would pass them all. With the 52 ASCII letters required above, 108 leaves 56
  // letters outside ASCII.
  EXPECT_EQ(letters, 108);
  EXPECT_EQ(vowels, 70);
  /* w, y and the circumflexed, graved, acute and diaeresis w and y. */
  const unsigned char welsh[] = {'w', 'y', 'W', 'Y', 0xE2, 0xF0, 0xFE, 0xD0, 0xDE, 0xB8, 0xBA,
                                 0xBE, 0xBC, 0xA8, 0xAA, 0xBD, 0xAC, 0xAF, 0xFF};
  for (unsigned char b : welsh) {
    char text[2] = {static_cast<char>(b), 0};
    EXPECT_TRUE(regex_matches(&pat_letters, text) && regex_matches(&pat_has_vowel, text)) << int(b);
  }
  /* Sharp s, n with tilde, c with cedilla: Latin letters, not Welsh ones. */
  for (unsigned char b : {0xDF, 0xF1, 0xE7}) {
    char text[2] = {static_cast<char>(b), 0};
    EXPECT_FALSE(regex_matches(&pat_letters, text)) << int(b);
    EXPECT_FALSE(regex_matches(&pat_has_vowel, text)) << int(b);
  }
}

/* Anchored at both ends, a pattern accepts exactly the texts of its
** language, which std::regex decides independently: random texts and
** one-byte edits of the accepted cases above must get the same answer. */
TEST(RegexCatalogue, AgreesWithStdRegex) {
  // The set contents are read back from the matcher one byte at a time, because the pattern
  // sources name them only as {L} and {V}. A wrong byte in a set would therefore go into the
  // reference too and stay hidden here; WelshLetterAndVowelSets is the test that covers the
  // contents.
  std::string letters, vowels;
  for (int b = 1; b < 256; ++b) {
    char text[2] = {static_cast<char>(b), 0};
    if (regex_matches(&pat_letters, text)) letters += text;
    if (regex_matches(&pat_has_vowel, text)) vowels += text;
  }
  const std::string alphabet = "0123456789.,/-:+'\"eEyYbBpPfmilwnoaMCXIvx$\xA3\xD0\xDF ";
  const unsigned seed = 20261222;
  // Adds the seed to any failure message in this test. The standard does not fix how
  // uniform_int_distribution maps the generator's output, so the same seed repeats the same texts
  // only with the same standard library.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Returns an index from 0 to n - 1. n must be at least 1: with 0 the unsigned subtraction would
  // wrap to the largest value. The calls below meet this, since they pass constants, the
  // alphabet's length or a length plus one.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (const PatternEntry &e : pattern_catalogue) {
    std::string src;
    for (const char *p = e.source; *p != '\0'; ++p) {
      // The tests run left to right and stop at the first mismatch, so a brace near the end of the
      // source does not lead to a read past its NUL. Other braces are copied unchanged.
      if (p[0] == '{' && (p[1] == 'L' || p[1] == 'V') && p[2] == '}') {
        src += "[" + (p[1] == 'L' ? letters : vowels) + "]";
        // Together with the loop's own ++p this steps over the three bytes of {L} or {V}.
        p += 2;
      } else {
        src += *p;
      }
    }
    // Built once per pattern, since compiling a std::regex costs far more than one match and the
    // same object serves all the texts.
    std::regex reference(src);
    std::vector<std::string> texts;
    for (int i = 0; i < 1500; ++i) {
      std::string t;
      // The length is drawn once, in the loop's initializer, and lies between 0 and 11, so empty
      // texts are tried as well.
      for (std::size_t n = pick(12); n > 0; --n) t += alphabet[pick(alphabet.size())];
      texts.push_back(t);
    }
    for (const Case &c : kCatalogue) {
      // A row belongs to the pattern whose Regex object it points to, so addresses are compared
      // and not names.
      if (c.re != e.regex || !c.expected) continue;
      for (int i = 0; i < 200; ++i) {
        std::string t = c.text;
        // The range includes the position just after the last byte, so that an insertion can
        // append. Erasing or replacing there has no byte to work on, and the guards below then
        // leave the text as it was; the unedited accepted text is thus tried now and then.
        std::size_t at = pick(t.size() + 1);
        char b = alphabet[pick(alphabet.size())];
        switch (pick(3)) {
          case 0: t.insert(at, 1, b); break;
          case 1: if (at < t.size()) t.erase(at, 1); break;
          default: if (at < t.size()) t[at] = b; break;
        }
        texts.push_back(t);
      }
    }
    int accepted = 0;
    for (const std::string &t : texts) {
      int expected = std::regex_match(t, reference) ? 1 : 0;
      accepted += expected;
      // ASSERT ends the whole test at the first disagreement, so the patterns later in the
      // catalogue are not tried in that run.
      ASSERT_EQ(regex_matches(e.regex, t.c_str()), expected) << e.name << " \"" << t << "\"";
    }
    // Guards against an empty proof: if the random texts were all outside the language, a matcher
    // that always answers 0 would agree with the reference. Edits of accepted rows make hits
    // likely, so a pattern added without such a row may fail here.
    EXPECT_GT(accepted, 0) << e.name << ": no text of the language was tried";
  }
}

TEST(RegexCatalogue, TreePatternZeroIsInitials) {
  // Compares addresses: entry 0 must be the pat_initials object itself, not another Regex with an
  // equal program.
  EXPECT_EQ(cart_patterns[0], &pat_initials);
}

/* Long tokens: greedy counted runs on 100 kB, and groups repeated past the
** recursion bound, which answer "no match" instead of overrunning the
** stack. */
TEST(RegexCatalogue, LongTokens) {
  std::string digits(100000, '7');
  EXPECT_EQ(regex_matches(&pat_digits, digits.c_str()), 1);
  EXPECT_EQ(regex_matches(&pat_number, digits.c_str()), 1);
  // The same run of digits must be refused here, as the pattern takes at most four digits in a row
  // (see date-loose-8).
  EXPECT_EQ(regex_matches(&pat_date_loose, digits.c_str()), 0);
  EXPECT_EQ(regex_matches(&pat_big_unit_word, (digits + "illion").c_str()), 1);
  std::string dotted;
  // 1,000 repetitions of the group stay under the recursion bound and must still match.
  for (int i = 0; i < 1000; ++i) dotted += "a.";
  EXPECT_EQ(regex_matches(&pat_dotted_abbrev, dotted.c_str()), 1);
  // Adds to the same string, giving 51,000 repetitions. The text is still in the pattern's
  // language, so the 0 expected below comes from the bound and not from the text.
  for (int i = 0; i < 50000; ++i) dotted += "a.";
  EXPECT_EQ(regex_matches(&pat_dotted_abbrev, dotted.c_str()), 0);
}

/* An unanchored program for "a[0-9]": branch, exactly "a", any of the
** digits, end. */
std::string unanchored_program() {
  // The first byte is the magic number and nodes follow from offset 1. A node is a kind byte, a
  // two-byte distance with the high byte first, and for some kinds a NUL-terminated operand. The
  // distance counts from the node's own start: the branch at 1 holds 0x0016, so it leads to 1 + 22
  // = 23. The pieces are built with explicit lengths because they contain NUL bytes, and a literal
  // is split before "a" because that letter would be read as part of the hex escape.
  std::string p = "\x9C";
  p += std::string("\x06\x00\x16", 3);             /*  1 branch -> 23 */
  p += std::string("\x08\x00\x05" "a\0", 5);       /*  4 exactly "a" -> 9 */
  p += std::string("\x04\x00\x0E" "0123456789\0", 14); /*  9 any of -> 23 */
  p += std::string("\x00\x00\x00", 3);             /* 23 end */
  return p;
}

// Wraps a hand-written program in a Regex. Nothing is copied: the result points into prog and
// must, so both have to outlive it, and a temporary string must not be passed if the Regex is used
// after that statement. With the defaults there is no first-byte hint, no anchoring and no
// required substring.
Regex make_regex(const std::string &prog, std::uint8_t first = 0, std::uint8_t anchored = 0, const char *must = nullptr) {
  return Regex{first,
               anchored,
               must,
               must != nullptr ? static_cast<std::int32_t>(std::char_traits<char>::length(must)) : 0,
               static_cast<std::int32_t>(prog.size()),
               reinterpret_cast<const std::uint8_t *>(prog.data())};
}

/* Walks a program node by node; returns false at the first broken rule. */
::testing::AssertionResult well_formed(const Regex &re) {
  const std::uint8_t *p = re.program;
  int size = re.program_size;
  if (p[0] != REGEX_MAGIC) return ::testing::AssertionFailure() << "magic";
  std::vector<bool> starts(size, false);
  std::vector<int> links;
  int at = 1, last = 0;
  while (at < size) {
    starts[at] = true;
    last = at;
    // The distance has its high byte first: 0x00 0x28 gives 40.
    int kind = p[at], d = (p[at + 1] << 8) | p[at + 2];
    // A distance of zero means the node has no link. Only a back node counts its distance towards
    // the start of the program.
    if (d != 0) links.push_back(kind == REGEX_BACK ? at - d : at + d);
    at += REGEX_NODE_HEADER;
    // A star or plus is followed directly by the node it repeats. That inner node is not entered
    // in starts, so a link to it counts as broken. In the digits program the star at 21 has its
    // operand node at 24, whose text runs from 27 to 37, and the walk goes on at 38.
    if (kind == REGEX_STAR || kind == REGEX_PLUS) {
      int op = p[at];
      // Only a node that matches a single byte may be repeated this way, so an exact string
      // qualifies only if it is one byte long: its first byte is not NUL and its second is.
      bool simple = op == REGEX_ANY || op == REGEX_ANYOF || op == REGEX_ANYBUT ||
                    (op == REGEX_EXACTLY && p[at + 3] != 0 && p[at + 4] == 0);
      if (!simple) return ::testing::AssertionFailure() << "star or plus on kind " << op << " at " << at;
      if (p[at + 1] != 0 || p[at + 2] != 0) return ::testing::AssertionFailure() << "repeated node links on";
      // Lets the step below skip the operand text of the repeated node just as it does for a node
      // standing alone.
      kind = op;
      at += REGEX_NODE_HEADER;
    }
    if (kind == REGEX_EXACTLY || kind == REGEX_ANYOF || kind == REGEX_ANYBUT)
      at += static_cast<int>(std::char_traits<char>::length(reinterpret_cast<const char *>(p + at))) + 1;
  }
  // The loop ends once at reaches or passes size; only an exact hit means that the last node ends
  // where the program does.
  if (at != size) return ::testing::AssertionFailure() << "nodes overrun the program";
  if (p[last] != REGEX_END) return ::testing::AssertionFailure() << "last node is no end";
  // Offset 0 holds the magic byte, so the lowest valid target is 1. A target inside a node's
  // operand is in range but fails the test of starts.
  for (int l : links)
    if (l < 1 || l >= size || !starts[l]) return ::testing::AssertionFailure() << "link to " << l;
  return ::testing::AssertionSuccess();
}

TEST(RegexExec, SearchesAndReportsPositions) {
  std::string prog = unanchored_program();
  // In "xa a5a6" the a at 1 is followed by a space, so the first match is "a5" at 3, not "a6" at
  // 5. The hints must not move it: the first-byte hint gives the same answer, and "a6" only has to
  // occur somewhere in the text. With "a7" required the search fails although the program itself
  // would match.
  struct Search {
    const char *name;
    Regex re;
    const char *text;
    int at; /* start of slot 0, -1 for no match */
  } searches[] = {
      {"every position", make_regex(prog), "xa a5a6", 3},
      {"first-byte hint", make_regex(prog, 'a'), "xa a5a6", 3},
      {"anchored", make_regex(prog, 0, 1), "xa a5a6", -1},
      {"anchored at start", make_regex(prog, 0, 1), "a5", 0},
      {"required substring present", make_regex(prog, 0, 0, "a6"), "xa a5a6", 3},
      {"required substring absent", make_regex(prog, 0, 0, "a7"), "xa a5a6", -1},
      {"no match", make_regex(prog), "aaa", -1},
  };
  for (const Search &s : searches) {
    // A match is returned as a block that the caller releases with free_block; no match is a null
    // pointer, with nothing to release.
    RegexMatch *m = regex_exec(&s.re, s.text);
    if (s.at < 0) {
      EXPECT_EQ(m, nullptr) << s.name;
      continue;
    }
    ASSERT_NE(m, nullptr) << s.name;
    // Pointers are compared, not contents: the slots point into the caller's own text, which must
    // stay alive as long as they are used.
    EXPECT_EQ(m->text, s.text) << s.name;
    EXPECT_EQ(m->start[0], s.text + s.at) << s.name;
    EXPECT_EQ(m->end[0], s.text + s.at + 2) << s.name;
    // The program has no group, so only slot 0, the whole match, is filled.
    EXPECT_EQ(m->start[1], nullptr) << s.name;
    free_block(m);
  }
}

/* ^.*a+aab$ by hand: a star and a plus over overlapping runs, where the
** plus is entered again and again inside one run of a's (what a matcher
** may learn from a failed try must not hide the next one). Every text of
** up to 8 bytes over a, b and x, against std::regex. */
TEST(RegexExec, OverlappingRunsAgreeWithStdRegex) {
  // Each distance must equal the node's full length including operands, except for the branch,
  // which jumps to the end. The plus at 13, for example, takes 3 bytes for itself, 3 for the inner
  // node and 2 for "a" with its NUL, so its distance is 8 and the next node is at 21.
  std::string prog = "\x9C";
  prog += std::string("\x06\x00\x1E", 3);                  /*  1 branch -> 31 */
  prog += std::string("\x01\x00\x03", 3);                  /*  4 line start -> 7 */
  prog += std::string("\x0A\x00\x06" "\x03\x00\x00", 6);  /*  7 star -> 13, of any */
  prog += std::string("\x0B\x00\x08" "\x08\x00\x00" "a\0", 8); /* 13 plus -> 21, of "a" */
  prog += std::string("\x08\x00\x07" "aab\0", 7);           /* 21 exactly "aab" -> 28 */
  prog += std::string("\x02\x00\x03", 3);                  /* 28 line end -> 31 */
  prog += std::string("\x00\x00\x00", 3);                  /* 31 end */
  Regex re = make_regex(prog, 0, 1);
  // Checks the hand-made layout first, so that a slip in an offset shows up as such and not as a
  // wrong match.
  ASSERT_TRUE(well_formed(re));
  std::regex reference("^.*a+aab$");
  std::vector<std::string> texts = {""};
  // The list grows while it is read, so the loop goes by index and asks for the size anew each
  // time. Each text shorter than 8 bytes adds its three extensions, 1 + 3 + 9 + ... + 6561 = 9841
  // texts in all. "aaab" is accepted, with one a for the plus and "aab" for the rest; "aab" is
  // not.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() < 8)
      for (char c : {'a', 'b', 'x'}) texts.push_back(texts[i] + c);
    // Taken only after the push_back calls, which may move the strings and would leave an earlier
    // reference dangling.
    const std::string &t = texts[i];
    ASSERT_EQ(regex_matches(&re, t.c_str()), std::regex_match(t, reference) ? 1 : 0) << "\"" << t << "\"";
  }
}

// Slot 0 is the whole match and slot n the nth group, each as a start pointer and an end pointer
// just past the last byte. The closing "y.p." is part of slot 0 but of no group checked here.
TEST(RegexExec, CaptureSlots) {
  const char *text = "10:30y.p.";
  RegexMatch *m = regex_exec(&pat_clock_ampm, text);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->start[0], text);
  EXPECT_EQ(m->end[0], text + 9);
  EXPECT_EQ(m->start[1], text);     /* (0?[0-9]|[12][0-9]) */
  EXPECT_EQ(m->end[1], text + 2);
  EXPECT_EQ(m->start[2], text + 2); /* (:[0-5][0-9])? */
  EXPECT_EQ(m->end[2], text + 5);
  EXPECT_EQ(m->start[3], nullptr);
  free_block(m);
  /* A repeated group records its last repetition. */
  const char *abc = "a.b.c";
  m = regex_exec(&pat_initials, abc);
  ASSERT_NE(m, nullptr);
  // The group matches "a." and then "b.", and the second overwrites the first. The final c is
  // matched after the group and so lies outside the slot.
  EXPECT_EQ(m->start[1], abc + 2);
  EXPECT_EQ(m->end[1], abc + 4);
  free_block(m);
}

// A null pattern is an ordinary "no match" for regex_matches, whereas regex_exec ends the process
// on one, as the next test shows.
TEST(RegexExec, NullPatternIsNoMatch) { EXPECT_EQ(regex_matches(nullptr, "a.b"), 0); }

// EXPECT_EXIT runs the call in a child process, so the exit does not take the test run with it.
// The message patterns are anchored at both ends.
TEST(RegexDeathTest, NullParameter) {
  EXPECT_EXIT(regex_matches(&pat_digits, nullptr), testing::ExitedWithCode(255), "^regexp failure: NULL parameter\n$");
  EXPECT_EXIT(regex_exec(nullptr, "1"), testing::ExitedWithCode(255), "^regexp failure: NULL parameter\n$");
}

// Each program breaks one rule, and the message tells which check caught it. The link 0xFFFF leads
// from 1 to 65536 in a program of 7 bytes, the back node leads to 1 - 5 = -4, and the star at 1
// has a branch as its operand at 4, which cannot be repeated as a single byte.
TEST(RegexDeathTest, DamagedPrograms) {
  struct Damage {
    const char *name;
    std::string prog;
    const char *message;
  } damages[] = {
      {"bad magic", std::string("\x9B\x00\x00\x00", 4), "^regexp failure: corrupted program\n$"},
      {"no program", std::string("\x9C", 1), "^regexp failure: corrupted program\n$"},
      {"last byte not NUL", std::string("\x9C\x09\x00\x03\x00\x00\x03", 7), "^regexp failure: corrupted program\n$"},
      {"line start without next", std::string("\x9C\x01\x00\x00", 4), "^regexp failure: corrupted pointers\n$"},
      {"link out of the program", std::string("\x9C\x01\xFF\xFF\x00\x00\x00", 7), "^regexp failure: corrupted pointers\n$"},
      {"back before the program", std::string("\x9C\x07\x00\x05\x00\x00\x00", 7), "^regexp failure: corrupted pointers\n$"},
      {"invalid kind 14", std::string("\x9C\x0E\x00\x03\x00\x00\x00", 7), "^regexp failure: memory corruption\n$"},
      {"invalid kind 30", std::string("\x9C\x1E\x00\x03\x00\x00\x00", 7), "^regexp failure: memory corruption\n$"},
      {"star on a branch", std::string("\x9C\x0A\x00\x06\x06\x00\x00\x00\x00\x00", 10),
       "^regexp failure: internal foulup\n$"},
  };
  for (const Damage &d : damages) {
    // Anchored, so the program is tried at the start of the text only. The Regex points into
    // d.prog, which lives as long as the array.
    Regex re = make_regex(d.prog, 0, 1);
    EXPECT_EXIT(regex_matches(&re, "x"), testing::ExitedWithCode(255), d.message) << d.name;
  }
}

TEST(RegexPrograms, CatalogueProgramsFollowTheNodeRules) {
  for (const PatternEntry &e : pattern_catalogue) {
    EXPECT_TRUE(well_formed(*e.regex)) << e.name;
    // The catalogue patterns all begin with ^, so their programs carry neither a first-byte hint
    // nor a required substring. Those two fields are exercised by the hand-made programs in
    // SearchesAndReportsPositions.
    EXPECT_EQ(e.regex->anchored, 1) << e.name;
    EXPECT_EQ(e.regex->first_byte, 0) << e.name;
    EXPECT_EQ(e.regex->must, nullptr) << e.name;
    EXPECT_EQ(e.source[0], '^') << e.name;
  }
}

/* ^[0-9][0-9]*$ laid out node by node. */
TEST(RegexPrograms, DigitsLayout) {
  const std::uint8_t expected[] = {
      0x9C,
      0x06, 0x00, 0x28,                                                  /*  1 branch -> 41 */
      0x01, 0x00, 0x03,                                                  /*  4 line start */
      0x04, 0x00, 0x0E, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0, /*  7 any of -> 21 */
      0x0A, 0x00, 0x11,                                                  /* 21 star -> 38 */
      0x04, 0x00, 0x00, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0, /* 24 its operand */
      0x02, 0x00, 0x03,                                                  /* 38 line end */
      0x00, 0x00, 0x00,                                                  /* 41 end */
  };
  // Must be an ASSERT: with a shorter program the loop below would read past its end.
  ASSERT_EQ(pat_digits.program_size, static_cast<int>(sizeof expected));
  for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(pat_digits.program[i], expected[i]) << "byte " << i;
}

/* A group under * loops through branch and back nodes: ([A-Za-z]\.)* */
TEST(RegexPrograms, GroupStarLoopsThroughBranches) {
  // After a repetition the group closes at 77 and the back node at 80 returns to the branch at 7,
  // which tries another one. When that fails, the second branch at 83 matches nothing and goes on.
  // The offsets are literal, so a change to the set of letters or to the node layout moves them.
  const std::uint8_t *p = pat_initials.program;
  EXPECT_EQ(p[7], REGEX_BRANCH);       /* the loop's branch */
  EXPECT_EQ(p[10], REGEX_OPEN + 1);
  EXPECT_EQ(p[77], REGEX_CLOSE + 1);
  EXPECT_EQ(p[80], REGEX_BACK);
  // The distance stored in the back node is 73, and 80 - 73 = 7 is the loop's branch.
  EXPECT_EQ(80 - ((p[81] << 8) | p[82]), 7);
  EXPECT_EQ(p[83], REGEX_BRANCH);      /* the way out */
  EXPECT_EQ(p[86], REGEX_NOTHING);
}

/* The generator on small data files written here. */
struct GenRun {
  // The generator's exit status, or -1 if the command did not end by a normal exit.
  int status;
  std::string err;
  bool wrote;
};

// Writes data as the input file, runs the generator through the shell and collects its outcome.
// The three files have fixed names, so each run needs a fresh directory; an out.cpp left from an
// earlier run would make wrote true.
GenRun run_generator(const ScratchDir &dir, const std::string &data) {
  // The stream is a temporary, destroyed at the end of this statement, so the data is flushed and
  // the file closed before the generator opens it.
  std::ofstream(dir.path("patterns.txt")) << data;
  std::string cmd = std::string("'") + CARADEL_GEN_PATTERNS + "' '" + dir.path("patterns.txt") + "' '" +
                    dir.path("out.cpp") + "' 2> '" + dir.path("err.txt") + "'";
  int rc = std::system(cmd.c_str());
  std::ifstream err(dir.path("err.txt"));
  std::stringstream ss;
  ss << err.rdbuf();
  // std::system returns a wait status, not the exit code, so it has to be unpacked. wrote tells
  // only that out.cpp can be opened; an empty file counts too.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ss.str(), std::ifstream(dir.path("out.cpp")).good()};
}

TEST(PatternGenerator, WritesProgramsForGoodData) {
  ScratchDir dir;
  // One line of each kind: a set with its name, byte count and range, a pattern that uses the set,
  // and a tree entry naming the pattern. The order matters, since a name has to be known before it
  // is used.
  GenRun r = run_generator(dir, "set A 3 a-c\npat_x ^{A}+\\.?$\ntree 0 pat_x\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream out(dir.path("out.cpp"));
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  // The text begins with the fields in the order make_regex fills them: no first byte, anchored,
  // no required substring and its length 0. The search is for exact text, so a change in the
  // generator's spacing fails here as well.
  EXPECT_NE(text.find("const Regex pat_x = {0, 1, nullptr, 0,"), std::string::npos) << text;
  EXPECT_NE(text.find("&pat_x,  // 0"), std::string::npos) << text;
}

TEST(PatternGenerator, MalformedDataStopsWithFileAndLine) {
  struct Bad {
    const char *name;
    const char *data; /* the fault is on line 3 */
    // A part of the message, not the whole of it; the file and line in front are checked
    // separately.
    const char *why;
  } bads[] = {
      {"unknown set", "pat_x ^{Q}+$", "pat_x: unknown set {Q}"},
      {"unmatched (", "pat_x ^(ab$", "pat_x: unmatched ("},
      {"unmatched )", "pat_x ^ab)$", "pat_x: unmatched )"},
      {"unmatched [", "pat_x ^[ab$", "pat_x: unmatched ["},
      {"nested repeat", "pat_x ^a**$", "pat_x: nested"},
      {"repeat of nothing", "pat_x ^(*a)$", "follows nothing"},
      {"repeat of an empty group", "pat_x ^(a?)*$", "can be empty"},
      {"too many groups", "pat_x ^((((((((((a))))))))))$", "more than 9 groups"},
      {"no ^", "pat_x a$", "must test the whole text"},
      {"no $", "pat_x ^a", "must test the whole text"},
      {"escaped $", "pat_x ^a\\$", "must test the whole text"},
      {"top-level alternatives", "pat_x ^a$|^b$", "must test the whole text"},
      {"not ISO-8859-14", "pat_x ^\xE2\x82\xAC$", "not in ISO-8859-14"},
      {"set of the wrong size", "set A 4 a-c", "set A has 3 bytes, not 4"},
      {"set with a byte twice", "set A 3 aba", "holds byte 97 twice"},
      {"bad range", "set A 3 c-a", "invalid range"},
      {"pattern defined twice", "pat_y ^a$", "pattern pat_y defined twice"},
      {"tree of an unknown pattern", "tree 0 pat_z", "unknown pattern pat_z"},
      {"tree numbered wrongly", "tree 1 pat_y", "numbered from 0"},
      {"unknown line", "regex ^a$", "expected set, pat_NAME or tree"},
  };
  for (const Bad &b : bads) {
    ScratchDir dir;
    GenRun r = run_generator(dir, std::string("# comment\npat_y ^y$\n") + b.data + "\n");
    EXPECT_NE(r.status, 0) << b.name;
    EXPECT_NE(r.err.find(dir.path("patterns.txt") + ":3: "), std::string::npos) << b.name << ": " << r.err;
    EXPECT_NE(r.err.find(b.why), std::string::npos) << b.name << ": " << r.err;
    // A failed run must leave no out.cpp behind, not even a partial one.
    EXPECT_FALSE(r.wrote) << b.name;
  }
}

}  // namespace
