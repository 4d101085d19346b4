/*
** Unit audio: the codec slot table, the reader release, unscrambling, and
** the raw-sample codec (kind 2), which decodes straight from the mapping.
*/
#include "voxdb/unit_audio.h"

#include "core/files.h"
#include "core/memory.h"
#include "voxdb/bytes.h"
#include "voxdb/record.h"
#include "voxdb/track.h"

int codec_slots_for_kind(std::int32_t kind, CodecSlots *out) {
  switch (kind) {
    case VOXDB_PCM16: *out = CodecSlots{nullptr, nullptr, pcm16_decode}; return 1;
    default: return 0;
  }
}

void unit_audio_reader_free(UnitAudioReader *reader) {
  if (reader == nullptr) return;
  if (reader->voxdb != nullptr && reader->voxdb->codec_close != nullptr)
    reader->voxdb->codec_close(reader);
  close_file(reader->file);
  free_block(reader);
}

void unscramble_block(std::uint8_t *block, std::uint32_t len, std::uint8_t key[8]) {
  std::uint32_t r = len > 4 ? len % 4 : 0;
  for (std::uint32_t k = 0; k < 4; ++k) key[4 + k] = k < r ? block[len - r + k] : 0;
  for (std::uint32_t i = 0; i + r < len; ++i) block[i] ^= key[i % 8];
}

Track *pcm16_decode(UnitAudioReader *reader, const std::uint8_t *record, std::uint32_t record_size) {
  UnitRecord unit;
  std::uint64_t avail = record_extent(reader, record, record_size);
  if (!unit_record_parse(record, avail, &unit)) return nullptr;
  std::uint64_t need = unit.header_bytes + 2 * static_cast<std::uint64_t>(unit.total);
  if (need > avail) return nullptr;
  /* The samples lie unaligned in the mapping: copy them out once. */
  auto *samples = static_cast<std::int16_t *>(alloc_zeroed(2 * static_cast<std::ptrdiff_t>(unit.total)));
  const std::uint8_t *p = record + unit.header_bytes;
  for (std::int32_t i = 0; i < unit.total; ++i) samples[i] = read_i16le(p + 2 * i);
  Track *track = track_from_pieces(samples, unit.total, unit.ends, unit.count);
  free_block(samples);
  return track;
}
