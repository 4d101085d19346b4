/*
** caradel analyse: the voice's analysis of the text, for people or as
** JSON.
*/
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/analysis_json.h"
#include "cli/commands.h"

// Runs a text through the engine and prints what comes back, either as aligned columns for people
// or as one JSON document; with --explain it instead lists how single words are pronounced.
// cmd_analyse sorts out the arguments, opens the engine and loads the user lexicons, then hands
// the engine a callback that receives one EngineAnalysis per sentence. That callback feeds
// print_analysis or a JsonWriter, so output appears sentence by sentence. The phrase count and the
// JSON comma state live outside the callback because they must carry over from one sentence to the
// next.
const char kAnalyseUsage[] =
    "usage: caradel analyse [--json] [--ssml | --plain | --markdown]\n"
    "                       [--replace CHAR | --strict] [--lexicon FILE]... [TEXT...]\n"
    "       caradel analyse [--lexicon FILE]... --explain WORD...\n"
    "\n"
    "Runs the host's linguistic pipeline on the text (the TEXT arguments joined\n"
    "by spaces, or standard input when there are none) and prints the result:\n"
    "each phrase with its break (B minor, BB end of sentence) and tone, each of\n"
    "its words with the token it comes from, its part of speech and its\n"
    "syllables, \"-\" between syllables and \"\xcb\x88\" before a stressed one,\n"
    "the phrase's tone in [ ] after its last syllable, and \"pau\" lines where\n"
    "the pauses go. --json prints the same as JSON (see docs/engine.md). The\n"
    "text is analysed and printed a sentence at a time, however long it is.\n"
    "\n"
    "Input is read as by caradel words: UTF-8, SSML when it starts with <speak\n"
    "or <?xml (--ssml and --plain decide instead), characters the voice's\n"
    "ISO-8859-14 text lacks folded or skipped with a warning (--replace CHAR\n"
    "reads them as CHAR, --strict refuses them).\n"
    "\n" CARADEL_LEXICON_HELP
    "\n"
    "--explain prints each WORD with its pronunciation and where it came from:\n"
    "\"user lexicon (FILE:LINE)\", \"voice lexicon\" or \"the voice\" (its\n"
    "letter-to-sound rules).\n";

// Keys print in the order they are inserted here, since ordered_json keeps insertion order; moving
// a line changes the output.
nlohmann::ordered_json analysis_phrase_json(const EnginePhrase &p) {
  using nlohmann::ordered_json;
  // Made explicitly as an array so that a phrase without words gives [] and not null.
  ordered_json words = ordered_json::array();
  for (const EngineWord &w : p.words) {
    ordered_json syllables = ordered_json::array();
    for (const EngineSyllable &s : w.syllables) {
      ordered_json syl = {{"stress", s.stress}, {"phones", s.phones}};
      // An empty endtone or source leaves its key out, whereas an empty phrase tone below is
      // written as null, so readers of the JSON can count on "tone" but must test for the other
      // two.
      if (!s.endtone.empty()) syl["endtone"] = s.endtone;
      syllables.push_back(std::move(syl));
    }
    words.push_back({{"word", w.word}, {"token", w.token}, {"punc", w.punc}, {"gpos", w.gpos},
                     {"syllables", std::move(syllables)}});
    if (!w.source.empty()) words.back()["source"] = w.source;
  }
  ordered_json phrase = {{"break", p.brk}};
  phrase["tone"] = p.tone.empty() ? ordered_json(nullptr) : ordered_json(p.tone);
  phrase["words"] = std::move(words);
  return phrase;
}

nlohmann::ordered_json analysis_segment_json(const EngineSegment &s) {
  return nlohmann::ordered_json{{"phone", s.phone}, {"end", s.end}};
}

namespace {

/* An element of a JSON array two levels down, as a whole document's
** dump(2) would print it, after the one before (if any). */
void put_element(std::FILE *out, const nlohmann::ordered_json &value, bool *first) {
  std::string text = value.dump(2);
  std::string indented = "    ";
  // The newlines in the dump are only those of its layout, because dump escapes a newline inside a
  // string as \n. Indenting after each one therefore cannot alter a value: a member that dump(2)
  // puts at column 2 ends up at column 6.
  for (char c : text) {
    indented.push_back(c);
    if (c == '\n') indented += "    ";
  }
  // The comma goes before an element and not after it, since the writer cannot know whether
  // another will follow. The closing newline is left to finish.
  std::fprintf(out, "%s\n%s", *first ? "" : ",", indented.c_str());
  *first = false;
}

/* The analysis as one JSON document {"phrases": [...], "segments": [...]},
** written a sentence at a time: the phrases as they come, the segments
** kept in a temporary file until the phrases are done. */
class JsonWriter {
 public:
  // Must succeed before sentence or finish is called, as both use segments_. The opening of the
  // document is printed only once the temporary file exists, so a failure here leaves standard
  // output untouched.
  bool open(std::string *error) {
    segments_ = std::tmpfile();
    if (segments_ == nullptr) *error = "cannot make a temporary file for the segments";
    else std::fputs("{\n  \"phrases\": [", stdout);
    return segments_ != nullptr;
  }
  // Closing also deletes the file, as std::tmpfile promises, and this covers the early returns in
  // cmd_analyse too.
  ~JsonWriter() {
    if (segments_ != nullptr) std::fclose(segments_);
  }

