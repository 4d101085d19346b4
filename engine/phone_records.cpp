/*
** Phone records of an analysed utterance. Every value is read defensively:
** a missing relation, feature or answer of another type gives 0 or "",
** never a fatal exit, since the builder runs this on any recording.
*/
#include "engine/phone_records.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
/* The order of a phone record's texts only. */
#include "voxdb/format.h"

namespace {

/* Distances and counts beyond a byte read as the largest byte: the costs
** only tell 0, 1 and more apart. */
std::uint8_t capped(std::size_t n) { return n > 255 ? 255 : static_cast<std::uint8_t>(n); }

// Null stands for a missing value, another type or a string without text alike, so each caller
// picks its own fallback: "" for most features, "pau" for the silence name, "0" for the phone
// features.
const char *text_of(const Val *v) {
  return v != nullptr && value_type(v) == VAL_STRING && value_to_text(v) != nullptr
             ? value_to_text(v)
             : nullptr;
}

const char *item_text(const Item *item, const char *name) {
  return item != nullptr ? text_of(item_feature_value(item, name)) : nullptr;
}

/* An int or float feature; NaN when absent or of another type. */
double item_number(const Item *item, const char *name) {
  const Val *v = item != nullptr ? item_feature_value(item, name) : nullptr;
  if (v == nullptr) return NAN;
  if (value_type(v) == VAL_INT) return v->atom.payload.i;
  if (value_type(v) == VAL_FLOAT) return v->atom.payload.f;
  return NAN;
}

// A missing stress reads as NaN, and NaN > 0 is false, so such a syllable counts as unstressed.
bool stressed(const Item *syllable) {
  double s = item_number(syllable, "stress");
  return s > 0;
}

bool named(const Item *item, const char *name) {
  const char *t = item_text(item, "name");
  return t != nullptr && std::strcmp(t, name) == 0;
}

// The type is checked before the conversion, so a feature of that name holding something else
// reads as a missing relation.
Relation *relation_of(const Utterance *utt, const char *name) {
  const Val *v = utt->relations != nullptr ? feature_value(utt->relations, name) : nullptr;
  return v != nullptr && value_type(v) == VAL_RELATION ? value_to_relation(v) : nullptr;
}

/* What a segment inside a word takes from its syllable, word, phrase and
** sentence (docs/engine.md, "Phone records"). */
struct InWord {
  // Positions count from 1 and include the item itself: the second of three syllables has
  // pos_a_start 2, pos_a_end 2 and pos_a_span 3. A 0 there is left to segments outside words.
  std::uint8_t pos_a_start, pos_a_end, pos_a_span, match_a;
  std::uint8_t pos_b_start, pos_b_end, match_b, match_c, match_d, match_e, match_f;
  std::uint8_t edge_a, edge_b, edge_c, edge_d, edge_e, edge_f, label_level;
  // Borrowed from the PhoneTexts store through keep, so copying an InWord copies pointers only.
  const char *label, *endtone, *word_class, *near_word_class_1, *near_word_class_2;
};

/* 0 when there is no syllable, 1 unstressed, 2 stressed. */
std::uint8_t stress_class(const Item *syllable) {
  return syllable == nullptr ? 0 : stressed(syllable) ? 2 : 1;
}

/* The kind of sentence its closing punctuation gives: 1 statement, 2
** question, 3 exclamation, 4 none of them. A question mark wins. */
std::uint8_t sentence_kind(const Item *last_word) {
  const Item *t = item_in_relation(last_word, "Token");
  const char *punc = item_text(parent_item(t), "punc");
  if (punc == nullptr) return 4;
  if (std::strchr(punc, '?') != nullptr) return 2;
  // Reached only without a question mark, so "?!" has already given 2; "!." gives 3 here, and a
  // lone comma falls through to 4.
  if (std::strchr(punc, '!') != nullptr) return 3;
  if (std::strchr(punc, '.') != nullptr) return 1;
  return 4;
}

/* A phrase's words that have syllables, as their "SylStructure" items. */
std::vector<Item *> spoken_words(const Item *phrase) {
  std::vector<Item *> words;
  for (Item *w = first_daughter(phrase); w != nullptr; w = next_item(w)) {
    Item *s = item_in_relation(w, "SylStructure");
    // A word without syllables is dropped here, so it counts in none of the word positions and
    // totals that word_facts derives. A phrase may therefore give an empty list.
    if (first_daughter(s) != nullptr) words.push_back(s);
  }
  return words;
}

std::size_t syllable_count(const Item *word) {
  std::size_t n = 0;
  for (Item *s = first_daughter(word); s != nullptr; s = next_item(s)) ++n;
  return n;
}

using InWordMap = std::unordered_map<const ItemContents *, InWord>;

/* The word-level facts of every segment that lies in a word, by its
** contents (shared by its items in "SylStructure" and "Segment"). */
void word_facts(const Utterance *utt, PhoneTexts *texts, InWordMap *out) {
  Relation *phrases = relation_of(utt, "Phrase");
  if (phrases == nullptr) return;
  // Turns a missing text into "", so no text of an InWord is null.
  auto keep = [texts](const char *t) { return texts->keep(t != nullptr ? t : ""); };

  for (Item *first = phrases->head; first != nullptr;) {
    /* A sentence: phrases up to one that ends it ("BB") or the last one. */
    std::vector<Item *> sentence;
    Item *p = first;
    for (; p != nullptr; p = next_item(p)) {
      sentence.push_back(p);
      if (named(p, "BB")) break;
    }
    // The next sentence starts after the "BB" phrase; null here means the phrases ran out, which
    // ends the outer loop.
    first = p != nullptr ? next_item(p) : nullptr;

    // The whole sentence is gathered and counted before any record is made, because edge_a and
    // edge_c count down to its end. words[k] belongs to sentence[k], so a phrase without spoken
    // words still takes its empty place.
    std::vector<std::vector<Item *>> words;
    std::size_t sentence_words = 0, sentence_syllables = 0;
    for (Item *ph : sentence) {
      words.push_back(spoken_words(ph));
      sentence_words += words.back().size();
      for (Item *w : words.back()) sentence_syllables += syllable_count(w);
    }
    const Item *closing = nullptr; /* the sentence's last spoken word */
    // Phrases without spoken words are passed over, so an empty last phrase does not hide the
    // punctuation of the word before it.
    for (const auto &ws : words)
      if (!ws.empty()) closing = ws.back();
    std::uint8_t kind = closing != nullptr ? sentence_kind(closing) : 4;

    std::size_t words_before = 0, syllables_before = 0; /* in the sentence */
    for (std::size_t k = 0; k < sentence.size(); ++k) {
      const std::vector<Item *> &ws = words[k];
      std::size_t phrase_syllables = 0;
      for (Item *w : ws) phrase_syllables += syllable_count(w);
      // The tone is taken from the last syllable of the phrase's last spoken word; an empty phrase
      // has no such word to ask.
      const char *tone = ws.empty() ? nullptr : item_text(last_daughter(ws.back()), "endtone");
      std::uint8_t brk = named(sentence[k], "BB") ? 2 : named(sentence[k], "B") ? 1 : 0;

      std::size_t syl_in_phrase = 0;
      for (std::size_t wi = 0; wi < ws.size(); ++wi) {
        Item *word = ws[wi];
        bool last_word = wi + 1 == ws.size();
        Item *in_words = item_in_relation(word, "Word");
        const char *cls = keep(item_text(word, "gpos"));
        // The neighbours come from the "Word" relation and not from ws, so they may lie in another
        // phrase. At either end of the relation the class is "".
        const char *before = keep(item_text(previous_item(in_words), "gpos"));
        const char *after = keep(item_text(next_item(in_words), "gpos"));
        std::size_t span = syllable_count(word), si = 0;
        for (Item *syl = first_daughter(word); syl != nullptr; syl = next_item(syl), ++si) {
          bool last_syllable = last_word && si + 1 == span;
          Item *in_syllables = item_in_relation(syl, "Syllable");
          InWord f{};
          f.pos_a_start = capped(si + 1);
          f.pos_a_end = capped(span - si);
          f.pos_a_span = capped(span);
          f.match_a = stressed(syl) ? 1 : 0;
          // Neighbours in the "Syllable" relation, so they reach across word limits; 0 tells that
          // there is none.
          f.match_c = stress_class(previous_item(in_syllables));
          f.match_d = stress_class(next_item(in_syllables));
          f.match_e = brk;
          f.match_f = kind;
          std::size_t syl_in_sentence = syllables_before + syl_in_phrase;
          std::size_t word_in_sentence = words_before + wi;
          // The counts to an end include the current item. With phrases of 3 and 4 syllables, the
          // second syllable of the second phrase has 3 + 1 = 4 before it in the sentence, so
          // edge_a is 7 - 4 = 3, edge_b is 4 - 1 = 3 and edge_e is 2.
          f.edge_a = capped(sentence_syllables - syl_in_sentence);
          f.edge_b = capped(phrase_syllables - syl_in_phrase);
          f.edge_c = capped(sentence_words - word_in_sentence);
          f.edge_d = capped(ws.size() - wi);
          f.edge_e = capped(syl_in_phrase + 1);
          f.edge_f = capped(wi + 1);
          /* The phrase's tone is realised over its last word: its last
          ** syllable carries it, a stressed syllable before leads into it. */
          f.label = keep(last_word ? tone : nullptr);
          // In a phrase's last word of three syllables with the stress on the second, the levels
          // are 0, 1, 2. The last syllable gets 2 whether stressed or not, and earlier words stay
          // at 0 with an empty label.
          f.label_level = !last_word ? 0 : last_syllable ? 2 : stressed(syl) ? 1 : 0;
          f.endtone = keep(item_text(syl, "endtone"));
          f.word_class = cls;
          f.near_word_class_1 = before;
          f.near_word_class_2 = after;

          // Counted beforehand because pos_b_end counts down to the syllable's end.
          std::size_t phones = 0;
          for (Item *seg = first_daughter(syl); seg != nullptr; seg = next_item(seg)) ++phones;
          bool vowel_seen = false;
          std::size_t pi = 0;
          for (Item *seg = first_daughter(syl); seg != nullptr; seg = next_item(seg), ++pi) {
            const char *vc = text_of(path_value(seg, "ph_vc"));
            bool vowel = vc != nullptr && vc[0] == '+';
            vowel_seen = vowel_seen || vowel;
            // f is shared by the syllable's segments: only the two positions and match_b change
            // from one to the next, and the map takes a copy each time.
            f.pos_b_start = capped(pi + 1);
            f.pos_b_end = capped(phones - pi);
            // 1 before the first vowel, 2 for a vowel, 3 for a consonant after one: consonant,
            // vowel, consonant gives 1, 2, 3. A syllable without a vowel has 1 throughout.
            f.match_b = vowel ? 2 : vowel_seen ? 3 : 1;
            (*out)[seg->contents] = f;
          }
          ++syl_in_phrase;
        }
      }
      // Moved on only after the phrase is done, since the positions above add their place in the
      // phrase to these totals.
      words_before += ws.size();
      syllables_before += phrase_syllables;
    }
  }
}

}  // namespace

