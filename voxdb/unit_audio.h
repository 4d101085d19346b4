/*
** Unit audio: the codec slots an opened database carries for its codec kind,
** the scramble key, the payload read of the file codecs, and the release of
** a host's unit audio reader.
*/
#ifndef CARADEL_VOXDB_UNIT_AUDIO_H
#define CARADEL_VOXDB_UNIT_AUDIO_H

#include <cstdint>
#include <cstdio>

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

/* Fills an 8-byte scramble key: bytes 0..3 the database checksum, least
** significant first; bytes 4..7 zero (unscramble_block sets them). */
void scramble_key_init(std::uint8_t key[8], std::uint32_t checksum);

/* Unscrambles len bytes in place with the 8-byte key: key bytes 4..7 are
** rewritten from the block's tail for every block. Scrambling is the same
** operation, since the tail it reads is left as it is. */
void unscramble_block(std::uint8_t *block, std::uint32_t len, std::uint8_t key[8]);

/* Kind 2: the unit's raw samples, straight from the record. */
Track *pcm16_decode(UnitAudioReader *reader, const std::uint8_t *record, std::uint32_t record_size);

/* Decodes a payload of `length` bytes into `total` samples at out (zeroed by
** the caller), dropping the first `skip` decoded samples. Returns 0, or a
** negative code on failure. */
typedef int (*PayloadDecodeFn)(void *decoder, const std::uint8_t *payload, std::uint32_t length,
                               std::uint32_t skip, std::int16_t *out, std::int32_t total);

/* Kinds 12 and 14: parses the record, reads its payload from the reader's
** file and decodes it with `decode` and the reader's decoder. Returns the
** unit's new Track, or null: for a null reader or decoder, a malformed
** record, a payload that cannot be read whole (reported as "**Error: voxdb
** read: `%s'"), or a failed decode. */
Track *file_unit_decode(UnitAudioReader *reader, const std::uint8_t *record,
                        std::uint32_t record_size, PayloadDecodeFn decode);

/* Reads size bytes at offset of the file into a new block. A range that is
** not inside the file is refused before anything is allocated. Returns the
** block, or null after reporting "**Error: voxdb read: `%s'" with the
** system's error text (or a text of its own when there is none). */
std::uint8_t *unit_payload_read(std::FILE *file, std::uint32_t offset, std::uint32_t size);

#endif
