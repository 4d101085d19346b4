/*
** What caradel's commands share: the command list, errors, reading the
** text options and text, and opening the engine.
*/
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "cli/commands.h"

namespace {

// Turns a command's arguments into what it works on, and gives all commands one way to report
// errors. read_text_command needs no engine, so it can refuse bad input before open_engine loads a
// voice; load_user_lexicons needs the opened engine. Errors are printed where they are found,
// through fail, and callers only pass the status, false or null on. Printing them again would show
// the user the same error twice.
constexpr int kListColumn = 19; /* where summaries start, after the indent */

/* One entry of a two-column list; the second column may run to more lines. */
void print_entry(std::FILE *out, const std::string &left, const std::string &right) {
  // The width pads but does not cut: "words [TEXT...]" is 15 characters and gets 4 spaces, while
  // an entry over 19 would push its summary to the right.
  std::fprintf(out, "  %-*s", kListColumn, left.c_str());
  for (std::size_t start = 0;;) {
    std::size_t end = right.find('\n', start);
    // On the last line end is npos, and npos - start still exceeds what is left, so substr takes
    // the rest. The break must come before end + 1, which would wrap to 0 and start again.
    std::fprintf(out, "%s\n", right.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    std::fprintf(out, "  %*s", kListColumn, "");
    start = end + 1;
  }
}

}  // namespace

void print_overview(std::FILE *out) {
  std::fputs("usage: caradel [--plugin PATH] COMMAND [ARGS...]\n"
             "\n"
             "The reference host of the Welsh voice plug-in voice_cy_caradel.\n"
             "\n"
             "commands:\n",
             out);
  for (const Command &c : kCommands) print_entry(out, std::string(c.name) + " " + c.args, c.summary);
  std::fputs("\noptions:\n", out);
  print_entry(out, "--plugin PATH",
              "the plug-in library to load (default: $CARADEL_PLUGIN,\n"
              "else " + std::string(engine_plugin_module()) + " beside this program)");
  print_entry(out, "--voice DIR",
              "the voice directory (default: $CARADEL_VOICE_DIR, else\n"
              "the voice built or installed beside this program)");
  print_entry(out, "-h, --help", "show this help");
}

bool wants_help(const Args &args) {
  for (const std::string &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

int fail(const std::string &message, int code) {
  // Messages can hold arguments and file names, so they pass through printable, which keeps
  // newlines and tabs.
  std::fprintf(stderr, "caradel: %s\n", printable(message).c_str());
  return code;
}

std::size_t display_width(const std::string &utf8) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "ŷ" is C5 B7 and counts
  // once. A combining mark counts as a character of its own.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

bool option_number(const std::string &text, double lo, double hi, double *value) {
  double v = 0;
  const char *end = text.data() + text.size();
  // Parses the same in every locale, with '.' as the decimal point. "1.5x" stops at the x, so at
  // != end refuses it; *value is written only on success.
  auto [at, ec] = std::from_chars(text.data(), end, v);
  /* from_chars takes no '+' and no blanks, and its "nan" fails the range. */
  if (ec != std::errc() || at != end || !(v >= lo && v <= hi)) return false;
  *value = v;
  return true;
}

// Options and text may be mixed in any order, and the last markup option wins. Only a leading "--"
// marks an option, so "-5" is text, while a bare "--" is refused as unknown.
int read_text_command(const char *command, const Args &args, EngineText *text, bool *json) {
  EngineTextOptions options;
  Args texts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--ssml") {
      options.markup = EngineMarkup::kSsml;
    } else if (a == "--plain") {
      options.markup = EngineMarkup::kPlain;
    } else if (a == "--markdown") {
      options.markup = EngineMarkup::kMarkdown;
    } else if (a == "--json" && json != nullptr) {
      *json = true;
    } else if (a == "--strict") {
      options.strict = true;
    } else if (a == "--replace") {
      /* Printable ASCII: the voice's text holds it, and it shows. */
      if (i + 1 >= args.size() || args[i + 1].size() != 1 || args[i + 1][0] < 0x20 || args[i + 1][0] > 0x7E)
        return fail("--replace needs one printable ASCII character", kExitUsage);
      // The size test counts bytes, so "ŷ" (two bytes) is refused. Stepping i past the value keeps
      // it from being read as text.
      options.replacement = args[++i][0];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return fail("unknown option " + a + " (see caradel " + command + " --help)", kExitUsage);
    } else {
      texts.push_back(a);
    }
  }
  std::string utf8, error, notes;
  // An empty argument still counts as text, so caradel words "" does not wait for standard input.
  if (texts.empty()) {
    if (!read_standard_input(&utf8, &error)) return fail(error, kExitFailure);
  } else {
    for (const std::string &t : texts) utf8 += (utf8.empty() ? "" : " ") + t;
  }
  bool unencodable = false;
  if (!engine_read_text(utf8, options, text, &error, &notes, &unencodable))
    return fail(error + (unencodable ? " (--replace CHAR reads it as CHAR)" : ""), kExitFailure);
  // Each line of notes becomes a warning of its own; fail is used only to print, and its status is
  // dropped. For "a\nb" it prints a, then b up to the end at 3; start becomes 4 and the loop ends.
  // A final newline adds no empty warning.
  for (std::size_t start = 0; start < notes.size();) {
    std::size_t end = std::min(notes.find('\n', start), notes.size());
    fail(notes.substr(start, end - start), kExitOk);
    start = end + 1;
  }
  return kExitOk;
}

// What is left in *rest keeps its order for the command's next parser. The argument after
// --lexicon is taken as the file even if it looks like an option.
int lexicon_options(const char *command, const Args &args, Args *rest, std::vector<std::string> *files) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--lexicon") {
      rest->push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty())
      return fail("--lexicon needs a FILE (see caradel " + std::string(command) + " --help)", kExitUsage);
    files->push_back(args[++i]);
  }
  return kExitOk;
}

bool load_user_lexicons(Engine *engine, const std::vector<std::string> &files) {
  std::vector<std::string> all;
  // The environment's file goes first so that the files named on the command line override it.
  if (const char *env = std::getenv("CARADEL_LEXICON"); env != nullptr && *env != '\0') all.emplace_back(env);
  all.insert(all.end(), files.begin(), files.end());
  for (const std::string &path : all) {
    std::string error;
    if (!engine_load_lexicon(engine, path, &error)) {
      fail(error, kExitFailure);
      return false;
    }
  }
  return true;
}

EngineHandle open_engine(const CliOptions &opts, std::string_view voice_dir) {
  std::string error;
  EngineOpenFailure failure{};
  // The handle owns the engine from here on; a null one is never passed to engine_close.
  EngineHandle engine(engine_open(opts.plugin_path, voice_dir, &error, &failure));
  if (engine == nullptr) {
    /* The plug-in has printed its reason; say how to name another voice. */
    if (failure == EngineOpenFailure::kVoice)
      error += " (see the message above; --voice DIR or $CARADEL_VOICE_DIR name the voice)";
    fail(error, kExitFailure);
  }
  return engine;
}
