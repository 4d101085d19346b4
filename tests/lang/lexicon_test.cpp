/*
** Lexicons: lookup in the generated tables (through their indexes) and in
** small fixture tables, the data properties of every generated entry, and
** the lexicon generator with its derived mutated forms.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/pronounce.h"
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
      {"lex-360 derived soft form", lex_language_table, "gaerdydd", "0", "g aay r - d iy1 dh"},
      {"lex-370 derived nasal form", lex_language_table, "nghaerdydd", "0", "ng hh aay r - d iy1 dh"},
      {"lex-380 no form of a function word", lex_language_table, "hyr", "0", "<none>"},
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

/* A phone token is its static value, shared by every list and never
** freed; any other token a fresh copy of the table's text. */
TEST(LexLookup, ResultOwnsItsCellsAndCopies) {
  LexString odd[] = {"0tan", "t", "qq", "ah1", "n", nullptr, nullptr};
  Val *list = lex_lookup(odd, "tan", "0");
  ASSERT_NE(list, nullptr);
  const Val *t = cell_head(list), *qq = cell_head(cell_tail(list));
  EXPECT_STREQ(value_to_text(t), "t");
  EXPECT_EQ(t->atom.refcount, VAL_REFCOUNT_STATIC);
  EXPECT_NE(value_to_text(qq), odd[2]); /* a copy, not the table's text */
  EXPECT_EQ(qq->atom.refcount, 1); /* held by its cell alone */
  Val *again = lex_lookup(odd, "tan", "0");
  EXPECT_EQ(cell_head(again), t);
  EXPECT_NE(cell_head(cell_tail(again)), qq);
  delete_value(list);
  EXPECT_EQ(joined(again), "t qq ah1 n"); /* unharmed by the first list's release */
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


/* --- the index against the full scan --- */

struct GeneratedTable {
  const char *name;
  const LexIndex *index;
  const LexEntryInfo *info;
};
const GeneratedTable kGenerated[] = {
    {"language", &lex_language_index, lex_language_info},
    {"voice", &lex_voice_index, lex_voice_info},
};

/* Every headword, and words just beside each, read the same through the
** index as through the scan, for each kind of part-of-speech request. */
TEST(LexLookup, IndexAnswersAsTheScan) {
  const char *const poses[] = {"0", nullptr, "n", "*"};
  for (const GeneratedTable &g : kGenerated) {
    ASSERT_GT(g.index->count, 0u) << g.name;
    for (unsigned n = 0; n < g.index->count; ++n) {
      const std::string word = g.index->table[g.index->starts[n]] + 1;
      const std::string near[] = {word, word + "a", word.substr(0, word.size() - 1), "a" + word};
      for (const std::string &w : near)
        for (const char *pos : poses)
          EXPECT_EQ(joined(lex_lookup(g.index->table, w.c_str(), pos)),
                    joined(lex_lookup_scan(g.index->table, w.c_str(), pos)))
              << g.name << " " << w << " pos " << (pos ? pos : "null");
      EXPECT_EQ(lex_entry_number(g.index->table, word.c_str(), "0"), static_cast<int>(n)) << g.name << " " << word;
    }
    EXPECT_EQ(lex_entry_number(g.index->table, "", "0"), -1) << g.name;
    EXPECT_EQ(lex_entry_number(g.index->table, "zzzzzz", "0"), -1) << g.name;
  }
  /* A table without an index is scanned, with the numbers counted. */
  EXPECT_EQ(lex_entry_number(kFixture, "rhed", "v"), 3);
  EXPECT_EQ(lex_entry_number(kFixture, "gwag", "0"), -1); /* no tokens */
  EXPECT_EQ(joined(lex_lookup_scan(kFixture, "mor", "0")), "m oo1 r");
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
/* Why a pronunciation's tokens are not phones parted into syllables of
** one vowel each with stress only on vowels, or "". */
std::string tokens_fault(const std::vector<std::string> &toks, const std::map<std::string, bool> &phones) {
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

std::string entry_fault(LexString *e, const std::map<std::string, bool> &phones) {
  if (std::strlen(e[0]) < 2) return "empty headword";
  if (e[0][0] != '0') return "part of speech other than 0";
  static const std::string kAccented =
      "\xE0\xE1\xE2\xE4\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF2\xF3\xF4\xF6\xF9\xFA\xFB\xFC\xFD\xFF\xF0\xFE"
      "\xB8\xBA\xBE\xBC";
  for (const char *p = e[0] + 1; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || *p == '\'' || kAccented.find(*p) != std::string::npos))
      return "headword byte outside the alphabet";
  std::vector<std::string> toks;
  for (LexString *t = e + 1; *t != nullptr; ++t) toks.push_back(*t);
  return tokens_fault(toks, phones);
}

/* Why an entry's stressed vowels do not match its kind, or "". */
std::string stress_fault(LexString *e, LexStress kind) {
  int stresses = 0;
  for (LexString *t = e + 1; *t != nullptr; ++t) stresses += (*t)[std::strlen(*t) - 1] == '1';
  switch (kind) {
    case LEX_STRESS_ONE: return stresses == 1 ? "" : "stress one with " + std::to_string(stresses);
    case LEX_STRESS_NONE: return stresses == 0 ? "" : "stress none with " + std::to_string(stresses);
    case LEX_STRESS_COMPOUND: return stresses >= 2 ? "" : "stress compound with " + std::to_string(stresses);
  }
  return "unknown stress kind";
}

/* Why an entry's origin is malformed, or "". */
std::string origin_fault(const LexEntryInfo &info) {
  static const std::string kListed[] = {"freq", "names", "cmu", "manual"};
  const std::string source = info.source != nullptr ? info.source : "";
  if (info.file == nullptr || info.line <= 0) return "no file and line";
  if (source == "mutation")
    return info.radical != nullptr && info.mutation >= 1 && info.mutation <= 3 ? "" : "mutation without its radical";
  if (source == "contraction")
    return info.radical != nullptr && info.mutation == 0 ? "" : "contraction without its word";
  for (const std::string &s : kListed)
    if (source == s) return info.radical == nullptr && info.mutation == 0 ? "" : "listed entry with a radical";
  return "unknown source " + source;
}

TEST(LexTables, EveryEntryKeepsTheDataProperties) {
  const std::map<std::string, bool> phones = phoneset_vowels();
  ASSERT_EQ(phones.size(), 47u);
  for (const GeneratedTable &g : kGenerated) {
    const LexIndex &ix = *g.index;
    /* The entry starts are the table walked entry by entry. */
    unsigned n = 0;
    for (LexString *e = ix.table; *e != nullptr; ++n) {
      ASSERT_LT(n, ix.count) << g.name << ": more entries than the index counts";
      EXPECT_EQ(ix.table + ix.starts[n], e) << g.name << " entry " << n;
      EXPECT_EQ(entry_fault(e, phones), "") << g.name << " entry " << n << " " << e[0];
      EXPECT_EQ(stress_fault(e, g.info[n].stress), "") << g.name << " entry " << n << " " << e[0];
      EXPECT_EQ(origin_fault(g.info[n]), "") << g.name << " entry " << n << " " << e[0];
      while (*e != nullptr) ++e;
      ++e;
    }
    EXPECT_EQ(n, ix.count) << g.name;
    /* The sorted list holds every entry once, headwords strictly rising:
    ** unique headwords. */
    std::vector<bool> seen(ix.count, false);
    for (unsigned k = 0; k < ix.count; ++k) {
      ASSERT_LT(ix.sorted[k], ix.count) << g.name;
      EXPECT_FALSE(seen[ix.sorted[k]]) << g.name << " lists entry " << ix.sorted[k] << " twice";
      seen[ix.sorted[k]] = true;
      if (k > 0) {
        const char *before = ix.table[ix.starts[ix.sorted[k - 1]]], *here = ix.table[ix.starts[ix.sorted[k]]];
        EXPECT_LT(std::strcmp(before + 1, here + 1), 0) << g.name << ": " << before << " then " << here;
      }
    }
  }
}

/* A listed language entry says what the rules would not: one equal to
** the rules' answer is dead weight that would hide a later rule change,
** unless it keeps out a derived form of its headword. Derived forms are
** made for every radical and may agree by chance. */
TEST(LexTables, ListedEntriesDifferFromTheRules) {
  int n = 0;
  for (LexString *e = lex_language_table; *e != nullptr; ++n) {
    LexString *tokens = e + 1;
    std::string stored;
    for (LexString *t = tokens; *t != nullptr; ++t) stored += (t == tokens ? "" : " ") + std::string(*t);
    if (lex_language_info[n].radical == nullptr && !lex_language_info[n].guards) {
      Val *rules = word_rule_pronunciation(*e + 1);
      std::string said;
      for (Val *c = rules; c != nullptr; c = cell_tail(c)) said += (said.empty() ? "" : " ") + std::string(value_to_text(cell_head(c)));
      delete_value(rules);
      EXPECT_NE(said, stored) << lex_language_info[n].file << ":" << lex_language_info[n].line << ": "
                              << iso8859_14_to_utf8(*e + 1) << " says what the rules say";
    }
    while (*e != nullptr) ++e;
    ++e;
  }
}

/* The checked word list (tests/data/welsh_words.txt): every line a word,
** its pronunciation in the voice's phones, a known class and a known
** frequency band, each word once. */
TEST(CheckedWordList, LinesAreWellFormed) {
  const std::map<std::string, bool> phones = phoneset_vowels();
  const std::set<std::string> tags = {"penult", "final", "final-au", "mono", "function", "contraction",
                                      "compound", "hyphen", "consonant", "vowel-length", "circumflex", "acute",
                                      "cons-i", "cons-w", "vowel-w", "mutated", "names", "english"};
  const std::set<std::string> bands = {"top100", "top1000", "top3000", "rest", "rare"};
  std::istringstream in(read_file(CARADEL_SOURCE_DIR "/tests/data/welsh_words.txt"));
  std::set<std::string> words;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    for (std::size_t from = 0, tab;; from = tab + 1) {
      tab = line.find('\t', from);
      f.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
      if (tab == std::string::npos) break;
    }
    ASSERT_EQ(f.size(), 4u) << "line " << number << ": " << line;
    EXPECT_TRUE(words.insert(f[0]).second) << "line " << number << ": " << f[0] << " twice";
    std::istringstream t(f[1]);
    std::vector<std::string> toks{std::istream_iterator<std::string>(t), std::istream_iterator<std::string>()};
    EXPECT_EQ(tokens_fault(toks, phones), "") << "line " << number << ": " << line;
    const auto stresses = std::count_if(toks.begin(), toks.end(), [](const std::string &x) { return x.back() == '1'; });
    EXPECT_TRUE(stresses >= 1 || f[2] == "function" || f[2] == "contraction") << "line " << number << ": " << line;
    EXPECT_TRUE(tags.count(f[2])) << "line " << number << ": class " << f[2];
    EXPECT_TRUE(bands.count(f[3])) << "line " << number << ": band " << f[3];
  }
}

/* --- the table generator --- */

const std::string kPhoneset = read_file(CARADEL_SOURCE_DIR "/data/phoneset.txt");
const std::string kMutations = read_file(CARADEL_SOURCE_DIR "/data/mutations.txt");

struct GenRun {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> language, voice; /* headword to phones */
};

/* The entries of one generated table: headword (without its part of
** speech) to its tokens joined. The fixtures are ASCII, so the literals
** hold no escapes but the NUL that ends each text of a table written as
** texts. */
std::map<std::string, std::string> generated_entries(const std::string &source, const std::string &array) {
  std::map<std::string, std::string> entries;
  std::size_t at = source.find(array + "[] =");
  if (at == std::string::npos) return entries;
  const std::size_t end = source.find(";\n", at);
  std::istringstream lines(source.substr(at, end - at));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> texts;
    for (std::size_t q = line.find('"'); q != std::string::npos; q = line.find('"', q + 1)) {
      const std::size_t close = line.find('"', q + 1);
      std::string text = line.substr(q + 1, close - q - 1);
      if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\0") == 0) text.resize(text.size() - 2);
      texts.push_back(text);
      q = close;
    }
    if (texts.empty() || texts[0].empty()) continue;
    std::string phones;
    for (std::size_t i = 1; i < texts.size(); ++i) phones += (i > 1 ? " " : "") + texts[i];
    entries[texts[0].substr(1)] = phones;
  }
  return entries;
}

