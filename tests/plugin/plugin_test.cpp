/*
** The plug-in as a host sees it: loaded with dlopen, its exports, and the
** Voice that registration builds and unregistration releases.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"

namespace {

// Opens the plug-in anew for each test and closes it afterwards, so no test sees another's library
// state. Voices come from Register and are handed back through plugin_.unregister_voice before the
// test ends, while the code their function values point to is still loaded.
class PluginTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here keeps the test body from running, so no test calls through entry points
    // that were not found.
    ASSERT_TRUE(plugin_open(CARADEL_PLUGIN_PATH, &plugin_, &error)) << error;
  }
  void TearDown() override { plugin_close(&plugin_); }

  // Builds a voice from the test voice directory; the caller has to unregister it. The check
  // inside does not stop the test, so callers assert the pointer again before they use it.
  Voice *Register() {
    Voice *v = plugin_.register_voice(CARADEL_VOICE_DIR);
    EXPECT_NE(v, nullptr);
    return v;
  }

  // Holds the entry points of the loaded library, used by Register and by the tests directly.
  LoadedPlugin plugin_;
};

// Follows the list from its first entry, so the result shows stored order as well as content.
std::vector<std::string> names_of(const Features *list) {
  std::vector<std::string> names;
  for (const FeatureEntry *e = list->first; e != nullptr; e = e->next) names.emplace_back(e->name);
  return names;
}

TEST(PluginExports, OnlyTheTwoEntryPoints) {
  // Reads the dynamic symbol table, which is what a host's loader can see, and leaves out the
  // symbols the plug-in merely imports.
  std::string cmd = std::string("nm -D --defined-only '") + CARADEL_PLUGIN_PATH + "'";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char addr[64], kind[8], name[400];
    // A defined symbol is printed as address, type and name; lines without all three are passed
    // over. Each width is one less than its buffer, which leaves room for the terminating zero.
    if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) symbols.insert(name);
  }
  // A zero status shows that nm itself succeeded, so the set below is not just what was left of a
  // failed run.
  ASSERT_EQ(pclose(p), 0);
  // Equality works both ways: an extra export fails as surely as a missing one.
  EXPECT_EQ(symbols, (std::set<std::string>{"register_voice", "unregister_voice"}));
}

TEST_F(PluginTest, RowsInStoredOrderNewestFirst) {
  Voice *v = Register();
  ASSERT_NE(v, nullptr);
  // New rows go to the front, so the list reads backwards: "name" was set first and "eng_version"
  // last. Adding or moving a row at registration changes this expectation.
  EXPECT_EQ(names_of(v->settings),
            (std::vector<std::string>{
                "eng_version", "phrasesylendtone_func", "xkavro_to_xsampa_rules", "xsampa_to_xkavro_func",
                "wordtosegments_func", "tokentowords_func", "text_singlecharsymbols", "text_prepunctuation",
                "text_postpunctuation", "text_whitespace", "silence", "phoneset", "language_name", "encoding",
                "voice_age", "voice_gender", "voice_name", "language_code", "viterbi_beam", "diphone_graph_func",
                "diphonedb", "sample_rate", "zdur_cart", "duration_func", "duration_stretch", "vox_lexicon",
                "checksum", "name"}));
  EXPECT_EQ(v->reserved, nullptr);
  /* The item feature functions, registered in a fixed order, read back
  ** newest first. */
  EXPECT_EQ(names_of(v->feature_functions),
            (std::vector<std::string>{"syl_vowel", "pos_in_utt", "pos_in_phrase", "pos_in_word", "pos_in_syl",
                                      "ph_cvox", "ph_cplace", "ph_ctype", "ph_vrnd", "ph_vfront", "ph_vheight",
                                      "ph_vlng", "ph_vc", "ssyl_to", "ssyl_from", "syl_out", "syl_in", "ssyl_out",
                                      "ssyl_in", "num_phrases", "phrase_num_syls", "phrase_num_words",
                                      "syl_num_phones", "word_num_syls", "word_punc", "word_break"}));
  for (const FeatureEntry *e = v->feature_functions->first; e != nullptr; e = e->next)
    EXPECT_EQ(value_type(e->value), VAL_FFUNC) << e->name;
  // Two names lead to the same function, so a change to one feature's function changes the other
  // unless they are separated.
  EXPECT_EQ(value_to_ffunc(feature_value(v->feature_functions, "pos_in_utt")),
            value_to_ffunc(feature_value(v->feature_functions, "pos_in_phrase")));
  // Non-zero reports a voice released; the null case below gives 0.
  EXPECT_NE(plugin_.unregister_voice(v), 0);
}

