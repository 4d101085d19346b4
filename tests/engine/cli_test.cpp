/*
** The caradel command line: help from the command table, errors with their
** exit codes, the settings listing of `caradel info`, and the words,
** analyse, say, pron and xsampa commands.
*/
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// The program path is wrapped in single quotes and the arguments are appended as they stand, so a
// case can carry its own shell quoting, redirections and command substitutions. The text a case
// looks for may come from standard error as well, since the captured output joins both streams.
CommandResult caradel(const std::string &args) {
  return run_command(std::string("'") + CARADEL_CLI_PATH + "' " + args);
}

TEST(Cli, InfoListsTheSettingsNewestFirst) {
  /* The voice directory from the environment: the development voice, which
  ** ../voice beside the program is not. */
  CommandResult r = run_command("CARADEL_VOICE_DIR='" CARADEL_VOICE_DIR "' '" CARADEL_CLI_PATH "' --plugin '"
                                CARADEL_PLUGIN_PATH "' info");
  ASSERT_EQ(r.status, 0) << r.output;
  // The whole expected order, 28 names, the same number as the heading looked for below. A setting
  // added to the voice has to go into this list at its place and into the count, or the heading is
  // not found.
  const char *order[] = {"eng_version", "phrasesylendtone_func", "xkavro_to_xsampa_rules",
                         "xsampa_to_xkavro_func", "wordtosegments_func", "tokentowords_func",
                         "text_singlecharsymbols", "text_prepunctuation", "text_postpunctuation",
                         "text_whitespace", "silence", "phoneset", "language_name", "encoding",
                         "voice_age", "voice_gender", "voice_name", "language_code", "viterbi_beam",
                         "diphone_graph_func", "diphonedb", "sample_rate", "zdur_cart", "duration_func",
                         "duration_stretch", "vox_lexicon", "checksum", "name"};
  // The search for names starts at the heading, so text printed above it cannot satisfy one of
  // them.
  std::size_t at = r.output.find("settings (28):");
  ASSERT_NE(at, std::string::npos) << r.output;
  for (const char *name : order) {
    // The spaces on both sides keep `name` from matching inside `voice_name` or `language_name`.
    // Starting at the previous match makes this a test of order too: a name listed above its
    // predecessor is not found from there on and gives npos.
    std::size_t next = r.output.find(std::string(" ") + name + " ", at);
    ASSERT_NE(next, std::string::npos) << name << " missing or out of order:\n" << r.output;
    at = next;
  }
  /* A row: its number, the name, the kind and the value, in columns. */
  auto has_row = [&r](const std::string &name, const std::string &kind, const std::string &value) {
    // Splits the output into lines and looks for one that has the three given columns, whatever
    // its number is. The padding between columns does not matter, so a longer setting name that
    // widens the table breaks nothing here.
    std::istringstream rows(r.output);
    for (std::string line; std::getline(rows, line);) {
      std::istringstream cols(line);
      std::string number, n, k, v;
      // The first three columns end at white space, but the value is the rest of the line, so a
      // value with spaces stays whole. std::ws drops the padding ahead of it. A row with no value
      // makes getline fail and does not match.
      if (cols >> number >> n >> k && std::getline(cols >> std::ws, v) && n == name && k == kind &&
          v == value)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has_row("viterbi_beam", "int", "50")) << r.output;
  // A string value is listed inside double quotes, which is why the expected text carries its own
  // pair while the int above has none.
  EXPECT_TRUE(has_row("name", "string", "\"vox_cy_caradel\"")) << r.output;
  EXPECT_NE(r.output.find("feature functions ("), std::string::npos) << r.output;
}

/* Every token on its own line with the words the voice reads it as. */
TEST(Cli, WordsReadsEachToken) {
  // The options that choose the plug-in and the voice stand before the command name. The trailing
  // space lets a case append its command directly.
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  // The tokens are padded to the widest one plus two spaces, measured in characters: the pound
  // sign takes two bytes, yet `£25,` counts as four, the same as `3:15`, and `am` gets four
  // spaces. The literal is split after \xa3 because a hex escape would otherwise take in the
  // digits 25.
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
    // rfind with position 0 tests for a prefix, so output after the expected text is accepted. For
    // `<speak>` read as plain text this leaves the spoken words open; for empty input the expected
    // prefix is empty and the exit status is what counts.
    EXPECT_EQ(r.output.rfind(c.want, 0), 0u) << c.name << "\n" << r.output;
  }
  // U+0107 is not in ISO-8859-14, the voice's character set. With --strict that ends the command
  // with status 1 and a message naming the character, where the run without it further down goes
  // on.
  CommandResult bad = caradel(voice + "words --strict 'ć'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("U+0107"), std::string::npos) << bad.output;
  // The snowman, U+2603, becomes a question mark. The command succeeds, but the substitution still
  // has to be mentioned in the output.
  CommandResult replaced = caradel(voice + "words --replace '?' '\xE2\x98\x83'");
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  EXPECT_NE(replaced.output.find("replaced"), std::string::npos) << replaced.output;
}

/* Text as people write it: typographic characters folded, one with no
** reading skipped with a warning, quotes and brackets neither read nor
** lost for phrasing; an escape sequence is not echoed raw. */
TEST(Cli, EverydayTextIsReadNotRefused) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  // The emoji stands at column 18 counted in characters: the opening quote is 1, `Diolch,` is 2 to
  // 8, the closing quote 9, a space 10, `meddai` 11 to 16, a space 17. Counted in bytes it would
  // be 22, as each curly quote takes three. The literal breaks before `Diolch` because D is a hex
  // digit and would join the escape.
  CommandResult r = caradel(voice + "words '\xE2\x80\x9C" "Diolch,\xE2\x80\x9D meddai \xF0\x9F\x98\x80 hi (yn dawel).'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("caradel: U+1F600 '\xF0\x9F\x98\x80' at line 1, column 18 skipped: it has no reading"),
            std::string::npos)
      << r.output;
  // Each pattern is a full row, from the newline before it to the one after, with any amount of
  // padding between the columns. The token column shows the curly quotes already folded to ASCII
  // ones, while the word column holds the bare word without quotes, brackets or stops.
  for (const char *row : {"\n\"Diolch,\" +diolch\n", "\nhi +hi\n", "\n\\(yn +yn\n", "\ndawel\\)\\. +dawel\n"})
    EXPECT_TRUE(std::regex_search(r.output, std::regex(row))) << row << "\n" << r.output;
  // The Welsh word for a quotation would appear here if a quote mark were spoken as a word.
  EXPECT_EQ(r.output.find("dyfyniad"), std::string::npos) << r.output;
  CommandResult phrases = caradel(voice + "analyse '\"Diolch,\" meddai hi.'");
  EXPECT_NE(phrases.output.find("phrase 1  B"), std::string::npos) << phrases.output;
  // The shell's printf turns \033 into a real ESC byte, so the program receives a colour sequence
  // inside the word. The output must hold no such byte, which a terminal would obey, but the four
  // visible characters \x1B in its place.
  CommandResult escape = caradel(voice + "pron \"$(printf '\\033[31mcoch')\"");
  EXPECT_EQ(escape.output.find('\x1B'), std::string::npos) << escape.output;
  EXPECT_NE(escape.output.find("\\x1B[31mcoch"), std::string::npos) << escape.output;
}

