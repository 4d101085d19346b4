/*
** Tracks and waves: the sample records handed to the host engine, and their
** release.
*/
#ifndef CARADEL_VOXDB_TRACK_H
#define CARADEL_VOXDB_TRACK_H

#include "voice_cy_caradel.h"

/* Frees every frame buffer, both arrays, then the track; null is ignored. */
void track_free(Track *track);

/* Frees the wave's sample buffer, then the wave; null is ignored. */
void wave_free(Wave *wave);

#endif
