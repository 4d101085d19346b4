/*
** The reference host's linguistic pipeline, as far as the voice's text
** front end goes: token items cut from text with the voice's tokenizer
** settings, and the words the voice reads each token as.
*/
#ifndef CARADEL_HOST_PIPELINE_H
#define CARADEL_HOST_PIPELINE_H

#include <vector>

#include "host/markup.h"
#include "voice_cy_caradel.h"

/* Appends the tokens of the spans to the utterance's "Token" relation (made
** when missing), cut with the voice's "text_whitespace",
** "text_singlecharsymbols", "text_prepunctuation" and
** "text_postpunctuation". Each token item gets "name", "punc",
** "prepunctuation" and "whitespace", and, inside a say-as span,
** "interpret-as" and "interpret-as-format". Returns the relation. */
Relation *host_tokenize(Utterance *utt, const std::vector<TextSpan> &spans);

/* Calls the voice's "tokentowords_func" on every token, in order, and makes
** a word item (feature "name") for each word: a daughter of its token in
** "Token", and an item of the "Word" relation (made when missing). A token
** the voice does not speak gets no words. Returns the "Word" relation. */
Relation *host_token_words(Utterance *utt);

#endif
