/*
** Feature lists: entry order, replacement and removal, holding of values,
** typed reads with defaults, null lists, and lists on a private heap.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/val.h"
#include "tests/support/counting_heap.h"

namespace {


// A list costs its heap one block while it is empty, so the heap's live count equals the number of
// these objects not yet released.
Val *tracked_object(CountingHeap &heap) {
  return make_object_value(VAL_FEATURES, new_feature_list_on(&heap));
}

// Follows the links from the front, so the result shows the newest name first.
std::vector<std::string> names_of(const Features *list) {
  std::vector<std::string> names;
  for (const FeatureEntry *e = list->first; e != nullptr; e = e->next) names.push_back(e->name);
  return names;
}

using Names = std::vector<std::string>;

TEST(Features, NewNamesGoToTheFrontAndReplacingKeepsThePlace) {
  Features *list = new_feature_list();
  // A named array gives the key an address that can be checked after the value is replaced.
  static const char kA[] = "a";
  put_int_feature(list, kA, 1);
  put_int_feature(list, "b", 2);
  put_int_feature(list, "c", 3);
  EXPECT_EQ(names_of(list), (Names{"c", "b", "a"}));

  put_text_feature(list, "a", "newydd");
  EXPECT_EQ(names_of(list), (Names{"c", "b", "a"}));
  EXPECT_EQ(feature_count(list), 3);
  EXPECT_STREQ(feature_text(list, "a"), "newydd");
  // The third entry is "a"; its name pointer is still the one from the first put, even though the
  // replacement passed another string. A caller's name must therefore live as long as the entry.
  EXPECT_EQ(list->first->next->next->name, kA); /* names are borrowed, not copied */

  put_int_feature(list, "A", 4); /* names are case-sensitive */
  EXPECT_EQ(names_of(list), (Names{"A", "c", "b", "a"}));
  EXPECT_EQ(feature_int(list, "A"), 4);
  delete_feature_list(list);
}

TEST(Features, NullValueChangesNothing) {
  Features *list = new_feature_list();
  put_feature(list, "a", nullptr);
  EXPECT_EQ(feature_count(list), 0);
  put_int_feature(list, "a", 5);
  // Kept so that the next check can tell the same value from an equal new one.
  Val *old = feature_value(list, "a");
  put_feature(list, "a", nullptr);
  EXPECT_EQ(feature_value(list, "a"), old);
  EXPECT_EQ(feature_int(list, "a"), 5);
  delete_feature_list(list);
}

TEST(Features, ListHoldsItsValuesOnce) {
  CountingHeap heap;
  Features *list = new_feature_list();
  Val *first = tracked_object(heap);
  put_feature(list, "x", first);
  EXPECT_EQ(first->atom.refcount, 1);
  EXPECT_EQ(feature_value(list, "x"), first); /* the value itself, no new hold */
  EXPECT_EQ(first->atom.refcount, 1);

  // At a count of 1, letting go of the old value before holding the new one would free the very
  // value being stored.
  put_feature(list, "x", first); /* storing the value it already has keeps it */
  EXPECT_EQ(first->atom.refcount, 1);
  EXPECT_EQ(heap.live, 1);

  // The new object is made before the old one is released, so the count passes through 2 and
  // settles at 1.
  put_feature(list, "x", tracked_object(heap)); /* replacing lets go of the old one */
  EXPECT_EQ(heap.live, 1);
  EXPECT_EQ(remove_feature(list, "x"), 1); /* removing lets go too */
  EXPECT_EQ(heap.live, 0);

  put_feature(list, "y", tracked_object(heap));
  delete_feature_list(list); /* and so does destroying the list */
  EXPECT_EQ(heap.live, 0);
}

// Holds are counted per list: 2 after both puts, 1 once the first list is gone, and the object is
// freed only with the second.
TEST(Features, ValueInTwoListsOutlivesTheFirst) {
  CountingHeap heap;
  Features *one = new_feature_list();
  Features *two = new_feature_list();
  Val *shared = tracked_object(heap);
  put_feature(one, "shared", shared);
  put_feature(two, "rhannu", shared);
  EXPECT_EQ(shared->atom.refcount, 2);

  delete_feature_list(one);
  EXPECT_EQ(heap.live, 1);
  EXPECT_EQ(shared->atom.refcount, 1);
  EXPECT_EQ(feature_value(two, "rhannu"), shared);

  delete_feature_list(two);
  EXPECT_EQ(heap.live, 0);
}

TEST(Features, TypedReadsConvertTheStoredValue) {
  Features *list = new_feature_list();
  put_int_feature(list, "i7", 7);
  put_float_feature(list, "f2.9", 2.9f);
  put_float_feature(list, "f-2.9", -2.9f);
  put_text_feature(list, "s12", "12");
  put_text_feature(list, "s0.35", "0.35");
  put_text_feature(list, "sabc", "abc");
  // Remembered to show at the end that reads of an absent name did not put a new entry at the
  // front.
  const FeatureEntry *front = list->first;

  struct Case {
    const char *name;
    std::int32_t as_int;
    float as_float;
  };
  // Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Text without a number reads as
  // 0, not as the default: -5 and 1.25 appear only for the absent name.
  const Case cases[] = {
      {"i7", 7, 7.0f},       {"f2.9", 2, 2.9f},   {"f-2.9", -2, -2.9f},
      {"s12", 12, 12.0f},    {"s0.35", 0, 0.35f}, {"sabc", 0, 0.0f},
      {"absent", -5, 1.25f}, /* the defaults */
  };
  for (const Case &c : cases) {
    EXPECT_EQ(feature_int_or(list, c.name, -5), c.as_int) << c.name;
    EXPECT_EQ(feature_float_or(list, c.name, 1.25f), c.as_float) << c.name;
  }
  EXPECT_EQ(feature_int(list, "s12"), 12);

  Val *stored = feature_value(list, "s12");
  // Compares addresses, not letters: the reader returns the stored text without copying it.
  EXPECT_EQ(feature_text_or(list, "s12", "dim"), value_to_text(stored)); /* the atom's text */
  static const char kDefault[] = "dim";
  EXPECT_EQ(feature_text_or(list, "absent", kDefault), kDefault);
  EXPECT_EQ(feature_value_or(list, "absent", stored), stored);
  EXPECT_EQ(feature_value_or(list, "i7", stored), feature_value(list, "i7"));

  /* Reading an absent name adds nothing. */
  EXPECT_EQ(feature_count(list), 6);
  EXPECT_EQ(list->first, front);
  delete_feature_list(list);
}

