/*
** Symbols and letters: the whole character name table against the naming
** rules, spelling out, digraph letter names, lower-casing, and the table
** generator's handling of malformed data.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/val.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"
#include "tests/support/generator_cases.h"
#include "core/iso8859_14.h"
#include "text/symbols.h"

namespace {

/* ISO-8859-14 bytes of a UTF-8 literal; fails the test on a character the
** encoding lacks. */
std::string L(const char *utf8) {
  // EXPECT_TRUE does not stop the test, so on a failed conversion the caller still gets whatever
  // was written to out. The problem record is filled in for the converter's sake and is not looked
  // at here.
  std::string out;
  Utf8Problem p{};
  EXPECT_TRUE(utf8_to_iso8859_14(utf8, &out, &p)) << utf8;
  return out;
}

/* The single byte of a one-character UTF-8 literal. */
unsigned char B(const char *utf8) {
  // A wrong length is reported without stopping the test, so the empty case has to be caught
  // before s[0] is read. It then yields byte 0, which is still a valid index for the callers'
  // tables.
  std::string s = L(utf8);
  EXPECT_EQ(s.size(), 1u) << utf8;
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

// Takes over the list: the texts are copied out in order and the whole list is then deleted, so a
// caller must not touch it afterwards. A null list gives an empty vector, which is how the cases
// without words compare equal.
std::vector<std::string> texts_of(Val *list) {
  std::vector<std::string> out;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) out.push_back(value_to_text(cell_head(c)));
  delete_value(list);
  return out;
}

/* --- the table --- */

