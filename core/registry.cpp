/*
** The type registry: one entry per odd type id from 1 to 55 giving the type's
** name and the function that releases its object when the last holder lets
** go of a value of that type.
*/
#include "core/features.h"
#include "core/memory.h"
#include "core/utterance.h"
#include "core/val.h"
#include "voxdb/graph.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"
#include "voxdb/voxdb.h"

/* An audio tag owns the block its second pointer field holds. */
static void audiotag_free(void *object) {
  void **tag = static_cast<void **>(object);
  if (tag == nullptr) return;
  free_block(tag[1]);
  free_block(tag);
}

static void utterance_delete(void *u) { destroy_utterance(static_cast<Utterance *>(u)); }
static void wave_delete(void *w) { wave_free(static_cast<Wave *>(w)); }
static void track_delete(void *t) { track_free(static_cast<Track *>(t)); }
static void diphonedb_delete(void *d) { diphonedb_free(static_cast<DiphoneDb *>(d)); }

/* The host's synthesis state: graph, reader, wave, each userdata payload and
** the list, then the object. */
static void wavesynth_delete(void *object) {
  auto *ws = static_cast<WaveSynth *>(object);
  if (ws == nullptr) return;
  diphone_graph_free(ws->graph);
  unit_audio_reader_free(ws->reader);
  wave_free(ws->wave);
  for (Val *c = ws->userdata; is_cell(c); c = cell_tail(c)) {
    Val *v = cell_head(c);
    if (value_type(v) == VAL_USERDATA) free_block(v->atom.payload.p);
  }
  delete_value(ws->userdata);
  free_block(ws);
}

static void features_delete(void *f) { delete_feature_list(static_cast<Features *>(f)); }

/* ORDER: entry k describes type id 2k+1. */
static constexpr ValTypeInfo kRegistry[VAL_TYPE_COUNT] = {
    {"int", nullptr},             /* 1 */
    {"float", nullptr},           /* 3 */
    {"string", nullptr},          /* 5: the atom frees its own text */
    {"utterance", utterance_delete},
    {"wave", wave_delete},
    {"track", track_delete},
    {"", nullptr},                /* 13: never made */
    {"uttfunc", nullptr},
    {"ffunc", nullptr},
    {"relation", nullptr},        /* destroyed with the utterance */
    {"item", nullptr},            /* destroyed with the relation */
    {"cart", nullptr},
    {"phoneset", nullptr},
    {"lexicon", nullptr},
    {"dur_stats", nullptr},
    {"diphonedb", diphonedb_delete}, /* 31 */
    {nullptr, nullptr},           /* 33: no type */
    {"wavesynth", wavesynth_delete}, /* 35 */
    {"audiotag", audiotag_free},
    {nullptr, nullptr},           /* 39: no type */
    {"userdata", nullptr},
    {"itemfunc", nullptr},
    {"features", features_delete},
    {"phonefunc", nullptr},
    {"xsampafunc", nullptr},
    {"allwordposfunc", nullptr},
    {"zdur_cart", nullptr},
    {"valfunc", nullptr},         /* 55 */
};

const ValTypeInfo *val_type_info(int type_id) {
  if (type_id < 1 || (type_id & 1) == 0) return nullptr;
  int k = (type_id - 1) / 2;
  return k < VAL_TYPE_COUNT ? &kRegistry[k] : nullptr;
}

const char *val_type_name(int type_id) {
  const ValTypeInfo *info = val_type_info(type_id);
  return info != nullptr && info->name != nullptr ? info->name : "?";
}
