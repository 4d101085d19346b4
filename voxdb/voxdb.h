/*
** voxdb/ is the voice database: its layout (format.h), loading, unit audio
** of every codec kind, the diphone graph and the costs. It may use core/
** only.
**
** The voice database: locating the file below the voice directory, opening
** and checking it, mapping it read-only, and the diphone index lookup.
*/
#ifndef CARADEL_VOXDB_VOXDB_H
#define CARADEL_VOXDB_VOXDB_H

#include <cstdint>

#include "voice_cy_caradel.h"

/* Opens the database for the voice whose "name" and "checksum" (and optional
** "voxdbname") are in settings. On success stores "sample_rate" and
** "diphonedb" in settings and returns the DiphoneDb the value owns; on
** failure stores nothing, may write one message, and returns null. */
DiphoneDb *load_diphonedb(Features *settings, const char *voice_dir);

/* "DIR/DBNAME/CHECKSUM/DBNAME22v" in a new block, or null when the settings
** lack a database name or checksum. */
char *voxdb_path(const Features *settings, const char *dir);

/* Opens, checks and maps the database file at path. Returns a new VoxDb, or
** null (printing nothing) when the file cannot be opened, is not a voice
** database, has a section past its end, cannot be mapped or has an unknown
** codec kind. */
VoxDb *voxdb_open(const char *path);

/* Releases a VoxDb and its mapping; null does nothing. */
void voxdb_close(VoxDb *db);

/* Position of the index record named name, or -1. */
std::int32_t diphonedb_find(const DiphoneDb *db, const char *name);

/* Releases a DiphoneDb and its VoxDb; null does nothing. The registry
** delete of "diphonedb". */
void diphonedb_free(DiphoneDb *db);

/* True when path names an existing directory. */
int is_directory(const char *path);

#endif
