/*
** Scoring a checked word list against the voice: each word through the
** voice's pronunciation, vowels told by its phone feature "vc".
*/
#include <map>

#include "core/path.h"
#include "core/utterance.h"
#include "engine/engine_internal.h"
#include "engine/utt_build.h"

std::string engine_phone_vc(Engine *engine, std::string_view phone) {
  /* The phone features are item feature functions of segments. */
  Utterance *utt = utt_new(engine->voice);
  Item *seg = relation_append(utt_relation_create(utt, "Segment"), nullptr);
  put_item_text(seg, "name", std::string(phone).c_str());
  std::string vc = path_text(seg, "ph_vc");
  destroy_utterance(utt);
  return vc;
}

bool engine_phone_is_vowel(Engine *engine, std::string_view phone) { return engine_phone_vc(engine, phone) == "+"; }

bool engine_score_words(Engine *engine, std::istream &in, const std::string &name, PronScore *score,
                        std::string *error) {
  std::map<std::string, bool> vowels;
  /* A hyphenated word is read as its parts, as the voice's text front end
  ** reads it, one syllable mark between them. */
  auto say = [engine](const std::string &word, std::string *phones, std::string *, std::string *why) {
    phones->clear();
    for (std::size_t from = 0;;) {
      const std::size_t dash = word.find('-', from);
      const std::string part = word.substr(from, dash == std::string::npos ? std::string::npos : dash - from);
      std::string said;
      if (!part.empty() && !engine_pronounce(engine, part, &said, why)) return false;
      if (!said.empty()) *phones += (phones->empty() ? "" : " - ") + said;
      if (dash == std::string::npos) return true;
      from = dash + 1;
    }
  };
  auto is_vowel = [engine, &vowels](const std::string &phone) {
    auto [at, fresh] = vowels.try_emplace(phone, false);
    if (fresh) at->second = engine_phone_is_vowel(engine, phone);
    return at->second;
  };
  return pron_score_read(in, name, say, is_vowel, score, error);
}
