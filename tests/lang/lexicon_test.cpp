/*
** Lexicons: lookup in the generated tables and in small fixture tables, the
** data properties of every generated entry, and the lexicon generator.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/val.h"
#include "lang/lexicon.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"
#include "core/iso8859_14.h"

namespace {

/* The tokens of a pronunciation list joined by single spaces, "<none>" for
** no list; deletes the list. */
std::string joined(Val *list) {
  if (list == nullptr) return "<none>";
  std::string out;
  for (Val *c = list; c != nullptr; c = cell_tail(c)) {
    if (!out.empty()) out += ' ';
    out += value_to_text(cell_head(c));
  }
  delete_value(list);
  return out;
}

/* --- lookup in the generated tables --- */

struct LookupCase {
  const char *name;
  LexString *table;
  const char *word; /* UTF-8 */
  const char *pos;
  const char *want; /* tokens, or "<none>" */
};

TEST(LexLookup, GeneratedTables) {
  const LookupCase cases[] = {
      {"lex-100 caerdydd as stored", lex_language_table, "caerdydd", "0", "k aay r - d iy1 dh"},
      {"lex-110 capital not folded", lex_language_table, "Caerdydd", "0", "<none>"},
      {"lex-120 aberystwyth", lex_language_table, "aberystwyth", "0", "ah - b ax - r ax s - t uy1 th"},
      {"lex-130 abergavenny", lex_language_table, "abergavenny", "0", "ah - b ax - g ax - v eh1 - n iy"},
      {"lex-140 archaeolegydd", lex_language_table, "archaeolegydd", "0",
       "ah r x - eh - o l - ee1 g - ih dh"},
      {"lex-150 w circumflex byte", lex_language_table, "gŵyl", "0", "g uy1 l"},
      {"lex-160 no accent folding", lex_language_table, "gwyl", "0", "<none>"},
      {"lex-170 yr unstressed", lex_language_table, "yr", "0", "ax r"},
      {"lex-180 two stresses", lex_language_table, "llanfairpwll", "0", "lh ah1 n v - ay r p - uh1 lh"},
      {"lex-190 apostrophe", lex_language_table, "hi'n", "0", "hh iy n"},
      {"lex-200 cyprus language", lex_language_table, "cyprus", "0", "k ih1 p - r ih s"},
      {"lex-210 cyprus voice", lex_voice_table, "cyprus", "0", "s ay1 - p r ax s"},
      {"lex-220 empty word", lex_language_table, "", "0", "<none>"},
      {"lex-230 prefix of a headword", lex_language_table, "caer", "0", "<none>"},
      {"lex-240 headword is a prefix", lex_language_table, "caerdydda", "0", "<none>"},
      {"lex-250 not trimmed", lex_language_table, "caerdydd ", "0", "<none>"},
      {"lex-260 headword less pos", lex_language_table, "0caerdydd", "0", "<none>"},
      {"lex-270 null pos is 0", lex_language_table, "caerdydd", nullptr, "k aay r - d iy1 dh"},
      {"lex-280 empty pos is 0", lex_language_table, "caerdydd", "", "k aay r - d iy1 dh"},
      {"lex-290 other pos, language", lex_language_table, "caerdydd", "n", "<none>"},
      {"lex-300 other pos, voice", lex_voice_table, "cyprus", "v", "<none>"},
      {"lex-310 star request is a pos", lex_language_table, "yr", "*", "<none>"},
      {"lex-320 only first pos char", lex_language_table, "yr", "0n", "ax r"},
      {"lex-330 not in voice table", lex_voice_table, "caerdydd", "0", "<none>"},
      {"lex-340 null word", lex_language_table, nullptr, "0", "<none>"},
      {"lex-350 null table", nullptr, "caerdydd", "0", "<none>"},
  };
  for (const LookupCase &c : cases) {
    std::string word;
    Utf8Problem problem{};
    if (c.word != nullptr) {
      ASSERT_TRUE(utf8_to_iso8859_14(c.word, &word, &problem)) << c.name;
    }
    EXPECT_EQ(joined(lex_lookup(c.table, c.word ? word.c_str() : nullptr, c.pos)), c.want) << c.name;
  }
}

