/*
** The reference host's linguistic pipeline: token items cut from text with
** the voice's tokenizer settings, the words the voice reads each token as,
** phrases, parts of speech, syllables and segments from the voice's word
** pronunciations, and the voice's phrase-final tones.
*/
#ifndef CARADEL_ENGINE_PIPELINE_H
#define CARADEL_ENGINE_PIPELINE_H

#include <vector>

#include "engine/markup.h"
#include "voice_cy_caradel.h"

struct HostToken;
class UserLexicon;
class VoiceLexicon;
class WordCache;

/* Appends the tokens of the spans to the utterance's "Token" relation (made
** when missing), cut with the voice's "text_whitespace",
** "text_singlecharsymbols", "text_prepunctuation" and
** "text_postpunctuation" and the engine's rules of engine/sentences.h
** (the whole text in one utterance: for short text; long text goes
** through SentenceReader a sentence at a time). Each token item gets
** "name", "punc",
** "prepunctuation" and "whitespace", and, inside a say-as span,
** "interpret-as" and "interpret-as-format", and inside a <prosody> span
** whose settings are not the plain ones the float features "prosody_rate",
** "prosody_pitch" and "prosody_volume", and in a <phoneme> span whose
** phones the engine made "phonemes" (the phones apart by blanks). Returns
** the relation. */
Relation *host_tokenize(Utterance *utt, const std::vector<TextSpan> &spans);

/* Appends tokens read from spans by SentenceReader to "Token" as
** host_tokenize does. Returns the relation. */
Relation *host_append_tokens(Utterance *utt, const std::vector<HostToken> &tokens,
                             const std::vector<TextSpan> &spans);

/* Calls the voice's "tokentowords_func" on every token, in order, and makes
** a word item (feature "name") for each word: a daughter of its token in
** "Token", and an item of the "Word" relation (made when missing). A token
** the voice does not speak gets no words. Returns the "Word" relation. */
Relation *host_token_words(Utterance *utt);

/* Builds the "Phrase" relation (made when missing) from the tokens and their
** words: each phrase item has the words of its tokens as daughters (the word
** items shared). A phrase ends after a token whose "punc" holds one of
** ".?!" (named "BB") or else one of ",;:" (named "B"); the end of the text
** ends the last one as "BB". A token without words ends the phrase in
** progress with its punctuation if that phrase has words; no phrase is
** empty. Returns the relation. */
Relation *host_phrase(Utterance *utt);

/* Gives every item of "Word" the feature "gpos" from the function-word
** table of engine/gpos.h (data/gpos.txt) ("content" for any other word). */
void host_gpos(Utterance *utt);

/* Pronounces every item of "Word": the first word of a token with
** "phonemes" by those phones, else by the user lexicon
** (engine/user_lexicon.h) when one is given and has the word's "name",
** else by the voice lexicon ("vox_lexicon",
** engine/voice_lexicon.h) when it has the word's "name", else by the
** voice's "wordtosegments_func", called once for the word (or, with a
** cache, the lexicon and the function asked once for the word's text
** while the cache keeps it, the segments' names its shared values). A caller that
** passes no lexicon gets one read from the utterance's features for this
** call; the engine passes the one it made when it opened the voice. Then
** builds "SylStructure" (each word with its syllables as daughters, each
** syllable with its segments), "Syllable" and "Segment". A syllable has the
** int "stress", 1 when one of its phones carried "1", "2" or "3"; a segment
** has "name", the phone without its stress digit. A word whose
** pronunciation is empty has no daughters. The voice's "silence" phone goes
** into "Segment" only: first, after the last word of each "BB" phrase, never
** twice in a row, and not at all in an utterance without words. Returns the
** "Segment" relation. */
Relation *host_syllables(Utterance *utt, const VoiceLexicon *lexicon = nullptr,
                         const UserLexicon *user = nullptr, WordCache *cache = nullptr);

/* Calls the voice's "phrasesylendtone_func" on every phrase and puts a
** string result as "endtone" on the phrase's last syllable (of its last
** word that has syllables). Does nothing when the voice publishes no such
** function. */
void host_tones(Utterance *utt);

/* Calls the voice's "duration_func" once for the utterance, which gives
** every segment its float "end" in seconds; nothing when the voice
** publishes none. */
void host_durations(Utterance *utt);

/* The whole pipeline in order: tokens, words, phrases, gpos, syllables and
** segments (with the lexicons as host_syllables has them), tones,
** durations. */
void host_analyse(Utterance *utt, const std::vector<TextSpan> &spans,
                  const VoiceLexicon *lexicon = nullptr, const UserLexicon *user = nullptr,
                  WordCache *cache = nullptr);

/* The pipeline after the tokens, on the utterance's "Token" relation. */
void host_analyse_tokens(Utterance *utt, const VoiceLexicon *lexicon = nullptr,
                         const UserLexicon *user = nullptr, WordCache *cache = nullptr);

#endif
