/*
** SSML <phoneme>: its pronunciation, in X-SAMPA or x-kavro, given to the
** word it holds in analysis and nothing else changed; a missing ph, an
** alphabet other than those two, a ph the voice cannot make phones of and
** text of more than one word each refused with its place.
*/
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "tests/support/files.h"
#include "tests/support/engine_fixture.h"

namespace {

// Analyses sentences with marked-up words and compares words, phones and source as one string.
// analysed() reads the text, has the engine check it and only then analyses it; a refusal at
// either of the first two steps becomes the returned string, which the refusal test compares
// whole. The last test puts the same kind of markup through the command-line program.
class PhonemeTest : public EngineTest {
 protected:
  /* Each word analysed, "word: phones (source)" after a newline, or
  ** "error: ...". */
  std::string analysed(const std::string &utf8) {
    EngineText text;
    std::string error, notes;
    if (!engine_read_text(utf8, {}, &text, &error, &notes)) return "error: " + error;
    // Reading and checking report alike, so a test's expected text does not depend on which of
    // them refused.
    if (!engine_check_text(engine_, text, &error)) return "error: " + error;
    std::string out;
    // The range is a member of the result itself, so a result returned by value lives until the
    // loop ends.
    for (const EnginePhrase &p : engine_analyse(engine_, text).phrases)
      for (const EngineWord &w : p.words) {
        // The newline in front of every word, the first included, lets a test find "\ncath:" as a
        // whole word and cut the string there.
        out += "\n" + w.word + ":";
        for (const EngineSyllable &s : w.syllables) {
          // The first syllable is told by its address, so s has to stay a reference; a copy would
          // never match and would get a leading dash.
          if (&s != &w.syllables.front()) out += " -";
          for (const std::string &ph : s.phones) out += " " + ph;
        }
        if (!w.source.empty()) out += " (" + w.source + ")";
      }
    return out;
  }
};

TEST_F(PhonemeTest, GivesTheWordItsPronunciationAndNothingElse) {
  // The unmarked sentence is cut around "cath", and each case must equal the same two outer parts
  // with only the middle replaced.
  const std::string plain = analysed("Mae cath yma.");
  const std::string mae = plain.substr(0, plain.find("\ncath:"));
  const std::string yma = plain.substr(plain.find("\nyma:"));
  // Pins the voice's own phones for "cath", which differ from those of every case below, so markup
  // that had no effect could not pass.
  ASSERT_NE(plain.find("\ncath: k aa th"), std::string::npos) << plain;
  // The stress digit in "ax1" does not show among the phones: "k ax1 - t ah" comes back as "k ax -
  // t ah".
  struct Case {
    const char *name, *ssml, *cath;
  } const cases[] = {
      {"x-kavro", R"(<speak>Mae <phoneme alphabet="x-kavro" ph="k ax1 - t ah">cath</phoneme> yma.</speak>)",
       "\ncath: k ax - t ah (phoneme markup)"},
      {"x-sampa", R"(<speak>Mae <phoneme alphabet="x-sampa" ph="'pAT">cath</phoneme> yma.</speak>)",
       "\ncath: p aa th (phoneme markup)"},
      {"in <s> and <p>",
       R"(<speak><p><s>Mae <phoneme alphabet="x-kavro" ph="m ax">cath</phoneme> yma.</s></p></speak>)",
       "\ncath: m ax (phoneme markup)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analysed(c.ssml), mae + c.cath + yma);
  }
}

// A missing attribute is placed at the element's name, just after its "<"; a bad value at its
// first character. In "<speak><phoneme" the name starts at column 9, and with alphabet="x-kavro"
// before it the ph value starts at column 40. Text of two words is also reported at the ph value.
TEST_F(PhonemeTest, RefusesWhatItCannotReadWithItsPlace) {
  struct Case {
    const char *name, *ssml, *error;
  } const cases[] = {
      {"no ph", "<speak>Mae\n  <phoneme alphabet=\"x-sampa\">cath</phoneme></speak>",
       "error: line 2, column 4: <phoneme> has no ph"},
      {"unknown alphabet", "<speak>Mae\n <phoneme alphabet=\"ipa\" ph=\"kat\">cath</phoneme></speak>",
       "error: line 2, column 21: <phoneme> alphabet \"ipa\" is neither x-sampa nor x-kavro"},
      {"no alphabet", "<speak><phoneme ph=\"kat\">cath</phoneme></speak>",
       "error: line 1, column 9: <phoneme> alphabet \"\" is neither x-sampa nor x-kavro"},
      {"x-sampa without phones", "<speak>Mae\n\n <phoneme alphabet=\"x-sampa\" ph=\"!!\">cath</phoneme></speak>",
       "error: line 3, column 34: <phoneme> ph \"!!\" for \"cath\": no phones"},
      {"not a phone of the voice", "<speak><phoneme alphabet=\"x-kavro\" ph=\"k q1\">cath</phoneme></speak>",
       "error: line 1, column 40: <phoneme> ph \"k q1\" for \"cath\": \"q1\" is no phone of the voice"},
      {"two words", "<speak><phoneme alphabet=\"x-kavro\" ph=\"k aa th\">dwy gath</phoneme></speak>",
       "error: line 1, column 40: <phoneme> ph \"k aa th\" for \"dwy gath\": the voice reads it as 2 words; "
       "a <phoneme> holds one word"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analysed(c.ssml), c.error);
  }
}

/* caradel analyse marks the word and refuses a bad ph before reading. */
TEST(PhonemeCli, AnalyseShowsTheSourceAndRefusesABadPh) {
  // Single quotes keep the paths and the markup, with its double quotes, whole through the shell.
  const std::string caradel =
      "'" CARADEL_CLI_PATH "' --plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' analyse ";
  CommandResult good = run_command(caradel + "'<speak><phoneme alphabet=\"x-kavro\" ph=\"m ax\">cath</phoneme> "
                                             "yma</speak>' 2>&1");
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("cath  content  m ax  (phoneme markup)\n"), std::string::npos) << good.output;
  // "yma" has no markup, so its line must not go on to a source in brackets. The literal is split
  // before "ax" because the hex escape would take in the "a".
  EXPECT_EQ(good.output.find("yma  content  \xcb\x88" "ax m - ah [L]  ("), std::string::npos) << good.output;
  CommandResult bad = run_command(caradel + "'<speak><phoneme alphabet=\"x-kavro\" ph=\"m q\">cath</phoneme>"
                                            "</speak>' 2>&1");
  EXPECT_NE(bad.status, 0);
  // Compares the entire output, error stream included, so nothing of the analysis may be printed
  // beside the message.
  EXPECT_EQ(bad.output, "caradel: line 1, column 40: <phoneme> ph \"m q\" for \"cath\": \"q\" is no phone of the voice\n");
}

}  // namespace
