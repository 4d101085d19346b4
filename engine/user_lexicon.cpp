/*
** The user lexicon: its files read and checked line by line, each word
** read as the voice reads text and each pronunciation made the voice's
** phones, before any of it is added.
*/
#include "engine/user_lexicon.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string_view>

#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/engine_internal.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"

// The key is a std::string, so each lookup builds one from word; the test for an empty map spares
// that when there is no user lexicon. The pointer returned holds until the entry is erased by
// clear, and a put for the same word overwrites what it points at.
const UserEntry *UserLexicon::find(const char *word) const {
  if (word == nullptr || entries_.empty()) return nullptr;
  auto found = entries_.find(word);
  return found != entries_.end() ? &found->second : nullptr;
}

Val *UserLexicon::phone_list(const UserEntry &entry) {
  Val *list = nullptr;
  // Cells are put on the front of the list, so walking the phones from last to first leaves them
  // in spoken order. An entry without phones would give null, the empty list.
  for (auto t = entry.phones.rbegin(); t != entry.phones.rend(); ++t)
    list = make_cell(make_string_value(t->c_str()), list);
  return list;
}

namespace {

using UttHandle = std::unique_ptr<Utterance, void (*)(Utterance *)>;

/* UTF-8 as the voice's ISO-8859-14, or false with why. */
bool to_voice_text(std::string_view utf8, std::string *out, std::string *why) {
  // A NUL is refused first because the text is later handed on as a C string, which would end
  // there and silently drop the rest.
  if (utf8.find('\0') != std::string_view::npos) {
    *why = "a NUL byte";
    return false;
  }
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, out, &problem)) return true;
  // This value marks bytes that are not well-formed UTF-8; any other is the character without a
  // place in the voice's set, printed with at least four digits, so 0xD7 shows as U+00D7.
  if (problem.code_point == 0xFFFFFFFFu) {
    *why = "not UTF-8";
  } else {
    char cp[64];
    std::snprintf(cp, sizeof cp, "the voice's text cannot hold U+%04X", static_cast<unsigned>(problem.code_point));
    *why = cp;
  }
  return false;
}

}  // namespace

bool user_lexicon_word(Engine *engine, const std::string &word, std::string *name, std::string *why) {
  // The word goes through the same tokenizer as running text, so the name it gets here is the one
  // looked up later. The handle destroys the utterance on either return, hence the names are
  // copied into strings.
  UttHandle utt(utt_new(engine->voice), destroy_utterance);
  host_tokenize(utt.get(), {TextSpan{word, "", "", 1.0, 0.0, 1.0}});
  std::vector<std::string> words;
  for (Item *w = host_token_words(utt.get())->head; w != nullptr; w = w->next)
    words.push_back(feature_text_or(w->contents->features, "name", ""));
  if (words.size() == 1 && !words[0].empty()) {
    *name = words[0];
    return true;
  }
  *why = words.empty() ? "the voice reads no word in it"
                       : "the voice reads it as " + std::to_string(words.size()) + " words; list each alone";
  return false;
}

namespace {

/* Checks the voice's phones: each token "-", a phone of the voice, or a
** vowel with its stress digit. */
bool check_phones(Engine *engine, const std::vector<std::string> &phones, std::string *why) {
  // Set only by a real phone: a pronunciation made of "-" alone passes the loop but is still
  // refused at the end.
  bool any = false;
  for (const std::string &token : phones) {
    if (token == "-") continue;
    std::string phone = token;
    // Only 0 to 3 count as stress, and only after something else: "a1" is checked as "a" with
    // stress, while "a4" and a lone "1" are looked up whole.
    const bool digit = phone.size() > 1 && phone.back() >= '0' && phone.back() <= '3';
    if (digit) phone.pop_back();
    // The answer is "+" for a vowel and "-" for a consonant; anything else means the voice has no
    // such phone.
    const std::string vc = engine_phone_vc(engine, phone);
    if (vc != "+" && vc != "-") {
      *why = "\"" + iso8859_14_to_utf8(token) + "\" is no phone of the voice";
      return false;
    }
    if (digit && vc != "+") {
      *why = "\"" + iso8859_14_to_utf8(token) + "\": a stress digit goes on a vowel";
      return false;
    }
    any = true;
  }
  if (!any) *why = "no phones";
  return any;
}

}  // namespace

bool user_lexicon_phones(Engine *engine, const std::string &phones_text, EngineAlphabet alphabet,
                         std::vector<std::string> *phones, std::string *why) {
  // The list is filled before it is checked, so after a false return it may hold refused tokens
  // and must not be used.
  phones->clear();
  if (alphabet == EngineAlphabet::kXsampa) {
    const Val *fn = feature_value(engine->voice->settings, "xsampa_to_xkavro_func");
    if (fn == nullptr || value_type(fn) != VAL_XSAMPAFUNC) {
      *why = "the voice publishes no xsampa_to_xkavro_func";
      return false;
    }
    Val *list = value_to_xsampafunc(fn)(phones_text.c_str());
    // The texts are copied into strings here because the list that owns them is deleted right
    // after the loop.
    for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
      const char *t = value_to_text(cell_head(c));
      if (t != nullptr && *t != '\0') phones->emplace_back(t);
    }
    delete_value(list);
  } else {
    // Empty pieces between separators are dropped. For "a", two spaces and "b": at 0 finds end 1
    // and keeps "a", at 2 finds end 2 and keeps nothing, at 3 runs to the end and keeps "b".
    for (std::size_t at = 0; at < phones_text.size();) {
      std::size_t end = phones_text.find_first_of(" \t", at);
      if (end == std::string::npos) end = phones_text.size();
      if (end > at) phones->push_back(phones_text.substr(at, end - at));
      at = end + 1;
    }
  }
  return check_phones(engine, *phones, why);
}

