/*
** Build-time generator of the lexicon tables: reads the lexicon files of
** data/lexicon/ (format: data/lexicon/README), the phoneset and the
** mutation table, derives the mutated forms of the language entries and
** the forms with a clitic ('r, 'n) of those that end in a vowel, and
** writes the entry tables and headword indexes that lang/lexicon.h declares
** (TABLES) and the entries' origins (INFO, for the tools alone).
** Usage: gen_lexicon PHONESET MUTATIONS TABLES INFO FILE...
** Malformed data stops it with "FILE:LINE: why"; on success it prints one
** line of entries per source.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/gen/gen_support.h"
#include "tools/gen/mutation_data.h"

namespace {

/* The tables written. ORDER: the values of the "table" directive. */
struct Table {
  const char *name;    /* its "table" directive */
  const char *prefix;  /* C++ names: lex_PREFIX_table, _index, _info */
};
const Table kTables[] = {{"language", "language"}, {"voice", "voice"}};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];
constexpr int kLanguage = 0;

/* The sources a file may name; "mutation" and "contraction" are the
** build's own (derived forms). ORDER: as the summary counts them. */
const char *const kSources[] = {"freq", "names", "cmu", "manual", "mutation", "contraction"};
constexpr int kSourceCount = sizeof kSources / sizeof kSources[0];
constexpr int kCmuSource = 2, kMutationSource = 4, kContractionSource = 5;

/* The clitics written onto a word that ends in a vowel, and the phone each
** adds to its last syllable: "i'r ysgol", "dileu'r", "mae hi'n braf". */
const struct {
  const char *spelling, *phone;
} kClitics[] = {{"'r", "r"}, {"'n", "n"}};

/* The stress kinds. ORDER: LexStress of lang/lexicon.h. */
const char *const kStressKinds[] = {"one", "none", "compound"};
const char *const kStressEnums[] = {"LEX_STRESS_ONE", "LEX_STRESS_NONE", "LEX_STRESS_COMPOUND"};
constexpr int kStressKindCount = sizeof kStressKinds / sizeof kStressKinds[0];
constexpr int kStressOne = 0, kStressNone = 1;

/* Sources whose entries give mutated forms: Welsh words (not cmu). */
bool mutates(int source) { return source != kCmuSource && source < kMutationSource; }

constexpr int kPhonesetFields = 9; /* name and eight features */

struct Entry {
  std::string headword;             /* ISO-8859-14 */
  std::string shown;                /* the headword as the data has it (UTF-8) */
  std::vector<std::string> tokens;
  int source = 0;
  int stress = kStressOne;
  std::string file;                 /* as given */
  int line = 0;
  int radical = -1;                 /* derived: the entry it comes from */
  int mutation = 0;                 /* derived: 1 soft, 2 nasal, 3 aspirate */
  std::string clitic;               /* derived: the clitic written on, e.g. "'r" */
  bool guards = false;              /* listed: keeps a derived form of its headword out */
};

