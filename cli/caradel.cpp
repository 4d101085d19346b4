/*
** caradel: the command-line face of the reference host. Loads the voice
** plug-in and runs one subcommand on it.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/describe.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "lang/lexicon.h"
#include "lang/lts.h"
#include "lang/phoneset.h"
#include "core/iso8859_14.h"
#include "voice_cy_caradel.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* the voice could not be loaded or used */
constexpr int kExitUsage = 2;   /* bad command line */

// The options that stand before the command. An empty string means the option was not given; the
// default is worked out later, when a command needs it.
struct Options {
  std::string plugin_path;
  std::string voice_dir;
};

// The module name is joined in by the compiler as an adjacent literal, so VOICE_CY_CARADEL_MODULE
// must expand to a string literal.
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
    "  analyse [TEXT...]  print the text's phrases, words, parts of speech,\n"
    "                     syllables, stress, tones and pauses (--json: as JSON)\n"
    "  pron WORD...       print each word's pronunciation, syllables and stress\n"
    "                     and whether the lexicon or the rules gave it\n"
    "  xsampa TEXT        print an X-SAMPA transcription in the voice's phones\n"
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

// The bytes \xcb\x88 are the UTF-8 stress mark. A hex escape swallows any hex digits that follow
// it, so the character after it in the literal must not be one.
const char kAnalyseUsage[] =
    "usage: caradel analyse [--json] [--ssml | --plain] [--replace CHAR] [TEXT...]\n"
    "\n"
    "Runs the host's linguistic pipeline on the text (the TEXT arguments joined\n"
    "by spaces, or standard input when there are none) and prints the result:\n"
    "each phrase with its break (B minor, BB end of sentence) and tone, each of\n"
    "its words with the token it comes from, its part of speech and its\n"
    "syllables, \"-\" between syllables and \"\xcb\x88\" before a stressed one,\n"
    "the phrase's tone in [ ] after its last syllable, and \"pau\" lines where\n"
    "the pauses go. --json prints the same as JSON (see docs/host.md).\n"
    "\n"
    "Input is read as by caradel words: UTF-8, SSML when it starts with <speak\n"
    "or <?xml (--ssml and --plain decide instead), and a character the voice's\n"
    "ISO-8859-14 text cannot hold is an error unless --replace CHAR reads it\n"
    "as CHAR.\n";

const char kPronUsage[] =
    "usage: caradel pron [--trace] WORD...\n"
    "       caradel pron --score FILE\n"
    "\n"
    "Prints each word (UTF-8) with the pronunciation the voice gives it: phone\n"
    "names, \"-\" between syllables and \"1\" on the stressed vowels, and\n"
    "whether the language lexicon or the letter-to-sound rules gave it.\n"
    "--trace also prints what each of the three rule passes wrote.\n"
    "\n"
    "--score FILE reads lines \"word<TAB>phones<TAB>tag\" (# starts a comment)\n"
    "and prints, for each tag and in all, the share of words whose stressed\n"
    "vowel and whose phones the voice gets right (syllable marks are not\n"
    "compared), then every word it gets wrong.\n";

const char kXsampaUsage[] =
    "usage: caradel xsampa TRANSCRIPTION...\n"
    "\n"
    "Converts an X-SAMPA transcription (the arguments joined by spaces) to the\n"
    "voice's phones, with \"-\" between syllables and \"1\" on stressed vowels.\n";