/* Runs the generator on lexicon files (name, text) in that order, with
** the phoneset and mutation table beside them. */
GenRun run_generator(const ScratchDir &dir, const std::vector<std::pair<std::string, std::string>> &files,
                     const std::string &phoneset = kPhoneset, const std::string &mutations = kMutations) {
  std::ofstream(dir.path("phoneset.txt"), std::ios::binary) << phoneset;
  std::ofstream(dir.path("mutations.txt"), std::ios::binary) << mutations;
  std::string cmd = std::string(CARADEL_GEN_LEXICON) + " " + dir.path("phoneset.txt") + " " +
                    dir.path("mutations.txt") + " " + dir.path("tables.cpp") + " " + dir.path("info.cpp");
  for (const auto &[name, text] : files) {
    std::ofstream(dir.path(name), std::ios::binary) << text;
    cmd += " " + dir.path(name);
  }
  cmd += " >" + dir.path("out.txt") + " 2>" + dir.path("err.txt");
  GenRun r;
  const int status = std::system(cmd.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir.path("out.txt"));
  r.err = read_file(dir.path("err.txt"));
  const std::string tables = read_file(dir.path("tables.cpp"));
  r.language = generated_entries(tables, "language_texts");
  r.voice = generated_entries(tables, "lex_voice_table");
  return r;
}