TEST(Features, PutTextCopiesTheText) {
  Features *list = new_feature_list();
  char buffer[] = "bore";
  put_text_feature(list, "t", buffer);
  // Overwrites the four letters and leaves the terminator, so the buffer stays a valid string
  // while its text changes.
  std::memcpy(buffer, "nos!", 4);
  EXPECT_STREQ(feature_text(list, "t"), "bore");
  delete_feature_list(list);
}

// Covers the places an entry can have in the chain: "b" is unlinked from the middle, "c" from the
// front, and "a" as the last one left, which must leave a null head.
TEST(Features, RemoveFeature) {
  Features *list = new_feature_list();
  put_int_feature(list, "a", 1);
  put_int_feature(list, "b", 2);
  put_int_feature(list, "c", 3);

  EXPECT_EQ(remove_feature(list, "z"), 0);
  EXPECT_EQ(names_of(list), (Names{"c", "b", "a"}));
  EXPECT_EQ(remove_feature(list, "b"), 1);
  EXPECT_EQ(names_of(list), (Names{"c", "a"}));
  EXPECT_EQ(remove_feature(list, "b"), 0);
  EXPECT_EQ(remove_feature(list, "c"), 1);
  EXPECT_EQ(remove_feature(list, "a"), 1);
  EXPECT_EQ(feature_count(list), 0);
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(has_feature(list, "a"), 0);
  delete_feature_list(list);
}

TEST(Features, NullListReadsAsEmpty) {
  // Not put in a list, so the test still owns it; the reader that returns it as a default takes no
  // hold, and it is deleted once at the end.
  Val *fallback = make_int_value(1);
  EXPECT_EQ(has_feature(nullptr, "a"), 0);
  EXPECT_EQ(feature_count(nullptr), 0);
  EXPECT_EQ(feature_value(nullptr, "a"), nullptr);
  EXPECT_EQ(feature_value_or(nullptr, "a", fallback), fallback);
  EXPECT_EQ(feature_int_or(nullptr, "a", 8), 8);
  EXPECT_EQ(feature_float_or(nullptr, "a", 0.5f), 0.5f);
  EXPECT_STREQ(feature_text_or(nullptr, "a", "dim"), "dim");
  EXPECT_EQ(remove_feature(nullptr, "a"), 0);
  delete_feature_list(nullptr);
  delete_value(fallback);
}

/* The header and every entry come from the list's own heap and go back to it;
** the values stay on the process heap. */
TEST(Features, PrivateHeapListKeepsHeaderAndEntriesThere) {
  // The live count follows header plus entries: 1 for the empty list, 3 with "a" and "b", 2 after
  // a removal and 0 at the end. Values are not in these figures.
  CountingHeap heap;
  Features *list = new_feature_list_on(&heap);
  EXPECT_EQ(list->heap, &heap);
  EXPECT_EQ(heap.live, 1);
  put_int_feature(list, "a", 1);
  put_text_feature(list, "b", "dau");
  put_int_feature(list, "a", 3); /* replaced in place: no new entry */
  EXPECT_EQ(heap.live, 3);
  EXPECT_EQ(remove_feature(list, "a"), 1);
  EXPECT_EQ(heap.live, 2);
  delete_feature_list(list);
  EXPECT_EQ(heap.live, 0);
}

// Global because the cases are stored as plain function pointers, and a lambda that captures a
// local cannot become one.
Features *g_list; /* read by the death cases below */

TEST(FeaturesDeathTest, BrokenReadsExitSilently) {
  struct Case {
    const char *name;
    void (*run)();
  };
  g_list = new_feature_list();
  put_int_feature(g_list, "int", 3);
  put_feature(g_list, "userdata", make_userdata_value(nullptr));
  // A default stands in for an absent name only. When the name is there but its value cannot be
  // read as the wanted type, the "_or" readers end the process just like the plain ones.
  const Case cases[] = {
      {"feature_int of an absent name", [] { feature_int(g_list, "absent"); }},
      {"feature_text of an absent name", [] { feature_text(g_list, "absent"); }},
      {"feature_int of a null list", [] { feature_int(nullptr, "int"); }},
      {"feature_text of a stored int", [] { feature_text(g_list, "int"); }},
      {"feature_text_or of a stored int", [] { feature_text_or(g_list, "int", "dim"); }},
      {"feature_int_or of stored userdata", [] { feature_int_or(g_list, "userdata", 0); }},
      {"feature_float_or of stored userdata", [] { feature_float_or(g_list, "userdata", 0.0f); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each read ends a child process and not this one, so the list is still there for the next
    // case and is released after the loop. The exit must have status 255 and leave stderr empty.
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(255), "^$");
  }
  delete_feature_list(g_list);
}

}  // namespace
