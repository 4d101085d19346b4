/*
** The language's item feature functions: counts and positions of words,
** syllables, segments and phrases, and the phone features of segments.
** Every answer is a static value or one owned by the phoneset or an item, so
** nothing is allocated and nothing needs releasing.
*/
#include "lang/features.h"

#include <cstring>

#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "lang/phoneset.h"

namespace {

constexpr Val kEmptyText = static_string_atom("");

const Val *count_text(int n) { return small_number_text_value(n); }

bool named(const Item *item, const char *name) {
  Val *v = item_feature_value(item, "name");
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr && std::strcmp(value_to_text(v), name) == 0;
}

/* Daughters of the item's item in `relation`; 0 when it is not there. */
int daughters_in(const Item *item, const char *relation) {
  int n = 0;
  for (Item *d = first_daughter(item_in_relation(item, relation)); d != nullptr; d = next_item(d)) ++n;
  return n;
}

/* The item's index among its siblings (0 for the first); -1 when it is not
** in the relation. */
int index_in(const Item *item, const char *relation) {
  int n = -1;
  for (Item *i = item_in_relation(item, relation); i != nullptr; i = previous_item(i)) ++n;
  return n;
}

/* The first and last syllables of the syllable's phrase, as items of
** "Syllable" (null when a step is missing). */
Item *phrase_first_syllable(const Item *syl) {
  return follow_path(syl, "R:SylStructure.parent.R:Phrase.parent.daughter.R:SylStructure.daughter");
}
Item *phrase_last_syllable(const Item *syl) {
  return follow_path(syl, "R:SylStructure.parent.R:Phrase.parent.daughtern.R:SylStructure.daughtern");
}

bool stressed(const Item *syl) { return path_int(syl, "stress") > 0; }

/* Stressed syllables from the syllable towards `bound` (not counting the
** syllable itself, counting bound), stepping back or forward. */
int stressed_towards(const Item *syl, const Item *bound, bool back) {
  Item *s = item_in_relation(syl, "Syllable");
  if (s == nullptr || same_item(s, bound)) return 0;
  int n = 0;
  for (Item *p = back ? previous_item(s) : next_item(s); p != nullptr; p = back ? previous_item(p) : next_item(p)) {
    if (stressed(p)) ++n;
    if (same_item(p, bound)) break;
  }
  return n;
}

/* Syllables from the syllable to `bound`, stepping back or forward. */
int syllables_towards(const Item *syl, const Item *bound, bool back) {
  Item *s = item_in_relation(syl, "Syllable");
  int n = 0;
  while (s != nullptr && !same_item(s, bound)) {
    s = back ? previous_item(s) : next_item(s);
    if (s == nullptr) break;
    ++n;
  }
  return n;
}

/* Distance to the nearest stressed syllable back or forward, 0 for none. */
int distance_to_stress(const Item *syl, bool back) {
  int n = 0;
  for (Item *p = item_in_relation(syl, "Syllable"); p != nullptr;) {
    p = back ? previous_item(p) : next_item(p);
    if (p == nullptr) break;
    ++n;
    if (stressed(p)) return n;
  }
  return 0;
}

const Val *phone_feature_of(const Item *seg, const char *feature) {
  const Phoneset *ps = item_phoneset(seg);
  Val *v = item_feature_value(seg, "name");
  const char *name = value_type(v) == VAL_STRING ? value_to_text(v) : nullptr;
  return phone_feature(ps, name, feature);
}

/* --- the functions, in registration order --- */

const Val *word_break(Item *word) {
  static constexpr Val kFour = static_string_atom("4"), kThree = static_string_atom("3"),
                       kOne = static_string_atom("1");
  Item *w = item_in_relation(word, "Phrase");
  if (w == nullptr || next_item(w) != nullptr) return &kOne;
  Item *phrase = parent_item(w);
  if (named(phrase, "BB")) return &kFour;
  if (named(phrase, "B")) return &kThree;
  return &kOne;
}

const Val *word_punc(Item *word) {
  Item *t = item_in_relation(word, "Token");
  if (t == nullptr) return missing_value();
  if (next_item(t) != nullptr) return &kEmptyText;
  return path_value(parent_item(t), "punc");
}

const Val *num_daughters_in_sylstructure(Item *item) {
  return small_int_value(daughters_in(item, "SylStructure"));
}

const Val *phrase_num_words(Item *phrase) { return count_text(daughters_in(phrase, "Phrase")); }

const Val *phrase_num_syls(Item *phrase) {
  int n = 0;
  for (Item *w = first_daughter(item_in_relation(phrase, "Phrase")); w != nullptr; w = next_item(w))
    n += path_int(w, "word_num_syls");
  return count_text(n);
}

const Val *num_phrases(Item *phrase) {
  Item *p = item_in_relation(phrase, "Phrase");
  if (p == nullptr) return count_text(0);
  while (previous_item(p) != nullptr) p = previous_item(p);
  int n = 0;
  for (; p != nullptr; p = next_item(p)) ++n;
  return count_text(n);
}

const Val *ssyl_in(Item *syl) { return count_text(stressed_towards(syl, phrase_first_syllable(syl), true)); }
const Val *ssyl_out(Item *syl) { return count_text(stressed_towards(syl, phrase_last_syllable(syl), false)); }
const Val *syl_in(Item *syl) { return count_text(syllables_towards(syl, phrase_first_syllable(syl), true)); }
const Val *syl_out(Item *syl) { return count_text(syllables_towards(syl, phrase_last_syllable(syl), false)); }
const Val *ssyl_from(Item *syl) { return count_text(distance_to_stress(syl, true)); }
const Val *ssyl_to(Item *syl) { return count_text(distance_to_stress(syl, false)); }

const Val *ph_vc(Item *seg) { return phone_feature_of(seg, "vc"); }
const Val *ph_vlng(Item *seg) { return phone_feature_of(seg, "vlng"); }
const Val *ph_vheight(Item *seg) { return phone_feature_of(seg, "vheight"); }
const Val *ph_vfront(Item *seg) { return phone_feature_of(seg, "vfront"); }
const Val *ph_vrnd(Item *seg) { return phone_feature_of(seg, "vrnd"); }
const Val *ph_ctype(Item *seg) { return phone_feature_of(seg, "ctype"); }
const Val *ph_cplace(Item *seg) { return phone_feature_of(seg, "cplace"); }
const Val *ph_cvox(Item *seg) { return phone_feature_of(seg, "cvox"); }

/* A segment outside "SylStructure" counts -1, which reads "19". */
const Val *pos_in_syl(Item *seg) { return count_text(index_in(seg, "SylStructure")); }

const Val *pos_in_word(Item *syl) {
  Item *s = item_in_relation(syl, "SylStructure");
  int n = 0;
  for (Item *d = first_daughter(parent_item(s)); d != nullptr && !same_item(d, s); d = next_item(d)) ++n;
  return count_text(n);
}

/* The position within the phrase; "pos_in_utt" is the same function. */
const Val *pos_in_phrase(Item *word) { return count_text(index_in(word, "Phrase")); }

const Val *syl_vowel(Item *syl) {
  for (Item *seg = first_daughter(item_in_relation(syl, "SylStructure")); seg != nullptr; seg = next_item(seg))
    if (std::strcmp(path_text(seg, "ph_vc"), "+") == 0) {
      const Val *name = item_feature_value(seg, "name");
      return name != nullptr ? name : missing_value();
    }
  return missing_value();
}

struct Registration {
  const char *name;
  FeatureFunction fn;
};

constexpr Registration kFunctions[] = {
    {"word_break", word_break},
    {"word_punc", word_punc},
    {"word_num_syls", num_daughters_in_sylstructure},
    {"syl_num_phones", num_daughters_in_sylstructure},
    {"phrase_num_words", phrase_num_words},
    {"phrase_num_syls", phrase_num_syls},
    {"num_phrases", num_phrases},
    {"ssyl_in", ssyl_in},
    {"ssyl_out", ssyl_out},
    {"syl_in", syl_in},
    {"syl_out", syl_out},
    {"ssyl_from", ssyl_from},
    {"ssyl_to", ssyl_to},
    {"ph_vc", ph_vc},
    {"ph_vlng", ph_vlng},
    {"ph_vheight", ph_vheight},
    {"ph_vfront", ph_vfront},
    {"ph_vrnd", ph_vrnd},
    {"ph_ctype", ph_ctype},
    {"ph_cplace", ph_cplace},
    {"ph_cvox", ph_cvox},
    {"pos_in_syl", pos_in_syl},
    {"pos_in_word", pos_in_word},
    {"pos_in_phrase", pos_in_phrase},
    {"pos_in_utt", pos_in_phrase},
    {"syl_vowel", syl_vowel},
};
static_assert(sizeof kFunctions / sizeof kFunctions[0] == LANGUAGE_FEATURE_FUNCTION_COUNT);

}  // namespace

void register_language_feature_functions(Features *list) {
  for (const Registration &r : kFunctions) register_feature_function(list, r.name, r.fn);
}
