/*
** The Vorbis codecs of kinds 8 and 12: decoder set-up from the three header
** packets, release, and the decoding of a unit's packets through Tremor.
*/
#ifndef CARADEL_VOXDB_VORBIS_H
#define CARADEL_VOXDB_VORBIS_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* A reader's kind 8 or 12 decoder; its Tremor state stays private. */
typedef struct VorbisDecoder VorbisDecoder;

/* Result codes of vorbis_decode_payload; kind 8 reports a short unit as the
** positive count of missing samples instead. */
enum {
  VORBIS_DECODE_OK = 0,
  VORBIS_DECODE_RESTART_FAILED = -2, /* the synthesis state could not restart */
  VORBIS_DECODE_BLOCK_FAILED = -3,   /* no decoding block */
  VORBIS_DECODE_PACKET_FAILED = -4,  /* kind 12: a packet did not decode */
  VORBIS_DECODE_BLOCKIN_FAILED = -5, /* kind 12: a block was refused */
  VORBIS_DECODE_TRUNCATED = -6       /* kind 12: a packet length runs past the payload */
};

/* Builds a decoder from a setup section of `size` bytes: the identification,
** comment and setup header packets, each after a 2-byte length. key is null
** for kind 8; for kind 12 it is the 8-byte scramble key, kept for the
** packets (the section itself must already be unscrambled). Returns the
** decoder, or null when a length runs past the section, Tremor refuses a
** header, or the synthesis state cannot be made; nothing is kept then. */
VorbisDecoder *vorbis_setup(const std::uint8_t *setup, std::uint32_t size,
                            const std::uint8_t *key);

/* Releases the decoder and everything Tremor keeps for it; null does nothing. */
void vorbis_release(VorbisDecoder *decoder);

/* Decodes a unit's packets from a restarted synthesis state into out, which
** holds `total` samples and is zeroed by the caller; samples past `total`
** are dropped, samples not reached stay 0.
** Kind 8 (no key): packets start at byte 4, each after a 2-byte length; a
** packet Tremor refuses is skipped, a length past `length` ends the walk;
** returns 0, or the number of samples missing from `total`. skip is unused.
** Kind 12 (key): packets start at byte 0, each after a 1-byte length, and
** are unscrambled; the first `skip` decoded samples are dropped; returns 0
** however many samples came, or a negative VORBIS_DECODE_* code. */
int vorbis_decode_payload(VorbisDecoder *decoder, const std::uint8_t *payload,
                          std::uint32_t length, std::uint32_t skip, std::int16_t *out,
                          std::int32_t total);

/* A decoder's 32-bit fixed-point sample (24 fraction bits) as a 16-bit
** sample: shifted right by 9, clipped to -32768..32767. */
inline std::int16_t vorbis_sample_16(std::int32_t v) {
  std::int32_t s = v >> 9;
  return static_cast<std::int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

/* Codec slots. The opens return 1 with the reader's decoder set, or 0 (null
** reader, no setup section, setup refused): kind 8 reads the setup section
** in place, kind 12 unscrambles a copy first. close releases the decoder
** (null reader or decoder ignored). The decodes return a new Track or null:
** kind 8 decodes the packets inside the record of record_size bytes and
** fails when fewer samples than the unit length come out; kind 12 reads the
** payload from the reader's file (see file_unit_decode). */
std::int32_t vorbis_record_open(UnitAudioReader *reader);
std::int32_t vorbis_scrambled_open(UnitAudioReader *reader);
void vorbis_codec_close(UnitAudioReader *reader);
Track *vorbis_record_decode(UnitAudioReader *reader, const std::uint8_t *record,
                            std::uint32_t record_size);
Track *vorbis_scrambled_decode(UnitAudioReader *reader, const std::uint8_t *record,
                               std::uint32_t record_size);

#endif