/* Expected name of every byte, built from the naming rules; a byte left
** without an expectation fails the test, so all 256 are checked. */
TEST(CharNames, EveryByteFollowsTheNamingRules) {
  // Two arrays are needed because an empty name is a real expectation for silent bytes. Looking at
  // want alone could not tell "must be empty" from "nobody said anything about this byte".
  std::array<std::string, kCharNameCount> want;
  std::array<bool, kCharNameCount> set{};
  // Records one expectation and fails if the byte already has one, so the groups below must not
  // overlap. Their sizes add up to the full table: 67 silent, 52 letters, 10 digits, 33 signs, 18
  // dotted, 56 accented and 20 others make 256.
  auto expect = [&](unsigned char b, const std::string &name) {
    EXPECT_FALSE(set[b]) << "byte " << int(b) << " expected twice";
    want[b] = name;
    set[b] = true;
  };

  // Bytes without a name are the control characters, then DEL through the no-break space at 0xA0
  // in one run, and the soft hyphen at 0xAD on its own.
  for (int b = 0x00; b <= 0x1F; ++b) expect(b, "");
  for (int b = 0x7F; b <= 0xA0; ++b) expect(b, "");
  expect(0xAD, "");

  // Indexed by distance from 'A', so the order matters: letters[1] is the name of both 'B' and
  // 'b'. The names hold accents in UTF-8 and go through L() before they are compared with table
  // bytes.
  const char *letters[26] = {"a",  "bî", "èc", "dî", "e",  "èf", "èg", "aetsh", "i",
                             "jei", "kei", "èl", "èm", "en", "o",  "pî", "ciw",   "èr",
                             "ès", "tî", "u",  "fî", "w",  "ecs", "y", "zed"};
  for (int i = 0; i < 26; ++i) {
    expect('A' + i, L(letters[i]));
    expect('a' + i, L(letters[i]));
  }
  const char *digits[10] = {"dim", "un", "dau", "tri", "pedwar", "pump", "chwech", "saith", "wyth", "naw"};
  for (int i = 0; i < 10; ++i) expect('0' + i, digits[i]);

  // The ASCII signs, space included. Opening and closing brackets of a pair share a name, and some
  // names hold a space, which the spelling tests below turn into two words.
  const struct {
    char c;
    const char *name;
  } ascii[] = {{' ', "bwlch"},        {'!', "ebychnod"},     {'"', "dyfyniad"},   {'#', "arwydd rhif"},
               {'$', "doler"},        {'%', "y cant"},       {'&', "ampersand"},  {'\'', "collnod"},
               {'(', "cromfach"},     {')', "cromfach"},     {'*', "seren"},      {'+', "plws"},
               {',', "coma"},         {'-', "cysylltnod"},   {'.', "atalnod"},    {'/', "slaes"},
               {':', "colon"},        {';', "rhagwahannod"}, {'<', "llai"},       {'=', "yn hafal"},
               {'>', "mwy"},          {'?', "gofynnod"},     {'@', "malwen"},     {'[', "bach petryal"},
               {'\\', "ôl slaes"},    {']', "bach petryal"}, {'^', "lleolnod"},   {'_', "tanlinell"},
               {'`', "acen"},         {'{', "bach cyrliog"}, {'|', "bar"},        {'}', "bach cyrliog"},
               {'~', "tild"}};
  for (const auto &a : ascii) expect(static_cast<unsigned char>(a.c), L(a.name));

  /* Dotted consonants: capital and small take the plain letter's name. */
  const char *dotted[][3] = {{"Ḃ", "ḃ", "bî"}, {"Ċ", "ċ", "èc"}, {"Ḋ", "ḋ", "dî"},
                             {"Ḟ", "ḟ", "èf"}, {"Ġ", "ġ", "èg"}, {"Ṁ", "ṁ", "èm"},
                             {"Ṗ", "ṗ", "pî"}, {"Ṡ", "ṡ", "ès"}, {"Ṫ", "ṫ", "tî"}};
  for (const auto &d : dotted) {
    expect(B(d[0]), L(d[2]));
    expect(B(d[1]), L(d[2]));
  }
  /* Accented vowels: named by the small accented letter itself. */
  const char *accented[][2] = {
      {"Á", "á"}, {"É", "é"}, {"Í", "í"}, {"Ó", "ó"}, {"Ú", "ú"}, {"Ẃ", "ẃ"}, {"Ý", "ý"},
      {"À", "à"}, {"È", "è"}, {"Ì", "ì"}, {"Ò", "ò"}, {"Ù", "ù"}, {"Ẁ", "ẁ"}, {"Ỳ", "ỳ"},
      {"Â", "â"}, {"Ê", "ê"}, {"Î", "î"}, {"Ô", "ô"}, {"Û", "û"}, {"Ŵ", "ŵ"}, {"Ŷ", "ŷ"},
      {"Ä", "ä"}, {"Ë", "ë"}, {"Ï", "ï"}, {"Ö", "ö"}, {"Ü", "ü"}, {"Ẅ", "ẅ"}, {"Ÿ", "ÿ"}};
  for (const auto &a : accented) {
    expect(B(a[0]), L(a[1]));
    expect(B(a[1]), L(a[1]));
  }
  // Each byte is listed by itself because capital and small may differ here: Ñ is "n" while ñ is
  // "en", although Ç and ç are both "èc".
  const char *others[][2] = {{"Ã", "a"},  {"ã", "a"},  {"Å", "a"},  {"å", "a"},  {"Õ", "o"},
                             {"õ", "o"},  {"Ø", "o"},  {"ø", "o"},  {"Æ", "ae"}, {"æ", "ae"},
                             {"Ç", "èc"}, {"ç", "èc"}, {"ß", "ès"}, {"Ñ", "n"},  {"ñ", "en"},
                             {"£", "punt"}, {"§", "arwydd adran"}, {"©", "hawlfraint"},
                             {"®", "cofrestredig"}, {"¶", "arwydd paragraff"}};
  for (const auto &o : others) expect(B(o[0]), L(o[1]));

  // The two ASSERTs end the test at the first byte with no expectation or a null name, since
  // building a std::string from null is undefined. The last check compares pointers, not text:
  // char_name must hand back the table's own entry.
  for (int b = 0; b < kCharNameCount; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    ASSERT_TRUE(set[b]) << "no expectation";
    ASSERT_NE(kCharNames[b], nullptr);
    EXPECT_EQ(std::string(kCharNames[b]), want[b]);
    EXPECT_EQ(char_name(static_cast<unsigned char>(b)), kCharNames[b]);
  }
}

/* --- spelling out --- */

