/*
** The voice's pronunciations of the words of running text, kept by the
** word's text: what the voice lexicon or else "wordtosegments_func" gave
** for a word that the user lexicon does not have, so that a word met again
** is not looked up or worked out again. One per engine, used by one thread
** at a time, as the engine is. Both answer from the word's text alone, so
** the text is the whole key. Bounded: when full, it starts afresh.
**
** It also keeps the phone names it has seen as static string values, so
** that an utterance's segments can share them instead of copying each.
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
  /* Phone names are few; past this many text_value gives null. */
  static constexpr std::size_t kMaxTexts = 4096;

  explicit WordCache(std::size_t capacity = kDefaultWords) : capacity_(capacity == 0 ? 1 : capacity) {}
  WordCache(const WordCache &) = delete; /* its values point into its own texts */
  WordCache &operator=(const WordCache &) = delete;

  /* A phone of a word's pronunciation: its text as the voice gave it (the
  ** cache's own copy: no caller can change it), and the text_value of its
  ** name without stress digits (null for "-", or when the cache keeps no
  ** more texts). */
  struct Phone {
    std::string text;
    Val *name;
  };
  using Entry = std::vector<Phone>;

  /* The entry kept for word (ISO-8859-14), or null. */
  const Entry *find(std::string_view word) const;

  /* Keeps a copy of the texts of list (string values, as the function
  ** gives them) for word and returns it; it stays valid until the next
  ** keep or clear. */
  const Entry &keep(std::string_view word, const Val *list);

  /* A static string value (count VAL_REFCOUNT_STATIC) holding text, the
  ** same one for the same text; it lives as long as the cache, through
  ** clear, as utterances may hold it. Null when kMaxTexts texts are kept
  ** and text is not one of them. */
  Val *text_value(std::string_view text);

  /* Forgets every word: the user lexicon changed. */
  void clear() { words_.clear(); }

  std::size_t size() const { return words_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::size_t capacity_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> words_;
  /* The values point at their keys, which stay where they are. */
  std::unordered_map<std::string, Val, Hash, std::equal_to<>> texts_;
};

#endif
