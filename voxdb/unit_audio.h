/*
** Unit audio: the codec slots an opened database carries for its codec kind,
** the scramble key, and the release of a host's unit audio reader.
*/
#ifndef CARADEL_VOXDB_UNIT_AUDIO_H
#define CARADEL_VOXDB_UNIT_AUDIO_H

#include <cstdint>

#include "voice_cy_caradel.h"

typedef struct CodecSlots {
  CodecOpenFn open;     /* null for VOXDB_PCM16 */
  CodecCloseFn close;   /* null for VOXDB_PCM16 */
  CodecDecodeFn decode;
} CodecSlots;

/* The slots for codec kind `kind`. Returns 1 and fills *out, or 0 for a kind
** outside 2, 8, 12, 14. */
int codec_slots_for_kind(std::int32_t kind, CodecSlots *out);

/* Calls the database's codec_close on the reader when that slot is set,
** closes the reader's file when set, frees the reader. Null does nothing. */
void unit_audio_reader_free(UnitAudioReader *reader);

/* Unscrambles len bytes in place with the 8-byte key: key bytes 4..7 are
** rewritten from the block's tail for every block. */
void unscramble_block(std::uint8_t *block, std::uint32_t len, std::uint8_t key[8]);

/* Kind 2: the unit's raw samples, straight from the record. */
Track *pcm16_decode(UnitAudioReader *reader, const std::uint8_t *record, std::uint32_t record_size);

#endif
