/*
** X-SAMPA to the voice's phones: the tables' order, each conversion step,
** whole transcriptions, the reverse table and hostile input.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <random>
#include <string>

#include "core/memory.h"
#include "core/val.h"
#include "core/rewrite.h"
#include "lang/xsampa.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"

namespace {

/* The block as a string; releases it. */
std::string take(char *block) {
  // Copied before the free, because the returned string must own its bytes once the block is gone.
  std::string s(block);
  free_block(block);
  return s;
}

/* The list as text, elements separated by blanks; releases it. */
std::string text_of(Val *list) {
  // An empty list gives "", so a caller that must tell a null list from an empty text compares the
  // pointer instead.
  std::string out;
  for (Val *c = list; c != nullptr; c = cell_tail(c))
    out += (out.empty() ? "" : " ") + std::string(value_to_text(cell_head(c)));
  delete_value(list);
  return out;
}

std::string convert(const char *xsampa) { return text_of(xsampa_to_xkavro_func(xsampa)); }

// Counts rules up to the terminator, the entry whose left is null. A rule without context still
// has a left array, one whose first element is null, so it is counted.
int rule_count(const RewriteRule *rules) {
  int n = 0;
  while (rules[n].left) n++;
  return n;
}

TEST(XsampaTables, SymbolOrderTakesTheLongest) {
  // Each symbol is compared with all later ones. Where the first match wins, a short symbol placed
  // before a longer one that starts with it would hide the longer: "r" ahead of "r\`" would leave
  // the backslash and backquote unread.
  for (int i = 0; i < XSAMPA_SYMBOL_COUNT; i++) {
    std::size_t n = std::strlen(xsampa_symbols[i].text);
    // Holds in both directions: every entry below XSAMPA_MULTI_COUNT has several characters and
    // every entry from there on has exactly one or none.
    EXPECT_EQ(n > 1, i < XSAMPA_MULTI_COUNT) << xsampa_symbols[i].text;
    for (int j = i + 1; j < XSAMPA_SYMBOL_COUNT; j++)
      EXPECT_FALSE(std::strlen(xsampa_symbols[j].text) > n &&
                   std::strncmp(xsampa_symbols[j].text, xsampa_symbols[i].text, n) == 0)
          << xsampa_symbols[j].text << " is hidden by " << xsampa_symbols[i].text;
  }
  // Starts one past the first single-character symbol so that i - 1 stays in that part of the
  // table. The order is strict, so a repeated symbol fails too, and the casts make bytes above
  // 0x7F sort after ASCII.
  for (int i = XSAMPA_MULTI_COUNT + 1; i < XSAMPA_SYMBOL_COUNT; i++)
    EXPECT_LT(static_cast<unsigned char>(xsampa_symbols[i - 1].text[0]),
              static_cast<unsigned char>(xsampa_symbols[i].text[0]));
  // Indexed by klass. The three totals below add up to 120, the symbol count the generator insists
  // on, so a change to the data has to be made in both places.
  int per_class[5] = {};
  for (const XsampaSymbol &s : xsampa_symbols) per_class[s.klass]++;
  EXPECT_EQ(per_class[XSAMPA_VOWEL], 32);
  EXPECT_EQ(per_class[XSAMPA_CONSONANT], 75);
  EXPECT_EQ(per_class[XSAMPA_OTHER], 13);
  // kept is summed as 0 or 1. The 8 matches the eight entries of the "kept" line that the
  // generator test below edits.
  int kept = 0;
  for (const XsampaDiacritic &d : xsampa_diacritics) kept += d.kept;
  EXPECT_EQ(kept, 8);
}

TEST(XsampaTables, RuleCountsAndLongestTargetFirst) {
  // The terminator is not counted in either figure.
  EXPECT_EQ(rule_count(xsampa_to_xkavro_rules), 163);
  EXPECT_EQ(rule_count(xkavro_to_xsampa_table()), 51);
  const RewriteRule *r = xsampa_to_xkavro_rules;
  for (int i = 0; r[i].left; i++) {
    // No rule in this table has a context, so for a given position only the order of the rules
    // decides which applies. That is why the prefix check below is enough to show that no longer
    // target is hidden.
    EXPECT_TRUE(r[i].left[0] == nullptr && r[i].right[0] == nullptr) << r[i].target;
    std::size_t n = std::strlen(r[i].target);
    for (int j = i + 1; r[j].left; j++)
      EXPECT_FALSE(std::strlen(r[j].target) > n && std::strncmp(r[j].target, r[i].target, n) == 0)
          << r[j].target << " is hidden by " << r[i].target;
  }
}

