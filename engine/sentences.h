/*
** The reference host's reading of long text: the tokens of the spans, cut
** with the voice's tokenizer settings, handed out one sentence at a time so
** that each sentence becomes an utterance of its own. However long the
** text, the cost of an utterance stays that of one sentence.
**
** Rules of the engine (docs/engine.md, "Reading long text"):
**   - Quotes and brackets (" ( ) [ ] { }) at a token's start go to its
**     pre-punctuation, at its end (with any punctuation around them) to
**     its "punc": neither read aloud nor lost for phrasing. Apostrophes
**     stay, as Welsh writes elisions with them ('r, 'n, a').
**   - A token longer than kMaxTokenBytes is read as pieces of that many
**     bytes; the first keeps the white space and pre-punctuation, the last
**     the punctuation.
**   - A sentence ends after a token whose punctuation holds one of ".?!",
**     or once it has kMaxSentenceTokens tokens or kMaxSentenceBytes bytes
**     of tokens: then after the last of them with ",;:" in the second half
**     when there is one, else there.
**   - Plain text's lines are structure (docs/engine.md, "Text structure"):
**     a blank line ends a paragraph, a line break ends a phrase, a list
**     marker at a line's start is not read, and a token of punctuation
**     alone ("...", "!!!") is punctuation.
*/
#ifndef CARADEL_ENGINE_SENTENCES_H
#define CARADEL_ENGINE_SENTENCES_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/markup.h"
#include "voice_cy_caradel.h"

/* No Welsh word comes near it; a longer token is no word to pronounce. */
inline constexpr std::size_t kMaxTokenBytes = 200;
/* Bound the sentence's utterance, whose feature functions walk phrases:
** tokens, and their bytes (a byte can be several words: "123"). */
inline constexpr std::size_t kMaxSentenceTokens = 100;
inline constexpr std::size_t kMaxSentenceBytes = 1000;

/* A token as the voice's settings cut it, before it becomes an item. */
struct HostToken {
  std::string name, punc, prepunctuation, whitespace;
  std::size_t span = 0; /* the index of the span it comes from */
  bool paragraph_end = false; /* plain text: a blank line follows it */
};

struct TokenReader;

class SentenceReader {
 public:
  /* Reads spans (which must outlive the reader) with the tokenizer
  ** settings among settings (the voice's or an utterance's features). */
  SentenceReader(const Features *settings, const std::vector<TextSpan> &spans);
  ~SentenceReader();
  SentenceReader(const SentenceReader &) = delete;
  SentenceReader &operator=(const SentenceReader &) = delete;

  /* The next sentence's tokens in *tokens, at least one; false when the
  ** text has no more. */
  bool next(std::vector<HostToken> *tokens);

 private:
  bool read_token(HostToken *token);
  bool read_raw(HostToken *token);

  const Features *settings_;
  const std::vector<TextSpan> &spans_;
  std::size_t span_ = 0;
  TokenReader *reader_ = nullptr;
  bool line_start_ = true;          /* the next raw token starts a span */
  std::optional<HostToken> peeked_; /* the token after the one handed on */
  /* Read but not yet handed out, in order: a sentence's worth, so a vector,
  ** whose room each sentence reuses. */
  std::vector<HostToken> ahead_;
};

/* The number of sentences SentenceReader gives for the spans. */
std::size_t sentence_count(const Features *settings, const std::vector<TextSpan> &spans);

#endif
