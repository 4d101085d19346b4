/*
** Feature lists: linear scans from the newest entry, byte-wise names.
*/
#include "core/features.h"

#include "core/diag.h"
#include "core/memory.h"
#include "core/textutil.h"
#include "core/val.h"

// Keeps named values in a singly linked list, newest name first. Reads by name go through
// find_entry and differ in what a missing name gives: null, the caller's fallback or the end of
// the process. The typed put functions wrap their argument in a value and pass it to put_feature,
// whose hold is let go by a replacement, remove_feature or delete_feature_list. Header and entries
// come from list->heap and must go back to it; a null heap stands for the process heap.
Features *new_feature_list(void) { return new_feature_list_on(nullptr); }

Features *new_feature_list_on(PrivateHeap *heap) {
  auto *list = static_cast<Features *>(heap_alloc(heap, sizeof(Features)));
  // first is not set here: an empty list relies on heap_alloc giving zeroed memory.
  list->heap = heap;
  return list;
}

void delete_feature_list(Features *list) {
  if (list == nullptr) return;
  PrivateHeap *heap = list->heap;
  for (FeatureEntry *e = list->first; e != nullptr;) {
    // Read before the entry is freed, since e->next is gone afterwards.
    FeatureEntry *next = e->next;
    delete_value(e->value);
    heap_free(heap, e);
    e = next;
  }
  heap_free(heap, list);
}

// The null test here is what lets the readers built on it take a null list as an empty one.
static FeatureEntry *find_entry(const Features *list, const char *name) {
  if (list == nullptr) return nullptr;
  for (FeatureEntry *e = list->first; e != nullptr; e = e->next)
    if (texts_equal(e->name, name)) return e;
  return nullptr;
}

int has_feature(const Features *list, const char *name) {
  return find_entry(list, name) != nullptr;
}

int feature_count(const Features *list) {
  int n = 0;
  if (list != nullptr)
    for (const FeatureEntry *e = list->first; e != nullptr; e = e->next) ++n;
  return n;
}

Val *feature_value(const Features *list, const char *name) {
  FeatureEntry *e = find_entry(list, name);
  return e != nullptr ? e->value : nullptr;
}

Val *feature_value_or(const Features *list, const char *name, Val *fallback) {
  FeatureEntry *e = find_entry(list, name);
  return e != nullptr ? e->value : fallback;
}

std::int32_t feature_int_or(const Features *list, const char *name, std::int32_t fallback) {
  FeatureEntry *e = find_entry(list, name);
  return e != nullptr ? value_to_int(e->value) : fallback;
}

float feature_float_or(const Features *list, const char *name, float fallback) {
  FeatureEntry *e = find_entry(list, name);
  return e != nullptr ? value_to_float(e->value) : fallback;
}

const char *feature_text_or(const Features *list, const char *name, const char *fallback) {
  FeatureEntry *e = find_entry(list, name);
  return e != nullptr ? value_to_text(e->value) : fallback;
}

std::int32_t feature_int(const Features *list, const char *name) {
  FeatureEntry *e = find_entry(list, name);
  // A null list has no names, so it ends the process here too.
  if (e == nullptr) fatal_exit();
  return value_to_int(e->value);
}

const char *feature_text(const Features *list, const char *name) {
  FeatureEntry *e = find_entry(list, name);
  if (e == nullptr) fatal_exit();
  return value_to_text(e->value);
}

void put_feature(Features *list, const char *name, Val *value) {
  if (value == nullptr) return;
  FeatureEntry *e = find_entry(list, name);
  if (e != nullptr) {
    /* Hold first: storing the value the name already has must not free it. */
    Val *old = e->value;
    // The entry keeps the name pointer it was created with, so that text, not the one passed now,
    // must stay valid.
    e->value = hold_value(value);
    delete_value(old);
    return;
  }
  e = static_cast<FeatureEntry *>(heap_alloc(list->heap, sizeof(FeatureEntry)));
  e->name = name;
  e->value = hold_value(value);
  e->next = list->first;
  list->first = e;
}

void put_int_feature(Features *list, const char *name, std::int32_t n) {
  put_feature(list, name, make_int_value(n));
}

void put_float_feature(Features *list, const char *name, float x) {
  put_feature(list, name, make_float_value(x));
}

void put_text_feature(Features *list, const char *name, const char *text) {
  put_feature(list, name, make_string_value(text));
}

int remove_feature(Features *list, const char *name) {
  if (list == nullptr) return 0;
  // link points at the pointer that leads to the entry, either list->first or the previous entry's
  // next, so removing the front entry needs no special case. In a list a, b, c, removing b writes
  // c into a's next.
  for (FeatureEntry **link = &list->first; *link != nullptr; link = &(*link)->next) {
    FeatureEntry *e = *link;
    if (!texts_equal(e->name, name)) continue;
    *link = e->next;
    delete_value(e->value);
    heap_free(list->heap, e);
    return 1;
  }
  return 0;
}
