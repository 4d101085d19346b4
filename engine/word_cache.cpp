/*
** The word cache: a hash map from the word's text to copies of its phone
** texts, emptied when it reaches its bound; and the phone names as static
** values.
*/
#include "engine/word_cache.h"

#include "core/val.h"

const WordCache::Entry *WordCache::find(std::string_view word) const {
  auto it = words_.find(word);
  return it != words_.end() ? &it->second : nullptr;
}

const WordCache::Entry &WordCache::keep(std::string_view word, const Val *list) {
  Entry entry;
  entry.reserve(static_cast<std::size_t>(list_length(list)));
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    const char *text = value_to_text(cell_head(c));
    std::string_view name = text != nullptr ? text : "";
    const bool boundary = name == "-";
    while (!name.empty() && name.back() >= '0' && name.back() <= '3') name.remove_suffix(1);
    entry.push_back({std::string(text != nullptr ? text : ""), boundary ? nullptr : text_value(name)});
  }
  if (words_.size() >= capacity_) words_.clear();
  auto [it, added] = words_.insert_or_assign(std::string(word), std::move(entry));
  return it->second;
}

Val *WordCache::text_value(std::string_view text) {
  if (auto it = texts_.find(text); it != texts_.end()) return &it->second;
  if (texts_.size() >= kMaxTexts) return nullptr;
  auto it = texts_.emplace(std::string(text), Val{}).first;
  it->second = static_string_atom(it->first.c_str());
  return &it->second;
}
