/*
** caradel-rules: pronunciations with their source and the rule passes,
** the scoring of a word list, and its help and errors; its pronunciations
** against the plug-in's through caradel pron.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/files.h"

namespace {

// Runs the caradel-rules executable as a child process and checks its exit status and text, so the
// tests depend on what a user sees rather than on internal functions. Each test passes an argument
// string through this helper, which quotes only the tool's path and leaves the arguments to carry
// their own quotes. Tests that need input files write them to the temporary directory, close them
// before the tool starts, and remove them at the end.
CommandResult rules(const std::string &args) {
  return run_command(std::string("'") + CARADEL_RULES_TOOL + "' " + args);
}

// Output is compared whole, so spacing, line order and final newlines count. In the caerdydd trace
// the lexicon stresses the second syllable (iy1) while the rules stress the first (aay1), which
// shows the printed result comes from the lexicon.
TEST(RulesTool, PronShowsThePhonesAndTheirSource) {
  struct Case {
    const char *name, *args, *want;
  } const cases[] = {
      {"both sources", "pron caerdydd nos",
       "caerdydd  k aay r - d iy1 dh  (lexicon: manual)\n"
       "nos       n oo1 s  (rules)\n"},
      {"trace", "pron --trace cas\xc3\xa1u",
       "cas\xc3\xa1u  k ah s - ay1  (rules)\n"
       "    spelling  #casa/u#\n"
       "    stress    #casAU#\n"
       "    phones    k|ah|s|ay1|\n"},
      {"trace of a lexicon word", "pron --trace caerdydd",
       "caerdydd  k aay r - d iy1 dh  (lexicon: manual)\n"
       "    spelling  #caerdydd#\n"
       "    stress    #cAErdydd#\n"
       "    phones    k|aay1|r|d|ih|dh|\n"
       "    (the lexicon entry is used; the rules are shown for comparison)\n"},
      {"nothing", "pron 123", "123  (nothing)  (rules)\n"},
      {"a derived mutated form", "pron nghaerdydd", "nghaerdydd  ng hh aay r - d iy1 dh  (lexicon: mutation)\n"},
  };
  for (const Case &c : cases) {
    CommandResult r = rules(c.args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output, c.want) << c.name;
  }
}

/* The tool reads the language's tables; the plug-in publishes the same
** pronunciations through its word function. */
TEST(RulesTool, PronAgreesWithThePlugin) {
  const std::string words = "caerdydd nos cas\xc3\xa1u \xc5\xb5yr llanelli 123";
  CommandResult ours = rules("pron " + words);
  // The path macros must be string literals, because they are joined to the neighbouring text by
  // literal concatenation.
  CommandResult voice = run_command(std::string("'") + CARADEL_CLI_PATH + "' --plugin '" CARADEL_PLUGIN_PATH
                                    "' --voice '" CARADEL_VOICE_DIR "' pron " + words);
  ASSERT_EQ(ours.status, 0) << ours.output;
  ASSERT_EQ(voice.status, 0) << voice.output;
  std::string stripped;
  for (std::size_t at = 0, end; (end = ours.output.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = ours.output.substr(at, end - at);
    // Searching from the right drops only the source note, which the plug-in does not print: "123
    // (nothing)  (rules)" becomes "123  (nothing)". A search from the left would lose "(nothing)"
    // too.
    stripped += line.substr(0, line.rfind("  (")) + "\n";
  }
  EXPECT_EQ(stripped, voice.output);
}

/* A scored list: one word right, one the voice stresses and says
** otherwise, one it says otherwise. */
TEST(RulesTool, ScoresAWordList) {
  const std::string list = testing::TempDir() + "rules_words.txt";
  FILE *f = std::fopen(list.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // nos and cath are the two mono words: both have the right stress (2 of 2) but only nos the
  // right phones (1 of 2). Adding cadair, wrong in both, gives 2 of 3 and 1 of 3. The # line is
  // not counted.
  std::fputs("# word\tphones\ttag\nnos\tn oo1 s\tmono\ncadair\tk ah - d ay1 r\tpenult\n"
             "cath\tk ah1 th\tmono\n", f);
  std::fclose(f);
  CommandResult r = rules("score '" + list + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("mono                2       2 100.0%       1  50.0%"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("all                 3       2  66.7%       1  33.3%"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("cadair\tpenult\tstress+phones"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("cath\tmono\tphones"), std::string::npos) << r.output;
  std::remove(list.c_str());
}

/* The lexicon listing: entries with source and origin; the redundant ones
** are listed entries the rules say alike (caerdydd they do not). */
TEST(RulesTool, ListsTheLexicon) {
  CommandResult all = rules("lexicon");
  ASSERT_EQ(all.status, 0) << all.output;
  // The leading newline ties the match to the start of a line, and stopping at the colon leaves
  // the position in the source file free to change.
  EXPECT_NE(all.output.find("\ncaerdydd\tk aay r - d iy1 dh\tmanual\tmanual.txt:"), std::string::npos) << all.output;
  EXPECT_NE(all.output.find("\nnghaerdydd\tng hh aay r - d iy1 dh\tmutation\tnasal of caerdydd (manual.txt:"),
            std::string::npos)
      << all.output;
  CommandResult redundant = rules("lexicon --redundant");
  ASSERT_EQ(redundant.status, 0) << redundant.output;
  std::size_t lines = 0;
  for (std::size_t at = 0, end; (end = redundant.output.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    // The newline is kept so that a redundant entry must match the full listing through to the end
    // of its line.
    const std::string line = redundant.output.substr(at, end - at + 1);
    EXPECT_NE(all.output.find(line), std::string::npos) << line;
  }
  // The tab limits the search to the word column; an origin such as "nasal of caerdydd (" has a
  // space there.
  EXPECT_EQ(redundant.output.find("caerdydd\t"), std::string::npos);
  CommandResult summary = rules("lexicon --redundant --summary");
  // rfind from position 0 can match only at the start, so this checks that the summary opens with
  // the number of lines just counted.
  EXPECT_EQ(summary.output.rfind("lexicon: " + std::to_string(lines) + " of ", 0), 0u) << summary.output;
  EXPECT_NE(summary.output.find(" language entries say what the rules say"), std::string::npos) << summary.output;
}

TEST(RulesTool, ExitCodesAndMessages) {
  const std::string bad_line = testing::TempDir() + "rules_bad_line.txt";
  const std::string bad_word = testing::TempDir() + "rules_bad_word.txt";
  FILE *f = std::fopen(bad_line.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The faulty entry comes second, so the expected ":2:" shows that comment lines count in the
  // numbering.
  std::fputs("# a list\nnos n oo1 s\n", f);
  std::fclose(f);
  f = std::fopen(bad_word.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // These two bytes are UTF-8 for U+0107, the code point the error must name.
  std::fputs("\xc4\x87\tk\tx\n", f);
  std::fclose(f);
  struct {
    const char *name;
    std::string args;
    int status;
    const char *says;
  } const cases[] = {
      {"help", "--help", 0, "usage: caradel-rules"},
      {"help command", "help score", 0, "usage: caradel-rules score"},
      {"command help", "pron --trace --help", 0, "usage: caradel-rules pron"},
      {"no command", "", 2, "usage: caradel-rules"},
      {"unknown command", "frobnicate", 2, "no such command: frobnicate"},
      {"pron without words", "pron --trace", 2, "pron needs a WORD"},
      {"pron bad option", "pron --frob x", 2, "unknown option --frob"},
      {"pron not encodable", "pron 'ć'", 1, "cannot hold U+0107"},
      {"score without a list", "score", 2, "score needs one FILE"},
      {"score no list", "score /nonexistent", 1, "cannot read /nonexistent"},
      {"score line without tabs", "score '" + bad_line + "'", 1, ":2: expected word<TAB>phones"},
      {"lexicon bad option", "lexicon --frob", 2, "unknown argument --frob"},
      {"score not encodable", "score '" + bad_word + "'", 1, ":1: \"\xc4\x87\": the voice's text cannot hold U+0107"},
  };
  for (const auto &c : cases) {
    CommandResult r = rules(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    // Only a fragment is sought, since the messages may also hold temporary paths that differ
    // between machines.
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
  }
  std::remove(bad_line.c_str());
  std::remove(bad_word.c_str());
}

}  // namespace
