/*
** caradel-prompts: the voice's recording prompts with their diphone
** coverage. Every tenth corpus sentence is held out for measurement, the
** rest become prompts, and short carrier sentences of real words from a
** word list follow, chosen greedily until every diphone the front end makes
** over the word list is covered as often and in as many contexts as asked;
** the diphone inventory is printed and written beside them.
*/
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "tools/tool_main.h"
#include "tools/voicebuild/labels.h"

namespace {

constexpr char kUsage[] =
    "usage: caradel-prompts [--plugin PATH] [--voice DIR] --words FILE --corpus FILE [--corpus FILE...]\n"
    "           --prompts OUT --heldout OUT --inventory OUT [--min N] [--carrier-words N]\n"
    "\n"
    "FILE: UTF-8, one word or sentence a line; in a corpus, blank lines and lines\n"
    "starting with # are skipped. Every tenth corpus sentence goes to the held-out\n"
    "file, the others are the first prompts; carrier sentences of up to\n"
    "--carrier-words words of the word list (default 5) follow until every diphone\n"
    "the voice makes over the word list, inside a word, across a word boundary or\n"
    "beside a pause, occurs at least --min times (default 3) and once in each\n"
    "context the word list has it in (stressed, unstressed, phrase-medial,\n"
    "phrase-final). Prints the diphone inventory and writes it to the inventory file.\n";

constexpr int kHeldOutEvery = 10;
constexpr int kLeastShown = 20;
/* Phone ids fit a byte and a diphone is left * kMaxPhones + right. */
constexpr int kMaxPhones = 64;
constexpr int kDiphones = kMaxPhones * kMaxPhones;

struct Options {
  std::string plugin, voice, words, prompts, heldout, inventory;
  std::vector<std::string> corpora;
  int min_count = 3;
  int carrier_words = 5;
};

/* ------------------------------------------------------------- phones */

class PhoneIds {
 public:
  /* The phone's id; -1 when there are more than kMaxPhones. */
  int id(const std::string &name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    if (names_.size() >= static_cast<std::size_t>(kMaxPhones)) return -1;
    names_.push_back(name);
    return ids_[name] = static_cast<int>(names_.size()) - 1;
  }
  const std::string &name(int id) const { return names_[static_cast<std::size_t>(id)]; }
  int size() const { return static_cast<int>(names_.size()); }

 private:
  std::map<std::string, int> ids_;
  std::vector<std::string> names_;
};

/* ---------------------------------------------------------- contexts */

/* A diphone's contexts: stressed when either phone lies in a stressed
** syllable; phrase-final when its left phone lies in the last syllable of
** a phrase and its right phone in the same syllable or in the pause after. */
enum Context { kUnstressed, kStressed, kMedial, kFinal, kContexts };

struct Occurrence {
  int diphone;
  bool stressed, final;
};

struct Coverage {
  int count = 0;
  std::array<int, kContexts> in{};
};

/* What the word list lets each diphone have, and what the prompts have. */
struct Inventory {
  std::vector<bool> target = std::vector<bool>(kDiphones, false);
  std::vector<std::array<bool, kContexts>> allowed = std::vector<std::array<bool, kContexts>>(kDiphones);
  std::vector<long> in_words = std::vector<long>(kDiphones, 0); /* occurrences inside words */
  std::vector<Coverage> have = std::vector<Coverage>(kDiphones);
  int min_count = 3;

