/*
** caradel analyse: the voice's analysis of the text, for people or as
** JSON.
*/
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/commands.h"

const char kAnalyseUsage[] =
    "usage: caradel analyse [--json] [--ssml | --plain] [--replace CHAR] [TEXT...]\n"
    "\n"
    "Runs the host's linguistic pipeline on the text (the TEXT arguments joined\n"
    "by spaces, or standard input when there are none) and prints the result:\n"
    "each phrase with its break (B minor, BB end of sentence) and tone, each of\n"
    "its words with the token it comes from, its part of speech and its\n"
    "syllables, \"-\" between syllables and \"\xcb\x88\" before a stressed one,\n"
    "the phrase's tone in [ ] after its last syllable, and \"pau\" lines where\n"
    "the pauses go. --json prints the same as JSON (see docs/engine.md).\n"
    "\n"
    "Input is read as by caradel words: UTF-8, SSML when it starts with <speak\n"
    "or <?xml (--ssml and --plain decide instead), and a character the voice's\n"
    "ISO-8859-14 text cannot hold is an error unless --replace CHAR reads it\n"
    "as CHAR.\n";

namespace {

nlohmann::ordered_json analysis_json(const EngineAnalysis &u) {
  using nlohmann::ordered_json;
  ordered_json phrases = ordered_json::array();
  for (const EnginePhrase &p : u.phrases) {
    ordered_json words = ordered_json::array();
    for (const EngineWord &w : p.words) {
      ordered_json syllables = ordered_json::array();
      for (const EngineSyllable &s : w.syllables) {
        ordered_json syl = {{"stress", s.stress}, {"phones", s.phones}};
        if (!s.endtone.empty()) syl["endtone"] = s.endtone;
        syllables.push_back(std::move(syl));
      }
      words.push_back({{"word", w.word}, {"token", w.token}, {"punc", w.punc}, {"gpos", w.gpos},
                       {"syllables", std::move(syllables)}});
    }
    ordered_json phrase = {{"break", p.brk}};
    phrase["tone"] = p.tone.empty() ? ordered_json(nullptr) : ordered_json(p.tone);
    phrase["words"] = std::move(words);
    phrases.push_back(std::move(phrase));
  }
  ordered_json segments = ordered_json::array();
  for (const EngineSegment &s : u.segments) segments.push_back({{"phone", s.phone}, {"end", s.end}});
  return {{"phrases", std::move(phrases)}, {"segments", std::move(segments)}};
}

/* The token as written: punctuation before and after it included. */
std::string written_token(const EngineWord &w) { return w.prepunctuation + w.token + w.punc; }

/* Syllables as "ˈk o s - t y o", the tone in [ ] after the last. */
std::string syllables_text(const EngineWord &w) {
  std::string out;
  for (const EngineSyllable &s : w.syllables) {
    if (!out.empty()) out += " - ";
    if (s.stress > 0) out += "\xcb\x88";
    for (std::size_t i = 0; i < s.phones.size(); ++i) out += (i > 0 ? " " : "") + s.phones[i];
    if (!s.endtone.empty()) out += " [" + s.endtone + "]";
  }
  return out.empty() ? "(no phones)" : out;
}

void print_analysis(const EngineAnalysis &u) {
  std::size_t token_width = 0, word_width = 0, gpos_width = 0;
  for (const EnginePhrase &p : u.phrases)
    for (const EngineWord &w : p.words) {
      token_width = std::max(token_width, display_width(written_token(w)));
      word_width = std::max(word_width, display_width(w.word));
      gpos_width = std::max(gpos_width, display_width(w.gpos));
    }
  auto pad = [](const std::string &s, std::size_t width) {
    return s + std::string(width - display_width(s), ' ');
  };
  auto pause_lines = [](const std::vector<double> &ends) {
    for (double end : ends) std::printf("pau  %.3f\n", end);
  };
  int number = 0;
  for (const EnginePhrase &p : u.phrases) {
    pause_lines(p.pauses_before);
    std::printf("phrase %d  %s  tone %s\n", ++number, p.brk.c_str(), p.tone.empty() ? "-" : p.tone.c_str());
    for (const EngineWord &w : p.words) {
      std::printf("  %s  %s  %s  %s\n", pad(w.first_of_token ? written_token(w) : "", token_width).c_str(),
                  pad(w.word, word_width).c_str(), pad(w.gpos, gpos_width).c_str(), syllables_text(w).c_str());
      /* Under the syllables, each phone with the time it ends. */
      std::string ends;
      for (const EngineSyllable &s : w.syllables)
        for (std::size_t i = 0; i < s.phones.size(); ++i) {
          char end[32];
          std::snprintf(end, sizeof end, " %.3f", s.ends[i]);
          ends += (ends.empty() ? "" : "  ") + s.phones[i] + end;
        }
      if (!ends.empty())
        std::printf("  %s  %s\n", std::string(token_width + word_width + gpos_width + 4, ' ').c_str(), ends.c_str());
    }
  }
  pause_lines(u.pauses_after);
}

}  // namespace

int cmd_analyse(const CliOptions &opts, const Args &args) {
  EngineText text;
  bool json = false;
  if (int status = read_text_command("analyse", args, &text, &json); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr) return kExitFailure;
  const EngineAnalysis analysis = engine_analyse(engine.get(), text);
  if (json) {
    std::printf("%s\n", analysis_json(analysis).dump(2).c_str());
  } else {
    print_analysis(analysis);
  }
  return kExitOk;
}
