/*
** The plug-in's type registry: core's releases (waves and tracks among
** them) plus the voice database's own objects (the database and the
** synthesis state).
*/
#include "core/registry.h"

#include "core/memory.h"
#include "voxdb/graph.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"
#include "voxdb/voxdb.h"

namespace {

void diphonedb_delete(void *d) { diphonedb_free(static_cast<DiphoneDb *>(d)); }

/* The host's synthesis state: graph, reader, wave, each userdata payload and
** the list, then the object. */
void wavesynth_delete(void *object) {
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

}  // namespace

extern constexpr ValTypeTable val_type_table = val_type_table_with({
    {VAL_DIPHONEDB, diphonedb_delete},
    {VAL_WAVESYNTH, wavesynth_delete},
});
