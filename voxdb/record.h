/*
** The common head of every unit audio record: the piece count and the piece
** ends, checked against the bytes that are known to be readable.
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

#endif
