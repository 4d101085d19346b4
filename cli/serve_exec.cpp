/*
** caradel serve in caradel: runs caradel-serve, the same tool with the HTTP
** server built in, from caradel's own directory, with the same options
** and arguments. Keeping HTTP (and the TLS libraries it brings) out of
** caradel keeps the start-up of every other command short.
*/
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

/* caradel-serve beside this program; empty when this program's own path
** cannot be read. */
std::string server_program(void) {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf - 1) return "";
  std::string self(buf, static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  return self.substr(0, slash + 1) + "caradel-serve";
}

}  // namespace

int cmd_serve(const CliOptions &opts, const Args &args) {
  const std::string program = server_program();
  if (program.empty()) return fail("serve: cannot find this program's directory", kExitFailure);
  std::vector<std::string> words = {program};
  if (!opts.plugin_path.empty()) words.insert(words.end(), {"--plugin", opts.plugin_path});
  if (!opts.voice_dir.empty()) words.insert(words.end(), {"--voice", opts.voice_dir});
  words.push_back("serve");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  /* Only a failed exec comes back. */
  return fail("serve: cannot run " + program + ": " + std::strerror(errno), kExitFailure);
}
