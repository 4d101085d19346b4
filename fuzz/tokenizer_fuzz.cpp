/*
** Fuzz target of the token reader and spelling out: any bytes, cut at the
** first NUL, must read without fault and the cuts must give the text back.
*/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/val.h"
#include "text/symbols.h"
#include "core/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const char *s = text.c_str(); /* read up to the first NUL */

  TokenReader *r = token_reader_from_text(s);
  std::string joined;
  while (!token_reader_done(r)) {
    const char *t = token_reader_next(r);
    joined += std::string(r->whitespace.bytes) + r->prepunctuation.bytes + t + r->postpunctuation.bytes;
  }
  token_reader_free(r);
  if (joined != std::string(s)) std::abort();

  delete_value(words_from_text(s));
  delete_value(phone_string_split(s));
  delete_value(spell_words(s));
  free_block(lowercase_text(s));
  return 0;
}
