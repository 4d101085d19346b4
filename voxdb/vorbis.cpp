/*
** The Vorbis codecs of kinds 8 and 12 on the Tremor integer decoder: header
** set-up, the per-unit packet walk and the conversion to 16-bit samples.
*/
#include "voxdb/vorbis.h"

#include <cstring>

/* Tremor's names, renamed in the build so they never meet libvorbis's. */
#include "cdxv_tremor_names.h"
#include <tremor/ivorbiscodec.h>

#include "core/memory.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"
#include "voxdb/record.h"
#include "voxdb/track.h"
#include "voxdb/unit_audio.h"

/* The packet buffer: one block, reused for every packet, grown as needed. */
typedef struct PacketBuffer {
  std::uint8_t *data;
  std::uint32_t capacity; /* bytes */
} PacketBuffer;

struct VorbisDecoder {
  PacketBuffer buffer;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  std::uint8_t key[8];   /* kind 12 only */
  int scrambled;         /* 1 for kind 12 */
};

namespace {

/* A copy of n bytes in the decoder's packet buffer, as an unsigned char
** block for ogg_packet. */
unsigned char *packet_copy(PacketBuffer *b, const std::uint8_t *bytes, std::uint32_t n) {
  std::uint32_t want = n != 0 ? n : 1; /* an empty packet still gets a real block */
  if (want > b->capacity) {
    b->data = static_cast<std::uint8_t *>(resize_zeroed(b->data, want));
    b->capacity = want;
  }
  if (n != 0) std::memcpy(b->data, bytes, n);
  return b->data;
}

/* Frees a decoder whose synthesis state is cleared or was never made. */
void decoder_free(VorbisDecoder *d) {
  vorbis_comment_clear(&d->comment);
  vorbis_info_clear(&d->info);
  free_block(d->buffer.data);
  free_block(d);
}

/* Hands the three header packets of the section to Tremor. Returns 1, or 0
** when a length runs past the section or a header is refused. */
int read_headers(VorbisDecoder *d, const std::uint8_t *setup, std::uint32_t size) {
  std::uint32_t pos = 0;
  for (int h = 0; h < VOXDB_SETUP_PACKETS; ++h) {
    if (size - pos < VOXDB_SETUP_LENGTH_BYTES) return 0;
    std::uint32_t n = read_u16le(setup + pos);
    pos += VOXDB_SETUP_LENGTH_BYTES;
    if (n > size - pos) return 0;
    ogg_packet op{};
    op.packet = packet_copy(&d->buffer, setup + pos, n);
    op.bytes = n;
    op.b_o_s = h == 0; /* the identification header opens the stream */
    pos += n;
    if (vorbis_synthesis_headerin(&d->info, &d->comment, &op) != 0) return 0;
  }
  return 1;
}

}  // namespace

VorbisDecoder *vorbis_setup(const std::uint8_t *setup, std::uint32_t size,
                            const std::uint8_t *key) {
  if (setup == nullptr) return nullptr;
  auto *d = static_cast<VorbisDecoder *>(alloc_zeroed(sizeof(VorbisDecoder)));
  vorbis_info_init(&d->info);
  vorbis_comment_init(&d->comment);
  if (key != nullptr) {
    std::memcpy(d->key, key, 8);
    d->scrambled = 1;
  }
  if (!read_headers(d, setup, size)) {
    decoder_free(d);
    return nullptr;
  }
  if (vorbis_synthesis_init(&d->dsp, &d->info) != 0) {
    vorbis_dsp_clear(&d->dsp); /* whatever a failed start left behind */
    decoder_free(d);
    return nullptr;
  }
  return d;
}

void vorbis_release(VorbisDecoder *d) {
  if (d == nullptr) return;
  vorbis_dsp_clear(&d->dsp);
  decoder_free(d);
}

