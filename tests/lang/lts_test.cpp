/*
** The letter-to-sound passes on whole words, and the word pronunciation the
** voice publishes: lexicon first, else the rules, syllables and stress.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/memory.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "core/iso8859_14.h"
#include "lang/lexicon.h"
#include "lang/lts.h"
#include "lang/pronounce.h"
#include "lang/xsampa.h"
#include "tests/support/files.h"
#include "tests/support/word_lists.h"

extern const RewriteIndex xkavro_to_xsampa_rules_index;

namespace {

struct Passes {
  std::string spelled, stressed, phones, tokens;
};

/* The three pass outputs and the token list for an ISO-8859-14 word. */
Passes passes_of(const char *word) {
  LtsTrace t{};
  Val *tokens = lts_word_tokens(word, &t);
  Passes p{t.spelled, t.stressed, t.phones, joined_words(tokens)};
  lts_trace_release(&t);
  return p;
}

TEST(LetterToSound, WorkedExamples) {
  struct Case {
    const char *word, *spelled, *stressed, *phones;
  } const cases[] = {
      {"nos", "#nos#", "#nOs#", "n|oo1|s|"},
      {"pobl", "#pobol#", "#pObol#", "p|oo1|b|o|l|"},
      {"llanelli", "#llanelli#", "#llanElli#", "lh|ah|n|eh1|lh|ih|"},
      {"cas\xE1u", "#casa/u#", "#casAU#", "k|ah|s|ay1|"},
      {"iaith", "#Jaith#", "#JAIth#", "j|ay1|th|"},
      {"ar-lein", "#ar-lein#", "#Ar-lEIn#", "ah1|r|-l|ey1|n|"},
  };
  for (const Case &c : cases) {
    Passes p = passes_of(c.word);
    EXPECT_EQ(p.spelled, c.spelled) << c.word;
    EXPECT_EQ(p.stressed, c.stressed) << c.word;
    EXPECT_EQ(p.phones, c.phones) << c.word;
  }
  /* The hyphen is a token of its own. */
  EXPECT_EQ(passes_of("ar-lein").tokens, "ah1 r - l ey1 n");
}

TEST(LetterToSound, WhatHasNoRuleIsDropped) {
  EXPECT_EQ(passes_of("Nos").spelled, "#os#");     /* uppercase */
  EXPECT_EQ(passes_of("Nos").phones, "oo1|s|");
  EXPECT_EQ(passes_of("2il").spelled, "#il#");     /* digits */
  EXPECT_EQ(passes_of("hi'n").spelled, "#hin#");   /* the apostrophe */
  EXPECT_EQ(passes_of("x").phones, "k|s|");
  Passes empty = passes_of("");
  EXPECT_EQ(empty.spelled, "##");
  EXPECT_EQ(empty.stressed, "##");
  EXPECT_EQ(empty.phones, "");
  EXPECT_EQ(empty.tokens, "");
  EXPECT_EQ(passes_of(nullptr).tokens, "");
}

/* The spelling pass's groups, one telling case or two each. */
TEST(LetterToSound, SpellingPass) {
  struct Case {
    const char *word, *spelled;
  } const cases[] = {
      {"cefn", "#cefen#"},          /* echo vowel */
      {"ochr", "#ochor#"},
      {"llyfr", "#llyfyr#"},        /* u and y echo as y */
      {"cwbl", "#cwbwl#"},
      {"ffenestr", "#ffenestr#"},   /* no echo: st after e before r */
      {"gwobr", "#gwobr#"},         /* b after o */
      {"aradr", "#aradr#"},         /* d after a */
      {"amlwg", "#amlwg#"},         /* g before a final g: not a cluster */
      {"tsieina", "#Xeina#"},       /* tsi before a vowel */
      {"siop", "#Sop#"},            /* initial si before a vowel */
      {"quiz", "#kwiz#"},
      {"glanhau", "#glanha/u#"},    /* final -hau stressed */
      {"hen", "#he^n#"},
      {"ymyl", "#ymy/l#"},
      {"paratoi", "#parato/i#"},
      {"gwlad", "#gqlad#"},         /* consonantal w */
      {"ao", "#a\"o#"},             /* hiatus */
      {"iechyd", "#Jechyd#"},       /* the semivowel */
      {"t\xE2n", "#ta^n#"},         /* â */
      {"\xE0", "#a\\#"},            /* à */
      {"cop\xEFo", "#copi\"o#"},    /* ï */
      {"d\xF0r", "#dw^r#"},         /* ŵ */
  };
  for (const Case &c : cases) EXPECT_EQ(passes_of(c.word).spelled, c.spelled) << c.word;
}

