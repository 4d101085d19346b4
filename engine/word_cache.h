/*
** The voice's pronunciations of the words of running text, kept by the
** word's text: what "wordtosegments_func" gave for a word that neither the
** user lexicon nor the voice lexicon has, so that a word met again is not
** worked out again. One per engine, used by one thread at a time, as the
** engine is. The function answers from the word's text alone, so the text
** is the whole key. Bounded: when full, it starts afresh.
*/
#ifndef CARADEL_ENGINE_WORD_CACHE_H
#define CARADEL_ENGINE_WORD_CACHE_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "voice_cy_caradel.h"

class WordCache {
 public:
  static constexpr std::size_t kDefaultWords = 8192;

  explicit WordCache(std::size_t capacity = kDefaultWords) : capacity_(capacity == 0 ? 1 : capacity) {}

  /* The phone texts kept for word (ISO-8859-14), or null. They are the
  ** cache's own copies: no caller can change them. */
  const std::vector<std::string> *find(std::string_view word) const;

  /* Keeps a copy of the texts of list (string values, as the function
  ** gives them) for word and returns it; it stays valid until the next
  ** keep or clear. */
  const std::vector<std::string> &keep(std::string_view word, const Val *list);

  /* Forgets every word: the user lexicon changed. */
  void clear() { words_.clear(); }

  std::size_t size() const { return words_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::size_t capacity_;
  std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> words_;
};

#endif
