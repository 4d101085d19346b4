/*
** caradel-rules: the language's pronunciation tables without the plug-in.
** The command table and what its commands share.
*/
#ifndef CARADEL_TOOLS_RULES_RULES_H
#define CARADEL_TOOLS_RULES_RULES_H

#include <cstddef>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* a word or a list could not be read */
constexpr int kExitUsage = 2;   /* bad command line */

using Args = std::vector<std::string>;

struct RulesCommand {
  const char *name;
  const char *args;    /* as the command list shows them */
  const char *summary; /* one line */
  const char *usage;   /* the command's own help */
  int (*run)(const Args &args);
};

extern const char kRulesPronUsage[], kRulesScoreUsage[], kRulesLexiconUsage[], kRulesHelpUsage[];
int rules_pron(const Args &args);
int rules_lexicon(const Args &args);
int rules_score(const Args &args);
int rules_help(const Args &args);

inline constexpr RulesCommand kRulesCommands[] = {
    {"pron", "[--trace] WORD...", "each word's phones and where they come from", kRulesPronUsage, rules_pron},
    {"score", "FILE", "how much of a word list the voice says right", kRulesScoreUsage, rules_score},
    {"lexicon", "[--redundant] [--summary]", "the lexicon's entries and their sources", kRulesLexiconUsage,
     rules_lexicon},
    {"help", "[COMMAND]", "show help for a command", kRulesHelpUsage, rules_help},
};

/* Prints "caradel-rules: message" to stderr and returns code. */
int rules_fail(const std::string &message, int code);

/* A command-line word as the language's ISO-8859-14 text; false with why. */
bool rules_word(const std::string &utf8, std::string *word, std::string *error);

/* The word's pronunciation (ISO-8859-14 in), phones joined by blanks ("":
** none); *lexicon tells whether the lexicon gave it. */
std::string rules_pronounce(const std::string &word, bool *lexicon);

/* The source of the language lexicon's entry for the word ("freq",
** "mutation", ...), or null when the lexicon does not hold it. */
const char *rules_lexicon_source(const std::string &word);

/* UTF-8 characters in a text, for lining up columns. */
std::size_t rules_display_width(const std::string &utf8);

#endif
