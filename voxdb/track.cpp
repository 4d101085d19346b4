/*
** Tracks and waves: building a unit's track from its pieces, and release of
** the records the registry deletes.
*/
#include "voxdb/track.h"

#include <cstring>

#include "core/memory.h"
#include "core/registry.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"

// Builds and resizes tracks, whose times and frames arrays run in parallel. times[i] holds the end
// of frame i counted from the start of the track, so a frame's start and length are derived from
// neighbouring ends and not stored. track_from_pieces uses the other functions in order: a new
// track, room for all frames, then each end and its samples.
Track *track_new(void) { return static_cast<Track *>(alloc_zeroed(sizeof(Track))); }

void track_resize(Track *track, std::int32_t n) {
  if (n < 0) n = 0;
  auto *times = static_cast<std::int32_t *>(alloc_zeroed(sizeof(std::int32_t) * n));
  auto *frames = static_cast<std::int16_t **>(alloc_zeroed(sizeof(std::int16_t *) * n));
  std::int32_t keep = track->num_frames < n ? track->num_frames : n;
  for (std::int32_t i = 0; i < track->num_frames; ++i) {
    if (i < keep) {
      times[i] = track->times[i];
      // The buffer itself moves to the new array, so below only the old arrays are freed, not the
      // kept frames.
      frames[i] = track->frames[i];
    } else {
      free_block(track->frames[i]); /* a dropped frame would otherwise leak */
    }
  }
  free_block(track->times);
  free_block(track->frames);
  track->times = times;
  track->frames = frames;
  track->num_frames = n;
}

// Changes the buffer only; times[i] must be set separately to agree with n.
void track_set_frame_length(Track *track, std::int32_t i, std::int32_t n) {
  // A reference, so the pointer returned by either allocation lands back in the track.
  std::int16_t *&frame = track->frames[i];
  if (frame == nullptr)
    frame = static_cast<std::int16_t *>(alloc_zeroed(sizeof(std::int16_t) * n));
  else
    frame = static_cast<std::int16_t *>(resize_zeroed(frame, sizeof(std::int16_t) * n));
}

std::int32_t track_frame_start(const Track *track, std::int32_t i) {
  return i == 0 ? 0 : track->times[i - 1];
}

std::int32_t track_frame_length(const Track *track, std::int32_t i) {
  // With ends 100 and 250, frame 1 starts at 100 and is 150 long.
  return track->times[i] - track_frame_start(track, i);
}

Track *track_from_pieces(const std::int16_t *samples, std::int32_t total, const std::uint8_t *ends,
                         std::int32_t count) {
  Track *track = track_new();
  track_resize(track, count);
  std::int32_t start = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t end = read_u16le(ends + VOXDB_AUDIO_END_BYTES * k);
    if (end < start || end > total) { /* callers check; this keeps copies in bounds */
      track_free(track);
      return nullptr;
    }
    track->times[k] = end;
    track_set_frame_length(track, k, end - start);
    // start still holds the previous piece's end, so the pieces are contiguous and samples past
    // the last end are left out.
    std::memcpy(track->frames[k], samples + start, sizeof(std::int16_t) * (end - start));
    start = end;
  }
  return track;
}

void track_free(Track *track) { val_release_track(track); }

void wave_free(Wave *wave) { val_release_wave(wave); }