TEST_F(PluginTest, RowValuesAndKinds) {
  Voice *v = Register();
  ASSERT_NE(v, nullptr);
  const Features *s = v->settings;
  // The fallback differs from the expected value, so a missing row cannot pass. The kind is
  // checked separately, because the getter's result alone does not show how the value is stored.
  EXPECT_EQ(feature_int_or(s, "viterbi_beam", 0), 50);
  EXPECT_EQ(value_type(feature_value(s, "viterbi_beam")), VAL_INT);
  EXPECT_EQ(feature_float_or(s, "duration_stretch", 0.0f), 1.0f);
  EXPECT_EQ(value_type(feature_value(s, "duration_stretch")), VAL_FLOAT);
  EXPECT_EQ(feature_int_or(s, "sample_rate", 0), 22050);
  EXPECT_EQ(value_type(feature_value(s, "diphonedb")), VAL_DIPHONEDB);
  EXPECT_EQ(value_type(feature_value(s, "phoneset")), VAL_PHONESET);
  EXPECT_EQ(value_type(feature_value(s, "tokentowords_func")), VAL_ITEMFUNC);
  EXPECT_EQ(value_type(feature_value(s, "wordtosegments_func")), VAL_ITEMFUNC);
  EXPECT_EQ(value_type(feature_value(s, "phrasesylendtone_func")), VAL_ITEMFUNC);
  // Unlike the three functions above, this one is published as user data, so a host has to fetch
  // it by that kind.
  EXPECT_EQ(value_type(feature_value(s, "diphone_graph_func")), VAL_USERDATA);
  struct {
    const char *name, *text;
  } const texts[] = {
      {"name", "vox_cy_caradel"}, {"checksum", "1794206531"},
      {"language_code", "cy-GB"}, {"voice_name", "Caradel"}, {"silence", "pau"},
      {"encoding", "ISO-8859-14"}, {"language_name", "Welsh"},
      {"text_whitespace", " \t\n\r"}, {"text_postpunctuation", ".,:;!?"},
      {"text_prepunctuation", ""}, {"text_singlecharsymbols", ""},
      {"voice_gender", "Male"},   {"voice_age", "32"},       {"eng_version", "1.6.25"},
  };
  for (const auto &t : texts) {
    // The fallback "(absent)" tells a missing row from one whose text is empty, as the two symbol
    // and prepunctuation rows are.
    EXPECT_STREQ(feature_text_or(s, t.name, "(absent)"), t.text) << t.name;
    EXPECT_EQ(value_type(feature_value(s, t.name)), VAL_STRING) << t.name;
  }
  plugin_.unregister_voice(v);
}

TEST_F(PluginTest, UnregisterOfNullReturnsZero) { EXPECT_EQ(plugin_.unregister_voice(nullptr), 0); }