// The whole list is searched, so help wins wherever it stands: "pron --score -h" prints the help
// instead of taking -h as the file name.
bool wants_help(const std::vector<std::string> &args) {
  for (const auto &a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

// Hands the code back so that a caller can print and leave in one statement, "return fail(...)".
int fail(const std::string &message, int code) {
  std::fprintf(stderr, "caradel: %s\n", message.c_str());
  return code;
}

/* Loads the plug-in and registers the voice; on failure prints why. */
struct LoadedVoice {
  LoadedPlugin plugin;
  Voice *voice = nullptr;

  // The voice goes first because the function that unregisters it lives in the library that
  // plugin_close releases. An utterance made from the voice must be destroyed before this runs.
  // The close also runs when load failed or was never called.
  ~LoadedVoice() {
    if (voice != nullptr) plugin.unregister_voice(voice);
    plugin_close(&plugin);
  }

  /* voice_dir empty: the plug-in's own rule for a null directory. */
  bool load(const Options &opts, const std::string &voice_dir, std::string *error) {
    // A path from the command line wins over the default. On failure the reason is left in *error
    // for the caller to print, and the destructor still tidies up whatever load had reached.
    std::string path = opts.plugin_path.empty() ? default_plugin_path() : opts.plugin_path;
    if (!plugin_open(path, &plugin, error)) return false;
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

void print_features(const char *title, const Features *list) {
  int n = 0;
  // The list is walked twice: once to count the entries and find the longest name, then to print
  // them in aligned columns. A null list prints the title with a count of 0.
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
  // The directory given to the command itself wins over --voice, and the default comes last. If
  // even that is empty, load passes a null directory to the plug-in.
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
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

/* The text options and text of words and analyse: reads the text (the
** arguments, or standard input without any) into spans. *json, when not
** null, takes --json. Returns kExitOk or the exit status of the error it
** printed. */
int read_text_command(const char *command, const std::vector<std::string> &args, std::vector<TextSpan> *spans,
                      bool *json) {
  InputOptions input;
  // When both --ssml and --plain are given, the later one wins.
  int ssml = -1; /* -1: decide by the text */
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--ssml") {
      ssml = 1;
    } else if (a == "--plain") {
      ssml = 0;
    } else if (a == "--json" && json != nullptr) {
      *json = true;
    } else if (a == "--replace") {
      // The length is in bytes, so a character that takes two bytes in UTF-8 is refused here, as
      // is a missing value.
      if (i + 1 >= args.size() || args[i + 1].size() != 1)
        return fail("--replace needs one ASCII character", kExitUsage);
      input.replacement = args[++i][0];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Only a double dash marks an option, so "-5" is read as text. A bare "--" is refused too,
      // since it is not a separator here.
      return fail("unknown option " + a + " (see caradel " + command + " --help)", kExitUsage);
    } else {
      texts.push_back(a);
    }
  }
  std::string text;
  // Standard input is read only when there was no text argument at all. An empty argument still
  // counts as one, so a command given "" does not wait for input.
  if (texts.empty()) {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    for (const std::string &t : texts) text += (text.empty() ? "" : " ") + t;
  }
  // Without --ssml or --plain the text itself decides, so this has to wait until the text has been
  // read.
  input.ssml = ssml == -1 ? input_looks_like_ssml(text) : ssml == 1;
  std::string error, notes;
  if (!read_input(text, input, spans, &error, &notes)) return fail(error, kExitFailure);
  // Notes go to standard error, so the JSON or the table on standard output can still be read by
  // another program.
  if (!notes.empty()) std::fprintf(stderr, "caradel: %s\n", notes.c_str());
  return kExitOk;
}

int cmd_words(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kWordsUsage, stdout);
    return kExitOk;
  }
  std::vector<TextSpan> spans;
  // The text is read before the voice is loaded, so a bad option or an unreadable character is
  // reported without touching the plug-in. A null last argument makes --json an unknown option for
  // this command.
  if (int status = read_text_command("words", args, &spans, nullptr); status != kExitOk) return status;
  std::string error;
  std::string voice_dir = !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  LoadedVoice lv;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  Utterance *utt = utt_new(lv.voice);
  // The two calls must keep this order: the first makes the tokens, the second hangs the words
  // below them, where the loop finds them through down.
  Relation *tokens = host_tokenize(utt, spans);
  host_token_words(utt);

  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t width = 0;
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    // The leading std::string makes the additions join text; adding the bare char pointers would
    // not compile. The pieces are joined in ISO-8859-14 and converted to UTF-8 once.
    std::string shown = iso8859_14_to_utf8(std::string(feature_text_or(t->contents->features, "prepunctuation", "")) +
                                           feature_text_or(t->contents->features, "name", "") +
                                           feature_text_or(t->contents->features, "punc", ""));
    std::string words;
    for (Item *w = t->down; w != nullptr; w = w->next)
      words += (words.empty() ? "" : " ") + iso8859_14_to_utf8(feature_text_or(w->contents->features, "name", ""));
    if (words.empty()) words = "(not spoken)";
    width = std::max(width, display_width(shown));
    rows.emplace_back(shown, words);
  }
  // The rows wait until the widest token is known. The subtraction cannot go below zero, because
  // width is the largest of these same widths.
  for (const auto &[shown, words] : rows)
    std::printf("%s%s  %s\n", shown.c_str(), std::string(width - display_width(shown), ' ').c_str(),
                words.c_str());
  destroy_utterance(utt);
  return kExitOk;
}

