/*
** The fold table: what the lookup gives for everyday characters, that it
** finds every entry, that real Welsh text folds completely, and that the
** generator stops on malformed data and sorts a good file.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/iso8859_14.h"
#include "engine/fold.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// Writes a code point in the usual notation, padded to at least four digits: 0x61 gives U+0061 and
// 0x1F600 gives U+1F600. Even eight digits fit the buffer.
std::string hex(std::uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

TEST(FoldCharacter, GivesThePlainFormOrNull) {
  struct Case {
    const char *name;
    std::uint32_t code_point;
    // An empty string is not the same as null: the byte order mark has an entry that removes it,
    // while an emoji has none. Null also covers characters the charset already holds, such as the
    // letter a, so a caller must try the charset first and look here for what it lacks.
    const char *text; /* ISO-8859-14, or null for no entry */
  } const cases[] = {
      {"fold-1 curly apostrophe of Mae’r", 0x2019, "'"},
      {"fold-2 right double quote", 0x201D, "\""},
      {"fold-3 ellipsis", 0x2026, "..."},
      {"fold-4 en dash", 0x2013, "-"},
      {"fold-5 degree sign", 0x00B0, " gradd "},
      {"fold-6 euro sign", 0x20AC, " ewro "},
      {"fold-7 l with stroke", 0x0142, "l"},
      {"fold-8 e with circumflex and dot below keeps the circumflex", 0x1EC7, "\xEA"},
      {"fold-9 eth as Welsh spells its sound", 0x00F0, "dd"},
      {"fold-10 byte order mark dropped", 0xFEFF, ""},
      {"fold-11 first code point of a range", 0x2000, " "},
      {"fold-12 last code point of a range", 0x200A, " "},
      {"fold-13 emoji", 0x1F600, nullptr},
      {"fold-14 ASCII letter", 0x0061, nullptr},
      {"fold-15 no-break space is in the charset", 0x00A0, nullptr},
      {"fold-16 w with circumflex is in the charset", 0x0175, nullptr},
      {"fold-17 beyond Unicode", 0x110000, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const char *got = fold_character(c.code_point);
    if (c.text == nullptr) {
      EXPECT_EQ(got, nullptr) << got;
    } else {
      // Needed before the comparison, because EXPECT_STREQ would report a null pointer only as a
      // text mismatch and the case is really a missing entry.
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.text);
    }
  }
}

/* The lookup halves the table: an entry out of order would not be found. */
TEST(FoldTable, FindsEveryEntryInCodePointOrder) {
  // With an empty table the loop below would check nothing and the test would pass.
  ASSERT_GT(fold_table_size, 0u);
  for (std::size_t i = 0; i < fold_table_size; ++i) {
    if (i > 0) {
      // Strictly less, so a code point listed twice fails as well as one out of place.
      EXPECT_LT(fold_table[i - 1].code_point, fold_table[i].code_point) << "entry " << i;
    }
    EXPECT_EQ(fold_character(fold_table[i].code_point), fold_table[i].text) << hex(fold_table[i].code_point);
  }
}

/* Folds a UTF-8 text into *out as the engine will: each character the
** charset lacks is replaced by its entry. Returns false, naming the first
** character without one in *missing, when the text does not fold. */
bool fold_text(std::string utf8, std::string *out, std::string *missing) {
  // Works on its own copy of the text. The conversion stops at the first character that does not
  // fit and reports it in p; that character is replaced and the conversion starts again from the
  // beginning. For `Mae’r` the first pass stops at offset 3, the three bytes of U+2019 become an
  // apostrophe, and the second pass succeeds. The loop ends because replacements are themselves
  // within the charset.
  Utf8Problem p{};
  while (!utf8_to_iso8859_14(utf8, out, &p)) {
    // 0xFFFFFFFF is how the conversion reports bytes that are not UTF-8. It is no character, so it
    // is not looked up and gets its own message.
    const char *text = p.code_point == 0xFFFFFFFFu ? nullptr : fold_character(p.code_point);
    if (text == nullptr) {
      *missing = p.code_point == 0xFFFFFFFFu ? "malformed UTF-8" : hex(p.code_point);
      return false;
    }
    // The length of the character in UTF-8, which has to be removed whole. One byte is not
    // considered because ASCII is in the charset and does not stop the conversion. U+0142 takes 2,
    // U+2019 takes 3 and U+1F600 takes 4.
    const std::size_t length = p.code_point < 0x800 ? 2 : p.code_point < 0x10000 ? 3 : 4;
    // The table holds ISO-8859-14, but the text is still UTF-8 at this point. Inserted as it is,
    // the entry \xEA would be a malformed byte that stops the next pass; converted, it is the two
    // bytes of ê.
    utf8.replace(p.offset, length, iso8859_14_to_utf8(text));
  }
  return true;
}

/* Each line of the fixture holds a character the charset lacks, and folds
** into the voice's text completely. */
TEST(FoldTable, FoldsRealWorldWelsh) {
  std::ifstream in(std::string(CARADEL_SOURCE_DIR) + "/tests/data/real_world_cy.txt");
  ASSERT_TRUE(in) << "cannot open tests/data/real_world_cy.txt";
  std::string line;
  int lines = 0;
  for (int n = 1; std::getline(in, line); ++n) {
    // Skipped lines still advance n, so the trace names the line as an editor shows it, while
    // `lines` counts just those tested.
    if (line.empty() || line[0] == '#') continue;
    ++lines;
    SCOPED_TRACE("real_world_cy.txt:" + std::to_string(n));
    std::string folded, missing;
    Utf8Problem p{};
    // A line that converts without help would say nothing about the table, so it is reported as a
    // mistake in the fixture.
    EXPECT_FALSE(utf8_to_iso8859_14(line, &folded, &p)) << "the line needs no folding";
    EXPECT_TRUE(fold_text(line, &folded, &missing)) << "no entry for " << missing;
  }
  // Catches a fixture that holds nothing but comments and blank lines.
  EXPECT_GT(lines, 0);
}

