/*
** The common head of every unit audio record (the piece count and the piece
** ends) and the payload fields of the file codecs, checked against the bytes
** that are known to be readable.
*/
#ifndef CARADEL_VOXDB_RECORD_H
#define CARADEL_VOXDB_RECORD_H

#include <cstdint>

#include "voice_cy_caradel.h"

typedef struct UnitRecord {
  std::int32_t count;          /* pieces */
  const std::uint8_t *ends;    /* count little-endian 16-bit piece ends */
  std::int32_t total;          /* unit length in samples: the last end, 0 without pieces */
  std::uint32_t header_bytes;  /* 2 + 2 * count: where the codec's part begins */
} UnitRecord;

/* Bytes readable from record: up to the end of the reader's mapping when the
** record lies inside it, and no more than record_size when that is given
** (non-zero); record_size alone for a record outside the mapping. */
std::uint64_t record_extent(const UnitAudioReader *reader, const std::uint8_t *record,
                            std::uint32_t record_size);

/* Reads count and ends from a record of avail readable bytes. Returns 1, or 0
** when they run past avail or the ends decrease. */
int unit_record_parse(const std::uint8_t *record, std::uint64_t avail, UnitRecord *out);

/* A record of kinds 12 and 14: the head, then where the payload lies. */
typedef struct FileUnitRecord {
  UnitRecord unit;
  std::uint32_t skip;           /* decoded samples to drop before the unit */
  std::uint32_t payload_offset; /* bytes from the start of the file */
  std::uint32_t payload_size;   /* bytes */
} FileUnitRecord;

/* Reads a kind 12 or 14 record of avail readable bytes. Returns 1, or 0 when
** its fields run past avail or its ends decrease. */
int file_record_parse(const std::uint8_t *record, std::uint64_t avail, FileUnitRecord *out);

#endif
