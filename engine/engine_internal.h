/*
** The engine's own record, shared by the files that implement engine.h.
*/
#ifndef CARADEL_ENGINE_ENGINE_INTERNAL_H
#define CARADEL_ENGINE_ENGINE_INTERNAL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/markup.h"
#include "engine/plugin_loader.h"
#include "engine/unit_store.h"
#include "engine/user_lexicon.h"
#include "engine/voice_lexicon.h"
#include "engine/word_cache.h"
#include "voice_cy_caradel.h"

struct Engine {
  LoadedPlugin plugin;
  Voice *voice = nullptr;
  std::string voice_dir; /* "": the working directory */
  /* The voice's "vox_lexicon", indexed once when the voice is opened. */
  std::unique_ptr<VoiceLexicon> lexicon;
  /* The user's words (engine_load_lexicon), asked before it. */
  UserLexicon user;
  /* The voice's readings of the words of running text; emptied whenever
  ** the user lexicon changes, and before the voice goes. */
  WordCache words;
  /* engine_say's hold on the voice's units (engine/unit_store.h), made on
  ** its first call; released before the voice. */
  std::unique_ptr<UnitStore> units;
};

/* The voice's phone feature "vc" of a phone (a name without stress
** digit): "+" vowel, "-" consonant, anything else for a name that is no
** phone of the voice. */
std::string engine_phone_vc(Engine *engine, std::string_view phone);

/* The engine's text as the pipeline's spans. */
std::vector<TextSpan> engine_spans(const EngineText &text);

/* Cuts the text into sentences (engine/sentences.h) and hands each one's
** utterance to each, analysed (or with analyse false, only its tokens and
** their words); the utterance is released when each returns. Stops and
** returns false when each returns false. */
bool engine_each_sentence(Engine *engine, const EngineText &text, bool analyse,
                          const std::function<bool(Utterance *)> &each);

#endif
