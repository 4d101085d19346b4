/*
** Everyday notations: what the engine reads "5km", "7.30pm", "£1.5m" or
** "1990au" as, beside the neighbours that are no notation and keep the
** voice's own reading; that the analysis keeps the token as written; and
** that the table's generator stops on malformed data.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/notations.h"
#include "tests/support/files.h"
#include "tests/support/generator_cases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/engine_fixture.h"

namespace {

// Runs short texts through the engine and compares what comes back, flattened to one string, with
// a literal. The fixture's words() reads the text first and then asks the one engine its tests
// share for each token's words; the analysis test takes the same text type on to engine_analyse.
// The last two tests need no fixture: one calls notation_pieces directly, the other hands
// malformed tables to the generator and expects its messages.
class Notations : public SharedEngineTest<Notations> {
 protected:
  /* Each token as "name: words", a line each. */
  static std::string words(const char *utf8) {
    EngineText text;
    std::string error, notes;
    // A failed read comes back as text, so the comparison in the test fails and shows the reason.
    if (!engine_read_text(utf8, EngineTextOptions{}, &text, &error, &notes)) return "error: " + error;
    std::string out;
    for (const EngineToken &t : engine_words(engine_, text)) {
      // The newline goes before each token but the first: "5 km" is two tokens and gives "5:
      // pump\nkm: cilometr", with nothing trailing.
      out += (out.empty() ? "" : "\n") + t.name + ":";
      for (const std::string &w : t.words) out += " " + w;
    }
    return out;
  }
};

