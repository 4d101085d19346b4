/*
** voxdb/ is the voice database: its layout (format.h), loading, unit audio
** of every codec kind, the diphone graph and the costs. It may use core/
** only.
**
** The voice database: locating the file below the voice directory, opening
** and checking it, mapping it read-only, and the diphone index lookup.
**
** A registered voice keeps its database mapped. Replace a database by
** writing a new file and renaming it over the old one, never by rewriting
** or truncating it in place: a running reader that touches a page cut off
** by truncation dies of SIGBUS, and one rewritten under it reads a mix of
** two files. The rename leaves the old file whole for those who map it.
*/
#ifndef CARADEL_VOXDB_VOXDB_H
#define CARADEL_VOXDB_VOXDB_H

#include <cstddef>
#include <cstdint>

#include "voice_cy_caradel.h"

/* Opens the database for the voice whose "name" and "checksum" (and optional
** "voxdbname") are in settings. On success stores "sample_rate" and
** "diphonedb" in settings and returns the DiphoneDb the value owns. On
** failure stores nothing, returns null and writes two lines to standard
** error: "**Error: cannot open or incorrect file `PATH'" (or, for a file
** without one of the index and sections D to G, "**Error: file `PATH' lacks
** needed features"), then "**Error: " and the check that failed. */
DiphoneDb *load_diphonedb(Features *settings, const char *voice_dir);

/* "DIR/DBNAME/CHECKSUM/DBNAME22v" in a new block, or null when the settings
** lack a database name or checksum. */
char *voxdb_path(const Features *settings, const char *dir);

/* Opens, checks and maps the database file at path. Returns a new VoxDb, or
** null when the path names no regular file (a FIFO, device or directory is
** refused before it is opened), the file cannot be opened or read, is not a
** voice database, has an unknown codec kind or a section past its end, or
** cannot be mapped; the reason, one line without its line end, is then
** written to reason (reason_bytes bytes; may be null). Prints nothing. */
VoxDb *voxdb_open(const char *path, char *reason, std::size_t reason_bytes);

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
