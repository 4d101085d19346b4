/*
** Feature paths: value and item walks over a small syllable tree, feature
** functions against stored features, the length limit, and the typed
** readers path_int and path_text.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"

namespace {

/* Two words as a SylStructure tree, with flat Syllable and Segment relations
** whose items are the same objects as the tree's syllables and segments:
**
**   bore ( bo ( b o )  re ( r e ) )   bws ( bws ( b w s ) )
**
** Syllables carry "stress" as text, words "num_syls" as an int, segments
** "end" as a float. Segment "o" also stores a feature named "parent" and
** the first "b" one named "SylStructure", to show when a token is read as
** a feature name and when as a step. */
struct PathTree : testing::Test {
  Utterance *utt = nullptr;
  // The ss_ arrays hold the items inside the tree, the plain ones their partners in the flat
  // relations. Partners are different Item pointers, so a test that compares pointers also checks
  // which relation a path ended in.
  Item *word[2] = {}, *ss_syl[3] = {}, *syl[3] = {}, *ss_seg[7] = {}, *seg[7] = {};

  PathTree() {
    static const char *const kWords[2] = {"bore", "bws"};
    static const int kNumSyls[2] = {2, 1};
    static const char *const kSyls[3] = {"bo", "re", "bws"};
    static const char *const kStress[3] = {"1", "0", "1"};
    static const int kSylWord[3] = {0, 0, 1};
    static const char *const kSegs[7] = {"b", "o", "r", "e", "b", "w", "s"};
    // Gives the index of the syllable above each segment: segments 0 and 1 belong to "bo", 2 and 3
    // to "re", 4 to 6 to "bws". kSylWord does the same for syllables and words.
    static const int kSegSyl[7] = {0, 0, 1, 1, 2, 2, 2};
    utt = utt_new(nullptr);
    Relation *sylstructure = utt_relation_create(utt, "SylStructure");
    Relation *syllable = utt_relation_create(utt, "Syllable");
    Relation *segment = utt_relation_create(utt, "Segment");
    // The tree is built from the top down, since a daughter can only be appended to a parent that
    // exists.
    for (int w = 0; w < 2; ++w) {
      word[w] = relation_append(sylstructure, nullptr);
      put_item_text(word[w], "name", kWords[w]);
      put_item_int(word[w], "num_syls", kNumSyls[w]);
    }
    for (int s = 0; s < 3; ++s) {
      ss_syl[s] = item_append_daughter(word[kSylWord[s]], nullptr);
      put_item_text(ss_syl[s], "name", kSyls[s]);
      put_item_text(ss_syl[s], "stress", kStress[s]);
      // Passing the tree's item, not null, makes the flat item share its contents. Features set
      // through ss_syl[s] can then be read through syl[s].
      syl[s] = relation_append(syllable, ss_syl[s]);
    }
    for (int g = 0; g < 7; ++g) {
      ss_seg[g] = item_append_daughter(ss_syl[kSegSyl[g]], nullptr);
      put_item_text(ss_seg[g], "name", kSegs[g]);
      // The values run from 0.125 to 0.875, all exact in binary and all below one, so each
      // truncates to 0 as an int.
      put_item_float(ss_seg[g], "end", 0.125f * static_cast<float>(g + 1));
      seg[g] = relation_append(segment, ss_seg[g]);
    }
    put_item_text(seg[1], "parent", "ffug");
    put_item_text(seg[0], "SylStructure", "anghywir");
  }
  ~PathTree() override { destroy_utterance(utt); }
};

/* A feature function that records its calls and gives g_answer. */
int g_calls = 0;
const Item *g_asked = nullptr;
// Null stands for a function that has no answer.
const Val *g_answer = nullptr;
const Val *recording_ffunc(Item *item) {
  ++g_calls;
  g_asked = item;
  return g_answer;
}
// Answers "9", which no stored feature here holds, so a test can tell this function from the
// stored value and from the recorder.
const Val *other_ffunc(Item *) { return small_number_text_value(9); }

