/*
** Unit audio: the codec slot table, the reader release, unscrambling, the
** raw-sample codec (kind 2) and the payload read shared by kinds 12 and 14.
*/
#include "voxdb/unit_audio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/diag.h"
#include "core/files.h"
#include "core/memory.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"
#include "voxdb/record.h"
#include "voxdb/silk.h"
#include "voxdb/track.h"
#include "voxdb/vorbis.h"

// Turns a unit's database record into a Track of 16-bit samples, using the codec the database was
// opened with. voxdb_open takes the three slots from the table here and stores them in the VoxDb.
// Raw samples are copied straight out of the mapping, while the kinds that use file_unit_decode
// read their payload from the reader's own file and pass it to a decode callback. A reader must be
// released before its VoxDb, because the release calls the close slot through it.
int codec_slots_for_kind(std::int32_t kind, CodecSlots *out) {
  switch (kind) {
    case VOXDB_PCM16: *out = CodecSlots{nullptr, nullptr, pcm16_decode}; return 1;
    case VOXDB_VORBIS:
      *out = CodecSlots{vorbis_record_open, vorbis_codec_close, vorbis_record_decode};
      return 1;
    case VOXDB_VORBIS_SCRAMBLED:
      *out = CodecSlots{vorbis_scrambled_open, vorbis_codec_close, vorbis_scrambled_decode};
      return 1;
    case VOXDB_SILK_SCRAMBLED:
      *out = CodecSlots{silk_codec_open, silk_codec_close, silk_codec_decode};
      return 1;
    default: return 0;
  }
}

void unit_audio_reader_free(UnitAudioReader *reader) {
  if (reader == nullptr) return;
  // The close slot runs while the reader is still whole, since it finds the decoder through it.
  if (reader->voxdb != nullptr && reader->voxdb->codec_close != nullptr)
    reader->voxdb->codec_close(reader);
  close_file(reader->file);
  free_block(reader);
}

void scramble_key_init(std::uint8_t key[8], std::uint32_t checksum) {
  // Checksum 0x11223344 gives key bytes 44 33 22 11.
  for (int k = 0; k < 4; ++k) key[k] = static_cast<std::uint8_t>(checksum >> (8 * k));
  for (int k = 4; k < 8; ++k) key[k] = 0;
}

void unscramble_block(std::uint8_t *block, std::uint32_t len, std::uint8_t key[8]) {
  // The last len % 4 bytes stay unscrambled and feed the key. With len 10, r is 2: bytes 8 and 9
  // become key[4] and key[5], key[6] and key[7] become 0, and bytes 0..7 are XORed. A block of 4
  // bytes or fewer has no tail and is XORed whole.
  std::uint32_t r = len > 4 ? len % 4 : 0;
  for (std::uint32_t k = 0; k < 4; ++k) key[4 + k] = k < r ? block[len - r + k] : 0;
  for (std::uint32_t i = 0; i + r < len; ++i) block[i] ^= key[i % 8];
}

Track *pcm16_decode(UnitAudioReader *reader, const std::uint8_t *record, std::uint32_t record_size) {
  UnitRecord unit;
  std::uint64_t avail = record_extent(reader, record, record_size);
  if (!unit_record_parse(record, avail, &unit)) return nullptr;
  // Computed in 64 bits so a large total cannot wrap and slip past the check that guards the copy
  // loop.
  std::uint64_t need =
      unit.header_bytes + VOXDB_PCM16_SAMPLE_BYTES * static_cast<std::uint64_t>(unit.total);
  if (need > avail) return nullptr;
  /* The samples lie unaligned in the mapping: copy them out once. */
  auto *samples = static_cast<std::int16_t *>(alloc_zeroed(2 * static_cast<std::ptrdiff_t>(unit.total)));
  const std::uint8_t *p = record + unit.header_bytes;
  for (std::int32_t i = 0; i < unit.total; ++i)
    samples[i] = read_i16le(p + VOXDB_PCM16_SAMPLE_BYTES * i);
  Track *track = track_from_pieces(samples, unit.total, unit.ends, unit.count);
  free_block(samples);
  return track;
}

namespace {

void report_read_failure(void) {
  /* A read that stops at the end of the file leaves errno alone. */
  const char *why = errno != 0 ? std::strerror(errno) : "payload runs past the end of the file";
  log_error("**Error: voxdb read: `%s'\n", why);
}

}  // namespace

std::uint8_t *unit_payload_read(std::FILE *file, std::uint32_t offset, std::uint32_t size) {
  // Cleared so that a stale error is not reported when the range check or a short read fails
  // without setting errno.
  errno = 0;
  if (file == nullptr) {
    errno = EBADF;
    report_read_failure();
    return nullptr;
  }
  /* payload_size comes from the record: check it against the file before a
  ** block of that size is allocated. */
  struct stat st;
  // The sum is 64-bit: offset 0xFFFFFFF0 plus size 0x20 gives 0x100000010, not a wrapped 0x10 that
  // would pass.
  if (::fstat(::fileno(file), &st) != 0 ||
      std::uint64_t{offset} + size > static_cast<std::uint64_t>(st.st_size)) {
    report_read_failure();
    return nullptr;
  }
  auto *payload = static_cast<std::uint8_t *>(alloc_zeroed(size));
  if (seek_to(file, offset) != offset ||
      read_records(file, payload, 1, size) != static_cast<std::int64_t>(size)) {
    // Reported before the block is freed, while errno still belongs to the failed read.
    report_read_failure();
    free_block(payload);
    return nullptr;
  }
  return payload;
}

Track *file_unit_decode(UnitAudioReader *reader, const std::uint8_t *record,
                        std::uint32_t record_size, PayloadDecodeFn decode) {
  if (reader == nullptr || reader->decoder == nullptr) return nullptr;
  FileUnitRecord rec;
  if (!file_record_parse(record, record_extent(reader, record, record_size), &rec)) return nullptr;
  std::uint8_t *payload = unit_payload_read(reader->file, rec.payload_offset, rec.payload_size);
  if (payload == nullptr) return nullptr;
  const UnitRecord &unit = rec.unit;
  // Zeroed because a decode may succeed with fewer than total samples; the rest then stays silent.
  auto *samples = static_cast<std::int16_t *>(alloc_zeroed(2 * static_cast<std::ptrdiff_t>(unit.total)));
  Track *track = nullptr;
  if (decode(reader->decoder, payload, rec.payload_size, rec.skip, samples, unit.total) == 0)
    track = track_from_pieces(samples, unit.total, unit.ends, unit.count);
  free_block(payload);
  free_block(samples);
  return track;
}
