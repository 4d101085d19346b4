/*
** Tracks and waves: the sample records handed to the host engine, and their
** release.
*/
#ifndef CARADEL_VOXDB_TRACK_H
#define CARADEL_VOXDB_TRACK_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* A new empty Track (no frames). */
Track *track_new(void);

/* Resizes to n frames: new zeroed arrays, old entries copied up to the
** smaller count, frames past n freed. */
void track_resize(Track *track, std::int32_t n);

/* Resizes frame i's buffer to n samples (zero-filled where new). */
void track_set_frame_length(Track *track, std::int32_t i, std::int32_t n);

/* Start and length of frame i, in samples from the start of the track. */
std::int32_t track_frame_start(const Track *track, std::int32_t i);
std::int32_t track_frame_length(const Track *track, std::int32_t i);

/* Builds a track of `count` frames from a unit's samples: frame k ends at
** ends[k] (little-endian 16-bit values, non-decreasing, last <= total) and
** holds its piece of samples. */
Track *track_from_pieces(const std::int16_t *samples, std::int32_t total, const std::uint8_t *ends,
                         std::int32_t count);

/* Frees every frame buffer, both arrays, then the track; null is ignored. */
void track_free(Track *track);

/* Frees the wave's sample buffer, then the wave; null is ignored. */
void wave_free(Wave *wave);

#endif
