/*
** The main of every tool: standard output checked at the start and at the
** end, and no exception leaving the program.
*/
#ifndef CARADEL_TOOLS_TOOL_MAIN_H
#define CARADEL_TOOLS_TOOL_MAIN_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

/* The exit statuses every tool gives. */
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; /* bad input, a failed check or write */
inline constexpr int kExitUsage = 2;   /* bad command line */

/* Runs run(argc, argv) as the program named name and returns its exit
** status, or 1 after one line "NAME: ..." on standard error when:
** - standard output is closed at the start (the first file the tool opened
**   would take its descriptor and receive what it prints), checked before
**   run does anything;
** - run throws (std::bad_alloc is "out of memory");
** - anything written to standard output was lost (a full disk, a closed
**   pipe): "cannot write standard output: REASON". */
inline int tool_main(const char *name, int (*run)(int argc, char **argv), int argc, char **argv) {
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(errno));
    return 1;
  }
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: out of memory\n", name);
    status = 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    status = 1;
  }
  errno = 0;
  bool lost = std::fflush(stdout) != 0;
  int why = errno;
  lost = std::ferror(stdout) != 0 || lost;
  if (std::fclose(stdout) != 0 && !lost) {
    lost = true;
    why = errno;
  }
  if (!lost) return status;
  /* A write that failed before the final flush may have left errno 0. */
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", name,
               std::strerror(why != 0 ? why : EIO));
  return status == 0 ? 1 : status;
}

#endif
