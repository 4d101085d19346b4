/*
** caradel say: speaks the text into a sound file or down standard output,
** with the words' and phones' timings on request.
*/
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"

// Turns a command line into speech through one engine and up to two outputs, the audio and the
// optional timings. cmd_say takes out the lexicon options, parse_say takes say's own, and what
// remains goes to read_text_command. The engine is then opened and the text checked before an
// output is created. EngineTee connects engine_say to both outputs and to Console, which shows
// warnings and progress. MadeFiles removes the files again unless both outputs finish.
const char kSayUsage[] =
    "usage: caradel say [-o FILE] [--timings FILE] [--rate X] [--pitch ST]\n"
    "                   [--volume X] [--sample-rate HZ] [--ssml | --plain | --markdown]\n"
    "                   [--replace CHAR] [--lexicon FILE]... [TEXT...]\n"
    "\n"
    "Speaks the text (the TEXT arguments joined by spaces, or standard input\n"
    "when there are none), read as by caradel words: UTF-8, SSML when it starts\n"
    "with <speak or <?xml (--ssml and --plain decide instead), and a character\n"
    "the voice's ISO-8859-14 text cannot hold is an error unless --replace CHAR\n"
    "reads it as CHAR.\n"
    "\n"
    "  -o FILE           where the speech goes: a .wav, .flac, or .ogg/.oga\n"
    "                    (Ogg Vorbis) file, or - for WAV streamed to standard\n"
    "                    output as it is spoken:\n"
    "                      caradel say \"Bore da\" -o - | aplay\n"
    "                    Without -o, standard output, unless it is a terminal:\n"
    "                    audio is never written to a terminal.\n"
    "  --timings FILE    every word's and phone's start and end in the audio,\n"
    "                    in seconds: Audacity labels for a .txt file, else JSON\n"
    "                    (see docs/engine.md)\n"
    "  --rate X          speaking rate factor, 0.25 to 4 (2: twice as fast;\n"
    "                    default 1)\n"
    "  --pitch ST        pitch shift in semitones, -12 to 12 (default 0)\n"
    "  --volume X        gain factor, 0 to 4 (default 1)\n"
    "  --sample-rate HZ  output rate, 8000 to 192000 (default: the voice's own)\n"
    "\n"
    "Warnings of the engine (a diphone the voice lacks, a unit that could not\n"
    "be decoded) are printed as \"caradel: warning: ...\". When standard error\n"
    "is a terminal, a text of several sentences shows its progress there.\n"
    "Exits 1 when the voice cannot speak or the output cannot be written (a\n"
    "file so left is removed), 2 on a bad command line; a reader of standard\n"
    "output that goes away early stops the speech without an error.\n"
    "\n" CARADEL_LEXICON_HELP;

namespace {

constexpr int kMinSampleRate = 8000, kMaxSampleRate = 192000;
constexpr std::size_t kProgressMinSentences = 3; /* shorter texts are spoken before a bar is read */
constexpr int kProgressWidth = 30;

struct SayCommand {
  std::string output;  /* "-": standard output; empty: not given */
  std::string timings; /* empty: none */
  EngineSayOptions options;
  Args text_args; /* for read_text_command */
};

/* A number option: the value after args[*i], checked against its range. */
int number_option(const Args &args, std::size_t *i, const char *what, double lo, double hi, bool whole,
                  double *value) {
  const std::string &name = args[*i];
  auto usage = [&]() {
    std::string range = whole ? "a whole number" : "a number";
    char bounds[64];
    std::snprintf(bounds, sizeof bounds, " from %g to %g", lo, hi);
    return fail(name + " needs " + range + bounds + " (" + what + ")" +
                    (*i + 1 < args.size() ? ", not '" + args[*i + 1] + "'" : ""),
                kExitUsage);
  };
  // *i moves on only after both checks pass, so usage can still quote the refused value at *i + 1.
  if (*i + 1 >= args.size() || !option_number(args[*i + 1], lo, hi, value)) return usage();
  // The cast drops the fraction, so 22050.5 turns into 22050, differs and is refused. The range
  // test has to come first, since a double too large for long must not be cast.
  if (whole && *value != static_cast<double>(static_cast<long>(*value))) return usage();
  ++*i;
  return kExitOk;
}

/* Takes say's own options out of args; the text options and the text stay
** for read_text_command. */
int parse_say(const Args &args, SayCommand *say) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    int status = kExitOk;
    double v = 0;
    if (a == "-o" || a == "--timings") {
      // The next argument is taken whatever it looks like, so "-o --rate" names a file called
      // --rate. When an option is repeated, the last one counts.
      if (i + 1 >= args.size() || args[i + 1].empty())
        return fail(a + " needs a FILE (see caradel say --help)", kExitUsage);
      (a == "-o" ? say->output : say->timings) = args[++i];
    } else if (a == "--rate") {
      status = number_option(args, &i, "the speaking rate factor", 0.25, 4, false, &say->options.rate);
    } else if (a == "--pitch") {
      status = number_option(args, &i, "semitones", -12, 12, false, &say->options.pitch);
    } else if (a == "--volume") {
      status = number_option(args, &i, "the gain factor", 0, 4, false, &say->options.volume);
    } else if (a == "--sample-rate") {
      status = number_option(args, &i, "Hz", kMinSampleRate, kMaxSampleRate, true, &v);
      // After a refused value v may not be usable, but the status check at the end of the loop
      // body returns before the options are used.
      say->options.sample_rate = static_cast<int>(v);
    } else if (a == "--replace") {
      /* Its value may look like anything; read_text_command checks it. */
      say->text_args.push_back(a);
      // The value travels with its option, so that in "--replace -o" the -o is not read as say's
      // own. A missing value is left for read_text_command to find.
      if (i + 1 < args.size()) say->text_args.push_back(args[++i]);
    } else {
      say->text_args.push_back(a);
    }
    if (status != kExitOk) return status;
  }
  if (say->timings == "-") return fail("--timings needs a FILE: standard output carries no timings", kExitUsage);
  // Set before the terminal test, so that leaving out -o and giving "-o -" are both refused on a
  // terminal.
  if (say->output.empty()) say->output = "-";
  if (say->output == "-" && ::isatty(STDOUT_FILENO))
    return fail("standard output is a terminal: give -o FILE, or send it to a file or a player "
                "(see caradel say --help)",
                kExitUsage);
  EngineAudioFormat format{};
  std::string error;
  // The format itself is not kept: the call is made so that a file name without a known audio
  // format is a usage error before an engine is loaded.
  if (say->output != "-" && !engine_audio_format(say->output, &format, &error)) return fail(error, kExitUsage);
  return kExitOk;
}

