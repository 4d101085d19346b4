/*
** Fuzz target: a token with arbitrary text, neighbours and markup through
** the voice's token-to-words function. The input is cut at NUL bytes into
** the previous token's name, the token's name, the next token's name, its
** "interpret-as" value (or, when that field is one byte, one of the values
** the markup knows), its "interpret-as-format" and its "punc".
**
** Build and run: scripts/fuzz.sh [SECONDS]
*/
#include <cstdint>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"
#include "text/tokentowords.h"

namespace {

const char *const kMarkup[] = {"characters", "number", "cardinal", "ordinal", "digits",
                               "fraction",   "time",   "date",     "spell"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && fields.size() < 6)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[i]);
  }
  fields.resize(6);

  Utterance *utt = utt_new(nullptr);
  Relation *rel = utt_relation_create(utt, "Token");
  Item *prev = relation_append(rel, nullptr);
  Item *token = relation_append(rel, nullptr);
  Item *next = relation_append(rel, nullptr);
  put_item_text(prev, "name", fields[0].c_str());
  put_item_text(token, "name", fields[1].c_str());
  put_item_text(next, "name", fields[2].c_str());
  if (!fields[3].empty()) {
    const std::string &as = fields[3];
    put_item_text(token, "interpret-as",
                  as.size() == 1 ? kMarkup[static_cast<unsigned char>(as[0]) % 9] : as.c_str());
  }
  if (!fields[4].empty()) put_item_text(token, "interpret-as-format", fields[4].c_str());
  if (!fields[5].empty()) put_item_text(token, "punc", fields[5].c_str());

  Val *words = tokentowords_func(token);
  for (Val *c = words; c != nullptr; c = cell_tail(c)) value_to_text(cell_head(c));
  delete_value(words);
  destroy_utterance(utt);
  return 0;
}
