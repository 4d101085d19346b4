/*
** The caradel command line: help from the command table, errors with their
** exit codes, the settings listing of `caradel info`, and the words,
** analyse, pron and xsampa commands.
*/
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/files.h"

namespace {

CommandResult caradel(const std::string &args) {
  return run_command(std::string("'") + CARADEL_CLI_PATH + "' " + args);
}

TEST(Cli, InfoListsTheSettingsNewestFirst) {
  CommandResult r = caradel("--plugin '" CARADEL_PLUGIN_PATH "' info");
  ASSERT_EQ(r.status, 0) << r.output;
  const char *order[] = {"eng_version", "phrasesylendtone_func", "xkavro_to_xsampa_rules",
                         "xsampa_to_xkavro_func", "wordtosegments_func", "tokentowords_func",
                         "text_singlecharsymbols", "text_prepunctuation", "text_postpunctuation",
                         "text_whitespace", "silence", "phoneset", "language_name", "encoding",
                         "voice_age", "voice_gender", "voice_name", "language_code", "viterbi_beam",
                         "diphone_graph_func", "diphonedb", "sample_rate", "zdur_cart", "duration_func",
                         "duration_stretch", "vox_lexicon", "checksum", "name"};
  std::size_t at = r.output.find("settings (28):");
  ASSERT_NE(at, std::string::npos) << r.output;
  for (const char *name : order) {
    std::size_t next = r.output.find(std::string(" ") + name + " ", at);
    ASSERT_NE(next, std::string::npos) << name << " missing or out of order:\n" << r.output;
    at = next;
  }
  /* A row: its number, the name, the kind and the value, in columns. */
  auto has_row = [&r](const std::string &name, const std::string &kind, const std::string &value) {
    std::istringstream rows(r.output);
    for (std::string line; std::getline(rows, line);) {
      std::istringstream cols(line);
      std::string number, n, k, v;
      if (cols >> number >> n >> k && std::getline(cols >> std::ws, v) && n == name && k == kind &&
          v == value)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has_row("viterbi_beam", "int", "50")) << r.output;
  EXPECT_TRUE(has_row("name", "string", "\"vox_cy_caradel\"")) << r.output;
  EXPECT_NE(r.output.find("feature functions ("), std::string::npos) << r.output;
}

/* Every token on its own line with the words the voice reads it as. */
TEST(Cli, WordsReadsEachToken) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  struct Case {
    const char *name, *args, *want;
  } const cases[] = {
      {"arguments", "words '\xc2\xa3" "25,' am 3:15",
       "\xc2\xa3" "25,  pum punt ar hugain\n"
       "am    am\n"
       "3:15  chwarter wedi tri\n"},
      {"standard input", "words < /dev/null", ""},
      {"ssml", "words '<speak><say-as interpret-as=\"digits\">123</say-as> 5</speak>'",
       "123  un dau tri\n5    pump\n"},
      {"forced plain", "words --plain '<speak>'", "<speak>  "},
      {"not spoken", "words 03/xx/2000", "03/xx/2000  (not spoken)\n"},
  };
  for (const Case &c : cases) {
    CommandResult r = caradel(voice + c.args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.rfind(c.want, 0), 0u) << c.name << "\n" << r.output;
  }
  CommandResult bad = caradel(voice + "words 'ć'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("U+0107"), std::string::npos) << bad.output;
  CommandResult replaced = caradel(voice + "words --replace '?' 'ć'");
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  EXPECT_NE(replaced.output.find("replaced"), std::string::npos) << replaced.output;
}

/* The analysis as a person reads it: phrases with break and tone, words
** with their token and part of speech, syllables with stress, pauses. */
TEST(Cli, AnalyseShowsPhrasesWordsSyllablesAndPauses) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  CommandResult r = caradel(voice + "analyse 'Nos da, cariad. Pwy?'");
  EXPECT_EQ(r.status, 0) << r.output;
  /* Every time is a number of seconds to the millisecond (T); the times
  ** themselves come from the trained duration tree. */
  const std::string T = "[0-9]+\\.[0-9]{3}";
  const std::string pad(28, ' ');
  const std::regex want("pau  " + T + "\n"
                        "phrase 1  B  tone L\\*\n"
                        "  Nos      nos     content  \xcb\x88n oo s\n" +
                        pad + "n " + T + "  oo " + T + "  s " + T + "\n"
                        "  da,      da      content  \xcb\x88" "d aa \\[L\\*\\]\n" +
                        pad + "d " + T + "  aa " + T + "\n"
                        "phrase 2  BB  tone L\n"
                        "  cariad\\.  cariad  content  \xcb\x88k ah r - j ah d \\[L\\]\n" +
                        pad + "k " + T + "  ah " + T + "  r " + T + "  j " + T + "  ah " + T + "  d " + T + "\n"
                        "pau  " + T + "\n"
                        "phrase 3  BB  tone L\n"
                        "  Pwy\\?     pwy     wp       \xcb\x88p uy \\[L\\]\n" +
                        pad + "p " + T + "  uy " + T + "\n"
                        "pau  " + T + "\n");
  EXPECT_TRUE(std::regex_match(r.output, want)) << r.output;
  CommandResult empty = caradel(voice + "analyse --json < /dev/null");
  EXPECT_EQ(empty.status, 0) << empty.output;
  EXPECT_EQ(empty.output, "{\n  \"phrases\": [],\n  \"segments\": []\n}\n");
}

/* caradel analyse --json on the sentences of tests/data/analyse, byte for
** byte against the reviewed output beside each. */
TEST(Cli, AnalyseJsonMatchesTheReviewedOutput) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  const std::string dir = CARADEL_SOURCE_DIR "/tests/data/analyse/";
  for (const char *name : {"statement", "yes_no_question", "wh_question", "alternative_question",
                           "numbers_and_money"}) {
    std::ifstream in(dir + name + ".json", std::ios::binary);
    ASSERT_TRUE(in) << dir + name + ".json";
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CommandResult r = caradel(voice + "analyse --json < '" + dir + name + ".txt'");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
    EXPECT_EQ(r.output, want) << name;
  }
}

