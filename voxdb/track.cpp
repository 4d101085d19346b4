/*
** Tracks and waves: release of the records the registry deletes.
*/
#include "voxdb/track.h"

#include "core/memory.h"

void track_free(Track *track) {
  if (track == nullptr) return;
  if (track->frames != nullptr)
    for (int i = 0; i < track->num_frames; ++i) free_block(track->frames[i]);
  free_block(track->frames);
  free_block(track->times);
  free_block(track);
}

void wave_free(Wave *wave) {
  if (wave == nullptr) return;
  free_block(wave->samples);
  free_block(wave);
}
