/*
** The SILK codec of kind 14: the decoder a reader holds, and the decoding
** of a unit's payload of scrambled SILK packets read from the database file.
*/
#ifndef CARADEL_VOXDB_SILK_H
#define CARADEL_VOXDB_SILK_H

#include <cstdint>

#include "voice_cy_caradel.h"
#include "voxdb/silk_api.h"

enum {
  SILK_PACKET_BYTES = 5120,   /* the largest packet a payload may hold */
  SILK_DECODE_SAMPLES = 9600, /* room for one decoder call's output */
};

/* A reader's kind 14 decoder. */
typedef struct SilkDecoder {
  std::uint8_t *state;          /* the SILK decoder state, of the size it reports */
  SilkDecControl control;
  std::uint8_t key[8];          /* scramble key: checksum, then per-block bytes */
  std::uint8_t packet[SILK_PACKET_BYTES];      /* the packet being decoded */
  std::int16_t samples[SILK_DECODE_SAMPLES];   /* one decoder call's output */
} SilkDecoder;

/* Result codes of silk_decode_payload. */
enum {
  SILK_DECODE_OK = 0,
  SILK_DECODE_RESET_FAILED = -3,   /* the decoder state could not be reset */
  SILK_DECODE_PACKET_FAILED = -4,  /* the decoder refused a packet */
  SILK_DECODE_TRUNCATED = -6,      /* a packet length runs past the payload */
  SILK_DECODE_PACKET_TOO_LONG = -7 /* a packet longer than SILK_PACKET_BYTES */
};

/* The API sampling rate for a database rate: 24000 for 22050, else the
** database rate itself. */
std::int32_t silk_api_rate(std::int32_t sample_rate);

/* A new decoder for a database of the given rate and checksum, or null when
** the decoder state size is unavailable. */
SilkDecoder *silk_decoder_new(std::int32_t sample_rate, std::uint32_t checksum);

/* Frees the state buffer, then the decoder; null does nothing. */
void silk_decoder_free(SilkDecoder *decoder);

/* Decodes a payload of `length` bytes (2-byte packet lengths, scrambled
** packets) from a fresh decoder state into out, which holds `total` samples
** and is zeroed by the caller: the first `skip` samples decoded are dropped,
** those past `total` too; samples not reached stay 0. Returns
** SILK_DECODE_OK or a negative SILK_DECODE_* code. */
int silk_decode_payload(SilkDecoder *decoder, const std::uint8_t *payload, std::uint32_t length,
                        std::uint32_t skip, std::int16_t *out, std::int32_t total);

/* Codec slots of kind 14. open returns 1 with the reader's decoder set, or 0
** (null reader, state size unavailable); close releases the decoder (null
** reader or decoder ignored); decode returns a new Track or null. */
std::int32_t silk_codec_open(UnitAudioReader *reader);
void silk_codec_close(UnitAudioReader *reader);
Track *silk_codec_decode(UnitAudioReader *reader, const std::uint8_t *record,
                         std::uint32_t record_size);

#endif
