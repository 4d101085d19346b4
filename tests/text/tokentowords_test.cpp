/*
** Token to words through the voice's published "tokentowords_func": tokens
** in a Token relation of a host-built utterance, read with their neighbours
** and markup, as a host engine calls it.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/regex.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "tests/support/files.h"
#include "tests/support/generator_cases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/voice_test.h"
#include "text/patterns.h"
#include "text/tokentowords.h"

namespace {

// Calls the voice's token-to-words function on one token of a hand-built utterance and compares
// the words, byte for byte in ISO-8859-14, with expected readings. Read builds the utterance,
// makes the call, copies the results out and frees what it made, so table rows share just the
// voice and the function pointer that SetUp finds. The second suite needs no voice: it runs many
// texts through the regular expressions and checks that the cheap tests standing in for them
// agree. The last suite runs the abbreviation table's generator as a command and checks what it
// refuses and what it writes.
class TokenToWords : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    // The base SetUp can leave voice_ null; the guard keeps its settings from being read then, and
    // func_ stays null.
    if (voice_ != nullptr) func_ = value_to_itemfunc(feature_value(voice_->settings, "tokentowords_func"));
  }

  // One token of the utterance. An empty field other than name means that the feature is not set
  // on the item at all, so a row can stop at the last field it needs.
  struct Token {
    std::string name;
    std::string interpret_as = "", format = "", punc = "";
  };

  /* The words of token `at` among `tokens`, joined by spaces; the token's
  ** features after the call go to *after (may be null). */
  std::string Read(const std::vector<Token> &tokens, std::size_t at,
                   std::string *nsw = nullptr, std::string *punc = nullptr) {
    // `at` must be a valid index into tokens: target is found in the loop below and would stay
    // null otherwise. The values of "nsw" and "punc" after the call are handed back through the
    // two optional pointers.
    Utterance *utt = utt_new(voice_);
    Relation *rel = utt_relation_create(utt, "Token");
    Item *target = nullptr;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      Item *item = relation_append(rel, nullptr);
      put_item_text(item, "name", tokens[i].name.c_str());
      if (!tokens[i].interpret_as.empty()) put_item_text(item, "interpret-as", tokens[i].interpret_as.c_str());
      if (!tokens[i].format.empty()) put_item_text(item, "interpret-as-format", tokens[i].format.c_str());
      if (!tokens[i].punc.empty()) put_item_text(item, "punc", tokens[i].punc.c_str());
      // The loop goes on after the target is found, because the tokens behind it matter too:
      // "\xA3" "5" reads differently when "miliwn" follows.
      if (i == at) target = item;
    }
    // The result is a list with one cell per word or group of words; an empty list gives the empty
    // string.
    Val *words = func_(target);
    std::string out;
    for (Val *c = words; c != nullptr; c = cell_tail(c)) {
      if (!out.empty()) out += ' ';
      out += value_to_text(cell_head(c));
    }
    // The list belongs to the caller and can go as soon as its texts are copied into out.
    delete_value(words);
    // Read after the call, which may change these features, and before the utterance that holds
    // the item is destroyed. A missing feature reads as "".
    if (nsw != nullptr) *nsw = feature_text_or(target->contents->features, "nsw", "");
    if (punc != nullptr) *punc = feature_text_or(target->contents->features, "punc", "");
    destroy_utterance(utt);
    return out;
  }

  std::string Read(const std::string &one) { return Read({{one}}, 0); }

  ItemFunc func_ = nullptr;
};

