/*
** The language's item feature functions and the phrase-final tones, through
** the voice the plug-in registers, on utterances built as a host builds
** them: tokens, words, phrases, syllables and segments.
*/
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "lang/tones.h"
#include "tests/support/voice_test.h"

namespace {

// Builds small utterances from nested literals and checks the voice's item features and
// phrase-final tones on them. WordSpec and PhraseSpec hold the text; Build turns them into linked
// relations, Nth picks an item by its zero-based place, and a test then reads a feature path or
// calls a tone or sentence function on it. The fixture's utt_ is shared by these steps, so Build
// has to run before Nth, and TearDown destroys whatever utterance is still held.
struct WordSpec {
  const char *name;
  const char *phones; /* "k ah1 t - ah": "-" between syllables, "1" stresses */
  // Word class read by the tone rules: the cases below use "wp" for question words and "cc" for
  // words such as "or" and "neu".
  const char *gpos = "content";
  // Stored on the token, not on the word, so with several words in one token the last word's value
  // stands.
  const char *punc = "";    /* punctuation after the word's token */
  // Has no effect on the first word of an utterance, which gets a token of its own because there
  // is none to share.
  bool same_token = false;  /* made from the same token as the word before */
};

struct PhraseSpec {
  // "BB" closes a sentence and "B" a phrase within one; a phrase with another name, such as "X",
  // gets no tone.
  const char *name; /* "B", "BB", ... */
  std::vector<WordSpec> words;
};

// Holds one utterance at a time. Build overwrites utt_ without destroying the old one, so a test
// that builds repeatedly has to destroy the utterance and null the pointer between builds.
class LanguageFeatures : public VoiceTest {
 protected:
  void TearDown() override {
    // The utterance was made from voice_, so it goes before the base fixture's tear-down. The null
    // check covers tests that already destroyed theirs.
    if (utt_ != nullptr) destroy_utterance(utt_);
    VoiceTest::TearDown();
  }

  /* Builds the utterance; a "pau" segment stands at the start of "Segment",
  ** outside "SylStructure". */
  void Build(const std::vector<PhraseSpec> &phrases) {
    utt_ = utt_new(voice_);
    Relation *tokens = utt_relation_create(utt_, "Token");
    Relation *words = utt_relation_create(utt_, "Word");
    Relation *phrase_rel = utt_relation_create(utt_, "Phrase");
    Relation *sylstructure = utt_relation_create(utt_, "SylStructure");
    Relation *syllables = utt_relation_create(utt_, "Syllable");
    Relation *segments = utt_relation_create(utt_, "Segment");
    // The pause takes place 0 in "Segment", so the first phone of the first word is Nth("Segment",
    // 1).
    put_item_text(relation_append(segments, nullptr), "name", "pau");
    Item *token = nullptr;
    for (const PhraseSpec &ps : phrases) {
      Item *phrase = relation_append(phrase_rel, nullptr);
      put_item_text(phrase, "name", ps.name);
      for (const WordSpec &ws : ps.words) {
        // The token variable outlives the phrase loop, so a same_token word that opens a phrase
        // would join the last token of the phrase before.
        if (!ws.same_token || token == nullptr) {
          token = relation_append(tokens, nullptr);
          put_item_text(token, "name", ws.name);
        }
        // Runs for each word, also when the token is shared: in kTwoPhrases "hi" writes "" and
        // "yn" then writes "," to the same token.
        put_item_text(token, "punc", ws.punc);
        // The word starts as a daughter of its token and is then entered in "Word", "Phrase" and
        // "SylStructure", so that features can cross from one relation to another.
        Item *w = item_append_daughter(token, nullptr);
        put_item_text(w, "name", ws.name);
        put_item_text(w, "gpos", ws.gpos);
        relation_append(words, w);
        item_append_daughter(phrase, w);
        // Syllables hang from this "SylStructure" item, not from w, whose place is in the token
        // tree.
        Item *sw = relation_append(sylstructure, w);
        std::istringstream in(ws.phones);
        Item *syl = nullptr;
        for (std::string p; in >> p;) {
          // A "-" just closes the syllable; the next one is made when a phone arrives. "b uh1 - r
          // uh" gives two syllables, and a trailing "-" would leave no empty one.
          if (p == "-") {
            syl = nullptr;
            continue;
          }
          if (syl == nullptr) {
            syl = item_append_daughter(sw, nullptr);
            // Every syllable starts unstressed, so "stress" is set even when no phone carries the
            // digit.
            put_item_int(syl, "stress", 0);
            relation_append(syllables, syl);
          }
          // The digit moves from the phone to its syllable: "uh1" becomes a segment named "uh" in
          // a syllable with stress 1. p is never empty here, since >> yields no empty text.
          if (p.back() == '1') {
            p.pop_back();
            put_item_int(syl, "stress", 1);
          }
          Item *seg = item_append_daughter(syl, nullptr);
          put_item_text(seg, "name", p.c_str());
          relation_append(segments, seg);
        }
      }
    }
  }

