/*
** Stand-in for the SILK speech decoder: the SDK's three operations over a
** plain packet format, for machines and development voices without the SDK.
*/
/*
** The SILK SDK is a platform library that is not available everywhere this
** plug-in is built and tested. This file keeps everything the plug-in relies
** on -- the state size (13680 bytes), the control record, one frame per call
** with the more-frames flag, the error codes -10, -11 and -12 -- but the
** bits it decodes are not SILK's. A stand-in packet is:
**
**   byte F                      number of frames, 1..5
**   F times:
**     uint16 LE n               samples in the frame, 1..4800
**     n int16 LE                the samples, output as they are
**
** and must end with its last frame. The database builder writes this format
** for kind 14 when the real encoder is not at hand. Build with
** CARADEL_SILK_SDK_DIR to use the real decoder instead (silk_sdk.cpp).
*/
#include <cstring>

#include "voxdb/bytes.h"
#include "voxdb/format.h"
#include "voxdb/silk_api.h"

namespace {

constexpr std::int32_t kStateBytes = 13680; /* what the SDK reports */

/* Kept at the start of the caller's state buffer. */
struct StandinState {
  std::int32_t frames;          /* frames in the packet being decoded */
  std::int32_t next_frame;      /* frames of it already decoded */
  std::int32_t next_offset;     /* byte where the next frame begins */
  std::int32_t last_frame_size; /* samples of the last frame, for concealment */
};
static_assert(sizeof(StandinState) <= kStateBytes, "stand-in state fits the SDK's size");

/* Checks a whole packet: frame count in range, every frame inside the packet,
** nothing after the last. Returns the frame count, or 0 when malformed. */
std::int32_t packet_frames(const std::uint8_t *packet, std::int32_t bytes) {
  if (packet == nullptr || bytes < 1) return 0;
  std::int32_t frames = packet[0];
  if (frames < 1 || frames > VOXDB_SILK_MAX_FRAMES) return 0;
  std::int32_t pos = 1;
  for (std::int32_t f = 0; f < frames; ++f) {
    if (bytes - pos < 2) return 0;
    std::int32_t n = read_u16le(packet + pos);
    if (n < 1 || n > VOXDB_SILK_MAX_FRAME || (bytes - pos - 2) / 2 < n) return 0;
    pos += 2 + 2 * n;
  }
  return pos == bytes ? frames : 0;
}

}  // namespace

std::int32_t silk_api_decoder_size(std::int32_t *bytes) {
  if (bytes == nullptr) return -1;
  *bytes = kStateBytes;
  return 0;
}

std::int32_t silk_api_init_decoder(void *state) {
  if (state == nullptr) return -1;
  std::memset(state, 0, kStateBytes);
  return 0;
}

std::int32_t silk_api_decode(void *state, SilkDecControl *control, std::int32_t lost,
                             const std::uint8_t *packet, std::int32_t bytes,
                             std::int16_t *samples, std::int16_t *samples_out) {
  auto *st = static_cast<StandinState *>(state);
  if (control->api_sample_rate < 8000 || control->api_sample_rate > 48000)
    return SILK_API_ERR_SAMPLE_RATE;
  if (bytes > SILK_API_MAX_PACKET) return SILK_API_ERR_PAYLOAD_SIZE;
  control->in_band_fec_offset = 0;
  if (lost) { /* conceal with silence as long as the last frame */
    std::memset(samples, 0, sizeof(std::int16_t) * st->last_frame_size);
    *samples_out = static_cast<std::int16_t>(st->last_frame_size);
    st->next_frame = st->frames = 0;
    control->more_internal_decoder_frames = 0;
    return 0;
  }
  if (st->next_frame >= st->frames) { /* a new packet */
    std::int32_t frames = packet_frames(packet, bytes);
    if (frames == 0) return SILK_API_ERR_PAYLOAD;
    st->frames = frames;
    st->next_frame = 0;
    st->next_offset = 1;
  }
  /* The same packet again: it was checked whole, but the caller may have
  ** passed a shorter one, so the frame is checked against this one. */
  std::int32_t pos = st->next_offset;
  if (packet == nullptr || bytes - pos < 2) return SILK_API_ERR_PAYLOAD;
  std::int32_t n = read_u16le(packet + pos);
  if (n < 1 || n > VOXDB_SILK_MAX_FRAME || (bytes - pos - 2) / 2 < n) return SILK_API_ERR_PAYLOAD;
  for (std::int32_t i = 0; i < n; ++i) samples[i] = read_i16le(packet + pos + 2 + 2 * i);
  st->next_offset = pos + 2 + 2 * n;
  st->next_frame += 1;
  st->last_frame_size = n;
  *samples_out = static_cast<std::int16_t>(n);
  control->frame_size = n;
  control->frames_per_packet = st->frames;
  control->more_internal_decoder_frames = st->next_frame < st->frames ? 1 : 0;
  return 0;
}
