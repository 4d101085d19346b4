/*
** caradel words: every token of the text with the words the voice reads it
** as.
*/
#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/commands.h"

// Cuts the text into tokens through the engine and prints a batch at a time as two aligned
// columns. The text is read and the output stream checked before the engine is opened, so a bad
// option or an unencodable character ends the run without loading a voice. engine_check_text then
// accepts or refuses the text before any row is printed. The rows are built and printed inside the
// callback, whose result turns false once standard output has failed.
const char kWordsUsage[] =
    "usage: caradel words [--ssml | --plain | --markdown] [--replace CHAR | --strict]\n"
    "                     [TEXT...]\n"
    "\n"
    "Cuts the text (the TEXT arguments joined by spaces, or standard input when\n"
    "there are none) into tokens as the voice's host does, and prints one token\n"
    "a line with the Welsh words the voice reads it as, a sentence at a time\n"
    "(the columns line up within a sentence).\n"
    "\n"
    "The text is UTF-8. SSML (<speak>, <say-as interpret-as=\"...\" format=\"...\">)\n"
    "is recognised when the text starts with <speak or <?xml; --ssml and --plain\n"
    "decide instead; --markdown reads Markdown as it is heard (headings, lists\n"
    "and table cells as phrases; markers, link targets and code blocks unread).\n"
    "A character the voice's ISO-8859-14 text lacks is folded to one it holds\n"
    "(curly quotes, dashes, letters with other marks, symbols such as \xc2\xb0 and\n"
    "\xe2\x82\xac read as words); one with no reading is skipped with a warning, or\n"
    "read as CHAR with --replace CHAR. --strict refuses the text instead.\n";

int cmd_words(const CliOptions &opts, const Args &args) {
  EngineText text;
  // The null json makes --json an unknown option here, answered with kExitUsage.
  if (int status = read_text_command("words", args, &text, nullptr); status != kExitOk) return status;
  if (int status = need_standard_output(); status != kExitOk) return status;
  EngineHandle engine = open_engine(opts, opts.voice_dir);
  if (engine == nullptr) return kExitFailure;
  if (std::string why; !engine_check_text(engine.get(), text, &why)) return fail(why, kExitFailure);
  /* Each token as written, then its words, in two columns. */
  engine_words_each(engine.get(), text, [](const std::vector<EngineToken> &tokens) {
    std::vector<std::pair<std::string, std::string>> rows;
    // The width is known only after the batch's last token, so rows are gathered first and printed
    // in a second loop.
    std::size_t width = 0;
    for (const EngineToken &t : tokens) {
      std::string shown = t.prepunctuation + t.name + t.punc, words;
      for (const std::string &w : t.words) words += (words.empty() ? "" : " ") + w;
      // A token without words keeps its row, so nothing of the input goes missing from the list.
      if (words.empty()) words = "(not spoken)";
      width = std::max(width, display_width(shown));
      rows.emplace_back(shown, words);
    }
    // Padding is counted in characters because printf pads by bytes: with width 5, "tŷ" (3 bytes,
    // 2 characters) gets 3 spaces before the fixed two. The width is the batch's maximum, so the
    // subtraction cannot wrap.
    for (const auto &[shown, words] : rows)
      std::printf("%s%s  %s\n", shown.c_str(), std::string(width - display_width(shown), ' ').c_str(),
                  words.c_str());
    return !standard_output_failed();
  });
  // A failed write also ends here; finish_standard_output turns the status into kExitFailure.
  return kExitOk;
}
