/*
** The SILK codec of kind 14: decoder set-up and release, and the packet walk
** that feeds scrambled SILK packets to the decoder frame by frame.
*/
#include "voxdb/silk.h"

#include <cstring>

#include "core/memory.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"
#include "voxdb/unit_audio.h"

// Decodes payloads of scrambled SILK packets with a decoder that the reader owns. Opening stores
// the decoder in the reader, decoding hands decode_payload to file_unit_decode as the kind's own
// step, and closing releases it. The state is reset for each payload, so units do not depend on
// the order they are decoded in. The packet and sample buffers inside the decoder are reused by
// each call, so one decoder can serve only one payload at a time.
std::int32_t silk_api_rate(std::int32_t sample_rate) {
  /* SILK has no 22050 Hz mode; only that rate is replaced. */
  return sample_rate == 22050 ? 24000 : sample_rate;
}

SilkDecoder *silk_decoder_new(std::int32_t sample_rate, std::uint32_t checksum) {
  std::int32_t size = 0;
  // Tested before anything is allocated, so this failure leaves nothing to free.
  if (silk_api_decoder_size(&size) != 0 || size <= 0) return nullptr;
  auto *d = static_cast<SilkDecoder *>(alloc_zeroed(sizeof(SilkDecoder)));
  d->state = static_cast<std::uint8_t *>(alloc_zeroed(size));
  d->control.api_sample_rate = silk_api_rate(sample_rate);
  d->control.frames_per_packet = 1;
  scramble_key_init(d->key, checksum);
  return d;
}

void silk_decoder_free(SilkDecoder *decoder) {
  if (decoder == nullptr) return;
  free_block(decoder->state);
  free_block(decoder);
}

int silk_decode_payload(SilkDecoder *d, const std::uint8_t *payload, std::uint32_t length,
                        std::uint32_t skip, std::int16_t *out, std::int32_t total) {
  if (silk_api_init_decoder(d->state) != 0) return SILK_DECODE_RESET_FAILED;
  std::int32_t written = 0;
  std::uint32_t pos = 0;
  while (pos < length) {
    if (length - pos < VOXDB_SILK_LENGTH_BYTES) return SILK_DECODE_TRUNCATED;
    std::uint32_t n = read_u16le(payload + pos);
    pos += VOXDB_SILK_LENGTH_BYTES;
    // Compared with the bytes left rather than as pos + n > length, so the sum cannot wrap.
    if (n > length - pos) return SILK_DECODE_TRUNCATED;
    if (n > SILK_PACKET_BYTES) return SILK_DECODE_PACKET_TOO_LONG;
    // Unscrambling works in place and the payload is const, so each packet is copied first.
    std::memcpy(d->packet, payload + pos, n);
    pos += n;
    unscramble_block(d->packet, n, d->key);
    /* One call per frame while the decoder says the packet holds more; a
    ** decoder that claims more frames than a packet can hold is refused
    ** rather than followed forever. */
    for (int call = 0;; ++call) {
      if (call == SILK_API_MAX_FRAMES) return SILK_DECODE_PACKET_FAILED;
      std::int16_t got = 0;
      if (silk_api_decode(d->state, &d->control, 0, d->packet, static_cast<std::int32_t>(n),
                          d->samples, &got) != 0 ||
          got < 0 || got > SILK_DECODE_SAMPLES)
        return SILK_DECODE_PACKET_FAILED;
      std::int32_t from = 0;
      if (skip > 0) {
        // The skip may span several calls: with skip 700 and 480 samples per call, the first call
        // is dropped whole, leaving 220, and the second yields its last 260.
        from = skip < static_cast<std::uint32_t>(got) ? static_cast<std::int32_t>(skip) : got;
        skip -= static_cast<std::uint32_t>(from);
      }
      std::int32_t copy = got - from;
      // Once out is full, copy is 0 but the walk goes on, so a bad packet after that point still
      // fails the payload.
      if (copy > total - written) copy = total - written;
      std::memcpy(out + written, d->samples + from, sizeof(std::int16_t) * copy);
      written += copy;
      if (d->control.more_internal_decoder_frames == 0) break;
    }
  }
  return SILK_DECODE_OK;
}

std::int32_t silk_codec_open(UnitAudioReader *reader) {
  if (reader == nullptr || reader->voxdb == nullptr) return 0;
  SilkDecoder *d = silk_decoder_new(reader->voxdb->sample_rate, reader->voxdb->checksum);
  if (d == nullptr) return 0;
  reader->decoder = d;
  return 1;
}

void silk_codec_close(UnitAudioReader *reader) {
  if (reader == nullptr || reader->decoder == nullptr) return;
  silk_decoder_free(static_cast<SilkDecoder *>(reader->decoder));
  // Cleared so that a second close finds nothing to free.
  reader->decoder = nullptr;
}

namespace {

// The void pointer must be the SilkDecoder that silk_codec_open stored.
int decode_payload(void *decoder, const std::uint8_t *payload, std::uint32_t length,
                   std::uint32_t skip, std::int16_t *out, std::int32_t total) {
  return silk_decode_payload(static_cast<SilkDecoder *>(decoder), payload, length, skip, out,
                             total);
}

}  // namespace

Track *silk_codec_decode(UnitAudioReader *reader, const std::uint8_t *record,
                         std::uint32_t record_size) {
  return file_unit_decode(reader, record, record_size, decode_payload);
}
