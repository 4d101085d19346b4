/*
** The diphone candidate graph: the entry array the host's unit search reads,
** and its release.
*/
#ifndef CARADEL_VOXDB_GRAPH_H
#define CARADEL_VOXDB_GRAPH_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* The graph of the utterance's phones (n records, in order): one entry per
** neighbouring pair whose diphone the voice's database holds, with copies
** of both phone records, the join cost for the right phone and the
** traceback mark; the graph's target cost. Never null. A voice without a
** "diphonedb" object is a fatal exit. */
DiphoneGraph *diphone_graph_func(Voice *voice, const PhoneContext *phones, std::int32_t n);

/* The join cost for joins inside the phone: by its ctype, vc, name, cvox. */
JoinCostFn join_cost_for_phone(const PhoneContext *phone);

/* A new zeroed graph. */
DiphoneGraph *diphone_graph_new(void);

/* Appends one zeroed entry and returns it; the array is reallocated, so
** earlier entry addresses may change. Null gives null. */
DiphoneEntry *diphone_graph_add(DiphoneGraph *graph);

/* Frees each entry's host block, the entry array and the graph; null does
** nothing. */
void diphone_graph_free(DiphoneGraph *graph);

#endif
