/*
** The language's item feature functions, which the host engine, the
** duration tree and the phrase-tone rules ask for by name through feature
** paths.
*/
#ifndef CARADEL_LANG_FEATURES_H
#define CARADEL_LANG_FEATURES_H

#include <cstdint>

#include "core/path.h"
#include "voice_cy_caradel.h"

struct Phoneset;

#define LANGUAGE_FEATURE_FUNCTION_COUNT 26

/* Registers the functions in `list` in their fixed order: "word_break",
** "word_punc", "word_num_syls", "syl_num_phones", "phrase_num_words",
** "phrase_num_syls", "num_phrases", "ssyl_in", "ssyl_out", "syl_in",
** "syl_out", "ssyl_from", "ssyl_to", the eight "ph_" phone features,
** "pos_in_syl", "pos_in_word", "pos_in_phrase", "pos_in_utt" (the same
** function as "pos_in_phrase") and "syl_vowel". */
void register_language_feature_functions(Features *list);

/* The answers of the eight "ph_" functions (and "syl_vowel", which asks
** "ph_vc" of a syllable's segments), kept by the phone name's text
** (a phoneset is constant data). One cache serves the items of one
** utterance whose settings do not change meanwhile (a duration_func call);
** begin() starts such a call. Answers for the voice's own phoneset, which
** lives as long as the process, are kept from call to call. The duration
** tree asks each segment and its neighbours for several of them. */
class PhoneFeatureCache {
 public:
  /* 0..7 when fn is one of the "ph_" functions, kSylVowel for "syl_vowel",
  ** else -1. */
  static constexpr int kSylVowel = 8;
  static int feature_of(FeatureFunction fn);

  /* The cache of this thread, begun for a new call. */
  static PhoneFeatureCache &begin();

  /* What that function answers for item. */
  const Val *answer(const Item *item, int feature);
  /* The same for a "ph_" feature (not kSylVowel) when the caller has read
  ** the item's "name" value (null when absent). */
  const Val *answer_named(const Item *item, int feature, const Val *name);

  /* The lookup of "ph_vc" that "syl_vowel" keeps for the call. */
  PathBinding *vc_binding() { return &vc_binding_; }

 private:
  static constexpr int kEntryBits = 8;
  struct Entry {
    std::uint64_t key;   /* the name's bytes, the first lowest; 0 empty */
    const Val *values[8];
  };
  const Phoneset *phoneset_ = nullptr;   /* what the entries were read from */
  bool checked_ = false;                 /* phoneset_ read in this call */
  PathBinding vc_binding_ = {};
  /* The last "syl_vowel" answer of the call and its syllable: the tree asks
  ** it of each segment of a syllable in turn. */
  const ItemContents *vowel_syllable_ = nullptr;
  const Val *vowel_ = nullptr;
  Entry entries_[1 << kEntryBits] = {};
};

#endif