/* The mutated forms of a small lexicon: each mutation with its phones, the
** dropped g, the h- before a vowel, and the forms left out. */
TEST(LexiconGenerator, DerivesTheMutatedForms) {
  ScratchDir dir;
  const GenRun r = run_generator(
      dir, {{"a.txt",
             "table language\nsource manual\n"
             "caerdydd  k aay r - d iy1 dh\n"
             "gardd     g aa1 r dh\n"
             "afon      ah1 - v o n\n"
             "mor       m oo1 r\n"
             "bor       b o1 r\n"    /* soft for = mor's soft: left out; nasal mor: listed */
             "pen       p eh1 n\n"
             "ben       b ee1 n\n"   /* listed: wins over pen's soft form */
             "chwarae   x w ah1 - r ay\n"
             "llan      lh ah1 n\n"
             "mhen      m hh eh1 n\n" /* listed: pen's nasal form; no fhen of its own */
             "stress none\nyr  ax r\n"},
            {"b.txt", "table language\nsource cmu\ncar  k aa1 r\n"},
            {"c.txt", "table voice\nsource manual\ntad  t aa1 d\n"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const struct {
    const char *word, *want; /* "<none>": not in the table */
  } cases[] = {
      {"gaerdydd", "g aay r - d iy1 dh"},    {"nghaerdydd", "ng hh aay r - d iy1 dh"},
      {"chaerdydd", "x aay r - d iy1 dh"},   {"ardd", "aa1 r dh"},
      {"ngardd", "ng aa1 r dh"},             {"hafon", "hh ah1 - v o n"},
      {"fafon", "<none>"},                   {"for", "<none>"},
      {"mor", "m oo1 r"},                    {"ben", "b ee1 n"},
      {"mhen", "m hh eh1 n"},                {"phen", "f eh1 n"},
      {"fen", "v ee1 n"},                    {"men", "m ee1 n"},
      {"fhen", "<none>"},                    {"gwarae", "<none>"},
      {"nghwarae", "<none>"},                {"lan", "l ah1 n"},
      {"hyr", "<none>"},                     {"gar", "<none>"},
      {"hllan", "<none>"},                   {"chwarae'r", "x w ah1 - r ay r"},
      {"chwarae'n", "x w ah1 - r ay n"},     {"afon'r", "<none>"},
      {"yr'n", "<none>"},                    {"car'r", "<none>"},
  };
  for (const auto &c : cases) {
    auto it = r.language.find(c.word);
    EXPECT_EQ(it == r.language.end() ? "<none>" : it->second, c.want) << c.word;
  }
  EXPECT_EQ(r.voice.count("dad"), 0u); /* the voice table derives nothing */
  EXPECT_EQ(r.out,
            "lexicon: language 24 entries (freq 0, names 0, cmu 1, manual 11, mutation 10, contraction 2); derived forms left "
            "out: 3 already listed, 1 disputed by two radicals; voice 1 entries (manual 1)\n");
}

/* Everything a directive or an entry may get wrong, at its file and line. */
TEST(LexiconGenerator, MalformedDataNamesFileAndLine) {
  const std::string L = "table language\nsource freq\n";
  struct Case {
    const char *name;
    std::string a, b;   /* a.txt, and b.txt when not empty */
    const char *where;  /* FILE:LINE */
    const char *why;
  };
  const Case cases[] = {
      {"capital", L + "Caerdydd k aay r - d iy1 dh\n", "", "a.txt:3", "outside a-z"},
      {"digit", L + "caer2 k aay1 r\n", "", "a.txt:3", "outside a-z"},
      {"hyphen in headword", L + "caer-dydd k aay1 r\n", "", "a.txt:3", "outside a-z"},
      {"not ISO-8859-14", L + "\xc5\x9dyl uy1 l\n", "", "a.txt:3", "not in ISO-8859-14"},
      {"capital accented", L + "g\xc5\xb4yl uy1 l\n", "", "a.txt:3", "outside a-z"},
      {"no tokens", L + "gwag\n", "", "a.txt:3", "no pronunciation"},
      {"leading -", L + "mor - m oo1 r\n", "", "a.txt:3", "begins or ends with `-'"},
      {"trailing -", L + "mor m oo1 r -\n", "", "a.txt:3", "begins or ends with `-'"},
      {"doubled -", L + "mori m oo1 - - r iy\n", "", "a.txt:3", "two `-' stand together"},
      {"two vowels", L + "mae m ah ee1\n", "", "a.txt:3", "2 vowels, not one"},
      {"no vowel", L + "mrr m - r oo1 r\n", "", "a.txt:3", "0 vowels, not one"},
      {"unknown phone", L + "mor m oo1 rr\n", "", "a.txt:3", "token `rr' is not a phone"},
      {"pau", L + "mor m oo1 r pau\n", "", "a.txt:3", "token `pau' is not a phone"},
      {"stress 2", L + "mor m oo2 r\n", "", "a.txt:3", "token `oo2' is not a phone"},
      {"stressed consonant", L + "mor m1 oo r\n", "", "a.txt:3", "stress digit on the consonant `m1'"},
      {"stress one, none", L + "mor m oo r\n", "", "a.txt:3", "0 stressed vowels under `stress one'"},
      {"stress one, two", L + "mori m oo1 - r iy1\n", "", "a.txt:3", "2 stressed vowels under `stress one'"},
      {"stress none, one", L + "stress none\nyr ax1 r\n", "", "a.txt:4", "1 stressed vowels under `stress none'"},
      {"compound, one", L + "stress compound\n\nllan lh ah1 n\n", "", "a.txt:5",
       "1 stressed vowels under `stress compound': two or more"},
      {"unknown stress kind", L + "stress two\n", "", "a.txt:3", "unknown stress kind `two'"},
      {"unknown table", "table english\nsource freq\n", "", "a.txt:1", "unknown table `english'"},
      {"unknown source", "table language\nsource wiki\n", "", "a.txt:2", "unknown source `wiki'"},
      {"source mutation", "table language\nsource mutation\n", "", "a.txt:2", "the build's own"},
      {"repeated table", L + "table voice\n", "", "a.txt:3", "repeats the table directive of line 1"},
      {"repeated source", L + "source names\n", "", "a.txt:3", "repeats the source directive of line 2"},
      {"entry before table", "mor m oo1 r\n", "", "a.txt:1", "entry before the table directive"},
      {"entry before source", "table language\n# x\nmor m oo1 r\n", "", "a.txt:3", "entry before the source directive"},
      {"no source", "table voice\n", "", "a.txt:1", "no source directive"},
      {"repeated headword", L + "mor m oo1 r\nmor m o1 r\n", "", "a.txt:4", "repeats headword `mor' of "},
      {"repeated across files", L + "mor m oo1 r\n", "table language\nsource names\n\nmor m o1 r\n", "b.txt:4",
       "a.txt:3"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> files = {{"a.txt", c.a}};
    if (!c.b.empty()) files.push_back({"b.txt", c.b});
    const GenRun r = run_generator(dir, files);
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string where = dir.path(c.where) + ": ";
    EXPECT_EQ(r.err.rfind(where, 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
  }
}

/* A faulty mutation table stops the generator at its own line. */
TEST(LexiconGenerator, MalformedMutationsNameTheirLine) {
  const struct {
    const char *name, *row, *why;
  } cases[] = {
      {"too few columns", "p b mh ph : p b m+hh", "expected RADICAL"},
      {"no colon", "p b mh ph | p b m+hh f", "expected RADICAL"},
      {"- on one side", "p b - ph : p b m+hh f", "the nasal form is `-' on one side only"},
      {"_ on one side", "g _ ng - : g g ng -", "the soft form is `_' on one side only"},
      {"unknown phone", "p b mh ph : p b m+qq f", "`qq' is not a phone"},
      {"vowel phone", "p b mh ph : p b m+aa f", "`aa' is a vowel"},
      {"capital", "P b mh ph : p b m+hh f", "outside a-z"},
      {"empty phone", "p b mh ph : p b m++hh f", "empty phone"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    const GenRun r = run_generator(dir, {{"a.txt", "table language\nsource freq\n"}}, kPhoneset,
                                   std::string("# mutations\n") + c.row + "\n");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(dir.path("mutations.txt:2: "), 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
  }
  ScratchDir dir;
  const GenRun r = run_generator(dir, {{"a.txt", "table language\nsource freq\n"}}, kPhoneset,
                                 "t d nh th : t d n+hh th\nt d n - : t d n -\n");
  EXPECT_NE(r.err.find("mutations.txt:2: repeats radical `t' of line 1"), std::string::npos) << r.err;
}

TEST(LexiconGenerator, AcceptsWhatTheFormatAllows) {
  ScratchDir dir;
  /* Files of directives alone; the same headword in both tables; an entry
  ** whose headword is a directive's name; a compound; ŷ. */
  GenRun r = run_generator(dir, {{"a.txt", "table language\nsource freq\n"},
                                 {"b.txt", "table language\nsource cmu\ntable  t ey1 - b ax l\n"},
                                 {"c.txt", "table language\nsource names\nstress compound\n"
                                           "llanfairpwll lh ah1 n v - ay r p - uh1 lh\nstress one\nt\xc5\xb7 t iy1\n"},
                                 {"d.txt", "table voice\nsource manual\ntable t ey1 - b ax l\n"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.language["table"], "t ey1 - b ax l");
  EXPECT_EQ(r.voice["table"], "t ey1 - b ax l");
  EXPECT_EQ(r.language["lanfairpwll"], "l ah1 n v - ay r p - uh1 lh"); /* both stresses kept */
  /* ŷ is the byte 0xFE, octal 376 in the generated literal. */
  EXPECT_EQ(r.language["t\\376"], "t iy1");
  EXPECT_EQ(r.language["nh\\376"], "n hh iy1");
  /* Vowels come from the phoneset: with oo a consonant, mor has no vowel. */
  std::string changed = kPhoneset;
  std::size_t at = changed.find("\noo   +");
  ASSERT_NE(at, std::string::npos);
  changed[at + 6] = '-';
  r = run_generator(dir, {{"a.txt", "table language\nsource freq\nmor m oo r\n"}}, changed);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a.txt:3: a syllable holds 0 vowels"), std::string::npos) << r.err;
  /* A damaged phoneset is reported at its own line. */
  r = run_generator(dir, {{"a.txt", "table language\nsource freq\n"}}, "# phones\naa + l 3\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("phoneset.txt:2: expected a phone and eight features"), std::string::npos) << r.err;
}

}  // namespace
