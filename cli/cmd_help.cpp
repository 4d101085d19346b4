/*
** caradel help: the command list, or one command's help.
*/
#include <cstdio>

#include "cli/commands.h"

// Prints the general overview to standard output or, given a name, the usage text held by the
// command that find_command returns for it; an unknown name is a usage error, and arguments after
// the first are ignored.
const char kHelpUsage[] =
    "usage: caradel help [COMMAND]\n"
    "\n"
    "Prints the list of commands and options, or the help of COMMAND (the same\n"
    "as caradel COMMAND --help).\n";

int cmd_help(const CliOptions &, const Args &args) {
  if (int status = need_standard_output(); status != kExitOk) return status;
  if (args.empty()) {
    print_overview(stdout);
    return kExitOk;
  }
  const Command *command = find_command(args[0]);
  if (command == nullptr) return fail("no such command: " + args[0], kExitUsage);
  std::fputs(command->usage, stdout);
  return kExitOk;
}
