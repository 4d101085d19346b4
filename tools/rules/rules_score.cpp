/*
** caradel-rules score: how much of a word list the voice says right.
*/
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "lang/phoneset.h"
#include "tools/rules/rules.h"

const char kRulesScoreUsage[] =
    "usage: caradel-rules score FILE\n"
    "\n"
    "Reads lines \"word<TAB>phones<TAB>tag\" (# starts a comment) and prints,\n"
    "for each tag and in all, the share of words whose stressed vowel and\n"
    "whose phones the voice gets right (syllable marks are not compared),\n"
    "then every word it gets wrong, marked (lexicon) when the lexicon gave it.\n";

namespace {

/* A pronunciation line reduced to what is scored: the phones without
** syllable marks or stress digits, and the positions of the stressed ones
** among the vowels. */
struct Scored {
  std::vector<std::string> phones;
  std::vector<int> stressed;
};

Scored score_form(const std::string &line) {
  Scored s;
  std::istringstream in(line);
  std::string tok;
  int vowel = 0;
  while (in >> tok) {
    if (tok == "-") continue;
    bool stress = false;
    while (!tok.empty() && (tok.back() == '1' || tok.back() == '2' || tok.back() == '3')) {
      tok.pop_back();
      stress = true;
    }
    if (std::strcmp(phone_feature_text(&phoneset_welsh, tok.c_str(), "vc"), "+") == 0) {
      if (stress) s.stressed.push_back(vowel);
      ++vowel;
    }
    s.phones.push_back(tok);
  }
  return s;
}

}  // namespace

int rules_score(const Args &args) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-' && args[0][1] == '-'))
    return rules_fail("score needs one FILE\n" + std::string(kRulesScoreUsage), kExitUsage);
  const std::string &path = args[0];
  std::ifstream in(path);
  if (!in) return rules_fail("cannot read " + path, kExitFailure);
  struct Tally {
    int words = 0, stress = 0, phones = 0;
  };
  std::map<std::string, Tally> tags;
  Tally all;
  std::vector<std::string> wrong;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    std::size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t1 == std::string::npos) return rules_fail(where + "expected word<TAB>phones<TAB>tag", kExitFailure);
    std::string utf8 = line.substr(0, t1);
    std::string expected = line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
    std::string tag = t2 == std::string::npos ? "-" : line.substr(t2 + 1);
    std::string word, error;
    if (!rules_word(utf8, &word, &error)) return rules_fail(where + error, kExitFailure);
    bool lexicon = false;
    const std::string got = rules_pronounce(word, &lexicon);
    Scored want = score_form(expected), have = score_form(got);
    bool stress_ok = want.stressed == have.stressed, phones_ok = want.phones == have.phones;
    for (Tally *t : {&tags[tag], &all}) {
      ++t->words;
      t->stress += stress_ok;
      t->phones += phones_ok;
    }
    if (!stress_ok || !phones_ok)
      wrong.push_back(utf8 + "\t" + tag + "\t" + (stress_ok ? "phones" : phones_ok ? "stress" : "stress+phones") +
                      (lexicon ? " (lexicon)" : "") + "\n    want " + expected + "\n    have " + got);
  }
  auto pct = [](int n, int d) { return d == 0 ? 0.0 : 100.0 * n / d; };
  std::printf("%-12s %6s %14s %14s\n", "tag", "words", "stress right", "phones right");
  auto row = [&](const std::string &name, const Tally &t) {
    std::printf("%-12s %6d %8d %4.0f%% %8d %4.0f%%\n", name.c_str(), t.words, t.stress, pct(t.stress, t.words),
                t.phones, pct(t.phones, t.words));
  };
  for (const auto &[name, t] : tags) row(name, t);
  row("all", all);
  if (!wrong.empty()) std::printf("\nwrong (%zu):\n", wrong.size());
  for (const std::string &w : wrong) std::printf("  %s\n", w.c_str());
  return kExitOk;
}