/* The published X-SAMPA function gives the voice's phones. */
TEST_F(PluginTest, XsampaThroughTheVoice) {
  Voice *v = Register();
  ASSERT_NE(v, nullptr);
  // Fetched from the settings as a host would do it, not linked directly. The pointer leads into
  // the plug-in, so it is used only while the library is loaded.
  XsampaFunc f = value_to_xsampafunc(feature_value(v->settings, "xsampa_to_xkavro_func"));
  struct Case {
    const char *in, *want;
  } const cases[] = {{"\"kUm", "k uh1 m"}, {"\"bO.re", "b o1 - r eh"}, {"A:", "aa"}, {"", ""}};
  for (const Case &c : cases) {
    Val *list = f(c.in);
    std::string got;
    for (Val *e = list; e != nullptr; e = cell_tail(e))
      got += (got.empty() ? "" : " ") + std::string(value_to_text(cell_head(e)));
    // The caller owns the list. It is released only after its texts have been copied into got.
    delete_value(list);
    EXPECT_EQ(got, c.want) << c.in;
  }
  EXPECT_EQ(value_type(feature_value(v->settings, "xkavro_to_xsampa_rules")), VAL_USERDATA);
  plugin_.unregister_voice(v);
}

/* Without its database there is no voice, and nothing is left behind (the
** sanitizer build's leak check sees to the latter). */
TEST_F(PluginTest, NoDatabaseNoVoice) {
  // Capture has to start before the call, as the messages are written during registration.
  testing::internal::CaptureStderr();
  Voice *v = plugin_.register_voice("/nonexistent-voice-dir");
  // Ends the capture before any check, so standard error is back to normal whatever the checks
  // find.
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, nullptr);
  // The whole text is compared, so both messages must appear once and in this order: first the
  // voice's file, then the system's reason.
  EXPECT_EQ(said,
            "**Error: cannot open or incorrect file `/nonexistent-voice-dir'\n"
            "**Error: the file cannot be opened: No such file or directory\n");
}

TEST_F(PluginTest, VoicesSideBySideAreIndependent) {
  Voice *a = Register();
  Voice *b = Register();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Compared as pointers: each voice has its own list and its own value objects, even though the
  // texts are equal.
  EXPECT_NE(a->settings, b->settings);
  EXPECT_NE(feature_value(a->settings, "name"), feature_value(b->settings, "name"));
  // a goes first so that the read from b afterwards would show any storage the two had in common.
  EXPECT_NE(plugin_.unregister_voice(a), 0);
  EXPECT_STREQ(feature_text(b->settings, "name"), "vox_cy_caradel");
  EXPECT_NE(plugin_.unregister_voice(b), 0);
}

/* A host's own hold keeps a setting alive past unregistration; the host's
** delete then frees what the plug-in made (one process heap). */
TEST_F(PluginTest, HostHoldOutlivesTheVoice) {
  Voice *v = Register();
  ASSERT_NE(v, nullptr);
  Val *name = hold_value(feature_value(v->settings, "name"));
  // One hold belongs to the voice's settings and one to this test.
  EXPECT_EQ(name->atom.refcount, 2);
  // Drops the settings' hold only: the count goes from 2 to 1 and the text stays readable.
  plugin_.unregister_voice(v);
  EXPECT_STREQ(value_to_text(name), "vox_cy_caradel");
  EXPECT_EQ(name->atom.refcount, 1);
  // Gives back the last hold, which frees the value.
  delete_value(name);
}

/* An utterance sees the voice's settings and lets go of them when it goes. */
TEST_F(PluginTest, UtteranceReachesTheSettings) {
  Voice *v = Register();
  ASSERT_NE(v, nullptr);
  Utterance *utt = utt_new(v);
  // The utterance shows the same names in the same order.
  EXPECT_EQ(names_of(utt->features), names_of(v->settings));
  // The same pointer, so the value is shared and not copied.
  EXPECT_EQ(feature_value(utt->features, "eng_version"), feature_value(v->settings, "eng_version"));
  // One hold for the voice and one for the utterance, which is why the count must fall back to 1
  // once the utterance is destroyed.
  EXPECT_EQ(feature_value(v->settings, "eng_version")->atom.refcount, 2);
  // Destroyed while the voice still exists, so that the count can be read from the voice's
  // settings afterwards.
  destroy_utterance(utt);
  EXPECT_EQ(feature_value(v->settings, "eng_version")->atom.refcount, 1);
  plugin_.unregister_voice(v);
}

}  // namespace
