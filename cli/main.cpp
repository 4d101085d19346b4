/*
** caradel: the command-line face of the reference engine. Reads the
** options before the command and runs the command from the table in
** cli/commands.h.
*/
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/commands.h"

namespace {

// Reads the options up to the first argument without a leading dash, which names the command;
// everything after it goes to that command untouched. So --voice counts here only before the
// command's name. Help is answered before the command runs, and needs no voice. The status is
// returned rather than exited with, so that main can still flush and check the output.
int run(int argc, char **argv) {
  CliOptions opts;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      if (int status = need_standard_output(); status != kExitOk) return status;
      print_overview(stdout);
      return kExitOk;
    }
    if (a == "--plugin") {
      if (i + 1 >= argc) return fail("--plugin needs a PATH", kExitUsage);
      opts.plugin_path = argv[++i];
    } else if (a.rfind("--plugin=", 0) == 0) {
      // 9 is the length of "--plugin="; an empty value leaves the path empty, which means the
      // engine's search.
      opts.plugin_path = a.substr(9);
    } else if (a == "--voice") {
      if (i + 1 >= argc) return fail("--voice needs a DIR", kExitUsage);
      opts.voice_dir = argv[++i];
    } else if (a.rfind("--voice=", 0) == 0) {
      opts.voice_dir = a.substr(8);
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a + " (see caradel --help)", kExitUsage);
    } else {
      break;
    }
  }
  if (i >= argc) {
    // Without a command the list is an error message, so it goes to stderr.
    print_overview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[i++];
  const Command *command = find_command(name);
  if (command == nullptr) return fail("no such command: " + name + " (see caradel --help)", kExitUsage);
  const Args args(argv + i, argv + argc);
  if (wants_help(args)) {
    if (int status = need_standard_output(); status != kExitOk) return status;
    std::fputs(command->usage, stdout);
    return kExitOk;
  }
  return command->run(opts, args);
}

}  // namespace

int main(int argc, char **argv) {
  // Must come before anything opens a file, which could otherwise land on a closed stream's
  // descriptor.
  guard_standard_streams();
  try {
    // Output is buffered, so a full disk may show only at this flush, after the command has
    // returned kExitOk.
    return finish_standard_output(run(argc, argv));
  } catch (const std::bad_alloc &) {
    return fail("out of memory", kExitFailure);
  } catch (const std::exception &e) {
    return fail(std::string("internal error: ") + e.what(), kExitFailure);
  }
}
