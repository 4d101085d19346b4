/*
** Scoring a checked word list: how many of its words a pronouncer gives the
** right stress and the right phones, by tag, by frequency band and in all.
*/
#ifndef CARADEL_CORE_PRON_SCORE_H
#define CARADEL_CORE_PRON_SCORE_H

#include <functional>
#include <istream>
#include <string>
#include <vector>

/* The words of one group and how many of them are right. */
struct PronScoreRow {
  std::string name;
  int words = 0, stress = 0, phones = 0;
};

/* A word the pronouncer got wrong. `what` is "stress", "phones" or
** "stress+phones"; `source` is what the pronouncer says gave the answer
** ("" when it does not say). Pronunciations are as written and as given. */
struct PronScoreMiss {
  std::string word, tag, band, what, want, have, source;
};

/* Rows in order of first appearance in the list (the report sorts tags). */
struct PronScore {
  std::vector<PronScoreRow> tags, bands;
  PronScoreRow all{"all"};
  std::vector<PronScoreMiss> wrong;
};

/* The pronunciation of a UTF-8 word as phone tokens joined by blanks; false
** with a reason when the word cannot be pronounced. *source may be set. */
using PronScoreSay = std::function<bool(const std::string &word, std::string *phones, std::string *source,
                                        std::string *error)>;
/* Whether a phone name (no stress digit) is a vowel. */
using PronScoreVowel = std::function<bool(const std::string &phone)>;

/* Reads a word list from `in` (named `name` in messages): lines
** "word<TAB>phones[<TAB>tag[<TAB>band]]", "#" lines and empty lines
** skipped; a missing tag or band reads "-". A word's stress is right when
** the same vowels (counted among the vowels of its phones) carry a stress
** digit; its phones are right when the phones without syllable marks and
** stress digits are the same. Returns false with "NAME:LINE: why" in
** *error for a malformed line or a word `say` refuses; *score then holds
** the lines before it. */
bool pron_score_read(std::istream &in, const std::string &name, const PronScoreSay &say,
                     const PronScoreVowel &is_vowel, PronScore *score, std::string *error);

/* The score as a report: a table by tag, one by band (when the list has
** bands), the "all" row, then every wrong word with want and have. */
std::string pron_score_report(const PronScore &score);

#endif
