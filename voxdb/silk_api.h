/*
** The SILK speech decoder as the plug-in calls it: state size, decoder reset
** and decoding of one packet with the SDK's decoder control record.
*/
#ifndef CARADEL_VOXDB_SILK_API_H
#define CARADEL_VOXDB_SILK_API_H

#include <cstdint>

/* Two implementations serve these three operations. silk_sdk.cpp forwards
** to the fixed-point SILK SDK (interface version 1.0.8), compiled when the
** build is given CARADEL_SILK_SDK_DIR. silk_standin.cpp is a stand-in for
** machines without the SDK: it keeps the SDK's state size, control record
** and error codes but decodes only the plain packet format the database
** builder writes for development voices (see that file). */

/* The decoder control record, five 32-bit fields in the SDK's order. */
typedef struct SilkDecControl {
  std::int32_t api_sample_rate;              /* I: output rate in Hz, 8000..48000 */
  std::int32_t frame_size;                   /* O: samples in the last frame decoded */
  std::int32_t frames_per_packet;            /* O: frames in the current packet */
  std::int32_t more_internal_decoder_frames; /* O: 1 while the packet holds more frames */
  std::int32_t in_band_fec_offset;           /* O: offset of in-band FEC data, 0 for none */
} SilkDecControl;

/* Error codes of the decoder (the SDK's own values). */
enum {
  SILK_API_ERR_SAMPLE_RATE = -10,    /* api_sample_rate outside 8000..48000 */
  SILK_API_ERR_PAYLOAD_SIZE = -11,   /* packet longer than SILK_API_MAX_PACKET bytes */
  SILK_API_ERR_PAYLOAD = -12,        /* malformed packet */
};

enum {
  SILK_API_MAX_PACKET = 1024,        /* bytes the decoder accepts in one packet */
  SILK_API_MAX_FRAMES = 5,           /* frames one packet may hold */
};

/* Stores the decoder state size in bytes in *bytes. Returns 0, or non-zero
** when the size is unavailable. */
std::int32_t silk_api_decoder_size(std::int32_t *bytes);

/* Resets a state buffer of the reported size for a new stream. Returns 0, or
** non-zero on failure. */
std::int32_t silk_api_init_decoder(void *state);

/* Decodes the next frame of the packet (bytes long) into samples and stores
** the count of samples produced in *samples_out. When the control record's
** more_internal_decoder_frames comes back 1, the caller calls again with the
** same packet for the next frame. lost != 0 asks for concealment of a lost
** packet. Returns 0, or one of the SILK_API_ERR_* codes. */
std::int32_t silk_api_decode(void *state, SilkDecControl *control, std::int32_t lost,
                             const std::uint8_t *packet, std::int32_t bytes,
                             std::int16_t *samples, std::int16_t *samples_out);

#endif
