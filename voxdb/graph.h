/*
** The diphone candidate graph: the entry array the host's unit search reads,
** and its release.
*/
#ifndef CARADEL_VOXDB_GRAPH_H
#define CARADEL_VOXDB_GRAPH_H

#include "voice_cy_caradel.h"

/* A new zeroed graph. */
DiphoneGraph *diphone_graph_new(void);

/* Appends one zeroed entry and returns it; the array is reallocated, so
** earlier entry addresses may change. Null gives null. */
DiphoneEntry *diphone_graph_add(DiphoneGraph *graph);

/* Frees each entry's host block, the entry array and the graph; null does
** nothing. */
void diphone_graph_free(DiphoneGraph *graph);

#endif