/* An analysed word as both outputs show it. */
struct ShownSyllable {
  int stress = 0;
  std::string endtone; /* empty: none */
  // phones and ends run in parallel: phones[i] ends at ends[i]. read_analysis fills them together
  // and print_analysis indexes both with one counter, so they must stay the same length.
  std::vector<std::string> phones;
  std::vector<double> ends; /* each phone's end, seconds from the start */
};
struct ShownWord {
  // shown_token is the token with its punctuation on both sides, for the printed table. The token
  // fields stay empty for a word that hangs below no token.
  std::string word, token, punc, shown_token, gpos;
  // A token read as several words sets this on the first one alone, so the table shows the token
  // once and leaves the column blank for the rest.
  bool first_of_token = false;
  std::vector<ShownSyllable> syllables;
};
struct ShownPhrase {
  std::string brk, tone; /* tone empty: none */
  std::vector<double> pauses_before; /* their ends */
  std::vector<ShownWord> words;
};
struct ShownSegment {
  std::string phone;
  double end;
};
struct ShownUtterance {
  std::vector<ShownPhrase> phrases;
  std::vector<double> pauses_after;
  // The flat list of segments in order, pauses included; the JSON output takes its "segments" from
  // here.
  std::vector<ShownSegment> segments;
};

/* A segment's "end" to the millisecond (0 when the voice gave none). */
double end_of(const Item *segment) {
  // The rounding is done in double. A float of 0.1 widens to 0.10000000149, which would show up in
  // the JSON; times 1000, rounded and divided again it is 0.1.
  return std::round(feature_float_or(segment->contents->features, "end", 0.0f) * 1000.0) / 1000.0;
}

std::string text_of(const Item *item, const char *name) {
  return iso8859_14_to_utf8(feature_text_or(item->contents->features, name, ""));
}

