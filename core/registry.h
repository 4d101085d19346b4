/*
** The type registry's table. Every program has exactly one, chosen at link
** time: core declares it and builds its names; the layer that owns a type's
** objects supplies the function that releases them (the plug-in the voice
** database types, the reference engine its own, the core tests a small one).
*/
#ifndef CARADEL_CORE_REGISTRY_H
#define CARADEL_CORE_REGISTRY_H

#include <array>
#include <cstddef>
#include <initializer_list>

#include "core/val.h"

using ValTypeTable = std::array<ValTypeInfo, VAL_TYPE_COUNT>;

/* Defined once per program, by the layer that links core. */
extern const ValTypeTable val_type_table;

/* A release the defining layer adds for one type id. */
struct ValTypeRelease {
  int type_id;
  ValDeleteFn release;
};

/* The releases core itself knows, of the records the public header shares:
** utterances, feature lists, audio tags, and waves and tracks (every block
** on the shared process heap). */
void val_release_utterance(void *object);
void val_release_features(void *object);
void val_release_audiotag(void *object);
void val_release_wave(void *object);
void val_release_track(void *object);

/* The registry's names, with core's own releases and then `extra`. An id in
** extra that has no type (even, out of range, 33, 39) stops compilation
** where the table is constant. */
constexpr ValTypeTable val_type_table_with(std::initializer_list<ValTypeRelease> extra = {}) {
  /* ORDER: entry k describes type id 2k+1. */
  ValTypeTable t = {{
      {"int", nullptr},    {"float", nullptr},     {"string", nullptr}, /* 5: the atom frees its text */
      {"utterance", val_release_utterance},        {"wave", val_release_wave},
      {"track", val_release_track},
      {"", nullptr},                               /* 13: never made */
      {"uttfunc", nullptr}, {"ffunc", nullptr},
      {"relation", nullptr},                       /* destroyed with the utterance */
      {"item", nullptr},                           /* destroyed with the relation */
      {"cart", nullptr},   {"phoneset", nullptr},  {"lexicon", nullptr}, {"dur_stats", nullptr},
      {"diphonedb", nullptr},                      /* 31 */
      {nullptr, nullptr},                          /* 33: no type */
      {"wavesynth", nullptr},                      /* 35 */
      {"audiotag", val_release_audiotag},
      {nullptr, nullptr},                          /* 39: no type */
      {"userdata", nullptr}, {"itemfunc", nullptr}, {"features", val_release_features},
      {"phonefunc", nullptr}, {"xsampafunc", nullptr}, {"allwordposfunc", nullptr},
      {"zdur_cart", nullptr}, {"valfunc", nullptr}, /* 55 */
  }};
  for (const ValTypeRelease &r : extra) {
    std::size_t k = static_cast<std::size_t>((r.type_id - 1) / 2);
    if (r.type_id < 1 || (r.type_id & 1) == 0 || k >= t.size() || t[k].name == nullptr)
      throw "no such type id"; /* in a constant expression: a compile error */
    t[k].delete_fn = r.release;
  }
  return t;
}

#endif
