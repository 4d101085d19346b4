/*
** Building utterances, relations and items on an arena heap.
*/
#include "engine/utt_build.h"

#include "core/features.h"
#include "core/memory.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/arena.h"

#include <vector>

/* Copies every entry of from into to, keeping from's order. */
static void copy_features(Features *to, const Features *from) {
  if (from == nullptr) return;
  /* A voice's lists are short: their entries fit on the stack. */
  const FeatureEntry *small[64];
  std::vector<const FeatureEntry *> large;
  int n = 0;
  for (const FeatureEntry *e = from->first; e != nullptr; e = e->next) {
    if (n == 64) large.assign(small, small + 64);
    if (n >= 64) large.push_back(e); else small[n] = e;
    ++n;
  }
  const FeatureEntry *const *entries = n > 64 ? large.data() : small;
  /* Oldest first, because each put goes to the front. */
  for (int i = n - 1; i >= 0; --i) put_feature(to, entries[i]->name, entries[i]->value);
}

Utterance *utt_new(const Voice *voice) {
  PrivateHeap *heap = arena_new();
  auto *utt = static_cast<Utterance *>(alloc_zeroed(sizeof(Utterance)));
  utt->heap = heap;
  utt->features = new_feature_list_on(heap);
  utt->feature_functions = new_feature_list_on(heap);
  utt->relations = new_feature_list_on(heap);
  if (voice != nullptr) {
    copy_features(utt->features, voice->settings);
    copy_features(utt->feature_functions, voice->feature_functions);
  }
  return utt;
}

Relation *utt_relation_create(Utterance *utt, const char *name) {
  auto *rel = static_cast<Relation *>(heap_alloc(utt->heap, sizeof(Relation)));
  rel->name = duplicate_text(name);
  rel->features = new_feature_list_on(utt->heap);
  rel->utterance = utt;
  put_feature(utt->relations, rel->name, make_heap_object_value(utt->heap, VAL_RELATION, rel));
  return rel;
}

static Item *new_item(Relation *rel, Item *share) {
  PrivateHeap *heap = rel->utterance->heap;
  auto *item = static_cast<Item *>(heap_alloc(heap, sizeof(Item)));
  item->relation = rel;
  if (share != nullptr && share->contents != nullptr) {
    item->contents = share->contents;
  } else {
    auto *c = static_cast<ItemContents *>(heap_alloc(heap, sizeof(ItemContents)));
    c->features = new_feature_list_on(heap);
    c->relations = new_feature_list_on(heap);
    item->contents = c;
  }
  put_feature(item->contents->relations, rel->name, make_heap_object_value(heap, VAL_ITEM, item));
  return item;
}

Item *relation_append(Relation *rel, Item *share) {
  Item *item = new_item(rel, share);
  item->prev = rel->tail;
  if (rel->tail != nullptr) rel->tail->next = item; else rel->head = item;
  rel->tail = item;
  return item;
}

Item *item_append_daughter_after(Item *parent, Item *after, Item *share) {
  Item *item = new_item(parent->relation, share);
  if (after == nullptr) {
    parent->down = item;
    item->up = parent;
  } else {
    after->next = item;
    item->prev = after;
  }
  return item;
}

Item *item_append_daughter(Item *parent, Item *share) {
  Item *last = parent->down;
  while (last != nullptr && last->next != nullptr) last = last->next;
  return item_append_daughter_after(parent, last, share);
}
