/*
** caradel-voxdb: builds voice database files from a manifest, writes the
** development voice, and lists and validates a database file.
*/
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gen/voice_identity.h"
#include "tools/devvoice.h"
#include "tools/manifest.h"
#include "tools/phoneset_file.h"
#include "tools/tool_main.h"
#include "tools/voxdb_check.h"
#include "tools/voxdb_writer.h"

#ifndef CARADEL_PHONESET_PATH
// The build may define its own path. It must be a string literal, because the help texts join it
// to their neighbouring literals. This default is relative, so it is resolved from the folder the
// tool is run in.
#define CARADEL_PHONESET_PATH "data/phoneset.txt"
#endif

namespace {

/* Problems printed for an invalid database before the rest are counted. */
constexpr std::size_t kMaxProblemsShown = 50;

const char kUsage[] =
    "usage: caradel-voxdb COMMAND [OPTIONS] [ARGS]\n"
    "\n"
    "Builds and checks voice database files of the voice plug-in voice_cy_caradel.\n"
    "\n"
    "commands:\n"
    "  build [OPTIONS] MANIFEST -o FILE   build a database from a manifest\n"
    "  devvoice -o VOICE_DIR [OPTIONS]    write the development voice\n"
    "  info FILE                          list and validate a database\n"
    "\n"
    "COMMAND --help shows the options of a command.\n";

// The placeholders are filled in by print_usage, not by printf, so a lone percent sign in this
// text would print as it stands.
const char kBuildUsage[] =
    "usage: caradel-voxdb build [OPTIONS] MANIFEST -o FILE\n"
    "\n"
    "Builds the database FILE from the units listed in MANIFEST, one a line:\n"
    "\n"
    "  DIPHONE AUDIO END... [KEY=VALUE...]\n"
    "\n"
    "  DIPHONE  left and right phone joined by '-', e.g. ah-b\n"
    "  AUDIO    a .wav file (16-bit mono PCM at the database rate) or a .raw/.pcm\n"
    "           file (16-bit little-endian mono), relative to the manifest's folder\n"
    "  END...   the end of each piece in samples; the last is the unit length\n"
    "  KEY      word_class, endtone or label, stored for both phones; boundary,\n"
    "           the sample where the left phone ends (default: half the unit)\n"
    "\n"
    "Lines starting with '#' are comments. Several lines may name one diphone.\n"
    "\n"
    "options:\n"
    "  --codec K       2 raw (default), 8 Vorbis, 12 scrambled Vorbis,\n"
    "                  14 scrambled stand-in SILK\n"
    "  --rate HZ       sample rate, 8000..48000 (default %3$s)\n"
    "  --name NAME     database name (default %1$s)\n"
    "  --checksum N    32-bit database checksum (default %2$s)\n"
    "  --quality Q     Vorbis quality -0.1..1.0 (default: 0.5; for kind 12 the\n"
    "                  highest of 0.5, 0.3, 0.1, -0.1 whose packets fit 255 bytes)\n"
    "  --phoneset FILE phone names and features (default " CARADEL_PHONESET_PATH ")\n"
    "  -o FILE         the database to write\n";

const char kDevvoiceUsage[] =
    "usage: caradel-voxdb devvoice -o VOICE_DIR [OPTIONS]\n"
    "\n"
    "Writes the development voice: one synthetic two-piece unit for every\n"
    "ordered pair of phones of the phoneset, at %3$s Hz, as\n"
    "VOICE_DIR/%1$s/%2$s/%1$s22v.\n"
    "\n"
    "options:\n"
    "  --codec K       2 (default), 8, 12 or 14\n"
    "  --quality Q     Vorbis quality, as for build\n"
    "  --phoneset FILE (default " CARADEL_PHONESET_PATH ")\n"
    "  --phones LIST   only these phones of the phoneset, comma-separated\n"
    "                  (a small voice, e.g. for fuzz seeds)\n"
    "  -o VOICE_DIR    the voice directory (created when missing)\n";

const char kInfoUsage[] =
    "usage: caradel-voxdb info FILE\n"
    "\n"
    "Prints the header, the section table and the diphone index of the database\n"
    "FILE, then validates every table, record, payload and packet, and decodes\n"
    "every unit with the plug-in's codecs. Exits 0 when the file is valid, 1 with\n"
    "the problems on standard error when not.\n";

/* Prints a help text; %1$s in it is the voice name, %2$s the checksum, %3$s
** the sample rate. */
void print_usage(std::FILE *to, const char *usage) {
  // A copy is edited because the help texts are constants.
  std::string text(usage);
  // Kept in a named string because the list below holds only a pointer to its characters, which
  // must stay valid for the whole loop.
  const std::string rate = std::to_string(kVoiceSampleRate);
  // Each key is four characters long, which is the 4 passed to replace. The inner loop repeats
  // until the key is gone, since a text may use it twice, as the devvoice path does with the name.
  // The search restarts at the front each time, so a value must not contain its own key.
  for (auto [key, value] : {std::pair{"%1$s", kVoiceName}, std::pair{"%2$s", kVoiceChecksum},
                            std::pair{"%3$s", rate.c_str()}})
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 4, value);
  std::fputs(text.c_str(), to);
}