/* --- lookup rules on fixture tables --- */

LexString kFixture[] = {
    "nrhed", "r", "eh1", "d", nullptr,           /* pos n */
    "*tan", "t", "ah1", "n", nullptr,            /* any pos */
    "0mor", "m", "oo1", "r", nullptr,
    "vrhed", "r", "ee1", "d", nullptr,           /* same word, pos v */
    "0mor", "m", "o", "r", nullptr,              /* shadowed by the first */
    "", nullptr,                                 /* damaged: no pos character */
    "0gwag", nullptr,                            /* no tokens: reads as absent */
    nullptr,
};
LexString kEmpty[] = {nullptr};

TEST(LexLookup, FixtureRules) {
  const LookupCase cases[] = {
      {"fix-100 request 0 takes any entry pos", kFixture, "rhed", "0", "r eh1 d"},
      {"fix-110 pos n", kFixture, "rhed", "n", "r eh1 d"},
      {"fix-120 pos v skips the n entry", kFixture, "rhed", "v", "r ee1 d"},
      {"fix-130 first char of pos only", kFixture, "rhed", "verb", "r ee1 d"},
      {"fix-140 pos a finds neither", kFixture, "rhed", "a", "<none>"},
      {"fix-150 star entry answers n", kFixture, "tan", "n", "t ah1 n"},
      {"fix-160 star entry answers 0", kFixture, "tan", "0", "t ah1 n"},
      {"fix-170 0 entry refuses n", kFixture, "mor", "n", "<none>"},
      {"fix-180 first match wins", kFixture, "mor", "0", "m oo1 r"},
      {"fix-190 empty word skips damaged entry", kFixture, "", "0", "<none>"},
      {"fix-200 entry without tokens", kFixture, "gwag", "0", "<none>"},
      {"fix-210 empty table", kEmpty, "mor", "0", "<none>"},
  };
  for (const LookupCase &c : cases) EXPECT_EQ(joined(lex_lookup(c.table, c.word, c.pos)), c.want) << c.name;
}

TEST(LexLookup, ResultOwnsFreshCopies) {
  Val *list = lex_lookup(kFixture, "tan", "0");
  ASSERT_NE(list, nullptr);
  const char *first = value_to_text(cell_head(list));
  EXPECT_NE(first, kFixture[6]); /* a copy, not the table's text */
  EXPECT_STREQ(first, "t");
  Val *again = lex_lookup(kFixture, "tan", "0");
  EXPECT_NE(value_to_text(cell_head(again)), first);
  delete_value(list);
  EXPECT_EQ(joined(again), "t ah1 n"); /* unharmed by the first list's release */
}

TEST(LexVoiceLexicon, Object) {
  EXPECT_STREQ(lex_voice_lexicon.name, "vox_cy_caradel");
  EXPECT_EQ(lex_voice_lexicon.entries, lex_voice_table);
  for (const void *p : lex_voice_lexicon.unused_a) EXPECT_EQ(p, nullptr);
  for (const void *p : lex_voice_lexicon.unused_b) EXPECT_EQ(p, nullptr);
  Val *v = make_lexicon_value(&lex_voice_lexicon);
  const Lexicon *lex = static_cast<const Lexicon *>(value_to_lexicon(v));
  EXPECT_EQ(joined(lex_lookup(lex->entries, "cyprus", "0")), "s ay1 - p r ax s");
  delete_value(v);
}

/* --- data properties of every generated entry --- */