/* Reads the analysed utterance's relations, in UTF-8. Pauses are the
** segments of "Segment" outside "SylStructure"; they are counted at the
** phrase boundary where they stand. */
ShownUtterance read_analysis(Utterance *utt) {
  ShownUtterance out;
  Val *seg_rel = feature_value(utt->relations, "Segment");
  Item *seg = seg_rel != nullptr ? value_to_relation(seg_rel)->head : nullptr;
  // Collects the run of pauses at the cursor and leaves the cursor on the next segment that
  // belongs to a syllable. seg is captured by reference, so each call carries on where the phones
  // before it stopped. With no segments it returns an empty list.
  auto pauses = [&seg]() {
    std::vector<double> ends;
    for (; seg != nullptr && item_in_relation(seg, "SylStructure") == nullptr; seg = seg->next)
      ends.push_back(end_of(seg));
    return ends;
  };
  // This walk uses its own pointer and comes first, while seg still stands at the head; the pauses
  // and phones below move seg forward.
  for (Item *s = seg; s != nullptr; s = s->next) out.segments.push_back({text_of(s, "name"), end_of(s)});
  Val *phrase_rel = feature_value(utt->relations, "Phrase");
  for (Item *p = phrase_rel != nullptr ? value_to_relation(phrase_rel)->head : nullptr; p; p = p->next) {
    ShownPhrase phrase;
    phrase.brk = text_of(p, "name");
    // The pauses must be taken before the words of the phrase, because reading their phones moves
    // the cursor past this boundary.
    phrase.pauses_before = pauses();
    for (Item *w = first_daughter(p); w != nullptr; w = w->next) {
      ShownWord word;
      word.word = text_of(w, "name");
      word.gpos = text_of(w, "gpos");
      // The same word seen from the "Token" relation. Its parent there is the token it was read
      // from, and having no left neighbour makes it the token's first word.
      Item *in_token = item_in_relation(w, "Token");
      Item *token = parent_item(in_token);
      if (token != nullptr) {
        word.token = text_of(token, "name");
        word.punc = text_of(token, "punc");
        word.shown_token = text_of(token, "prepunctuation") + word.token + word.punc;
        word.first_of_token = in_token->prev == nullptr;
      }
      for (Item *syl = first_daughter(item_in_relation(w, "SylStructure")); syl != nullptr; syl = syl->next) {
        ShownSyllable syllable;
        syllable.stress = feature_int_or(syl->contents->features, "stress", 0);
        syllable.endtone = text_of(syl, "endtone");
        // A later syllable overwrites an earlier one, so the phrase shows the last tone found
        // among its syllables and stays without one if none carries a tone.
        if (!syllable.endtone.empty()) phrase.tone = syllable.endtone;
        for (Item *ph = first_daughter(syl); ph != nullptr; ph = ph->next) {
          syllable.phones.push_back(text_of(ph, "name"));
          syllable.ends.push_back(end_of(ph));
          // One step per phone keeps the cursor level with the syllables, so that it stands at the
          // first segment after the phrase when pauses runs next.
          if (seg != nullptr) seg = seg->next;
        }
        word.syllables.push_back(std::move(syllable));
      }
      phrase.words.push_back(std::move(word));
    }
    out.phrases.push_back(std::move(phrase));
  }
  // Whatever pauses remain after the last phrase have no following phrase to belong to, so they
  // are kept apart.
  out.pauses_after = pauses();
  return out;
}

// ordered_json keeps the keys in the order they are added, so the output reads in the order
// written here instead of alphabetically.
nlohmann::ordered_json analysis_json(const ShownUtterance &u) {
  using nlohmann::ordered_json;
  ordered_json phrases = ordered_json::array();
  for (const ShownPhrase &p : u.phrases) {
    ordered_json words = ordered_json::array();
    for (const ShownWord &w : p.words) {
      ordered_json syllables = ordered_json::array();
      for (const ShownSyllable &s : w.syllables) {
        ordered_json syl = {{"stress", s.stress}, {"phones", s.phones}};
        // A syllable without a tone has no "endtone" key at all, while a phrase always has "tone"
        // and uses null for none. Readers of the JSON must handle both forms.
        if (!s.endtone.empty()) syl["endtone"] = s.endtone;
        syllables.push_back(std::move(syl));
      }
      words.push_back({{"word", w.word}, {"token", w.token}, {"punc", w.punc}, {"gpos", w.gpos},
                       {"syllables", std::move(syllables)}});
    }
    ordered_json phrase = {{"break", p.brk}};
    // Both branches are wrapped because the conditional needs one common type for null and text.
    phrase["tone"] = p.tone.empty() ? ordered_json(nullptr) : ordered_json(p.tone);
    phrase["words"] = std::move(words);
    phrases.push_back(std::move(phrase));
  }
  ordered_json segments = ordered_json::array();
  for (const ShownSegment &s : u.segments) segments.push_back({{"phone", s.phone}, {"end", s.end}});
  return {{"phrases", std::move(phrases)}, {"segments", std::move(segments)}};
}

/* Syllables as "ˈk o s - t y o", the tone in [ ] after the last. */
std::string syllables_text(const ShownWord &w) {
  std::string out;
  for (const ShownSyllable &s : w.syllables) {
    if (!out.empty()) out += " - ";
    // Any stress above 0 gets the same mark, so different levels of stress cannot be told apart in
    // this form; the JSON keeps the number.
    if (s.stress > 0) out += "\xcb\x88";
    for (std::size_t i = 0; i < s.phones.size(); ++i) out += (i > 0 ? " " : "") + s.phones[i];
    if (!s.endtone.empty()) out += " [" + s.endtone + "]";
  }
  return out.empty() ? "(no phones)" : out;
}