  // Counts from 0 and returns null when the relation has too few items. The relation itself must
  // exist, as its head is read without a check.
  Item *Nth(const char *relation, int n) {
    Item *i = find_relation(utt_, relation)->head;
    while (n-- > 0 && i != nullptr) i = i->next;
    return i;
  }

  Utterance *utt_ = nullptr;
};

/* A two-phrase utterance: "mae hi'n, bwrw glaw heddiw." with "hi'n" made
** of two words of one token. */
const std::vector<PhraseSpec> kTwoPhrases = {
    {"B", {{"mae", "m ay1"}, {"hi", "hh iy", "pron"}, {"yn", "ax n", "in", ",", true}}},
    {"BB", {{"bwrw", "b uh1 - r uh"}, {"glaw", "g l aw1"}, {"heddiw", "hh eh1 dh - j uh", "content", "."}}},
};

// Words count 0 to 5 across both phrases, and syllables 0 to 7: "mae", "hi" and "yn" are 0 to 2,
// "bwrw" 3 and 4, "glaw" 5, "heddiw" 6 and 7. So for syllable 4, ssyl_in counts the stressed 3,
// ssyl_out the stressed 5 and 6, and syl_out 5 to 7.
TEST_F(LanguageFeatures, Counts) {
  Build(kTwoPhrases);
  struct Case {
    const char *relation;
    int n;
    const char *path, *want;
  } const cases[] = {
      {"Word", 5, "word_break", "4"},        /* last of a BB phrase */
      {"Word", 4, "word_break", "1"},
      {"Word", 2, "word_break", "3"},        /* last of a B phrase */
      {"Word", 1, "word_punc", ""},          /* not the last word of its token */
      {"Word", 2, "word_punc", ","},
      {"Word", 5, "word_punc", "."},
      {"Phrase", 0, "phrase_num_words", "3"},
      {"Phrase", 1, "phrase_num_syls", "5"},
      {"Phrase", 1, "num_phrases", "2"},
      {"Word", 4, "pos_in_phrase", "1"},
      {"Word", 4, "pos_in_utt", "1"},        /* within the phrase */
      {"Syllable", 3, "pos_in_word", "0"},
      {"Syllable", 4, "pos_in_word", "1"},
      {"Segment", 0, "pos_in_syl", "19"},    /* the pause outside SylStructure */
      {"Segment", 2, "pos_in_syl", "1"},
      {"Syllable", 0, "ssyl_from", "0"},     /* first of the utterance */
      {"Syllable", 1, "ssyl_from", "1"},     /* right after a stressed one */
      {"Syllable", 1, "ssyl_to", "2"},
      {"Syllable", 6, "ssyl_to", "0"},
      {"Syllable", 4, "ssyl_in", "1"},
      {"Syllable", 4, "ssyl_out", "2"},
      {"Syllable", 4, "syl_in", "1"},
      {"Syllable", 4, "syl_out", "3"},
      {"Syllable", 3, "syl_in", "0"},        /* first of its phrase */
      {"Syllable", 3, "ssyl_in", "0"},
      {"Syllable", 2, "syl_out", "0"},       /* last of its phrase */
      {"Syllable", 0, "syl_vowel", "ay"},
      {"Segment", 1, "ph_vc", "-"},
      {"Segment", 2, "ph_vlng", "d"},
      {"Segment", 2, "ph_vheight", "3"},
      {"Segment", 1, "ph_ctype", "n"},
      {"Segment", 1, "ph_cplace", "l"},
      {"Segment", 1, "ph_cvox", "+"},
      {"Segment", 0, "ph_vrnd", "0"},        /* pau */
      {"Segment", 0, "ph_vfront", "0"},
  };
  for (const Case &c : cases) {
    Item *item = Nth(c.relation, c.n);
    // Stops the test at a wrong index before a null item reaches path_text.
    ASSERT_NE(item, nullptr) << c.relation << " " << c.n;
    EXPECT_STREQ(path_text(item, c.path), c.want) << c.relation << " " << c.n << " " << c.path;
  }
  /* Syllable and segment counts are integers, phrase counts texts. */
  const Val *syls = path_value(Nth("Word", 3), "word_num_syls");
  EXPECT_EQ(value_type(syls), VAL_INT);
  // "bwrw" is "b uh1 - r uh", two syllables; syllable 5 below is "g l aw1", three phones.
  EXPECT_EQ(value_to_int(syls), 2);
  EXPECT_EQ(value_to_int(path_value(Nth("Syllable", 5), "syl_num_phones")), 3);
  EXPECT_EQ(value_type(path_value(Nth("Phrase", 1), "phrase_num_words")), VAL_STRING);
}

// Counts stop at 19: the last of 26 syllables has 25 before it, yet reads 19. Positions also read
// 19 when the item is outside the relation they count in, so 19 does not always mean a long
// phrase.
TEST_F(LanguageFeatures, CapsAndMissingRelations) {
  std::string many;
  // The first syllable gets no separator, so the text does not begin with "-".
  for (int i = 0; i < 26; ++i) many += i == 0 ? "t ah" : " - t ah";
  Build({{"BB", {{"hir", many.c_str()}}}});
  EXPECT_STREQ(path_text(Nth("Syllable", 25), "syl_in"), "19");
  EXPECT_STREQ(path_text(Nth("Syllable", 25), "pos_in_word"), "19");
  EXPECT_EQ(value_to_int(path_value(Nth("Word", 0), "word_num_syls")), 19);
  EXPECT_STREQ(path_text(Nth("Syllable", 0), "syl_vowel"), "ah");

  /* A word outside Phrase and Token, a segment that is no phone, a syllable
  ** without a vowel. */
  Relation *loose = utt_relation_create(utt_, "Loose");
  Item *w = relation_append(loose, nullptr);
  EXPECT_STREQ(path_text(w, "word_break"), "1");
  // "0" marks a word without a token, unlike the "" of a word that is not the last in its token.
  EXPECT_STREQ(path_text(w, "word_punc"), "0");
  EXPECT_STREQ(path_text(w, "pos_in_phrase"), "19");
  EXPECT_EQ(value_to_int(path_value(w, "word_num_syls")), 0);
  // The phone features go by the item's name, so renaming this one item tests an unknown phone and
  // then a real one.
  put_item_text(w, "name", "xyz");
  EXPECT_STREQ(path_text(w, "ph_vlng"), "0");
  put_item_text(w, "name", "ax");
  EXPECT_STREQ(path_text(w, "ph_vlng"), "a");
  // The name "ax" is a vowel, but syl_vowel looks for a vowel among the syllable's segments, and
  // this item has none.
  EXPECT_STREQ(path_text(w, "syl_vowel"), "0");
}

/* The tone of each phrase of the utterance, "-" for none. */
std::string tones_of(Utterance *utt, ItemFunc tone) {
  // Joins the tones with single spaces in phrase order, as in "H H L". The tone's value belongs to
  // the caller, so its text is copied into out before the value is deleted.
  std::string out;
  for (Item *p = find_relation(utt, "Phrase")->head; p != nullptr; p = p->next) {
    Val *v = tone(p);
    out += (out.empty() ? "" : " ") + std::string(v != nullptr ? value_to_text(v) : "-");
    delete_value(v);
  }
  return out;
}

TEST_F(LanguageFeatures, PhraseFinalTones) {
  // Taken from the voice's settings, so the test runs the function that the voice has registered
  // under this name.
  ItemFunc tone = value_to_itemfunc(feature_value(voice_->settings, "phrasesylendtone_func"));
  struct Case {
    // Names the case in a failure message. The cases come in near pairs: "te," before "neu goffi?"
    // gives "H L", while "te;" gives "L* H", since the comma is what makes it an alternative.
    const char *what;
    std::vector<PhraseSpec> phrases;
    const char *want;
  } const cases[] = {
      {"statement", {{"B", {{"os", "o s", "cc", ","}}}, {"BB", {{"nos", "n oo1 s", "content", "."}}}}, "L* L"},
      {"yes/no question", {{"BB", {{"wyt", "uy1 t"}, {"ti", "t iy", "pron", "?"}}}}, "H"},
      {"please?", {{"BB", {{"please", "p l iy1 z", "content", "?"}}}}, "L"},
      {"alternative",
       {{"B", {{"te", "t ee1", "content", ","}}}, {"B", {{"coffi", "k o1 - f ih", "content", ","}}},
        {"BB", {{"or", "o r", "cc"}, {"dwr", "d uw1 r", "content", "?"}}}},
       "H H L"},
      {"alternative with neu",
       {{"B", {{"te", "t ee1", "content", ","}}}, {"BB", {{"neu", "n ey", "cc"}, {"goffi", "g o1 - f ih", "content", "?!?"}}}},
       "H L"},
      {"alternative of a wh-question",
       {{"B", {{"pa", "p ah", "wp"}, {"un", "ih1 n", "content", ","}}},
        {"BB", {{"or", "o r", "cc"}, {"hwn", "hh uh1 n", "content", "?"}}}},
       "L* L"},
      {"no alternative without a comma",
       {{"B", {{"te", "t ee1", "content", ";"}}}, {"BB", {{"neu", "n ey", "cc"}, {"goffi", "g o1", "content", "?"}}}},
       "L* H"},
      {"wh-question", {{"BB", {{"pwy", "p uy1", "wp"}, {"sydd", "s ih dh", "content", "?"}}}}, "L"},
      {"cc then wp", {{"BB", {{"a", "ah", "cc"}, {"pham", "f ah1 m", "wp", "?"}}}}, "L"},
      {"wh ending in one content word",
       {{"B", {{"pwy", "p uy1", "wp"}, {"sydd", "s ih dh", "content", ","}}},
        {"BB", {{"yma", "ax1 - m ah", "content", "?"}}}},
       "L* H"},
      {"two sentences",
       {{"BB", {{"pwy", "p uy1", "wp", "?"}}}, {"B", {{"te", "t ee1", "content", ","}}},
        {"BB", {{"or", "o r", "cc"}, {"coffi", "k o1", "content", "?"}}}},
       "L H L"},
      {"other names", {{"X", {{"nos", "n oo1 s", "content", "."}}}}, "-"},
  };
  for (const Case &c : cases) {
    Build(c.phrases);
    EXPECT_EQ(tones_of(utt_, tone), c.want) << c.what;
    destroy_utterance(utt_);
    // Keeps TearDown from destroying the last case's utterance a second time.
    utt_ = nullptr;
  }
}

// Sentences end at "BB": phrase 0 is one sentence, 1 to 3 the next, and phrase 4 is left without
// an end.
TEST_F(LanguageFeatures, SentenceBounds) {
  Build({{"BB", {{"a", "ah", "content", "."}}},
         {"B", {{"b", "b iy1", "content", ","}}},
         {"B", {{"c", "k iy1", "content", ","}}},
         {"BB", {{"d", "d iy1", "content", "."}}},
         {"B", {{"e", "eh1", "content", ","}}}});
  Item *second = Nth("Phrase", 1), *third = Nth("Phrase", 2), *fourth = Nth("Phrase", 3);
  // Searching back from phrase 3 or 2 stops at phrase 1, because the "BB" before it closed another
  // sentence. The search must not stop at the starting phrase's own "BB", which the next check
  // covers.
  EXPECT_TRUE(same_item(sentence_first_phrase(third), second));
  EXPECT_TRUE(same_item(sentence_first_phrase(fourth), second));
  EXPECT_TRUE(same_item(sentence_first_phrase(Nth("Phrase", 0)), Nth("Phrase", 0)));
  EXPECT_TRUE(same_item(sentence_last_phrase(second), fourth));
  EXPECT_TRUE(same_item(sentence_last_phrase(fourth), fourth));
  // No "BB" follows phrase 4, so the forward search runs off the end and gives null; the question
  // test below has to cope with that.
  EXPECT_EQ(sentence_last_phrase(Nth("Phrase", 4)), nullptr);
  EXPECT_EQ(is_alternative_question(Nth("Phrase", 4)), 0);  /* no last phrase */
  EXPECT_EQ(is_wh_question(second), 0);
}

}  // namespace