TEST_F(TokenToWords, DecisionTableAndGeneralRules) {
  struct Case {
    const char *name;
    std::vector<Token> tokens;
    // Index of the token that is read; the others are there as its neighbours. "yp" at index 1
    // becomes "y p'nawn" behind "3:30" but stays "yp" behind "15:30".
    std::size_t at;
    // Expected bytes in ISO-8859-14. A literal is split after a hex escape when the next character
    // is itself a hex digit: "\xE8" "ch" would otherwise take the c into the escape, and "\xA3"
    // "5" the 5.
    const char *want;
  } const cases[] = {
      {"digraph", {{"ch"}}, 0, "\xE8" "ch"},
      {"digraphs are case-sensitive", {{"Ll"}}, 0, "\xE8l \xE8l"},
      {"hour with morning", {{"3yb"}}, 0, "tri y bore"},
      {"time with afternoon", {{"10:30y.p."}}, 0, "hanner awr wedi deg y p'nawn"},
      {"yp after a 12-hour time", {{"3:30"}, {"yp"}}, 1, "y p'nawn"},
      {"yp after a 24-hour time", {{"15:30"}, {"yp"}}, 1, "yp"},
      {"year after ym", {{"ym"}, {"1999"}}, 1, "mil naw naw naw"},
      {"year as a number", {{"1999"}}, 0, "un fil naw cant naw deg naw"},
      {"soft after am", {{"am"}, {"5"}}, 1, "bump"},
      {"aspirate after a", {{"a"}, {"3"}}, 1, "thri"},
      {"no mutation", {{"y"}, {"5"}}, 1, "pump"},
      {"leading zero", {{"007"}}, 0, "dim dim saith"},
      {"negative", {{"-5"}}, 0, "minws pump"},
      {"percent", {{"50%"}}, 0, "pum deg y cant"},
      {"dotted abbreviation", {{"U.K."}}, 0, "u kei"},
      {"letter and digit", {{"A4"}}, 0, "a pedwar"},
      {"range", {{"2-3"}}, 0, "dau tri"},
      {"word", {{"Cymru"}}, 0, "cymru"},
      {"no vowel", {{"BBC"}}, 0, "b\xEE b\xEE \xE8" "c"},
      {"apostrophe", {{"o'r"}}, 0, "o'r"},
      {"ordinal ending", {{"21ain"}}, 0, "unfed ar hugain"},
      {"money before a big unit", {{"\xA3" "5"}, {"miliwn"}}, 0, "pum miliwn"},
      {"the big unit after money", {{"\xA3" "5"}, {"miliwn"}}, 1, "o bunnoedd"},
      {"scaled money", {{"\xA3" "5m"}}, 0, "pum miliwn o bunnoedd"},
      {"pounds", {{"\xA3" "25"}}, 0, "pum punt ar hugain"},
      {"digits in a mixed token", {{"B12345"}}, 0, "b\xEE un dau tri pedwar pump"},
      {"no month, no words", {{"03/xx/2000"}}, 0, ""},
      {"date", {{"01/03/2010"}}, 0, "y cyntaf o mawrth dwy fil a deg"},
      {"clock", {{"9:45"}}, 0, "chwarter i ddeg"},
      {"clock after am", {{"am"}, {"3:00"}}, 1, "dri o'r gloch"},
  };
  for (const Case &c : cases) EXPECT_EQ(Read(c.tokens, c.at), c.want) << c.name;
}

/* data/abbreviations.txt: readings, case, the full stop a key needs, and
** the full stop that leaves the token's punctuation. */
TEST_F(TokenToWords, AbbreviationsReadAsWords) {
  struct Case {
    const char *name;
    std::vector<Token> tokens;
    std::size_t at;
    // The words expected, and the punctuation left on the token. An abbreviation takes one full
    // stop with it, so ".," leaves ",", while the plain word "Cymru" keeps its ".".
    const char *want, *punc_after;
  } const cases[] = {
      {"title before a name", {{"Dr", "", "", "."}, {"Jones"}}, 0, "doctor", ""},
      {"title without its stop", {{"Mrs"}, {"Jones"}}, 0, "misus", ""},
      {"only the first stop goes", {{"Mr", "", "", ".,"}}, 0, "mistar", ","},
      {"capitals are letters", {{"DR"}}, 0, "d\xEE \xE8r", ""},
      {"a capital key needs its capital", {{"dr"}}, 0, "d\xEE \xE8r", ""},
      {"a word without the stop", {{"Parch"}}, 0, "parch", ""},
      {"the same word with it", {{"Parch", "", "", "."}}, 0, "parchedig", ""},
      {"stop inside the token", {{"Gol."}}, 0, "golygydd", ""},
      {"dotted form", {{"e.e", "", "", "."}}, 0, "er enghraifft", ""},
      {"dotted form capitalised", {{"E.e", "", "", "."}}, 0, "er enghraifft", ""},
      {"small key capitalised", {{"Tud"}, {"5"}}, 0, "tudalen", ""},
      {"several words", {{"a.y.b", "", "", "."}}, 0, "ac yn y blaen", ""},
      {"the company's, not cyfrol", {{"Cyf", "", "", "."}}, 0, "cyfyngedig", ""},
      {"small form of its own", {{"cyf", "", "", "."}}, 0, "cyfrol", ""},
      {"unit after a number", {{"5"}, {"km"}}, 1, "cilometr", ""},
      {"the number before a unit", {{"5"}, {"km"}}, 0, "pump", ""},
      {"whole tokens only", {{"Dr-Jones"}}, 0, "d\xEE \xE8r jones", ""},
      {"other dotted letters still spelled", {{"U.K", "", "", "."}}, 0, "u kei", ""},
      {"a word is no abbreviation", {{"Cymru", "", "", "."}}, 0, "cymru", "."},
  };
  for (const Case &c : cases) {
    std::string punc;
    // Fills punc as well, so the check of the punctuation has to come after this one.
    EXPECT_EQ(Read(c.tokens, c.at, nullptr, &punc), c.want) << c.name;
    EXPECT_EQ(punc, c.punc_after) << c.name;
  }
}

