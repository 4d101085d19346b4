/*
** caradel-wordforms: the word forms of a text as the voice cuts it, one a
** line, for counting (scripts/frequency-list.sh). A form is a token's name
** lower-cased with the voice's own case pairs, kept when it holds a letter
** and no digit: numbers, dates and symbols are read by rules, not looked up.
*/
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "core/iso8859_14.h"
#include "engine/engine.h"
#include "text/symbols.h"
#include "tools/tool_main.h"

namespace {

constexpr char kUsage[] =
    "usage: caradel-wordforms [--plugin PATH] [--voice DIR] < TEXT\n"
    "\n"
    "Reads plain UTF-8 text on standard input a line at a time, cuts each line\n"
    "into tokens with the voice's settings (docs/engine.md \"Tokens\") and prints\n"
    "each token's name in small letters, one a line, when it holds a letter and\n"
    "no digit. Characters the voice's ISO-8859-14 lacks are folded as caradel\n"
    "words folds them; a line that is not UTF-8 or holds a NUL stops the tool\n"
    "with its line number. Prints on standard error how many tokens it read\n"
    "and how many it kept.\n";

/* A byte is a letter when the character set pairs it with another case. */
std::array<bool, 256> letter_bytes() {
  std::array<bool, 256> letter{};
  for (int b = 0; b < 256; ++b) {
    const unsigned char small = lowercase_byte(static_cast<unsigned char>(b));
    if (small != b) letter[b] = letter[small] = true;
  }
  return letter;
}

/* The token's form in small letters (ISO-8859-14), or "" when it is none. */
std::string word_form(const std::string &latin, const std::array<bool, 256> &letter) {
  std::string form(latin.size(), '\0');
  bool has_letter = false;
  for (std::size_t i = 0; i < latin.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(latin[i]);
    if (c >= '0' && c <= '9') return "";
    has_letter = has_letter || letter[c];
    form[i] = static_cast<char>(lowercase_byte(c));
  }
  return has_letter ? form : "";
}

int fail(const std::string &message) {
  std::fprintf(stderr, "caradel-wordforms: %s\n", message.c_str());
  return kExitFailure;
}

}  // namespace

static int run(int argc, char **argv) {
  std::string plugin, voice;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    const bool named = std::strcmp(argv[i], "--plugin") == 0 || std::strcmp(argv[i], "--voice") == 0;
    if (!named || i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
    (std::strcmp(argv[i], "--plugin") == 0 ? plugin : voice) = argv[i + 1];
    ++i;
  }
  std::string error;
  EngineOpenFailure failure{};
  Engine *engine = engine_open(plugin, voice, &error, &failure);
  if (engine == nullptr)
    return fail(error + (failure == EngineOpenFailure::kVoice ? " (--voice DIR names the voice)" : ""));

  const std::array<bool, 256> letter = letter_bytes();
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  std::size_t read = 0, kept = 0, line_number = 0;
  int status = kExitOk;
  std::string line;
  while (status == kExitOk && std::getline(std::cin, line)) {
    ++line_number;
    EngineText text;
    std::string notes;
    if (!engine_read_text(line, plain, &text, &error, &notes)) {
      status = fail("line " + std::to_string(line_number) + ": " + error);
      break;
    }
    engine_words_each(engine, text, [&](const std::vector<EngineToken> &tokens) {
      for (const EngineToken &t : tokens) {
        ++read;
        std::string latin;
        Utf8Problem problem{};
        if (!utf8_to_iso8859_14(t.name, &latin, &problem)) continue; /* the engine gives none such */
        const std::string form = word_form(latin, letter);
        if (form.empty()) continue;
        ++kept;
        const std::string utf8 = iso8859_14_to_utf8(form) + "\n";
        if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size()) return false;
      }
      return true;
    });
    if (std::ferror(stdout)) break; /* tool_main reports the lost output */
  }
  if (status == kExitOk && std::cin.bad()) status = fail("cannot read standard input");
  engine_close(engine);
  std::fprintf(stderr, "caradel-wordforms: %zu tokens read, %zu word forms kept\n", read, kept);
  return status;
}

int main(int argc, char **argv) { return tool_main("caradel-wordforms", run, argc, argv); }
