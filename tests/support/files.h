/*
** Files and commands in tests: a file's bytes, and a shell command line run
** with what it prints collected.
*/
#ifndef CARADEL_TESTS_FILES_H
#define CARADEL_TESTS_FILES_H

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

/* The whole file, byte for byte; "" when it cannot be read. */
inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CommandResult {
  int status = -1;    /* exit status, or -1 when it did not exit normally */
  std::string output; /* standard output and standard error together */
};

/* Runs a shell command line and collects what it prints. */
inline CommandResult run_command(const std::string &command) {
  CommandResult r;
  std::FILE *p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

#endif