namespace {

/* One entry: the word's voice name in *key, its phones in *entry. */
bool read_entry(Engine *engine, std::string_view word, std::string_view pron, EngineAlphabet alphabet,
                std::string *key, UserEntry *entry, std::string *why) {
  std::string text, phones_text;
  if (word.empty()) {
    *why = "no word before the tab";
    return false;
  }
  // The second check reads the text the first one made, so the order matters; whichever fails has
  // set the reason that gets the prefix.
  if (!to_voice_text(word, &text, why) || !user_lexicon_word(engine, text, key, why)) {
    *why = "the word: " + *why;
    return false;
  }
  if (!to_voice_text(pron, &phones_text, why)) {
    *why = "the pronunciation: " + *why;
    return false;
  }
  if (!user_lexicon_phones(engine, phones_text, alphabet, &entry->phones, why)) {
    *why = "the pronunciation \"" + std::string(pron) + "\": " + *why;
    return false;
  }
  return true;
}

// The result is a view into s, so it is good only while the caller's text is unchanged.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool engine_load_lexicon(Engine *engine, const std::string &path, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  EngineAlphabet alphabet = EngineAlphabet::kXkavro;
  // Entries gather here and reach the engine only after the whole file has passed, so a refused
  // line leaves the user lexicon as it was. Keys are the voice's names, so two spellings it reads
  // alike collide.
  std::map<std::string, std::pair<UserEntry, int>> entries; /* voice word -> entry, its line */
  std::string line;
  bool any_entry = false;
  for (int number = 1; std::getline(in, line); ++number) {
    auto refuse = [&](const std::string &why) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    std::string_view rest = line;
    // A byte order mark would otherwise become part of the first word or hide a leading "#".
    if (number == 1 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    if (trimmed(rest).empty()) continue;
    // The blank test above guarantees a first character. The line is not trimmed here, so a "#"
    // after a space starts an entry, not a comment.
    if (rest.front() == '#') {
      std::string_view comment = trimmed(rest.substr(1));
      if (comment.substr(0, 9) != "alphabet:") continue;
      // Entries are converted as they are read, so a later change of alphabet could not reach
      // those already done.
      if (any_entry) return refuse("the alphabet line must come before the entries");
      const std::string_view name = trimmed(comment.substr(9));
      if (name == "x-sampa") alphabet = EngineAlphabet::kXsampa;
      else if (name == "x-kavro") alphabet = EngineAlphabet::kXkavro;
      else return refuse("unknown alphabet \"" + std::string(name) + "\" (x-sampa or x-kavro)");
      continue;
    }
    // The first tab divides the line; further tabs stay in the pronunciation, where x-kavro takes
    // them as separators.
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return refuse("no tab between the word and its pronunciation");
    any_entry = true;
    std::string key, why;
    UserEntry entry;
    if (!read_entry(engine, trimmed(rest.substr(0, tab)), trimmed(rest.substr(tab + 1)), alphabet, &key, &entry,
                    &why))
      return refuse(why);
    // Only a repeat within this file is refused; a word from an earlier load is replaced by put
    // below.
    if (auto seen = entries.find(key); seen != entries.end())
      return refuse("\"" + iso8859_14_to_utf8(key) + "\" is listed twice (first on line " +
                    std::to_string(seen->second.second) + ")");
    entry.source = path + ":" + std::to_string(number);
    entries.emplace(key, std::make_pair(std::move(entry), number));
  }
  // getline stops the loop at the end of the file and on a read error alike; only bad() tells them
  // apart, and a half-read file must add nothing.
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  for (auto &[key, e] : entries) engine->user.put(key, std::move(e.first));
  // The cache may hold the voice's own pronunciation of a word that now has a user entry.
  engine->words.clear();
  return true;
}

bool engine_add_lexicon(Engine *engine, const std::vector<std::pair<std::string, std::string>> &pairs,
                        EngineAlphabet alphabet, const std::string &name, std::string *error) {
  // As with a file, nothing is added until every pair has passed. The pairs are not trimmed first,
  // and an empty list succeeds.
  std::map<std::string, UserEntry> entries;
  for (const auto &[word, pron] : pairs) {
    std::string key, why;
    UserEntry entry;
    if (!read_entry(engine, word, pron, alphabet, &key, &entry, &why)) {
      *error = name + ": \"" + word + "\": " + why;
      return false;
    }
    // The test is on the voice's name for the word, so "Ab" and "ab" count as one once
    // lower-cased; the message shows both forms.
    if (entries.count(key) != 0) {
      *error = name + ": \"" + word + "\" is listed twice as \"" + iso8859_14_to_utf8(key) + "\"";
      return false;
    }
    entry.source = name;
    entries.emplace(key, std::move(entry));
  }
  for (auto &[key, e] : entries) engine->user.put(key, std::move(e));
  engine->words.clear();
  return true;
}

// The word cache goes too, as after either way of adding entries.
void engine_clear_user_lexicon(Engine *engine) {
  engine->user.clear();
  engine->words.clear();
}