  void allow(int d, bool stressed, bool final) {
    target[static_cast<std::size_t>(d)] = true;
    auto &a = allowed[static_cast<std::size_t>(d)];
    a[stressed ? kStressed : kUnstressed] = true;
    a[final ? kFinal : kMedial] = true;
  }
  /* What the diphone still lacks: occurrences short of the minimum and
  ** contexts never met. 0 for a diphone outside the target. */
  int deficit(int d) const {
    const std::size_t k = static_cast<std::size_t>(d);
    if (!target[k]) return 0;
    int n = std::max(0, min_count - have[k].count);
    for (std::size_t c = 0; c < kContexts; ++c) n += allowed[k][c] && have[k].in[c] == 0;
    return n;
  }
  /* What adding one occurrence would meet of the deficit, the occurrences
  ** short of the minimum weighing more the fewer there are (the first of a
  ** missing diphone min_count, the last one 1), each context never met 1. */
  int weight(int d, bool stressed, bool final) const {
    const std::size_t k = static_cast<std::size_t>(d);
    if (!target[k]) return 0;
    const Coverage &c = have[k];
    const std::size_t s = stressed ? kStressed : kUnstressed, p = final ? kFinal : kMedial;
    return std::max(0, min_count - c.count) + (allowed[k][s] && c.in[s] == 0) + (allowed[k][p] && c.in[p] == 0);
  }
  /* Adds (+1) or takes back (-1) one occurrence. Returns its weight: what
  ** adding it meets, or taking it back reopens. */
  int add(const Occurrence &o, int sign) {
    Coverage &c = have[static_cast<std::size_t>(o.diphone)];
    const std::size_t s = o.stressed ? kStressed : kUnstressed, p = o.final ? kFinal : kMedial;
    if (sign > 0) {
      const int w = weight(o.diphone, o.stressed, o.final);
      ++c.count, ++c.in[s], ++c.in[p];
      return w;
    }
    --c.count, --c.in[s], --c.in[p];
    return weight(o.diphone, o.stressed, o.final);
  }
};

/* -------------------------------------------------------------- words */

/* The word list's pronunciations, flat: word w has phones
** [start[w], start[w + 1]). */
struct Lexicon {
  std::vector<std::string> text;
  std::vector<std::uint32_t> start{0};
  std::vector<std::uint8_t> phone, stressed, last_syllable;
  std::size_t size() const { return text.size(); }
  std::uint32_t begin(std::size_t w) const { return start[w]; }
  std::uint32_t end(std::size_t w) const { return start[w + 1]; }
};

/* Parses engine_pronounce's "ah k - eh n - aa1 s" into phones, each with
** its syllable's stress and whether it lies in the last syllable. Returns
** false when a phone is past kMaxPhones. */
bool add_pronunciation(const std::string &text, const std::string &pron, PhoneIds *ids, Lexicon *lex) {
  std::istringstream in(pron);
  std::string tok;
  std::vector<std::vector<std::string>> syllables(1);
  std::vector<bool> stress(1, false);
  while (in >> tok) {
    if (tok == "-") {
      syllables.emplace_back();
      stress.push_back(false);
      continue;
    }
    while (!tok.empty() && tok.back() >= '0' && tok.back() <= '9') {
      if (tok.back() != '0') stress.back() = true;
      tok.pop_back();
    }
    syllables.back().push_back(tok);
  }
  lex->text.push_back(text);
  for (std::size_t s = 0; s < syllables.size(); ++s) {
    for (const std::string &p : syllables[s]) {
      int id = ids->id(p);
      if (id < 0) return false;
      lex->phone.push_back(static_cast<std::uint8_t>(id));
      lex->stressed.push_back(stress[s]);
      lex->last_syllable.push_back(s + 1 == syllables.size());
    }
  }
  lex->start.push_back(static_cast<std::uint32_t>(lex->phone.size()));
  return true;
}

/* ---------------------------------------------------------- sentences */

struct FrontEnd {
  Engine *engine = nullptr;
  PhoneIds ids;
  int pause = -1;
  ~FrontEnd() { engine_close(engine); }
};

/* The voice's segments of a UTF-8 sentence; false with a message. */
bool analyse(FrontEnd *voice, const std::string &utf8, std::vector<LabelSegment> *segs, std::string *error) {
  EngineText text;
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  std::string notes;
  if (!engine_read_text(utf8, plain, &text, error, &notes)) return false;
  Utterance *utt = engine_utterance(voice->engine, text);
  *segs = labels_from_utterance(utt);
  engine_utterance_free(utt);
  return true;
}

/* The diphones of analysed segments with their contexts. False when a
** phone is past kMaxPhones. */
bool occurrences(FrontEnd *voice, const std::vector<LabelSegment> &segs, std::vector<Occurrence> *out) {
  out->clear();
  /* The last syllable of each phrase, as (word, syllable). */
  std::map<int, std::pair<int, int>> last;
  for (const LabelSegment &s : segs)
    if (s.word >= 0) last[s.phrase] = {s.word, s.syllable};
  auto in_last = [&](const LabelSegment &s) {
    return s.word >= 0 && last[s.phrase] == std::make_pair(s.word, s.syllable);
  };
  for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
    const LabelSegment &a = segs[i], &b = segs[i + 1];
    int ia = voice->ids.id(a.phone), ib = voice->ids.id(b.phone);
    if (ia < 0 || ib < 0) return false;
    const bool stressed = (a.word >= 0 && a.stress != 0) || (b.word >= 0 && b.stress != 0);
    const bool final = in_last(a) && (b.word < 0 || (b.word == a.word && b.syllable == a.syllable));
    out->push_back({ia * kMaxPhones + ib, stressed, final});
  }
  return true;
}