TEST(LetterToSound, StressPass) {
  struct Case {
    const char *word, *stressed;
  } const cases[] = {
      {"t\xE2n", "#tA^n#"},         /* circumflex stressed and kept */
      {"cyt\xFBn", "#cytU^n#"},     /* ... and no other group of the word */
      {"cas\xE1u", "#casAU#"},      /* acute on a pair */
      {"sigar\xE8t", "#sigarE\\t#"},/* grave kept */
      {"ffenest", "#ffEnest#"},     /* penultimate */
      {"prifysgol", "#prifYsgol#"},
      {"cwm", "#cWm#"},             /* w a vowel */
      {"cwmwl", "#cWmwl#"},
      {"gwyn", "#gMYn#"},           /* w a consonant */
      {"wedi", "#MEdi#"},
      {"llawen", "#llAMen#"},
      {"bywyd", "#bYMyd#"},
      {"dweud", "#dMEUd#"},
      {"llwyd", "#llWYd#"},         /* wy one group */
      {"wyau", "#WYau#"},
      {"troi", "#trOI#"},
      {"bara-brith", "#bAra-brIth#"},/* each part its own stress */
      {"prynhawn", "#prynhAWn#"},   /* the last group behind an h */
      {"mwynhewch", "#mwynhEWch#"},
      {"cyhyd", "#cyhYd#"},
      {"parhad", "#parhAd#"},       /* r and h after a vowel */
      {"anrheg", "#Anrheg#"},       /* rh after n is one letter */
      {"cynghrair", "#cYnghrair#"}, /* an h before r does not count */
      {"cyffroi", "#cyffrOI#"},     /* final oi */
      {"gwrthdroi", "#gwrthdrOI#"}, /* ... with a vowel w before it */
      {"iddo'i", "#Iddoi#"},        /* ... but not a pronoun after dd */
      {"gwrthdroir", "#gWrthdroir#"},/* ... nor an oi before a consonant */
      {"chwaraeydd", "#chMarAEydd#"},/* a before two last groups is not stressed */
      {"chwarae", "#chMArae#"},     /* ... before one it is */
      {"cynorthwywr", "#cynorthWYwr#"},/* a final wyw after th: wy and w */
      {"digwyw", "#dIgMyw#"},       /* ... after g: w and yw (a made-up form) */
      {"cymraeg", "#cymrAEg#"},     /* -aeg */
      {"pethau", "#pEthau#"},       /* -au after th, ch, ph: a plural */
      {"gwasanaethau", "#gMasanAEthau#"},
      {"clychau", "#clYchau#"},
      {"iach\xE1u", "#JachAU#"},   /* ... but iacháu keeps its accent */
  };
  for (const Case &c : cases) EXPECT_EQ(passes_of(c.word).stressed, c.stressed) << c.word;
}

/* Words from outside: any bytes, long words, odd marks; some answer and
** no crash (the sanitizer build checks the memory). */
TEST(LetterToSound, BadInputGivesSomePronunciation) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string long_word;
  for (int i = 0; i < 400; ++i) long_word += "llanfair-";
  const std::string words[] = {all, long_word, std::string(3000, 'a'), "'''", "---", "-'-", "''a''", "-a-",
                               "\"\"", "%%e%", "\\\\", "^^//", "a^^^", "qqqq", "hau", "#", "##a##"};
  for (const std::string &w : words) {
    LtsTrace t{};
    Val *tokens = lts_word_tokens(w.c_str(), &t);
    EXPECT_NE(t.spelled, nullptr);
    delete_value(tokens);
    lts_trace_release(&t);
    int source = 0;
    delete_value(word_pronunciation(w.c_str(), &source));
    EXPECT_EQ(source, PRON_FROM_RULES);
  }
  /* A long hyphenated word keeps every part, each stressed. */
  std::string phones = passes_of(long_word.c_str()).tokens;
  EXPECT_EQ(phones.rfind("lh ah1 n v ay r - lh ah1 n v ay r -", 0), 0u) << phones.substr(0, 80);
  std::size_t parts = 0;
  for (std::size_t at = phones.find("ah1"); at != std::string::npos; at = phones.find("ah1", at + 1)) ++parts;
  EXPECT_EQ(parts, 400u);
}

