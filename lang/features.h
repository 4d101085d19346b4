/*
** The language's item feature functions, which the host engine, the
** duration tree and the phrase-tone rules ask for by name through feature
** paths.
*/
#ifndef CARADEL_LANG_FEATURES_H
#define CARADEL_LANG_FEATURES_H

#include "voice_cy_caradel.h"

#define LANGUAGE_FEATURE_FUNCTION_COUNT 26

/* Registers the functions in `list` in their fixed order: "word_break",
** "word_punc", "word_num_syls", "syl_num_phones", "phrase_num_words",
** "phrase_num_syls", "num_phrases", "ssyl_in", "ssyl_out", "syl_in",
** "syl_out", "ssyl_from", "ssyl_to", the eight "ph_" phone features,
** "pos_in_syl", "pos_in_word", "pos_in_phrase", "pos_in_utt" (the same
** function as "pos_in_phrase") and "syl_vowel". */
void register_language_feature_functions(Features *list);

#endif