/* Standard streams that fail: a closed or full output and a closed or
** unreadable input are errors, never an empty success. */
TEST(Cli, StreamFailuresAreReported) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  // `>&-` and `<&-` start the program with that stream closed. /dev/full can be opened like a file
  // but fails on writing with the system's message for a full disk, so the error shows up when
  // buffered output is written out. Opening a directory for input also succeeds, and the failure
  // comes with the first read.
  struct Case {
    const char *name, *args;
    const char *says;
  } const cases[] = {
      {"closed output", "words nos >&-", "cannot write standard output: it is closed"},
      {"full disk", "analyse 'Nos da.' > /dev/full", "cannot write standard output: No space left on device"},
      {"full disk, JSON", "analyse --json 'Nos da.' > /dev/full", "cannot write standard output: No space"},
      {"help to a full disk", "help words > /dev/full", "cannot write standard output"},
      {"closed input", "words <&-", "cannot read standard input: it is closed"},
      {"a directory as input", "analyse < /", "cannot read standard input: Is a directory"},
  };
  for (const Case &c : cases) {
    /* In a subshell, so that its standard error reaches us whatever
    ** becomes of its standard output. */
    CommandResult r = run_command(std::string("('") + CARADEL_CLI_PATH + "' " + voice + c.args + ")");
    // Status 1 is the code for work that failed, apart from the 2 given for a wrong command line.
    // A zero here would tell a script that its truncated or empty result is complete.
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
  }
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
  // The phone times are set under the syllable column. For the first two phrases that is 28: an
  // indent of 2, 9 for `cariad.` and its gap, 8 for `cariad` and 9 for `content`. Phrase 3 has
  // narrower columns of its own, 2 + 6 + 5 + 4, which gives the 17 used there.
  const std::string pad(28, ' ');
  // The stress mark before a syllable is U+02C8, the bytes cb 88, and the literal is split where a
  // d follows because d is a hex digit. Brackets after a syllable repeat the tone it carries. The
  // comma gives a B break with no pau line after it, while both BB phrases are followed by one.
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
                        "  Pwy\\?  pwy  wp  \xcb\x88p uy \\[L\\]\n" +
                        std::string(17, ' ') + "p " + T + "  uy " + T + "\n"
                        "pau  " + T + "\n");
  // regex_match has to cover the output from end to end, so a stray line or a warning fails the
  // test as much as a missing row.
  EXPECT_TRUE(std::regex_match(r.output, want)) << r.output;
  CommandResult empty = caradel(voice + "analyse --json < /dev/null");
  EXPECT_EQ(empty.status, 0) << empty.output;
  // Empty input still gives a complete JSON document with both arrays present, so a program
  // reading it needs no special case.
  EXPECT_EQ(empty.output, "{\n  \"phrases\": [],\n  \"segments\": []\n}\n");
}

