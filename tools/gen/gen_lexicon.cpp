/*
** Build-time generator of the lexicon tables: reads data/lexicon.txt and the
** phoneset.txt beside it, and writes the entry tables that lang/lexicon.h
** declares. Usage: gen_lexicon DATA OUT. Malformed data stops it with
** "FILE:LINE: why".
*/
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/gen/gen_support.h"

namespace {

/* The sections of the data file. ORDER: the tables written. */
struct Table {
  const char *section;  /* its "[name]" line */
  const char *array;    /* C++ name */
};
const Table kTables[] = {
    {"[language]", "lex_language_table"},
    {"[voice]", "lex_voice_table"},
};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];

constexpr int kPhonesetFields = 9; /* name and eight features */

struct Entry {
  std::string headword;             /* ISO-8859-14 */
  std::vector<std::string> tokens;
  int line;
};

/* Phone name to whether it is a vowel (vc "+"). */
std::map<std::string, bool> read_phoneset(const std::string &path) {
  std::map<std::string, bool> phones;
  for (const gen::Line &l : gen::read_lines(path)) {
    const std::vector<std::string> f = gen::fields(l.text);
    if (f.size() != kPhonesetFields) gen::fail(path, l.number, "expected a phone and eight features");
    if (f[1] != "+" && f[1] != "-" && f[1] != "0") gen::fail(path, l.number, "vc `" + f[1] + "' is not +, - or 0");
    if (!phones.emplace(f[0], f[1] == "+").second) gen::fail(path, l.number, "repeats phone " + f[0]);
  }
  return phones;
}

/* The small letters a headword may hold besides a-z and the apostrophe:
** à á â ä è é ë ì í î ï ó ô ö û and ŵ, as ISO-8859-14 bytes. */
bool headword_byte(unsigned char c) {
  static const unsigned char kAccented[] = {0xE0, 0xE1, 0xE2, 0xE4, 0xE8, 0xE9, 0xEB, 0xEC,
                                            0xED, 0xEE, 0xEF, 0xF3, 0xF4, 0xF6, 0xFB, 0xF0};
  if ((c >= 'a' && c <= 'z') || c == '\'') return true;
  for (unsigned char a : kAccented)
    if (c == a) return true;
  return false;
}

/* Checks one entry's headword and tokens; fails at its line. */
void check_entry(const std::string &file, const Entry &e, const std::map<std::string, bool> &phones,
                 const std::string &utf8_headword) {
  for (unsigned char c : e.headword)
    if (!headword_byte(c))
      gen::fail(file, e.line, "headword `" + utf8_headword + "' holds a character outside a-z, ' and the accented small letters");
  if (e.tokens.empty()) gen::fail(file, e.line, "headword `" + utf8_headword + "' has no pronunciation");
  if (e.tokens.front() == "-" || e.tokens.back() == "-")
    gen::fail(file, e.line, "pronunciation begins or ends with `-'");
  int vowels = 0; /* in the current syllable */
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
  }
  if (vowels != 1) gen::fail(file, e.line, "a syllable holds " + std::to_string(vowels) + " vowels, not one");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_lexicon DATA OUT\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::size_t slash = file.rfind('/');
  const std::string phoneset_file = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "phoneset.txt";
  const std::map<std::string, bool> phones = read_phoneset(phoneset_file);
  if (phones.empty()) gen::fail(phoneset_file, 0, "holds no phones");

  std::vector<std::vector<Entry>> tables(kTableCount);
  std::vector<int> section_line(kTableCount, 0);
  int current = -1, last_line = 0;
  for (const gen::Line &l : gen::read_lines(file)) {
    last_line = l.number;
    const std::vector<std::string> f = gen::fields(l.text);
    if (f[0][0] == '[') {
      int t = 0;
      while (t < kTableCount && f[0] != kTables[t].section) ++t;
      if (f.size() != 1 || t == kTableCount) gen::fail(file, l.number, "unknown section `" + l.text + "'");
      if (section_line[t] != 0)
        gen::fail(file, l.number, "repeats section " + f[0] + " of line " + std::to_string(section_line[t]));
      section_line[t] = l.number;
      current = t;
      continue;
    }
    if (current < 0) gen::fail(file, l.number, "entry before the first section");
    Entry e{gen::latin14(file, l.number, f[0]), std::vector<std::string>(f.begin() + 1, f.end()), l.number};
    check_entry(file, e, phones, f[0]);
    for (const Entry &other : tables[current])
      if (other.headword == e.headword)
        gen::fail(file, l.number, "repeats headword `" + f[0] + "' of line " + std::to_string(other.line));
    tables[current].push_back(e);
  }
  for (int t = 0; t < kTableCount; ++t)
    if (section_line[t] == 0) gen::fail(file, last_line, std::string("missing section ") + kTables[t].section);

  std::string out = "// Generated by gen_lexicon from " + file + "; do not edit.\n";
  out += "#include \"lang/lexicon.h\"\n";
  for (int t = 0; t < kTableCount; ++t) {
    out += "\n/* One entry a row, labelled with its data line. ORDER: as in the data;\n** lookup takes the first match. */\n";
    out += std::string("extern LexString ") + kTables[t].array + "[] = {\n";
    for (const Entry &e : tables[t]) {
      char label[32];
      std::snprintf(label, sizeof label, "/* %4d */ ", e.line);
      /* Every entry carries the part of speech "0", unspecified. */
      out += std::string("    ") + label + gen::cxx_literal("0" + e.headword) + ",";
      for (const std::string &tok : e.tokens) out += " " + gen::cxx_literal(tok) + ",";
      out += " nullptr,\n";
    }
    out += "    nullptr,\n};\n";
  }

  return gen::write_output(argv[2], out);
}