// For mistakes in the command line: the complaint comes first, then the help of the command
// concerned, both on standard error. It returns the exit code so that callers can complain and
// leave in one statement.
int usage_error(const std::string &message, const char *usage) {
  std::fprintf(stderr, "caradel-voxdb: %s\n\n", message.c_str());
  print_usage(stderr, usage);
  return kExitUsage;
}

// For errors met while doing the work. The command line was well formed by then, so no help is
// printed.
int failure(const std::string &message) {
  std::fprintf(stderr, "caradel-voxdb: %s\n", message.c_str());
  return kExitFailure;
}

// Looks through all arguments before any parsing, so help is given even when the rest of the line
// is wrong or incomplete. An option's value counts too: "-o -h" prints the help.
bool wants_help(const std::vector<std::string> &args) {
  for (const auto &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

bool parse_long(const std::string &text, long long lo, long long hi, long long *out) {
  // Without this test an empty text would read as 0, since strtoll stops at once on the terminator
  // and the end test below would pass.
  if (text.empty()) return false;
  char *end = nullptr;
  // strtoll reports overflow only through errno and leaves it alone on success, so an old error
  // has to be cleared first.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be the number: "8x" stops at the x and is refused. *out is written only
  // after every test has passed, so a failed call leaves the caller's value as it was.
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// What the command line gave to build or devvoice. output is a database file for build but a
// folder for devvoice; positional holds build's manifest and must stay empty for devvoice.
struct CommonArgs {
  VoxdbOptions options;
  std::string phoneset = CARADEL_PHONESET_PATH;
  std::string output;
  std::string phones; /* devvoice: comma-separated subset, empty for all */
  std::vector<std::string> positional;
};

/* Parses the options shared by build and devvoice. Returns -1 when all is
** well, else the exit code after printing the complaint. */
int parse_args(const std::vector<std::string> &args, bool identity_options, const char *usage,
               CommonArgs *out) {
  // Options and positional arguments may come in any order, and a repeated option overrides its
  // earlier value. Checking that the required ones are present is left to the caller.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Takes the next argument as the option's value and moves i past it, so that the loop does not
    // read it again. The value may begin with '-', which is what lets "--quality -0.1" work.
    // Returns false when the option is the last argument.
    auto value = [&](std::string *v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    long long n;
    if (a == "-o") {
      if (!value(&out->output)) return usage_error("-o needs a path", usage);
    } else if (a == "--codec") {
      // parse_long only bounds the number; the list of kinds then decides, so 3 is in range but
      // still refused.
      if (!value(&v) || !parse_long(v, 0, 99, &n) ||
          (n != VOXDB_PCM16 && n != VOXDB_VORBIS && n != VOXDB_VORBIS_SCRAMBLED &&
           n != VOXDB_SILK_SCRAMBLED))
        return usage_error("--codec needs 2, 8, 12 or 14", usage);
      out->options.codec = static_cast<std::int32_t>(n);
    } else if (a == "--quality") {
      char *end = nullptr;
      // An empty value is refused here because strtod would turn it into 0 with nothing left over.
      if (!value(&v) || v.empty()) return usage_error("--quality needs a number", usage);
      double q = std::strtod(v.c_str(), &end);
      if (*end != '\0' || q < -0.1 || q > 1.0)
        return usage_error("--quality needs a number in -0.1..1.0", usage);
      out->options.vorbis_quality = static_cast<float>(q);
    } else if (a == "--phones" && !identity_options) {
      // Accepted for devvoice only. Given to build, it falls through to the unknown option branch,
      // as --rate, --name and --checksum do for devvoice.
      if (!value(&out->phones) || out->phones.empty())
        return usage_error("--phones needs a comma-separated list", usage);
    } else if (a == "--phoneset") {
      if (!value(&out->phoneset)) return usage_error("--phoneset needs a path", usage);
    } else if (identity_options && a == "--rate") {
      if (!value(&v) || !parse_long(v, 8000, 48000, &n))
        return usage_error("--rate needs a rate in 8000..48000", usage);
      out->options.sample_rate = static_cast<std::int32_t>(n);
    } else if (identity_options && a == "--name") {
      if (!value(&v) || v.empty() || v.size() > 31)
        return usage_error("--name needs 1 to 31 bytes", usage);
      out->options.name = v;
    } else if (identity_options && a == "--checksum") {
      // The upper bound is 4294967295, which needs the long long of n; the cast below then loses
      // nothing.
      if (!value(&v) || !parse_long(v, 0, 0xFFFFFFFFLL, &n))
        return usage_error("--checksum needs a number in 0..4294967295", usage);
      out->options.checksum = static_cast<std::uint32_t>(n);
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a, usage);
    } else {
      // A single "-" also lands here, since the option test wants more than one character.
      out->positional.push_back(a);
    }
  }
  // Exit codes are zero or more, so -1 can mean "carry on"; callers test for rc >= 0.
  return -1;
}

void print_built(const std::string &path, std::size_t units, const VoxdbBuildInfo &info,
                 std::int32_t codec) {
  std::printf("%s: %zu units, %u diphones, codec %d, %u bytes (%u mapped)", path.c_str(), units,
              info.diphone_count, codec, info.file_size, info.mapped_size);
  // The quality is taken from info, not from the options, because the build may pick it itself:
  // for kind 12 without --quality it depends on the packet sizes.
  if (codec == VOXDB_VORBIS || codec == VOXDB_VORBIS_SCRAMBLED)
    std::printf(", Vorbis quality %.2f, largest packet %u bytes", info.vorbis_quality,
                info.max_packet);
  std::printf("\n");
}

int cmd_build(const std::vector<std::string> &args) {
  if (wants_help(args)) {
    print_usage(stdout, kBuildUsage);
    return kExitOk;
  }
  CommonArgs c;
  if (int rc = parse_args(args, true, kBuildUsage, &c); rc >= 0) return rc;
  if (c.positional.size() != 1) return usage_error("build needs one MANIFEST", kBuildUsage);
  if (c.output.empty()) return usage_error("build needs -o FILE", kBuildUsage);
  PhonesetFile phones;
  std::vector<VoxdbUnit> units;
  VoxdbBuildInfo info;
  std::string error;
  // The order matters: the manifest is read against the loaded phones and the chosen rate, and the
  // writer needs the units. The first step to fail skips the rest, and its message is the one
  // printed.
  if (!phoneset_load(c.phoneset, &phones, &error) ||
      !manifest_load(c.positional[0], phones, c.options.sample_rate, &units, &error) ||
      !voxdb_write_file(c.output, units, c.options, &info, &error))
    return failure(error);
  print_built(c.output, units.size(), info, c.options.codec);
  return kExitOk;
}

int cmd_devvoice(const std::vector<std::string> &args) {
  if (wants_help(args)) {
    print_usage(stdout, kDevvoiceUsage);
    return kExitOk;
  }
  CommonArgs c;
  if (int rc = parse_args(args, false, kDevvoiceUsage, &c); rc >= 0) return rc;
  if (!c.positional.empty())
    return usage_error("unexpected argument " + c.positional[0], kDevvoiceUsage);
  if (c.output.empty()) return usage_error("devvoice needs -o VOICE_DIR", kDevvoiceUsage);
  // The identity is fixed to the plug-in's own, as name and checksum also form the path of the
  // file. parse_args refuses the options that would set them.
  c.options.name = kVoiceName;
  c.options.checksum = kVoiceChecksumValue;
  c.options.sample_rate = kVoiceSampleRate;
  PhonesetFile phones;
  VoxdbBuildInfo info;
  std::string error;
  if (!phoneset_load(c.phoneset, &phones, &error)) return failure(error);
  if (!c.phones.empty()) {
    PhonesetFile subset;
    std::size_t start = 0;
    // For "ah,b" the first pass takes "ah" and sets start to 3; the second finds no comma, takes
    // "b" and stops. The test is <= so that a trailing comma yields an empty name to look up
    // instead of passing unnoticed.
    while (start <= c.phones.size()) {
      std::size_t comma = c.phones.find(',', start);
      std::string name = c.phones.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const PhonesetPhone *p = phones.find(name);
      if (p == nullptr) return usage_error("--phones: no phone " + name + " in the phoneset", kDevvoiceUsage);
      subset.phones.push_back(*p);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Sorting makes the voice independent of the order typed, and puts equal names side by side
    // for the check below. A phone's sound depends on its index, so it can differ from its sound
    // in the full voice.
    std::sort(subset.phones.begin(), subset.phones.end(),
              [](const PhonesetPhone &a, const PhonesetPhone &b) { return a.name < b.name; });
    for (std::size_t i = 1; i < subset.phones.size(); ++i)
      if (subset.phones[i].name == subset.phones[i - 1].name)
        return usage_error("--phones: " + subset.phones[i].name + " given twice", kDevvoiceUsage);
    phones = std::move(subset);
  }
  if (!devvoice_write(c.output, phones, c.options, &info, &error)) return failure(error);
  // One unit for each ordered pair, as devvoice_units makes them: 3 phones give 9.
  print_built(devvoice_path(c.output, c.options), phones.phones.size() * phones.phones.size(),
              info, c.options.codec);
  return kExitOk;
}

int cmd_info(const std::vector<std::string> &args) {
  if (wants_help(args)) {
    print_usage(stdout, kInfoUsage);
    return kExitOk;
  }
  if (args.size() != 1) return usage_error("info needs one FILE", kInfoUsage);
  std::vector<std::string> problems;
  bool valid = voxdb_check_file(args[0], stdout, &problems);
  // The listing must leave the buffer before anything goes to standard error, or the two could
  // appear in the wrong order on a terminal or in a shared log.
  std::fflush(stdout);
  if (valid) {
    std::printf("valid\n");
    return kExitOk;
  }
  // With 73 problems, 50 are printed, then "and 23 more"; with exactly 50 the extra line is left
  // out. The closing line gives the full count.
  for (std::size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i)
    std::fprintf(stderr, "caradel-voxdb: %s: %s\n", args[0].c_str(), problems[i].c_str());
  if (problems.size() > kMaxProblemsShown)
    std::fprintf(stderr, "caradel-voxdb: %s: ... and %zu more problems\n", args[0].c_str(),
                 problems.size() - kMaxProblemsShown);
  std::fprintf(stderr, "caradel-voxdb: %s: invalid (%zu problems)\n", args[0].c_str(),
               problems.size());
  return kExitFailure;
}

/* The command that argv[1] names, with its arguments. */
int run(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command", kUsage);
  std::string cmd = args[0];
  // The commands see only their own arguments, so the command name is not taken for a positional
  // one.
  args.erase(args.begin());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    print_usage(stdout, kUsage);
    return kExitOk;
  }
  if (cmd == "build") return cmd_build(args);
  if (cmd == "devvoice") return cmd_devvoice(args);
  if (cmd == "info") return cmd_info(args);
  return usage_error("unknown command " + cmd, kUsage);
}

}  // namespace

int main(int argc, char **argv) { return tool_main("caradel-voxdb", run, argc, argv); }
