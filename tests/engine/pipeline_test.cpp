/*
** The reference host's linguistic pipeline through the registered voice:
** phrases and their breaks, parts of speech, the SylStructure, Syllable and
** Segment relations built from the voice's pronunciations, the pauses, and
** the phrase-final tones placed on syllables.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/gpos.h"
#include "engine/pipeline.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "engine/voice_lexicon.h"
#include "engine/word_cache.h"
#include "core/iso8859_14.h"
#include "tests/support/voice_test.h"

namespace {

std::string text(const Item *item, const char *name) {
  return feature_text_or(item->contents->features, name, "");
}

Relation *relation(Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : nullptr;
}

class Pipeline : public VoiceTest {
 protected:
  void TearDown() override {
    for (Utterance *u : utts_) destroy_utterance(u);
    VoiceTest::TearDown();
  }

  Utterance *New() {
    utts_.push_back(utt_new(voice_));
    return utts_.back();
  }

  Utterance *Analyse(const std::string &latin) {
    Utterance *utt = New();
    host_analyse(utt, {TextSpan{latin, "", ""}});
    return utt;
  }

  /* "B:wyt ti eisiau te|BB:neu goffi" */
  static std::string Phrases(Utterance *utt) {
    std::string out;
    Relation *phrases = relation(utt, "Phrase");
    for (Item *p = phrases != nullptr ? phrases->head : nullptr; p != nullptr; p = p->next) {
      out += (out.empty() ? "" : "|") + text(p, "name") + ":";
      for (Item *w = first_daughter(p); w != nullptr; w = w->next)
        out += (w->prev != nullptr ? " " : "") + text(w, "name");
    }
    return out;
  }

  /* Each word of SylStructure with its syllables: "caerdydd{k aay r|*d iy dh@L}",
  ** "*" on a stressed syllable, "@" before its endtone. Checks on the way
  ** that Syllable and Segment hold the same items in the same order, and
  ** that "stress" is an int. */
  static std::string Structure(Utterance *utt) {
    std::string out;
    Item *syl_in_order = relation(utt, "Syllable")->head;
    Item *seg_in_order = relation(utt, "Segment")->head;
    for (Item *w = relation(utt, "SylStructure")->head; w != nullptr; w = w->next) {
      out += (out.empty() ? "" : " ") + text(w, "name") + "{";
      for (Item *s = first_daughter(w); s != nullptr; s = s->next) {
        EXPECT_TRUE(same_item(s, syl_in_order)) << text(w, "name");
        syl_in_order = next_item(syl_in_order);
        Val *stress = item_feature_value(s, "stress");
        EXPECT_TRUE(stress != nullptr && value_type(stress) == VAL_INT) << text(w, "name");
        out += std::string(s->prev != nullptr ? "|" : "") + (feature_int_or(s->contents->features, "stress", 0) > 0 ? "*" : "");
        for (Item *ph = first_daughter(s); ph != nullptr; ph = ph->next) {
          while (seg_in_order != nullptr && item_in_relation(seg_in_order, "SylStructure") == nullptr)
            seg_in_order = next_item(seg_in_order);
          EXPECT_TRUE(same_item(ph, seg_in_order)) << text(w, "name");
          seg_in_order = next_item(seg_in_order);
          out += (ph->prev != nullptr ? " " : "") + text(ph, "name");
        }
        if (item_has_feature(s, "endtone")) out += "@" + text(s, "endtone");
      }
      out += "}";
    }
    EXPECT_EQ(syl_in_order, nullptr) << "syllables outside SylStructure";
    return out;
  }

  static std::string Segments(Utterance *utt) {
    std::string out;
    for (Item *s = relation(utt, "Segment")->head; s != nullptr; s = s->next)
      out += (out.empty() ? "" : " ") + text(s, "name");
    return out;
  }

  /* An utterance whose words are given, one token each: the word "123" is
  ** one the voice pronounces as nothing. */
  Utterance *FromWords(const std::vector<std::pair<const char *, const char *>> &words_and_punc) {
    Utterance *utt = New();
    Relation *tokens = utt_relation_create(utt, "Token");
    Relation *words = utt_relation_create(utt, "Word");
    for (const auto &[name, punc] : words_and_punc) {
      Item *t = relation_append(tokens, nullptr);
      put_item_text(t, "name", name);
      put_item_text(t, "punc", punc);
      Item *w = item_append_daughter(t, nullptr);
      put_item_text(w, "name", name);
      relation_append(words, w);
    }
    host_phrase(utt);
    host_gpos(utt);
    host_syllables(utt);
    host_tones(utt);
    return utt;
  }

  std::vector<Utterance *> utts_;
};