  // Returns false once either stream has failed; the caller then tells the two apart with
  // standard_output_failed.
  bool sentence(const EngineAnalysis &u) {
    for (const EnginePhrase &p : u.phrases) put_element(stdout, analysis_phrase_json(p), &first_phrase_);
    for (const EngineSegment &s : u.segments)
      put_element(segments_, analysis_segment_json(s), &first_segment_);
    return std::ferror(segments_) == 0 && !standard_output_failed();
  }

  // Call once, after the last sentence: it closes the phrases array, copies the kept segments in
  // after it and ends the document.
  bool finish(std::string *error) {
    // first_phrase_ still true means no phrase was written, so the bracket closes on the same line
    // as "phrases": []; otherwise it goes on a line of its own. The segments array ends the same
    // way below.
    std::fputs(first_phrase_ ? "],\n  \"segments\": [" : "\n  ],\n  \"segments\": [", stdout);
    char buf[1 << 16];
    std::size_t n;
    std::rewind(segments_);
    while ((n = std::fread(buf, 1, sizeof buf, segments_)) > 0) std::fwrite(buf, 1, n, stdout);
    if (std::ferror(segments_) != 0) {
      *error = "cannot write or read back the temporary file of the segments";
      return false;
    }
    std::fputs(first_segment_ ? "]\n}\n" : "\n  ]\n}\n", stdout);
    return true;
  }

 private:
  std::FILE *segments_ = nullptr;
  bool first_phrase_ = true, first_segment_ = true;
};

/* The token as written: punctuation before and after it included. */
std::string written_token(const EngineWord &w) { return w.prepunctuation + w.token + w.punc; }

/* Syllables as "ˈk o s - t y o", the tone in [ ] after the last. */
std::string syllables_text(const EngineWord &w) {
  std::string out;
  for (const EngineSyllable &s : w.syllables) {
    if (!out.empty()) out += " - ";
    // The two bytes are the UTF-8 form of the stress mark; any stress above 0 gets the same mark.
    if (s.stress > 0) out += "\xcb\x88";
    for (std::size_t i = 0; i < s.phones.size(); ++i) out += (i > 0 ? " " : "") + s.phones[i];
    if (!s.endtone.empty()) out += " [" + s.endtone + "]";
  }
  return out.empty() ? "(no phones)" : out;
}

/* One sentence's analysis; *number counts the phrases of the text. */
void print_analysis(const EngineAnalysis &u, int *number) {
  // Column widths are measured over the whole sentence before anything is printed, so columns line
  // up within a sentence but may shift between sentences.
  std::size_t token_width = 0, word_width = 0, gpos_width = 0;
  for (const EnginePhrase &p : u.phrases)
    for (const EngineWord &w : p.words) {
      token_width = std::max(token_width, display_width(written_token(w)));
      word_width = std::max(word_width, display_width(w.word));
      gpos_width = std::max(gpos_width, display_width(w.gpos));
    }
  // The width must be at least that of s, or the unsigned subtraction wraps round; the maxima
  // taken above ensure it. Padding goes by display width because printf would count bytes, which
  // differ for accented letters.
  auto pad = [](const std::string &s, std::size_t width) {
    return s + std::string(width - display_width(s), ' ');
  };
  auto pause_lines = [](const std::vector<double> &ends) {
    for (double end : ends) std::printf("pau  %.3f\n", end);
  };
  for (const EnginePhrase &p : u.phrases) {
    pause_lines(p.pauses_before);
    std::printf("phrase %d  %s  tone %s\n", ++*number, p.brk.c_str(), p.tone.empty() ? "-" : p.tone.c_str());
    for (const EngineWord &w : p.words) {
      // A token that gives several words is shown only beside the first of them, with blanks
      // beside the rest.
      std::printf("  %s  %s  %s  %s%s\n", pad(w.first_of_token ? written_token(w) : "", token_width).c_str(),
                  pad(w.word, word_width).c_str(), pad(w.gpos, gpos_width).c_str(), syllables_text(w).c_str(),
                  w.source.empty() ? "" : ("  (" + w.source + ")").c_str());
      /* Under the syllables, each phone with the time it ends. */
      std::string ends;
      // ends runs parallel to phones: each phone needs an entry at the same index.
      for (const EngineSyllable &s : w.syllables)
        for (std::size_t i = 0; i < s.phones.size(); ++i) {
          char end[32];
          std::snprintf(end, sizeof end, " %.3f", s.ends[i]);
          ends += (ends.empty() ? "" : "  ") + s.phones[i] + end;
        }
      // The 4 stands for the two gaps between the three columns. With widths 6, 5 and 3 the filler
      // is 18 wide, and with two spaces on either side the times start at column 22, right under
      // the syllables.
      if (!ends.empty())
        std::printf("  %s  %s\n", std::string(token_width + word_width + gpos_width + 4, ' ').c_str(), ends.c_str());
    }
  }
  pause_lines(u.pauses_after);
}

}  // namespace