CommandResult run_generator(const std::string &in, const std::string &out) {
  return run_command(std::string("'") + CARADEL_GEN_FOLD + "' '" + in + "' '" + out + "'");
}

TEST(FoldGenerator, RejectsMalformedDataWithFileAndLine) {
  struct Case {
    const char *name;
    const char *data;    /* UTF-8 */
    const char *message; /* after "FILE:" */
  } const cases[] = {
      {"fold-g1 no U+", "# quotes\n2019 \"'\"\n", "2: expected a code point U+XXXX"},
      {"fold-g2 three digits", "U+201 \"'\"\n", "1: expected a code point U+XXXX"},
      {"fold-g3 seven digits", "U+0002019 \"'\"\n", "1: expected a code point U+XXXX"},
      {"fold-g4 beyond Unicode", "U+110000 \"x\"\n", "1: expected a code point U+XXXX"},
      {"fold-g5 range without its end", "U+2000- \" \"\n", "1: expected a code point U+XXXX after `-'"},
      {"fold-g6 empty range", "U+2001-U+2000 \" \"\n", "1: range U+2001-U+2000 is empty"},
      {"fold-g7 replacement unquoted", "U+2019 '\n", "1: expected white space and a replacement in double quotes"},
      {"fold-g8 replacement glued to the code", "U+2019\"'\"\n",
       "1: expected white space and a replacement in double quotes"},
      {"fold-g9 no closing quote", "U+2019 \"'\n", "1: the replacement has no closing quote"},
      {"fold-g10 more than a comment after it", "U+2019 \"'\" x\n",
       "1: expected only a comment after the replacement"},
      {"fold-g11 replacement outside ISO-8859-14", "U+2014 \"\xE2\x80\x93\"\n",
       "1: character U+2013 at position 1 of \"\xE2\x80\x93\" is not in ISO-8859-14"},
      {"fold-g12 control character", "U+2019 \"a\tb\"\n", "1: the replacement \"a\tb\" holds a control character"},
      {"fold-g13 C1 control character", "U+2019 \"\xC2\x85\"\n",
       "1: the replacement \"\xC2\x85\" holds a control character"},
      {"fold-g14 a letter the charset holds", "U+00E2 \"a\"\n", "1: U+00E2 is in ISO-8859-14 and needs no folding"},
      {"fold-g15 a range reaching into the charset", "U+009E-U+00A1 \"\"\n",
       "1: U+009E is in ISO-8859-14 and needs no folding"},
      {"fold-g16 surrogate", "U+D800 \"\"\n", "1: U+D800 is a surrogate, no character"},
      {"fold-g17 repeated code point", "U+2019 \"'\"\nU+2018 \"'\"\nU+2019 \"x\"\n",
       "3: repeats U+2019 of line 1"},
      {"fold-g18 range over an earlier entry", "U+2005 \" \"\nU+2000-U+200A \" \"\n",
       "2: repeats U+2005 of line 1"},
      {"fold-g19 no characters", "# nothing\n\n", "0: holds no characters"},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path("fold.txt"), out = dir.path("fold.cpp");
    // The temporary stream is closed at the end of this statement, so the data is in the file
    // before the generator runs. Opening it also empties what the previous case wrote.
    std::ofstream(in) << c.data;
    CommandResult r = run_generator(in, out);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(in + ":" + c.message), std::string::npos) << r.output;
    // A file left behind could be taken by the build for a good table. All cases share this path,
    // so one that does leave output makes the later ones fail here too.
    EXPECT_FALSE(std::filesystem::exists(out)) << "output written on failure";
  }
}

/* The build sorts the table: the data file keeps any order it likes, and a
** replacement may be a quote, a word with spaces, or nothing. */
TEST(FoldGenerator, SortsAGoodFileByCodePoint) {
  ScratchDir dir;
  const std::string in = dir.path("fold.txt"), out = dir.path("fold.cpp");
  // Eight lines in mixed order, with a blank one as the fourth. Three double quotes in a row stand
  // for a replacement that is itself one double quote.
  std::ofstream(in) << "# punctuation\nU+2026  \"...\"   # \xE2\x80\xA6\nU+201C \"\"\"\n\n"
                       "U+00B0\t\" gradd \"\nU+1E9E \"\xC3\x9F\"\nU+2001-U+2002 \" \"  # spaces\nU+FEFF \"\"\n";
  CommandResult r = run_generator(in, out);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(read_file(out).find("const FoldEntry fold_table[] = {\n"
                                "    /*    5 */ {0x00B0, \" gradd \"},\n"
                                "    /*    6 */ {0x1E9E, \"\\337\"},\n"
                                "    /*    7 */ {0x2001, \" \"},\n"
                                "    /*    7 */ {0x2002, \" \"},\n"
                                "    /*    3 */ {0x201C, \"\\\"\"},\n"
                                "    /*    2 */ {0x2026, \"...\"},\n"
                                "    /*    8 */ {0xFEFF, \"\"},\n"
                                "};\n"),
            std::string::npos)
      << read_file(out);
}

}  // namespace