// The form expected is one bracketed token per symbol, with "[$]" at both ends even for empty
// input. A kept diacritic follows its symbol outside the brackets, while a dropped one leaves no
// trace. In "n=_0=" the kept ones come out as "_0=": table order, not input order, and the second
// "=" adds nothing.
TEST(Xsampa, Tokenise) {
  struct Case {
    const char *name, *in, *want;
  } const cases[] = {
      {"empty", "", "[$][$]"},
      {"stress", "\"kUm", "[$][\"][k][U][m][$]"},
      {"long vowel kept", "A:", "[$][A]:[$]"},
      {"longest symbol", "r\\`|\\|\\", "[$][r\\`][|\\|\\][$]"},
      {"dropped diacritic", "a_A_h", "[$][a][$]"},
      {"diacritic for the wrong class", "a=", "[$][a][$]"},
      {"kept once in table order", "n=_0=", "[$][n]_0=[$]"},
      {"non-symbols skipped", " a#b\xff", "[$][a][b][$]"},
  };
  for (const auto &c : cases) EXPECT_EQ(take(xsampa_tokenise(c.in)), c.want) << c.name;
  // Null is treated as empty text: only the two boundary tokens remain.
  EXPECT_EQ(take(xsampa_tokenise(nullptr)), "[$][$]");
}

// A stress digit written before a syllable's phones has to end up on its vowel. In "1s|t|r|ah|" it
// passes three consonants and gives "ah1". A "-" ends the search, so in "1k|-ah|" the digit is
// dropped and does not reach the next syllable.
TEST(Xsampa, MoveStressMarks) {
  struct Case {
    const char *name, *in, *want;
  } const cases[] = {
      {"to the next vowel", "-1k|uh|m|", "-k|uh1|m|"},
      {"over consonants", "1s|t|r|ah|", "s|t|r|ah1|"},
      {"lost at a mark", "1k|-ah|", "k|-ah|"},
      {"lost at the end", "k|1m|", "k|m|"},
      {"a later digit wins", "1k|2ah|", "k|ah2|"},
  };
  for (const auto &c : cases) EXPECT_EQ(take(move_stress_marks(c.in)), c.want) << c.name;
}

// A "-" survives only between syllables: there must be something before it and a vowel after it.
// "ah|-k|" therefore loses its mark and the k joins the first syllable, and of two marks in a row
// one is left.
TEST(Xsampa, CleanSyllableMarks) {
  struct Case {
    const char *name, *in, *want;
  } const cases[] = {
      {"leading mark", "-b|o1|-r|eh|", "b|o1|-r|eh|"},
      {"doubled mark", "ah|--k|ah|", "ah|-k|ah|"},
      {"no vowel after", "ah|-k|", "ah|k|"},
      {"leading marks all go", "--ah|", "ah|"},
  };
  for (const auto &c : cases) EXPECT_EQ(take(clean_syllable_marks(c.in)), c.want) << c.name;
}

