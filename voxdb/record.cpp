/*
** The common head of unit audio records, and the payload fields of the
** records of the file codecs.
*/
#include "voxdb/record.h"

#include <cstdint>

#include "core/files.h"
#include "voxdb/bytes.h"
#include "voxdb/format.h"

// Bounds the bytes readable from a unit record and parses the record within such a bound.
// record_extent yields a limit of the kind the parsers take as avail, and file_record_parse starts
// with unit_record_parse, whose header_bytes tells it where the payload fields begin. Both parsers
// write to out only on success.
std::uint64_t record_extent(const UnitAudioReader *reader, const std::uint8_t *record,
                            std::uint32_t record_size) {
  const MappedFile *map =
      reader != nullptr && reader->voxdb != nullptr ? reader->voxdb->mapping : nullptr;
  if (map != nullptr) {
    auto at = reinterpret_cast<std::uintptr_t>(record);
    auto lo = reinterpret_cast<std::uintptr_t>(map->data);
    if (at >= lo && at < lo + map->length) {
      // At least 1 here. With 100 bytes left in the mapping, a record_size of 40 gives 40, while 0
      // or 300 gives 100.
      std::uint64_t left = lo + map->length - at;
      return record_size != 0 && record_size < left ? record_size : left;
    }
  }
  return record_size;
}

int unit_record_parse(const std::uint8_t *record, std::uint64_t avail, UnitRecord *out) {
  if (record == nullptr || avail < VOXDB_AUDIO_OFF_ENDS) return 0;
  std::int32_t count = read_u16le(record + VOXDB_AUDIO_OFF_COUNT);
  std::uint32_t header =
      VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * static_cast<std::uint32_t>(count);
  if (header > avail) return 0;
  std::int32_t last = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t end = read_u16le(record + VOXDB_AUDIO_OFF_ENDS + VOXDB_AUDIO_END_BYTES * k);
    // Equal ends pass as an empty piece: 100, 100, 250 makes three pieces and a total of 250.
    if (end < last) return 0;
    last = end;
  }
  out->count = count;
  out->ends = record + VOXDB_AUDIO_OFF_ENDS;
  out->total = last;
  out->header_bytes = header;
  return 1;
}

int file_record_parse(const std::uint8_t *record, std::uint64_t avail, FileUnitRecord *out) {
  UnitRecord unit;
  if (!unit_record_parse(record, avail, &unit)) return 0;
  // Cannot wrap, as unit_record_parse refuses a header longer than avail.
  if (avail - unit.header_bytes < VOXDB_FILE_FIELDS_BYTES) return 0;
  const std::uint8_t *p = record + unit.header_bytes;
  out->unit = unit;
  out->skip = read_u16le(p + VOXDB_FILE_OFF_SKIP);
  out->payload_offset = read_u32le(p + VOXDB_FILE_OFF_PAYLOAD);
  out->payload_size = read_u32le(p + VOXDB_FILE_OFF_PAYLOAD_SIZE);
  return 1;
}
