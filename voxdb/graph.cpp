/*
** The diphone candidate graph: making, growing and releasing it.
*/
#include "voxdb/graph.h"

#include <cstring>

#include "core/memory.h"

DiphoneGraph *diphone_graph_new(void) {
  return static_cast<DiphoneGraph *>(alloc_zeroed(sizeof(DiphoneGraph)));
}

DiphoneEntry *diphone_graph_add(DiphoneGraph *graph) {
  if (graph == nullptr) return nullptr;
  std::int32_t n = graph->entry_count + 1;
  graph->entries = static_cast<DiphoneEntry *>(
      resize_zeroed(graph->entries, static_cast<std::ptrdiff_t>(sizeof(DiphoneEntry)) * n));
  graph->entry_count = n;
  DiphoneEntry *e = &graph->entries[n - 1];
  std::memset(e, 0, sizeof *e);
  return e;
}

void diphone_graph_free(DiphoneGraph *graph) {
  if (graph == nullptr) return;
  for (std::int32_t i = 0; i < graph->entry_count; ++i) free_block(graph->entries[i].host_block);
  free_block(graph->entries);
  free_block(graph);
}
