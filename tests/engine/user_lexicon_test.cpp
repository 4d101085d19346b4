/*
** The user lexicon: its words before the voice's in pronunciation and
** analysis, in both alphabets; every bad line refused with its place;
** later files over earlier ones; caradel's --lexicon, $CARADEL_LEXICON and
** analyse --explain.
*/
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/engine_fixture.h"

namespace {

// Each test writes lexicon files to a scratch directory, changes the user lexicon of engine_ and
// reads the effect back by two routes: pron for one word alone, analysed for running text. Most
// tests take the answers first and compare them after the change, so the checks do not depend on
// what the voice itself says for a word.
class UserLexiconTest : public EngineTest {
 protected:
  // Binary mode keeps "\r\n" and bytes such as 0xFF exactly as the test wrote them. The temporary
  // stream closes at the end of its statement, so the text is on disk before the path is returned.
  // Writing a name again replaces its earlier text.
  std::string file(const std::string &name, const std::string &text) {
    std::ofstream(scratch_.path(name), std::ios::binary) << text;
    return scratch_.path(name);
  }
  // A failed call is recorded with EXPECT and the test goes on, because GoogleTest's ASSERT macros
  // cannot be used in a function that returns a value.
  std::string pron(const std::string &word) {
    std::string phones, error;
    EXPECT_TRUE(engine_pronounce(engine_, word, &phones, &error)) << error;
    return phones;
  }
  /* The phones of every word the text is analysed into, a word a line,
  ** each line after a newline. */
  std::string analysed(const std::string &utf8) {
    EngineText text;
    std::string error, notes;
    EXPECT_TRUE(engine_read_text(utf8, {}, &text, &error, &notes)) << error;
    std::string out;
    for (const EnginePhrase &p : engine_analyse(engine_, text).phrases)
      for (const EngineWord &w : p.words) {
        // The newline before the word and the colon after it make "\nci:" a key that cannot match
        // the tail of a longer word.
        out += "\n" + w.word + ":";
        for (const EngineSyllable &s : w.syllables)
          for (const std::string &ph : s.phones) out += " " + ph;
      }
    // The closing newline ends the last word's line too, so a search for a whole line up to its
    // "\n" works for every word.
    return out + "\n";
  }