void print_analysis(const ShownUtterance &u) {
  // The widths must be the largest over the whole utterance before the first line is printed,
  // because pad subtracts from them. A string wider than its column would wrap the unsigned
  // difference round to a huge count.
  std::size_t token_width = 0, word_width = 0, gpos_width = 0;
  for (const ShownPhrase &p : u.phrases)
    for (const ShownWord &w : p.words) {
      token_width = std::max(token_width, display_width(w.shown_token));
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
  for (const ShownPhrase &p : u.phrases) {
    pause_lines(p.pauses_before);
    std::printf("phrase %d  %s  tone %s\n", ++number, p.brk.c_str(), p.tone.empty() ? "-" : p.tone.c_str());
    for (const ShownWord &w : p.words) {
      std::printf("  %s  %s  %s  %s\n", pad(w.first_of_token ? w.shown_token : "", token_width).c_str(),
                  pad(w.word, word_width).c_str(), pad(w.gpos, gpos_width).c_str(), syllables_text(w).c_str());
      /* Under the syllables, each phone with the time it ends. */
      std::string ends;
      for (const ShownSyllable &s : w.syllables)
        for (std::size_t i = 0; i < s.phones.size(); ++i) {
          char end[32];
          std::snprintf(end, sizeof end, " %.3f", s.ends[i]);
          ends += (ends.empty() ? "" : "  ") + s.phones[i] + end;
        }
      // The indent puts the times under the syllables. The columns before them take the three
      // widths plus 8 spaces of gaps; the format supplies 4 of these and the added 4 supply the
      // rest. A word without phones gets no second line.
      if (!ends.empty())
        std::printf("  %s  %s\n", std::string(token_width + word_width + gpos_width + 4, ' ').c_str(), ends.c_str());
    }
  }
  pause_lines(u.pauses_after);
}

int cmd_analyse(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kAnalyseUsage, stdout);
    return kExitOk;
  }
  std::vector<TextSpan> spans;
  bool json = false;
  if (int status = read_text_command("analyse", args, &spans, &json); status != kExitOk) return status;
  std::string error;
  std::string voice_dir = !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  LoadedVoice lv;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  Utterance *utt = utt_new(lv.voice);
  host_analyse(utt, spans);
  // read_analysis copies everything it needs into strings and numbers, so the utterance can be
  // released before anything is printed.
  ShownUtterance shown = read_analysis(utt);
  destroy_utterance(utt);
  if (json) {
    // dump throws on text that is not valid UTF-8, so text from the utterance has to pass through
    // text_of on its way here. The 2 is the indent.
    std::printf("%s\n", analysis_json(shown).dump(2).c_str());
  } else {
    print_analysis(shown);
  }
  return kExitOk;
}

/* A published function of the voice, or null with a message. */
template <typename Fn>
Fn voice_function(const Voice *voice, const char *name, Fn (*unwrap)(const Val *), std::string *error) {
  // Fn is deduced from the unwrap function passed in, so the caller's choice of unwrap also fixes
  // the type of the result. The pointer is valid only while the voice is loaded.
  const Val *v = feature_value(voice->settings, name);
  if (v == nullptr) {
    *error = std::string("the voice publishes no ") + name;
    return nullptr;
  }
  return unwrap(v);
}

/* A list of string values as one line, elements joined by spaces. */
std::string list_text(const Val *list) {
  // The list is only read; the caller still owns it and must delete it. A null list gives an empty
  // string, which the commands show as "(nothing)".
  std::string out;
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    if (!out.empty()) out += ' ';
    out += value_to_text(cell_head(c));
  }
  return out;
}

