/*
** The mutation table of data/mutations.txt as the generators read it: the
** number reader's table (gen_mutations) and the lexicon's derived forms
** (gen_lexicon) come from the same rows. Malformed rows stop the generator
** with "FILE:LINE: why".
*/
#ifndef CARADEL_TOOLS_GEN_MUTATION_DATA_H
#define CARADEL_TOOLS_GEN_MUTATION_DATA_H

#include <string>
#include <vector>

#include "tools/gen/gen_support.h"

namespace gen {

constexpr int kMutationKinds = 3; /* soft, nasal, aspirate: MUTATION_SOFT.. */
inline const char *const kMutationNames[kMutationKinds] = {"soft", "nasal", "aspirate"};

/* One form of a row: the initial's spelling (or phones) under a mutation. */
struct MutationForm {
  bool changes = false;             /* false: "-", the initial stays */
  std::string spelling;             /* ISO-8859-14; "" when it drops */
  std::vector<std::string> phones;  /* empty when it drops */
};

struct MutationRow {
  std::string radical;                       /* "" for the vowel row */
  std::vector<std::string> radical_phones;   /* empty for the vowel row */
  MutationForm form[kMutationKinds];
  int line = 0;
};

/* The phones of a phone column: "_" is none, the others are "+"-joined. */
inline std::vector<std::string> mutation_phones(const std::string &file, int line, const std::string &field) {
  std::vector<std::string> out;
  if (field == "_") return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = field.find('+', start);
    const std::string phone = field.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (phone.empty()) fail(file, line, "empty phone in `" + field + "'");
    out.push_back(phone);
    if (plus == std::string::npos) return out;
    start = plus + 1;
  }
}

/* A spelling column: small letters a-z only, or "_". */
inline std::string mutation_spelling(const std::string &file, int line, const std::string &field) {
  if (field == "_") return "";
  for (char c : field)
    if (c < 'a' || c > 'z') fail(file, line, "spelling `" + field + "' holds a character outside a-z");
  return field;
}

inline std::vector<MutationRow> read_mutations(const std::string &path) {
  constexpr int kColumns = 9; /* radical, three forms, ":", phone, three forms */
  std::vector<MutationRow> rows;
  for (const Line &l : read_lines(path)) {
    const std::vector<std::string> f = fields(l.text);
    if (f.size() != kColumns || f[4] != ":")
      fail(path, l.number, "expected RADICAL SOFT NASAL ASPIRATE : PHONE SOFT NASAL ASPIRATE");
    MutationRow row;
    row.line = l.number;
    if (f[0] == "-" || f[5] == "-") fail(path, l.number, "a radical cannot be `-'");
    row.radical = mutation_spelling(path, l.number, f[0]);
    row.radical_phones = mutation_phones(path, l.number, f[5]);
    if (row.radical.empty() != row.radical_phones.empty())
      fail(path, l.number, "the radical is `_' on one side only");
    for (const MutationRow &other : rows)
      if (other.radical == row.radical)
        fail(path, l.number, "repeats radical `" + f[0] + "' of line " + std::to_string(other.line));
    for (int k = 0; k < kMutationKinds; ++k) {
      const std::string &spelled = f[1 + k], &phoned = f[6 + k];
      if ((spelled == "-") != (phoned == "-"))
        fail(path, l.number, std::string("the ") + kMutationNames[k] + " form is `-' on one side only");
      if (spelled == "-") continue;
      MutationForm &m = row.form[k];
      m.changes = true;
      m.spelling = mutation_spelling(path, l.number, spelled);
      m.phones = mutation_phones(path, l.number, phoned);
      if (m.spelling.empty() != m.phones.empty())
        fail(path, l.number, std::string("the ") + kMutationNames[k] + " form is `_' on one side only");
      if (row.radical.empty() && m.spelling.empty())
        fail(path, l.number, "the vowel row cannot drop its initial");
    }
    rows.push_back(row);
  }
  if (rows.empty()) fail(path, 0, "holds no mutations");
  return rows;
}

}  // namespace gen

#endif
