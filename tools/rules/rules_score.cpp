/*
** caradel-rules score: how much of a word list the voice says right.
*/
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/pron_score.h"
#include "lang/phoneset.h"
#include "tools/rules/rules.h"

const char kRulesScoreUsage[] =
    "usage: caradel-rules score FILE\n"
    "\n"
    "Reads lines \"word<TAB>phones<TAB>tag<TAB>band\" (# starts a comment; tag\n"
    "and band may be left out) and prints, for each tag, for each band and in\n"
    "all, the share of words whose stressed vowel and whose phones the voice\n"
    "gets right (syllable marks are not compared), then every word it gets\n"
    "wrong, marked (lexicon) when the lexicon gave it.\n";

int rules_score(const Args &args) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-' && args[0][1] == '-'))
    return rules_fail("score needs one FILE\n" + std::string(kRulesScoreUsage), kExitUsage);
  const std::string &path = args[0];
  std::ifstream in(path);
  if (!in) return rules_fail("cannot read " + path, kExitFailure);
  auto say = [](const std::string &utf8, std::string *phones, std::string *source, std::string *error) {
    std::string word;
    if (!rules_word(utf8, &word, error)) return false;
    bool lexicon = false;
    *phones = rules_pronounce(word, &lexicon);
    if (lexicon) *source = "lexicon";
    return true;
  };
  auto is_vowel = [](const std::string &phone) {
    return std::strcmp(phone_feature_text(&phoneset_welsh, phone.c_str(), "vc"), "+") == 0;
  };
  PronScore score;
  std::string error;
  if (!pron_score_read(in, path, say, is_vowel, &score, &error)) return rules_fail(error, kExitFailure);
  std::fputs(pron_score_report(score).c_str(), stdout);
  return kExitOk;
}