/* Phone name to vc "+", from the phoneset data. */
std::map<std::string, bool> phoneset_vowels() {
  std::map<std::string, bool> phones;
  std::istringstream in(read_file(CARADEL_SOURCE_DIR "/data/phoneset.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name, vc;
    if (!(f >> name >> vc) || name[0] == '#') continue;
    phones[name] = vc == "+";
  }
  return phones;
}

/* Why an entry breaks the data properties, or "" when it keeps them. */
std::string entry_fault(LexString *e, const std::map<std::string, bool> &phones) {
  if (std::strlen(e[0]) < 2) return "empty headword";
  if (e[0][0] != '0') return "part of speech other than 0";
  static const std::string kAccented = "\xE0\xE1\xE2\xE4\xE8\xE9\xEB\xEC\xED\xEE\xEF\xF3\xF4\xF6\xFB\xF0";
  for (const char *p = e[0] + 1; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || *p == '\'' || kAccented.find(*p) != std::string::npos))
      return "headword byte outside the alphabet";
  std::vector<std::string> toks;
  for (LexString *t = e + 1; *t != nullptr; ++t) toks.push_back(*t);
  if (toks.empty()) return "no tokens";
  if (toks.front() == "-" || toks.back() == "-") return "leading or trailing -";
  int vowels = 0;
  for (std::size_t i = 0; i <= toks.size(); ++i) {
    if (i == toks.size() || toks[i] == "-") {
      if (i < toks.size() && toks[i - 1] == "-") return "doubled -";
      if (vowels != 1) return "syllable without exactly one vowel";
      vowels = 0;
      continue;
    }
    std::string name = toks[i];
    const bool stressed = name.back() == '1';
    if (stressed) name.pop_back();
    auto p = phones.find(name);
    if (p == phones.end() || name == "pau") return "token " + toks[i] + " is not a phone";
    if (stressed && !p->second) return "stress on a consonant";
    vowels += p->second;
  }
  return "";
}

TEST(LexTables, EveryEntryKeepsTheDataProperties) {
  const std::map<std::string, bool> phones = phoneset_vowels();
  ASSERT_EQ(phones.size(), 47u);
  const struct {
    const char *name;
    LexString *table;
  } tables[] = {{"language", lex_language_table}, {"voice", lex_voice_table}};
  for (const auto &tab : tables) {
    std::map<std::string, int> seen;
    int n = 0;
    for (LexString *e = tab.table; *e != nullptr; ++n) {
      EXPECT_EQ(entry_fault(e, phones), "") << tab.name << " entry " << n << " " << e[0];
      EXPECT_EQ(seen[e[0]]++, 0) << tab.name << " repeats " << e[0];
      while (*e != nullptr) ++e;
      ++e;
    }
    EXPECT_GT(n, 0) << tab.name;
  }
}

/* --- the table generator --- */

