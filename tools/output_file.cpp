/*
** Output files of the tools: output_file_check and output_file_write.
*/
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/* What a file of this mode is, for a message. */
const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string system_error(const std::string &what) { return what + ": " + std::strerror(errno); }

/* Writes all of size bytes to fd. Returns true, or false with errno set. */
bool write_all(int fd, const unsigned char *data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool output_file_check(const std::string &path, std::string *error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true; /* nothing there, or a dangling symlink */
    *error = system_error("cannot examine the output " + path);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  *error = "the output " + path + " is " + kind_of(st.st_mode) +
           ", not a regular file: refusing to replace it";
  return false;
}

bool output_file_write(const std::string &path, const void *data, std::size_t size,
                       std::string *error) {
  if (!output_file_check(path, error)) return false;
  /* O_EXCL: never into a file or link someone left at the new file's name. */
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = system_error("cannot create " + tmp);
    return false;
  }
  int failure = write_all(fd, static_cast<const unsigned char *>(data), size) ? 0 : errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    errno = failure;
    *error = system_error("cannot write " + tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = system_error("cannot rename " + tmp + " to " + path);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}
