/*
** The engine's own record, shared by the files that implement engine.h.
*/
#ifndef CARADEL_ENGINE_ENGINE_INTERNAL_H
#define CARADEL_ENGINE_ENGINE_INTERNAL_H

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/markup.h"
#include "engine/plugin_loader.h"
#include "voice_cy_caradel.h"

struct Engine {
  LoadedPlugin plugin;
  Voice *voice = nullptr;
  std::string voice_dir; /* "": the working directory */
};

/* The engine's text as the pipeline's spans. */
std::vector<TextSpan> engine_spans(const EngineText &text);

#endif