TEST_F(TokenToWords, Markup) {
  struct Case {
    const char *name;
    // Carries the markup and, for a date, the order of its fields: "3/4/2001" with "mdy" is month
    // 3, day 4, hence "y pedwerydd o mawrth". Markup that does not fit the text or is unknown
    // falls back to the plain reading.
    Token token;
    const char *want;
  } const cases[] = {
      {"roman ordinal", {"XIV", "ordinal"}, "pedwerydd ar ddeg"},
      {"roman digits", {"xiv", "digits"}, "un pedwar"},
      {"characters", {"abc", "characters"}, "a b\xEE \xE8" "c"},
      {"cardinal", {"21", "cardinal"}, "dau ddeg un"},
      {"fraction", {"3/4", "fraction"}, "tri chwarter"},
      {"time", {"1'30\"", "time"}, "un munud a thri deg eiliad"},
      {"date with format", {"3/4/2001", "date", "mdy"}, "y pedwerydd o mawrth dwy fil ac un"},
      {"date as a year", {"1999", "date"}, "mil naw naw naw"},
      {"date that fits no row", {"abc", "date"}, "abc"},
      {"unknown markup", {"5", "spell"}, "pump"},
  };
  for (const Case &c : cases) EXPECT_EQ(Read({c.token}, 0), c.want) << c.name;
}

TEST_F(TokenToWords, SideEffectsOnTheToken) {
  // Shared by the three calls below. Read overwrites both each time, so the "nide" of the first
  // call cannot be mistaken for a result of the second.
  std::string nsw, punc;
  EXPECT_EQ(Read({{"A4"}}, 0, &nsw, &punc), "a pedwar");
  EXPECT_EQ(nsw, "nide");
  EXPECT_EQ(Read({{"U.K", "", "", "."}}, 0, &nsw, &punc), "u kei");
  EXPECT_EQ(punc, "");
  EXPECT_EQ(nsw, "");
  EXPECT_EQ(Read({{"Cymru", "", "", "."}}, 0, &nsw, &punc), "cymru");
  EXPECT_EQ(punc, ".");
}

TEST_F(TokenToWords, RomanNumerals) {
  /* Through the markup: the numeral's value read as a cardinal. */
  struct Case {
    // A smaller numeral before a larger one is subtracted in XL (40) and in the CM, XC and IX of
    // MCMXCIX (1999), but IC reads as 101, not 99. Small letters count like capitals, and four I's
    // in a row are taken as 4.
    const char *numeral, *want;
  } const cases[] = {
      {"MCMXCIX", "un fil naw cant naw deg naw"}, {"IC", "cant ac un"}, {"IIII", "pedwar"},
      {"cd", "pedwar cant"}, {"XL", "pedwar deg"},
  };
  for (const Case &c : cases) EXPECT_EQ(Read({{c.numeral, "number"}}, 0), c.want) << c.numeral;
}

/* Tokens from outside may be anything; every one gets an answer. */
TEST_F(TokenToWords, HostileTokensAreAnswered) {
  std::string mixed;
  // Gives "a1a1...", a change between letter and digit at each character, so a reading that splits
  // there and recurses would go 100000 levels deep.
  for (int i = 0; i < 100000; ++i) mixed += i % 2 ? "1" : "a";
  EXPECT_FALSE(Read(mixed).empty());
  EXPECT_FALSE(Read(std::string(100000, '-') + "a").empty());
  // Far more digits than an integer type can hold.
  EXPECT_FALSE(Read(std::string(5000, '7')).empty());
  std::string grouped = "1";
  // Makes one number of 100001 comma groups, 400001 characters long.
  for (int i = 0; i < 100000; ++i) grouped += ",000";
  EXPECT_FALSE(Read(grouped).empty());
  // At 1000 for each M this numeral stands for 100 million.
  EXPECT_FALSE(Read({{std::string(100000, 'M'), "number"}}, 0).empty());
  EXPECT_FALSE(Read(std::string(100000, 'b') + "1").empty());
  std::string high;
  // The counter is an int because a char could not step past 0xFF to end the loop.
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  Read(high); /* may be silent, must not fail */
  EXPECT_EQ(Read(""), "");
}

