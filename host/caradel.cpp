/*
** caradel: the command-line face of the reference host. Loads the voice
** plug-in and runs one subcommand on it.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <iostream>
#include <iterator>

#include "core/features.h"
#include "core/utterance.h"
#include "host/describe.h"
#include "host/markup.h"
#include "host/pipeline.h"
#include "host/plugin_loader.h"
#include "host/utt_build.h"
#include "text/iso8859_14.h"
#include "voice_cy_caradel.h"

namespace {

// Main returns these codes as the process exit status, so scripts can tell a bad command line from
// a voice that did not load. Text that read_input rejects also ends in kExitFailure.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* the voice could not be loaded or used */
constexpr int kExitUsage = 2;   /* bad command line */

// Global options, filled by main before the subcommand name. An empty string means the option was
// not given, and the default is looked up only where the value is needed.
struct Options {
  std::string plugin_path;
  std::string voice_dir;
};

// Goes to stdout when help is asked for and to stderr when the command is missing, so piped output
// never holds usage text by mistake.
const char kUsage[] =
    "usage: caradel [--plugin PATH] COMMAND [ARGS...]\n"
    "\n"
    "The reference host of the Welsh voice plug-in voice_cy_caradel.\n"
    "\n"
    "commands:\n"
    "  info [VOICE_DIR]   register the voice and print its settings and\n"
    "                     feature functions\n"
    "  words [TEXT...]    print every token of the text with the words the\n"
    "                     voice reads it as\n"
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

const char kWordsUsage[] =
    "usage: caradel words [--ssml | --plain] [--replace CHAR] [TEXT...]\n"
    "\n"
    "Cuts the text (the TEXT arguments joined by spaces, or standard input when\n"
    "there are none) into tokens as the voice's host does, and prints one token\n"
    "a line with the Welsh words the voice reads it as.\n"
    "\n"
    "The text is UTF-8. SSML (<speak>, <say-as interpret-as=\"...\" format=\"...\">)\n"
    "is recognised when the text starts with <speak or <?xml; --ssml and --plain\n"
    "decide instead. A character the voice's ISO-8859-14 text cannot hold is an\n"
    "error, unless --replace CHAR reads it as CHAR.\n";

