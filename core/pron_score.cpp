/*
** Scoring a checked word list: reading its lines, comparing each word's
** expected pronunciation with the one given, and the report.
*/
#include "core/pron_score.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

/* A pronunciation reduced to what is scored: the phones without syllable
** marks or stress digits, and the positions of the stressed ones among the
** vowels. */
struct Scored {
  std::vector<std::string> phones;
  std::vector<int> stressed;
};

Scored scored_form(const std::string &line, const PronScoreVowel &is_vowel) {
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
    if (is_vowel(tok)) {
      if (stress) s.stressed.push_back(vowel);
      ++vowel;
    }
    s.phones.push_back(tok);
  }
  return s;
}

/* The row called `name` of rows, appended when it is new. */
PronScoreRow &row_named(std::vector<PronScoreRow> *rows, const std::string &name) {
  for (PronScoreRow &r : *rows)
    if (r.name == name) return r;
  rows->push_back(PronScoreRow{name});
  return rows->back();
}

/* The tab-separated fields of a line. */
std::vector<std::string> tab_fields(const std::string &line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return out;
    from = tab + 1;
  }
}

void add_table(std::string *out, const char *heading, const std::vector<PronScoreRow> &rows,
               const PronScoreRow *total) {
  char line[160];
  std::snprintf(line, sizeof line, "%-14s %6s %14s %14s\n", heading, "words", "stress right", "phones right");
  *out += line;
  auto pct = [](int n, int d) { return d == 0 ? 0.0 : 100.0 * n / d; };
  auto row = [&](const PronScoreRow &r) {
    std::snprintf(line, sizeof line, "%-14s %6d %7d %5.1f%% %7d %5.1f%%\n", r.name.c_str(), r.words, r.stress,
                  pct(r.stress, r.words), r.phones, pct(r.phones, r.words));
    *out += line;
  };
  for (const PronScoreRow &r : rows) row(r);
  if (total != nullptr) row(*total);
}

}  // namespace

bool pron_score_read(std::istream &in, const std::string &name, const PronScoreSay &say,
                     const PronScoreVowel &is_vowel, PronScore *score, std::string *error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    const std::vector<std::string> f = tab_fields(line);
    if (f.size() < 2 || f.size() > 4 || f[0].empty() || f[1].empty()) {
      *error = where + "expected word<TAB>phones[<TAB>tag[<TAB>band]]";
      return false;
    }
    PronScoreMiss miss{f[0], f.size() > 2 && !f[2].empty() ? f[2] : "-", f.size() > 3 && !f[3].empty() ? f[3] : "-",
                       "", f[1], "", ""};
    std::string why;
    if (!say(miss.word, &miss.have, &miss.source, &why)) {
      *error = where + why;
      return false;
    }
    const Scored want = scored_form(miss.want, is_vowel), have = scored_form(miss.have, is_vowel);
    const bool stress_ok = want.stressed == have.stressed, phones_ok = want.phones == have.phones;
    for (PronScoreRow *r : {&row_named(&score->tags, miss.tag), &row_named(&score->bands, miss.band), &score->all}) {
      ++r->words;
      r->stress += stress_ok;
      r->phones += phones_ok;
    }
    if (stress_ok && phones_ok) continue;
    miss.what = stress_ok ? "phones" : phones_ok ? "stress" : "stress+phones";
    score->wrong.push_back(std::move(miss));
  }
  if (in.bad()) {
    *error = name + ": read error";
    return false;
  }
  return true;
}

std::string pron_score_report(const PronScore &score) {
  std::string out;
  std::vector<PronScoreRow> tags = score.tags;
  std::sort(tags.begin(), tags.end(), [](const PronScoreRow &a, const PronScoreRow &b) { return a.name < b.name; });
  add_table(&out, "tag", tags, &score.all);
  if (!(score.bands.size() == 1 && score.bands[0].name == "-")) {
    out += '\n';
    add_table(&out, "band", score.bands, nullptr);
  }
  if (!score.wrong.empty()) out += "\nwrong (" + std::to_string(score.wrong.size()) + "):\n";
  for (const PronScoreMiss &m : score.wrong) {
    out += "  " + m.word + "\t" + m.tag + "\t" + m.what;
    if (!m.source.empty()) out += " (" + m.source + ")";
    out += "\n    want " + m.want + "\n    have " + m.have + "\n";
  }
  return out;
}
