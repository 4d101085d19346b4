/*
** The letter-to-sound sequence over the three generated rule tables.
*/
#include "lang/lts.h"

#include <cstring>

#include "core/memory.h"
#include "core/tokenizer.h"

Val *lts_word_tokens(const char *word, LtsTrace *trace) {
  if (word == nullptr) word = "";
  const std::size_t n = std::strlen(word);
  /* The framed word: "#" + word + "#". */
  char *framed = static_cast<char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(n + 3)));
  framed[0] = '#';
  std::memcpy(framed + 1, word, n);
  framed[n + 1] = '#';
  char *spelled = rewrite_index_apply(framed, &spelling_rules_index);
  free_block(framed);
  char *stressed = rewrite_index_apply(spelled, &stress_rules_index);
  char *phones = rewrite_index_apply(stressed, &phone_rules_index);
  Val *tokens = phone_string_split(phones);
  if (trace != nullptr) {
    trace->spelled = spelled;
    trace->stressed = stressed;
    trace->phones = phones;
  } else {
    free_block(spelled);
    free_block(stressed);
    free_block(phones);
  }
  return tokens;
}

void lts_trace_release(LtsTrace *trace) {
  if (trace == nullptr) return;
  free_block(trace->spelled);
  free_block(trace->stressed);
  free_block(trace->phones);
  trace->spelled = trace->stressed = trace->phones = nullptr;
}