/* ------------------------------------------------------------ corpora */

std::string trim(const std::string &line) {
  std::size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
}

bool read_lines(const std::string &path, bool skip_comments, std::vector<std::string> *out, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || (skip_comments && line[0] == '#')) continue;
    out->push_back(line);
  }
  return true;
}

/* ------------------------------------------------------------ carriers */

/* The greedy choice of carrier words over the word list. A word gains
** inside itself only through diphones that in its stress and place would
** meet a deficit ("needy" variants); words with none differ only by their
** first and last phones and stresses, so
** each such edge pattern is a pool that offers its best word, and a place
** costs a look at every pool and a count over the few needy words. */
class CarrierPicker {
 public:
  CarrierPicker(FrontEnd *voice, const Lexicon &lex, Inventory *inv)
      : voice_(voice), lex_(lex), inv_(inv), state_(lex.size(), kUnknown), uses_(lex.size(), 0),
        needy_words_(lex.size(), 0), needy_(kVariants, false), holders_(kVariants), pools_(kEdgeKeys) {
    for (std::size_t w = 0; w < lex.size(); ++w) {
      if (lex.end(w) == lex.begin(w)) {
        state_[w] = kBad;
        continue;
      }
      initial_[lex.phone[lex.begin(w)]][lex.stressed[lex.begin(w)]] = true;
      for (std::uint32_t i = lex.begin(w); i + 1 < lex.end(w); ++i) {
        const std::size_t v = variant(i, false);
        holders_[v].push_back(static_cast<std::uint32_t>(w));
        if (lex.last_syllable[i] != 0 && lex.last_syllable[i + 1] != 0)
          holders_[v + 1].push_back(static_cast<std::uint32_t>(w));
      }
    }
    for (std::size_t v = 0; v < kVariants; ++v) {
      if (!variant_gains(v)) continue;
      needy_[v] = true;
      for (std::uint32_t w : holders_[v]) ++needy_words_[w];
    }
    for (std::size_t w = 0; w < lex.size(); ++w) {
      if (state_[w] == kBad) continue;
      if (needy_words_[w] != 0)
        needy_list_.push_back(static_cast<std::uint32_t>(w));
      else
        pools_[edge_key(w)].insert(rank(w));
    }
  }

  /* Follows the inventory after occurrences were added for good: words
  ** none of whose diphones gains any more go to their edge pool. */
  void refresh() {
    for (std::size_t v = 0; v < kVariants; ++v) {
      if (!needy_[v] || variant_gains(v)) continue;
      needy_[v] = false;
      for (std::uint32_t w : holders_[v]) --needy_words_[w];
    }
    std::vector<std::uint32_t> still;
    for (std::uint32_t w : needy_list_) {
      if (state_[w] == kBad) continue;
      if (needy_words_[w] != 0)
        still.push_back(w);
      else
        pools_[edge_key(w)].insert(rank(w));
    }
    needy_list_.swap(still);
  }

  /* The occurrences word w brings at its place: after the phone prev
  ** (the pause for the first word), phrase-final when final. */
  void word_occurrences(std::size_t w, int prev, bool prev_stressed, bool final, std::vector<Occurrence> *out) const {
    out->clear();
    const std::uint32_t b = lex_.begin(w), e = lex_.end(w);
    out->push_back({prev * kMaxPhones + lex_.phone[b], prev_stressed || lex_.stressed[b] != 0, false});
    for (std::uint32_t i = b; i + 1 < e; ++i)
      out->push_back({lex_.phone[i] * kMaxPhones + lex_.phone[i + 1],
                      lex_.stressed[i] != 0 || lex_.stressed[i + 1] != 0,
                      final && lex_.last_syllable[i] != 0 && lex_.last_syllable[i + 1] != 0});
    if (final) out->push_back({lex_.phone[e - 1] * kMaxPhones + voice_->pause, lex_.stressed[e - 1] != 0, true});
  }