PoolTexts::PoolTexts(const char *pool, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    std::size_t n = strnlen(pool + at, size - at);
    // strnlen stopped at the limit without finding a NUL, so this tail is left out: the three
    // bytes 'a', NUL, 'b' give only "a".
    if (at + n == size) break; /* a text must end inside the pool */
    // Key and value both point into the pool, which must outlive this object. For a repeated text
    // the first copy stays, as emplace does not overwrite.
    at_.emplace(std::string_view(pool + at, n), pool + at);
    at += n + 1;
  }
}

void PoolTexts::share(PhoneContext *records, std::size_t n) const {
  if (at_.empty()) return;
  for (std::size_t i = 0; i < n; ++i)
    for (const char *PhoneContext::*field : kVoxdbPhoneTexts) {
      // A reference to the record's own field, so the assignment below redirects the record; the
      // text it reads stays the same.
      const char *&text = records[i].*field;
      if (text == nullptr) continue;
      auto it = at_.find(std::string_view(text));
      if (it != at_.end()) text = it->second;
    }
}

const char *PhoneTexts::keep(std::string_view text) {
  // The set's transparent comparison takes the view as it is, so a string is built only for a text
  // not yet stored.
  auto it = texts_.find(text);
  if (it == texts_.end()) it = texts_.emplace(text).first;
  return it->c_str();
}