/* The tables grouped by first byte give each table's own result. */
TEST(LetterToSound, IndexGivesTheTablesOwnResult) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const char *inputs[] = {"#llanelli#", "#casa/u#", "#Jaith#", "#ar-lein#", "#gwlad#", "#hau#", "#pobl#",
                          "#nOs#", "#llAMen#", "#JAIth#", "#Ar-lEIn#", "#cWm#", "#dAvJes#", "#nghymru#",
                          "#a^a/a\\a\"#", "#ffenestr#", "#qlad#", "#sJop#", "#rhYdd#", all.c_str(), ""};
  const struct {
    const RewriteRule *rules;
    const RewriteIndex *index;
  } tables[] = {{spelling_rules, &spelling_rules_index},
                {stress_rules, &stress_rules_index},
                {phone_rules, &phone_rules_index}};
  for (const auto &t : tables) {
    for (const char *in : inputs) {
      char *plain = rewrite_rules_apply(in, t.rules);
      char *indexed = rewrite_index_apply(in, t.index);
      EXPECT_STREQ(indexed, plain) << in;
      free_block(plain);
      free_block(indexed);
    }
  }
}

/* The tables' context automata against the plain table engine, byte for
** byte: every pass (and both directions of X-SAMPA) on what the passes
** before it give for the checked words, the corpus's words and the
** lexicon's headwords; and every table on random strings of its own bytes,
** boundaries, stray bytes and NULs, some longer than the engine keeps on
** its stack; and the same indexes without their automata. One buffer is
** kept from input to input, as the word path keeps its buffers. */
struct AutomataCheck {
  RewriteBuffer kept{};
  std::size_t inputs = 0;
  ~AutomataCheck() { rewrite_buffer_release(&kept); }

  /* Both ways over `in`; returns the table's result. */
  std::string pass(const RewriteIndex *index, const std::string &in, const char *what) {
    ++inputs;
    std::size_t n = 0;
    char *plain = rewrite_rules_apply_bytes(in.data(), in.size(), index->rules, &n);
    const std::string want(plain, n);
    free_block(plain);
    rewrite_index_apply_into(in.data(), in.size(), index, &kept);
    EXPECT_EQ(std::string(kept.bytes, kept.length), want) << what << " of `" << in << "'";
    EXPECT_EQ(kept.bytes[kept.length], '\0');
    if (in.find('\0') == std::string::npos) {
      char *indexed = rewrite_index_apply(in.c_str(), index);
      EXPECT_EQ(indexed, want) << what << " of `" << in << "'";
      free_block(indexed);
    }
    /* The index without automata tests contexts by sweeps. */
    RewriteIndex sweeps = *index;
    sweeps.automata = nullptr;
    rewrite_index_apply_into(in.data(), in.size(), &sweeps, &kept);
    EXPECT_EQ(std::string(kept.bytes, kept.length), want) << what << " of `" << in << "' by sweeps";
    return want;
  }

  /* A word (ISO-8859-14) through the passes and the X-SAMPA tables. */
  void word(const std::string &w) {
    const std::string phones =
        pass(&phone_rules_index, pass(&stress_rules_index, pass(&spelling_rules_index, "#" + w + "#", "spelling"),
                                      "stress"),
             "phones");
    std::string bracketed = "[";
    for (char c : phones) bracketed += c == '|' ? std::string("][") : std::string(1, c);
    if (bracketed.back() == '[') bracketed.pop_back();
    const std::string xsampa = pass(&xkavro_to_xsampa_rules_index, bracketed, "to X-SAMPA");
    char *tokens = xsampa_tokenise(xsampa.c_str());
    pass(&xsampa_to_xkavro_rules_index, tokens, "from X-SAMPA");
    free_block(tokens);
  }
};

std::string latin(const std::string &utf8) {
  std::string out;
  Utf8Problem p{};
  EXPECT_TRUE(utf8_to_iso8859_14(utf8, &out, &p)) << utf8;
  return out;
}

