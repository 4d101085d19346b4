/*
** Files: open_file by access bits, reads and seeks on C streams, the
** regular-file open, and read-only mappings.
*/
#include "core/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/memory.h"

// Opens, reads, seeks and maps files, reporting failure by null or a negative number. open_file
// turns access bits into a stream, which read_records, read_byte, seek_to and close_file work on.
// map_open_file takes over an open descriptor, such as one from open_regular_file, and
// unmap_file_region closes it along with the mapping; map_file_region opens and maps in one call.
// The order of the mode tests matters: read together with write is caught first, so bits 2 and 1
// keep the content that bit 1 alone would truncate.
std::FILE *open_file(const char *path, int mode) {
  if (path == nullptr) return nullptr;
  int flags;
  const char *stdio_mode;
  if ((mode & FILE_READ) && (mode & (FILE_WRITE | FILE_APPEND))) {
    flags = O_RDWR | O_CREAT;
    stdio_mode = "r+b";
  } else if (mode & FILE_READ) {
    flags = O_RDONLY;
    stdio_mode = "rb";
  } else if (mode & FILE_WRITE) {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
    stdio_mode = "wb";
  } else if (mode & FILE_APPEND) {
    flags = O_WRONLY | O_CREAT;
    stdio_mode = "wb"; /* fdopen never truncates */
  } else {
    return nullptr;
  }
  int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE *file = ::fdopen(fd, stdio_mode);
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  // Appending is only a starting position: O_APPEND is not set, so after a seek writes land
  // wherever the position is.
  if ((mode & FILE_APPEND) && std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

std::int64_t read_records(std::FILE *file, void *buffer, std::size_t size, std::size_t count) {
  if (file == nullptr || size == 0) return -1;
  std::size_t got = std::fread(buffer, 1, size * count, file);
  // A short read at the end of the file is no error. With size 4 and 10 bytes left the result is
  // 2, though the last 2 bytes are in buffer as well.
  if (got < size * count && std::ferror(file)) return -1;
  return static_cast<std::int64_t>(got / size);
}

int read_byte(std::FILE *file) {
  if (file == nullptr) return -1;
  int c = std::fgetc(file);
  return c == EOF ? -1 : c;
}

std::int64_t seek_to(std::FILE *file, std::int64_t position) {
  if (file == nullptr || position < 0) return -1;
  if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) return -1;
  return static_cast<std::int64_t>(::ftello(file));
}

void close_file(std::FILE *file) {
  if (file != nullptr) std::fclose(file);
}

int open_regular_file(const char *path, std::int64_t *size) {
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return FILE_NOT_REGULAR;
  /* O_NONBLOCK: should a FIFO take the file's place after the stat, its
  ** open returns at once and the fstat below refuses it. */
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, which the caller reads for the reason.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return FILE_NOT_REGULAR;
  }
  if (size != nullptr) *size = static_cast<std::int64_t>(st.st_size);
  return fd;
}

MappedFile *map_open_file(int fd, std::int64_t offset, std::size_t length) {
  if (fd < 0 || offset < 0 || length == 0) {
    errno = EINVAL;
    return nullptr;
  }
  /* mmap wants a page-aligned offset: map from the page start and point
  ** past the slack. */
  long page = ::sysconf(_SC_PAGESIZE);
  // With 4096-byte pages, offset 5000 gives base 4096 and slack 904; a length of 100 then maps
  // 1004 bytes, and data points 904 bytes in.
  std::int64_t base = offset - offset % page;
  std::size_t slack = static_cast<std::size_t>(offset - base);
  void *map = ::mmap(nullptr, length + slack, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(base));
  if (map == MAP_FAILED) return nullptr;
  auto *mapped = static_cast<MappedFile *>(alloc_zeroed(sizeof(MappedFile)));
  mapped->data = static_cast<const std::uint8_t *>(map) + slack;
  mapped->fd = fd;
  mapped->length = length;
  mapped->mapping = map;
  mapped->mapping_length = length + slack;
  return mapped;
}

MappedFile *map_file_region(const char *path, std::int64_t offset, std::size_t length) {
  if (path == nullptr || offset < 0 || length == 0) return nullptr;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  MappedFile *mapped = map_open_file(fd, offset, length);
  // The descriptor changes owner only on success, so a failed mapping leaves it to be closed here.
  if (mapped == nullptr) ::close(fd);
  return mapped;
}

int unmap_file_region(MappedFile *mapped) {
  if (mapped == nullptr) return 0;
  ::munmap(mapped->mapping, mapped->mapping_length);
  ::close(mapped->fd);
  // Freed last, because the two calls above read their arguments from the record.
  free_block(mapped);
  return 0;
}