// The subcommands call this before they parse anything, so a help flag in any position wins over
// other arguments, even wrong ones, and no plug-in is loaded.
bool wants_help(const std::vector<std::string> &args) {
  for (const auto &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

// Hands the code back so that a caller can report and leave in one statement, as in return
// fail(error, kExitFailure).
int fail(const std::string &message, int code) {
  std::fprintf(stderr, "caradel: %s\n", message.c_str());
  return code;
}

/* Loads the plug-in and registers the voice; on failure prints why. */
struct LoadedVoice {
  LoadedPlugin plugin;
  Voice *voice = nullptr;

  // The voice goes first because unregister_voice is code inside the library that plugin_close
  // lets go. This also runs after a failed load, when voice is still null and only the plug-in is
  // closed.
  ~LoadedVoice() {
    if (voice != nullptr) plugin.unregister_voice(voice);
    plugin_close(&plugin);
  }

  /* voice_dir empty: the plug-in's own rule for a null directory. */
  bool load(const Options &opts, const std::string &voice_dir, std::string *error) {
    // A path from --plugin wins; default_plugin_path is asked only when none was given.
    std::string path = opts.plugin_path.empty() ? default_plugin_path() : opts.plugin_path;
    if (!plugin_open(path, &plugin, error)) return false;
    // An empty directory is passed as null, not as an empty string, because register_voice has its
    // own rule for null.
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

// Walks the list twice: first to count the entries and find the longest name, then to print with
// that width. With a longest name of 13 characters every name is padded to 13, and 4 is the least
// width. A null list prints as a title with count 0.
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
  // The directory given to info itself beats --voice, which beats the default. The result may
  // still be empty, and load then passes null.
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

/* UTF-8 characters in a text, for lining up columns. */
std::size_t display_width(const std::string &utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. The letter ŵ is C5 B5: C5
  // adds 1, B5 masks to 80 and adds 0, so its width is 1.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Parses the options, gathers the text, has read_input turn it into spans, then loads the voice
// and runs the two pipeline steps. The text is read before the voice is loaded, so a bad input
// fails without touching the plug-in.
int cmd_words(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kWordsUsage, stdout);
    return kExitOk;
  }
  InputOptions input;
  // Three states are needed, since --plain must differ from no choice at all. When both flags
  // appear, the later one wins.
  int ssml = -1; /* -1: decide by the text */
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--ssml") {
      ssml = 1;
    } else if (a == "--plain") {
      ssml = 0;
    } else if (a == "--replace") {
      // The size is in bytes, so a character outside ASCII such as ŵ, two bytes in UTF-8, is
      // refused here.
      if (i + 1 >= args.size() || args[i + 1].size() != 1)
        return fail("--replace needs one ASCII character", kExitUsage);
      // The increment also steps over the value, which would otherwise be taken as text on the
      // next round.
      input.replacement = args[++i][0];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Only a double dash marks an option. A lone "-" or a negative number such as "-5" is text
      // to be read.
      return fail("unknown option " + a + " (see caradel words --help)", kExitUsage);
    } else {
      texts.push_back(a);
    }
  }
  std::string text;
  if (texts.empty()) {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    // The space is added only once text has content, so the joined text gets no leading space from
    // this step.
    for (const std::string &t : texts) text += (text.empty() ? "" : " ") + t;
  }
  input.ssml = ssml == -1 ? input_looks_like_ssml(text) : ssml == 1;
  std::vector<TextSpan> spans;
  std::string error, notes;
  if (!read_input(text, input, &spans, &error, &notes)) return fail(error, kExitFailure);
  // Notes go to stderr and leave stdout with the token table alone.
  if (!notes.empty()) std::fprintf(stderr, "caradel: %s\n", notes.c_str());

  std::string voice_dir = !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  // Declared before the utterance is made and released when the function returns, after
  // destroy_utterance. The utterance holds values of the voice, so it must go first.
  LoadedVoice lv;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  Utterance *utt = utt_new(lv.voice);
  Relation *tokens = host_tokenize(utt, spans);
  // Needs the "Token" relation that host_tokenize has just filled, and hangs the words below its
  // items.
  host_token_words(utt);

  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t width = 0;
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    // Puts the token back together as written, without its white space. The features hold
    // ISO-8859-14 bytes, so the joined text is converted for the terminal.
    std::string shown = iso8859_14_to_utf8(std::string(feature_text_or(t->contents->features, "prepunctuation", "")) +
                                           feature_text_or(t->contents->features, "name", "") +
                                           feature_text_or(t->contents->features, "punc", ""));
    std::string words;
    // The first daughter is reached through down and the others through next, which stays within
    // this token.
    for (Item *w = t->down; w != nullptr; w = w->next)
      words += (words.empty() ? "" : " ") + iso8859_14_to_utf8(feature_text_or(w->contents->features, "name", ""));
    if (words.empty()) words = "(not spoken)";
    width = std::max(width, display_width(shown));
    rows.emplace_back(shown, words);
  }
  // Printing waits until all rows are known, because the column is as wide as the widest token.
  // The padding is made by hand since printf counts bytes: in a column of 5, "dŵr" is 4 bytes but
  // 3 characters and gets 2 spaces, then the fixed 2. The subtraction cannot go below zero, width
  // being the maximum.
  for (const auto &[shown, words] : rows)
    std::printf("%s%s  %s\n", shown.c_str(), std::string(width - display_width(shown), ' ').c_str(),
                words.c_str());
  destroy_utterance(utt);
  return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  Options opts;
  std::vector<std::string> args;
  int i = 1;
  // Global options must come before the command. The loop stops at the first argument that is not
  // an option, and what follows the command belongs to the subcommand, so --plain after words
  // never reaches this loop.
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
      // 9 is the length of "--plugin=", as 8 is that of "--voice=" below. An empty value after the
      // sign counts as not given.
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
  if (command == "words") return cmd_words(opts, args);
  // Answered from the constant texts without loading the plug-in. Only the first argument is
  // looked at.
  if (command == "help") {
    if (args.empty()) { std::fputs(kUsage, stdout); return kExitOk; }
    if (args[0] == "info") { std::fputs(kInfoUsage, stdout); return kExitOk; }
    if (args[0] == "words") { std::fputs(kWordsUsage, stdout); return kExitOk; }
    return fail("no such command: " + args[0], kExitUsage);
  }
  return fail("no such command: " + command + " (see caradel --help)", kExitUsage);
}