int line_count(const std::string &text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

/* Runs the generator on `data` with `phoneset` beside it; returns its exit
** status and fills *err. */
int run_generator(const ScratchDir &dir, const std::string &data, const std::string &phoneset,
                  std::string *err) {
  std::ofstream(dir.path("lexicon.txt"), std::ios::binary) << data;
  std::ofstream(dir.path("phoneset.txt"), std::ios::binary) << phoneset;
  std::string cmd = std::string(CARADEL_GEN_LEXICON) + " " + dir.path("lexicon.txt") + " " +
                    dir.path("out.cpp") + " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kPhoneset = read_file(CARADEL_SOURCE_DIR "/data/phoneset.txt");

TEST(LexiconGenerator, RealDataGenerates) {
  ScratchDir dir;
  std::string err;
  EXPECT_EQ(run_generator(dir, read_file(CARADEL_SOURCE_DIR "/data/lexicon.txt"), kPhoneset, &err), 0)
      << err;
  const std::string out = read_file(dir.path("out.cpp"));
  EXPECT_NE(out.find("\"0caerdydd\", \"k\", \"aay\", \"r\", \"-\", \"d\", \"iy1\", \"dh\", nullptr,"),
            std::string::npos);
  EXPECT_NE(out.find("\"0g\\360yl\""), std::string::npos); /* ŵ as the byte 0xF0 */
}

TEST(LexiconGenerator, MalformedDataNamesFileAndLine) {
  const std::string good = read_file(CARADEL_SOURCE_DIR "/data/lexicon.txt");
  const int next_line = line_count(good) + 1;
  struct Case {
    const char *name;
    const char *added; /* a line added at the end, in the voice section */
    const char *why;
  };
  const Case cases[] = {
      {"gen-100 capital", "Caerdydd k aay r - d iy1 dh", "outside a-z"},
      {"gen-110 digit", "caer2 k aay r", "outside a-z"},
      {"gen-120 hyphen in headword", "caer-dydd k aay r", "outside a-z"},
      {"gen-130 not ISO-8859-14", "\xc5\x9dyl uy1 l", "not in ISO-8859-14"},
      {"gen-140 capital accented", "g\xc5\xb4yl uy1 l", "outside a-z"},
      {"gen-150 no tokens", "gwag", "no pronunciation"},
      {"gen-160 leading -", "mor - m oo1 r", "begins or ends with `-'"},
      {"gen-170 trailing -", "mor m oo1 r -", "begins or ends with `-'"},
      {"gen-180 doubled -", "mori m oo1 - - r iy", "two `-' stand together"},
      {"gen-190 two vowels", "mae m ah ee1", "2 vowels, not one"},
      {"gen-200 no vowel", "mrr m - r oo1 r", "0 vowels, not one"},
      {"gen-210 unknown phone", "mor m oo1 rr", "token `rr' is not a phone"},
      {"gen-220 pau", "mor m oo1 r pau", "token `pau' is not a phone"},
      {"gen-230 stress 2", "mor m oo2 r", "token `oo2' is not a phone"},
      {"gen-240 stressed consonant", "mor m1 oo r", "stress digit on the consonant `m1'"},
      {"gen-250 repeated headword", "cyprus k ih1 p - r ih s", "repeats headword `cyprus'"},
      {"gen-260 repeated section", "[voice]", "repeats section [voice]"},
      {"gen-270 unknown section", "[english]", "unknown section"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::string err;
    EXPECT_EQ(run_generator(dir, good + c.added + "\n", kPhoneset, &err), 1) << c.name;
    std::string where = dir.path("lexicon.txt") + ":" + std::to_string(next_line) + ": ";
    EXPECT_EQ(err.rfind(where, 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }

  ScratchDir dir;
  std::string err;
  /* An entry before any section. */
  EXPECT_EQ(run_generator(dir, "mor m oo1 r\n[language]\n[voice]\n", kPhoneset, &err), 1);
  EXPECT_NE(err.find("lexicon.txt:1: entry before the first section"), std::string::npos) << err;
  /* A missing section is reported at the last line. */
  EXPECT_EQ(run_generator(dir, "[language]\nmor m oo1 r\n", kPhoneset, &err), 1);
  EXPECT_NE(err.find("lexicon.txt:2: missing section [voice]"), std::string::npos) << err;
  /* The same headword may stand in both tables, and a table may be empty. */
  EXPECT_EQ(run_generator(dir, "[language]\nmor m oo1 r\n[voice]\n", kPhoneset, &err), 0) << err;
  EXPECT_EQ(run_generator(dir, "[language]\nmor m oo1 r\n[voice]\nmor m o r\n", kPhoneset, &err), 0) << err;
  /* Vowels come from the phoneset: with oo a consonant, mor has no vowel. */
  std::string changed = kPhoneset;
  std::size_t at = changed.find("\noo   +");
  ASSERT_NE(at, std::string::npos);
  changed[at + 6] = '-';
  EXPECT_EQ(run_generator(dir, "[language]\nmor m oo r\n[voice]\n", changed, &err), 1);
  EXPECT_NE(err.find("lexicon.txt:2: a syllable holds 0 vowels"), std::string::npos) << err;
  /* A damaged phoneset is reported at its own line. */
  EXPECT_EQ(run_generator(dir, "[language]\n[voice]\n", "# phones\naa + l 3\n", &err), 1);
  EXPECT_NE(err.find("phoneset.txt:2: expected a phone and eight features"), std::string::npos) << err;
}

}  // namespace
