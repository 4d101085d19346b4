/*
** Building utterances as the host engine does: an arena heap per utterance,
** the voice's settings and feature functions copied in, relations and items
** created and linked.
*/
#ifndef CARADEL_ENGINE_UTT_BUILD_H
#define CARADEL_ENGINE_UTT_BUILD_H

#include "voice_cy_caradel.h"

/* A new utterance on its own arena heap. When voice is not null its settings
** and feature functions are reachable from the utterance's features and
** feature_functions, in the voice's order. Release with destroy_utterance. */
Utterance *utt_new(const Voice *voice);

/* A new empty relation registered under name (copied). */
Relation *utt_relation_create(Utterance *utt, const char *name);

/* Appends a top-level item to rel. When share is not null the new item is
** the same object as share (same contents, so the same features). */
Item *relation_append(Relation *rel, Item *share);

/* Appends a last daughter to parent, in parent's relation; walks the
** daughters to find the last. */
Item *item_append_daughter(Item *parent, Item *share);

/* The same in constant time, for callers that keep the last daughter:
** after is parent's last daughter, null when it has none. */
Item *item_append_daughter_after(Item *parent, Item *after, Item *share);

#endif