  ScratchDir scratch_;
};

/* Every change of the user lexicon empties the engine's cache of the
** voice's readings; the analysis is the same from a cold or a warm cache. */
TEST_F(UserLexiconTest, ChangingItEmptiesTheWordCache) {
  const std::string before = analysed("Cath, ci a caradel.");
  std::string error;
  // The changes run in this order on one engine. The clear must stay last, since the comparisons
  // after the loop need the added words gone again.
  struct Case {
    const char *what;
    std::function<bool()> change;
  } const cases[] = {
      {"add", [&] { return engine_add_lexicon(engine_, {{"ci", "k iy1"}}, EngineAlphabet::kXkavro, "test", &error); }},
      {"load", [&] { return engine_load_lexicon(engine_, file("l.txt", "cath\tm aa1 th\n"), &error); }},
      {"clear", [&] {
         engine_clear_user_lexicon(engine_);
         return true;
       }},
  };
  for (const Case &c : cases) {
    analysed("Cath, ci a caradel.");
    // Without this check an empty cache would let the test for 0 below pass although the change
    // had emptied nothing.
    ASSERT_GT(engine_->words.size(), 0u) << c.what;
    ASSERT_TRUE(c.change()) << c.what << ": " << error;
    EXPECT_EQ(engine_->words.size(), 0u) << c.what;
  }
  // The clear has just emptied the cache, so this call starts cold; the identical call after it
  // runs on the readings this one left.
  EXPECT_EQ(analysed("Cath, ci a caradel."), before);
  EXPECT_EQ(analysed("Cath, ci a caradel."), before);
}

TEST_F(UserLexiconTest, ItsWordsComeBeforeTheVoicesInBothAlphabets) {
  const std::string cath = pron("cath"), ci = pron("ci"), caradel = pron("caradel");
  const std::string before = analysed("Cath, ci a caradel.");
  // The x-sampa case also ends a line in "\r\n" and writes CARADEL in capitals, so the loader has
  // to drop the carriage return and fold the case. A null caradel means the file does not list the
  // word and the voice's own answer must remain.
  struct Case {
    const char *name, *text;
    const char *cath, *caradel; /* what the lexicon makes of them */
  } const cases[] = {
      {"x-kavro by default", "Cath\tm aa1 th\ncaradel\tk aa1 r\n", "m aa1 th", "k aa1 r"},
      {"x-kavro named", "# alphabet: x-kavro\n# a comment\n\ncath\tm - aa1 th\n", "m - aa1 th", nullptr},
      {"x-sampa", "# alphabet: x-sampa\ncath\tmA:T\r\nCARADEL\tkA:r\n", "m aa th", "k aa r"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Entries of the case before would otherwise stay: the second file does not list caradel,
    // which would still answer "k aa1 r" from the first.
    engine_clear_user_lexicon(engine_);
    std::string error;
    ASSERT_TRUE(engine_load_lexicon(engine_, file("lexicon.txt", k.text), &error)) << error;
    EXPECT_EQ(pron("cath"), k.cath);
    EXPECT_EQ(pron("Cath"), k.cath);
    EXPECT_EQ(pron("caradel"), k.caradel != nullptr ? k.caradel : caradel);
    EXPECT_EQ(pron("ci"), ci);
    std::string want = "\ncath:";
    // Turns the expected pronunciation into the form analysed gives: "m - aa1 th" loses the
    // syllable mark and the stress digit and becomes "\ncath: m aa th". A token is never empty,
    // since each pass starts on a character that is not a space, so back() is valid.
    for (const char *p = k.cath; *p != '\0';) { /* the phones without marks and digits */
      std::string token;
      while (*p != '\0' && *p != ' ') token += *p++;
      while (*p == ' ') ++p;
      if (token == "-") continue;
      if (token.back() == '1') token.pop_back();
      want += " " + token;
    }
    const std::string now = analysed("Cath, ci a caradel.");
    // The newline added to want makes the match cover the whole line, so extra phones after the
    // expected ones fail.
    EXPECT_NE(now.find(want + "\n"), std::string::npos) << now;
    // Cuts out one word's line. The search for its end starts at at + 1 because the character at
    // at is itself a newline. A word that is absent gives an empty string.
    auto line = [](const std::string &all, const char *word) {
      const std::size_t at = all.find(std::string("\n") + word + ":");
      return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at + 1) - at);
    };
    EXPECT_EQ(line(now, "ci"), line(before, "ci"));
    // Two absent lines would compare equal as empty strings, so the line must also be there.
    EXPECT_NE(line(now, "ci"), "");
  }
  engine_clear_user_lexicon(engine_);
  EXPECT_EQ(pron("cath"), cath);
  EXPECT_EQ(analysed("Cath, ci a caradel."), before);
}

