/*
** Files: opening by access bits, record reads, seeks, opening a file that
** must be a regular one, and read-only mapping of a file region.
*/
#ifndef CARADEL_CORE_FILES_H
#define CARADEL_CORE_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* Access bits of open_file; other bits are ignored. */
enum { FILE_WRITE = 1, FILE_READ = 2, FILE_APPEND = 4 };

/* Opens `path` by the mode bits: read and write with 2 and 1 or 2 and 4
** (created when missing); read only with 2 alone; write with 1 (truncated
** or created) or 4 alone (opened or created). Bit 4 then moves the position
** to the end. Returns the open file, or null when it cannot be opened or no
** access bit is set. */
std::FILE *open_file(const char *path, int mode);

/* Reads size*count bytes into buffer. Returns the number of whole records
** read (bytes read / size), or -1 when the read fails. */
std::int64_t read_records(std::FILE *file, void *buffer, std::size_t size, std::size_t count);

/* The next byte (0..255), or -1 at the end of the file or on a failed read. */
int read_byte(std::FILE *file);

/* Moves to `position` bytes from the start; returns the new position, or -1
** when the seek fails. */
std::int64_t seek_to(std::FILE *file, std::int64_t position);

void close_file(std::FILE *file);

/* A read-only mapping of part of a file. */
typedef struct MappedFile {
  const std::uint8_t *data; /* the mapped bytes (offset already applied) */
  int fd;                   /* the open file */
  std::size_t length;       /* mapped length in bytes */
  void *mapping;            /* base of the whole mapping (page aligned) */
  std::size_t mapping_length;
} MappedFile;

/* What open_regular_file returns for a path that names no regular file. */
enum { FILE_NOT_REGULAR = -2 };

/* Opens path read-only (close-on-exec; non-blocking, which a regular file
** ignores) for a reader that must neither block nor take a device: a FIFO,
** device, directory or socket is refused before it is opened, and again on
** the open descriptor, since the path may change in between; a symlink to a
** regular file is a regular file. Returns the descriptor, with the file's
** size in bytes in *size (may be null); -1 when it cannot be opened or
** examined (errno tells why); FILE_NOT_REGULAR. */
int open_regular_file(const char *path, std::int64_t *size);

/* Opens an existing file read-only and maps `length` bytes from `offset`.
** Returns a new MappedFile, or null when any step fails (nothing is left
** open or allocated then). */
MappedFile *map_file_region(const char *path, std::int64_t offset, std::size_t length);

/* Maps `length` bytes from `offset` of the open file fd. Returns a new
** MappedFile that owns fd from then on, or null when mmap fails (fd stays
** the caller's, errno tells why, nothing is allocated). */
MappedFile *map_open_file(int fd, std::int64_t offset, std::size_t length);

/* Unmaps, closes and frees the record. Returns 0. */
int unmap_file_region(MappedFile *mapped);

#endif
