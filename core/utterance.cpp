/*
** Items, relations and utterances: navigation, item features, destruction.
*/
#include "core/utterance.h"

#include <cstring>

#include "core/diag.h"
#include "core/features.h"
#include "core/memory.h"
#include "core/val.h"

Item *last_daughter(const Item *item) {
  Item *d = first_daughter(item);
  if (d != nullptr)
    while (d->next != nullptr) d = d->next;
  return d;
}

Item *item_in_relation(const Item *item, const char *relation_name) {
  if (item == nullptr || item->contents == nullptr) return nullptr;
  Val *v = feature_value(item->contents->relations, relation_name);
  return v != nullptr ? value_to_item(v) : nullptr;
}

int same_item(const Item *a, const Item *b) {
  if (a == b) return 1;
  return a != nullptr && b != nullptr && a->contents == b->contents;
}

static Features *item_features(const Item *item) {
  return item != nullptr && item->contents != nullptr ? item->contents->features : nullptr;
}

Val *item_feature_value(const Item *item, const char *name) {
  return feature_value(item_features(item), name);
}

int item_has_feature(const Item *item, const char *name) {
  return has_feature(item_features(item), name);
}

std::int32_t item_feature_int(const Item *item, const char *name) {
  return feature_int(item_features(item), name);
}

const char *item_feature_text(const Item *item, const char *name) {
  return feature_text(item_features(item), name);
}

void put_item_feature(Item *item, const char *name, Val *value) {
  put_feature(item->contents->features, name, value);
}

void put_item_int(Item *item, const char *name, std::int32_t n) {
  put_int_feature(item->contents->features, name, n);
}

void put_item_float(Item *item, const char *name, float x) {
  put_float_feature(item->contents->features, name, x);
}

void put_item_text(Item *item, const char *name, const char *text) {
  put_text_feature(item->contents->features, name, text);
}

Relation *find_relation(const Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  if (v == nullptr) fatal_exit();
  return value_to_relation(v);
}

PrivateHeap *item_heap(const Item *item) {
  Utterance *utt = utterance_of_item(item);
  return utt != nullptr ? utt->heap : nullptr;
}

Val *make_heap_object_value(PrivateHeap *heap, int type_id, void *object) {
  if (heap == nullptr) return make_object_value(type_id, object);
  auto *v = static_cast<Val *>(heap_alloc(heap, sizeof(Val)));
  *v = Val{};
  v->atom.type = static_cast<std::int16_t>(type_id);
  v->atom.refcount = VAL_REFCOUNT_STATIC;
  v->atom.payload.p = object;
  return v;
}

Val *make_heap_text_value(PrivateHeap *heap, const char *text) {
  if (heap == nullptr || text == nullptr) return make_string_value(text);
  const std::size_t n = std::strlen(text);
  /* One block: the value, then its text (zero-filled, so terminated). */
  auto *v = static_cast<Val *>(heap_alloc(heap, sizeof(Val) + n + 1));
  char *copy = reinterpret_cast<char *>(v + 1);
  std::memcpy(copy, text, n);
  v->atom.type = VAL_STRING;
  v->atom.refcount = VAL_REFCOUNT_STATIC;
  v->atom.payload.s = copy;
  return v;
}

void destroy_item(Item *item) {
  if (item == nullptr) return;
  if (item->next != nullptr) {
    item->next->prev = item->prev;
    item->next->up = item->up; /* a first daughter hands its parent link on */
  }
  if (item->prev != nullptr) item->prev->next = item->next;
  if (item->up != nullptr) item->up->down = item->next;
  Relation *rel = item->relation;
  if (rel != nullptr) {
    if (rel->head == item) rel->head = item->next;
    if (rel->tail == item) rel->tail = item->prev;
  }
  for (Item *d = item->down; d != nullptr;) {
    Item *next = d->next;
    destroy_item(d);
    d = next;
  }
  PrivateHeap *heap = item_heap(item);
  ItemContents *contents = item->contents;
  if (contents != nullptr) {
    if (rel != nullptr) {
      Val *member = feature_value(contents->relations, rel->name);
      remove_feature(contents->relations, rel->name);
      /* The heap's own listing value, made by make_heap_object_value. */
      if (heap != nullptr && member != nullptr && value_type(member) == VAL_ITEM &&
          member->atom.refcount == VAL_REFCOUNT_STATIC && member->atom.payload.p == item)
        heap_free(heap, member);
    }
    if (feature_count(contents->relations) == 0) {
      delete_feature_list(contents->relations);
      delete_feature_list(contents->features);
      heap_free(heap, contents);
    }
    item->contents = nullptr;
  }
  heap_free(heap, item);
}

void destroy_relation(Relation *relation) {
  if (relation == nullptr) return;
  for (Item *item = relation->head; item != nullptr;) {
    Item *next = item->next;
    destroy_item(item);
    item = next;
  }
  delete_feature_list(relation->features);
  free_block(relation->name);
  heap_free(relation->utterance != nullptr ? relation->utterance->heap : nullptr, relation);
}

void destroy_utterance_item_by_item(Utterance *utt) {
  if (utt == nullptr) return;
  delete_feature_list(utt->features);
  delete_feature_list(utt->feature_functions);
  if (utt->relations != nullptr)
    for (FeatureEntry *e = utt->relations->first; e != nullptr; e = e->next)
      destroy_relation(value_to_relation(e->value));
  delete_feature_list(utt->relations);
  destroy_heap(utt->heap);
  free_block(utt);
}

/* Lets go of every value of list; its entries go with the heap unless the
** list is on another one. */
static void drop_values(Features *list, PrivateHeap *heap) {
  if (list == nullptr) return;
  if (list->heap != heap) return delete_feature_list(list);
  for (FeatureEntry *e = list->first; e != nullptr; e = e->next) delete_value(e->value);
}

/* The values of the items from first on, and of their daughters; shared
** contents once, at their first item, which empties them. */
static void drop_item_values(Item *first, PrivateHeap *heap) {
  for (Item *item = first; item != nullptr; item = item->next) {
    drop_item_values(item->down, heap);
    ItemContents *c = item->contents;
    if (c == nullptr || (c->relations == nullptr && c->features == nullptr)) continue;
    drop_values(c->relations, heap);
    drop_values(c->features, heap);
    c->relations = c->features = nullptr;
  }
}

/* Every block of the utterance's structure is on its heap, so only the
** values, which live on the process heap, are let go of one by one; then
** the heap goes at once. Without a heap its blocks are the process heap's:
** item by item. */
void destroy_utterance(Utterance *utt) {
  if (utt == nullptr) return;
  PrivateHeap *heap = utt->heap;
  if (heap == nullptr) return destroy_utterance_item_by_item(utt);
  drop_values(utt->features, heap);
  drop_values(utt->feature_functions, heap);
  if (utt->relations != nullptr)
    for (FeatureEntry *e = utt->relations->first; e != nullptr; e = e->next) {
      Relation *rel = value_to_relation(e->value);
      drop_item_values(rel->head, heap);
      drop_values(rel->features, heap);
      free_block(rel->name); /* the process heap's, as the relation's owner */
    }
  drop_values(utt->relations, heap);
  destroy_heap(heap);
  free_block(utt);
}
