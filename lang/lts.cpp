/*
** The letter-to-sound sequence over the three generated rule tables.
*/
#include "lang/lts.h"

#include <algorithm>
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
  // The closing mark sits at n + 1 and the zeroed byte after it ends the string: "ci" fills "#ci#"
  // plus a NUL, 5 bytes.
  framed[n + 1] = '#';
  char *spelled = rewrite_index_apply(framed, &spelling_rules_index);
  free_block(framed);
  char *stressed = rewrite_index_apply(spelled, &stress_rules_index);
  char *phones = rewrite_index_apply(stressed, &phone_rules_index);
  Val *tokens = phone_string_split(phones);
  // The three outputs pass to the trace, overwriting whatever it held, so a reused trace must be
  // released first; without one they are freed here, after the split has read phones.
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

const char *lts_word_phones(const char *word, LtsScratch *scratch, std::size_t *length) {
  if (word == nullptr) word = "";
  const std::size_t n = std::strlen(word);
  // The length is passed along, so no room is kept for a NUL. Doubling keeps regrowth rare: with
  // capacity 8, a 7-byte word needs 9 and gets 16.
  if (n + 2 > scratch->framed_capacity) {
    const std::size_t want = std::max(n + 2, 2 * scratch->framed_capacity);
    scratch->framed = static_cast<char *>(resize_zeroed(scratch->framed, static_cast<std::ptrdiff_t>(want)));
    scratch->framed_capacity = want;
  }
  scratch->framed[0] = '#';
  std::memcpy(scratch->framed + 1, word, n);
  scratch->framed[n + 1] = '#';
  RewriteBuffer *a = &scratch->pass[0], *b = &scratch->pass[1];
  rewrite_index_apply_into(scratch->framed, n + 2, &spelling_rules_index, a);
  rewrite_index_apply_into(a->bytes, a->length, &stress_rules_index, b);
  // By now the spelling output in a has been consumed, so two buffers serve three passes; each
  // pass must read one and write the other.
  rewrite_index_apply_into(b->bytes, b->length, &phone_rules_index, a);
  if (length != nullptr) *length = a->bytes != nullptr ? a->length : 0;
  return a->bytes != nullptr ? a->bytes : "";
}

// Resetting the capacity along with the pointers makes the next word allocate afresh instead of
// writing to the freed block.
void lts_scratch_release(LtsScratch *scratch) {
  if (scratch == nullptr) return;
  free_block(scratch->framed);
  rewrite_buffer_release(&scratch->pass[0]);
  rewrite_buffer_release(&scratch->pass[1]);
  *scratch = LtsScratch{};
}
