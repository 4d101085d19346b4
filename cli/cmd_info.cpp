/*
** caradel info: the voice's settings and feature functions.
*/
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"

// Opens the engine for one voice and prints its plug-in path, its voice directory and two tables,
// both laid out by print_rows. The arguments and standard output are checked before the engine is
// opened, so a bad command line is refused without loading a voice.
const char kInfoUsage[] =
    "usage: caradel info [VOICE_DIR]\n"
    "\n"
    "Loads the plug-in, registers the voice whose data lies below VOICE_DIR\n"
    "(or a voice database file; default: see caradel --help) and prints every setting with\n"
    "its kind and value, newest first as the voice lists them, then the names\n"
    "of its item feature functions. Exits 1 when the voice cannot be loaded.\n";

namespace {

void print_rows(const char *title, const std::vector<EngineSetting> &rows) {
  // The minimum of 4 holds the kind column in place when names are short or there are no rows:
  // names of 3 and 9 bytes give a width of 9, names of 1 and 2 bytes give 4.
  std::size_t width = 4;
  for (const EngineSetting &r : rows) width = std::max(width, r.name.size());
  std::printf("%s (%zu):\n", title, rows.size());
  int i = 0;
  for (const EngineSetting &r : rows)
    std::printf("  %2d  %-*s  %-10s %s\n", ++i, static_cast<int>(width), r.name.c_str(), r.kind.c_str(),
                r.value.c_str());
}

}  // namespace

int cmd_info(const CliOptions &opts, const Args &args) {
  if (args.size() > 1) return fail("info takes at most one VOICE_DIR\n" + std::string(kInfoUsage), kExitUsage);
  if (int status = need_standard_output(); status != kExitOk) return status;
  // An argument replaces opts.voice_dir for this run, even when it is an empty string.
  EngineHandle engine = open_engine(opts, !args.empty() ? args[0] : opts.voice_dir);
  if (engine == nullptr) return kExitFailure;
  const std::string &dir = engine_voice_dir(engine.get());
  std::printf("plug-in: %s\n", engine_plugin_path(engine.get()).c_str());
  std::printf("voice directory: %s\n", dir.empty() ? "(working directory)" : dir.c_str());
  print_rows("settings", engine_settings(engine.get()));
  print_rows("feature functions", engine_feature_functions(engine.get()));
  return kExitOk;
}