TEST_F(Pipeline, PhrasesEndAtPunctuationAndAtTheEndOfTheText) {
  struct {
    const char *text, *want;
  } const cases[] = {
      {"Wyt ti eisiau te, neu goffi?", "B:wyt ti eisiau te|BB:neu goffi"},
      {"Nos da. Pwy? Ie! da", "BB:nos da|BB:pwy|BB:ie|BB:da"},
      {"un; dau: tri", "B:un|B:dau|BB:tri"},
      {"nos da", "BB:nos da"},
      /* Several marks: any of .?! makes the break a sentence end. */
      {"Beth?! da,. nos;, te", "BB:beth|BB:da|B:nos|BB:te"},
      /* A token without words still ends the phrase in progress ... */
      {"nos 03/xx/2000. da", "BB:nos|BB:da"},
      /* ... but never makes an empty one. */
      {"03/xx/2000, nos", "BB:nos"},
      {"nos. 03/xx/2000, da", "BB:nos|BB:da"},
      /* Words of one token stay in one phrase. */
      {"\xa3" "25, nos", "B:pum punt ar hugain|BB:nos"},
      {"03/xx/2000", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(Phrases(Analyse(c.text)), c.want) << c.text;
}

TEST_F(Pipeline, PhraseDaughtersAreTheWordItems) {
  Utterance *utt = Analyse("nos da, cariad");
  Item *w = relation(utt, "Word")->head;
  for (Item *p = relation(utt, "Phrase")->head; p != nullptr; p = p->next)
    for (Item *d = first_daughter(p); d != nullptr; d = d->next, w = next_item(w)) {
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(same_item(d, w)) << text(d, "name");
      EXPECT_TRUE(same_item(parent_item(item_in_relation(w, "Phrase")), p)) << text(d, "name");
    }
  EXPECT_EQ(w, nullptr);
}

TEST_F(Pipeline, PartsOfSpeechFromTheFunctionWordTable) {
  struct {
    const char *word, *gpos;
  } const cases[] = {
      {"pwy", "wp"},    {"beth", "wp"},   {"pam", "wp"},      {"paham", "wp"}, {"a", "cc"},
      {"neu", "cc"},    {"ond", "cc"},    {"na", "part"},     {"yn", "part"},  {"y", "det"},
      {"'n", "part"},   {"mae'r", "aux"}, {"ydych", "aux"},   {"ti", "pron"},  {"\xe2", "in"},
      {"lle", "content"}, {"Pwy", "content"}, {"", "content"}, {"zzz", "content"}, {"\xff", "content"},
  };
  for (const auto &c : cases) EXPECT_STREQ(host_gpos(c.word), c.gpos) << c.word;

  Utterance *utt = Analyse("Pwy sy'n dod heno \xe2 ni?");
  std::string got;
  for (Item *w = relation(utt, "Word")->head; w != nullptr; w = w->next) got += text(w, "gpos") + " ";
  EXPECT_EQ(got, "wp aux content content in pron ");
}

TEST_F(Pipeline, SyllablesSegmentsAndPauses) {
  struct {
    const char *text, *structure, *segments;
  } const cases[] = {
      /* caerdydd comes from the lexicon, nos from the rules. */
      {"caerdydd nos", "caerdydd{k aay r|*d iy dh} nos{*n oo s@L}",
       "pau k aay r d iy dh n oo s pau"},
      /* A pause after an inner sentence end, none after a minor break, and
      ** only one at the end. */
      {"nos. da, nos.", "nos{*n oo s@L} da{*d aa@L*} nos{*n oo s@L}", "pau n oo s pau d aa n oo s pau"},
      {"03/xx/2000", "", ""},
  };
  for (const auto &c : cases) {
    Utterance *utt = Analyse(c.text);
    EXPECT_EQ(Structure(utt), c.structure) << c.text;
    EXPECT_EQ(Segments(utt), c.segments) << c.text;
  }
}

/* Every item of every relation with every feature, in order. */
std::string Dump(Utterance *utt) {
  std::string out;
  std::function<void(const Item *, int)> item = [&](const Item *it, int depth) {
    for (; it != nullptr; it = it->next) {
      out += std::string(depth, ' ');
      for (const FeatureEntry *e = it->contents->features->first; e != nullptr; e = e->next) {
        out += std::string(e->name) + "=";
        switch (value_type(e->value)) {
          case VAL_STRING: out += value_to_text(e->value); break;
          case VAL_INT: out += "i" + std::to_string(value_to_int(e->value)); break;
          case VAL_FLOAT: out += "f" + std::to_string(std::bit_cast<std::uint32_t>(value_to_float(e->value))); break;
          default: out += "t" + std::to_string(value_type(e->value));
        }
        out += ' ';
      }
      out += '\n';
      item(it->down, depth + 1);
    }
  };
  for (const FeatureEntry *r = utt->relations->first; r != nullptr; r = r->next) {
    out += std::string("[") + r->name + "]\n";
    item(value_to_relation(r->value)->head, 0);
  }
  return out;
}

/* The sentences of bench/corpus as the voice's text. */
std::vector<std::string> CorpusSentences() {
  std::vector<std::string> sentences;
  std::ifstream in(CARADEL_SOURCE_DIR "/bench/corpus/welsh_sentences.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string latin;
    Utf8Problem problem{};
    EXPECT_TRUE(utf8_to_iso8859_14(line, &latin, &problem)) << line;
    sentences.push_back(latin);
  }
  return sentences;
}

/* The counted values an utterance holds (settings, feature functions,
** relation and item features, the items' relation entries), each once, in
** the order of its lists. */
std::vector<Val *> HeldValues(const Utterance *utt) {
  std::vector<Val *> out;
  auto list = [&out](const Features *f) {
    for (const FeatureEntry *e = f != nullptr ? f->first : nullptr; e != nullptr; e = e->next)
      if (value_type(e->value) != 0 && e->value->atom.refcount != VAL_REFCOUNT_STATIC &&
          std::find(out.begin(), out.end(), e->value) == out.end())
        out.push_back(e->value);
  };
  std::function<void(const Item *)> items = [&](const Item *it) {
    for (; it != nullptr; it = it->next) {
      list(it->contents->features);
      list(it->contents->relations);
      items(it->down);
    }
  };
  list(utt->features);
  list(utt->feature_functions);
  for (const FeatureEntry *r = utt->relations->first; r != nullptr; r = r->next) {
    list(value_to_relation(r->value)->features);
    items(value_to_relation(r->value)->head);
  }
  return out;
}

/* The corpus analysed and destroyed at once and item by item: every value
** the utterance held is let go of as often either way (each is held once
** more by the test, so what is left is its count). */
TEST_F(Pipeline, DestroyingAnUtteranceLetsGoOfWhatDestroyingItemByItemDoes) {
  const std::vector<std::string> sentences = CorpusSentences();
  ASSERT_GT(sentences.size(), 100u);
  WordCache cache;
  for (const std::string &s : sentences) {
    std::vector<int> left[2];
    for (int way = 0; way < 2; ++way) {
      Utterance *utt = utt_new(voice_);
      host_analyse(utt, {TextSpan{s, "", ""}}, nullptr, nullptr, &cache);
      put_item_text(relation(utt, "Segment")->head, "shared", "x"); /* one value on two items */
      put_item_feature(relation(utt, "Segment")->tail, "shared",
                       item_feature_value(relation(utt, "Segment")->head, "shared"));
      std::vector<Val *> held = HeldValues(utt);
      for (Val *v : held) hold_value(v);
      (way == 0 ? destroy_utterance : destroy_utterance_item_by_item)(utt);
      for (Val *v : held) {
        left[way].push_back(v->atom.refcount);
        delete_value(v);
      }
    }
    ASSERT_EQ(left[0], left[1]) << s;
    ASSERT_TRUE(std::all_of(left[0].begin(), left[0].end(), [](int n) { return n >= 1; })) << s;
  }
}

/* The corpus of bench/corpus analysed without a word cache, with one that
** fills up and starts afresh, and with a warm one: the same items with the
** same features, and the cache's own copies stay as the voice gave them. */
TEST_F(Pipeline, TheWordCacheGivesTheSameAnalysis) {
  const std::vector<std::string> sentences = CorpusSentences();
  ASSERT_GT(sentences.size(), 100u);
  WordCache small(40), large;
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string &s : sentences) {
      Utterance *plain = Analyse(s);
      for (WordCache *cache : {&small, &large}) {
        Utterance *cached = New();
        host_analyse(cached, {TextSpan{s, "", ""}}, nullptr, nullptr, cache);
        ASSERT_EQ(Dump(cached), Dump(plain)) << s;
        destroy_utterance(cached);
        utts_.pop_back();
      }
      destroy_utterance(plain);
      utts_.pop_back();
    }
  EXPECT_LE(small.size(), 40u);
  EXPECT_GT(large.size(), 1000u);
  /* "nos" as the voice reads it, kept as a copy of the function's list. */
  ASSERT_NE(large.find("nos"), nullptr);
  Utterance *utt = FromWords({{"nos", ""}});
  std::string kept;
  for (const WordCache::Phone &p : *large.find("nos")) kept += (kept.empty() ? "" : " ") + p.text;
  EXPECT_EQ(kept, "n oo1 s");
  EXPECT_EQ(Structure(utt), "nos{*n oo s@L}");
}

TEST_F(Pipeline, AWordWithoutPhonesHasNoSyllables) {
  Utterance *alone = FromWords({{"123", ""}});
  EXPECT_EQ(Structure(alone), "123{}");
  EXPECT_EQ(Segments(alone), "pau");
  /* The tone of a phrase whose last word is silent goes to the word before. */
  Utterance *inside = FromWords({{"nos", ""}, {"123", "."}, {"da", ""}});
  EXPECT_EQ(Structure(inside), "nos{*n oo s@L} 123{} da{*d aa@L}");
  EXPECT_EQ(Segments(inside), "pau n oo s pau d aa pau");
}

/* The tones come from the voice; these cases pin where the host puts them. */
/* data/lexicon/voice.txt through the voice's "vox_lexicon": its words take
** its pronunciation ("cyprus" is also in the language lexicon, which the
** voice's function reads, as k ih1 p - r ih s); others are the function's. */
TEST_F(Pipeline, TheVoiceLexiconGoesBeforeTheVoicesFunction) {
  Utterance *utt = FromWords({{"caradel", ""}, {"cyprus", ""}, {"google", ""}, {"caerdydd", ""}, {"nos", ""}});
  EXPECT_EQ(Structure(utt),
            "caradel{k ah|*r aa|d eh l} cyprus{*s ay|p r ax s} google{*g uw|g ax l} "
            "caerdydd{k aay r|*d iy dh} nos{*n oo s@L}");
}

/* The matching rules of the plug-in's lookup, on a table of the test's
** own: exact bytes, the first entry of a headword wins whatever its part
** of speech, an entry without tokens or with an empty headword is none. */
TEST(VoiceLexicon, FindsWordsAsTheVoicesLookupDoes) {
  LexString table[] = {"0caradel", "k", "ah1", nullptr,
                       "vcaradel", "x", nullptr,
                       "", "z", nullptr,
                       "0gwag", nullptr,
                       "0gwag", "g", "w", "ah1", "g", nullptr,
                       "nrhedeg", "rh", "eh1", "-", "d", "eh", "g", nullptr,
                       nullptr};
  const Lexicon lexicon = {"test", {}, table, {}};
  Features *settings = new_feature_list();
  put_feature(settings, "vox_lexicon", make_lexicon_value(&lexicon));
  VoiceLexicon lex(settings);
  EXPECT_EQ(lex.size(), 3u);
  struct Case {
    const char *word, *want;
  } const cases[] = {
      {"caradel", "k ah1"}, {"rhedeg", "rh eh1 - d eh g"}, {"gwag", "<none>"},
      {"Caradel", "<none>"}, {"carade", "<none>"}, {"", "<none>"},
  };
  for (const Case &c : cases) {
    Val *list = lex.pronounce(c.word);
    std::string got = list == nullptr ? "<none>" : "";
    for (Val *t = list; t != nullptr; t = cell_tail(t)) got += (t != list ? " " : "") + std::string(value_to_text(cell_head(t)));
    delete_value(list);
    EXPECT_EQ(got, c.want) << c.word;
  }
  delete_feature_list(settings);

  /* Nothing to read: no lexicon, or a value of another kind. */
  Features *other = new_feature_list();
  EXPECT_EQ(VoiceLexicon(other).size(), 0u);
  put_text_feature(other, "vox_lexicon", "caradel");
  EXPECT_EQ(VoiceLexicon(other).size(), 0u);
  delete_feature_list(other);
}

TEST_F(Pipeline, TonesGoOnTheLastSyllableOfEachPhrase) {
  struct {
    const char *text, *structure;
  } const cases[] = {
      {"Nos da, cariad.", "nos{*n oo s} da{*d aa@L*} cariad{*k ah r|j ah d@L}"},
      {"Wyt ti'n dod heno?", "wyt{*uy t} ti'n{t ih n} dod{*d oo d} heno{*hh ee|n o@H}"},
      {"Pwy sy'n dod heno?", "pwy{*p uy} sy'n{s ih n} dod{*d oo d} heno{*hh ee|n o@L}"},
      {"Te, neu goffi?", "te{*t ee@H} neu{n ey} goffi{*g o|f ih@L}"},
  };
  for (const auto &c : cases) EXPECT_EQ(Structure(Analyse(c.text)), c.structure) << c.text;
}

TEST_F(Pipeline, NoTonesWithoutTheVoicesToneFunction) {
  for (bool other_kind : {false, true}) {
    Utterance *utt = New();
    remove_feature(utt->features, "phrasesylendtone_func");
    if (other_kind) put_text_feature(utt->features, "phrasesylendtone_func", "L");
    host_analyse(utt, {TextSpan{"Nos da, cariad.", "", ""}});
    EXPECT_EQ(Structure(utt), "nos{*n oo s} da{*d aa} cariad{*k ah r|j ah d}") << other_kind;
  }
}

}  // namespace
