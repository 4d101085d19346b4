/*
** The voice lexicon: one pass over the entry table when the voice is
** opened, so that a word costs one hash lookup instead of a scan.
*/
#include "engine/voice_lexicon.h"

#include "core/features.h"
#include "core/val.h"

VoiceLexicon::VoiceLexicon(const Features *settings) {
  const Val *v = feature_value(settings, "vox_lexicon");
  if (v == nullptr || value_type(v) != VAL_LEXICON) return;
  const auto *lexicon = static_cast<const Lexicon *>(value_to_lexicon(v));
  if (lexicon == nullptr || lexicon->entries == nullptr) return;
  for (LexString *e = lexicon->entries; *e != nullptr;) {
    LexString *tokens = e + 1;
    LexString *end = tokens;
    while (*end != nullptr) ++end;
    /* An empty stored headword has no part of speech and answers nothing;
    ** a later entry of the same headword never answers either. */
    if ((*e)[0] != '\0') entries_.try_emplace(std::string_view(*e + 1), tokens);
    e = end + 1;
  }
}

Val *VoiceLexicon::pronounce(const char *word) const {
  if (word == nullptr) return nullptr;
  auto found = entries_.find(std::string_view(word));
  if (found == entries_.end()) return nullptr;
  LexString *end = found->second;
  while (*end != nullptr) ++end;
  Val *list = nullptr;
  for (LexString *t = end; t-- > found->second;) list = make_cell(make_string_value(*t), list);
  return list;
}