/* caradel analyse --explain WORD...: each word's pronunciation and its source. */
static int explain(const CliOptions &opts, const std::vector<std::string> &lexicons, const Args &words) {
  if (words.empty()) return fail("--explain needs a WORD (see caradel analyse --help)", kExitUsage);
  // An option left among the words, such as --json, is refused here and not looked up as a word; a
  // lone "-" or "-x" passes.
  for (const std::string &w : words)
    if (w.size() > 1 && w[0] == '-' && w[1] == '-')
      return fail("--explain takes words only, not " + w + " (see caradel analyse --help)", kExitUsage);
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr || !load_user_lexicons(engine.get(), lexicons)) return kExitFailure;
  std::vector<std::string> phones(words.size()), sources(words.size()), shown(words.size());
  std::size_t width = 0, phones_width = 0;
  // Every word is looked up before any is printed: the widths need them all, and an error on a
  // later word then leaves no partial list.
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string error;
    if (!engine_explain(engine.get(), words[i], &phones[i], &sources[i], &error)) return fail(error, kExitFailure);
    if (phones[i].empty()) phones[i] = "(nothing)";
    // The engine gets the word as typed; only the printed copy goes through printable, and the
    // width is taken from that copy.
    shown[i] = printable(words[i]);
    width = std::max(width, display_width(shown[i]));
    phones_width = std::max(phones_width, display_width(phones[i]));
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    std::printf("%s%s  %s%s  %s\n", shown[i].c_str(), std::string(width - display_width(shown[i]), ' ').c_str(),
                phones[i].c_str(), std::string(phones_width - display_width(phones[i]), ' ').c_str(),
                printable(sources[i]).c_str());
  return kExitOk;
}

int cmd_analyse(const CliOptions &opts, const Args &all_args) {
  Args args;
  std::vector<std::string> lexicons;
  if (int status = lexicon_options("analyse", all_args, &args, &lexicons); status != kExitOk) return status;
  // --explain may stand anywhere, and the words on both sides of it are joined: "a --explain b"
  // explains a and b. A second --explain stays in the list and is refused by explain.
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--explain") {
      Args words(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
      words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return explain(opts, lexicons, words);
    }
  EngineText text;
  bool json = false;
  if (int status = read_text_command("analyse", args, &text, &json); status != kExitOk) return status;
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr || !load_user_lexicons(engine.get(), lexicons)) return kExitFailure;
  std::string error;
  // Checked before the writer opens, so a text that is refused does not leave the start of a JSON
  // document behind.
  if (!engine_check_text(engine.get(), text, &error)) return fail(error, kExitFailure);
  if (json) {
    JsonWriter writer;
    if (!writer.open(&error)) return fail(error, kExitFailure);
    bool written = engine_analyse_each(engine.get(), text, [&writer](const EngineAnalysis &sentence) {
      return writer.sentence(sentence);
    });
    /* A failed write to standard output is reported on the way out. */
    if (!written && !standard_output_failed())
      return fail("cannot write the temporary file of the segments", kExitFailure);
    // After a failed write finish is skipped, so the document is left unclosed.
    if (written && !writer.finish(&error)) return fail(error, kExitFailure);
    return kExitOk;
  }
  // Kept outside the callback so numbering runs on: if the first sentence has 2 phrases, the next
  // one starts at phrase 3.
  int number = 0;
  engine_analyse_each(engine.get(), text, [&number](const EngineAnalysis &sentence) {
    print_analysis(sentence, &number);
    return !standard_output_failed();
  });
  return kExitOk;
}