// The whole chain, from tokens through the rules and stress to the final list. A symbol can become
// several phones ("@`" gives "ax r") and several symbols one phone ("ai" gives "ay").
TEST(Xsampa, Transcriptions) {
  struct Case {
    const char *name, *in, *want;
  } const cases[] = {
      {"stressed syllable", "\"kUm", "k uh1 m"},
      {"two syllables", "\"bO.re", "b o1 - r eh"},
      {"unstressed", "A:", "aa"},
      {"secondary as primary", "%kUm", "k uh1 m"},
      {"stress with no vowel", "b\".re", "b - r eh"},
      {"long e", "e:", "ee"},
      {"short e", "e", "eh"},
      {"syllabic n", "n=", "ax n"},
      {"space skipped", "k U m", "k uh m"},
      {"diphthong", "ai", "ay"},
      {"voiceless nasal", "m_0", "m hh"},
      {"retroflex", "t`s`", "t sh"},
      {"retroflex affricate", "ts`", "ch"},
      {"r-coloured vowel", "@`", "ax r"},
      {"nothing convertible", "#$ ?", ""},
      {"empty", "", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(convert(c.in), c.want) << c.name;
  // Compared as a pointer, since convert would show a null list and an empty one alike.
  EXPECT_EQ(xsampa_to_xkavro_func(nullptr), nullptr);
}

// Input here is bracketed phone names, fed straight to the rewrite engine. After "m" or "n" a
// following "hh" is absorbed into "_0", but after "ng" it also stays as "h", giving "N_0h".
TEST(Xsampa, ReverseTable) {
  struct Case {
    const char *name, *in, *want;
  } const cases[] = {
      {"voiceless m", "[m][hh]", "m_0"},
      {"voiceless n", "[n][hh]", "n_0"},
      {"hh after ng is kept", "[ng][hh]", "N_0h"},
      {"plain hh", "[hh][ah]", "ha"},
      {"nasal alone", "[m][ah][n]", "man"},
      {"longer name", "[aay][aa][ch]", "A:1A:tS"},
      {"diphthongs", "[yu][ow][ey]", "1uOuEi"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(take(rewrite_rules_apply(c.in, xkavro_to_xsampa_table())), c.want) << c.name;
}

TEST(Xsampa, HostileInput) {
  // Fixed so that a failing round can be repeated; it is also printed with the failure.
  const unsigned seed = 20261222;
  std::mt19937 random(seed);
  for (int round = 0; round < 200; round++) {
    std::string s(1 + random() % 64, ' ');
    // Bytes run from 1 to 255. Zero is left out because the text is passed as a C string and would
    // end there.
    for (char &c : s) c = static_cast<char>(1 + random() % 255);
    Val *list = xsampa_to_xkavro_func(s.c_str());
    for (Val *c = list; c != nullptr; c = cell_tail(c)) ASSERT_NE(value_to_text(cell_head(c)), nullptr) << "seed " << seed;
    delete_value(list);
  }
  // The piece is 13 bytes long, so the loop stops after 788 copies, at 10244 bytes. More than 1000
  // list elements then means that text well past the first few copies was converted.
  std::string big;
  while (big.size() < 10240) big += "\"bO.re_0=:\\`|";
  Val *list = xsampa_to_xkavro_func(big.c_str());
  EXPECT_GT(list_length(list), 1000);
  delete_value(list);
  // Stress marks alone have no vowel to settle on, so even a long run of them yields the null
  // list.
  std::string marks(10240, '"');
  EXPECT_EQ(xsampa_to_xkavro_func(marks.c_str()), nullptr);
}

/* --- the table generator --- */

/* Runs the generator on `data`; returns its exit status and fills *err. */
int run_generator(const std::string &data, std::string *err) {
  ScratchDir dir;
  // The stream is a temporary, destroyed at the end of this statement. That closes and flushes the
  // file before the generator is started on it.
  std::ofstream(dir.path("xsampa.txt"), std::ios::binary) << data;
  std::string cmd = std::string(CARADEL_GEN_XSAMPA) + " " + dir.path("xsampa.txt") + " " +
                    dir.path("out.cpp") + " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  // A command that did not exit normally gives -1, which differs from both the 0 and the 1 the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* text with its first line equal to `from` replaced by `to`. */
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  // The newlines on both sides make this match whole lines only, and at + 1 keeps the leading one.
  // Replacing with "" leaves an empty line, so the numbers of later lines do not shift.
  std::size_t at = text.find("\n" + from + "\n");
  if (at != std::string::npos) text.replace(at + 1, from.size(), to);
  return text;
}

/* The 1-based number of the first line equal to `line`. */
int line_of(const std::string &text, const std::string &line) {
  std::size_t at = text.find("\n" + line + "\n");
  // Starts at 2 because the newline found at `at` itself ends a line but is not counted by the
  // loop. In "a\nb\n" the line "b" is found at 1, no newline comes earlier, and the result is 2.
  int n = 2;
  for (std::size_t i = 0; i < at; i++) n += text[i] == '\n';
  return n;
}

TEST(XsampaGenerator, MalformedDataNamesFileAndLine) {
  const std::string good = read_file(CARADEL_SOURCE_DIR "/data/xsampa.txt");
  std::string err;
  // The unchanged data must pass first; otherwise the failures below could come from something
  // other than the edit.
  ASSERT_EQ(run_generator(good, &err), 0) << err;
  const std::string r = "symbol r      consonant";
  const std::string dia = "diacritic _A     vowel";
  // replaced returns the text unchanged when the line is absent, so these two checks make sure the
  // edits of r and dia really take place.
  ASSERT_NE(good.find("\n" + r + "\n"), std::string::npos);
  ASSERT_NE(good.find("\n" + dia + "\n"), std::string::npos);
  struct Case {
    const char *name;
    std::string data, where, why;
  } const cases[] = {
      {"unknown class", replaced(good, r, "symbol r liquid"), ":" + std::to_string(line_of(good, r)) + ":", "unknown kind"},
      {"duplicate", replaced(good, r, "symbol a vowel"), ":" + std::to_string(line_of(good, r)) + ":", "again"},
      {"missing symbol", replaced(good, r, ""), "", "want 120 symbols, have 119"},
      {"out of byte order", replaced(good, r, "symbol # other"), ":" + std::to_string(line_of(good, r)) + ":", "byte order"},
      {"multi-character late", replaced(good, r, "symbol r! consonant"), ":" + std::to_string(line_of(good, r)) + ":",
       "more than one character"},
      {"second kept line", good + "kept _0\n", "", "a second kept line"},
      {"kept non-diacritic", replaced(good, "kept _0 _= _e _o _~ : = ~", "kept _0 _Q"), "", "is no diacritic"},
      {"missing diacritic", replaced(good, dia, ""), "", "want 53 diacritics"},
      {"bad line", good + "vowel a\n", "", "unknown line"},
  };
  // An empty where asks only that the file be named, as for a total that belongs to no single
  // line. The others also need the exact line number between colons.
  for (const auto &c : cases) {
    EXPECT_EQ(run_generator(c.data, &err), 1) << c.name;
    EXPECT_NE(err.find("xsampa.txt" + c.where), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }
}

}  // namespace
