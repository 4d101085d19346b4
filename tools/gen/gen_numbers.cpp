/*
** Build-time generator of the number word tables: reads data/numbers.txt
** and writes the C++ tables that text/numbers_tables.h declares.
** Usage: gen_numbers DATA OUT. Malformed data stops it with "FILE:LINE: why".
*/
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/gen/gen_support.h"

namespace {

struct Word {
  std::string initial, stem, tail; /* ISO-8859-14 */
  int next = 0;
  int line = 0;                    /* 0: not given */
};

struct Noun {
  Word singular, plural;
  char gender = 0;
  int line = 0;
};

/* The slotted tables: record kind, first and last number, and the numbers
** between them that have no word. ORDER: the arrays of numbers_tables.h. */
struct Table {
  const char *kind;
  const char *array;  /* C++ name */
  const char *size;   /* its size constant */
  int first, last;
  bool gaps;          /* 11, 13, 14, 16, 17 and 19 are absent */
};
const Table kTables[] = {
    {"cardinal", "num_cardinal", "NUM_CARDINAL_SLOTS", 0, 20, true},
    {"feminine", "num_feminine", "NUM_FEMININE_SLOTS", 1, 4, false},
    {"ordinal", "num_ordinal", "NUM_ORDINAL_SLOTS", 1, 20, true},
    {"tens", "num_tens", "NUM_TENS_SLOTS", 1, 3, false},
};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];

/* The "word" records the code uses; each becomes num_word_NAME. */
const char *const kWordNames[] = {
    "and",    "on",       "minus",  "plus",      "half",      "quarter",    "number",
    "twenty_on", "forty", "sixty",  "of",        "point",     "exponent",   "divided",
    "dividing", "by",     "oneth",  "hundredth", "thousandth", "millionth", "billionth",
    "of_the", "oclock",   "past",   "to",
};

/* The counted nouns; each becomes noun_NAME. */
const char *const kNounNames[] = {"hundred", "thousand", "million", "billion", "hour",
                                  "minute",  "second",   "pound",   "dollar",  "penny",
                                  "cent"};

constexpr int kMonths = 12;

bool is_gap(int n) { return n == 11 || n == 13 || n == 14 || n == 16 || n == 17 || n == 19; }

/* A whole decimal number of at most 4 digits, or -1. */
int small_number(const std::string &s) {
  if (s.empty() || s.size() > 4) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

/* The text of a line before a comment: '#' after white space. */
std::string without_comment(const std::string &text) {
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) return text.substr(0, i);
  return text;
}

Word parse_word(const std::string &file, int line, const std::string &field, const std::string &next) {
  std::size_t bar1 = field.find('|');
  std::size_t bar2 = bar1 == std::string::npos ? bar1 : field.find('|', bar1 + 1);
  if (bar2 == std::string::npos || field.find('|', bar2 + 1) != std::string::npos)
    gen::fail(file, line, "word `" + field + "' is not INITIAL|STEM|TAIL");
  Word w;
  w.initial = gen::latin14(file, line, field.substr(0, bar1));
  w.stem = gen::latin14(file, line, field.substr(bar1 + 1, bar2 - bar1 - 1));
  w.tail = gen::latin14(file, line, field.substr(bar2 + 1));
  if (w.stem.empty()) gen::fail(file, line, "word `" + field + "' has an empty stem");
  if (next.size() != 1 || next[0] < '0' || next[0] > '3')
    gen::fail(file, line, "next mutation `" + next + "' is not 0, 1, 2 or 3");
  w.next = next[0] - '0';
  w.line = line;
  return w;
}

std::string initialiser(const Word &w) {
  if (w.line == 0) return "{\"\", nullptr, \"\", 0}";
  return "{" + gen::cxx_literal(w.initial) + ", " + gen::cxx_literal(w.stem) + ", " +
         gen::cxx_literal(w.tail) + ", " + std::to_string(w.next) + "}";
}

