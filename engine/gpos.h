/*
** The reference host's part-of-speech classes: a table of Welsh function
** words, each with its class; every other word is "content". The voice's
** phrase-final tones read "wp" (interrogatives), "cc" (coordinating
** conjunctions) and "content"; the other classes only keep the function
** words apart from the content words.
**
** Words are looked up as the voice gives them: lower-case ISO-8859-14, with
** their apostrophe forms ("mae'r", "ti'n") as single words. A word with
** several common uses gets the class of the use that decides the tone rules,
** or is left out when no use clearly leads:
**   - "a" is "cc" (and), although it is also the interrogative and relative
**     particle;
**   - "na", "nac", "nag" are "part" (the negative particle and "than" are
**     far more common than "nor"), so they never start a wh-question;
**   - "yn" and "'n" are "part": the predicative and progressive particle
**     outweighs the preposition "in";
**   - "lle" (place; where) and "sawl" (how many; several) are "content";
**   - "ni" is "pron" (we), not the negative particle; "mi" and "fe" are
**     "pron" as well;
**   - "o" is "in" (from, of), not the northern pronoun "he".
** Mutated forms are left out.
*/
#ifndef CARADEL_ENGINE_GPOS_H
#define CARADEL_ENGINE_GPOS_H

#include <cstddef>
#include <iterator>
#include <string_view>

struct GposEntry {
  std::string_view word; /* ISO-8859-14, lower case */
  const char *gpos;
};

/* In byte order of word, so that a lookup can halve the table. */
inline constexpr GposEntry kGposTable[] = {
    {"'n", "part"},     {"'r", "det"},      {"a", "cc"},        {"ac", "cc"},
    {"ag", "in"},       {"am", "in"},       {"ar", "in"},       {"at", "in"},
    {"be", "wp"},       {"beth", "wp"},     {"ble", "wp"},      {"bod", "aux"},
    {"bu", "aux"},      {"bydd", "aux"},    {"byddai", "aux"},  {"chi", "pron"},
    {"dan", "in"},      {"ddim", "part"},   {"dros", "in"},     {"drwy", "in"},
    {"dw", "aux"},      {"dwi", "aux"},     {"dy", "det"},      {"e", "pron"},
    {"ef", "pron"},     {"efo", "in"},      {"ei", "det"},      {"eich", "det"},
    {"ein", "det"},     {"eu", "det"},      {"faint", "wp"},    {"fe", "pron"},
    {"fi", "pron"},     {"fo", "pron"},     {"fy", "det"},      {"gan", "in"},
    {"gyda", "in"},     {"gydag", "in"},    {"heb", "in"},      {"hi", "pron"},
    {"hwy", "pron"},    {"hyd", "in"},      {"i", "in"},        {"mae", "aux"},
    {"mae'n", "aux"},   {"mae'r", "aux"},   {"maen", "aux"},    {"maent", "aux"},
    {"mewn", "in"},     {"mi", "pron"},     {"na", "part"},     {"nac", "part"},
    {"nag", "part"},    {"neu", "cc"},      {"nhw", "pron"},    {"ni", "pron"},
    {"nid", "part"},    {"o", "in"},        {"oedd", "aux"},    {"oes", "aux"},
    {"ond", "cc"},      {"pa", "wp"},       {"paham", "wp"},    {"pam", "wp"},
    {"pryd", "wp"},     {"pwy", "wp"},      {"rhwng", "in"},    {"roedd", "aux"},
    {"rwy", "aux"},     {"rydw", "aux"},    {"rydych", "aux"},  {"rydyn", "aux"},
    {"sut", "wp"},      {"sy", "aux"},      {"sy'n", "aux"},    {"sydd", "aux"},
    {"tan", "in"},      {"ti", "pron"},     {"ti'n", "pron"},   {"trwy", "in"},
    {"tua", "in"},      {"wrth", "in"},     {"wyf", "aux"},     {"wyt", "aux"},
    {"y", "det"},       {"ydw", "aux"},     {"ydy", "aux"},     {"ydych", "aux"},
    {"ydyn", "aux"},    {"ydyw", "aux"},    {"yn", "part"},     {"ynteu", "cc"},
    {"yr", "det"},      {"yw", "aux"},      {"\xe2", "in"},
};

constexpr bool gpos_table_sorted() {
  for (std::size_t i = 1; i < std::size(kGposTable); ++i)
    if (!(kGposTable[i - 1].word < kGposTable[i].word)) return false;
  return true;
}
static_assert(gpos_table_sorted(), "kGposTable must stay in byte order, without repeats");

/* The class of a word: its table entry, else "content". */
inline const char *host_gpos(std::string_view word) {
  std::size_t lo = 0, hi = std::size(kGposTable);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (kGposTable[mid].word < word) lo = mid + 1; else hi = mid;
  }
  return lo < std::size(kGposTable) && kGposTable[lo].word == word ? kGposTable[lo].gpos : "content";
}

#endif