std::string base_name(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/* Phone name to whether it is a vowel (vc "+"). */
std::map<std::string, bool> read_phoneset(const std::string &path) {
  std::map<std::string, bool> phones;
  for (const gen::Line &l : gen::read_lines(path)) {
    const std::vector<std::string> f = gen::fields(l.text);
    if (f.size() != kPhonesetFields) gen::fail(path, l.number, "expected a phone and eight features");
    if (f[1] != "+" && f[1] != "-" && f[1] != "0") gen::fail(path, l.number, "vc `" + f[1] + "' is not +, - or 0");
    if (!phones.emplace(f[0], f[1] == "+").second) gen::fail(path, l.number, "repeats phone " + f[0]);
  }
  if (phones.empty()) gen::fail(path, 0, "holds no phones");
  return phones;
}

/* The accented small letters a headword may hold, as ISO-8859-14 bytes:
** à á â ä è é ê ë ì í î ï ò ó ô ö ù ú û ü ý ÿ, then ŵ ŷ ẁ ẃ ẅ ỳ: the
** vowels Welsh writes with its accents (sêr, gêm and trên carry ê). */
const unsigned char kAccented[] = {0xE0, 0xE1, 0xE2, 0xE4, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
                                   0xF2, 0xF3, 0xF4, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFF, 0xF0, 0xFE,
                                   0xB8, 0xBA, 0xBE, 0xBC};

bool accented(unsigned char c) {
  for (unsigned char a : kAccented)
    if (c == a) return true;
  return false;
}

bool headword_byte(unsigned char c) { return (c >= 'a' && c <= 'z') || c == '\'' || accented(c); }

/* Whether a word beginning with c takes h under the aspirate mutation:
** a vowel letter, w and y among them, accented or not. */
bool vowel_letter(unsigned char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'w' || c == 'y' || accented(c);
}

/* Checks an entry's headword, tokens and stress count; fails at its line. */
void check_entry(const Entry &e, const std::map<std::string, bool> &phones) {
  const std::string &file = e.file;
  for (unsigned char c : e.headword)
    if (!headword_byte(c))
      gen::fail(file, e.line, "headword `" + e.shown + "' holds a character outside a-z, ' and the accented small letters");
  if (e.tokens.empty()) gen::fail(file, e.line, "headword `" + e.shown + "' has no pronunciation");
  if (e.tokens.front() == "-" || e.tokens.back() == "-")
    gen::fail(file, e.line, "pronunciation begins or ends with `-'");
  int vowels = 0; /* in the current syllable */
  int stresses = 0;
  for (std::size_t i = 0; i < e.tokens.size(); ++i) {
    const std::string &t = e.tokens[i];
    if (t == "-") {
      if (e.tokens[i - 1] == "-") gen::fail(file, e.line, "two `-' stand together");
      if (vowels != 1) gen::fail(file, e.line, "a syllable holds " + std::to_string(vowels) + " vowels, not one");
      vowels = 0;
      continue;
    }
    std::string name = t;
    const bool stressed = !name.empty() && name.back() == '1';
    if (stressed) name.pop_back();
    auto p = phones.find(name);
    if (p == phones.end() || name == "pau")
      gen::fail(file, e.line, "token `" + t + "' is not a phone of the phoneset");
    if (stressed && !p->second) gen::fail(file, e.line, "stress digit on the consonant `" + t + "'");
    vowels += p->second;
    stresses += stressed;
  }
  if (vowels != 1) gen::fail(file, e.line, "a syllable holds " + std::to_string(vowels) + " vowels, not one");
  const bool right = e.stress == kStressOne ? stresses == 1 : e.stress == kStressNone ? stresses == 0 : stresses >= 2;
  if (!right) {
    static const char *const kWant[] = {"exactly one", "none", "two or more"};
    gen::fail(file, e.line, std::to_string(stresses) + " stressed vowels under `stress " + kStressKinds[e.stress] +
                                "': " + kWant[e.stress] + " wanted");
  }
}

/* The index of `value` in `names`, or -1. */
int find_name(const char *const *names, int count, const std::string &value) {
  for (int i = 0; i < count; ++i)
    if (value == names[i]) return i;
  return -1;
}

/* One lexicon file's entries, appended to their table. Directive lines are
** "table X", "source X" and "stress X"; a line of two fields whose second is
** a phone is an entry even when its headword is a directive's name. */
void read_lexicon_file(const std::string &file, const std::map<std::string, bool> &phones,
                       std::vector<std::vector<Entry>> *tables) {
  int table = -1, source = -1, stress = kStressOne;
  int table_line = 0, source_line = 0, last_line = 0;
  for (const gen::Line &l : gen::read_lines(file)) {
    last_line = l.number;
    const std::vector<std::string> f = gen::fields(l.text);
    const bool directive = f.size() == 2 && (f[0] == "table" || f[0] == "source" || f[0] == "stress") &&
                           phones.count(f[1]) == 0 && f[1] != "-";
    if (directive && f[0] == "table") {
      if (table_line != 0) gen::fail(file, l.number, "repeats the table directive of line " + std::to_string(table_line));
      for (int t = 0; t < kTableCount; ++t)
        if (f[1] == kTables[t].name) table = t;
      if (table < 0) gen::fail(file, l.number, "unknown table `" + f[1] + "' (language or voice)");
      table_line = l.number;
      continue;
    }
    if (directive && f[0] == "source") {
      if (source_line != 0)
        gen::fail(file, l.number, "repeats the source directive of line " + std::to_string(source_line));
      source = find_name(kSources, kSourceCount, f[1]);
      if (source >= kMutationSource)
        gen::fail(file, l.number, "the source " + f[1] + " is the build's own (derived forms)");
      if (source < 0) gen::fail(file, l.number, "unknown source `" + f[1] + "' (freq, names, cmu or manual)");
      source_line = l.number;
      continue;
    }
    if (directive && f[0] == "stress") {
      stress = find_name(kStressKinds, kStressKindCount, f[1]);
      if (stress < 0) gen::fail(file, l.number, "unknown stress kind `" + f[1] + "' (one, none or compound)");
      continue;
    }
    if (table < 0) gen::fail(file, l.number, "entry before the table directive");
    if (source < 0) gen::fail(file, l.number, "entry before the source directive");
    Entry e;
    e.headword = gen::latin14(file, l.number, f[0]);
    e.shown = f[0];
    e.tokens.assign(f.begin() + 1, f.end());
    e.source = source;
    e.stress = stress;
    e.file = file;
    e.line = l.number;
    check_entry(e, phones);
    (*tables)[table].push_back(e);
  }
  if (table < 0) gen::fail(file, last_line, "no table directive");
  if (source < 0) gen::fail(file, last_line, "no source directive");
}

/* Headwords are unique within a table, whichever files hold them. */
void check_unique(const std::vector<Entry> &entries) {
  std::map<std::string, const Entry *> seen;
  for (const Entry &e : entries) {
    auto [it, fresh] = seen.emplace(e.headword, &e);
    if (!fresh)
      gen::fail(e.file, e.line,
                "repeats headword `" + e.shown + "' of " + it->second->file + ":" + std::to_string(it->second->line));
  }
}

/* Every phone of the mutation table is a consonant of the phoneset. */
void check_mutation_phones(const std::string &file, const std::vector<gen::MutationRow> &rows,
                           const std::map<std::string, bool> &phones) {
  for (const gen::MutationRow &row : rows) {
    std::vector<std::string> all = row.radical_phones;
    for (const gen::MutationForm &m : row.form) all.insert(all.end(), m.phones.begin(), m.phones.end());
    for (const std::string &p : all) {
      auto it = phones.find(p);
      if (it == phones.end() || p == "pau") gen::fail(file, row.line, "`" + p + "' is not a phone of the phoneset");
      if (it->second) gen::fail(file, row.line, "`" + p + "' is a vowel, not an initial consonant");
    }
  }
}

/* The row whose radical begins `e`, or null: the longest spelling that
** begins the headword and leaves some of it, whose phones begin the
** pronunciation and are not followed by hh (an aspirated nasal such as
** "mh" is a mutated form already); the vowel row for a vowel letter. */
const gen::MutationRow *radical_row(const Entry &e, const std::vector<gen::MutationRow> &rows) {
  const gen::MutationRow *best = nullptr;
  for (const gen::MutationRow &row : rows) {
    if (row.radical.empty()) {
      if (best == nullptr && vowel_letter(static_cast<unsigned char>(e.headword[0]))) best = &row;
      continue;
    }
    const std::size_t n = row.radical_phones.size();
    if (e.headword.size() <= row.radical.size() || e.headword.compare(0, row.radical.size(), row.radical) != 0) continue;
    if (e.tokens.size() <= n || !std::equal(row.radical_phones.begin(), row.radical_phones.end(), e.tokens.begin()))
      continue;
    if (e.tokens[n] == "hh") continue;
    if (best == nullptr || best->radical.size() < row.radical.size()) best = &row;
  }
  return best;
}

struct Derived {
  Entry entry;
  bool disputed = false; /* another radical gives it other phones */
};

/* The mutated forms of the language entries, appended to them; returns
** the number of forms left out because their headword is listed, and
** *disputed those two radicals give different phones. */
int derive_mutations(std::vector<Entry> *entries, const std::vector<gen::MutationRow> &rows,
                     const std::map<std::string, bool> &phones, int *disputed) {
  std::map<std::string, int> listed; /* headword to its entry */
  for (int i = 0; i < static_cast<int>(entries->size()); ++i) listed[(*entries)[i].headword] = i;
  std::vector<Derived> derived;
  std::map<std::string, std::size_t> where; /* headword to its place in derived */
  int already = 0;
  const int listed_count = static_cast<int>(entries->size());
  for (int i = 0; i < listed_count; ++i) {
    const Entry &e = (*entries)[i];
    if (!mutates(e.source) || e.stress == kStressNone) continue;
    const gen::MutationRow *row = radical_row(e, rows);
    if (row == nullptr) continue;
    for (int k = 0; k < gen::kMutationKinds; ++k) {
      const gen::MutationForm &m = row->form[k];
      if (!m.changes) continue;
      Entry d = e;
      d.headword = m.spelling + e.headword.substr(row->radical.size());
      d.shown = iso8859_14_to_utf8(d.headword);
      d.tokens = m.phones;
      d.tokens.insert(d.tokens.end(), e.tokens.begin() + static_cast<long>(row->radical_phones.size()), e.tokens.end());
      d.source = kMutationSource;
      d.radical = i;
      d.mutation = k + 1;
      check_entry(d, phones); /* a fault here is the mutation table's */
      if (auto at = listed.find(d.headword); at != listed.end()) {
        (*entries)[at->second].guards = true;
        ++already;
        continue;
      }
      auto it = where.find(d.headword);
      if (it == where.end()) {
        where[d.headword] = derived.size();
        derived.push_back({d, false});
      } else if (derived[it->second].entry.tokens != d.tokens) {
        derived[it->second].disputed = true;
      }
    }
  }
  *disputed = 0;
  for (const Derived &d : derived) {
    if (d.disputed)
      ++*disputed;
    else
      entries->push_back(d.entry);
  }
  return already;
}

/* The forms with a clitic ("dileu'r", "cau'n") of the Welsh entries,
** listed and mutated, that end in a vowel, appended to them: the clitic's
** phone closes the last syllable. Returns the number left out because
** their headword is already an entry. */
int derive_contractions(std::vector<Entry> *entries, const std::map<std::string, bool> &phones) {
  std::map<std::string, int> known; /* headword to its entry */
  for (int i = 0; i < static_cast<int>(entries->size()); ++i) known[(*entries)[i].headword] = i;
  int already = 0;
  const int count = static_cast<int>(entries->size());
  for (int i = 0; i < count; ++i) {
    const Entry e = (*entries)[i];
    if (e.source == kCmuSource || e.stress == kStressNone || e.headword.empty() || e.tokens.empty()) continue;
    std::string last = e.tokens.back();
    if (last.back() == '1') last.pop_back();
    if (!vowel_letter(static_cast<unsigned char>(e.headword.back())) || !phones.at(last)) continue;
    for (const auto &c : kClitics) {
      Entry d = e;
      d.headword += c.spelling;
      d.shown = iso8859_14_to_utf8(d.headword);
      d.tokens.push_back(c.phone);
      d.source = kContractionSource;
      d.radical = i;
      d.mutation = 0;
      d.clitic = c.spelling;
      check_entry(d, phones);
      if (auto at = known.find(d.headword); at != known.end()) {
        (*entries)[at->second].guards = true;
        ++already;
        continue;
      }
      known[d.headword] = static_cast<int>(entries->size());
      entries->push_back(d);
    }
  }
  return already;
}

/* FNV-1a of a headword: the hash lang/lexicon.cpp looks words up by. */
std::uint32_t headword_hash(const std::string &text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

/* The entry table, its index and (separately) its origins as C++. A table
** the plug-in keeps to itself (pooled) is written as its texts in one array
** and each slot's offset, so that loading the plug-in relocates no pointer
** of it; the voice table, handed to the host, is an array of literals. */
void write_table(const Table &t, bool pooled, const std::vector<Entry> &entries, std::string *tables,
                 std::string *info) {
  const std::string name = t.prefix;
  *tables += "\n/* One entry a row, labelled with its file and line. ORDER: the files as\n"
             "** given, then the derived forms; lookup takes the first match. */\n";
  if (pooled)
    *tables += "static const char " + name + "_texts[] =\n";
  else
    *tables += "extern LexString lex_" + name + "_table[] = {\n";
  std::vector<unsigned> starts, slots; /* slots: text offset + 1, 0 for a null */
  unsigned offset = 0, text_bytes = 0;
  auto text = [&](const std::string &s) {
    if (!pooled) return " " + gen::cxx_literal(s) + ",";
    slots.push_back(text_bytes + 1);
    text_bytes += static_cast<unsigned>(s.size()) + 1;
    std::string lit = gen::cxx_literal(s); /* each text NUL-terminated in its own literal */
    return " " + lit.insert(lit.size() - 1, "\\0");
  };
  for (const Entry &e : entries) {
    starts.push_back(offset);
    std::string label = base_name(e.file) + ":" + std::to_string(e.line);
    if (e.mutation != 0) label = std::string(gen::kMutationNames[e.mutation - 1]) + " of " + label;
    if (!e.clitic.empty()) label = "with " + e.clitic + " of " + label;
    /* Every entry carries the part of speech "0", unspecified. */
    *tables += "    /* " + label + " */" + text("0" + e.headword);
    for (const std::string &tok : e.tokens) *tables += text(tok);
    *tables += pooled ? "\n" : " nullptr,\n";
    slots.push_back(0);
    offset += static_cast<unsigned>(e.tokens.size()) + 2;
  }
  slots.push_back(0);
  if (pooled)
    *tables += "    \"\";\n"; /* no texts at all still makes an array */
  else
    *tables += "    nullptr,\n};\n";

  std::vector<unsigned> sorted(entries.size());
  for (unsigned i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](unsigned a, unsigned b) { return entries[a].headword < entries[b].headword; });
  auto numbers = [](const std::vector<unsigned> &v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i % 12 == 0 ? "\n   " : "") + (" " + std::to_string(v[i]) + "u,");
    return out.empty() ? std::string("\n    0u,") : out; /* no empty arrays in C++ */
  };
  if (pooled) {
    *tables += "static const unsigned " + name + "_slots[] = {" + numbers(slots) + "\n};\n";
    *tables += "static const char *" + name + "_entries[" + std::to_string(slots.size()) + "];\n";
    *tables += "extern LexString *const lex_" + name + "_table = " + name + "_entries;\n";
    *tables += "static const bool " + name + "_filled = lex_fill_table(" + name + "_entries, " + name + "_texts, " +
               name + "_slots, " + std::to_string(slots.size()) + "u);\n";
  }

  /* The headword hash: each distinct headword's first place in the sorted
  ** list, plus 1, at its FNV-1a slot probed linearly; 0 is empty. */
  std::size_t hash_size = 16;
  while (hash_size < 2 * entries.size()) hash_size *= 2;
  std::vector<unsigned> hash(hash_size, 0);
  for (std::size_t at = 0; at < sorted.size(); ++at) {
    const std::string &w = entries[sorted[at]].headword;
    if (at > 0 && w == entries[sorted[at - 1]].headword) continue;
    std::size_t s = headword_hash(w) & (hash_size - 1);
    while (hash[s] != 0) s = (s + 1) & (hash_size - 1);
    hash[s] = static_cast<unsigned>(at) + 1;
  }
  *tables += "\nstatic const unsigned " + name + "_starts[] = {" + numbers(starts) + "\n};\n";
  *tables += "static const unsigned " + name + "_sorted[] = {" + numbers(sorted) + "\n};\n";
  *tables += "static const unsigned " + name + "_hash[] = {" + numbers(hash) + "\n};\n";
  *tables += "extern const LexIndex lex_" + name + "_index = {lex_" + name + "_table, " + name + "_starts, " + name +
             "_sorted, " + std::to_string(entries.size()) + "u, " + name + "_hash, " + std::to_string(hash_size - 1) +
             "u};\n";

  *info += "\n/* ORDER: the entries of lex_" + name + "_table. */\n";
  *info += "extern const LexEntryInfo lex_" + name + "_info[] = {\n";
  for (const Entry &e : entries) {
    const std::string radical = e.radical >= 0 ? gen::cxx_literal(entries[e.radical].headword) : "nullptr";
    *info += std::string("    {\"") + kSources[e.source] + "\", " + kStressEnums[e.stress] + ", " +
             gen::cxx_literal(base_name(e.file)) + ", " + std::to_string(e.line) + ", " + radical + ", " +
             std::to_string(e.mutation) + ", " + (e.guards ? "true" : "false") + "},\n";
  }
  if (entries.empty()) *info += "    {\"manual\", LEX_STRESS_ONE, \"\", 0, nullptr, 0, false}, /* no entries */\n";
  *info += "};\n";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: gen_lexicon PHONESET MUTATIONS TABLES INFO FILE...\n");
    return 2;
  }
  const std::map<std::string, bool> phones = read_phoneset(argv[1]);
  const std::string mutation_file = argv[2];
  const std::vector<gen::MutationRow> rows = gen::read_mutations(mutation_file);
  check_mutation_phones(mutation_file, rows, phones);

  std::vector<std::vector<Entry>> tables(kTableCount);
  std::string given;
  for (int i = 5; i < argc; ++i) {
    read_lexicon_file(argv[i], phones, &tables);
    given += (given.empty() ? "" : ", ") + base_name(argv[i]);
  }
  for (const std::vector<Entry> &t : tables) check_unique(t);
  int disputed = 0;
  const int already = derive_mutations(&tables[kLanguage], rows, phones, &disputed);
  const int clitic_already = derive_contractions(&tables[kLanguage], phones);

  std::string out = "// Generated by gen_lexicon from " + given + "; do not edit.\n#include \"lang/lexicon.h\"\n";
  std::string info = out;
  for (int t = 0; t < kTableCount; ++t) write_table(kTables[t], t == kLanguage, tables[t], &out, &info);

  /* The summary: entries per source, and the derived forms left out. */
  std::string summary = "lexicon:";
  for (int t = 0; t < kTableCount; ++t) {
    int per_source[kSourceCount] = {};
    for (const Entry &e : tables[t]) ++per_source[e.source];
    summary += std::string(t ? ";" : "") + " " + kTables[t].name + " " + std::to_string(tables[t].size()) + " entries (";
    bool first = true;
    for (int s = 0; s < kSourceCount; ++s) {
      if (per_source[s] == 0 && t != kLanguage) continue;
      summary += std::string(first ? "" : ", ") + kSources[s] + " " + std::to_string(per_source[s]);
      first = false;
    }
    summary += ")";
    if (t == kLanguage)
      summary += "; derived forms left out: " + std::to_string(already + clitic_already) + " already listed, " +
                 std::to_string(disputed) + " disputed by two radicals";
  }
  const int status = gen::write_output(argv[3], out);
  if (status != 0) return status;
  if (gen::write_output(argv[4], info) != 0) return 1;
  std::printf("%s\n", summary.c_str());
  return 0;
}