/* The progress bar on standard error, and the warnings printed past it. */
class Console {
 public:
  Console() : bar_(::isatty(STDERR_FILENO) != 0) {}
  // Wipes a bar still on screen when cmd_say leaves early; after an explicit clear it does
  // nothing.
  ~Console() { clear(); }

  void warning(const std::string &message) {
    // The bar ends without a newline, so the warning would otherwise run on from it. The next
    // progress call draws the bar again.
    clear();
    std::fprintf(stderr, "caradel: warning: %s\n", message.c_str());
  }

  void progress(std::size_t done, std::size_t total) {
    if (!bar_ || total < kProgressMinSentences) return;
    // Multiplying before dividing keeps the fraction: 1 of 4 sentences gives 30 / 4 = 7 marks and
    // 23 dots. done must not exceed total, or the count of dots would be negative.
    const int filled = static_cast<int>(kProgressWidth * done / total);
    std::fprintf(stderr, "\rspeaking [%s%s] %zu/%zu sentences", std::string(filled, '#').c_str(),
                 std::string(kProgressWidth - filled, '.').c_str(), done, total);
    std::fflush(stderr);
    shown_ = true;
  }

  void clear() {
    if (!shown_) return;
    // Goes back to the first column and erases to the end of the line.
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  bool bar_;
  bool shown_ = false;
};

/* Removes the files made so far unless the command got to its end. */
struct MadeFiles {
  // Holds only files whose output was opened successfully; a path that failed to open is not
  // removed.
  std::vector<std::string> paths;
  bool keep = false;
  ~MadeFiles() {
    if (!keep)
      for (const std::string &p : paths) std::remove(p.c_str());
  }
};

}  // namespace

int cmd_say(const CliOptions &opts, const Args &all_args) {
  SayCommand say;
  Args args;
  std::vector<std::string> lexicons;
  if (int status = lexicon_options("say", all_args, &args, &lexicons); status != kExitOk) return status;
  if (int status = parse_say(args, &say); status != kExitOk) return status;
  EngineText text;
  if (int status = read_text_command("say", say.text_args, &text, nullptr); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr || !load_user_lexicons(engine.get(), lexicons)) return kExitFailure;
  // Comes before the outputs are made, so a text the voice refuses leaves existing files of those
  // names untouched.
  if (std::string why; !engine_check_text(engine.get(), text, &why)) return fail(why, kExitFailure);
  // Both outputs get this one rate, so that the times in the timings file match the audio. Without
  // a --sample-rate above 0 it is the voice's own.
  const int rate = say.options.sample_rate > 0 ? say.options.sample_rate : engine_voice_sample_rate(engine.get());

  // Declared before the outputs and so destroyed after them: on an early return the writers are
  // gone before their files are removed.
  MadeFiles made;
  std::string error;
  std::unique_ptr<EngineOutput> timings;
  if (!say.timings.empty()) {
    timings = engine_timings_file(say.timings, rate, &error);
    if (timings == nullptr) return fail(error, kExitFailure);
    made.paths.push_back(say.timings);
  }
  std::unique_ptr<EngineOutput> audio;
  // The timings file may exist by now; returning here lets made remove it.
  if (say.output == "-" && need_standard_output() != kExitOk) return kExitFailure;
  if (say.output == "-") {
    /* A reader that goes makes writes fail with EPIPE, which the stream
    ** takes as the end, instead of killing the process. */
    std::signal(SIGPIPE, SIG_IGN);
    audio = engine_wav_stream(STDOUT_FILENO, "standard output", rate, &error);
  } else {
    audio = engine_audio_file(say.output, rate, &error);
    if (audio != nullptr) made.paths.push_back(say.output);
  }
  if (audio == nullptr) return fail(error, kExitFailure);

  // The two callbacks below hold a reference to console, so it must outlive tee.
  Console console;
  EngineTee tee(
      audio.get(), timings.get(), [&console](const std::string &m) { console.warning(m); },
      [&console](std::size_t done, std::size_t total) { console.progress(done, total); });
  const bool spoken = engine_say(engine.get(), text, say.options, &tee, &error);
  // Takes the bar away before an error message can land on its line.
  console.clear();
  if (!spoken) return fail(error, kExitFailure);
  // Speaking can succeed and finishing still fail, so both outputs must finish before the files
  // are kept.
  if (!audio->finish(&error)) return fail(error, kExitFailure);
  if (timings != nullptr && !timings->finish(&error)) return fail(error, kExitFailure);
  // Each return above this line removes the files made so far.
  made.keep = true;
  return kExitOk;
}