/* A command-line word as the voice's ISO-8859-14 text. */
bool word_from_utf8(const std::string &utf8, std::string *word, std::string *error) {
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, word, &problem)) return true;
  // This value is no code point; it marks input that was not UTF-8 at all. Otherwise the character
  // is named, so a euro sign, which ISO-8859-14 lacks, is reported as U+20AC.
  if (problem.code_point == 0xFFFFFFFFu) {
    *error = "\"" + utf8 + "\" is not UTF-8";
  } else {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(problem.code_point));
    *error = "\"" + utf8 + "\": the voice's text cannot hold " + cp;
  }
  return false;
}

/* The pronunciation the voice's item function gives a word. */
std::string pronounce(Relation *rel, ItemFunc fn, const std::string &word) {
  // Each word is appended as a new item, so the relation grows with every call and earlier words
  // stay in it until the utterance is destroyed.
  Item *item = relation_append(rel, nullptr);
  put_item_text(item, "name", word.c_str());
  Val *list = fn(item);
  std::string out = list_text(list);
  // The text has been copied out by now, so the list can go. fn hands the list over to the caller.
  delete_value(list);
  return out;
}

/* A pronunciation line reduced to what is scored: the phones without
** syllable marks or stress digits, and the positions of the stressed ones
** among the vowels. */
struct Scored {
  std::vector<std::string> phones;
  // These are positions counted over the vowels alone, from 0, so a wrong consonant does not also
  // count as wrong stress. A missing or extra vowel before the stress does shift them.
  std::vector<int> stressed;
};

// Takes a line of phones separated by spaces. If a and o are the only vowels in it, "k a1 - t o"
// gives the phones k, a, t, o and the stressed list {0}; "k a - t o1" gives the same phones and
// {1}.
Scored score_form(const std::string &line) {
  Scored s;
  std::istringstream in(line);
  std::string tok;
  int vowel = 0;
  while (in >> tok) {
    if (tok == "-") continue;
    bool stress = false;
    // Digits 1, 2 and 3 all count simply as stress, and they must be stripped before the lookup,
    // which needs the bare phone name. A digit on a phone that is not a vowel is dropped without
    // being recorded.
    while (!tok.empty() && (tok.back() == '1' || tok.back() == '2' || tok.back() == '3')) {
      tok.pop_back();
      stress = true;
    }
    if (std::strcmp(phone_feature_text(&phoneset_welsh, tok.c_str(), "vc"), "+") == 0) {
      if (stress) s.stressed.push_back(vowel);
      ++vowel;
    }
    s.phones.push_back(tok);
  }
  return s;
}

