/*
** The word cache: a hash map from the word's text to copies of its phone
** texts, emptied when it reaches its bound.
*/
#include "engine/word_cache.h"

#include "core/val.h"

const std::vector<std::string> *WordCache::find(std::string_view word) const {
  auto it = words_.find(word);
  return it != words_.end() ? &it->second : nullptr;
}

const std::vector<std::string> &WordCache::keep(std::string_view word, const Val *list) {
  std::vector<std::string> phones;
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    const char *text = value_to_text(cell_head(c));
    phones.emplace_back(text != nullptr ? text : "");
  }
  if (words_.size() >= capacity_) words_.clear();
  auto [it, added] = words_.insert_or_assign(std::string(word), std::move(phones));
  return it->second;
}