std::size_t phone_records_fill(const Utterance *utt, PhoneTexts *texts,
                               std::vector<PhoneContext> *out) {
  out->clear();
  Relation *segments = utt != nullptr ? relation_of(utt, "Segment") : nullptr;
  if (segments == nullptr) return 0;
  InWordMap in_word;
  // Must run before the loop below, which looks up each segment by its contents.
  word_facts(utt, texts, &in_word);

  std::vector<const Item *> segs;
  for (const Item *s = segments->head; s != nullptr; s = next_item(s)) segs.push_back(s);
  /* Beyond the utterance's ends lies silence, as around every recording. */
  const char *silence_setting =
      utt->features != nullptr ? text_of(feature_value(utt->features, "silence")) : nullptr;
  const char *silence = texts->keep(silence_setting != nullptr ? silence_setting : "pau");
  std::vector<const char *> names(segs.size());
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const char *n = item_text(segs[i], "name");
    names[i] = texts->keep(n != nullptr ? n : "");
  }
  // The index is signed because the first two segments ask for places -2 and -1, which give the
  // silence name like those past the end.
  auto name_at = [&](std::ptrdiff_t i) {
    return i < 0 || i >= static_cast<std::ptrdiff_t>(segs.size()) ? silence : names[i];
  };
  auto phone_text = [&](const Item *seg, const char *feature) {
    const char *t = text_of(path_value(seg, feature));
    return texts->keep(t != nullptr ? t : "0");
  };

  out->resize(segs.size());
  double start = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    PhoneContext &p = (*out)[i];
    p = PhoneContext{};
    auto at = static_cast<std::ptrdiff_t>(i);
    p.far_name_1 = name_at(at - 2);
    p.near_name_1 = name_at(at - 1);
    p.name = names[i];
    p.near_name_2 = name_at(at + 1);
    p.far_name_2 = name_at(at + 2);
    double end = item_number(segs[i], "end");
    // Ends are times from the start, so a length is the difference of two: ends 0.12 and 0.30 give
    // 0.12 and 0.18. A segment without an end keeps 0 and leaves start alone, so its time falls to
    // the next one that has an end.
    if (std::isfinite(end)) {
      p.measure = end > start ? static_cast<float>(end - start) : 0.0f;
      start = end;
    }
    p.vc = phone_text(segs[i], "ph_vc");
    p.cvox = phone_text(segs[i], "ph_cvox");
    p.ctype = phone_text(segs[i], "ph_ctype");

    const char *empty = texts->keep("");
    auto f = in_word.find(segs[i]->contents);
    // A segment in no word, such as a pause, keeps its names, length and phone features; its
    // numbers stay 0 and its texts become "" instead of null.
    if (f == in_word.end()) {
      p.label = p.endtone = p.word_class = p.near_word_class_1 = p.near_word_class_2 = empty;
      continue;
    }
    const InWord &w = f->second;
    p.pos_a_start = w.pos_a_start;
    p.pos_a_end = w.pos_a_end;
    p.pos_a_span = w.pos_a_span;
    p.match_a = w.match_a;
    p.pos_b_start = w.pos_b_start;
    p.pos_b_end = w.pos_b_end;
    p.edge_a = w.edge_a;
    p.edge_b = w.edge_b;
    p.match_b = w.match_b;
    p.match_c = w.match_c;
    p.label = w.label;
    p.label_level = w.label_level;
    p.near_word_class_1 = w.near_word_class_1;
    p.word_class = w.word_class;
    p.match_d = w.match_d;
    p.edge_c = w.edge_c;
    p.edge_d = w.edge_d;
    p.near_word_class_2 = w.near_word_class_2;
    p.match_e = w.match_e;
    p.match_f = w.match_f;
    p.edge_e = w.edge_e;
    p.edge_f = w.edge_f;
    p.endtone = w.endtone;
  }
  return out->size();
}

bool phone_records_unit(const Utterance *utt, std::size_t segment, PhoneTexts *texts,
                        PhoneContext *left, PhoneContext *right) {
  std::vector<PhoneContext> all;
  // The whole utterance is filled for two records, since their fields depend on neighbours and
  // sentence totals.
  std::size_t n = phone_records_fill(utt, texts, &all);
  // n < 2 is tested first because n - 2 is unsigned and would wrap. With 5 segments, 0 to 3 are
  // accepted; on false, *left and *right are untouched.
  if (n < 2 || segment > n - 2) return false;
  *left = all[segment];
  *right = all[segment + 1];
  return true;
}