// Scores a file against the voice. Words are pronounced one by one and tallied per tag, and
// nothing is printed until the whole file has been read, so an error part way leaves no half
// table.
int pron_score(Relation *rel, ItemFunc fn, const std::string &path) {
  std::ifstream in(path);
  if (!in) return fail("cannot read " + path, kExitFailure);
  struct Tally {
    int words = 0, stress = 0, phones = 0;
  };
  std::map<std::string, Tally> tags;
  Tally all;
  std::vector<std::string> wrong;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // For "ci<TAB>k i1<TAB>x" t1 is 2 and t2 is 7, so the phones are the 7 - 2 - 1 = 4 characters
    // from position 3. Without a second tab the phones run to the end of the line and the tag is
    // "-".
    std::size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t1 == std::string::npos)
      return fail(path + ":" + std::to_string(number) + ": expected word<TAB>phones<TAB>tag", kExitFailure);
    std::string utf8 = line.substr(0, t1);
    std::string expected = line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
    std::string tag = t2 == std::string::npos ? "-" : line.substr(t2 + 1);
    std::string word, error;
    // One word that cannot be converted ends the whole run, naming the file and line, since
    // skipping it would quietly change the percentages.
    if (!word_from_utf8(utf8, &word, &error)) return fail(path + ":" + std::to_string(number) + ": " + error, kExitFailure);
    std::string got = pronounce(rel, fn, word);
    Scored want = score_form(expected), have = score_form(got);
    bool stress_ok = want.stressed == have.stressed, phones_ok = want.phones == have.phones;
    // Indexing the map creates a zero tally the first time a tag appears. Each word counts once
    // under its tag and once in the total; the two flags add 0 or 1.
    for (Tally *t : {&tags[tag], &all}) {
      ++t->words;
      t->stress += stress_ok;
      t->phones += phones_ok;
    }
    if (!stress_ok || !phones_ok) {
      // The lookup is made only for words that came out wrong, to note in the report whether the
      // lexicon has an entry for them.
      Val *entry = lex_lookup(lex_language_table, word.c_str(), "0");
      const bool lexicon = entry != nullptr;
      delete_value(entry);
      // At least one of the two checks failed to get here, so if stress is right the phones must
      // be wrong, and the other way round; otherwise both are.
      wrong.push_back(utf8 + "\t" + tag + "\t" + (stress_ok ? "phones" : phones_ok ? "stress" : "stress+phones") +
                      (lexicon ? " (lexicon)" : "") + "\n    want " + expected + "\n    have " + got);
    }
  }
  // The guard matters for a file with no words, where the total row would divide by zero. Three
  // right out of four gives 75.
  auto pct = [](int n, int d) { return d == 0 ? 0.0 : 100.0 * n / d; };
  std::printf("%-12s %6s %14s %14s\n", "tag", "words", "stress right", "phones right");
  auto row = [&](const std::string &name, const Tally &t) {
    std::printf("%-12s %6d %8d %4.0f%% %8d %4.0f%%\n", name.c_str(), t.words, t.stress, pct(t.stress, t.words),
                t.phones, pct(t.phones, t.words));
  };
  for (const auto &[name, t] : tags) row(name, t);
  row("all", all);
  if (!wrong.empty()) std::printf("\nwrong (%zu):\n", wrong.size());
  for (const std::string &w : wrong) std::printf("  %s\n", w.c_str());
  // Wrong words do not change the exit status; a script that wants to fail on them has to read the
  // table.
  return kExitOk;
}

int cmd_pron(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kPronUsage, stdout);
    return kExitOk;
  }
  bool trace = false;
  std::string score;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--trace") {
      trace = true;
    } else if (args[i] == "--score") {
      if (i + 1 >= args.size()) return fail("--score needs a FILE", kExitUsage);
      score = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      return fail("unknown option " + args[i] + " (see caradel pron --help)", kExitUsage);
    } else {
      words.push_back(args[i]);
    }
  }
  // The two are equal when both are missing or both are given, and either case is an error:
  // exactly one of them must be present.
  if (score.empty() == words.empty()) return fail("give either WORD... or --score FILE\n" + std::string(kPronUsage), kExitUsage);
  std::string voice_dir = !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  LoadedVoice lv;
  std::string error;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  ItemFunc fn = voice_function(lv.voice, "wordtosegments_func", value_to_itemfunc, &error);
  if (fn == nullptr) return fail(error, kExitFailure);
  Utterance *utt = utt_new(lv.voice);
  Relation *rel = utt_relation_create(utt, "Word");
  int status = kExitOk;
  if (!score.empty()) {
    status = pron_score(rel, fn, score);
  } else {
    // All the words are converted before the first is pronounced, so one bad word stops the
    // command before any output. latin[i] is the converted form of words[i].
    std::vector<std::string> latin;
    std::size_t width = 0;
    for (const std::string &w : words) {
      std::string word;
      if (!word_from_utf8(w, &word, &error)) {
        // The utterance has no owner that releases it on return, so this early exit must do it,
        // and before lv unregisters the voice.
        destroy_utterance(utt);
        return fail(error, kExitFailure);
      }
      latin.push_back(word);
      width = std::max(width, display_width(w));
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string got = pronounce(rel, fn, latin[i]);
      // A separate lookup decides the label, because the list of phones from the voice does not
      // say where it came from. The entry is only tested for null and then deleted.
      Val *entry = lex_lookup(lex_language_table, latin[i].c_str(), "0");
      const bool lexicon = entry != nullptr;
      delete_value(entry);
      std::printf("%s%s  %s  (%s)\n", words[i].c_str(), std::string(width - display_width(words[i]), ' ').c_str(),
                  got.empty() ? "(nothing)" : got.c_str(), lexicon ? "lexicon" : "rules");
      if (trace) {
        // Only the trace is wanted here, so the tokens are deleted at once. The strings of the
        // three passes belong to the trace and must be printed before lts_trace_release.
        LtsTrace passes{};
        Val *tokens = lts_word_tokens(latin[i].c_str(), &passes);
        delete_value(tokens);
        std::printf("    spelling  %s\n    stress    %s\n    phones    %s\n",
                    iso8859_14_to_utf8(passes.spelled).c_str(), iso8859_14_to_utf8(passes.stressed).c_str(),
                    iso8859_14_to_utf8(passes.phones).c_str());
        if (lexicon) std::printf("    (the lexicon entry is used; the rules are shown for comparison)\n");
        lts_trace_release(&passes);
      }
    }
  }
  destroy_utterance(utt);
  return status;
}

