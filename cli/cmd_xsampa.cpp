/*
** caradel xsampa: an X-SAMPA transcription in the voice's phones.
*/
#include <cstdio>

#include "cli/commands.h"

// Joins the arguments with single spaces, has the engine convert them and prints the phones on one
// line. It parses no options of its own, so an argument with a leading dash is transcription too.
const char kXsampaUsage[] =
    "usage: caradel xsampa TRANSCRIPTION...\n"
    "\n"
    "Converts an X-SAMPA transcription (the arguments joined by spaces) to the\n"
    "voice's phones, with \"-\" between syllables and \"1\" on stressed vowels.\n";

int cmd_xsampa(const CliOptions &opts, const Args &args) {
  if (args.empty()) return fail("xsampa needs a TRANSCRIPTION\n" + std::string(kXsampaUsage), kExitUsage);
  std::string text, phones, error;
  for (const std::string &a : args) text += (text.empty() ? "" : " ") + a;
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr) return kExitFailure;
  if (!engine_xsampa(engine.get(), text, &phones, &error)) return fail(error, kExitFailure);
  // An empty result still counts as success and is shown as "(nothing)" rather than a blank line.
  std::printf("%s\n", phones.empty() ? "(nothing)" : phones.c_str());
  return kExitOk;
}
