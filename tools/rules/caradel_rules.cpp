/*
** caradel-rules: the language lexicon and letter-to-sound rules read
** straight from their tables, for the people who write them: where a
** pronunciation comes from, what each rule pass wrote, how a word list
** scores. Never loads the plug-in.
*/
#include <cstdio>
#include <cstring>

#include "core/iso8859_14.h"
#include "core/registry.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/pronounce.h"
#include "tools/rules/rules.h"

/* The tool makes no objects of its own: core's releases are all it needs. */
extern constexpr ValTypeTable val_type_table = val_type_table_with();

namespace {

const char kUsage[] =
    "usage: caradel-rules COMMAND [ARGS...]\n"
    "\n"
    "The Welsh lexicon and letter-to-sound rules of voice_cy_caradel, read from\n"
    "the tables built into this program (the plug-in is not loaded).\n"
    "\n"
    "commands:\n";

void print_overview(std::FILE *out) {
  std::fputs(kUsage, out);
  for (const RulesCommand &c : kRulesCommands) {
    const std::string shown = std::string(c.name) + " " + c.args;
    std::fprintf(out, "  %-24s %s\n", shown.c_str(), c.summary);
  }
}

const RulesCommand *find_command(const std::string &name) {
  for (const RulesCommand &c : kRulesCommands)
    if (name == c.name) return &c;
  return nullptr;
}

bool wants_help(const Args &args) {
  for (const std::string &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

}  // namespace

const char kRulesHelpUsage[] =
    "usage: caradel-rules help [COMMAND]\n"
    "\n"
    "Prints the list of commands, or the help of COMMAND (the same as\n"
    "caradel-rules COMMAND --help).\n";

int rules_help(const Args &args) {
  if (args.empty()) {
    print_overview(stdout);
    return kExitOk;
  }
  const RulesCommand *c = find_command(args[0]);
  if (c == nullptr) return rules_fail("no such command: " + args[0], kExitUsage);
  std::fputs(c->usage, stdout);
  return kExitOk;
}

int rules_fail(const std::string &message, int code) {
  std::fprintf(stderr, "caradel-rules: %s\n", message.c_str());
  return code;
}

bool rules_word(const std::string &utf8, std::string *word, std::string *error) {
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, word, &problem)) return true;
  if (problem.code_point == 0xFFFFFFFFu) {
    *error = "\"" + utf8 + "\" is not UTF-8";
  } else {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(problem.code_point));
    *error = "\"" + utf8 + "\": the voice's text cannot hold " + cp;
  }
  return false;
}

std::string rules_pronounce(const std::string &word, bool *lexicon) {
  int source = 0;
  Val *list = word_pronunciation(word.c_str(), &source);
  *lexicon = source == PRON_FROM_LEXICON;
  std::string out;
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    const char *phone = value_to_text(cell_head(c));
    if (!out.empty()) out += ' ';
    out += phone != nullptr ? phone : "";
  }
  delete_value(list);
  return out;
}

const char *rules_lexicon_source(const std::string &word) {
  const int n = lex_entry_number(lex_language_table, word.c_str(), "0");
  return n < 0 ? nullptr : lex_language_info[n].source;
}

std::size_t rules_display_width(const std::string &utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    print_overview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  const Args args(argv + 2, argv + argc);
  if (name == "-h" || name == "--help") {
    print_overview(stdout);
    return kExitOk;
  }
  const RulesCommand *command = find_command(name);
  if (command == nullptr) return rules_fail("no such command: " + name + " (see caradel-rules --help)", kExitUsage);
  if (wants_help(args)) {
    std::fputs(command->usage, stdout);
    return kExitOk;
  }
  return command->run(args);
}