/* caradel analyse --json on the sentences of tests/data/analyse, byte for
** byte against the reviewed output beside each. */
TEST(Cli, AnalyseJsonMatchesTheReviewedOutput) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  const std::string dir = CARADEL_SOURCE_DIR "/tests/data/analyse/";
  // Each name stands for a pair of files, the sentence in .txt and the expected analysis in .json.
  // A new sentence needs both and an entry here.
  for (const char *name : {"statement", "yes_no_question", "wh_question", "alternative_question",
                           "numbers_and_money"}) {
    std::ifstream in(dir + name + ".json", std::ios::binary);
    // Stops at an unreadable file; going on would compare the output with an empty string and hide
    // the real cause.
    ASSERT_TRUE(in) << dir + name + ".json";
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CommandResult r = caradel(voice + "analyse --json < '" + dir + name + ".txt'");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
    // The comparison covers what the program wrote to standard error too, so a warning about the
    // sentence counts as a difference.
    EXPECT_EQ(r.output, want) << name;
  }
}

/* Pronunciations through the voice's published function, and X-SAMPA. */
TEST(Cli, PronAndXsampa) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  // The digit 1 after a vowel marks the stressed syllable and ` - ` divides syllables. The word
  // column is padded by characters: `casáu` is six bytes but five characters and gets five spaces,
  // in line with `caerdydd` and its two. In the X-SAMPA case the leading double quote is the
  // primary stress mark, and it comes back as the 1 of uh1.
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
    // Exact equality, unlike the prefix test of the words command: a second line or a warning is a
    // failure. A word that yields no phones, such as 123, is shown as `(nothing)` with status 0.
    EXPECT_EQ(r.output, c.want) << c.name;
  }
}