int cmd_xsampa(const Options &opts, const std::vector<std::string> &args) {
  if (wants_help(args)) {
    std::fputs(kXsampaUsage, stdout);
    return kExitOk;
  }
  if (args.empty()) return fail("xsampa needs a TRANSCRIPTION\n" + std::string(kXsampaUsage), kExitUsage);
  std::string text, latin, error;
  for (const std::string &a : args) text += (text.empty() ? "" : " ") + a;
  // The conversion comes before the voice is loaded, so text that cannot be held fails early and
  // without the plug-in.
  if (!word_from_utf8(text, &latin, &error)) return fail(error, kExitFailure);
  std::string voice_dir = !opts.voice_dir.empty() ? opts.voice_dir : default_voice_dir();
  LoadedVoice lv;
  if (!lv.load(opts, voice_dir, &error)) return fail(error, kExitFailure);
  XsampaFunc fn = voice_function(lv.voice, "xsampa_to_xkavro_func", value_to_xsampafunc, &error);
  if (fn == nullptr) return fail(error, kExitFailure);
  Val *list = fn(latin.c_str());
  std::string phones = list_text(list);
  // The phones are already copied into a string, so the list is released before printing. An empty
  // result is still a success and prints "(nothing)".
  delete_value(list);
  std::printf("%s\n", phones.empty() ? "(nothing)" : phones.c_str());
  return kExitOk;
}

}  // namespace

// Options for the whole program must stand before the command. The loop stops at the first
// argument without a leading dash, and everything after that goes to the command untouched, so
// "words --plugin X" is refused by words.
int main(int argc, char **argv) {
  Options opts;
  std::vector<std::string> args;
  int i = 1;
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
      // 9 is the length of "--plugin=", and 8 below that of "--voice=". rfind with position 0
      // tests only the start of the argument.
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
  // A missing command is an error, so the usage goes to standard error with the usage status; when
  // asked for with --help it goes to standard output with status 0.
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[i++];
  for (; i < argc; ++i) args.emplace_back(argv[i]);
  if (command == "info") return cmd_info(opts, args);
  if (command == "words") return cmd_words(opts, args);
  if (command == "analyse") return cmd_analyse(opts, args);
  if (command == "pron") return cmd_pron(opts, args);
  if (command == "xsampa") return cmd_xsampa(opts, args);
  // Help is answered from the fixed texts, without loading a plug-in or a voice, so it works even
  // where neither is installed. Arguments after the first are ignored.
  if (command == "help") {
    if (args.empty()) { std::fputs(kUsage, stdout); return kExitOk; }
    if (args[0] == "info") { std::fputs(kInfoUsage, stdout); return kExitOk; }
    if (args[0] == "words") { std::fputs(kWordsUsage, stdout); return kExitOk; }
    if (args[0] == "analyse") { std::fputs(kAnalyseUsage, stdout); return kExitOk; }
    if (args[0] == "pron") { std::fputs(kPronUsage, stdout); return kExitOk; }
    if (args[0] == "xsampa") { std::fputs(kXsampaUsage, stdout); return kExitOk; }
    return fail("no such command: " + args[0], kExitUsage);
  }
  return fail("no such command: " + command + " (see caradel --help)", kExitUsage);
}