  /* The best usable word at a place, or -1 when none gains (a diphone
  ** twice in a word counts as if missing both times). A medial word is chosen for its gain with the most that the boundary
  ** after it could bring, so that a carrier may open with a word for the
  ** sake of the next. Ties go to the word used least, then the shorter,
  ** then the first. */
  long best(int prev, bool prev_stressed, bool final) {
    /* What the first and last phones bring at the word's edges, by phone
    ** and stress: the boundary before it, and the pause after it or the
    ** best boundary after it. */
    std::array<std::array<int, 2>, kMaxPhones> enter{}, leave{};
    const int phones = voice_->ids.size();
    for (int x = 0; x < phones; ++x) {
      for (int st = 0; st < 2; ++st) {
        enter[x][st] = inv_->weight(prev * kMaxPhones + x, prev_stressed || st != 0, false);
        if (final) {
          leave[x][st] = inv_->weight(x * kMaxPhones + voice_->pause, st != 0, true);
          continue;
        }
        for (int y = 0; y < phones; ++y)
          for (int sy = 0; sy < 2; ++sy)
            if (initial_[y][sy])
              leave[x][st] = std::max(leave[x][st], inv_->weight(x * kMaxPhones + y, st != 0 || sy != 0, false));
      }
    }
    for (;;) {
      Rank best_rank{};
      long best_w = -1;
      int best_score = 0;
      auto consider = [&](std::uint32_t w, int g) {
        const std::uint32_t e = lex_.end(w);
        const int score = g + leave[lex_.phone[e - 1]][lex_.stressed[e - 1]];
        if (score == 0 || score < best_score) return;
        const Rank r = rank(w);
        if (score == best_score && !(r < best_rank)) return;
        best_w = w, best_rank = r, best_score = score;
      };
      for (std::uint32_t w : needy_list_) {
        if (state_[w] == kBad) continue;
        const std::uint32_t b = lex_.begin(w), e = lex_.end(w);
        int g = enter[lex_.phone[b]][lex_.stressed[b]];
        /* Only needy variants gain. */
        for (std::uint32_t i = b; i + 1 < e; ++i) {
          const bool at_end = final && lex_.last_syllable[i] != 0 && lex_.last_syllable[i + 1] != 0;
          const std::size_t v = variant(i, at_end);
          if (needy_[v]) g += inv_->weight(static_cast<int>(v / 4), (v & 2) != 0, at_end);
        }
        consider(w, g);
      }
      for (const auto &pool : pools_) {
        if (pool.empty()) continue;
        const std::uint32_t w = std::get<2>(*pool.begin());
        const std::uint32_t b = lex_.begin(w);
        consider(w, enter[lex_.phone[b]][lex_.stressed[b]]);
      }
      if (best_w < 0 || usable(static_cast<std::size_t>(best_w))) return best_w;
    }
  }

  /* True when the voice reads the word alone as its pronunciation; a word
  ** read otherwise (spelled out, split) is never picked again. */
  bool usable(std::size_t w) {
    if (state_[w] != kUnknown) return state_[w] == kGood;
    std::vector<LabelSegment> segs;
    std::string error;
    std::vector<std::uint8_t> got;
    bool ok = analyse(voice_, lex_.text[w], &segs, &error);
    for (const LabelSegment &s : segs)
      if (s.word >= 0) got.push_back(static_cast<std::uint8_t>(voice_->ids.id(s.phone)));
    ok = ok && got.size() == lex_.end(w) - lex_.begin(w) &&
         std::equal(got.begin(), got.end(), lex_.phone.begin() + lex_.begin(w));
    if (ok)
      state_[w] = kGood;
    else
      reject(w);
    return ok;
  }
  /* Never picks w again. */
  void reject(std::size_t w) {
    if (state_[w] == kBad) return;
    ++unusable_;
    if (needy_words_[w] == 0) pools_[edge_key(w)].erase(rank(w));
    state_[w] = kBad;
  }
  void used(std::size_t w) {
    const bool pooled = state_[w] != kBad && needy_words_[w] == 0;
    if (pooled) pools_[edge_key(w)].erase(rank(w));
    ++uses_[w];
    if (pooled) pools_[edge_key(w)].insert(rank(w));
  }
  int unusable() const { return unusable_; }

 private:
  enum State : std::uint8_t { kUnknown, kGood, kBad };
  /* Word order among equals: fewer uses, fewer phones, earlier in the list. */
  using Rank = std::tuple<int, std::uint32_t, std::uint32_t>;
  static constexpr int kEdgeKeys = kMaxPhones * 2 * kMaxPhones * 2;
  /* A diphone inside a word with its stress and place: diphone * 4 +
  ** stressed * 2 + phrase-final. */
  static constexpr std::size_t kVariants = kDiphones * 4;

  std::size_t variant(std::uint32_t i, bool final) const {
    const bool stressed = lex_.stressed[i] != 0 || lex_.stressed[i + 1] != 0;
    return static_cast<std::size_t>(lex_.phone[i] * kMaxPhones + lex_.phone[i + 1]) * 4 + (stressed ? 2 : 0) +
           (final ? 1 : 0);
  }
  bool variant_gains(std::size_t v) const {
    return inv_->weight(static_cast<int>(v / 4), (v & 2) != 0, (v & 1) != 0) > 0;
  }

