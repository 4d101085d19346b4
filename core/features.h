/*
** Feature lists: the ordered name-to-value container. New names go to the
** front; names are borrowed, values are held once by the list. Every reading
** operation accepts a null list as an empty one.
*/
#ifndef CARADEL_CORE_FEATURES_H
#define CARADEL_CORE_FEATURES_H

#include <cstdint>

#include "voice_cy_caradel.h"

Features *new_feature_list(void);                   /* process heap */
Features *new_feature_list_on(PrivateHeap *heap);   /* entries and header on heap */
void delete_feature_list(Features *list);           /* lets go of every value */

int has_feature(const Features *list, const char *name);
int feature_count(const Features *list);
Val *feature_value(const Features *list, const char *name);   /* no new hold; null if absent */
Val *feature_value_or(const Features *list, const char *name, Val *fallback);
std::int32_t feature_int_or(const Features *list, const char *name, std::int32_t fallback);
float feature_float_or(const Features *list, const char *name, float fallback);
const char *feature_text_or(const Features *list, const char *name, const char *fallback);
/* Without a default: an absent name is a silent fatal exit. */
std::int32_t feature_int(const Features *list, const char *name);
const char *feature_text(const Features *list, const char *name);

/* Stores value under name (kept without copying). A null value changes
** nothing; an existing name keeps its place and gets the new value. */
void put_feature(Features *list, const char *name, Val *value);
void put_int_feature(Features *list, const char *name, std::int32_t n);
void put_float_feature(Features *list, const char *name, float x);
void put_text_feature(Features *list, const char *name, const char *text);

/* Removes the first entry named name: 1 when removed, 0 when absent. */
int remove_feature(Features *list, const char *name);

#endif
