/*
** cli/ is the caradel command-line tool. It may use engine/engine.h only.
**
** caradel's commands: the one table every command and all the help come
** from, and the preamble the commands share.
*/
#ifndef CARADEL_CLI_COMMANDS_H
#define CARADEL_CLI_COMMANDS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* the voice could not be loaded or used */
constexpr int kExitUsage = 2;   /* bad command line */

/* The options before the command. */
struct CliOptions {
  std::string plugin_path; /* empty: the engine's search */
  std::string voice_dir;   /* empty: the engine's search */
};

using Args = std::vector<std::string>;
using RunFn = int (*)(const CliOptions &opts, const Args &args);

struct Command {
  const char *name;
  const char *args;    /* as the command list shows them */
  const char *summary; /* lines of the command list, "\n" apart */
  const char *usage;   /* the command's own help */
  RunFn run;           /* returns the exit status */
};

/* Each command's file: its help text and what it runs. */
extern const char kInfoUsage[], kWordsUsage[], kAnalyseUsage[], kSayUsage[], kPronUsage[], kXsampaUsage[],
    kServeUsage[], kHelpUsage[];
int cmd_info(const CliOptions &opts, const Args &args);
int cmd_words(const CliOptions &opts, const Args &args);
int cmd_analyse(const CliOptions &opts, const Args &args);
int cmd_say(const CliOptions &opts, const Args &args);
int cmd_pron(const CliOptions &opts, const Args &args);
int cmd_xsampa(const CliOptions &opts, const Args &args);
int cmd_serve(const CliOptions &opts, const Args &args);
int cmd_help(const CliOptions &opts, const Args &args);

/* In the order the command list shows them. */
inline constexpr Command kCommands[] = {
    {"info", "[VOICE_DIR]", "register the voice and print its settings and\nfeature functions", kInfoUsage,
     cmd_info},
    {"words", "[TEXT...]", "print every token of the text with the words the\nvoice reads it as", kWordsUsage,
     cmd_words},
    {"analyse", "[TEXT...]",
     "print the text's phrases, words, parts of speech,\nsyllables, stress, tones and pauses (--json: as JSON)",
     kAnalyseUsage, cmd_analyse},
    {"say", "[TEXT...]", "speak the text into a WAV, FLAC or Ogg Vorbis file, or\nstream it as WAV (-o -)",
     kSayUsage, cmd_say},
    {"pron", "WORD...", "print each word's pronunciation, syllables and stress", kPronUsage, cmd_pron},
    {"xsampa", "TEXT", "print an X-SAMPA transcription in the voice's phones", kXsampaUsage, cmd_xsampa},
    {"serve", "[--port N]", "serve the voice over HTTP: a web page, speech and\nanalysis as JSON APIs", kServeUsage,
     cmd_serve},
    {"help", "[COMMAND]", "show help for a command", kHelpUsage, cmd_help},
};

/* The command named name, or null. */
inline const Command *find_command(std::string_view name) {
  for (const Command &c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

/* ---- the preamble (common.cpp) ---- */

/* Prints the list of commands and options (to stdout or stderr). */
void print_overview(std::FILE *out);

/* True when args hold -h or --help. */
bool wants_help(const Args &args);

/* Prints "caradel: message" to stderr and returns code. */
int fail(const std::string &message, int code);

/* UTF-8 characters in a text, for lining up columns. */
std::size_t display_width(const std::string &utf8);

/* The number option's value: true with *value set when all of text is one
** number (no blanks, nothing after it) from lo to hi. */
bool option_number(const std::string &text, double lo, double hi, double *value);

/* The text options and text of words and analyse: reads the TEXT arguments
** joined by blanks, or standard input without any, into *text. *json, when
** not null, takes --json. Returns kExitOk, or the status of the error it
** printed. */
int read_text_command(const char *command, const Args &args, EngineText *text, bool *json);

/* Takes every "--lexicon FILE" out of args, in order, into *files and the
** rest into *rest. Returns kExitOk, or the status of the error it printed
** (a --lexicon without FILE). */
int lexicon_options(const char *command, const Args &args, Args *rest, std::vector<std::string> *files);

/* Loads $CARADEL_LEXICON (one file) when set and not empty, then the
** files in order, later ones winning. Returns true, or false after
** printing "FILE:LINE: why". */
bool load_user_lexicons(Engine *engine, const std::vector<std::string> &files);

/* The help lines of --lexicon, which say, analyse and pron share. */
#define CARADEL_LEXICON_HELP                                                      \
  "--lexicon FILE (repeatable, later files win; $CARADEL_LEXICON names one\n"    \
  "file read first) gives words their pronunciation before the voice does:\n"   \
  "lines \"word<TAB>pronunciation\" in the voice's phones as caradel pron\n"     \
  "writes them or, after a line \"# alphabet: x-sampa\", in X-SAMPA (see\n"     \
  "docs/engine.md).\n"

/* ---- the standard streams (io.cpp) ---- */

/* Finds closed standard streams and holds them on /dev/null, so that no
** file opened later takes their place. Called first. */
void guard_standard_streams();

/* All of standard input; false with a message when it was closed or a
** read failed (a directory, a broken device). */
bool read_standard_input(std::string *out, std::string *error);

/* kExitOk, or the status after saying that standard output was closed at
** the start; commands that print call it before any work. */
int need_standard_output();

/* True once a write to standard output has failed: a command that prints
** a long text checks it as it goes, and stops. */
bool standard_output_failed();

/* Flushes standard output; a failed write, then or before, is reported and
** turns status into kExitFailure. Returns the status to exit with. */
int finish_standard_output(int status);

/* Text echoed from the input with its control characters written as \xNN,
** so that none reaches the terminal raw. */
std::string printable(std::string_view utf8);

struct EngineCloser {
  void operator()(Engine *engine) const { engine_close(engine); }
};
using EngineHandle = std::unique_ptr<Engine, EngineCloser>;

/* The engine on the options' plug-in and on voice_dir (empty: the
** engine's search), or null after printing why. */
EngineHandle open_engine(const CliOptions &opts, std::string_view voice_dir);

#endif
