/*
** Long text to sentences: the token reader over each span in turn, the
** engine's quote and bracket rule, plain text's line structure, long
** tokens in pieces, and the cut of the token stream into sentences.
*/
#include "engine/sentences.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/features.h"
#include "core/tokenizer.h"

namespace {

constexpr char kQuotesAndBrackets[] = "\"()[]{}";

bool in(const char *set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

/* Moves name's leading quotes and brackets to the end of prepunctuation,
** and its trailing ones, with the punctuation mixed with them, to the
** front of punc. A name of nothing else becomes pre-punctuation. */
void move_quotes(HostToken *t, const char *postpunctuation) {
  std::size_t lead = 0;
  while (lead < t->name.size() && in(kQuotesAndBrackets, t->name[lead])) ++lead;
  t->prepunctuation += t->name.substr(0, lead);
  t->name.erase(0, lead);
  std::size_t keep = t->name.size();
  bool moved_quote = false;
  /* The first character stays, as the token reader keeps "..." as ".". */
  while (keep > 1 && (in(kQuotesAndBrackets, t->name[keep - 1]) || in(postpunctuation, t->name[keep - 1]))) {
    moved_quote = moved_quote || in(kQuotesAndBrackets, t->name[keep - 1]);
    --keep;
  }
  /* Punctuation alone stays as the reader cut it: "3.5" or "..". */
  if (!moved_quote) return;
  t->punc = t->name.substr(keep) + t->punc;
  t->name.erase(keep);
}

/* A sentence ends after a token whose punctuation holds one of ".?!". */
bool ends_sentence(const HostToken &t) { return t.punc.find_first_of(".?!") != std::string::npos; }

bool minor_break(const HostToken &t) { return t.punc.find_first_of(",;:") != std::string::npos; }

bool digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/* "-", "*", or a number or letter that counts a list: "1.", "12)", "a)",
** "(1)", "(a)". A letter with a full stop is left to be read: "A. Jones". */
bool list_marker(const std::string &whole) {
  if (whole == "-" || whole == "*") return true;
  std::size_t at = whole.size() > 0 && whole[0] == '(' ? 1 : 0;
  const std::size_t start = at;
  while (at < whole.size() && digit(whole[at])) ++at;
  const std::size_t digits = at - start;
  if (digits == 0 && at < whole.size() && ascii_letter(whole[at])) ++at;
  if (at == start || digits > 3 || at + 1 != whole.size()) return false;
  const bool open = start == 1;
  return whole[at] == ')' || (!open && digits > 0 && whole[at] == '.');
}

/* Plain text's line ends, read from the white space before the next token
** of the same span (null at the text's end): a blank line ends a paragraph
** ("." unless the punctuation ends a sentence already), a line break ends
** a phrase ("," when there is no punctuation). */
void line_end(HostToken *t, const HostToken *next) {
  if (next == nullptr || next->span != t->span) return;
  const auto breaks = std::count(next->whitespace.begin(), next->whitespace.end(), '\n');
  if (breaks >= 2) {
    t->paragraph_end = true;
    if (!ends_sentence(*t)) t->punc += '.';
  } else if (breaks == 1 && !ends_sentence(*t) && !minor_break(*t)) {
    t->punc += ',';
  }
}

}  // namespace

SentenceReader::SentenceReader(const Features *settings, const std::vector<TextSpan> &spans)
    : settings_(settings), spans_(spans) {}

SentenceReader::~SentenceReader() { token_reader_free(reader_); }

/* The next token of the text with the line-end rule, which needs the
** white space of the token after it. */
bool SentenceReader::read_token(HostToken *token) {
  if (!peeked_) {
    HostToken first;
    if (!read_raw(&first)) return false;
    peeked_ = std::move(first);
  }
  *token = std::move(*peeked_);
  peeked_.reset();
  HostToken next;
  if (read_raw(&next)) peeked_ = std::move(next);
  if (spans_[token->span].lines) line_end(token, peeked_ ? &*peeked_ : nullptr);
  return true;
}

/* The next token of the text, over span ends, after the quote rule and,
** in plain text, the rules of list markers and punctuation alone. */
bool SentenceReader::read_raw(HostToken *token) {
  for (;;) {
    if (reader_ == nullptr) {
      if (span_ >= spans_.size()) return false;
      line_start_ = true;
      reader_ = token_reader_from_text(spans_[span_].text.c_str());
      reader_->whitespace_set = feature_text_or(settings_, "text_whitespace", reader_->whitespace_set);
      reader_->singlechar_symbols = feature_text_or(settings_, "text_singlecharsymbols", reader_->singlechar_symbols);
      reader_->prepunctuation_set = feature_text_or(settings_, "text_prepunctuation", reader_->prepunctuation_set);
      reader_->postpunctuation_set = feature_text_or(settings_, "text_postpunctuation", reader_->postpunctuation_set);
    }
    while (!token_reader_done(reader_)) {
      const char *name = token_reader_next(reader_);
      /* Trailing white space gives a last empty token with nothing on it. */
      if (name[0] == '\0' && reader_->prepunctuation.length == 0 && reader_->postpunctuation.length == 0)
        continue;
      token->name = name;
      token->punc = reader_->postpunctuation.bytes;
      token->prepunctuation = reader_->prepunctuation.bytes;
      token->whitespace = reader_->whitespace.bytes;
      token->span = span_;
      move_quotes(token, reader_->postpunctuation_set);
      const bool at_line_start = line_start_ || token->whitespace.find('\n') != std::string::npos;
      line_start_ = false;
      if (!spans_[span_].lines) return true;
      if (at_line_start && list_marker(token->prepunctuation + token->name + token->punc)) {
        token->prepunctuation += token->name + token->punc;
        token->name.clear();
        token->punc.clear();
      } else if (!token->name.empty() && std::strspn(token->name.c_str(), reader_->postpunctuation_set) == token->name.size()) {
        /* "..." or "!!!" standing alone: the reader kept its first mark as the name. */
        token->punc = token->name + token->punc;
        token->name.clear();
      } else if (token->name == "-" && token->punc.empty()) {
        /* A dash standing alone (dashes are folded to "-") is a pause, as
        ** a comma, and is not read. */
        token->punc = ",";
        token->name.clear();
      }
      return true;
    }
    token_reader_free(reader_);
    reader_ = nullptr;
    ++span_;
  }
}

bool SentenceReader::next(std::vector<HostToken> *tokens) {
  tokens->clear();
  std::size_t cut = 0;   /* tokens of ahead_ that make the sentence */
  std::size_t bytes = 0; /* their names' */
  for (;;) {
    if (cut == kMaxSentenceTokens || bytes >= kMaxSentenceBytes) {
      /* Over long: at the last minor break in the second half, else here. */
      for (std::size_t i = cut, half = cut / 2; i > half; --i)
        if (minor_break(ahead_[i - 1])) {
          cut = i;
          break;
        }
      break;
    }
    if (cut < ahead_.size()) {
      bytes += ahead_[cut].name.size();
      if (ends_sentence(ahead_[cut++])) break;
      continue;
    }
    HostToken t;
    if (!read_token(&t)) break;
    if (t.name.size() <= kMaxTokenBytes) {
      ahead_.push_back(std::move(t));
      continue;
    }
    /* A long token in pieces: only the first has what stood before it,
    ** only the last what followed. */
    for (std::size_t at = 0; at < t.name.size(); at += kMaxTokenBytes) {
      HostToken piece;
      piece.name = t.name.substr(at, kMaxTokenBytes);
      piece.span = t.span;
      if (at == 0) {
        piece.prepunctuation = t.prepunctuation;
        piece.whitespace = t.whitespace;
      }
      if (at + kMaxTokenBytes >= t.name.size()) {
        piece.punc = t.punc;
        piece.paragraph_end = t.paragraph_end;
      }
      ahead_.push_back(std::move(piece));
    }
  }
  if (cut == 0) return false;
  tokens->assign(std::make_move_iterator(ahead_.begin()), std::make_move_iterator(ahead_.begin() + cut));
  ahead_.erase(ahead_.begin(), ahead_.begin() + cut);
  return true;
}

std::size_t sentence_count(const Features *settings, const std::vector<TextSpan> &spans) {
  SentenceReader reader(settings, spans);
  std::vector<HostToken> tokens;
  std::size_t n = 0;
  while (reader.next(&tokens)) ++n;
  return n;
}