  Rank rank(std::size_t w) const {
    return {uses_[w], lex_.end(w) - lex_.begin(w), static_cast<std::uint32_t>(w)};
  }
  std::size_t edge_key(std::size_t w) const {
    const std::uint32_t b = lex_.begin(w), e = lex_.end(w) - 1;
    return ((static_cast<std::size_t>(lex_.phone[b]) * 2 + lex_.stressed[b]) * kMaxPhones + lex_.phone[e]) * 2 +
           lex_.stressed[e];
  }

  FrontEnd *voice_;
  const Lexicon &lex_;
  Inventory *inv_;
  std::vector<State> state_;
  std::vector<int> uses_;
  std::vector<int> needy_words_;                    /* per word: its variants that gain */
  std::vector<bool> needy_;                         /* per variant: counted in needy_words_ */
  std::vector<std::vector<std::uint32_t>> holders_; /* per variant: the words with it inside */
  std::vector<std::uint32_t> needy_list_;           /* the words with a needy variant, in order */
  std::vector<std::set<Rank>> pools_;               /* per edge pattern: the other words */
  std::array<std::array<bool, 2>, kMaxPhones> initial_{}; /* [phone][stressed] that begin a word */
  int unusable_ = 0;
};

struct Prompt {
  std::string text;
  std::vector<Occurrence> occ;
};

/* Composes one carrier: words placed medially while they gain, up to
** carrier_words, the last one phrase-final before the sentence's pause
** (when no word gains there, the last medial word becomes the final one).
** The occurrences are added as words are chosen and taken back at the end.
** Returns the words, or none when nothing gains. */
std::vector<std::size_t> compose(CarrierPicker *picker, const Lexicon &lex, Inventory *inv, FrontEnd *voice,
                                 int carrier_words) {
  std::vector<std::size_t> words;
  std::vector<Occurrence> added, occ;
  std::size_t last_added = 0; /* where the last word's occurrences start in added */
  int prev = voice->pause, before_prev = voice->pause;
  bool prev_stressed = false, before_prev_stressed = false;
  int total = 0;
  auto place = [&](std::size_t u, bool final) {
    picker->word_occurrences(u, prev, prev_stressed, final, &occ);
    last_added = added.size();
    for (const Occurrence &o : occ) {
      total += inv->add(o, +1);
      added.push_back(o);
    }
    words.push_back(u);
    before_prev = prev;
    before_prev_stressed = prev_stressed;
    prev = lex.phone[lex.end(u) - 1];
    prev_stressed = lex.stressed[lex.end(u) - 1] != 0;
  };
  for (int slot = 0; slot < carrier_words; ++slot) {
    long w = -1;
    bool final = slot + 1 == carrier_words;
    if (!final) w = picker->best(prev, prev_stressed, false);
    if (w < 0) {
      final = true;
      w = picker->best(prev, prev_stressed, true);
    }
    if (w >= 0) {
      place(static_cast<std::size_t>(w), final);
      if (final) break;
      continue;
    }
    if (words.empty()) break;
    /* Nothing gains at the end: the last word becomes the final one. */
    const std::size_t u = words.back();
    for (std::size_t k = last_added; k < added.size(); ++k) total -= inv->add(added[k], -1);
    added.resize(last_added);
    words.pop_back();
    prev = before_prev;
    prev_stressed = before_prev_stressed;
    place(u, true);
    break;
  }
  for (const Occurrence &o : added) inv->add(o, -1);
  if (total <= 0) words.clear();
  return words;
}

/* ------------------------------------------------------------- output */

std::string diphone_name(const FrontEnd &voice, int d) {
  return voice.ids.name(d / kMaxPhones) + "-" + voice.ids.name(d % kMaxPhones);
}

struct Report {
  long words = 0, pronounced = 0, unusable = 0;
  int internal = 0, target = 0;
  int corpus = 0, heldout = 0, carriers = 0, pruned = 0, differed = 0;
  int corpus_covered1 = 0, corpus_covered_min = 0; /* by the corpus sentences alone */
  int covered1 = 0, covered_min = 0, complete = 0, at_min = 0;
  std::vector<int> outside;
  std::vector<int> least;
};

