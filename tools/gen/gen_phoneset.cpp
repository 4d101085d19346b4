/*
** Build-time generator of the voice's phoneset: reads data/phoneset.txt and
** writes the constant Phoneset object that lang/phoneset.h declares, with
** the static values of its pronunciation tokens.
** Usage: gen_phoneset DATA OUT. Malformed data stops it with "FILE:LINE: why".
*/
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/gen/gen_support.h"

namespace {

constexpr int kFeatures = 8;
constexpr int kPhones = 47;
constexpr char kName[] = "x-kavro-cy";
constexpr char kSilence[] = "pau";

/* ORDER: the columns of a data line after the phone name. */
enum { COL_VC, COL_VLNG, COL_VHEIGHT, COL_VFRONT, COL_VRND, COL_CTYPE, COL_CPLACE, COL_CVOX };
const char *const kColumnName[kFeatures] = {"vc",   "vlng",  "vheight", "vfront",
                                            "vrnd", "ctype", "cplace",  "cvox"};
const char *const kColumnCodes[kFeatures] = {"+-0",  "slda0",    "1230",     "1230",
                                             "+-0", "pfanlrg0", "lbdapvg0", "+-0"};

/* ORDER: the feature names of the object, and the data column of each; a
** row of the object lists its values in this order. */
const int kFeatureColumn[kFeatures] = {COL_VC,     COL_CVOX,   COL_VLNG,  COL_VHEIGHT,
                                       COL_VFRONT, COL_VRND,   COL_CTYPE, COL_CPLACE};

/* ORDER: the object's feature values; rows hold indices into this list. */
const char *const kValues[] = {"+", "0", "l", "3", "1", "-", "d", "s", "2",
                               "a", "p", "f", "b", "v", "g", "n", "r"};
constexpr int kValueCount = sizeof kValues / sizeof kValues[0];

struct Phone {
  std::string name;
  std::string code[kFeatures]; /* in data column order */
  int line;
};

int value_index(const std::string &code) {
  for (int v = 0; v < kValueCount; ++v)
    if (code == kValues[v]) return v;
  return -1;
}

/* Phone names are 1 to 4 small ASCII letters: never "-" (the syllable mark)
** nor a digit (stress marks are cut off the end of a name), and two of them
** with a "-" between fit a 10-byte diphone name. */
bool name_ok(const std::string &name) {
  if (name.empty() || name.size() > 4) return false;
  for (char c : name)
    if (c < 'a' || c > 'z') return false;
  return true;
}

Phone parse_phone(const std::string &file, const gen::Line &l) {
  const std::vector<std::string> f = gen::fields(l.text);
  if (f.size() != 1 + kFeatures)
    gen::fail(file, l.number, "expected a phone name and 8 feature codes, found " +
                                  std::to_string(f.size()) + " fields");
  Phone p;
  p.name = f[0];
  p.line = l.number;
  if (!name_ok(p.name)) gen::fail(file, l.number, "phone name `" + p.name + "' is not 1 to 4 letters a-z");
  for (int k = 0; k < kFeatures; ++k) {
    const std::string &code = f[1 + k];
    if (code.size() != 1 || std::strchr(kColumnCodes[k], code[0]) == nullptr)
      gen::fail(file, l.number, "`" + code + "' is no code of " + kColumnName[k] + " (one of " +
                                    kColumnCodes[k] + ")");
    p.code[k] = code;
  }
  /* A vowel has vowel features and no consonant ones, a consonant the
  ** reverse, the silence phone none. */
  const bool vowel = p.code[COL_VC] == "+", consonant = p.code[COL_VC] == "-";
  for (int k = COL_VLNG; k <= COL_CVOX; ++k) {
    const bool vowel_column = k <= COL_VRND;
    const bool wanted = vowel_column ? vowel : consonant;
    if (wanted == (p.code[k] == "0"))
      gen::fail(file, l.number, std::string(kColumnName[k]) + " of " +
                                    (vowel ? "a vowel" : consonant ? "a consonant" : "silence") +
                                    (wanted ? " must not be 0" : " must be 0"));
  }
  return p;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_phoneset DATA OUT\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::vector<gen::Line> lines = gen::read_lines(file);

  std::vector<Phone> phones;
  int last_line = 0;
  for (const gen::Line &l : lines) {
    last_line = l.number;
    Phone p = parse_phone(file, l);
    /* Lookup bisects: byte order, no repeats. */
    if (!phones.empty() && !(phones.back().name < p.name))
      gen::fail(file, l.number, "phone `" + p.name + "' is out of byte order or repeated (after `" +
                                    phones.back().name + "' of line " +
                                    std::to_string(phones.back().line) + ")");
    if ((p.code[COL_VC] == "0") != (p.name == kSilence))
      gen::fail(file, l.number, "vc 0 belongs to the silence phone " + std::string(kSilence) +
                                    " alone");
    if (static_cast<int>(phones.size()) == kPhones)
      gen::fail(file, l.number, "more than " + std::to_string(kPhones) + " phones");
    phones.push_back(p);
  }
  if (static_cast<int>(phones.size()) != kPhones)
    gen::fail(file, last_line, "expected " + std::to_string(kPhones) + " phones, found " +
                                   std::to_string(phones.size()));
  bool silence = false;
  for (const Phone &p : phones) silence = silence || p.name == kSilence;
  if (!silence) gen::fail(file, last_line, std::string("missing the silence phone ") + kSilence);

  std::string out = "// Generated by gen_phoneset from " + file + "; do not edit.\n";
  out += "#include \"lang/phoneset.h\"\n\n#include \"core/val.h\"\n\n";
  out += "static_assert(PHONESET_PHONE_COUNT == " + std::to_string(kPhones) +
         " && PHONESET_FEATURE_COUNT == " + std::to_string(kFeatures) +
         " && PHONESET_VALUE_COUNT == " + std::to_string(kValueCount) + ", \"phoneset sizes\");\n\n";
  out += "namespace {\n\n";
  out += "constexpr Val kValues[PHONESET_VALUE_COUNT] = {\n";
  for (int v = 0; v < kValueCount; ++v)
    out += "    /* " + std::to_string(v) + " */ static_string_atom(" + gen::cxx_literal(kValues[v]) + "),\n";
  out += "};\n\nconst Val *const kValueList[PHONESET_VALUE_COUNT + 1] = {\n   ";
  for (int v = 0; v < kValueCount; ++v) out += " &kValues[" + std::to_string(v) + "],";
  out += " nullptr};\n\n";

  out += "const char *const kFeatureNames[PHONESET_FEATURE_COUNT + 1] = {";
  for (int k = 0; k < kFeatures; ++k)
    out += gen::cxx_literal(kColumnName[kFeatureColumn[k]]) + ", ";
  out += "nullptr};\n\n";

  out += "const char *const kPhoneNames[PHONESET_PHONE_COUNT + 1] = {\n";
  for (std::size_t i = 0; i < phones.size(); ++i)
    out += "    /* " + std::to_string(i) + " */ " + gen::cxx_literal(phones[i].name) + ",\n";
  out += "    nullptr};\n\n";

  /* Each row is labelled with its phone and codes in the object's order. */
  out += "/* ORDER: the phone names; columns as kFeatureNames:\n**";
  for (int k = 0; k < kFeatures; ++k) out += std::string(" ") + kColumnName[kFeatureColumn[k]];
  out += " */\nconstexpr std::int32_t kRows[PHONESET_PHONE_COUNT][PHONESET_FEATURE_COUNT] = {\n";
  for (const Phone &p : phones) {
    char label[16];
    std::snprintf(label, sizeof label, "%-4s", p.name.c_str());
    std::string codes, indices;
    for (int k = 0; k < kFeatures; ++k) {
      const std::string &code = p.code[kFeatureColumn[k]];
      int v = value_index(code);
      if (v < 0) gen::fail(file, p.line, "`" + code + "' has no feature value");
      codes += " " + code;
      indices += (k ? ", " : "") + std::to_string(v);
    }
    out += std::string("    /* ") + label + codes + " */ {" + indices + "},\n";
  }
  out += "};\n\n}  // namespace\n\n";

  /* ORDER: as phone_token_atoms in lang/phoneset.h: the names, the names
  ** with "1", the syllable mark. */
  out += "extern const Val phone_token_atoms[PHONE_TOKEN_COUNT] = {\n";
  for (const char *suffix : {"", "1"})
    for (std::size_t i = 0; i < phones.size(); ++i)
      out += "    static_string_atom(" + gen::cxx_literal(phones[i].name + suffix) + "),\n";
  out += "    static_string_atom(\"-\"),\n};\n\n";

  out += "extern const Phoneset phoneset_welsh = {\n";
  out += "    " + gen::cxx_literal(kName) + ",\n";
  out += "    kFeatureNames,\n    kValueList,\n    kPhoneNames,\n";
  out += "    " + gen::cxx_literal(kSilence) + ",\n";
  out += "    PHONESET_PHONE_COUNT,\n    kRows,\n    1, /* sorted: checked by the generator */\n};\n";

  return gen::write_output(argv[2], out);
}
