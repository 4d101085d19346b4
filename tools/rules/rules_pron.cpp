/*
** caradel-rules pron: each word's pronunciation, where it comes from, and
** what the three rule passes wrote.
*/
#include <algorithm>
#include <cstdio>

#include "core/iso8859_14.h"
#include "core/val.h"
#include "lang/lts.h"
#include "tools/rules/rules.h"

const char kRulesPronUsage[] =
    "usage: caradel-rules pron [--trace] WORD...\n"
    "\n"
    "Prints each word (UTF-8) with the pronunciation the voice gives it: phone\n"
    "names, \"-\" between syllables and \"1\" on the stressed vowels, and\n"
    "whether the language lexicon (with the entry's source: manual, freq,\n"
    "names, cmu, or mutation for a derived mutated form) or the\n"
    "letter-to-sound rules gave it.\n"
    "--trace also prints what each of the three rule passes wrote.\n";

int rules_pron(const Args &args) {
  bool trace = false;
  Args words;
  for (const std::string &a : args) {
    if (a == "--trace") {
      trace = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return rules_fail("unknown option " + a + " (see caradel-rules pron --help)", kExitUsage);
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return rules_fail("pron needs a WORD\n" + std::string(kRulesPronUsage), kExitUsage);
  /* Every word read first, so that a bad one stops the command before any line. */
  std::vector<std::string> latin;
  std::size_t width = 0;
  for (const std::string &w : words) {
    std::string word, error;
    if (!rules_word(w, &word, &error)) return rules_fail(error, kExitFailure);
    latin.push_back(word);
    width = std::max(width, rules_display_width(w));
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool lexicon = false;
    const std::string got = rules_pronounce(latin[i], &lexicon);
    const char *source = lexicon ? rules_lexicon_source(latin[i]) : nullptr;
    const std::string from = source != nullptr ? std::string("lexicon: ") + source : lexicon ? "lexicon" : "rules";
    std::printf("%s%s  %s  (%s)\n", words[i].c_str(), std::string(width - rules_display_width(words[i]), ' ').c_str(),
                got.empty() ? "(nothing)" : got.c_str(), from.c_str());
    if (!trace) continue;
    LtsTrace passes{};
    delete_value(lts_word_tokens(latin[i].c_str(), &passes));
    std::printf("    spelling  %s\n    stress    %s\n    phones    %s\n", iso8859_14_to_utf8(passes.spelled).c_str(),
                iso8859_14_to_utf8(passes.stressed).c_str(), iso8859_14_to_utf8(passes.phones).c_str());
    if (lexicon) std::printf("    (the lexicon entry is used; the rules are shown for comparison)\n");
    lts_trace_release(&passes);
  }
  return kExitOk;
}
