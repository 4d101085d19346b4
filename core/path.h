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

/* Stores fn under name (kept without copying), replacing a function of the
** same name. */
void register_feature_function(Features *list, const char *name, FeatureFunction fn);

#endif
