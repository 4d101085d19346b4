/*
** Building utterances, relations and items on an arena heap.
*/
#include "engine/utt_build.h"

#include "core/features.h"
#include "core/memory.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/arena.h"

#include <cstdint>
#include <cstring>
#include <vector>

/* Copies every entry of from into to, keeping from's order, as putting
** them one by one from the oldest does (the reference, for lists with a
** name twice, where the newest value takes the oldest place). */
static void copy_features_by_put(Features *to, const FeatureEntry *const *entries, int n) {
  for (int i = n - 1; i >= 0; --i) put_feature(to, entries[i]->name, entries[i]->value);
}

static void copy_features(Features *to, const Features *from) {
  if (from == nullptr) return;
  /* A voice's lists are short: their entries fit on the stack. */
  constexpr int kSmall = 64;
  const FeatureEntry *small[kSmall];
  std::size_t length[kSmall];
  std::uint64_t key[kSmall]; /* length and first two bytes: most pairs differ there */
  std::vector<const FeatureEntry *> large;
  int n = 0;
  for (const FeatureEntry *e = from->first; e != nullptr; e = e->next) {
    if (n == kSmall) large.assign(small, small + kSmall);
    if (n >= kSmall) large.push_back(e); else small[n] = e;
    ++n;
  }
  const FeatureEntry *const *entries = n > kSmall ? large.data() : small;
  if (n > kSmall || n == 0 || to->first != nullptr) return copy_features_by_put(to, entries, n);
  /* Names all different, as a voice's are: the entries in from's order,
  ** with no search of the list for each. */
  for (int i = 0; i < n; ++i) {
    const auto *name = reinterpret_cast<const unsigned char *>(entries[i]->name);
    length[i] = std::strlen(entries[i]->name);
    key[i] = length[i] << 16 | std::uint64_t{name[0]} << 8 | (length[i] >= 2 ? name[1] : 0);
    for (int j = 0; j < i; ++j)
      if (key[j] == key[i] && std::memcmp(entries[j]->name, entries[i]->name, length[i]) == 0)
        return copy_features_by_put(to, entries, n);
  }
  FeatureEntry **link = &to->first;
  for (int i = 0; i < n; ++i) {
    if (entries[i]->value == nullptr) continue; /* put_feature stores nothing for it */
    auto *e = static_cast<FeatureEntry *>(heap_alloc(to->heap, sizeof(FeatureEntry)));
    e->name = entries[i]->name;
    e->value = hold_value(entries[i]->value);
    *link = e;
    link = &e->next;
  }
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