/* A checked word list scored against the voice: a word right, one whose
** stress is wrong, one whose phones are wrong, by tag and by band. */
TEST(Cli, PronScoresAWordList) {
  const std::string voice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
  const std::string list = testing::TempDir() + "cli_words.txt";
  FILE *f = std::fopen(list.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Four columns divided by tabs, under a comment line. `nos` is listed as the voice says it.
  // `caerdydd` has the voice's phones but the stress on the first syllable instead of the second.
  // `cath` is listed with phones the voice does not give.
  std::fputs("# word\tphones\ttag\tband\nnos\tn oo1 s\tmono\ttop100\ncaerdydd\tk aay1 r - d iy dh\tfinal\ttop100\n"
             "cath\tk ah1 th\tmono\trare\n", f);
  std::fclose(f);
  CommandResult r = caradel(voice + "pron --score '" + list + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  // A row holds the number of words, then those with the right stress, then those with the right
  // phones, each with its percentage. The two are judged apart: `cath` has wrong phones but right
  // stress, so mono shows 2 of 2 and 1 of 2, and `caerdydd` gives final 0 of 1 and 1 of 1. Over
  // all three words each score is 2 of 3, or 66.7%. The misses follow, named by what was wrong.
  for (const char *want : {"final               1       0   0.0%       1 100.0%\n",
                           "mono                2       2 100.0%       1  50.0%\n",
                           "all                 3       2  66.7%       2  66.7%\n",
                           "top100              2       1  50.0%       2 100.0%\n",
                           "rare                1       1 100.0%       0   0.0%\n",
                           "  caerdydd\tfinal\tstress\n    want k aay1 r - d iy dh\n    have k aay r - d iy1 dh\n",
                           "  cath\tmono\tphones\n"})
    EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
  /* The list from standard input, and a line without its phones. */
  f = std::fopen(list.c_str(), "w");
  // Opening with "w" empties the list written before, so the bad line is the second of just two.
  ASSERT_NE(f, nullptr);
  std::fputs("# list\nnos\n", f);
  std::fclose(f);
  r = caradel(voice + "pron --score - < '" + list + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("standard input:2: expected word<TAB>phones"), std::string::npos) << r.output;
  std::remove(list.c_str());
}

/* The command list, `help COMMAND` and `COMMAND --help` all show the one
** table: every command listed, each with its own usage both ways. */
TEST(Cli, HelpComesFromTheCommandTable) {
  CommandResult list = caradel("--help");
  ASSERT_EQ(list.status, 0) << list.output;
  for (const char *name : {"info", "words", "analyse", "say", "pron", "xsampa", "help"}) {
    // The newline, two spaces and trailing space match the name as an entry of the list; a mention
    // of `help` or `info` in running text does not pass.
    EXPECT_NE(list.output.find(std::string("\n  ") + name + " "), std::string::npos) << name << "\n" << list.output;
    CommandResult help = caradel(std::string("help ") + name);
    CommandResult own = caradel(std::string(name) + " --help");
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(own.status, 0) << name;
    // The help has to begin with the usage line of this very command. Comparing the two outputs
    // with each other is not enough, since both could show the general help.
    EXPECT_EQ(help.output.rfind(std::string("usage: caradel ") + name, 0), 0u) << name << "\n" << help.output;
    EXPECT_EQ(own.output, help.output) << name;
  }
}

TEST(Cli, ExitCodesAndMessages) {
  struct {
    // Appended to the program path and read by the shell, so quotes and `$(printf ...)` work.
    // '\\351' gives the single byte 0xE9 and '\\t' a tab, neither of them printable ASCII.
    const char *name, *args;
    // 0 when help was asked for, 2 when the command line itself is wrong, 1 when a well-formed
    // command could not do its work: no plug-in, no database, text that cannot be encoded, a file
    // that cannot be created. `say --rate 9 --help` gives 0 although 9 is over the limit of 4, so
    // a request for help outranks a bad value.
    int status;
    // A part of the message, found anywhere in the output. The two `say` cases with bad text also
    // name a file that cannot be created, yet expect the complaint about the text, so the text has
    // to be checked before the output is opened. `nan` needs its own case because it compares
    // false with both limits of a range.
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
      {"pron score no list", "pron --score /nonexistent", 1, "cannot read /nonexistent"},
      {"pron score without a list", "pron --score", 2, "--score needs one FILE"},
      {"pron score after words", "pron nos --score x", 2, "--score comes first"},
      {"xsampa nothing", "xsampa", 2, "xsampa needs a TRANSCRIPTION"},
      {"pron help", "help pron", 0, "usage: caradel pron"},
      {"analyse help", "help analyse", 0, "usage: caradel analyse"},
      {"analyse --help", "analyse --json --help", 0, "usage: caradel analyse"},
      {"analyse bad option", "analyse --frob x", 2, "unknown option --frob"},
      {"analyse no replacement", "analyse --replace", 2, "--replace needs one printable ASCII character"},
      {"analyse control replacement", "analyse --replace \"$(printf '\\t')\" x", 2, "--replace needs one printable ASCII"},
      {"analyse byte replacement", "analyse --replace \"$(printf '\\351')\" x", 2, "--replace needs one printable ASCII"},
      {"analyse not UTF-8", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' analyse '\xff'", 1,
       "not valid UTF-8"},
      {"analyse not encodable", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
       "' analyse --json --strict 'nos \xc4\x87'", 1, "U+0107"},
      {"say help", "help say", 0, "usage: caradel say"},
      {"say --help", "say --rate 9 --help", 0, "usage: caradel say"},
      {"say bad rate", "say --rate fast x", 2,
       "--rate needs a number from 0.25 to 4 (the speaking rate factor), not 'fast'"},
      {"say rate too fast", "say --rate 4.5 x", 2, "--rate needs a number from 0.25 to 4"},
      {"say rate not a number", "say --rate nan x", 2, "--rate needs a number from 0.25 to 4"},
      {"say rate with a tail", "say --rate 1x x", 2, "not '1x'"},
      {"say no pitch", "say --pitch", 2, "--pitch needs a number from -12 to 12 (semitones)"},
      {"say pitch too low", "say --pitch -13 x", 2, "--pitch needs a number from -12 to 12"},
      {"say volume below 0", "say --volume -0.5 x", 2, "--volume needs a number from 0 to 4"},
      {"say sample rate fraction", "say --sample-rate 22050.5 x", 2,
       "--sample-rate needs a whole number from 8000 to 192000 (Hz), not '22050.5'"},
      {"say sample rate too low", "say --sample-rate 4000 x", 2, "--sample-rate needs a whole number"},
      {"say no output name", "say -o", 2, "-o needs a FILE"},
      {"say no timings name", "say x --timings", 2, "--timings needs a FILE"},
      {"say timings to standard output", "say --timings - x", 2, "standard output carries no timings"},
      {"say unknown extension", "say -o /nonexistent/x.mp3 x", 2,
       "/nonexistent/x.mp3: unknown audio file extension .mp3"},
      {"say no extension", "say -o speech x", 2, "speech: no audio file extension"},
      {"say bad option", "say --frob x", 2, "unknown option --frob (see caradel say --help)"},
      {"say no replacement", "say --replace", 2, "--replace needs one printable ASCII character"},
      {"say not UTF-8", "say -o /nonexistent/x.wav '\xff'", 1, "not valid UTF-8"},
      {"say not encodable", "say -o /nonexistent/x.wav --strict 'nos \xc4\x87'", 1, "U+0107"},
      {"say unwritable", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
       "' say -o /nonexistent/x.wav 'Bore da'", 1, "cannot create /nonexistent/x.wav: No such file or directory"},
      {"say unwritable timings", "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR
       "' say -o - --timings /nonexistent/t.json 'Bore da'", 1, "cannot create /nonexistent/t.json"},
  };
  // Each case starts the program afresh, so no setting or loaded voice carries over from one to
  // the next.
  for (const auto &c : cases) {
    CommandResult r = caradel(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
  }
}

/* ---- caradel say ---- */

struct Audio {
  // Stays false when the file cannot be opened or is not a sound file, which tells that apart from
  // a valid file with no samples.
  bool ok = false;
  int rate = 0, channels = 0, format = 0;
  std::vector<std::int16_t> samples;
  // Divides by the sample rate alone, which is the length for one channel; 32000 samples at 16000
  // Hz give 2.0. With more channels the count would have to be divided by them too. The rate is 0
  // in a result that failed to open, hence the guard.
  double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

/* A sound file as libsndfile reads it. */
Audio read_audio(const std::string &path) {
  Audio a;
  // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading and
  // fills in the rest itself.
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return a;
  a.ok = true;
  a.rate = info.samplerate;
  a.channels = info.channels;
  // The mask leaves the container type and drops the sample encoding, so the value can be compared
  // directly with SF_FORMAT_WAV, SF_FORMAT_FLAC or SF_FORMAT_OGG.
  a.format = info.format & SF_FORMAT_TYPEMASK;
  std::int16_t buf[4096];
  // sf_read_short counts single samples, not frames, and converts to 16 bits whatever the file
  // stores, so compressed formats come through the same loop. It returns 0 at the end, and the
  // short last block adds just the n samples read.
  for (sf_count_t n; (n = sf_read_short(file, buf, std::size(buf))) > 0;)
    a.samples.insert(a.samples.end(), buf, buf + n);
  sf_close(file);
  return a;
}

// The root mean square, a measure of loudness on the 16-bit scale: 0 for silence, at most 32768.
// Summing in double avoids the overflow an int would reach after two full-scale samples. No
// samples give 0 instead of a division by zero, so a caller that expects silence has to check the
// length as well.
double rms(const std::vector<std::int16_t> &s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

std::string lower(std::string s) {
  // The cast to unsigned char is required: a byte of a UTF-8 sequence can be negative as a char,
  // and tolower is undefined for that.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Must stay above kSayBoreDa, which is built from it: globals of one source file are initialised
// in the order they are written. Both end in a space so that options can be appended, and `say`
// takes them after its text.
const std::string kVoice = "--plugin '" CARADEL_PLUGIN_PATH "' --voice '" CARADEL_VOICE_DIR "' ";
const std::string kSayBoreDa = kVoice + "say 'Bore da, sut mae?' ";

/* Speech-length audio in a WAV file, and the same samples streamed: with
** -o - and by default when standard output is no terminal, the header's
** lengths left open. */
TEST(Cli, SayWritesAFileAndStreamsTheSame) {
  ScratchDir dir;
  CommandResult r = caradel(kSayBoreDa + "-o '" + dir.path("a.wav") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const Audio a = read_audio(dir.path("a.wav"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.format, SF_FORMAT_WAV);
  EXPECT_EQ(a.channels, 1);
  // The limits are wide, as the length follows from the voice's duration model; they catch an
  // empty or runaway result.
  EXPECT_GT(a.seconds(), 0.3);
  EXPECT_LT(a.seconds(), 4.0);
  EXPECT_GT(rms(a.samples), 300.0); /* speech, not silence */

  // `-o -` asks for the stream outright; the second form relies on standard output being a file
  // here and no terminal. Both must give the same bytes as far as the checks below can tell.
  for (const char *how : {"-o - > ", "> "}) {
    SCOPED_TRACE(how);
    /* The braces keep the shell's 2>&1 out of the file. */
    r = run_command("{ '" CARADEL_CLI_PATH "' " + kSayBoreDa + how + "'" + dir.path("s.wav") + "'; }");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string bytes = read_file(dir.path("s.wav"));
    // Checked first because substr throws when its start lies beyond the end of the string.
    ASSERT_GE(bytes.size(), 44u);
    // Bytes 4 to 7 are the RIFF length and bytes 40 to 43 the length of the data chunk. A stream
    // cannot go back to fill them in, so both hold the largest value, even though the target here
    // happens to be a regular file.
    EXPECT_EQ(bytes.substr(4, 4), "\xff\xff\xff\xff");
    EXPECT_EQ(bytes.substr(40, 4), "\xff\xff\xff\xff");
    // A 44-byte header and two bytes for each mono sample, with nothing after them: a message
    // mixed into the audio or a trailing chunk would change the size.
    EXPECT_EQ(bytes.size(), 44 + 2 * a.samples.size());
    const Audio s = read_audio(dir.path("s.wav"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rate, a.rate);
    // Compared inside EXPECT_TRUE, so that a mismatch is reported without printing the samples.
    EXPECT_TRUE(s.samples == a.samples);
  }
}

/* The timings, JSON and Audacity labels, of the audio they come with: in
** order, within it, and ending at its end. */
TEST(Cli, SayTimingsCoverTheAudio) {
  ScratchDir dir;
  CommandResult r = caradel(kSayBoreDa + "-o '" + dir.path("a.wav") + "' --timings '" + dir.path("t.json") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const Audio a = read_audio(dir.path("a.wav"));
  ASSERT_TRUE(a.ok);
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value, which
  // the next line reports together with the text.
  const nlohmann::json j = nlohmann::json::parse(read_file(dir.path("t.json")), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << read_file(dir.path("t.json"));
  EXPECT_EQ(j["sample_rate"], a.rate);
  EXPECT_EQ(j["samples"], a.samples.size());
  EXPECT_NEAR(j["duration"].get<double>(), a.seconds(), 1e-6);
  std::vector<std::string> words;
  // Lowered because the text begins with a capital, and the test leaves open whether the timings
  // keep it.
  for (const auto &w : j["words"]) words.push_back(lower(w["word"].get<std::string>()));
  EXPECT_EQ(words, (std::vector<std::string>{"bore", "da", "sut", "mae"}));
  const double slack = 0.002; /* a couple of milliseconds of rounding */
  for (const char *list : {"words", "phones"}) {
    double last_start = 0;
    ASSERT_FALSE(j[list].empty()) << list;
    for (const auto &t : j[list]) {
      const double start = t["start"], end = t["end"];
      // Starts are compared with starts, so an item may not begin before the one ahead of it. Its
      // end is checked against its own start and the length of the audio.
      EXPECT_GE(start, last_start - 1e-9) << list << " " << t;
      EXPECT_LE(start, end) << list << " " << t;
      EXPECT_LE(end, a.seconds() + slack) << list << " " << t;
      last_start = start;
    }
  }
  EXPECT_NEAR(j["phones"].back()["end"].get<double>(), a.seconds(), slack);
  /* The words sound where the timings put them, and the pauses are quiet. */
  auto rms_of = [&a](const nlohmann::json &t) {
    // Seconds times the rate give a sample index. The end may lie past the last sample by the
    // rounding allowed above, so it is cut to the size, and the start is then cut to the end,
    // which keeps the iterator range valid. At 16000 Hz the 0.002 s of slack would be 32 samples.
    const auto from = static_cast<std::size_t>(t["start"].get<double>() * a.rate);
    const auto to = std::min(a.samples.size(), static_cast<std::size_t>(t["end"].get<double>() * a.rate));
    return rms(std::vector<std::int16_t>(a.samples.begin() + std::min(from, to), a.samples.begin() + to));
  };
  // Starting values that the first measurement replaces: no 16-bit audio reaches 1e9. The test
  // then compares the worst cases, the loudest pause against the quietest word, and asks for a
  // factor of ten. Timings shifted against the audio would put speech into a pause and fail.
  double quietest_word = 1e9, loudest_pause = 0;
  for (const auto &w : j["words"]) quietest_word = std::min(quietest_word, rms_of(w));
  for (const auto &p : j["phones"])
    if (p["phone"] == "pau") loudest_pause = std::max(loudest_pause, rms_of(p));
  EXPECT_GT(quietest_word, 300.0);
  EXPECT_LT(loudest_pause * 10, quietest_word);

  r = caradel(kSayBoreDa + "-o '" + dir.path("b.wav") + "' --timings '" + dir.path("t.txt") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream labels(read_file(dir.path("t.txt")));
  std::size_t lines = 0;
  double last_end = 0;
  for (std::string line; std::getline(labels, line); ++lines) {
    double start = 0, end = 0;
    // %63s stores up to 63 characters and the terminating null, which just fits the 64. It stops
    // at white space.
    char name[64];
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%lf\t%63s", &start, &end, name), 3) << line;
    EXPECT_LE(start, end) << line;
    // Takes the largest end instead of the last line's, so the order in which words and phones
    // share the label file does not matter.
    last_end = std::max(last_end, end);
  }
  EXPECT_EQ(lines, j["words"].size() + j["phones"].size());
  EXPECT_NEAR(last_end, a.seconds(), slack);
}

/* The other formats and the options that change the sound. */
TEST(Cli, SayFormatsAndOptions) {
  ScratchDir dir;
  // The plain WAV that the later lengths and loudness are measured against, with no option that
  // alters the sound.
  ASSERT_EQ(caradel(kSayBoreDa + "-o '" + dir.path("a.wav") + "'").status, 0);
  const Audio a = read_audio(dir.path("a.wav"));
  ASSERT_TRUE(a.ok);
  struct Case {
    const char *name, *file, *options;
    int format, rate;      /* rate 0: the voice's */
    // Factors on the plain length. If that were 2.0 s, `--rate 2` would have to give 0.70 to 1.50
    // s. Resampling may move the length by 2%, and a changed pitch by 10%. Ogg at the voice's own
    // rate has 1.0 for both and must match exactly.
    double lo, hi;         /* the length against the plain WAV's */
  } const cases[] = {
      {"flac at 22050 Hz", "b.flac", "--sample-rate 22050", SF_FORMAT_FLAC, 22050, 0.98, 1.02},
      {"ogg", "c.ogg", "", SF_FORMAT_OGG, 0, 1.0, 1.0},
      {"oga at 8000 Hz", "c.oga", "--sample-rate 8000", SF_FORMAT_OGG, 8000, 0.98, 1.02},
      {"twice as fast", "d.wav", "--rate 2", SF_FORMAT_WAV, 0, 0.35, 0.75},
      {"half as fast", "e.wav", "--rate 0.5", SF_FORMAT_WAV, 0, 1.4, 2.6},
      {"higher", "f.wav", "--pitch 5", SF_FORMAT_WAV, 0, 0.9, 1.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult r = caradel(kSayBoreDa + c.options + " -o '" + dir.path(c.file) + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    const Audio got = read_audio(dir.path(c.file));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.rate, c.rate != 0 ? c.rate : a.rate);
    EXPECT_GE(got.seconds(), a.seconds() * c.lo);
    EXPECT_LE(got.seconds(), a.seconds() * c.hi);
    // Looser than the 300 asked of the plain file, since these versions are resampled, compressed
    // or altered; it still rules out silence.
    EXPECT_GT(rms(got.samples), 100.0);
  }
  /* No gain is silence, of the same length; half the gain is quieter. */
  ASSERT_EQ(caradel(kSayBoreDa + "--volume 0 -o '" + dir.path("g.wav") + "'").status, 0);
  const Audio silent = read_audio(dir.path("g.wav"));
  // The count matters as much as the zero below: an empty file would also measure 0.
  EXPECT_EQ(silent.samples.size(), a.samples.size());
  EXPECT_EQ(rms(silent.samples), 0.0);
  ASSERT_EQ(caradel(kSayBoreDa + "--volume 0.5 -o '" + dir.path("h.wav") + "'").status, 0);
  // Loudness scales with the gain, so half is expected, with a margin of 5% of the full value: the
  // result must lie between 0.45 and 0.55 of the plain file's.
  EXPECT_NEAR(rms(read_audio(dir.path("h.wav")).samples), rms(a.samples) / 2, rms(a.samples) * 0.05);

  /* SSML on standard input. */
  CommandResult r = run_command("printf '<speak>Bore da</speak>' | '" CARADEL_CLI_PATH "' " + kVoice +
                                "say -o '" + dir.path("i.wav") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const Audio ssml = read_audio(dir.path("i.wav"));
  EXPECT_GT(ssml.seconds(), 0.3);
  // `Bore da` is part of the longer sentence and has to be shorter than it. Markup read aloud as
  // text would add to the length.
  EXPECT_LT(ssml.seconds(), a.seconds());
}

/* A reader that goes early ends the speech quietly; a terminal gets no
** audio; standard error that is a terminal shows the progress. script(1)
** gives the command a terminal. */
TEST(Cli, SayStreamsToReadersAndTerminals) {
  // Twelve sentences give far more audio than the 1000 bytes the reader takes, so the program is
  // still writing when the pipe closes.
  std::string long_text;
  for (int i = 0; i < 12; ++i) long_text += "Bore da, sut mae? ";
  // The status of a pipeline is normally that of its last command, here head. bash's PIPESTATUS
  // gives the program's own, and the backslash before the dollar sign keeps the outer shell from
  // expanding it too early.
  CommandResult r = run_command("bash -c \"'" CARADEL_CLI_PATH "' " + kVoice + "say -o - '" + long_text +
                                "' | head -c 1000 > /dev/null; exit \\${PIPESTATUS[0]}\"");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("cannot"), std::string::npos) << r.output;

  // script -e passes on the exit status of the command it runs. No plug-in or voice is named, and
  // the refusal is still expected with status 2, as for other wrong command lines.
  r = run_command("script -qec \"'" CARADEL_CLI_PATH "' say 'Bore da'\" /dev/null");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("standard output is a terminal"), std::string::npos) << r.output;

  ScratchDir dir;
  // The audio goes to a file, so the terminal on standard output is no obstacle and the one on
  // standard error gets the progress. The text has four sentences, which is where 4/4 comes from.
  r = run_command("script -qec \"'" CARADEL_CLI_PATH "' " + kVoice + "say -o '" + dir.path("p.wav") +
                  "' 'Un. Dau. Tri. Pedwar.'\" /dev/null");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("] 4/4 sentences"), std::string::npos) << r.output;
  EXPECT_TRUE(read_audio(dir.path("p.wav")).ok);
}

}  // namespace
