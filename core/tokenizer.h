/*
** Token reader: cuts an ISO-8859-14 text into tokens, each with the
** whitespace before it and the punctuation glued to its front and end.
*/
#ifndef CARADEL_CORE_TOKENIZER_H
#define CARADEL_CORE_TOKENIZER_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* A new reader's character sets. A voice publishes its own as the features
** "text_whitespace", "text_singlecharsymbols", "text_prepunctuation" and
** "text_postpunctuation" (the Welsh set-up's are narrower: no pre-punctuation
** and no single-character symbols); a host points its readers at those and
** keeps these only for a feature the voice leaves out. */
inline constexpr char kTextWhitespace[] = " \t\n\r";
inline constexpr char kTextSingleCharSymbols[] = "(){}[]";
inline constexpr char kTextPrePunctuation[] = "\"'`({[";
inline constexpr char kTextPostPunctuation[] = "\"'`.,:;!?(){}[]";

/* The sets of a phone-string reader: blanks and "|" separate phones, "-"
** (a syllable boundary) is always a token of its own. */
inline constexpr char kPhoneWhitespace[] = " |";
inline constexpr char kPhoneSingleCharSymbols[] = "-";

/* Starting capacity of every token buffer, in bytes. */
constexpr std::int32_t kTokenBufferStart = 256;

/* A growable byte string: `capacity` bytes of text plus the NUL, always
** NUL-terminated. It grows by a fifth when a write would reach capacity. */
typedef struct TokenBuffer {
  std::int32_t capacity;
  std::int32_t length; /* bytes before the NUL */
  char *bytes;         /* capacity + 1 bytes */
} TokenBuffer;

typedef struct TokenReader {
  std::int32_t position;       /* characters consumed from text */
  std::int32_t line;           /* newlines (10) consumed */
  char *text;                  /* owned copy of the text */
  std::int32_t current;        /* character under the reader, 0..255, -1 at the end */
  std::int32_t token_position; /* position of the last token, after its whitespace */
  TokenBuffer whitespace;      /* of the last token: whitespace before it, */
  TokenBuffer prepunctuation;  /* punctuation glued to its front, */
  TokenBuffer token;           /* the token itself, */
  TokenBuffer postpunctuation; /* punctuation glued to its end */
  /* The character sets, not owned: the caller may point any of them at
  ** another NUL-terminated string for the reader's lifetime; "" switches
  ** that class off. */
  const char *whitespace_set;
  const char *singlechar_symbols;
  const char *prepunctuation_set;
  const char *postpunctuation_set;
} TokenReader;

/* A new reader over a private copy of `text` (ISO-8859-14; null reads as
** ""), with the default sets, empty buffers, position and line 0, and the
** first character read. Release it with token_reader_free. Running out of
** memory, or a text of 2^31 - 1 bytes or more, is a fatal exit. */
TokenReader *token_reader_from_text(const char *text);

/* A new reader as token_reader_from_text, with the phone-string sets:
** whitespace " |", single-character symbols "-", no pre- or
** post-punctuation. */
TokenReader *token_reader_for_phones(const char *text);

/* Reads the next token; returns the reader's token buffer, valid until the
** next call or token_reader_free. Also fills the whitespace, pre- and
** post-punctuation buffers and the token position. At the end of the text
** every buffer is left empty and the token is "". */
const char *token_reader_next(TokenReader *r);

/* 1 when the whole text has been read, else 0. */
int token_reader_done(const TokenReader *r);

/* Releases the text copy, the four buffers and the reader; null does
** nothing. */
void token_reader_free(TokenReader *r);

/* The words of `text` split at " \t\n\r" only (no symbols, no punctuation),
** stopping at the first empty token. Returns a new list of string values in
** text order, which the caller releases with delete_value; null when there
** is no word. */
Val *words_from_text(const char *text);

/* The phone symbols of a phone string: blanks and "|" separate them, every
** "-" is a symbol of its own, empty tokens are skipped. Returns a new list of
** string values in order, released by the caller with delete_value; null
** when there is none. */
Val *phone_string_split(const char *phones);

#endif
