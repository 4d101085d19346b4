/*
** Phrase-final tones: the label that ends a phrase, from its break, its
** final punctuation and the kind of question its sentence is.
*/
#ifndef CARADEL_LANG_TONES_H
#define CARADEL_LANG_TONES_H

#include "voice_cy_caradel.h"

/* The first phrase of the phrase's sentence: the first after the last
** "BB" phrase before it, or the first of the utterance. Items of "Phrase";
** null when the phrase is not in that relation. */
Item *sentence_first_phrase(const Item *phrase);

/* The first phrase named "BB" from the phrase on (itself included), or
** null. */
Item *sentence_last_phrase(const Item *phrase);

/* 1 when a phrase of the sentence begins with a "wp" word, or with a "cc"
** word followed by a "wp" word. */
int is_wh_question(const Item *phrase);

/* 1 when every phrase of the sentence before its last is a "B" phrase
** ending in ",", and the last is a "BB" phrase ending in "?" whose first
** word is "or" or "neu", with at least one phrase before it. */
int is_alternative_question(const Item *phrase);

/* The published item function: a new string value "L", "H" or "L*" for a
** phrase item, or null. */
Val *phrasesylendtone_func(Item *phrase);

#endif