TEST(SpellWords, NamesEachCharacterInOrder) {
  struct Case {
    const char *name;
    const char *text; /* UTF-8 */
    std::vector<const char *> words;
  };
  // A name with a space counts as several words, and a silent byte adds none. So "%" gives "y" and
  // "cant", while "\t1\n2\r" gives just "un" and "dau".
  const Case cases[] = {
      {"capitals", "BBC", {"bî", "bî", "èc"}},
      {"dotted", "B.B", {"bî", "atalnod", "bî"}},
      {"w-circumflex-one-word", "ŵ", {"ŵ"}},
      {"capital-w-circumflex", "Ŵ", {"ŵ"}},
      {"n-tilde-capital", "Ñ", {"n"}},
      {"n-tilde-small", "ñ", {"en"}},
      {"percent-two-words", "%", {"y", "cant"}},
      {"bracket-two-words", "[", {"bach", "petryal"}},
      {"hash", "#", {"arwydd", "rhif"}},
      {"space-is-bwlch", "a b", {"a", "bwlch", "bî"}},
      {"tab-and-newline-silent", "\t1\n2\r", {"un", "dau"}},
      {"soft-hyphen-and-nbsp-silent", "x\u00AD\u00A0y", {"ecs", "y"}},
      {"digits-of-a-year", "1984", {"un", "naw", "wyth", "pedwar"}},
      {"only-silent", "\t\n", {}},
      {"empty", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> want;
    for (const char *w : c.words) want.push_back(L(w));
    // The converted text is a temporary that lives until the end of this full expression, which
    // covers both the spelling and the copying in texts_of.
    EXPECT_EQ(texts_of(spell_words(L(c.text).c_str())), want);
  }
  EXPECT_EQ(spell_words(nullptr), nullptr);
}

// Takes its expectations from the table itself, so it checks the splitting, while CharNames checks
// the names. It starts at 1 because byte 0 would end the C string before anything was spelled.
TEST(SpellWords, EveryByteSpellsAsItsNameSplitAtSpaces) {
  for (int b = 1; b < kCharNameCount; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    std::vector<std::string> want;
    std::string name = kCharNames[b];
    // For "y cant", i=0 finds the space at j=1 and takes "y"; i=2 finds none, so j becomes 6 and
    // "cant" is taken; i=7 ends the loop. A silent byte's empty name skips the loop and expects no
    // words.
    for (std::size_t i = 0; i < name.size();) {
      std::size_t j = name.find(' ', i);
      if (j == std::string::npos) j = name.size();
      // Fails when a name starts with a space or has two in a row, either of which would make an
      // empty word.
      ASSERT_GT(j, i) << "empty word in \"" << name << "\"";
      want.push_back(name.substr(i, j - i));
      i = j + 1;
    }
    const char text[2] = {static_cast<char>(b), 0};
    EXPECT_EQ(texts_of(spell_words(text)), want);
  }
}

/* --- digraph letters --- */

TEST(DigraphLetterName, SmallDigraphsOnly) {
  struct Case {
    const char *text;
    const char *name; /* UTF-8; null: none */
  };
  // The match is on the whole text in small letters: "ngh" gets no name although it starts with
  // "ng", and neither "Ll" nor "LL" is taken for "ll".
  const Case cases[] = {
      {"ch", "èch"}, {"dd", "èdd"}, {"ff", "èff"}, {"ng", "èng"}, {"ll", "ell"},
      {"ph", "ffî"}, {"rh", "rhî"}, {"th", "èth"}, {"Ll", nullptr}, {"LL", nullptr},
      {"l", nullptr}, {"lll", nullptr}, {"", nullptr}, {"ngh", nullptr}, {"c", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const char *got = digraph_letter_name(c.text);
    // Null is compared as a pointer. In the other branch a null result is replaced by "(null)", so
    // a missing name shows up as a failed comparison and not as a std::string built from null.
    if (c.name == nullptr)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_EQ(got != nullptr ? std::string(got) : "(null)", L(c.name));
  }
  EXPECT_EQ(digraph_letter_name(nullptr), nullptr);
}

/* --- lower-casing --- */

TEST(Lowercase, EveryByteFollowsTheCasePairs) {
  /* Capital then small, as characters; every byte not listed is unchanged. */
  const char *pairs =
      "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz"
      "ḂḃĊċḊḋẀẁẂẃỲỳŸÿḞḟĠġṀṁṖṗṠṡẄẅ"
      "ÀàÁáÂâÃãÄäÅåÆæÇçÈèÉéÊêËëÌìÍíÎîÏï"
      "ŴŵÑñÒòÓóÔôÕõÖöṪṫØøÙùÚúÛûÜüÝýŶŷ";
  // After conversion each character is one byte, so even positions hold capitals and the odd
  // position after each holds its small letter. In the UTF-8 literal the accented ones take
  // several bytes and could not be stepped through this way.
  const std::string p = L(pairs);
  // Must stop the test when it fails, because the loop below reads p[i + 1].
  ASSERT_EQ(p.size() % 2, 0u);
  std::array<int, 256> want;
  // Each byte starts out mapping to itself, and the pairs then change the capitals alone. Small
  // letters, digits, signs and controls are thereby expected to stay as they are.
  for (int b = 0; b < 256; ++b) want[b] = b;
  for (std::size_t i = 0; i < p.size(); i += 2)
    want[static_cast<unsigned char>(p[i])] = static_cast<unsigned char>(p[i + 1]);
  // Guards the list above: 26 ASCII pairs, 13 in its second row and 31 in the last two. A pair
  // dropped from the list would otherwise quietly turn into an expectation that the capital stays
  // unchanged.
  EXPECT_EQ(p.size() / 2, 26u + 13u + 31u);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(lowercase_byte(static_cast<unsigned char>(b)), want[b]);
  }
  // ß has no capital partner in the character set, so it must map to itself.
  EXPECT_EQ(lowercase_byte(B("ß")), B("ß"));
}

TEST(Lowercase, Texts) {
  struct Case {
    const char *name;
    const char *text, *want; /* UTF-8 */
  };
  const Case cases[] = {
      {"w-circumflex", "ŴYN", "ŵyn"},
      {"digits-and-space-stay", "CYMRU 2", "cymru 2"},
      {"already-small", "ŵyn", "ŵyn"},
      {"mixed-upper-half", "ḂĊḊẀẂỲŸḞĠṀṖṠẄṪŶ ß", "ḃċḋẁẃỳÿḟġṁṗṡẅṫŷ ß"},
      {"empty", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = L(c.text);
    // The result is a separate block that the caller owns and gives back with free_block. The
    // pointer check below holds for "ŵyn" and "" too, where nothing changes and returning the
    // input would be tempting.
    char *got = lowercase_text(in.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), L(c.want));
    EXPECT_NE(got, in.c_str());
    free_block(got);
  }
  EXPECT_EQ(lowercase_text(nullptr), nullptr);
}

/* --- the generator --- */

CommandResult run_generator(const std::string &in, const std::string &out) {
  // Single quotes around each argument keep a path with blanks in one piece on the command line.
  return run_command(std::string("'") + CARADEL_GEN_CHAR_NAMES + "' '" + in + "' '" + out + "'");
}

TEST(CharNamesGenerator, RejectsMalformedDataWithFileAndLine) {
  const GeneratorRefusal cases[] = {
      {"missing-byte", "0x00-0xFE -\n", "1: byte 0xFF has no entry"},
      {"duplicate-byte", "# all\n0x00-0xFF -\n\nA a\n", "4: byte 0x41 already named on line 2"},
      {"overlapping-range", "0x00-0x41 -\n0x41-0xFF -\n", "2: byte 0x41 already named on line 1"},
      {"no-name", "0x00-0xFE -\n0xFF\n", "2: expected a key and a name"},
      {"bad-hex", "0x4G a\n", "1: bad byte key '0x4G'"},
      {"short-hex", "0x4 a\n", "1: bad byte key '0x4'"},
      {"open-range", "0x00- -\n", "1: bad byte key '0x00-'"},
      {"backward-range", "0x10-0x05 -\n", "1: byte range '0x10-0x05' runs backwards"},
      {"two-characters", "AB a\n", "1: key 'AB' is not one character"},
      {"key-outside-charset", "€ ewro\n", "1: character "},
      {"name-outside-charset", "0x00-0xFE -\n0xFF ewro€\n",
       "2: character "},
      {"silent-digraph", "0x00-0xFF -\nll -\n", "2: digraph 'll' needs a name"},
      {"duplicate-digraph", "0x00-0xFF -\nll ell\nll ell\n", "3: digraph 'll' already named on line 2"},
      {"code-point-in-hex", "0x00-0xFE -\n0xFF ewroć\n",
       "2: character U+0107 at position 5 of \"ewroć\" is not in ISO-8859-14"},
      {"astral-code-point", "\xF0\x9F\x98\x80 gwen\n", "1: character U+1F600 at position 1 of"},
      {"malformed-utf8", "0x00-0xFE -\n0xFF a\xC4\n", "2: malformed UTF-8 at position 2 of"},
  };
  expect_generator_refusals(CARADEL_GEN_CHAR_NAMES, cases);
}

TEST(CharNamesGenerator, WritesTheTableOfAGoodFile) {
  ScratchDir dir;
  const std::string in = dir.path("good.txt"), out = dir.path("good.cpp");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the generator opens it. The uneven blanks and the trailing tab are there on
  // purpose.
  std::ofstream(in) << "# a comment\n0x00-0x40  -\nA  ôl   slaes\t\n0x42-0xFF -\nll ell\n";
  CommandResult r = run_generator(in, out);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // ô is byte 0xF4, written as octal 364. The three blanks inside the name have become one and the
  // trailing tab is gone.
  EXPECT_NE(text.find("/* 0x41 A */ \"\\364l slaes\","), std::string::npos) << text;
  EXPECT_NE(text.find("/* 0x40 @ */ \"\","), std::string::npos) << text;
  // The name "-" comes out as an empty string in the check above. Here the null pair must follow
  // the only digraph directly, closing that table.
  EXPECT_NE(text.find("{\"ll\", \"ell\"},\n  {nullptr, nullptr},"), std::string::npos) << text;
}

}  // namespace