void expect_fields(const std::string &file, int line, const std::vector<std::string> &f,
                   std::size_t count, const char *form) {
  if (f.size() != count) gen::fail(file, line, std::string("expected `") + form + "'");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_numbers DATA OUT\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::vector<gen::Line> lines = gen::read_lines(file);

  std::vector<std::vector<Word>> slots(kTableCount, std::vector<Word>(21));
  std::map<std::string, Word> words;
  std::map<std::string, Noun> nouns;
  for (const char *name : kWordNames) words[name] = Word{};
  for (const char *name : kNounNames) nouns[name] = Noun{};

  struct Month {
    std::string name, short_form;
    int line = 0;
  };
  std::vector<Month> months(kMonths + 1);

  int last_line = 0;
  for (const gen::Line &l : lines) {
    last_line = l.number;
    const std::vector<std::string> f = gen::fields(without_comment(l.text));
    if (f.empty()) continue;
    const std::string &kind = f[0];
    int t = 0;
    while (t < kTableCount && kind != kTables[t].kind) ++t;
    if (t < kTableCount) {
      expect_fields(file, l.number, f, 4, "KIND N INITIAL|STEM|TAIL NEXT");
      const Table &tab = kTables[t];
      int n = small_number(f[1]);
      if (n < tab.first || n > tab.last || (tab.gaps && is_gap(n)))
        gen::fail(file, l.number, kind + " `" + f[1] + "' is not a number of the table");
      Word w = parse_word(file, l.number, f[2], f[3]);
      Word &slot = slots[t][n];
      if (slot.line != 0)
        gen::fail(file, l.number, "repeats " + kind + " " + f[1] + " of line " + std::to_string(slot.line));
      slot = w;
    } else if (kind == "word") {
      expect_fields(file, l.number, f, 4, "word NAME INITIAL|STEM|TAIL NEXT");
      auto it = words.find(f[1]);
      if (it == words.end()) gen::fail(file, l.number, "unknown word name `" + f[1] + "'");
      Word w = parse_word(file, l.number, f[2], f[3]);
      if (it->second.line != 0)
        gen::fail(file, l.number, "repeats word " + f[1] + " of line " + std::to_string(it->second.line));
      it->second = w;
    } else if (kind == "noun") {
      expect_fields(file, l.number, f, 5, "noun NAME GENDER SINGULAR PLURAL");
      auto it = nouns.find(f[1]);
      if (it == nouns.end()) gen::fail(file, l.number, "unknown noun name `" + f[1] + "'");
      if (f[2] != "m" && f[2] != "f") gen::fail(file, l.number, "gender `" + f[2] + "' is not m or f");
      Noun noun;
      noun.gender = f[2][0];
      noun.singular = parse_word(file, l.number, f[3], "0");
      noun.plural = parse_word(file, l.number, f[4], "0");
      noun.line = l.number;
      if (it->second.line != 0)
        gen::fail(file, l.number, "repeats noun " + f[1] + " of line " + std::to_string(it->second.line));
      it->second = noun;
    } else if (kind == "month") {
      if (f.size() != 3 && f.size() != 4) gen::fail(file, l.number, "expected `month N NAME [SHORT]'");
      int n = small_number(f[1]);
      if (n < 1 || n > kMonths) gen::fail(file, l.number, "month `" + f[1] + "' is not 1 to 12");
      if (months[n].line != 0)
        gen::fail(file, l.number, "repeats month " + f[1] + " of line " + std::to_string(months[n].line));
      months[n].name = gen::latin14(file, l.number, f[2]);
      if (f.size() == 4) {
        months[n].short_form = gen::latin14(file, l.number, f[3]);
        if (months[n].name.compare(0, months[n].short_form.size(), months[n].short_form) != 0)
          gen::fail(file, l.number, "short form `" + f[3] + "' does not begin the name");
      }
      months[n].line = l.number;
    } else {
      gen::fail(file, l.number, "unknown record kind `" + kind + "'");
    }
  }

  /* Every slot, word and noun must be there: the readings rely on them. */
  for (int t = 0; t < kTableCount; ++t)
    for (int n = kTables[t].first; n <= kTables[t].last; ++n)
      if (!(kTables[t].gaps && is_gap(n)) && slots[t][n].line == 0)
        gen::fail(file, last_line, std::string("missing ") + kTables[t].kind + " " + std::to_string(n));
  for (const char *name : kWordNames)
    if (words[name].line == 0) gen::fail(file, last_line, std::string("missing word ") + name);
  for (const char *name : kNounNames)
    if (nouns[name].line == 0) gen::fail(file, last_line, std::string("missing noun ") + name);
  for (int n = 1; n <= kMonths; ++n)
    if (months[n].line == 0) gen::fail(file, last_line, "missing month " + std::to_string(n));

  std::string out = "// Generated by gen_numbers from " + file + "; do not edit.\n";
  out += "#include \"text/numbers_tables.h\"\n\n";
  for (int t = 0; t < kTableCount; ++t) {
    const Table &tab = kTables[t];
    out += std::string("extern const NumWord ") + tab.array + "[" + tab.size + "] = {\n";
    for (int n = 0; n <= tab.last; ++n) {
      char label[32];
      std::snprintf(label, sizeof label, "/* %2d */ ", n);
      out += std::string("    ") + label + initialiser(slots[t][n]) + ",\n";
    }
    out += "};\n\n";
  }
  for (const char *name : kWordNames)
    out += std::string("extern const NumWord num_word_") + name + " = " + initialiser(words[name]) + ";\n";
  out += "\n";
  for (const char *name : kNounNames) {
    const Noun &noun = nouns[name];
    out += std::string("extern const CountedNoun noun_") + name + " = {" + initialiser(noun.singular) +
           ", " + initialiser(noun.plural) + ", '" + noun.gender + "'};\n";
  }

  out += "\n/* ORDER: months 1 to 12. */\n";
  for (const char *array : {"month_names", "month_short"}) {
    out += std::string("extern const char *const ") + array + "[NUM_MONTHS] = {\n";
    for (int n = 1; n <= kMonths; ++n)
      out += "    " + gen::cxx_literal(array[6] == 'n' ? months[n].name : months[n].short_form) + ",\n";
    out += "};\n";
  }

  return gen::write_output(argv[2], out);
}