/* Pronunciations through the voice's published function, and X-SAMPA. */
TEST(Cli, PronAndXsampa) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  struct Case {
    const char *name, *args, *want;
  } const cases[] = {
      {"lexicon and rules", "pron caerdydd nos cas\xc3\xa1u",
       "caerdydd  k aay r - d iy1 dh\n"
       "nos       n oo1 s\n"
       "cas\xc3\xa1u     k ah s - ay1\n"},
      {"nothing", "pron 123", "123  (nothing)\n"},
      {"xsampa", "xsampa '\"kUm'", "k uh1 m\n"},
  };
  for (const Case &c : cases) {
    CommandResult r = caradel(voice + c.args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output, c.want) << c.name;
  }
}

/* The command list, `help COMMAND` and `COMMAND --help` all show the one
** table: every command listed, each with its own usage both ways. */
TEST(Cli, HelpComesFromTheCommandTable) {
  CommandResult list = caradel("--help");
  ASSERT_EQ(list.status, 0) << list.output;
  for (const char *name : {"info", "words", "analyse", "pron", "xsampa", "help"}) {
    EXPECT_NE(list.output.find(std::string("\n  ") + name + " "), std::string::npos) << name << "\n" << list.output;
    CommandResult help = caradel(std::string("help ") + name);
    CommandResult own = caradel(std::string(name) + " --help");
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(own.status, 0) << name;
    EXPECT_EQ(help.output.rfind(std::string("usage: caradel ") + name, 0), 0u) << name << "\n" << help.output;
    EXPECT_EQ(own.output, help.output) << name;
  }
}

TEST(Cli, ExitCodesAndMessages) {
  struct {
    const char *name, *args;
    int status;
    const char *says;
  } const cases[] = {
      {"help", "--help", 0, "usage: caradel"},
      {"info help", "info --help", 0, "usage: caradel info"},
      {"help command", "help info", 0, "usage: caradel info"},
      {"no command", "", 2, "usage: caradel"},
      {"unknown command", "frobnicate", 2, "no such command: frobnicate"},
      {"unknown option", "--frob info", 2, "unknown option --frob"},
      {"missing plug-in", "--plugin /nonexistent/libx.so info", 1, "cannot load voice plug-in"},
      {"info too many", "--plugin '" CARADEL_PLUGIN_PATH "' info a b", 2, "at most one"},
      {"no database", "--plugin '" CARADEL_PLUGIN_PATH "' info /nonexistent", 1,
       "cannot open or incorrect file `/nonexistent'"},
      {"voice option", "--plugin '" CARADEL_PLUGIN_PATH "' --voice /nonexistent info", 1,
       "could not be registered from /nonexistent"},
      {"pron without words", "pron", 2, "pron needs a WORD"},
      {"pron bad option", "pron --frob x", 2, "unknown option --frob"},
      {"pron not encodable", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' pron 'ć'", 1,
       "cannot hold U+0107"},
      {"pron trace", "pron --trace nos", 2, "caradel-rules pron --trace"},
      {"pron score", "pron --score /nonexistent", 2, "caradel-rules score FILE"},
      {"xsampa nothing", "xsampa", 2, "xsampa needs a TRANSCRIPTION"},
      {"pron help", "help pron", 0, "usage: caradel pron"},
      {"analyse help", "help analyse", 0, "usage: caradel analyse"},
      {"analyse --help", "analyse --json --help", 0, "usage: caradel analyse"},
      {"analyse bad option", "analyse --frob x", 2, "unknown option --frob"},
      {"analyse no replacement", "analyse --replace", 2, "--replace needs one ASCII character"},
      {"analyse not UTF-8", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' analyse '\xff'", 1,
       "not valid UTF-8"},
      {"analyse not encodable", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
       "' analyse --json 'nos \xc4\x87'", 1, "U+0107"},
  };
  for (const auto &c : cases) {
    CommandResult r = caradel(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
  }
}

}  // namespace
