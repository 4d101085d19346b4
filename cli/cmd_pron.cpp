/*
** caradel pron: each word with the pronunciation the voice gives it.
*/
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"

const char kPronUsage[] =
    "usage: caradel pron WORD...\n"
    "\n"
    "Prints each word (UTF-8) with the pronunciation the voice gives it: phone\n"
    "names, \"-\" between syllables and \"1\" on the stressed vowels.\n"
    "\n"
    "Whether the lexicon or the letter-to-sound rules gave it, what each rule\n"
    "pass wrote, and the scoring of word lists come from caradel-rules, which\n"
    "reads the language's tables without the plug-in (see caradel-rules --help).\n";

int cmd_pron(const CliOptions &opts, const Args &args) {
  Args words;
  for (const std::string &a : args) {
    if (a == "--trace")
      return fail("--trace: the rule passes are traced by caradel-rules pron --trace WORD...", kExitUsage);
    if (a == "--score") return fail("--score: word lists are scored by caradel-rules score FILE", kExitUsage);
    if (a.size() > 1 && a[0] == '-' && a[1] == '-')
      return fail("unknown option " + a + " (see caradel pron --help)", kExitUsage);
    words.push_back(a);
  }
  if (words.empty()) return fail("pron needs a WORD\n" + std::string(kPronUsage), kExitUsage);
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr) return kExitFailure;
  /* Every word first, so that a bad one stops the command before any line. */
  std::vector<std::string> phones(words.size()), shown(words.size());
  std::size_t width = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string error;
    if (!engine_pronounce(engine.get(), words[i], &phones[i], &error)) return fail(error, kExitFailure);
    shown[i] = printable(words[i]);
    width = std::max(width, display_width(shown[i]));
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    std::printf("%s%s  %s\n", shown[i].c_str(), std::string(width - display_width(shown[i]), ' ').c_str(),
                phones[i].empty() ? "(nothing)" : phones[i].c_str());
  return kExitOk;
}
