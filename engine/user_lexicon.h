/*
** The user lexicon: words a user pronounces for the voice from files or a
** request, asked before the voice lexicon and the voice's function
** (docs/engine.md, "The user lexicon").
*/
#ifndef CARADEL_ENGINE_USER_LEXICON_H
#define CARADEL_ENGINE_USER_LEXICON_H

#include <string>
#include <unordered_map>
#include <vector>

#include "voice_cy_caradel.h"

struct UserEntry {
  std::vector<std::string> phones; /* the voice's phones (ISO-8859-14), "-" and stress digits kept */
  std::string source;              /* "FILE:LINE", or the name of the pairs */
};

struct Engine;

/* The word (ISO-8859-14) as the voice names it when it reads it in text:
** lower-cased, its punctuation apart. False with why when the voice reads
** it as no word or as more than one. */
bool user_lexicon_word(Engine *engine, const std::string &word, std::string *name, std::string *why);

/* A pronunciation (ISO-8859-14) in the alphabet as the voice's phones,
** "-" and stress digits kept: X-SAMPA through the voice's
** "xsampa_to_xkavro_func", x-kavro split at white space; each phone
** checked. False with why. */
enum class EngineAlphabet;
bool user_lexicon_phones(Engine *engine, const std::string &phones_text, EngineAlphabet alphabet,
                         std::vector<std::string> *phones, std::string *why);

class UserLexicon {
 public:
  /* The entry for `word` (the voice's lower-cased ISO-8859-14), or null. */
  const UserEntry *find(const char *word) const;

  /* The entry's phones as a new list of string values the caller deletes. */
  static Val *phone_list(const UserEntry &entry);

  /* Adds or replaces the entry for word. */
  void put(const std::string &word, UserEntry entry) { entries_[word] = std::move(entry); }

  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::unordered_map<std::string, UserEntry> entries_;
};

#endif