// Clears the record and sets the next answer, but leaves registrations alone: a function
// registered earlier in a test stays in force.
void reset_recording(const Val *answer) {
  g_calls = 0;
  g_asked = nullptr;
  g_answer = answer;
}

TEST_F(PathTree, PathValue) {
  struct Case {
    const char *name;
    const Item *from;
    const char *path;
    const char *expected;
  };
  // The last token names a feature and the ones before it are steps. From seg[3] the path climbs
  // to "re", which has no next sibling under its word, then crosses to the flat Syllable relation,
  // where the next item is "bws". That crossing is how a walk gets past a word boundary.
  const Case cases[] = {
      {"own feature", seg[0], "name", "b"},
      {"next", seg[0], "n.name", "o"},
      {"previous of the first item", seg[0], "p.name", "0"},
      {"next of the last item", seg[6], "n.name", "0"},
      {"next of next", seg[0], "nn.name", "r"},
      {"previous of previous", seg[2], "pp.name", "b"},
      {"next of next off the end", seg[5], "nn.name", "0"},
      {"previous of previous off the start", seg[1], "pp.name", "0"},
      {"up the tree", seg[0], "R:SylStructure.parent.name", "bo"},
      {"dots as relation separator", seg[0], "R.SylStructure.parent.name", "bo"},
      {"colons everywhere", seg[0], "R:SylStructure:parent:name", "bo"},
      {"two levels up", seg[3], "R:SylStructure.parent.parent.name", "bore"},
      {"across to the flat relation", seg[1], "R:SylStructure.parent.R:Syllable.n.name", "re"},
      {"across, next word's syllable", seg[3], "R:SylStructure.parent.R:Syllable.n.name", "bws"},
      {"last daughter", seg[0], "R:SylStructure.parent.parent.daughtern.name", "re"},
      {"first daughter, then last", seg[2], "R:SylStructure.parent.parent.daughter.daughtern.name",
       "o"},
      {"daughter of a flat item", syl[0], "daughter.name", "0"},
      {"daughter through the tree", syl[2], "R:SylStructure.daughter.name", "b"},
      {"parent is a feature name", seg[1], "parent", "ffug"},
      {"parent feature absent", seg[0], "parent", "0"},
      {"step keyword last is a feature name", seg[0], "n", "0"},
      {"absent relation", seg[0], "R:Nowhere.name", "0"},
      {"unknown token skipped", seg[0], "bogus.name", "b"},
      {"tokens are case-sensitive", seg[0], "N.name", "b"},
      {"empty tokens skipped", seg[2], "p..n.name", "r"},
      {"leading separators", seg[0], "..name", "b"},
      {"ending in a relation asks the empty name", seg[0], "R:SylStructure", "0"},
      {"trailing separator asks the empty name", seg[0], "name.", "0"},
      {"empty path", seg[0], "", "0"},
      {"null item", nullptr, "name", "0"},
  };
  for (const Case &c : cases) {
    const Val *v = path_value(c.from, c.path);
    ASSERT_NE(v, nullptr) << c.name;
    // The type is checked before the text is read, so a row with the wrong type is reported and
    // the remaining rows still run.
    if (value_type(v) != VAL_STRING) {
      ADD_FAILURE() << c.name << ": not a string, type " << value_type(v);
      continue;
    }
    EXPECT_STREQ(value_to_text(v), c.expected) << c.name;
  }
  /* A missing answer is the one static "0", never a fresh value. */
  EXPECT_EQ(path_value(seg[0], "p.name"), missing_value());
}