/* --- the abbreviation table's generator --- */

CommandResult run_abbreviations_generator(const std::string &in, const std::string &out) {
  // The single quotes keep a path with spaces in it as one argument for the shell.
  return run_command(std::string("'") + CARADEL_GEN_ABBREVIATIONS + "' '" + in + "' '" + out + "'");
}

/* The patterns a plain word skips could not have matched it, and those
** answered without the matcher answer so: over every text of up to three
** of the bytes the patterns turn on, and every word of the corpus, after
** tokens with and without a money amount. */
TEST(TokenToWordsShortcuts, SkippedPatternsCannotMatch) {
  std::vector<std::string> texts = {"Ionawr/12/2020", "10yb", "mil", "miliwn", "biliwn", "2020", "3ydd", "y.b.",
                                    "Yb", "cant%", "U.K", "1,000", "-5", "+3", "e.e.", "ab-cd"};
  const std::string bytes = "aYymil10$\xA3./-:,e+%'bpBP\xE2\xD0";
  // The 25 bytes give 25 texts of one byte, 625 of two and 15625 of three, 16275 together.
  for (char a : bytes) {
    texts.push_back(std::string(1, a));
    for (char b : bytes) {
      // Braces are needed here: with parentheses, string(a, b) would mean a copies of the
      // character b.
      texts.push_back(std::string{a, b});
      for (char c : bytes) texts.push_back(std::string{a, b, c});
    }
  }
  std::ifstream in(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::string latin;
    Utf8Problem problem{};
    // The patterns work on ISO-8859-14 bytes, so the UTF-8 line is converted first; empty lines,
    // comment lines and lines that do not convert are passed over.
    if (line.empty() || line[0] == '#' || !utf8_to_iso8859_14(line, &latin, &problem)) continue;
    for (std::size_t at = 0; at < latin.size();) {
      // Without a further space find gives npos, which min cuts down to the end of the line; at
      // then moves past the end and the loop stops. Two spaces in a row make an empty piece, which
      // is dropped.
      const std::size_t end = std::min(latin.find(' ', at), latin.size());
      if (end > at) texts.push_back(latin.substr(at, end - at));
      at = end + 1;
    }
  }
  // Starts at 1, since a zero byte would end the C string that the patterns are given.
  for (int b = 1; b < 256; ++b) {
    texts.push_back(std::string(1, static_cast<char>(b)));
    texts.push_back("ab" + std::string(1, static_cast<char>(b)) + "c");
  }
  ASSERT_GT(texts.size(), 10000u);
  const Regex *const forms[] = {&pat_clock_ampm, &pat_clock24, &pat_ampm,           &pat_date_dmy,
                                &pat_date_mdy,   &pat_date_ymd, &pat_year,          &pat_ordinal_suffix,
                                &pat_money,      &pat_money_scaled};
  // Texts for the token before: "$5" and "\xA3" "5" are money amounts, the other four are not.
  const char *const previous[] = {"", "a", "5", "$5", "\xA3" "5", "yb"};
  long skipped = 0, letters = 0;
  for (const std::string &t : texts) {
    const char *s = t.c_str();
    for (const char *p : previous) {
      // The promise goes one way. True means that the patterns must be tried and claims nothing;
      // false must mean that none of them would have matched.
      if (token_may_be_numeric_form(s, p)) continue;
      ++skipped;
      for (const Regex *r : forms) EXPECT_FALSE(regex_matches(r, s)) << t;
      // A big unit word is special only behind money, so "miliwn" may be skipped after "a" but not
      // after "\xA3" "5".
      EXPECT_FALSE(regex_matches(&pat_big_unit_word, s) && regex_matches(&pat_money, p)) << t << " after " << p;
    }
    /* The numeric forms' quick refusals. */
    for (const Regex *r : forms) {
      if (!numeric_form_may_match(r, s)) EXPECT_FALSE(regex_matches(r, s)) << t;
    }
    // These two are not in forms because the loop above asks less of them: it checks the big unit
    // word only together with money, and the 12-hour clock not at all.
    for (const Regex *r : {&pat_clock12, &pat_big_unit_word}) {
      if (!numeric_form_may_match(r, s)) EXPECT_FALSE(regex_matches(r, s)) << t;
    }
    /* The byte tables in place of pat_letters and pat_has_vowel. */
    EXPECT_EQ(letters_only(s), regex_matches(&pat_letters, s) != 0) << t;
    // Must agree in both directions, unlike the refusals above, because the table's answer is used
    // instead of the pattern's.
    EXPECT_EQ(has_vowel(s), regex_matches(&pat_has_vowel, s) != 0) << t;
    /* The general rules' own shortcuts. */
    const bool digit = s[0] >= '0' && s[0] <= '9';
    // A number may open with a sign but pat_digits may not, so "+3" is left out of this check and
    // still goes through the next one.
    if (!digit && s[0] != '+' && s[0] != '-') {
      EXPECT_FALSE(regex_matches(&pat_number, s)) << t;
    }
    if (!digit) {
      EXPECT_FALSE(regex_matches(&pat_digits, s)) << t;
    }
    if (t.find('.') == std::string::npos) {
      EXPECT_FALSE(regex_matches(&pat_dotted_abbrev, s)) << t;
    }
    /* A text of ASCII letters: a word, with a vowel when it has one of these. */
    if (!t.empty() && t.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
      ++letters;
      EXPECT_TRUE(regex_matches(&pat_letters, s)) << t;
      EXPECT_TRUE(regex_matches(&pat_word, s)) << t;
      // In Welsh w and y are vowels too, so "Yb" counts as having one.
      EXPECT_EQ(regex_matches(&pat_has_vowel, s) != 0, t.find_first_of("aeiouwyAEIOUWY") != std::string::npos) << t;
    }
  }
  // Guards against an empty test: if token_may_be_numeric_form said true to everything, the checks
  // above would pass without having run.
  EXPECT_GT(skipped, 10000);
  // The 11 ASCII letters among the bytes alone give 11 + 121 + 1331 = 1463 such texts.
  EXPECT_GT(letters, 1000);
}