TEST(LetterToSound, AutomataGiveTheTablesOwnResult) {
  AutomataCheck check;
  std::istringstream checked(read_file(CARADEL_SOURCE_DIR "/tests/data/welsh_words.txt"));
  std::size_t words = 0;
  for (std::string line; std::getline(checked, line);) {
    if (line.empty() || line[0] == '#') continue;
    check.word(latin(line.substr(0, line.find('\t'))));
    ++words;
  }
  EXPECT_GT(words, 5000u);
  std::istringstream corpus(read_file(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt"));
  for (std::string line; std::getline(corpus, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream tokens(latin(line));
    for (std::string token; tokens >> token;) check.word(token);
  }
  for (unsigned n = 0; n < lex_language_index.count; ++n)
    check.word(lex_language_index.table[lex_language_index.starts[n]] + 1);

  const RewriteIndex *const tables[] = {&spelling_rules_index, &stress_rules_index, &phone_rules_index,
                                        &xkavro_to_xsampa_rules_index, &xsampa_to_xkavro_rules_index};
  const unsigned seed = 20261225;
  std::mt19937 rng(seed);
  for (const RewriteIndex *t : tables) {
    EXPECT_NE(t->automata, nullptr);
    /* The bytes of the table's targets and contexts, and a few more. */
    std::set<char> bytes = {'#', '-', '\0', 'Q', '\xff', '\x80'};
    for (const RewriteRule *r = t->rules; r->left != nullptr; ++r) {
      bytes.insert(r->target, r->target + std::strlen(r->target));
      for (RewriteContext c : {r->left, r->right})
        for (const RewriteItem *item = c; *item != nullptr; ++item)
          for (const char *const *alt = *item; *alt != nullptr; ++alt) bytes.insert(*alt, *alt + std::strlen(*alt));
    }
    const std::vector<char> alphabet(bytes.begin(), bytes.end());
    for (int round = 0; round < 1500; ++round) {
      std::string in(round % 100 == 99 ? 300 + rng() % 300 : rng() % 24, '\0');
      for (char &c : in) c = alphabet[rng() % alphabet.size()];
      if (rng() % 2) in = "#" + in + "#";
      check.pass(t, in, ("seed " + std::to_string(seed) + " round " + std::to_string(round)).c_str());
    }
  }
  EXPECT_GT(check.inputs, 50000u);
}

TEST(WordPronunciation, LexiconFirstElseRules) {
  struct Case {
    const char *word, *want;
    int source;
  } const cases[] = {
      {"caerdydd", "k aay r - d iy1 dh", PRON_FROM_LEXICON}, /* as stored */
      {"nos", "n oo1 s", PRON_FROM_RULES},
      {"llanelli", "lh ah n - eh1 lh - ih", PRON_FROM_RULES},
      {"cas\xE1u", "k ah s - ay1", PRON_FROM_RULES},
      {"", "", PRON_FROM_RULES},
  };
  for (const Case &c : cases) {
    int source = 0;
    EXPECT_EQ(joined_words(word_pronunciation(c.word, &source)), c.want) << c.word;
    EXPECT_EQ(source, c.source) << c.word;
  }
}

/* Through the plug-in as a host calls it: the published item function on
** word items. */
TEST(WordPronunciation, PublishedItemFunction) {
  LoadedPlugin plugin;
  std::string error;
  ASSERT_TRUE(plugin_open(CARADEL_PLUGIN_PATH, &plugin, &error)) << error;
  Voice *voice = plugin.register_voice(CARADEL_VOICE_DIR);
  ASSERT_NE(voice, nullptr);
  ItemFunc fn = value_to_itemfunc(feature_value(voice->settings, "wordtosegments_func"));
  ASSERT_NE(fn, nullptr);
  Utterance *utt = utt_new(voice);
  Relation *words = utt_relation_create(utt, "Word");
  auto say = [&](const char *name) {
    Item *w = relation_append(words, nullptr);
    if (name != nullptr) put_item_text(w, "name", name);
    return joined_words(fn(w));
  };
  EXPECT_EQ(say("caerdydd"), "k aay r - d iy1 dh");
  EXPECT_EQ(say("nos"), "n oo1 s");
  EXPECT_EQ(say("pobl"), "p oo1 b - o l");
  EXPECT_EQ(say("iaith"), "j ay1 th");
  EXPECT_EQ(say("ar-lein"), "ah1 r - l ey1 n");
  EXPECT_EQ(say(""), "");
  EXPECT_EQ(say(nullptr), "");  /* no name */
  Item *number = relation_append(words, nullptr);
  put_item_int(number, "name", 7);
  EXPECT_EQ(joined_words(fn(number)), "");  /* a name that is no text */
  destroy_utterance(utt);
  plugin.unregister_voice(voice);
  plugin_close(&plugin);
}

}  // namespace