TEST_F(PathTree, StoredValueIsReturnedItself) {
  // This compares pointers: the path must return the stored value and not a copy. It is reached
  // through the tree and compared through the flat item, which share contents.
  EXPECT_EQ(path_value(seg[0], "R:SylStructure.parent.stress"), item_feature_value(syl[0], "stress"));
  const Val *n = path_value(seg[3], "R:SylStructure.parent.parent.num_syls");
  // path_value keeps the stored type; the int is not turned into text.
  EXPECT_EQ(value_type(n), VAL_INT);
  EXPECT_EQ(value_to_int(n), 2);
}

TEST_F(PathTree, FollowPath) {
  struct Case {
    const char *name;
    const Item *from;
    const char *path;
    const Item *expected;
  };
  // Here the last token is a step too, so "n" moves to the next item where path_value would look
  // up a feature of that name. An empty token ends the walk: "p..n" from seg[2] stops at seg[1],
  // while path_value skips the gap and goes on. An unknown token leaves the item as it is.
  const Case cases[] = {
      {"parent", ss_seg[2], "parent", ss_syl[1]},
      {"parent of a third daughter", ss_seg[6], "parent", ss_syl[2]},
      {"parent of a top-level item", word[0], "parent", nullptr},
      {"a feature name is no step", seg[0], "name", seg[0]},
      {"empty path", seg[0], "", seg[0]},
      {"next", seg[0], "n", seg[1]},
      {"previous of the first item", seg[0], "p", nullptr},
      {"null stays null", seg[0], "p.n", nullptr},
      {"next of next", seg[0], "nn", seg[2]},
      {"previous of previous", seg[2], "pp", seg[0]},
      {"next of next off the end", seg[5], "nn", nullptr},
      {"stops at the empty token", seg[2], "p..n", seg[1]},
      {"trailing separator", seg[2], "p.", seg[1]},
      {"absent relation", seg[0], "R:Nowhere", nullptr},
      {"absent relation, then steps", seg[0], "R:Nowhere.n", nullptr},
      {"R without a name", seg[0], "R", nullptr},
      {"into the tree", seg[0], "R:SylStructure", ss_seg[0]},
      {"up and across", seg[3], "R.SylStructure.parent.R:Syllable", syl[1]},
      {"first daughter", word[0], "daughter", ss_syl[0]},
      {"last daughter", word[0], "daughtern", ss_syl[1]},
      {"last of last", word[1], "daughtern.daughtern", ss_seg[6]},
      {"siblings", ss_seg[4], "parent.daughter.n.n", ss_seg[6]},
      {"null item", nullptr, "n", nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(follow_path(c.from, c.path), c.expected) << c.name;
}

TEST_F(PathTree, CallersPathTextIsNotChanged) {
  // A writable array is used so that splitting the path in place would show up as changed text in
  // the check that follows.
  char path[] = "R:SylStructure.parent.name";
  EXPECT_STREQ(path_text(seg[0], path), "bo");
  EXPECT_STREQ(path, "R:SylStructure.parent.name");
  char steps[] = "R:SylStructure.parent";
  EXPECT_EQ(follow_path(seg[0], steps), ss_syl[0]);
  EXPECT_STREQ(steps, "R:SylStructure.parent");
}

/* "n.p." repeated, then the tail, padded with separators to len bytes. */
std::string long_path(std::size_t len, const std::string &tail, char pad) {
  // For len 149 and tail "name", 36 repeats make 144 bytes, one pad byte follows and the tail
  // brings it to 149. The length must be at least that of the tail, or the result comes out longer
  // than asked.
  std::string s;
  while (s.size() + 4 + tail.size() <= len) s += "n.p.";
  while (s.size() + tail.size() < len) s += pad;
  return s + tail;
}

TEST_F(PathTree, LongestPathIsWalkedToItsEnd) {
  std::string value_path = long_path(PATH_MAX_BYTES, "name", '.');
  // Each "n.p." pair returns to where it started, so the walk is still at seg[0] when it asks for
  // the name. The pad adds an empty token, which path_value skips.
  ASSERT_EQ(value_path.size(), 149u);
  EXPECT_STREQ(path_text(seg[0], value_path.c_str()), "b"); /* a cut path would ask for "nam" */

  std::string item_path = long_path(PATH_MAX_BYTES, "n.p.n", 'x');
  ASSERT_EQ(item_path.size(), 149u);
  // 144 bytes of pairs and the five-byte tail fill the length exactly, so no pad byte is added.
  // The final "n" is the last byte; losing it would leave the walk at seg[0].
  EXPECT_EQ(follow_path(seg[0], item_path.c_str()), seg[1]);
}

TEST_F(PathTree, PathOf150BytesEndsTheProcess) {
  std::string value_path = long_path(PATH_MAX_BYTES + 1, "name", '.');
  std::string item_path = long_path(PATH_MAX_BYTES + 1, "n", '.');
  ASSERT_EQ(value_path.size(), 150u);
  ASSERT_EQ(item_path.size(), 150u);
  // One byte over the limit ends the process without a message instead of cutting the path short.
  EXPECT_EXIT(path_value(seg[0], value_path.c_str()), testing::ExitedWithCode(255), "^$");
  EXPECT_EXIT(follow_path(seg[0], item_path.c_str()), testing::ExitedWithCode(255), "^$");
}

TEST_F(PathTree, FeatureFunctionShadowsStoredFeature) {
  // Reads the stored "1" first, so the change after registering can only come from the function.
  EXPECT_STREQ(path_text(seg[0], "R:SylStructure.parent.stress"), "1");

  reset_recording(small_number_text_value(7));
  register_feature_function(utt->feature_functions, "stress", recording_ffunc);
  // The pointers are compared, which relies on small_number_text_value giving the same value
  // object each time for 7.
  EXPECT_EQ(path_value(seg[0], "R:SylStructure.parent.stress"), small_number_text_value(7));
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_asked, ss_syl[0]); /* called with the item the steps reached */
  // Direct item access does not consult feature functions, and the stored feature is still there
  // unchanged behind the function.
  EXPECT_STREQ(item_feature_text(syl[0], "stress"), "1");

  EXPECT_STREQ(path_text(seg[6], "stress"), "7"); /* asked even where nothing is stored */
  EXPECT_EQ(g_asked, seg[6]);
  EXPECT_STREQ(path_text(seg[0], "p.stress"), "0"); /* no item: no call */
  // The count is still 2, one call for each of the two items reached; the walk that fell off the
  // start added none.
  EXPECT_EQ(g_calls, 2);

  reset_recording(nullptr);
  // syl[1] also stores the text "0", so comparing text would prove nothing. The pointer shows that
  // the missing value was returned and not the stored feature behind the function.
  EXPECT_EQ(path_value(syl[1], "stress"), missing_value()); /* a null answer reads "0" */
  EXPECT_EQ(g_calls, 1);
}

TEST_F(PathTree, RegisteringAgainReplacesTheFunction) {
  // The list keeps this pointer and is destroyed by the fixture after the test body has returned,
  // so the name needs static storage.
  static const char kName[] = "stress";
  register_feature_function(utt->feature_functions, kName, recording_ffunc);
  register_feature_function(utt->feature_functions, kName, other_ffunc);
  // The second registration takes over the existing entry, so the list does not grow.
  EXPECT_EQ(feature_count(utt->feature_functions), 1);
  EXPECT_EQ(utt->feature_functions->first->name, kName); /* kept without copying */
  EXPECT_EQ(value_type(utt->feature_functions->first->value), VAL_FFUNC);
  EXPECT_STREQ(path_text(syl[0], "stress"), "9");
}

TEST_F(PathTree, FeatureFunctionEntryThatIsNoFunctionEndsTheProcess) {
  // Puts a plain int into the list where a function is expected.
  put_int_feature(utt->feature_functions, "stress", 7);
  EXPECT_STREQ(path_text(syl[0], "name"), "bo"); /* only asking for that name fails */
  // Unlike the silent exits elsewhere in these tests, this one writes a message, and the pattern
  // matches it in full.
  EXPECT_EXIT(path_value(syl[0], "stress"), testing::ExitedWithCode(255),
              "^VAL: tried to access ffunc in 1 type val\n$");
}

TEST_F(PathTree, ItemInNoRelationAnswersFromStoredFeatures) {
  // If the loose item were wrongly looked up through this utterance, "stress" would read "9" and
  // not its stored "2".
  register_feature_function(utt->feature_functions, "stress", other_ffunc);
  // An item normally gets its contents from a relation. This one is put together by hand with all
  // links null, so the test must also delete both lists itself.
  ItemContents contents = {new_feature_list(), new_feature_list()};
  Item loose = {};
  loose.contents = &contents;
  put_item_text(&loose, "stress", "2");

  EXPECT_STREQ(path_text(&loose, "stress"), "2");
  EXPECT_STREQ(path_text(&loose, "name"), "0");
  EXPECT_STREQ(path_text(&loose, "n.stress"), "0");
  EXPECT_STREQ(path_text(&loose, "R:Segment.stress"), "0");
  // A feature name is no step, so the item itself comes back; a real step such as "parent" finds a
  // null link and gives null.
  EXPECT_EQ(follow_path(&loose, "name"), &loose);
  EXPECT_EQ(follow_path(&loose, "parent"), nullptr);

  delete_feature_list(contents.features);
  delete_feature_list(contents.relations);
}

TEST_F(PathTree, PathIntAndPathText) {
  // Replaces the 0.75 set by the fixture, which would truncate to 0 and could not be told from a
  // missing value.
  put_item_float(seg[5], "end", 2.75f);
  struct IntCase {
    const char *name;
    const Item *from;
    const char *path;
    int expected;
  };
  // Floats are truncated, not rounded: 2.75 gives 2 and 0.875 gives 0. Text that is not a number
  // and a missing feature both give 0, so a caller cannot tell these from a real zero.
  const IntCase ints[] = {
      {"numeric text", seg[0], "R:SylStructure.parent.stress", 1},
      {"int", seg[4], "R:SylStructure.parent.parent.num_syls", 1},
      {"float truncated", seg[5], "end", 2},
      {"float below one", seg[6], "R:Segment.end", 0},
      {"missing", seg[0], "p.end", 0},
      {"non-numeric text", seg[0], "name", 0},
  };
  for (const IntCase &c : ints) EXPECT_EQ(path_int(c.from, c.path), c.expected) << c.name;

  EXPECT_STREQ(path_text(seg[4], "R:SylStructure.parent.parent.name"), "bws");
  EXPECT_STREQ(path_text(seg[0], "nonesuch"), "0");
}

TEST_F(PathTree, PathTextOfANonStringEndsTheProcess) {
  // path_text does not convert: an int, a float and a function that answers with an int each end
  // the process.
  EXPECT_EXIT(path_text(word[0], "num_syls"), testing::ExitedWithCode(255), "^$");
  EXPECT_EXIT(path_text(seg[0], "end"), testing::ExitedWithCode(255), "^$");
  reset_recording(small_int_value(3));
  register_feature_function(utt->feature_functions, "stress", recording_ffunc);
  EXPECT_EXIT(path_text(syl[0], "stress"), testing::ExitedWithCode(255), "^$");
}

/* A path parsed once answers as path_value on every item, with the
** feature-function lookup kept between items and redone for an item of
** another utterance, and before and after a function shadows a feature. */
TEST_F(PathTree, CompiledPathAnswersAsPathValue) {
  // Besides ordinary walks the list holds the awkward forms: empty tokens, "R" with and without a
  // colon but no name, unknown tokens, and names that are both step and feature.
  const char *const paths[] = {
      "name", "n.name", "p.name", "nn.name", "pp.name", "R:SylStructure.parent.name", "R.SylStructure.parent.name",
      "R:SylStructure:parent:name", "R:SylStructure.parent.parent.name", "R:SylStructure.parent.R:Syllable.n.name",
      "R:SylStructure.parent.R:Syllable.nn.stress", "R:SylStructure.parent.parent.daughtern.name",
      "R:SylStructure.parent.parent.daughter.daughtern.name", "daughter.name", "R:SylStructure.daughter.name",
      "parent", "n", "R:Nowhere.name", "bogus.name", "N.name", "p..n.name", "..name", "R:SylStructure", "name.",
      "", "R", "R:", "stress", "p.stress", "R:SylStructure.parent.stress", "num_syls", "end", "parent.parent.end",
      "SylStructure", "R:Segment.p.R:SylStructure.parent.parent.num_syls", "daughtern.daughtern.daughtern.end"};
  Utterance *other = utt_new(nullptr);
  Item *stranger = relation_append(utt_relation_create(other, "Segment"), nullptr);
  put_item_text(stranger, "stress", "3");
  // This utterance has a function for "name" and none for "stress", the reverse of the fixture's
  // in the second pass. A lookup wrongly kept from one utterance to the other would therefore
  // change an answer.
  register_feature_function(other->feature_functions, "name", other_ffunc);
  ItemContents contents = {new_feature_list(), new_feature_list()};
  Item loose = {};
  loose.contents = &contents;
  put_item_text(&loose, "stress", "2");
  // The order matters: null, an item in no utterance and one of the other utterance come first,
  // then those of the fixture.
  std::vector<const Item *> items = {nullptr, &loose, stranger};
  for (Item *const *group : {word, ss_syl, syl, ss_seg, seg}) {
    // The arrays have decayed to pointers in this loop, so the length is recovered by comparing
    // addresses: 2 words, 3 syllables, 7 segments.
    const int n = group == word ? 2 : group == ss_syl || group == syl ? 3 : 7;
    items.insert(items.end(), group, group + n);
  }
  items.push_back(stranger); /* back to the first utterance after it */
  items.push_back(seg[0]);
  // The recorder's globals outlive a single test, so the answer is set here before any comparison
  // uses it.
  reset_recording(small_number_text_value(7));
  for (int shadowed = 0; shadowed < 2; ++shadowed) {
    // Registered only in the second pass, so every path is first compared against stored features
    // alone.
    if (shadowed) register_feature_function(utt->feature_functions, "stress", recording_ffunc);
    for (const char *path : paths) {
      CompiledPath compiled;
      ASSERT_TRUE(compile_path(path, &compiled)) << path;
      // One binding serves all items of a path, so a lookup that goes stale between utterances is
      // noticed. It is made anew for each path and after the registration, so no function is added
      // during its life.
      PathBinding binding{};
      for (const Item *item : items) {
        EXPECT_EQ(compiled_path_value(item, &compiled, &binding), path_value(item, path)) << path;
        // Without a binding the answer must be the same; the binding may save work but not change
        // a result.
        EXPECT_EQ(compiled_path_value(item, &compiled, nullptr), path_value(item, path)) << path;
      }
    }
  }
  // Confirms that the recorder was really asked, so the second pass did not just compare stored
  // features again.
  EXPECT_GT(g_calls, 0);
  CompiledPath compiled;
  EXPECT_TRUE(compile_path(long_path(PATH_MAX_BYTES, "name", '.').c_str(), &compiled));
  EXPECT_EQ(compiled_path_value(seg[0], &compiled, nullptr), item_feature_value(seg[0], "name"));
  // An overlong path makes compile_path return false, where path_value would end the process. The
  // caller has to check the result before using the compiled path.
  EXPECT_FALSE(compile_path(long_path(PATH_MAX_BYTES + 1, "name", '.').c_str(), &compiled));
  delete_feature_list(contents.features);
  delete_feature_list(contents.relations);
  // Only the second utterance is destroyed here; the fixture's own goes in its destructor.
  destroy_utterance(other);
}

}  // namespace