TEST(AbbreviationsGenerator, RejectsMalformedDataWithFileAndLine) {
  const GeneratorRefusal cases[] = {
      {"no-words", "Dr\n", "1: expected a key and at least one word"},
      {"digit-key", "Dr doctor\nA4 pedwar\n", "2: key 'A4' holds a character other than letters"},
      {"dot-first", ".e e\n", "1: key '.e' must start with an ASCII letter"},
      {"double-dot", "e..e er\n", "1: key 'e..e' has two full stops together"},
      {"capital-word", "Dr Doctor\n", "1: word 'Doctor' must be written in small letters"},
      {"symbol-word", "Dr doc-tor\n", "1: word 'doc-tor' holds a character other than letters"},
      {"same-key-with-stop", "Gol golygydd\n# x\nGol. golygydd\n", "3: key 'Gol.' repeats the key of line 1"},
      {"outside-charset", "Dr do\xC4\x87tor\n", "1: character U+0107"},
      {"empty", "# nothing\n", "0: no entries"},
  };
  expect_generator_refusals(CARADEL_GEN_ABBREVIATIONS, cases);
}

TEST(AbbreviationsGenerator, WritesKeysWithoutTheirStop) {
  ScratchDir dir;
  const std::string in = dir.path("good.txt"), out = dir.path("good.cpp");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // generator runs. The data mixes double spaces and a tab, which must come out as single spaces.
  std::ofstream(in) << "# titles\nDr  doctor\nParch.\tparchedig\ne.e.  er  enghraifft\n";
  CommandResult r = run_abbreviations_generator(in, out);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream f(out);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The third field tells whether the key was written with a closing full stop, which is itself
  // cut off: "Parch." becomes "Parch", true, and "e.e." keeps its inner stop. The row of null
  // pointers ends the table.
  EXPECT_NE(text.find("{\"Dr\", \"doctor\", false},\n  {\"Parch\", \"parchedig\", true},\n"
                      "  {\"e.e\", \"er enghraifft\", true},\n  {nullptr, nullptr, false},"),
            std::string::npos)
      << text;
}

}  // namespace
