/*
** The type registry: names and releases by type id, read from the one
** table the program links (core/registry.h), and the releases core owns.
*/
#include "core/registry.h"

#include "core/features.h"
#include "core/memory.h"
#include "core/utterance.h"

void val_release_utterance(void *u) { destroy_utterance(static_cast<Utterance *>(u)); }
void val_release_features(void *f) { delete_feature_list(static_cast<Features *>(f)); }

/* An audio tag owns the block its second pointer field holds. */
void val_release_audiotag(void *object) {
  void **tag = static_cast<void **>(object);
  if (tag == nullptr) return;
  free_block(tag[1]);
  free_block(tag);
}

/* A wave owns its sample buffer. */
void val_release_wave(void *object) {
  Wave *wave = static_cast<Wave *>(object);
  if (wave == nullptr) return;
  free_block(wave->samples);
  free_block(wave);
}

/* A track owns every frame buffer and both arrays. */
void val_release_track(void *object) {
  Track *track = static_cast<Track *>(object);
  if (track == nullptr) return;
  if (track->frames != nullptr)
    for (std::int32_t i = 0; i < track->num_frames; ++i) free_block(track->frames[i]);
  free_block(track->frames);
  free_block(track->times);
  free_block(track);
}

const ValTypeInfo *val_type_info(int type_id) {
  if (type_id < 1 || (type_id & 1) == 0) return nullptr;
  std::size_t k = static_cast<std::size_t>(type_id - 1) / 2;
  return k < val_type_table.size() ? &val_type_table[k] : nullptr;
}

const char *val_type_name(int type_id) {
  const ValTypeInfo *info = val_type_info(type_id);
  return info != nullptr && info->name != nullptr ? info->name : "?";
}
