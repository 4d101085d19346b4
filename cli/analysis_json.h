/*
** The analysis as JSON, one piece at a time: what caradel analyse --json
** prints and caradel serve answers (docs/engine.md gives its shape).
*/
#ifndef CARADEL_CLI_ANALYSIS_JSON_H
#define CARADEL_CLI_ANALYSIS_JSON_H

#include <nlohmann/json.hpp>

#include "engine/engine.h"

/* A phrase: its break, tone and words with their syllables. */
nlohmann::ordered_json analysis_phrase_json(const EnginePhrase &p);

/* A segment: its phone and end. */
nlohmann::ordered_json analysis_segment_json(const EngineSegment &s);

#endif
