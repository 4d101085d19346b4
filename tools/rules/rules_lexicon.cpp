/*
** caradel-rules lexicon: the language lexicon's entries with where each
** comes from, and those the rules alone would say the same way (entries
** that could go).
*/
#include <cstdio>
#include <map>

#include "core/iso8859_14.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/pronounce.h"
#include "tools/rules/rules.h"

const char kRulesLexiconUsage[] =
    "usage: caradel-rules lexicon [--redundant] [--summary]\n"
    "\n"
    "Lists the entries of the language lexicon in table order, one a line:\n"
    "word, phones, source and origin, separated by tabs. The origin is the\n"
    "data file and line (data/lexicon/), for a derived mutated form also the\n"
    "mutation and the word it comes from.\n"
    "--redundant lists only the entries whose pronunciation is exactly what\n"
    "the letter-to-sound rules give the word, less those that keep a derived\n"
    "form of their headword out (\"bar\" against the soft form of \"par\").\n"
    "--summary prints one line instead: how many entries, by source, and the\n"
    "first few words.\n";

namespace {

constexpr int kSummaryWords = 8; /* words the summary names */
const char *const kMutationNames[] = {"soft", "nasal", "aspirate"};

/* The tokens of a list joined by blanks; deletes the list. */
std::string joined(Val *list) {
  std::string out;
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    const char *t = value_to_text(cell_head(c));
    if (!out.empty()) out += ' ';
    out += t != nullptr ? t : "";
  }
  delete_value(list);
  return out;
}

/* The tokens of the entry at e, joined. */
std::string entry_phones(LexString *e) {
  std::string out;
  for (LexString *t = e + 1; *t != nullptr; ++t) out += (out.empty() ? "" : " ") + std::string(*t);
  return out;
}

std::string origin(const LexEntryInfo &info) {
  std::string out = std::string(info.file) + ":" + std::to_string(info.line);
  if (info.radical != nullptr && info.mutation == 0)
    return "with a clitic on " + iso8859_14_to_utf8(info.radical) + " (" + out + ")";
  if (info.radical == nullptr || info.mutation < 1 || info.mutation > 3) return out;
  return std::string(kMutationNames[info.mutation - 1]) + " of " + iso8859_14_to_utf8(info.radical) + " (" + out + ")";
}

}  // namespace

int rules_lexicon(const Args &args) {
  bool redundant = false, summary = false;
  for (const std::string &a : args) {
    if (a == "--redundant") {
      redundant = true;
    } else if (a == "--summary") {
      summary = true;
    } else {
      return rules_fail("unknown argument " + a + " (see caradel-rules lexicon --help)", kExitUsage);
    }
  }
  const LexIndex &ix = lex_language_index;
  std::map<std::string, int> per_source;
  std::string named;
  unsigned shown = 0;
  for (unsigned n = 0; n < ix.count; ++n) {
    LexString *e = ix.table + ix.starts[n];
    const std::string word = *e + 1;
    const std::string phones = entry_phones(e);
    const LexEntryInfo &info = lex_language_info[n];
    if (redundant && (info.guards || joined(word_rule_pronunciation(word.c_str())) != phones)) continue;
    const std::string utf8 = iso8859_14_to_utf8(word);
    ++shown;
    ++per_source[info.source];
    if (summary) {
      if (shown <= kSummaryWords) named += (named.empty() ? ": " : ", ") + utf8;
      continue;
    }
    std::printf("%s\t%s\t%s\t%s\n", utf8.c_str(), phones.c_str(), info.source, origin(info).c_str());
  }
  if (!summary) return kExitOk;
  std::string sources;
  for (const auto &[source, count] : per_source)
    sources += (sources.empty() ? " (" : ", ") + source + " " + std::to_string(count);
  if (!sources.empty()) sources += ")";
  if (shown > kSummaryWords) named += ", ...";
  if (redundant)
    std::printf("lexicon: %u of %u language entries say what the rules say%s%s\n", shown, ix.count,
                sources.c_str(), named.c_str());
  else
    std::printf("lexicon: %u language entries%s\n", shown, sources.c_str());
  return kExitOk;
}
