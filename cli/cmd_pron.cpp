/*
** caradel pron: each word with the pronunciation the voice gives it.
*/
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/commands.h"

// Asks the engine for pronunciations in one of two modes, once lexicon_options has split the
// lexicon files from the other arguments. With --score in front, score_list lets the engine
// compare a word list and prints its report; otherwise cmd_pron pronounces the given words and
// prints them in two columns. Both modes open the engine and load the user lexicons before the
// first word is looked up.
const char kPronUsage[] =
    "usage: caradel pron [--lexicon FILE]... WORD...\n"
    "       caradel pron [--lexicon FILE]... --score FILE\n"
    "\n"
    "Prints each word (UTF-8) with the pronunciation the voice gives it: phone\n"
    "names, \"-\" between syllables and \"1\" on the stressed vowels.\n"
    "\n"
    "--score reads a checked word list, lines \"word<TAB>phones<TAB>tag<TAB>band\"\n"
    "(# starts a comment; tag and band may be left out), and prints for each\n"
    "tag, each band and in all the share of words whose stressed vowel and\n"
    "whose phones the voice gets right (syllable marks are not compared), then\n"
    "every word it gets wrong. FILE \"-\" is standard input.\n"
    "\n"
    "Whether the lexicon or the letter-to-sound rules gave a word and what each\n"
    "rule pass wrote come from caradel-rules, which reads the language's tables\n"
    "without the plug-in (see caradel-rules --help).\n"
    "\n" CARADEL_LEXICON_HELP;

/* caradel pron --score FILE. */
static int score_list(const CliOptions &opts, const std::vector<std::string> &lexicons, const std::string &path) {
  std::ifstream file;
  std::istringstream piped;
  // Points at whichever stream holds the list, so that scoring has one path; both streams must
  // outlive the engine_score_words call.
  std::istream *in = &file;
  if (path == "-") {
    std::string text, error;
    // Standard input is read whole here, so a read error ends the command before the engine is
    // opened.
    if (!read_standard_input(&text, &error)) return fail(error, kExitFailure);
    piped.str(text);
    in = &piped;
  } else {
    file.open(path);
    if (!file) return fail("cannot read " + path, kExitFailure);
  }
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  // The order of the test matters: lexicons are loaded only into an engine that opened.
  if (engine == nullptr || !load_user_lexicons(engine.get(), lexicons)) return kExitFailure;
  PronScore score;
  std::string error;
  if (!engine_score_words(engine.get(), *in, path == "-" ? "standard input" : path, &score, &error))
    return fail(error, kExitFailure);
  std::fputs(pron_score_report(score).c_str(), stdout);
  return kExitOk;
}

int cmd_pron(const CliOptions &opts, const Args &all_args) {
  Args words, args;
  std::vector<std::string> lexicons;
  if (int status = lexicon_options("pron", all_args, &args, &lexicons); status != kExitOk) return status;
  // Only the first argument left after the lexicon options selects scoring, so --lexicon A --score
  // B works, while a --score after a word is refused in the loop below.
  if (!args.empty() && args[0] == "--score") {
    if (args.size() != 2) return fail("--score needs one FILE\n" + std::string(kPronUsage), kExitUsage);
    return score_list(opts, lexicons, args[1]);
  }
  for (const std::string &a : args) {
    if (a == "--trace")
      return fail("--trace: the rule passes are traced by caradel-rules pron --trace WORD...", kExitUsage);
    if (a == "--score") return fail("--score comes first: caradel pron --score FILE", kExitUsage);
    // Two leading dashes make an option, so "--" alone is refused as well; "-" and "-x" go through
    // as words.
    if (a.size() > 1 && a[0] == '-' && a[1] == '-')
      return fail("unknown option " + a + " (see caradel pron --help)", kExitUsage);
    words.push_back(a);
  }
  if (words.empty()) return fail("pron needs a WORD\n" + std::string(kPronUsage), kExitUsage);
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr || !load_user_lexicons(engine.get(), lexicons)) return kExitFailure;
  /* Every word first, so that a bad one stops the command before any line. */
  std::vector<std::string> phones(words.size()), shown(words.size());
  std::size_t width = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string error;
    if (!engine_pronounce(engine.get(), words[i], &phones[i], &error)) return fail(error, kExitFailure);
    shown[i] = printable(words[i]);
    // Measured on the printable form in display columns, because printf pads by bytes: "tŷ" takes
    // 3 bytes but 2 columns. The print loop below therefore builds the padding itself.
    width = std::max(width, display_width(shown[i]));
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    std::printf("%s%s  %s\n", shown[i].c_str(), std::string(width - display_width(shown[i]), ' ').c_str(),
                phones[i].empty() ? "(nothing)" : phones[i].c_str());
  return kExitOk;
}
