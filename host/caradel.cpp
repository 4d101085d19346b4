/*
** caradel: the command-line face of the reference host. Loads the voice
** plug-in and runs one subcommand on it.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/describe.h"
#include "host/plugin_loader.h"
#include "voice_cy_caradel.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* the voice could not be loaded or used */
constexpr int kExitUsage = 2;   /* bad command line */

struct Options {
  std::string plugin_path;
  std::string voice_dir;
};

const char kUsage[] =
    "usage: caradel [--plugin PATH] COMMAND [ARGS...]\n"
    "\n"
    "The reference host of the Welsh voice plug-in voice_cy_caradel.\n"
    "\n"
    "commands:\n"
    "  info [VOICE_DIR]   register the voice and print its settings and\n"
    "                     feature functions\n"
    "  help [COMMAND]     show help for a command\n"
    "\n"
    "options:\n"
    "  --plugin PATH      the plug-in library to load (default: $CARADEL_PLUGIN,\n"
    "                     else " VOICE_CY_CARADEL_MODULE " beside this program)\n"
    "  --voice DIR        the voice directory (default: $CARADEL_VOICE_DIR, else\n"
    "                     the voice built or installed beside this program)\n"
    "  -h, --help         show this help\n";

const char kInfoUsage[] =
    "usage: caradel info [VOICE_DIR]\n"
    "\n"
    "Loads the plug-in, registers the voice whose data lies below VOICE_DIR\n"
    "(or a voice database file; default: see caradel --help) and prints every setting with\n"
    "its kind and value, newest first as the voice lists them, then the names\n"
    "of its item feature functions. Exits 1 when the voice cannot be loaded.\n";

bool wants_help(const std::vector<std::string> &args) {
  for (const auto &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

int fail(const std::string &message, int code) {
  std::fprintf(stderr, "caradel: %s\n", message.c_str());
  return code;
}

/* Loads the plug-in and registers the voice; on failure prints why. */
struct LoadedVoice {
  LoadedPlugin plugin;
  Voice *voice = nullptr;

  ~LoadedVoice() {
    if (voice != nullptr) plugin.unregister_voice(voice);
    plugin_close(&plugin);
  }

  /* voice_dir empty: the plug-in's own rule for a null directory. */
  bool load(const Options &opts, const std::string &voice_dir, std::string *error) {
    std::string path = opts.plugin_path.empty() ? default_plugin_path() : opts.plugin_path;
    if (!plugin_open(path, &plugin, error)) return false;
    voice = plugin.register_voice(voice_dir.empty() ? nullptr : voice_dir.c_str());
    if (voice == nullptr) {
      *error = "the voice could not be registered from " +
               (voice_dir.empty() ? std::string("the working directory") : voice_dir) +
               " (see the message above; --voice DIR or $CARADEL_VOICE_DIR name the voice)";
      return false;
    }
    return true;
  }
};

void print_features(const char *title, const Features *list) {
  int n = 0;
  std::size_t width = 4;
  for (const FeatureEntry *e = list != nullptr ? list->first : nullptr; e; e = e->next) {
    ++n;
    width = std::max(width, std::strlen(e->name));
  }
  std::printf("%s (%d):\n", title, n);
  int i = 0;
  for (const FeatureEntry *e = list != nullptr ? list->first : nullptr; e; e = e->next)
    std::printf("  %2d  %-*s  %-10s %s\n", ++i, static_cast<int>(width), e->name,
                value_kind(e->value).c_str(), value_display(e->value).c_str());
}

int cmd_info(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kInfoUsage, stdout);
    return kExitOk;
  }
  if (args.size() > 1) return fail("info takes at most one VOICE_DIR\n" + std::string(kInfoUsage), kExitUsage);
  std::string voice_dir = !args.empty() ? args[0] : !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  LoadedVoice lv;
  std::string error;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  std::printf("plug-in: %s\n", lv.plugin.path.c_str());
  std::printf("voice directory: %s\n", voice_dir.empty() ? "(working directory)" : voice_dir.c_str());
  print_features("settings", lv.voice->settings);
  print_features("feature functions", lv.voice->feature_functions);
  return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  Options opts;
  std::vector<std::string> args;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--plugin") {
      if (i + 1 >= argc) return fail("--plugin needs a PATH", kExitUsage);
      opts.plugin_path = argv[++i];
    } else if (a.rfind("--plugin=", 0) == 0) {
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
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[i++];
  for (; i < argc; ++i) args.emplace_back(argv[i]);
  if (command == "info") return cmd_info(opts, args);
  if (command == "help") {
    if (args.empty()) { std::fputs(kUsage, stdout); return kExitOk; }
    if (args[0] == "info") { std::fputs(kInfoUsage, stdout); return kExitOk; }
    return fail("no such command: " + args[0], kExitUsage);
  }
  return fail("no such command: " + command + " (see caradel --help)", kExitUsage);
}
