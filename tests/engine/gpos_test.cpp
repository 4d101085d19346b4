/*
** The part-of-speech table generator: malformed data stops it with the file
** and line, and a good file in any order becomes a table in byte order.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/gpos.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the table generator as a separate process on small data files in a scratch directory, then
// checks its exit status, its messages and the file it writes. The rejection and sorting tests
// both go through run_generator, while the last test reads the built gpos_table directly.
CommandResult run_generator(const std::string &in, const std::string &out) {
  return run_command(std::string("'") + CARADEL_GEN_GPOS + "' '" + in + "' '" + out + "'");
}

TEST(GposGenerator, RejectsMalformedDataWithFileAndLine) {
  struct Case {
    const char *name;
    const char *data;    /* UTF-8 */
    const char *message; /* after "FILE:" */
  } const cases[] = {
      {"gpos-1 a word alone", "# classes\npwy wp\nbeth\n", "3: expected a word and its class"},
      {"gpos-2 three fields", "pwy wp aux\n", "1: expected a word and its class"},
      {"gpos-3 unknown class", "pwy wp\n\nneu CC\n", "3: unknown class `CC'"},
      {"gpos-4 content is no class", "lle content\n", "1: unknown class `content'"},
      {"gpos-5 repeated word", "pwy wp\na cc\npwy pron\n", "3: repeats the word `pwy' of line 1"},
      {"gpos-6 repeated after sorting", "\xC3\xA2 in\nyn part\n\xC3\xA2 cc\n",
       "3: repeats the word `\xC3\xA2' of line 1"},
      {"gpos-7 upper case", "pwy wp\nPam wp\n", "2: word `Pam' is not lower case"},
      {"gpos-8 outside ISO-8859-14", "pwy wp\ncha\xC4\x87 cc\n",
       "2: character U+0107 at position 4 of \"cha\xC4\x87\" is not in ISO-8859-14"},
      {"gpos-9 no words", "# nothing\n\n", "0: holds no words"},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path("gpos.txt"), out = dir.path("gpos.cpp");
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // generator opens it.
    std::ofstream(in) << c.data;
    CommandResult r = run_generator(in, out);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(in + ":" + c.message), std::string::npos) << r.output;
    // The cases share one directory, so an output left by one case would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(out)) << "output written on failure";
  }
}

/* The build sorts the table: the data file keeps any order it likes. */
TEST(GposGenerator, SortsAGoodFileByBytes) {
  ScratchDir dir;
  const std::string in = dir.path("gpos.txt"), out = dir.path("gpos.cpp");
  std::ofstream(in) << "# wp\npwy   wp\n\xC3\xA2 in\n\n'n part\nbeth\twp  \na cc\n";
  CommandResult r = run_generator(in, out);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(read_file(out).find("const GposEntry gpos_table[] = {\n"
                                "    /*    5 */ {\"'n\", \"part\"},\n"
                                "    /*    7 */ {\"a\", \"cc\"},\n"
                                "    /*    6 */ {\"beth\", \"wp\"},\n"
                                "    /*    2 */ {\"pwy\", \"wp\"},\n"
                                "    /*    3 */ {\"\\342\", \"in\"},\n"
                                "};\n"),
            std::string::npos)
      << read_file(out);
}

/* The built table keeps the order the lookup halves it by. */
TEST(GposTable, IsInByteOrderWithoutRepeats) {
  // An empty table would pass the loop below without one comparison.
  ASSERT_GT(gpos_table_size, 0u);
  for (std::size_t i = 1; i < gpos_table_size; ++i)
    EXPECT_LT(gpos_table[i - 1].word, gpos_table[i].word) << "entry " << i;
}

}  // namespace
