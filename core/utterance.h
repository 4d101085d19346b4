/*
** Items, relations and utterances: navigation, shared item features and the
** destruction that keeps value counts right. The host engine builds them;
** the voice only walks, reads, writes features and destroys.
*/
#ifndef CARADEL_CORE_UTTERANCE_H
#define CARADEL_CORE_UTTERANCE_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* Navigation: every step accepts null and then gives null. The short ones
** are inline: feature paths and feature functions take them by the million. */
inline Item *next_item(const Item *item) { return item != nullptr ? item->next : nullptr; }
inline Item *previous_item(const Item *item) { return item != nullptr ? item->prev : nullptr; }
inline Item *first_daughter(const Item *item) { return item != nullptr ? item->down : nullptr; }
Item *last_daughter(const Item *item);
/* Only the first of a group of siblings carries the parent link. */
inline Item *parent_item(const Item *item) {
  if (item == nullptr) return nullptr;
  while (item->prev != nullptr) item = item->prev;
  return item->up;
}
/* The same object's item in the named relation, or null. A map entry that is
** not an "item" value is the typed-accessor message and a fatal exit. */
Item *item_in_relation(const Item *item, const char *relation_name);
inline Utterance *utterance_of_item(const Item *item) {
  return item != nullptr && item->relation != nullptr ? item->relation->utterance : nullptr;
}
int same_item(const Item *a, const Item *b);

/* Item features live on the shared contents. */
Val *item_feature_value(const Item *item, const char *name);
int item_has_feature(const Item *item, const char *name);
std::int32_t item_feature_int(const Item *item, const char *name);   /* absent: fatal */
const char *item_feature_text(const Item *item, const char *name);   /* absent: fatal */
void put_item_feature(Item *item, const char *name, Val *value);
void put_item_int(Item *item, const char *name, std::int32_t n);
void put_item_float(Item *item, const char *name, float x);
void put_item_text(Item *item, const char *name, const char *text);

/* The relation stored under name; absent is a silent fatal exit. */
Relation *find_relation(const Utterance *utt, const char *name);

/* The heap of the item's utterance, or null. */
PrivateHeap *item_heap(const Item *item);

/* The value that lists an utterance's own object (an item in its contents'
** relations, a relation in the utterance's) on the utterance's heap: static,
** so letting go of it frees nothing and it goes with the heap; destroy_item
** gives an item's back at once. A null heap gives make_object_value's. */
Val *make_heap_object_value(PrivateHeap *heap, int type_id, void *object);

/* A string value of text on the utterance's heap, as make_heap_object_value
** makes object values: static, gone with the heap, so only for a feature of
** the utterance's own that nothing holds beyond it. A null heap gives
** make_string_value's. */
Val *make_heap_text_value(PrivateHeap *heap, const char *text);

void destroy_item(Item *item);
void destroy_relation(Relation *relation);
/* Lets go of every value the utterance holds and frees it with its heap. */
void destroy_utterance(Utterance *utt);
/* The same, destroying its relations one by one as destroy_relation does:
** the reference the tests compare destroy_utterance against. */
void destroy_utterance_item_by_item(Utterance *utt);

#endif
