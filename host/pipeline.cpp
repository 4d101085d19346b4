/*
** The reference host's pipeline: tokens and words.
*/
#include "host/pipeline.h"

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt_build.h"
#include "text/tokenizer.h"

namespace {

// Finds the relation or makes it, so either pipeline step can run on an utterance that lacks it.
// Without tokens, host_token_words just leaves "Word" empty.
Relation *relation_named(Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : utt_relation_create(utt, name);
}

/* A tokenizer setting of the voice; the reader's default when absent. */
const char *setting(const Utterance *utt, const char *name, const char *fallback) {
  return feature_text_or(utt->features, name, fallback);
}

}  // namespace

Relation *host_tokenize(Utterance *utt, const std::vector<TextSpan> &spans) {
  Relation *tokens = relation_named(utt, "Token");
  for (const TextSpan &span : spans) {
    // Each span gets its own reader, so no token crosses a span border and a say-as mark covers
    // exactly the tokens of its span.
    TokenReader *r = token_reader_from_text(span.text.c_str());
    // The four sets must be in place before the first token is read, as they decide where it is
    // cut. The reader's own value is the fallback.
    r->whitespace_set = setting(utt, "text_whitespace", r->whitespace_set);
    r->singlechar_symbols = setting(utt, "text_singlecharsymbols", r->singlechar_symbols);
    r->prepunctuation_set = setting(utt, "text_prepunctuation", r->prepunctuation_set);
    r->postpunctuation_set = setting(utt, "text_postpunctuation", r->postpunctuation_set);
    while (!token_reader_done(r)) {
      const char *name = token_reader_next(r);
      /* Trailing white space gives a last empty token with nothing on it. */
      if (name[0] == '\0' && r->prepunctuation.length == 0 && r->postpunctuation.length == 0)
        continue;
      Item *t = relation_append(tokens, nullptr);
      put_item_text(t, "name", name);
      put_item_text(t, "punc", r->postpunctuation.bytes);
      put_item_text(t, "prepunctuation", r->prepunctuation.bytes);
      put_item_text(t, "whitespace", r->whitespace.bytes);
      // Tokens outside a say-as span lack both features. Inside one, the format is stored even
      // when it is empty.
      if (!span.interpret_as.empty()) {
        put_item_text(t, "interpret-as", span.interpret_as.c_str());
        put_item_text(t, "interpret-as-format", span.format.c_str());
      }
    }
    token_reader_free(r);
  }
  return tokens;
}

Relation *host_token_words(Utterance *utt) {
  Relation *tokens = relation_named(utt, "Token");
  Relation *words = relation_named(utt, "Word");
  // Looked up once for all tokens; the voice must provide it.
  ItemFunc tokentowords = value_to_itemfunc(feature_value(utt->features, "tokentowords_func"));
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    Val *list = tokentowords(t);
    for (Val *c = list; c != nullptr; c = cell_tail(c)) {
      // The word is first a daughter of its token, then joins "Word" as the same object. Following
      // next from a daughter stays within the token, while "Word" runs through the whole text in
      // order.
      Item *w = item_append_daughter(t, nullptr);
      put_item_text(w, "name", value_to_text(cell_head(c)));
      relation_append(words, w);
    }
    // The caller owns the list, and the names are read from it, so it is released only after the
    // inner loop.
    delete_value(list);
  }
  return words;
}
