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

/* The phone feature names of the "ph_" functions, in their order below. */
constexpr const char *kPhoneFeatures[8] = {"vc", "vlng", "vheight", "vfront", "vrnd", "ctype", "cplace", "cvox"};

/* The text of the segment's "name", or null when it is not a string. */
const char *phone_name(const Item *seg) {
  Val *v = item_feature_value(seg, "name");
  return value_type(v) == VAL_STRING ? value_to_text(v) : nullptr;
}

const Val *phone_feature_of(const Item *seg, int feature) {
  const Phoneset *ps = item_phoneset(seg);
  return phone_feature(ps, phone_name(seg), kPhoneFeatures[feature]);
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

const Val *ph_vc(Item *seg) { return phone_feature_of(seg, 0); }
const Val *ph_vlng(Item *seg) { return phone_feature_of(seg, 1); }
const Val *ph_vheight(Item *seg) { return phone_feature_of(seg, 2); }
const Val *ph_vfront(Item *seg) { return phone_feature_of(seg, 3); }
const Val *ph_vrnd(Item *seg) { return phone_feature_of(seg, 4); }
const Val *ph_ctype(Item *seg) { return phone_feature_of(seg, 5); }
const Val *ph_cplace(Item *seg) { return phone_feature_of(seg, 6); }
const Val *ph_cvox(Item *seg) { return phone_feature_of(seg, 7); }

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

/* The path "ph_vc", parsed once. */
const CompiledPath &ph_vc_path() {
  static const CompiledPath path = [] {
    CompiledPath p{};
    compile_path("ph_vc", &p);
    return p;
  }();
  return path;
}

/* syl_vowel; with a cache begun for the syllable's utterance, the language's
** own "ph_vc" of its segments comes from it. */
const Val *syllable_vowel(const Item *syl, PhoneFeatureCache *cache) {
  const CompiledPath &path = ph_vc_path(); /* no steps: asked of the segment */
  const Utterance *utt = utterance_of_item(syl);
  PathBinding own{};
  PathBinding *binding = cache != nullptr ? cache->vc_binding() : &own;
  for (Item *seg = first_daughter(item_in_relation(syl, "SylStructure")); seg != nullptr; seg = next_item(seg)) {
    FeatureFunction fn = compiled_path_function(seg, &path, binding);
    const Val *vc = cache != nullptr && fn == ph_vc && utterance_of_item(seg) == utt ? cache->answer(seg, 0)
                                                                                     : compiled_path_answer(seg, &path, fn);
    if (std::strcmp(value_to_text(vc), "+") == 0) {
      const Val *name = item_feature_value(seg, "name");
      return name != nullptr ? name : missing_value();
    }
  }
  return missing_value();
}

const Val *syl_vowel(Item *syl) { return syllable_vowel(syl, nullptr); }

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

int PhoneFeatureCache::feature_of(FeatureFunction fn) {
  static constexpr FeatureFunction kPhone[8] = {ph_vc, ph_vlng, ph_vheight, ph_vfront,
                                                ph_vrnd, ph_ctype, ph_cplace, ph_cvox};
  for (int k = 0; k < 8; ++k)
    if (fn == kPhone[k]) return k;
  return fn == syl_vowel ? kSylVowel : -1;
}

PhoneFeatureCache &PhoneFeatureCache::begin() {
  thread_local PhoneFeatureCache cache;
  cache.checked_ = false;
  cache.vc_binding_ = {};
  cache.vowel_syllable_ = nullptr;
  cache.vowel_ = nullptr;
  return cache;
}

const Val *PhoneFeatureCache::answer(const Item *item, int feature) {
  if (feature == kSylVowel) {
    if (item->contents == nullptr || item->contents != vowel_syllable_) {
      vowel_ = syllable_vowel(item, this);
      vowel_syllable_ = item->contents;
    }
    return vowel_;
  }
  return answer_named(item, feature, item_feature_value(item, "name"));
}

const Val *PhoneFeatureCache::answer_named(const Item *item, int feature, const Val *name_value) {
  if (!checked_) {
    /* Read at the first answer of the call, where the function itself would
    ** read it first; another phoneset than the voice's may have been freed
    ** and another made in its place, so its answers last one call. */
    const Phoneset *ps = item_phoneset(item);
    if (ps != phoneset_ || ps != &phoneset_welsh)
      for (Entry &e : entries_) e.key = 0;
    phoneset_ = ps;
    checked_ = true;
  }
  const char *name = value_type(name_value) == VAL_STRING ? value_to_text(name_value) : nullptr;
  /* The name's bytes packed into a key: names of 1 to 7 bytes. */
  std::uint64_t key = 0;
  int n = 0;
  if (name != nullptr)
    for (; n < 8 && name[n] != '\0'; ++n) key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[n])) << (8 * n);
  if (n == 0 || n == 8) return phone_feature(phoneset_, name, kPhoneFeatures[feature]);
  Entry &e = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kEntryBits)];
  if (e.key != key) {
    e.key = key;
    for (const Val *&v : e.values) v = nullptr;
  }
  if (e.values[feature] == nullptr) e.values[feature] = phone_feature(phoneset_, name, kPhoneFeatures[feature]);
  return e.values[feature];
}