int vorbis_decode_payload(VorbisDecoder *d, const std::uint8_t *payload, std::uint32_t length,
                          std::uint32_t skip, std::int16_t *out, std::int32_t total) {
  if (vorbis_synthesis_restart(&d->dsp) != 0) return VORBIS_DECODE_RESTART_FAILED;
  vorbis_block block;
  if (vorbis_block_init(&d->dsp, &block) != 0) return VORBIS_DECODE_BLOCK_FAILED;
  const bool scrambled = d->scrambled != 0;
  if (!scrambled) skip = 0;
  int result = VORBIS_DECODE_OK;
  std::int32_t written = 0;
  /* A kind 8 stream opens with its packet count, which the walk does not need. */
  std::uint32_t pos = scrambled ? 0 : VOXDB_VORBIS_COUNT_BYTES;
  while (pos < length) {
    std::uint32_t n;
    if (scrambled) {
      n = payload[pos];
      pos += VOXDB_VORBIS12_LENGTH_BYTES;
    } else {
      if (length - pos < VOXDB_VORBIS_LENGTH_BYTES) break;
      n = read_u16le(payload + pos);
      pos += VOXDB_VORBIS_LENGTH_BYTES;
    }
    if (n > length - pos) {
      if (scrambled) result = VORBIS_DECODE_TRUNCATED;
      break;
    }
    ogg_packet op{};
    op.packet = packet_copy(&d->buffer, payload + pos, n);
    op.bytes = n;
    pos += n;
    op.e_o_s = pos == length;
    if (scrambled) unscramble_block(op.packet, n, d->key);

    if (vorbis_synthesis(&block, &op) != 0) {
      if (!scrambled) continue; /* kind 8 skips a bad packet */
      result = VORBIS_DECODE_PACKET_FAILED;
      break;
    }
    if (vorbis_synthesis_blockin(&d->dsp, &block) != 0) {
      if (!scrambled) continue;
      result = VORBIS_DECODE_BLOCKIN_FAILED;
      break;
    }
    ogg_int32_t **pcm;
    int avail;
    while ((avail = vorbis_synthesis_pcmout(&d->dsp, &pcm)) > 0) {
      std::int32_t from = 0;
      if (skip > 0) {
        from = skip < static_cast<std::uint32_t>(avail) ? static_cast<std::int32_t>(skip) : avail;
        skip -= static_cast<std::uint32_t>(from);
      }
      std::int32_t copy = avail - from;
      if (copy > total - written) copy = total - written;
      const ogg_int32_t *channel0 = pcm[0] + from;
      for (std::int32_t i = 0; i < copy; ++i) out[written + i] = vorbis_sample_16(channel0[i]);
      written += copy;
      vorbis_synthesis_read(&d->dsp, avail); /* what was not copied is dropped */
    }
  }
  vorbis_block_clear(&block);
  if (result != VORBIS_DECODE_OK || scrambled) return result;
  return written < total ? total - written : VORBIS_DECODE_OK;
}

std::int32_t vorbis_record_open(UnitAudioReader *reader) {
  if (reader == nullptr || reader->voxdb == nullptr) return 0;
  const VoxDb *db = reader->voxdb;
  if (db->setup_data == nullptr || db->setup_size == 0) return 0;
  VorbisDecoder *d = vorbis_setup(db->setup_data, db->setup_size, nullptr);
  if (d == nullptr) return 0;
  reader->decoder = d;
  return 1;
}

std::int32_t vorbis_scrambled_open(UnitAudioReader *reader) {
  if (reader == nullptr || reader->voxdb == nullptr) return 0;
  const VoxDb *db = reader->voxdb;
  if (db->setup_data == nullptr || db->setup_size == 0) return 0;
  std::uint8_t key[8];
  scramble_key_init(key, db->checksum);
  auto *copy = static_cast<std::uint8_t *>(alloc_zeroed(db->setup_size));
  std::memcpy(copy, db->setup_data, db->setup_size);
  unscramble_block(copy, db->setup_size, key);
  VorbisDecoder *d = vorbis_setup(copy, db->setup_size, key);
  free_block(copy);
  if (d == nullptr) return 0;
  reader->decoder = d;
  return 1;
}

void vorbis_codec_close(UnitAudioReader *reader) {
  if (reader == nullptr || reader->decoder == nullptr) return;
  vorbis_release(static_cast<VorbisDecoder *>(reader->decoder));
  reader->decoder = nullptr;
}

Track *vorbis_record_decode(UnitAudioReader *reader, const std::uint8_t *record,
                            std::uint32_t record_size) {
  if (reader == nullptr || reader->decoder == nullptr) return nullptr;
  /* The record's extent is record_size, cut at the end of the mapping; a
  ** record of no bytes cannot even hold its count. */
  std::uint64_t avail = record_size != 0 ? record_extent(reader, record, record_size) : 0;
  UnitRecord unit;
  if (!unit_record_parse(record, avail, &unit)) return nullptr;
  auto *samples = static_cast<std::int16_t *>(alloc_zeroed(2 * static_cast<std::ptrdiff_t>(unit.total)));
  Track *track = nullptr;
  if (vorbis_decode_payload(static_cast<VorbisDecoder *>(reader->decoder),
                            record + unit.header_bytes,
                            static_cast<std::uint32_t>(avail - unit.header_bytes), 0, samples,
                            unit.total) == VORBIS_DECODE_OK)
    track = track_from_pieces(samples, unit.total, unit.ends, unit.count);
  free_block(samples);
  return track;
}

namespace {

int decode_payload(void *decoder, const std::uint8_t *payload, std::uint32_t length,
                   std::uint32_t skip, std::int16_t *out, std::int32_t total) {
  return vorbis_decode_payload(static_cast<VorbisDecoder *>(decoder), payload, length, skip, out,
                               total);
}

}  // namespace

Track *vorbis_scrambled_decode(UnitAudioReader *reader, const std::uint8_t *record,
                               std::uint32_t record_size) {
  return file_unit_decode(reader, record, record_size, decode_payload);
}
