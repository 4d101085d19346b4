/*
** caradel's standard streams: closed ones found at the start and held on
** /dev/null (so that no file the run opens lands on them), standard input
** read with its errors, standard output's failures reported, and what is
** echoed to a terminal made harmless.
*/
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {

bool stdin_closed = false, stdout_closed = false;
int stdout_errno = 0; /* of the first failed write seen */

/* Holds a closed descriptor on /dev/null; true when it was closed. */
bool hold_if_closed(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int opened = ::open("/dev/null", flags);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
  return true;
}

}  // namespace

void guard_standard_streams() {
  stdin_closed = hold_if_closed(STDIN_FILENO, O_RDONLY);
  stdout_closed = hold_if_closed(STDOUT_FILENO, O_WRONLY);
  hold_if_closed(STDERR_FILENO, O_WRONLY);
}

bool read_standard_input(std::string *out, std::string *error) {
  out->clear();
  if (stdin_closed) {
    *error = "cannot read standard input: it is closed";
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      out->append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
  }
}

int need_standard_output() {
  return stdout_closed ? fail("cannot write standard output: it is closed", kExitFailure) : kExitOk;
}

bool standard_output_failed() {
  if (std::ferror(stdout) == 0) return false;
  if (stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
  return true;
}

int finish_standard_output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || standard_output_failed()) {
    if (stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
    fail(std::string("cannot write standard output: ") + std::strerror(stdout_errno), kExitFailure);
    return status == kExitOk ? kExitFailure : status;
  }
  return status;
}

std::string printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    /* C1 controls are 0xC2 0x80..0x9F in UTF-8. */
    const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c1 ? static_cast<unsigned char>(utf8[++i]) : c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
