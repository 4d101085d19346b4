/*
** The reference host's side of the voice database: the unit tables it
** reads (sections A, D, E, F and the index's unit runs) and the unit audio
** reader it drives through the database's codec slots.
*/
#ifndef CARADEL_ENGINE_UNIT_READER_H
#define CARADEL_ENGINE_UNIT_READER_H

#include <cstddef>
#include <cstdint>

#include "voice_cy_caradel.h"

/* A checked view of a loaded database's host tables. */
typedef struct UnitTables {
  const DiphoneDb *db;
  std::uint32_t unit_count;
  std::uint32_t diphone_count;
  std::uint32_t unit_stride, phone_stride, join_stride; /* record sizes, bytes */
  const char *strings;         /* the string pool in section A */
  std::uint32_t strings_size;  /* bytes */
  std::uint32_t g_size;        /* bytes of section G */
} UnitTables;

/* Checks the host tables of db against the sizes in the file's header (read
** from db->voxdb->path) and fills *out. Returns 1, or 0 with a message in
** error (errlen bytes, may be null) when the tables are missing, of another
** version or inconsistent; the accessors below then must not be used. */
int unit_tables_open(const DiphoneDb *db, UnitTables *out, char *error, std::size_t errlen);

/* Index position of the diphone named name (e.g. "ah-b"), or -1. */
std::int32_t unit_tables_find_diphone(const UnitTables *t, const char *name);

/* The units of the diphone at index position `diphone`: ids first ..
** first + count - 1. Returns 1, or 0 when the position is out of range. */
int unit_tables_diphone_units(const UnitTables *t, std::uint32_t diphone, std::uint32_t *first,
                              std::uint32_t *count);

/* The unit's audio record in the mapping and its size in bytes, the unit's
** length in samples (may be null) and its diphone's index position (may be
** null). Returns 1, or 0 for an unknown unit id. */
int unit_tables_audio(const UnitTables *t, std::uint32_t unit, const std::uint8_t **record,
                      std::uint32_t *size, std::uint32_t *samples, std::uint32_t *diphone);

/* The boundary between the unit's two phones in *boundary: samples from the
** unit's start, at most its length (records without the field give half
** the length). Returns 1, or 0 for an unknown unit id. */
int unit_tables_boundary(const UnitTables *t, std::uint32_t unit, std::uint32_t *boundary);

/* Fills the unit's left and right phone records (either may be null); the
** texts point into the mapping and live as long as the database. Returns 1,
** or 0 for an unknown unit id. */
int unit_tables_phones(const UnitTables *t, std::uint32_t unit, PhoneContext *left,
                       PhoneContext *right);

/* Fills the join frames at the unit's start and end (either may be null).
** Returns 1, or 0 for an unknown unit id. */
int unit_tables_joins(const UnitTables *t, std::uint32_t unit, JoinFrame *start, JoinFrame *end);

/* A unit audio reader for db: a zeroed record from the process heap with
** its database, its own open file of the database and, when the codec has
** one, the decoder that codec_open sets. Returns null when the file cannot
** be opened or codec_open refuses; nothing is left open then. */
UnitAudioReader *unit_reader_open(const DiphoneDb *db);

/* The unit's samples as a new Track (release with host_track_free), or
** null for an unknown unit or when the codec cannot decode it. */
Track *unit_reader_decode(UnitAudioReader *reader, const UnitTables *t, std::uint32_t unit);

/* Releases a reader as the plug-in does: codec_close when the slot is set,
** then the file, then the record. Null does nothing. */
void unit_reader_free(UnitAudioReader *reader);

/* Frees a Track the plug-in made: every frame, both arrays, the record. */
void host_track_free(Track *track);

#endif
