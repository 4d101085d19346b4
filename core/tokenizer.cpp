/*
** Token reader: character classes, the growable token buffers, and the
** whitespace / pre-punctuation / token / post-punctuation cut of each token.
*/
#include "core/tokenizer.h"

#include <climits>
#include <cstring>

#include "core/diag.h"
#include "core/memory.h"
#include "core/val.h"

namespace {

void buffer_init(TokenBuffer *b) {
  b->capacity = kTokenBufferStart;
  b->length = 0;
  b->bytes = static_cast<char *>(alloc_zeroed(b->capacity + 1));
}

void buffer_clear(TokenBuffer *b) {
  b->length = 0;
  b->bytes[0] = 0;
}

/* Grows the storage by a fifth, so long tokens cost few copies. */
void buffer_grow(TokenBuffer *b) {
  /* A token of about 1.7 GB would overflow the 32-bit capacity. */
  if (b->capacity > (INT32_MAX - 1) - b->capacity / 5) fatal_exit();
  std::int32_t capacity = b->capacity + b->capacity / 5;
  char *bytes = static_cast<char *>(alloc_zeroed(capacity + 1));
  std::memcpy(bytes, b->bytes, b->length + 1);
  free_block(b->bytes);
  b->bytes = bytes;
  b->capacity = capacity;
}

/* Appends one byte; a write at index capacity grows the storage first. */
inline void buffer_append(TokenBuffer *b, int c) {
  if (b->length == b->capacity) buffer_grow(b);
  char *bytes = b->bytes;
  std::int32_t n = b->length;
  bytes[n] = static_cast<char>(c);
  bytes[n + 1] = 0;
  b->length = n + 1;
}

void buffer_copy(TokenBuffer *to, const char *bytes, std::int32_t n) {
  buffer_clear(to);
  for (std::int32_t i = 0; i < n; ++i) buffer_append(to, static_cast<unsigned char>(bytes[i]));
}

/* The end of the text (-1) and the NUL are members of no set. */
bool in_set(int c, const char *set) {
  if (c <= 0) return false;
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(set); *s != 0; ++s)
    if (*s == c) return true;
  return false;
}

bool is_single(const TokenReader *r, int c) { return in_set(c, r->singlechar_symbols); }

void advance(TokenReader *r) {
  int c = static_cast<unsigned char>(r->text[r->position]);
  if (c == 0) {
    r->current = -1; /* the position stays on the NUL */
    return;
  }
  r->current = c;
  ++r->position;
  if (c == '\n') ++r->line;
}

void collect_while(TokenReader *r, const char *set, TokenBuffer *b) {
  buffer_clear(b);
  if (!in_set(r->current, set)) return;
  do {
    if (is_single(r, r->current) || r->current == -1) break;
    buffer_append(b, r->current);
    advance(r);
  } while (in_set(r->current, set));
}

void collect_until(TokenReader *r, const char *set, TokenBuffer *b) {
  buffer_clear(b);
  if (in_set(r->current, set)) return;
  do {
    if (is_single(r, r->current) || r->current == -1) break;
    buffer_append(b, r->current);
    advance(r);
  } while (!in_set(r->current, set));
}

/* Tokens of `r` in text order as string values; with stop_at_empty the
** first empty token ends the list, otherwise empty tokens are skipped.
** Frees r. */
Val *collect_tokens(TokenReader *r, bool stop_at_empty) {
  Val *reversed = nullptr;
  while (!token_reader_done(r)) {
    const char *token = token_reader_next(r);
    if (token[0] == 0) {
      if (stop_at_empty) break;
      continue;
    }
    reversed = make_cell(make_string_value(token), reversed);
  }
  token_reader_free(r);
  return list_reversed(reversed);
}

}  // namespace

TokenReader *token_reader_from_text(const char *text) {
  if (text == nullptr) text = "";
  /* Positions are 32-bit counts of characters. */
  if (std::strlen(text) >= static_cast<std::size_t>(INT32_MAX)) fatal_exit();
  TokenReader *r = static_cast<TokenReader *>(alloc_zeroed(sizeof(TokenReader)));
  r->text = duplicate_text(text);
  buffer_init(&r->whitespace);
  buffer_init(&r->prepunctuation);
  buffer_init(&r->token);
  buffer_init(&r->postpunctuation);
  r->whitespace_set = kTextWhitespace;
  r->singlechar_symbols = kTextSingleCharSymbols;
  r->prepunctuation_set = kTextPrePunctuation;
  r->postpunctuation_set = kTextPostPunctuation;
  advance(r);
  return r;
}

TokenReader *token_reader_for_phones(const char *text) {
  TokenReader *r = token_reader_from_text(text);
  r->whitespace_set = kPhoneWhitespace;
  r->singlechar_symbols = kPhoneSingleCharSymbols;
  r->prepunctuation_set = "";
  r->postpunctuation_set = "";
  return r;
}

const char *token_reader_next(TokenReader *r) {
  collect_while(r, r->whitespace_set, &r->whitespace);
  r->token_position = r->position - 1;
  collect_while(r, r->prepunctuation_set, &r->prepunctuation);

  if (is_single(r, r->current)) {
    buffer_clear(&r->token);
    buffer_append(&r->token, r->current);
    advance(r);
  } else {
    collect_until(r, r->whitespace_set, &r->token);
  }

  /* Punctuation alone is the token itself. */
  if (r->token.length == 0 && r->prepunctuation.length > 0) {
    buffer_copy(&r->token, r->prepunctuation.bytes, r->prepunctuation.length);
    buffer_clear(&r->prepunctuation);
  }

  /* The first character always stays in the token: "..." is "." + "..". */
  std::int32_t keep = r->token.length;
  while (keep > 1 &&
         in_set(static_cast<unsigned char>(r->token.bytes[keep - 1]), r->postpunctuation_set))
    --keep;
  buffer_copy(&r->postpunctuation, r->token.bytes + keep, r->token.length - keep);
  r->token.length = keep;
  r->token.bytes[keep] = 0;
  return r->token.bytes;
}

int token_reader_done(const TokenReader *r) { return r->current == -1 ? 1 : 0; }

void token_reader_free(TokenReader *r) {
  if (r == nullptr) return;
  free_block(r->text);
  free_block(r->whitespace.bytes);
  free_block(r->prepunctuation.bytes);
  free_block(r->token.bytes);
  free_block(r->postpunctuation.bytes);
  free_block(r);
}

Val *words_from_text(const char *text) {
  TokenReader *r = token_reader_from_text(text);
  r->singlechar_symbols = "";
  r->prepunctuation_set = "";
  r->postpunctuation_set = "";
  return collect_tokens(r, true);
}

Val *phone_string_split(const char *phones) {
  return collect_tokens(token_reader_for_phones(phones), false);
}
