/*
** The engine's type registry: core's releases, and the waves and tracks the
** voice hands over, freed on the shared process heap.
*/
#include "core/memory.h"
#include "core/registry.h"
#include "engine/unit_reader.h"

namespace {

void wave_delete(void *object) {
  auto *wave = static_cast<Wave *>(object);
  if (wave == nullptr) return;
  free_block(wave->samples);
  free_block(wave);
}

void track_delete(void *track) { host_track_free(static_cast<Track *>(track)); }

}  // namespace

extern constexpr ValTypeTable val_type_table = val_type_table_with({
    {VAL_WAVE, wave_delete},
    {VAL_TRACK, track_delete},
});
