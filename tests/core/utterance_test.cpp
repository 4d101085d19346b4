/*
** Items, relations and utterances: navigation over a small syllable tree,
** the same object's items in several relations, shared features, and the
** destruction of items, relations and whole utterances.
*/
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/arena.h"
#include "engine/utt_build.h"

namespace {

/* Two words as a SylStructure tree, with flat Syllable and Segment relations
** whose items are the same objects as the tree's syllables and segments:
**
**   bore ( bo ( b o )  re ( r e ) )   bws ( bws ( b w s ) )
*/
struct SylTree {
  // Borrowed pointers into utt: word, ss_syl and ss_seg are the tree's items, syl and seg the flat
  // ones. The same index in ss_seg and seg, or in ss_syl and syl, means one object.
  Utterance *utt = nullptr;
  Relation *sylstructure = nullptr, *syllable = nullptr, *segment = nullptr;
  Item *word[2] = {}, *ss_syl[3] = {}, *syl[3] = {}, *ss_seg[7] = {}, *seg[7] = {};

  // Children name their parent by index: segment 4 has kSegSyl 2, so it goes under syllable 2,
  // whose kSylWord 1 puts it under word 1.
  SylTree() {
    static const char *const kWords[2] = {"bore", "bws"};
    static const char *const kSyls[3] = {"bo", "re", "bws"};
    static const int kSylWord[3] = {0, 0, 1};
    static const char *const kSegs[7] = {"b", "o", "r", "e", "b", "w", "s"};
    static const int kSegSyl[7] = {0, 0, 1, 1, 2, 2, 2};
    utt = utt_new(nullptr);
    sylstructure = utt_relation_create(utt, "SylStructure");
    syllable = utt_relation_create(utt, "Syllable");
    segment = utt_relation_create(utt, "Segment");
    // Parents come before children, since the later loops hang their items on entries the earlier
    // ones filled. Append order makes the array index the position in a flat relation.
    for (int w = 0; w < 2; ++w) {
      word[w] = relation_append(sylstructure, nullptr);
      put_item_text(word[w], "name", kWords[w]);
    }
    for (int s = 0; s < 3; ++s) {
      ss_syl[s] = item_append_daughter(word[kSylWord[s]], nullptr);
      put_item_text(ss_syl[s], "name", kSyls[s]);
      // Passing the tree item makes the flat item share its contents, where null would start a
      // fresh object. The name put on ss_syl[s] is therefore readable from syl[s] too.
      syl[s] = relation_append(syllable, ss_syl[s]);
    }
    for (int g = 0; g < 7; ++g) {
      ss_seg[g] = item_append_daughter(ss_syl[kSegSyl[g]], nullptr);
      put_item_text(ss_seg[g], "name", kSegs[g]);
      seg[g] = relation_append(segment, ss_seg[g]);
    }
  }
  // The one release for everything built above, so a test that destroys a relation itself must
  // first take it out of the utterance.
  ~SylTree() { destroy_utterance(utt); }
  // A copy would hold the same utt, and both destructors would destroy it.
  SylTree(const SylTree &) = delete;
  SylTree &operator=(const SylTree &) = delete;
};

struct UtteranceTree : testing::Test, SylTree {};

/* The relation's items as "name(daughters ...)" text, checking every link on
** the way: prev/next agree, only a first daughter points up, head and tail
** are the ends, and each item is its contents' entry for the relation. */
std::string shape_of(const Item *first, const Item *parent, const Relation *rel) {
  // Siblings are walked by next and daughters by recursion, with a null parent marking the top
  // level. Word 0 comes out as bore(bo(b o) re(r e)).
  std::string out;
  const Item *prev = nullptr;
  for (const Item *it = first; it != nullptr; prev = it, it = it->next) {
    EXPECT_EQ(it->prev, prev) << item_feature_text(it, "name");
    // Segment 4 must point up to syllable 2, while segments 5 and 6 must hold null: their parent
    // is reached through the first sibling.
    EXPECT_EQ(it->up, prev == nullptr ? parent : nullptr) << item_feature_text(it, "name");
    EXPECT_EQ(it->relation, rel);
    EXPECT_EQ(item_in_relation(it, rel->name), it) << item_feature_text(it, "name");
    if (!out.empty()) out += ' ';
    out += item_feature_text(it, "name");
    if (it->down != nullptr) out += "(" + shape_of(it->down, it, rel) + ")";
  }
  // Only the top level ends at the relation's tail. For an empty relation the loop leaves prev
  // null, so the tail must be null as well.
  if (parent == nullptr) {
    EXPECT_EQ(rel->tail, prev);
  }
  return out;
}

std::string shape_of(const Relation *rel) { return shape_of(rel->head, nullptr, rel); }

/* Names of the items in rel whose object is still in the relation other. */
std::string names_also_in(const Relation *rel, const char *other) {
  std::string out;
  for (const Item *it = rel->head; it != nullptr; it = it->next) {
    // The name is read through rel's own item, so this works after the object's item in the other
    // relation is gone.
    if (item_in_relation(it, other) == nullptr) continue;
    if (!out.empty()) out += ' ';
    out += item_feature_text(it, "name");
  }
  return out;
}

TEST_F(UtteranceTree, BuiltShapeIsWellLinked) {
  EXPECT_EQ(shape_of(sylstructure), "bore(bo(b o) re(r e)) bws(bws(b w s))");
  EXPECT_EQ(shape_of(syllable), "bo re bws");
  EXPECT_EQ(shape_of(segment), "b o r e b w s");
  EXPECT_EQ(find_relation(utt, "Segment"), segment);
  EXPECT_EQ(utterance_of_item(ss_seg[6]), utt);
}

// The steps share one signature, so a table of function pointers can run them. Next and previous
// stop at the edge of a sibling group: ss_seg[2] comes after ss_seg[1] in the word, but under
// another syllable, so next gives null.
TEST_F(UtteranceTree, NavigationSteps) {
  using Step = Item *(*)(const Item *);
  struct Case {
    const char *name;
    Step step;
    const Item *from;
    const Item *expected;
  };
  const Case cases[] = {
      {"parent of a first daughter", parent_item, ss_seg[4], ss_syl[2]},
      {"parent of a second daughter", parent_item, ss_seg[5], ss_syl[2]},
      {"parent of a third daughter", parent_item, ss_seg[6], ss_syl[2]},
      {"parent of a top-level item", parent_item, word[1], nullptr},
      {"parent of a flat item whose object has one", parent_item, seg[6], nullptr},
      {"last daughter of a leaf", last_daughter, ss_seg[0], nullptr},
      {"last daughter of one", last_daughter, word[1], ss_syl[2]},
      {"last daughter of three", last_daughter, ss_syl[2], ss_seg[6]},
      {"first daughter", first_daughter, word[0], ss_syl[0]},
      {"first daughter of a flat item", first_daughter, syl[0], nullptr},
      {"next top-level", next_item, word[0], word[1]},
      {"next past the tail", next_item, word[1], nullptr},
      {"next stays among siblings", next_item, ss_seg[1], nullptr},
      {"previous of a later daughter", previous_item, ss_seg[6], ss_seg[5]},
      {"previous of the head", previous_item, seg[0], nullptr},
      {"previous stays among siblings", previous_item, ss_seg[2], nullptr},
      {"next of null", next_item, nullptr, nullptr},
      {"previous of null", previous_item, nullptr, nullptr},
      {"first daughter of null", first_daughter, nullptr, nullptr},
      {"last daughter of null", last_daughter, nullptr, nullptr},
      {"parent of null", parent_item, nullptr, nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(c.step(c.from), c.expected) << c.name;
}

// The lookup goes from an item to its object's item in the named relation, in either direction
// between tree and flat list. A relation the object is not in gives null, whether or not the
// utterance has one of that name.
TEST_F(UtteranceTree, ItemInRelation) {
  struct Case {
    const char *name;
    const Item *from;
    const char *relation;
    const Item *expected;
  };
  const Case cases[] = {
      {"flat syllable to the tree", syl[1], "SylStructure", ss_syl[1]},
      {"tree syllable to the flat relation", ss_syl[2], "Syllable", syl[2]},
      {"segment to the tree", seg[6], "SylStructure", ss_seg[6]},
      {"own relation gives the item itself", syl[0], "Syllable", syl[0]},
      {"relation the object is not in", syl[0], "Segment", nullptr},
      {"segment is no syllable", seg[0], "Syllable", nullptr},
      {"names are case-sensitive", seg[0], "segment", nullptr},
      {"empty name", seg[0], "", nullptr},
      {"absent relation", seg[0], "Nowhere", nullptr},
      {"null item", nullptr, "Syllable", nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(item_in_relation(c.from, c.relation), c.expected) << c.name;
}

// Identity is that of the shared object, not of the Item pointer or the name: seg[0] and seg[4]
// are both named b yet differ. Two nulls count as the same, a single null does not.
TEST_F(UtteranceTree, SameItem) {
  struct Case {
    const char *name;
    const Item *a, *b;
    int expected;
  };
  const Case cases[] = {
      {"one object in two relations", syl[1], ss_syl[1], 1},
      {"segment and its tree item", ss_seg[3], seg[3], 1},
      {"same pointer", seg[2], seg[2], 1},
      {"two objects with the same name", seg[0], seg[4], 0},
      {"neighbours", syl[0], syl[1], 0},
      {"item and null", seg[0], nullptr, 0},
      {"null and item", nullptr, seg[0], 0},
      {"null and null", nullptr, nullptr, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(same_item(c.a, c.b), c.expected) << c.name;
}

TEST_F(UtteranceTree, FeaturesAreSharedAcrossRelations) {
  put_item_float(seg[3], "end", 0.25f);
  Val *end = item_feature_value(ss_seg[3], "end");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(value_type(end), VAL_FLOAT);
  EXPECT_EQ(value_to_float(end), 0.25f);

  put_item_text(ss_syl[1], "stress", "1");
  EXPECT_STREQ(item_feature_text(syl[1], "stress"), "1");
  put_item_int(syl[1], "stress", 0); /* replacing through the other item */
  EXPECT_EQ(item_feature_int(ss_syl[1], "stress"), 0);
  EXPECT_EQ(item_has_feature(ss_syl[0], "stress"), 0); /* other objects are untouched */

  // These two readers accept a null item, and an absent feature gives null. The item_feature_int
  // and item_feature_text readers instead end the process on an absent feature.
  EXPECT_EQ(item_has_feature(nullptr, "name"), 0);
  EXPECT_EQ(item_feature_value(nullptr, "name"), nullptr);
  EXPECT_EQ(item_feature_value(seg[0], "end"), nullptr);
}

TEST_F(UtteranceTree, BrokenContractsEndTheProcess) {
  struct Case {
    const char *name;
    std::function<void()> run;
    // A pattern for the child's standard error; ^$ means that it must exit without printing
    // anything.
    const char *message;
  };
  const Case cases[] = {
      {"absent relation", [this] { find_relation(utt, "Token"); }, "^$"},
      {"absent int feature", [this] { item_feature_int(seg[0], "end"); }, "^$"},
      {"absent text feature", [this] { item_feature_text(seg[0], "end"); }, "^$"},
      {"relation map entry that is no item",
       [this] {
         // Plants an int under a relation's name, so the lookup finds an entry of the wrong type;
         // the 1 in the message is that int's type id. The case runs in a child process, which
         // keeps the fixture's tree unchanged.
         put_int_feature(seg[0]->contents->relations, "Token", 1);
         item_in_relation(seg[0], "Token");
       },
       "^VAL: tried to access item in 1 type val\n$"},
  };
  for (const Case &c : cases) EXPECT_EXIT(c.run(), testing::ExitedWithCode(255), c.message) << c.name;
}

// Destroying a tree item takes its daughters along but leaves the flat relations whole, since each
// object lives on in its flat item. Destroying word 0 removes bo, re and their four segments from
// the tree, while both flat lists still read as built.
TEST(UtteranceDestroy, DestroyItemRelinksTheRest) {
  enum Which { kTreeSegment, kTreeSyllable, kWord };
  struct Case {
    const char *name;
    Which which;
    int index;
    const char *tree;
    // The flat segments whose objects still have a tree item. Syllable 2 takes b, w and s with it,
    // which leaves b o r e.
    const char *segments_in_tree;
  };
  const Case cases[] = {
      {"first of three daughters", kTreeSegment, 4, "bore(bo(b o) re(r e)) bws(bws(w s))",
       "b o r e w s"},
      {"middle daughter", kTreeSegment, 5, "bore(bo(b o) re(r e)) bws(bws(b s))", "b o r e b s"},
      {"last daughter", kTreeSegment, 6, "bore(bo(b o) re(r e)) bws(bws(b w))", "b o r e b w"},
      {"first daughter with daughters", kTreeSyllable, 0, "bore(re(r e)) bws(bws(b w s))",
       "r e b w s"},
      {"last daughter with daughters", kTreeSyllable, 1, "bore(bo(b o)) bws(bws(b w s))",
       "b o b w s"},
      {"only daughter", kTreeSyllable, 2, "bore(bo(b o) re(r e)) bws", "b o r e"},
      {"head of the relation", kWord, 0, "bws(bws(b w s))", "b w s"},
      {"tail of the relation", kWord, 1, "bore(bo(b o) re(r e))", "b o r e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SylTree t; /* each case destroys part of its own utterance */
    Item *victim = c.which == kTreeSegment    ? t.ss_seg[c.index]
                   : c.which == kTreeSyllable ? t.ss_syl[c.index]
                                              : t.word[c.index];
    destroy_item(victim);
    EXPECT_EQ(shape_of(t.sylstructure), c.tree);
    EXPECT_EQ(shape_of(t.syllable), "bo re bws");
    EXPECT_EQ(shape_of(t.segment), "b o r e b w s");
    // The surviving flat items must also have lost their entry for the tree; a stale one would
    // lead to a destroyed item.
    EXPECT_EQ(names_also_in(t.segment, "SylStructure"), c.segments_in_tree);
  }
}

TEST_F(UtteranceTree, DestroyingTheFirstDaughterHandsOnTheParentLink) {
  destroy_item(ss_seg[4]);
  EXPECT_EQ(ss_syl[2]->down, ss_seg[5]);
  // Segment 5 had a null up while segment 4 stood before it; as the new first daughter it must
  // take over the link, or segment 6 would lose its parent too.
  EXPECT_EQ(ss_seg[5]->up, ss_syl[2]);
  EXPECT_EQ(ss_seg[5]->prev, nullptr);
  EXPECT_EQ(parent_item(ss_seg[6]), ss_syl[2]);
  EXPECT_EQ(first_daughter(ss_syl[2]), ss_seg[5]);
}

TEST_F(UtteranceTree, DestroyingTheOnlyItemEmptiesTheRelation) {
  Relation *token = utt_relation_create(utt, "Token");
  Item *only = relation_append(token, nullptr);
  put_item_text(only, "name", "bore");
  destroy_item(only);
  EXPECT_EQ(token->head, nullptr);
  EXPECT_EQ(token->tail, nullptr);

  Item *again = relation_append(token, nullptr); /* the emptied relation is usable */
  EXPECT_EQ(token->head, again);
  EXPECT_EQ(token->tail, again);
}

TEST_F(UtteranceTree, ContentsLiveUntilTheObjectsLastItemGoes) {
  Relation *token = utt_relation_create(utt, "Token");
  Relation *word_rel = utt_relation_create(utt, "Word");
  // Taken after both relations exist, so the final comparison covers just the two items, their
  // contents and their features.
  std::size_t empty = arena_bytes_in_use(utt->heap);

  Item *in_token = relation_append(token, nullptr);
  Item *in_word = relation_append(word_rel, in_token);
  Val *kept = hold_value(make_string_value("cadw")); /* a holder of our own */
  put_item_feature(in_token, "kept", kept);
  put_item_text(in_token, "name", "bore");
  ASSERT_EQ(kept->atom.refcount, 2);

  destroy_item(in_token);
  EXPECT_EQ(item_in_relation(in_word, "Token"), nullptr);
  EXPECT_EQ(item_in_relation(in_word, "Word"), in_word);
  EXPECT_STREQ(item_feature_text(in_word, "name"), "bore");
  EXPECT_EQ(item_feature_value(in_word, "kept"), kept);
  EXPECT_EQ(kept->atom.refcount, 2);

  destroy_item(in_word);
  EXPECT_EQ(kept->atom.refcount, 1); /* the features went with the contents */
  EXPECT_EQ(arena_bytes_in_use(utt->heap), empty);
  delete_value(kept);
}

TEST_F(UtteranceTree, DestroyRelationKeepsObjectsOfOtherRelations) {
  Relation *rel = syllable;
  // A relation value does not own its relation, so rel is still alive for the next line. With the
  // entry kept, the fixture's destroy_utterance would come upon rel a second time.
  remove_feature(utt->relations, "Syllable"); /* the utterance no longer lists it */
  destroy_relation(rel);
  EXPECT_EQ(item_in_relation(ss_syl[1], "Syllable"), nullptr);
  EXPECT_STREQ(item_feature_text(ss_syl[1], "name"), "re");
  EXPECT_EQ(shape_of(sylstructure), "bore(bo(b o) re(r e)) bws(bws(b w s))");
  destroy_relation(nullptr);
}

// Serves only as an address to wrap in a value; the test does not call it.
const Val *no_answer(Item *) { return nullptr; }

TEST(Utterance, DestroyingLetsGoOfValuesSharedWithTheVoice) {
  Voice voice = {new_feature_list(), new_feature_list(), nullptr};
  Val *setting = make_string_value("gwerth");
  put_feature(voice.settings, "shared", setting);
  put_feature(voice.feature_functions, "fn", make_ffunc_value(no_answer));
  Val *fn = feature_value(voice.feature_functions, "fn");

  Utterance *utt = utt_new(&voice);
  Item *item = relation_append(utt_relation_create(utt, "Token"), nullptr);
  put_item_feature(item, "also", setting);
  // Three holders: the voice's settings, the utterance's own list and the item. The utterance
  // shares the value itself rather than a copy of its text.
  EXPECT_EQ(setting->atom.refcount, 3);
  EXPECT_EQ(fn->atom.refcount, 2);

  /* The registry's delete of an "utterance" value is destroy_utterance. */
  delete_value(make_object_value(VAL_UTTERANCE, utt));
  // The voice's list is the only holder left, so both values must outlive the utterance and stay
  // readable.
  EXPECT_EQ(setting->atom.refcount, 1);
  EXPECT_EQ(fn->atom.refcount, 1);
  EXPECT_STREQ(value_to_text(setting), "gwerth");

  destroy_utterance(nullptr);
  delete_feature_list(voice.settings);
  delete_feature_list(voice.feature_functions);
}

/* "name=text ..." of a list, newest first. */
std::string listing(const Features *list) {
  std::string out;
  for (const FeatureEntry *e = list->first; e != nullptr; e = e->next)
    out += (out.empty() ? "" : " ") + std::string(e->name) + "=" + value_to_text(e->value);
  return out;
}

/* The utterance has the voice's settings in the voice's order, and a name
** the list holds twice once, with its newest value in its oldest place, as
** putting them one by one from the oldest gives. */
TEST(Utterance, TakesTheVoicesSettingsInOrder) {
  Voice voice = {new_feature_list(), new_feature_list(), nullptr};
  // Each put of a new name goes to the front, so the list reads c b a.
  for (const char *name : {"a", "b", "c"}) put_text_feature(voice.settings, name, name);
  /* A second "b", newest, entered by hand: put_feature would replace. */
  FeatureEntry twice = {"b", make_string_value("new"), voice.feature_functions->first};
  put_text_feature(voice.feature_functions, "x", "1");
  put_text_feature(voice.feature_functions, "b", "old");
  // The puts above moved first, so the next taken at initialisation is out of date and must be set
  // again before linking.
  twice.next = voice.feature_functions->first;
  voice.feature_functions->first = &twice;
  hold_value(twice.value);
  ASSERT_EQ(listing(voice.feature_functions), "b=new b=old x=1");

  Utterance *utt = utt_new(&voice);
  EXPECT_EQ(listing(utt->features), "c=c b=b a=a");
  // Putting x=1, b=old and then b=new replaces the value of b where it stands, in front of x, and
  // adds no second entry.
  EXPECT_EQ(listing(utt->feature_functions), "b=new x=1");
  destroy_utterance(utt);

  // The entry lives on the stack, so it must be out of the list before delete_feature_list frees
  // the entries.
  voice.feature_functions->first = twice.next;
  delete_value(twice.value);
  delete_feature_list(voice.settings);
  delete_feature_list(voice.feature_functions);
}

TEST(Utterance, ItemOutsideAnyRelationHasNoUtterance) {
  // Value-initialised, so its relation and contents are null, and the calls must check for that
  // before following them.
  Item loose = {};
  EXPECT_EQ(utterance_of_item(&loose), nullptr);
  EXPECT_EQ(utterance_of_item(nullptr), nullptr);
  EXPECT_EQ(item_in_relation(&loose, "Segment"), nullptr); /* no contents either */
}

}  // namespace
