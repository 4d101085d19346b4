/*
** The diphone candidate graph: every neighbouring phone pair of the
** utterance that the database's index holds, with its join cost and the
** traceback marks that the host's search may use to cut the utterance.
*/
#include "voxdb/graph.h"

#include <cstdio>
#include <cstring>

#include "core/features.h"
#include "core/memory.h"
#include "core/val.h"
#include "voxdb/costs.h"
#include "voxdb/voxdb.h"

/* Longest diphone name the index can hold, with its NUL. */
#define DIPHONE_NAME_BYTES 10

JoinCostFn join_cost_for_phone(const PhoneContext *phone) {
  if (phone_text_is(phone->ctype, "r")) return join_cost_r;
  if (phone_text_is(phone->vc, "+")) return join_cost_vowel;
  if (phone_text_is(phone->ctype, "g")) return join_cost_glide;
  if (phone_text_is(phone->name, "l")) return join_cost_glide;
  if (phone_text_is(phone->cvox, "-")) return join_cost_voiceless;
  return join_cost_other;
}

/* Whether the entry of pair i (right phone r) gets a traceback mark, with
** min_distance T > 0 and `last` the pair of the previous mark. */
static bool traceback_marks(const PhoneContext *r, std::int32_t i, std::int32_t last,
                            std::int32_t n, std::int32_t min_distance) {
  std::int32_t d = i - last;
  if (d < min_distance || n - i < min_distance) return false;
  if (!phone_text_is(r->vc, "-")) return false;
  if (d > 2 * min_distance) return true;
  /* 1.5 T < d, in integers: 3 T < 2 d. */
  bool voiceless_or_far = phone_text_is(r->cvox, "-") || 3 * min_distance < 2 * d;
  bool kind_allows = r->ctype != nullptr && r->ctype[0] != '\0' &&
                     std::strchr("rplg", r->ctype[0]) == nullptr;
  return voiceless_or_far && kind_allows;
}

DiphoneGraph *diphone_graph_func(Voice *voice, const PhoneContext *phones, std::int32_t n) {
  auto *db = static_cast<DiphoneDb *>(value_to_diphonedb(feature_value(voice->settings, "diphonedb")));
  std::int32_t min_distance = feature_int_or(voice->settings, "tb_min_distance", -1);
  DiphoneGraph *graph = diphone_graph_new();
  graph->db = db;
  graph->target_cost = target_cost;
  std::int32_t last = 0;
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    const PhoneContext *l = &phones[i], *r = &phones[i + 1];
    if (l->name == nullptr || r->name == nullptr) continue;
    char name[DIPHONE_NAME_BYTES];
    int len = std::snprintf(name, sizeof name, "%s-%s", l->name, r->name);
    /* A name that does not fit is never looked up cut short. */
    if (len < 0 || len >= DIPHONE_NAME_BYTES) continue;
    std::int32_t k = diphonedb_find(db, name);
    if (k < 0) continue;
    DiphoneEntry *e = diphone_graph_add(graph);
    e->index_record = db->index + static_cast<std::size_t>(k) * VOXDB_INDEX_RECORD_SIZE;
    e->left = *l;
    e->right = *r;
    e->join_cost = join_cost_for_phone(r);
    if (min_distance > 0 && traceback_marks(r, i, last, n, min_distance)) {
      e->traceback = 1;
      last = i;
    }
  }
  return graph;
}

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