std::string report_text(const FrontEnd &voice, const Inventory &inv, const Report &r, const Options &o) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "word list: %ld words, %ld with a pronunciation; %ld unusable in a carrier\n",
                r.words, r.pronounced, r.unusable);
  out += line;
  std::snprintf(line, sizeof line,
                "diphones over the word list: %d inside words; %d with word boundaries and pauses (the inventory)\n",
                r.internal, r.target);
  out += line;
  std::snprintf(line, sizeof line, "prompts: %d (%d corpus sentences, %d held out; %d carriers, %d pruned)\n",
                r.corpus + r.carriers, r.corpus, r.heldout, r.carriers, r.pruned);
  out += line;
  std::snprintf(line, sizeof line,
                "covered: %d of %d at least once, %d at least %d times, %d also in every context the word list has\n",
                r.covered1, r.target, r.covered_min, o.min_count, r.complete);
  out += line;
  std::snprintf(line, sizeof line, "the corpus sentences alone: %d at least once, %d at least %d times\n",
                r.corpus_covered1, r.corpus_covered_min, o.min_count);
  out += line;
  std::snprintf(line, sizeof line, "diphones of the prompts outside the inventory: %zu", r.outside.size());
  out += line;
  for (int d : r.outside) out += " " + diphone_name(voice, d);
  out += "\n";
  std::snprintf(line, sizeof line, "least covered: %d at exactly %d; the first %zu (prompts/in words):", r.at_min,
                o.min_count, r.least.size());
  out += line;
  for (int d : r.least) {
    std::snprintf(line, sizeof line, " %s %d/%ld", diphone_name(voice, d).c_str(),
                  inv.have[static_cast<std::size_t>(d)].count, inv.in_words[static_cast<std::size_t>(d)]);
    out += line;
  }
  return out + "\n";
}

bool write_text(const std::string &path, const std::string &text, std::string *error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool parse_args(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--plugin") o->plugin = v;
    else if (a == "--voice") o->voice = v;
    else if (a == "--words") o->words = v;
    else if (a == "--corpus") o->corpora.push_back(v);
    else if (a == "--prompts") o->prompts = v;
    else if (a == "--heldout") o->heldout = v;
    else if (a == "--inventory") o->inventory = v;
    else if (a == "--min" || a == "--carrier-words") {
      char *end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 1 || n > 100) return false;
      (a == "--min" ? o->min_count : o->carrier_words) = static_cast<int>(n);
    } else {
      return false;
    }
  }
  return !o->words.empty() && !o->corpora.empty() && !o->prompts.empty() && !o->heldout.empty() &&
         !o->inventory.empty() && o->carrier_words >= 2;
}

int fail(const std::string &message) {
  std::fprintf(stderr, "caradel-prompts: %s\n", message.c_str());
  return kExitFailure;
}

}  // namespace