TEST_F(UserLexiconTest, EveryBadLineIsRefusedWithItsPlace) {
  struct Case {
    const char *text, *why; /* the refusal after "FILE:" */
  } const cases[] = {
      {"cath\tk aa1 th\nci k iy1\n", "2: no tab"},
      {"\tk aa1 th\n", "1: no word before the tab"},
      {"# alphabet: x-kavro\ncaf\xC5\x82\tk aa1 th\n", "2: the word: the voice's text cannot hold U+0142"},
      {"caf\xFF\tk aa1 th\n", "1: the word: not UTF-8"},
      {"bore da\tb oh r eh\n", "1: the word: the voice reads it as 2 words"},
      {"cath\tk zz th\n", "1: the pronunciation \"k zz th\": \"zz\" is no phone of the voice"},
      {"cath\tk1 aa th\n", "1: the pronunciation \"k1 aa th\": \"k1\": a stress digit goes on a vowel"},
      {"cath\t - \n", "1: the pronunciation \"-\": no phones"},
      {"# alphabet: x-sampa\ncath\t!!\n", "2: the pronunciation \"!!\": no phones"},
      {"# alphabet: ipa\n", "1: unknown alphabet \"ipa\""},
      {"cath\tk aa1 th\n# alphabet: x-sampa\n", "2: the alphabet line must come before the entries"},
      {"cath\tk aa1 th\n\nCath\tm aa1 th\n", "3: \"cath\" is listed twice (first on line 1)"},
  };
  const std::string good = pron("cath");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    const std::string path = file("bad.txt", k.text);
    std::string error;
    EXPECT_FALSE(engine_load_lexicon(engine_, path, &error));
    // rfind with position 0 matches only at the start of the message, so a case may leave out the
    // end of a longer refusal.
    EXPECT_EQ(error.rfind(path + ":" + k.why, 0), 0u) << error;
    EXPECT_EQ(pron("cath"), good) << "a refused file added its good lines";
  }
  std::string error;
  EXPECT_FALSE(engine_load_lexicon(engine_, scratch_.path("none.txt"), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(UserLexiconTest, LaterEntriesWin) {
  std::string error;
  ASSERT_TRUE(engine_load_lexicon(engine_, file("a.txt", "cath\tm aa1 th\nci\tm iy1\n"), &error)) << error;
  // The second file lists only cath, so its entry replaces that word while ci keeps its reading
  // from a.txt. Loading adds to the lexicon word by word and does not replace it whole.
  ASSERT_TRUE(engine_load_lexicon(engine_, file("b.txt", "# alphabet: x-sampa\ncath\tpA:T\n"), &error)) << error;
  EXPECT_EQ(pron("cath"), "p aa th");
  EXPECT_EQ(pron("ci"), "m iy1");
  ASSERT_TRUE(engine_add_lexicon(engine_, {{"Ci", "s iy1"}}, EngineAlphabet::kXkavro, "request", &error)) << error;
  EXPECT_EQ(pron("ci"), "s iy1");
  std::string phones, source;
  ASSERT_TRUE(engine_explain(engine_, "cath", &phones, &source, &error)) << error;
  EXPECT_EQ(source, "user lexicon (" + scratch_.path("b.txt") + ":2)");
  // The good pair comes first on purpose: a set applied pair by pair would already have changed ci
  // before "zz" was refused.
  EXPECT_FALSE(engine_add_lexicon(engine_, {{"ci", "m iy1"}, {"cath", "zz"}}, EngineAlphabet::kXkavro, "request",
                                  &error));
  EXPECT_EQ(error, "request: \"cath\": the pronunciation \"zz\": \"zz\" is no phone of the voice");
  EXPECT_EQ(pron("ci"), "s iy1") << "a refused set added its good pairs";
}

// env is a shell assignment in front of the command, so it holds for this one run. Standard error
// is joined to the output, which lets a test look for refusals in the same text as results.
CommandResult caradel(const std::string &env, const std::string &args) {
  return run_command(env + " '" CARADEL_CLI_PATH "' --plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
                     "' " + args + " 2>&1");
}

TEST_F(UserLexiconTest, CommandLineOptionsAndExplain) {
  // The valid files give cath a different first phone, m here, p in one.txt and b in two.txt, so
  // the output tells which file won.
  const std::string env = file("env.txt", "cath\tm aa1 th\nci\tm iy1\n");
  const std::string one = file("one.txt", "# fixes\ncath\tp aa1 th\n");
  const std::string two = file("two.txt", "cath\tb aa1 th\n");
  const std::string bad = file("bad.txt", "cath k aa1 th\n");
  // Setting the variable here keeps a value from the environment the tests run in out of the
  // command.
  const std::string no_env = "CARADEL_LEXICON=";
  const std::string with_env = "CARADEL_LEXICON='" + env + "'";
  // The environment's file comes first and the --lexicon files follow in order: with env.txt and
  // one.txt, cath is "p aa1 th" from the option while ci is still "m iy1" from the environment.
  // The status is 1 for a refused lexicon and 2 for an option without its argument.
  struct Case {
    std::string env, args;
    int status;
    std::vector<std::string> lines; /* each in the output */
  } const cases[] = {
      {no_env, "pron --lexicon '" + one + "' cath", 0, {"cath  p aa1 th"}},
      {no_env, "pron --lexicon '" + one + "' --lexicon '" + two + "' cath", 0, {"cath  b aa1 th"}},
      {with_env, "pron cath ci", 0, {"cath  m aa1 th", "ci    m iy1"}},
      {with_env, "pron --lexicon '" + one + "' cath ci", 0, {"cath  p aa1 th", "ci    m iy1"}},
      {with_env, "analyse --lexicon '" + one + "' Cath", 0, {"cath  content  ˈp aa th"}},
      {no_env, "analyse --lexicon '" + one + "' --explain cath caradel ci", 0,
       {"cath     p aa1 th               user lexicon (" + one + ":2)", "caradel  k ah - r aa1 - d eh l  voice lexicon",
        "the voice"}},
      {no_env, "pron --lexicon '" + bad + "' cath", 1, {"caradel: " + bad + ":1: no tab"}},
      {"CARADEL_LEXICON='" + bad + "'", "pron cath", 1, {"caradel: " + bad + ":1: no tab"}},
      {no_env, "say --lexicon", 2, {"--lexicon needs a FILE"}},
      {no_env, "analyse --explain", 2, {"--explain needs a WORD"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.args);
    CommandResult r = caradel(k.env, k.args);
    EXPECT_EQ(r.status, k.status) << r.output;
    // Each text is looked for anywhere in the output; their order is not checked.
    for (const std::string &line : k.lines)
      EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
}

}  // namespace
