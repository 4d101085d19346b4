/*
** Feature paths: texts such as "R:SylStructure.parent.stress" that walk from
** an item through relations and neighbours, then name a feature answered by a
** registered feature function or the item's own features.
*/
#ifndef CARADEL_CORE_PATH_H
#define CARADEL_CORE_PATH_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* Longest path accepted, in bytes; 150 or more is a silent fatal exit. */
#define PATH_MAX_BYTES 149

/* The feature's value, borrowed; never null: the static "0" for a missing
** answer. */
const Val *path_value(const Item *item, const char *path);
const char *path_text(const Item *item, const char *path);   /* string values only */
std::int32_t path_int(const Item *item, const char *path);   /* missing gives 0 */

/* The item reached by the steps of path, or null. */
Item *follow_path(const Item *item, const char *path);

/* A path parsed once for evaluating it many times: the steps path_value's
** walk would take and the feature name it would ask. Built by compile_path
** (header-only so the table generators can emit parsed paths). */
#define PATH_MAX_STEPS 75   /* a step takes at least two of the 149 bytes */

enum PathStepKind : std::uint8_t {
  PATH_STEP_NEXT, PATH_STEP_PREV, PATH_STEP_NEXT2, PATH_STEP_PREV2,
  PATH_STEP_PARENT, PATH_STEP_DAUGHTER, PATH_STEP_DAUGHTERN, PATH_STEP_RELATION
};

typedef struct PathStep {
  std::uint8_t kind;      /* PathStepKind */
  std::uint8_t relation;  /* PATH_STEP_RELATION: offset of the name in text */
} PathStep;

typedef struct CompiledPath {
  char text[PATH_MAX_BYTES + 1];   /* the path cut at its separators */
  PathStep steps[PATH_MAX_STEPS];  /* tokens that name no step are left out */
  std::uint8_t step_count;
  std::uint8_t feature;            /* offset of the feature name in text */
} CompiledPath;

/* The answer of a compiled path's feature function, looked up in an
** utterance's "feature_functions" once and kept by the caller for as long as
** that list does not change (one analysis call). Zero-initialised: unbound. */
typedef struct PathBinding {
  const Utterance *utt;  /* the utterance looked up in; null: none yet */
  FeatureFunction fn;    /* its function of the feature, or null */
} PathBinding;

/* Parses path as path_value tokenises it; false (out undefined) when it is
** longer than PATH_MAX_BYTES, where path_value makes a fatal exit. */
constexpr bool compile_path(const char *path, CompiledPath *out) {
  int n = 0;
  while (path[n] != '\0')
    if (++n > PATH_MAX_BYTES) return false;
  for (int i = 0; i <= n; ++i) out->text[i] = path[i];
  for (int i = n + 1; i <= PATH_MAX_BYTES; ++i) out->text[i] = '\0';
  int cursor = 0;
  bool past = false;
  /* The next token's offset; past the last token the empty one at n. */
  auto next = [&](bool *last) {
    if (past) {
      *last = true;
      return n;
    }
    int token = cursor, at = cursor;
    while (out->text[at] != '\0' && out->text[at] != '.' && out->text[at] != ':') ++at;
    *last = out->text[at] == '\0';
    if (*last) {
      past = true;
    } else {
      out->text[at] = '\0';
      cursor = at + 1;
    }
    return token;
  };
  auto is = [&](int token, const char *word) {
    int i = 0;
    while (word[i] != '\0' && out->text[token + i] == word[i]) ++i;
    return word[i] == '\0' && out->text[token + i] == '\0';
  };
  struct Word {
    const char *text;
    PathStepKind kind;
  };
  const Word words[] = {{"n", PATH_STEP_NEXT},          {"p", PATH_STEP_PREV},
                        {"nn", PATH_STEP_NEXT2},        {"pp", PATH_STEP_PREV2},
                        {"parent", PATH_STEP_PARENT},   {"daughter", PATH_STEP_DAUGHTER},
                        {"daughtern", PATH_STEP_DAUGHTERN}, {"R", PATH_STEP_RELATION}};
  out->step_count = 0;
  bool last = false;
  int token = next(&last);
  while (!last) {
    for (const Word &w : words) {
      if (!is(token, w.text)) continue;
      PathStep step{w.kind, 0};
      if (w.kind == PATH_STEP_RELATION) {
        bool ignored = false;
        step.relation = static_cast<std::uint8_t>(next(&ignored));
      }
      out->steps[out->step_count++] = step;
      break;
    }
    token = next(&last);
  }
  out->feature = static_cast<std::uint8_t>(token);
  return true;
}

/* path_value of the parsed path: the same answer on every input. binding
** (null: look up every time) keeps the feature function's lookup. */
const Val *compiled_path_value(const Item *item, const CompiledPath *path, PathBinding *binding);

/* compiled_path_value in two halves, for a caller that answers some feature
** functions itself: the item the steps reach (or null); the function the
** reached item's utterance registers for the feature (null when none or no
** utterance), looked up through binding (may be null); and the answer given
** that function. */
Item *compiled_path_item(const Item *item, const CompiledPath *path);
/* compiled_path_item's walk from its step `first` on (item reached by the
** steps before it). */
Item *compiled_path_item_from(const Item *item, const CompiledPath *path, int first);
FeatureFunction compiled_path_function(const Item *current, const CompiledPath *path, PathBinding *binding);
const Val *compiled_path_answer(const Item *current, const CompiledPath *path, FeatureFunction fn);

/* Stores fn under name (kept without copying), replacing a function of the
** same name. */
void register_feature_function(Features *list, const char *name, FeatureFunction fn);

#endif