/* The program; main runs it through tool_main. */
static int run(int argc, char **argv) {
  Options o;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!parse_args(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string error;
  std::vector<std::string> word_lines;
  if (!read_lines(o.words, false, &word_lines, &error)) return fail(error);
  std::vector<std::string> corpus;
  for (const std::string &path : o.corpora)
    if (!read_lines(path, true, &corpus, &error)) return fail(error);

  FrontEnd voice;
  voice.engine = engine_open(o.plugin, o.voice, &error);
  if (voice.engine == nullptr) return fail(error);
  voice.pause = voice.ids.id(kLabelsPause);

  Report report;
  Inventory inv;
  inv.min_count = o.min_count;

  /* The word list: each word's diphones, with the first and last phones
  ** that word boundaries and pauses pair up. */
  Lexicon lex;
  std::array<std::array<bool, 2>, kMaxPhones> initial{}, final{}; /* [phone][stressed] */
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  for (const std::string &w : word_lines) {
    std::string pron, notes;
    ++report.words;
    /* The word as the voice reads it in a sentence (lower-cased, letters
    ** spelled out); one that reads as no word or as several is left out. */
    EngineText text;
    if (!engine_read_text(w, plain, &text, &error, &notes)) continue;
    std::vector<EngineToken> tokens = engine_words(voice.engine, text);
    if (tokens.size() != 1 || tokens[0].words.size() != 1) continue;
    if (!engine_pronounce(voice.engine, tokens[0].words[0], &pron, &error) || pron.empty()) continue;
    if (!add_pronunciation(w, pron, &voice.ids, &lex)) return fail("more than 64 phones");
    const std::size_t k = lex.size() - 1;
    const std::uint32_t b = lex.begin(k), e = lex.end(k);
    if (b == e) continue;
    ++report.pronounced;
    initial[lex.phone[b]][lex.stressed[b]] = true;
    final[lex.phone[e - 1]][lex.stressed[e - 1]] = true;
    for (std::uint32_t i = b; i + 1 < e; ++i) {
      const int d = lex.phone[i] * kMaxPhones + lex.phone[i + 1];
      inv.allow(d, lex.stressed[i] || lex.stressed[i + 1], lex.last_syllable[i] && lex.last_syllable[i + 1]);
      /* Inside a final syllable a diphone may as well stand medially. */
      inv.allow(d, lex.stressed[i] || lex.stressed[i + 1], false);
      ++inv.in_words[static_cast<std::size_t>(d)];
    }
  }
  for (int d = 0; d < kDiphones; ++d) report.internal += inv.target[static_cast<std::size_t>(d)];
  for (int x = 0; x < kMaxPhones; ++x) {
    for (int sx = 0; sx < 2; ++sx) {
      if (final[x][sx]) inv.allow(x * kMaxPhones + voice.pause, sx != 0, true);
      if (initial[x][sx]) inv.allow(voice.pause * kMaxPhones + x, sx != 0, false);
      for (int y = 0; y < kMaxPhones; ++y)
        for (int sy = 0; sy < 2; ++sy)
          if (final[x][sx] && initial[y][sy]) inv.allow(x * kMaxPhones + y, sx || sy, false);
    }
  }
  for (int d = 0; d < kDiphones; ++d) report.target += inv.target[static_cast<std::size_t>(d)];

  /* The corpora: every tenth sentence held out, the rest prompts. */
  std::vector<Prompt> prompts;
  std::string heldout;
  std::vector<LabelSegment> segs;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    if ((i + 1) % kHeldOutEvery == 0) {
      heldout += corpus[i] + "\n";
      ++report.heldout;
      continue;
    }
    Prompt p{corpus[i], {}};
    if (!analyse(&voice, corpus[i], &segs, &error)) return fail("corpus sentence \"" + corpus[i] + "\": " + error);
    if (!occurrences(&voice, segs, &p.occ)) return fail("more than 64 phones");
    for (const Occurrence &occ : p.occ) inv.add(occ, +1);
    prompts.push_back(std::move(p));
  }
  report.corpus = static_cast<int>(prompts.size());
  for (int d = 0; d < kDiphones; ++d) {
    const std::size_t k = static_cast<std::size_t>(d);
    report.corpus_covered1 += inv.target[k] && inv.have[k].count >= 1;
    report.corpus_covered_min += inv.target[k] && inv.have[k].count >= o.min_count;
  }

  /* Carriers until nothing gains. The words' own pronunciations predict
  ** what a carrier brings; the carrier's analysis says what it brings. */
  CarrierPicker picker(&voice, lex, &inv);
  std::vector<Prompt> carriers;
  for (;;) {
    std::vector<std::size_t> words = compose(&picker, lex, &inv, &voice, o.carrier_words);
    if (words.empty()) break;
    Prompt p;
    std::vector<int> predicted;
    for (std::size_t w : words) {
      p.text += (p.text.empty() ? "" : " ") + lex.text[w];
      picker.used(w);
      for (std::uint32_t i = lex.begin(w); i < lex.end(w); ++i) predicted.push_back(lex.phone[i]);
    }
    p.text += ".";
    if (!analyse(&voice, p.text, &segs, &error)) return fail("carrier \"" + p.text + "\": " + error);
    if (!occurrences(&voice, segs, &p.occ)) return fail("more than 64 phones");
    std::vector<int> got;
    for (const LabelSegment &s : segs)
      if (s.word >= 0) got.push_back(voice.ids.id(s.phone));
    if (got != predicted) ++report.differed;
    int gained = 0;
    for (const Occurrence &occ : p.occ) gained += inv.add(occ, +1);
    if (gained == 0) {
      /* The sentence's reading differs from its words' and brings nothing. */
      for (const Occurrence &occ : p.occ) inv.add(occ, -1);
      for (std::size_t w : words) picker.reject(w);
      continue;
    }
    picker.refresh();
    carriers.push_back(std::move(p));
  }

  /* The last carriers chose in view of the first ones, not the other way
  ** round: drop, latest first, every carrier whose loss reopens no deficit. */
  for (std::size_t k = carriers.size(); k-- > 0;) {
    int reopened = 0;
    for (const Occurrence &occ : carriers[k].occ) reopened += inv.add(occ, -1);
    if (reopened == 0) {
      carriers.erase(carriers.begin() + static_cast<long>(k));
      ++report.pruned;
    } else {
      for (const Occurrence &occ : carriers[k].occ) inv.add(occ, +1);
    }
  }
  report.carriers = static_cast<int>(carriers.size());
  report.unusable = picker.unusable();

  std::vector<int> targets;
  for (int d = 0; d < kDiphones; ++d) {
    const std::size_t k = static_cast<std::size_t>(d);
    if (!inv.target[k]) {
      if (inv.have[k].count > 0) report.outside.push_back(d);
      continue;
    }
    targets.push_back(d);
    report.covered1 += inv.have[k].count >= 1;
    report.covered_min += inv.have[k].count >= o.min_count;
    report.complete += inv.deficit(d) == 0;
    report.at_min += inv.have[k].count == o.min_count;
  }
  /* Names in byte order, the ids being first-come. */
  auto by_name = [&](int a, int b) { return diphone_name(voice, a) < diphone_name(voice, b); };
  std::sort(targets.begin(), targets.end(), by_name);
  std::sort(report.outside.begin(), report.outside.end(), by_name);
  report.least = targets;
  std::stable_sort(report.least.begin(), report.least.end(), [&](int a, int b) {
    const auto &ha = inv.have[static_cast<std::size_t>(a)], &hb = inv.have[static_cast<std::size_t>(b)];
    if (ha.count != hb.count) return ha.count < hb.count;
    return inv.in_words[static_cast<std::size_t>(a)] < inv.in_words[static_cast<std::size_t>(b)];
  });
  if (report.least.size() > static_cast<std::size_t>(kLeastShown)) report.least.resize(kLeastShown);

  const std::string summary = report_text(voice, inv, report, o);
  std::fputs(summary.c_str(), stdout);

  /* prompts.txt */
  std::string sources;
  for (const std::string &c : o.corpora) sources += (sources.empty() ? "" : " and ") + c;
  std::string text =
      "# Recording prompts of the Welsh voice, one a line, UTF-8; lines starting with # are comments.\n"
      "# Made by scripts/make-prompts.sh (caradel-prompts, docs/voice-building.md \"Prompts\"):\n"
      "# the sentences of " + sources + "\n"
      "# but every tenth (held out for measurement), then carrier sentences of words of " + o.words + "\n"
      "# (" + std::to_string(report.words) + " words), added until every diphone the voice makes over the word list occurs\n"
      "# at least " + std::to_string(o.min_count) +
      " times and in each context the word list has it in (inventory.txt beside this file).\n"
      "# " + std::to_string(report.corpus + report.carriers) + " prompts: " + std::to_string(report.corpus) +
      " corpus sentences, " + std::to_string(report.carriers) + " carriers.\n"
      "# == corpus sentences ==\n";
  for (const Prompt &p : prompts) text += p.text + "\n";
  text += "# == carriers ==\n";
  for (const Prompt &p : carriers) text += p.text + "\n";
  if (!write_text(o.prompts, text, &error)) return fail(error);

  /* heldout.txt */
  text = "# Corpus sentences held out from the prompts for measurement, one a line: every tenth sentence\n"
         "# of " + sources + "\n"
         "# (comments and blank lines not counted); written by caradel-prompts with prompts.txt.\n" + heldout;
  if (!write_text(o.heldout, text, &error)) return fail(error);

  /* inventory.txt */
  text =
      "# The diphone inventory of the voice's prompts (prompts.txt beside this file), written by caradel-prompts.\n"
      "# A diphone is in the inventory when the voice makes it over the word list: inside a word, from a word's\n"
      "# last phone to a word's first, after a pause before a word or from a word into the pause after it.\n"
      "# Columns: DIPHONE PROMPTS WORDS UNSTRESSED STRESSED MEDIAL FINAL\n"
      "#   PROMPTS: occurrences in the prompts; WORDS: occurrences inside the word list's words;\n"
      "#   the contexts: occurrences in the prompts, \"-\" where the word list never puts the diphone there.\n";
  std::istringstream lines(summary);
  for (std::string l; std::getline(lines, l);) text += "# " + l + "\n";
  for (int d : targets) {
    const std::size_t k = static_cast<std::size_t>(d);
    char row[160];
    std::snprintf(row, sizeof row, "%-8s %5d %7ld", diphone_name(voice, d).c_str(), inv.have[k].count,
                  inv.in_words[k]);
    text += row;
    for (int c = 0; c < kContexts; ++c) {
      if (inv.allowed[k][static_cast<std::size_t>(c)])
        std::snprintf(row, sizeof row, " %4d", inv.have[k].in[static_cast<std::size_t>(c)]);
      else
        std::snprintf(row, sizeof row, " %4s", "-");
      text += row;
    }
    text += "\n";
  }
  if (!write_text(o.inventory, text, &error)) return fail(error);
  return kExitOk;
}

int main(int argc, char **argv) { return tool_main("caradel-prompts", run, argc, argv); }