// Near neighbours differ by one detail: "3.5m" is metres but with a pound sign "1.5m" is millions,
// "7.30" without "pm" is a decimal, and "24.30pm" has no such hour, so it is not read as a time.
// Under say-as characters "5km" is spelt out.
TEST_F(Notations, ReadAsTheirPiecesAndNeighboursAsBefore) {
  // The pound sign's bytes stand in a literal of their own because a hex escape takes in every hex
  // digit after it, here the digits of the amount.
  struct Case {
    const char *text; /* UTF-8 */
    const char *words;
  } const cases[] = {
      {"5km", "5km: pump cilometr"},
      {"5KM", "5KM: pump cilometr"},
      {"5 km", "5: pump\nkm: cilometr"},
      {"km", "km: cilometr"},
      {"2kg", "2kg: dau cilogram"},
      {"5m", "5m: pump metr"},
      {"3.5m", "3.5m: tri pwynt pump metr"},
      {"5mm", "5mm: pump milimetr"},
      {"5ml", "5ml: pump mililitr"},
      {"100mya", "100mya: cant milltir yr awr"},
      {"50km/h", "50km/h: pum deg cilometr yr awr"},
      {"10%", "10%: deg y cant"},
      {"7.30pm", "7.30pm: hanner awr wedi saith p\xC3\xAE \xC3\xA8m"},
      {"7:30pm", "7:30pm: hanner awr wedi saith p\xC3\xAE \xC3\xA8m"},
      {"9.15yb", "9.15yb: chwarter wedi naw y bore"},
      {"7.30", "7.30: saith pwynt tri dim"},
      {"24.30pm", "24.30pm: dau ddeg pedwar atalnod tri deg p\xC3\xAE \xC3\xA8m"},
      {"\xC2\xA3" "1.5m", "\xC2\xA3" "1.5m: un pwynt pump miliwn o bunnoedd"},
      {"\xC2\xA3" "2bn", "\xC2\xA3" "2bn: dau biliwn o bunnoedd"},
      {"\xC2\xA3" "1.5", "\xC2\xA3" "1.5: un bunt a hanner can ceiniog"},
      {"1990au", "1990au: un deg naw nawdegau"},
      {"80au", "80au: wythdegau"},
      {"1990", "1990: un fil naw cant naw deg"},
      {"2000au", "2000au: dwy fil au"},
      {"i 5km.", "i: i\n5km: bump cilometr"}, /* the mutation after "i" reaches the first piece */
      {"<speak><say-as interpret-as=\"characters\">5km</say-as></speak>", "5km: pump kei \xC3\xA8m"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(words(c.text), c.words);
  }
}

/* The analysis gives the words of the pieces under the token as written,
** its punctuation with it, and the sentence's break after it. */
TEST_F(Notations, TheAnalysisKeepsTheTokenAsWritten) {
  EngineText text;
  std::string error, notes;
  ASSERT_TRUE(engine_read_text("Am 7.30pm, wedyn", EngineTextOptions{}, &text, &error, &notes)) << error;
  const EngineAnalysis a = engine_analyse(engine_, text);
  // The comma closes the first phrase and "wedyn" makes the second; the assertion stops the test
  // before phrases[0] is used.
  ASSERT_EQ(a.phrases.size(), 2u);
  const std::vector<EngineWord> &w = a.phrases[0].words;
  EXPECT_EQ(a.phrases[0].brk, "B");
  std::string got;
  // A star marks the word that opens its token, so the six words of "7.30pm" repeat token and
  // comma but only "hanner" is starred.
  for (const EngineWord &word : w)
    got += word.token + "|" + word.punc + "|" + word.word + (word.first_of_token ? "*" : "") + " ";
  EXPECT_EQ(got, "Am||am* 7.30pm|,|hanner* 7.30pm|,|awr 7.30pm|,|wedi 7.30pm|,|saith 7.30pm|,|p\xC3\xAE "
                 "7.30pm|,|\xC3\xA8m ");
}

// An empty result means no notation. A time's dot becomes a colon ("9.15yb" gives 9:15), minutes
// need two digits below 60, and hour 24 is refused. "1890au" splits into 18 and the decade's word,
// while "190au" and "00au" give nothing.
TEST(NotationPieces, OnlyTheTablesShapes) {
  struct Case {
    const char *name; /* ISO-8859-14 */
    const char *pieces;
  } const cases[] = {
      {"5km", "5|km"},   {"1,5kg", "1,5|kg"}, {"1.2.3km", ""},       {"km", ""},
      {"5kmh", ""},      {"9.15yb", "9:15|y|bore"}, {"23:59yh", "23:59|yr|hwyr"},
      {"24.00pm", ""},   {"7.60pm", ""},     {"7.3pm", ""},         {"\xA3" "5m", "\xA3" "5|miliwn"},
      {"\xA3m", ""},     {"90au", "nawdegau"}, {"1890au", "18|nawdegau"}, {"190au", ""},
      {"00au", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    for (const std::string &p : notation_pieces(c.name)) got += (got.empty() ? "" : "|") + p;
    EXPECT_EQ(got, c.pieces);
  }
}

TEST(NotationGenerator, RejectsMalformedDataWithFileAndLine) {
  const GeneratorRefusal cases[] = {
      {"unknown kind", "# units\nlength km \"km\"\n", "2: unknown kind `length'"},
      {"no words", "number km\n", "1: expected the words in double quotes"},
      {"no closing quote", "number km \"km\n", "1: the words have no closing quote"},
      {"empty words", "number km \"  \"\n", "1: the words are empty"},
      {"no ending", "number \"km\"\n", "1: expected a kind and an ending"},
      {"text after", "number km \"km\" x\n", "1: expected only a comment after the words"},
      {"repeat", "number km \"km\"\nmoney km \"km\"\nnumber km \"cilometr\"\n", "3: repeats the number ending of line 1"},
      {"decade shape", "decade 9au \"nawdegau\"\n", "1: a decade's ending is its tens digit"},
      {"outside the charset", "number km \"\xE2\x82\xAC\"\n", "1: character U+20AC"},
  };
  expect_generator_refusals(CARADEL_GEN_NOTATIONS, cases);
}

}  // namespace
