/*
** Values: constructors and readers, typed accessors and their fatal exits,
** holder counts and freeing, lists, comparison, and the static constants.
*/
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/features.h"
#include "core/memory.h"
#include "core/val.h"
#include "tests/support/counting_heap.h"
#include "tests/support/heap_replaced.h"

/* The process heap's free() watched for chosen blocks, so a test sees the
** releases of objects that live on it block by block. The sanitizer build
** owns free() itself; there its leak checker sees a block left behind. */

namespace {
// Must cover the largest Owned object, the track with five blocks; the test asserts this before it
// fills the slots.
constexpr int kWatchedMax = 8;
void *g_watched[kWatchedMax]; /* free() must not allocate: a fixed list */
// Runs parallel to g_watched: entry i turns true when the block in slot i is passed to free().
bool g_freed[kWatchedMax];
// Slots in use. Zero switches the watching off, so the test raises it only after the slots are
// filled.
int g_watching = 0;
}  // namespace

#if !defined(CARADEL_HEAP_REPLACED)
// The C library's own free under its internal name. The replacement below needs it to release the
// block without calling itself.
extern "C" void __libc_free(void *block);
// Default visibility lets calls from other objects in the program resolve to this definition, even
// in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) void free(void *block) {
  for (int i = 0; i < g_watching; ++i)
    if (block != nullptr && g_watched[i] == block) g_freed[i] = true;
  // Every block is really released, watched or not, so the replacement only observes.
  __libc_free(block);
}
#endif

namespace {


// The value is a feature list whose storage comes from the given heap, so heap.live goes from 0 to
// 1 here and back to 0 when the value frees its list. The heap must outlive the value.
Val *tracked_object(CountingHeap &heap) {
  return make_object_value(VAL_FEATURES, new_feature_list_on(&heap));
}

// Built from the back, because make_cell needs the finished tail: {1, 2} makes the cell for 2
// first and then puts 1 before it. An empty vector gives null, which is the empty list.
Val *int_list(const std::vector<int> &ns) {
  Val *list = nullptr;
  for (auto it = ns.rbegin(); it != ns.rend(); ++it) list = make_cell(make_int_value(*it), list);
  return list;
}

// The inverse of int_list for lists of ints. It borrows the list and changes no counts; a null
// list gives an empty vector.
std::vector<int> ints_of(const Val *list) {
  std::vector<int> out;
  for (; list != nullptr; list = cell_tail(list)) out.push_back(value_to_int(cell_head(list)));
  return out;
}

// A fresh value on each call, so two calls give two separate NaN atoms. The comparison cases
// depend on that.
Val *nan_value() { return make_float_value(std::nanf("")); }

/* Objects the borrowed-pointer types point at; freeing one would crash. */
int g_object_a, g_object_b;
// These functions only lend their addresses to the function-typed values, and no test calls them.
Utterance *some_uttfunc(Utterance *u) { return u; }
const Val *some_ffunc(Item *) { return nullptr; }
Val *some_itemfunc(Item *) { return nullptr; }
Val *some_xsampafunc(const char *) { return nullptr; }

/* --- constructors and readers --- */

TEST(ValConstructors, TypedObjectsCarryTheirIdAndPayload) {
  // Each row pairs a constructor with the reader for its type. The lambdas capture nothing, so
  // they fit in plain function pointers, and every reader's result is turned into const void * so
  // that functions and objects share one comparison.
  struct Case {
    const char *name;
    int type_id;
    Val *(*make)();
    const void *(*read)(const Val *);
    const void *expected;
  };
  const Case cases[] = {
      {"uttfunc", VAL_UTTFUNC, [] { return make_uttfunc_value(some_uttfunc); },
       [](const Val *v) { return reinterpret_cast<const void *>(value_to_uttfunc(v)); },
       reinterpret_cast<const void *>(some_uttfunc)},
      {"ffunc", VAL_FFUNC, [] { return make_ffunc_value(some_ffunc); },
       [](const Val *v) { return reinterpret_cast<const void *>(value_to_ffunc(v)); },
       reinterpret_cast<const void *>(some_ffunc)},
      {"itemfunc", VAL_ITEMFUNC, [] { return make_itemfunc_value(some_itemfunc); },
       [](const Val *v) { return reinterpret_cast<const void *>(value_to_itemfunc(v)); },
       reinterpret_cast<const void *>(some_itemfunc)},
      {"xsampafunc", VAL_XSAMPAFUNC, [] { return make_xsampafunc_value(some_xsampafunc); },
       [](const Val *v) { return reinterpret_cast<const void *>(value_to_xsampafunc(v)); },
       reinterpret_cast<const void *>(some_xsampafunc)},
      {"phoneset", VAL_PHONESET, [] { return make_phoneset_value(&g_object_a); },
       [](const Val *v) { return value_to_phoneset(v); }, &g_object_a},
      {"lexicon", VAL_LEXICON, [] { return make_lexicon_value(&g_object_a); },
       [](const Val *v) { return value_to_lexicon(v); }, &g_object_a},
      {"userdata", VAL_USERDATA, [] { return make_userdata_value(&g_object_a); },
       [](const Val *v) -> const void * { return value_to_userdata(v); }, &g_object_a},
      {"zdur_cart", VAL_ZDUR_CART, [] { return make_zdur_cart_value(&g_object_a); },
       [](const Val *v) { return value_to_zdur_cart(v); }, &g_object_a},
      {"relation", VAL_RELATION, [] { return make_object_value(VAL_RELATION, &g_object_a); },
       [](const Val *v) -> const void * { return value_to_relation(v); }, &g_object_a},
      {"cart", VAL_CART, [] { return make_object_value(VAL_CART, &g_object_a); },
       [](const Val *v) -> const void * { return value_to_cart(v); }, &g_object_a},
      {"dur_stats", VAL_DUR_STATS, [] { return make_object_value(VAL_DUR_STATS, &g_object_a); },
       [](const Val *v) -> const void * { return value_to_dur_stats(v); }, &g_object_a},
      {"item", VAL_ITEM, [] { return make_object_value(VAL_ITEM, &g_object_a); },
       [](const Val *v) -> const void * { return value_to_item(v); }, &g_object_a},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Val *v = c.make();
    EXPECT_FALSE(is_cell(v));
    EXPECT_EQ(v->atom.type, c.type_id);
    // A new atom has no holder yet. The count rises when a cell, a feature list or hold_value
    // takes it.
    EXPECT_EQ(v->atom.refcount, 0);
    EXPECT_EQ(c.read(v), c.expected);
    // A count of 0 means that delete_value frees the atom at once. The object behind it is a
    // static or a function and must be left alone.
    delete_value(v);
  }
}

TEST(ValConstructors, StringValueOwnsACopy) {
  char buffer[] = "ceffyl";
  Val *v = make_string_value(buffer);
  EXPECT_NE(value_to_text(v), buffer);
  // Overwrites the six letters and keeps the terminator, so a value that merely pointed at the
  // buffer would now read XXXXXX.
  std::memcpy(buffer, "XXXXXX", 6);
  EXPECT_STREQ(value_to_text(v), "ceffyl");
  EXPECT_EQ(value_to_text(v), v->atom.payload.s); /* the atom's own text, not a copy */
  delete_value(v);

  // A null text is accepted and makes a string value without text, which reads back as null rather
  // than as an empty string.
  Val *empty = make_string_value(nullptr);
  EXPECT_EQ(empty->atom.type, VAL_STRING);
  EXPECT_EQ(value_to_text(empty), nullptr);
  delete_value(empty);
}

// Text is read like a leading decimal integer: white space and one sign are skipped and reading
// stops at the first other character. So "3.7" gives 3, and text with no digits gives 0 instead of
// an error.
TEST(ValRead, ToInt) {
  struct Case {
    const char *name;
    Val *(*make)();
    std::int32_t expected;
  };
  const Case cases[] = {
      {"int-1 int", [] { return make_int_value(-123456); }, -123456},
      {"int-2 float 2.9 truncates", [] { return make_float_value(2.9f); }, 2},
      {"int-3 float -2.9 toward zero", [] { return make_float_value(-2.9f); }, -2},
      {"int-4 text 12abc", [] { return make_string_value("12abc"); }, 12},
      {"int-5 text abc", [] { return make_string_value("abc"); }, 0},
      {"int-6 empty text", [] { return make_string_value(""); }, 0},
      {"int-7 space and sign", [] { return make_string_value(" \t\n-34x"); }, -34},
      {"int-8 plus sign", [] { return make_string_value("+5"); }, 5},
      {"int-9 decimal text", [] { return make_string_value("3.7"); }, 3},
      {"int-10 sign without digits", [] { return make_string_value("-x"); }, 0},
  };
  for (const Case &c : cases) {
    Val *v = c.make();
    EXPECT_EQ(value_to_int(v), c.expected) << c.name;
    delete_value(v);
  }
}

// Text is read as the longest leading number. In "  -1.5e2x" that is -1.5e2, or -150, while in
// "1e" the exponent has no digits, so only the 1 counts.
TEST(ValRead, ToFloat) {
  struct Case {
    const char *name;
    Val *(*make)();
    float expected;
  };
  const Case cases[] = {
      {"float-1 int", [] { return make_int_value(-7); }, -7.0f},
      {"float-2 float", [] { return make_float_value(0.35f); }, 0.35f},
      {"float-3 text rounds to 32 bits", [] { return make_string_value("0.1"); }, 0.1f},
      {"float-4 exponent and trailer", [] { return make_string_value("  -1.5e2x"); }, -150.0f},
      {"float-5 leading point", [] { return make_string_value(".5"); }, 0.5f},
      {"float-6 trailing point", [] { return make_string_value("7."); }, 7.0f},
      {"float-7 exponent without digits", [] { return make_string_value("1e"); }, 1.0f},
      {"float-8 text without a number", [] { return make_string_value("abc"); }, 0.0f},
      {"float-9 digits then text", [] { return make_string_value("12abc"); }, 12.0f},
      {"float-10 plus sign", [] { return make_string_value("+2.25"); }, 2.25f},
  };
  for (const Case &c : cases) {
    Val *v = c.make();
    // Exact equality is meant: the text "0.1" must give the very 32-bit value of the literal 0.1f,
    // not one that is merely close.
    EXPECT_EQ(value_to_float(v), c.expected) << c.name;
    delete_value(v);
  }
}

/* --- fatal exits --- */

/* The values the death cases are given. The fixture makes them, so they stay
** reachable in the child that exits and are released in the parent. */
struct Victims {
  // Kept in a global because the cases are plain function pointers and cannot capture a fixture.
  Val *int_atom, *float_atom, *text, *userdata, *lexicon, *ffunc, *itemfunc, *relation;
  // empty_cell has a null head and a null tail, list is a proper one-element list, and improper is
  // a cell whose tail is an int atom instead of a cell or null.
  Val *empty_cell, *list, *improper;
} g_v;

class ValDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    // The initialisers follow the order in which Victims declares its members. Several members
    // share one type, so a swap would compile and give the cases the wrong values.
    g_v = {make_int_value(3), make_float_value(1.0f), make_string_value("a"),
           make_userdata_value(&g_object_a), make_lexicon_value(&g_object_a),
           make_ffunc_value(some_ffunc), make_itemfunc_value(some_itemfunc),
           make_object_value(VAL_RELATION, &g_object_a), make_cell(nullptr, nullptr),
           int_list({1}), make_cell(make_int_value(1), make_int_value(2))};
  }
  void TearDown() override {
    // None of these has another holder, so each is freed here. The improper cell goes the same
    // way, tail atom included.
    for (Val *v : {g_v.int_atom, g_v.float_atom, g_v.text, g_v.userdata, g_v.lexicon, g_v.ffunc,
                   g_v.itemfunc, g_v.relation, g_v.empty_cell, g_v.list, g_v.improper})
      delete_value(v);
  }
};

// These functions end the process with status 255 and print nothing, unlike the typed accessors in
// the next test, which name the type they wanted.
TEST_F(ValDeathTest, WrongKindsExitSilently) {
  struct Case {
    const char *name;
    void (*run)();
  };
  const Case cases[] = {
      {"value_to_int of null", [] { value_to_int(nullptr); }},
      {"value_to_int of userdata", [] { value_to_int(g_v.userdata); }},
      {"value_to_int of a cell", [] { value_to_int(g_v.list); }},
      {"value_to_float of null", [] { value_to_float(nullptr); }},
      {"value_to_float of a cell", [] { value_to_float(g_v.list); }},
      {"value_to_text of an int", [] { value_to_text(g_v.int_atom); }},
      {"value_to_text of null", [] { value_to_text(nullptr); }},
      {"cell_head of an atom", [] { cell_head(g_v.int_atom); }},
      {"cell_head of null", [] { cell_head(nullptr); }},
      {"cell_tail of an atom", [] { cell_tail(g_v.text); }},
      {"set_cell_head of an atom", [] { set_cell_head(g_v.int_atom, nullptr); }},
      {"set_cell_tail of null", [] { set_cell_tail(nullptr, nullptr); }},
      {"list_join of an atom", [] { list_join(g_v.int_atom, g_v.list); }},
      {"list_join meets an atom tail", [] { list_join(g_v.improper, g_v.list); }},
      {"list_has of an atom", [] { list_has(g_v.int_atom, g_v.int_atom); }},
      {"value_below of null", [] { value_below(nullptr, g_v.int_atom); }},
      {"value_below of userdata", [] { value_below(g_v.userdata, g_v.int_atom); }},
      {"value_above of a cell", [] { value_above(g_v.int_atom, g_v.list); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The call runs in a child process, so one exit does not end the table. The pattern ^$ fails
    // if anything at all was printed.
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(255), "^$");
  }
}

// The message gives the wanted type by name and the found one by id: an int shows as 1, a float as
// 3, a string as 5. Null has no type and shows as -1, and a cell with a null head shows as 0.
TEST_F(ValDeathTest, TypedAccessorNamesTheExpectedTypeAndTheIdFound) {
  struct Case {
    const char *name;
    void (*run)();
    // Anchored at both ends, so the message must be the whole of the child's error output.
    const char *message;
  };
  const Case cases[] = {
      {"relation of an int", [] { value_to_relation(g_v.int_atom); },
       "^VAL: tried to access relation in 1 type val\n$"},
      {"relation of null", [] { value_to_relation(nullptr); },
       "^VAL: tried to access relation in -1 type val\n$"},
      {"relation of a cell with a null head", [] { value_to_relation(g_v.empty_cell); },
       "^VAL: tried to access relation in 0 type val\n$"},
      {"userdata of a float", [] { value_to_userdata(g_v.float_atom); },
       "^VAL: tried to access userdata in 3 type val\n$"},
      {"cart of a string", [] { value_to_cart(g_v.text); },
       "^VAL: tried to access cart in 5 type val\n$"},
      {"phoneset of a lexicon", [] { value_to_phoneset(g_v.lexicon); },
       "^VAL: tried to access phoneset in 27 type val\n$"},
      {"dur_stats of an int", [] { value_to_dur_stats(g_v.int_atom); },
       "^VAL: tried to access dur_stats in 1 type val\n$"},
      {"diphonedb of userdata", [] { value_to_diphonedb(g_v.userdata); },
       "^VAL: tried to access diphonedb in 41 type val\n$"},
      {"zdur_cart of an ffunc", [] { value_to_zdur_cart(g_v.ffunc); },
       "^VAL: tried to access zdur_cart in 17 type val\n$"},
      {"ffunc of an itemfunc", [] { value_to_ffunc(g_v.itemfunc); },
       "^VAL: tried to access ffunc in 43 type val\n$"},
      {"item of a relation", [] { value_to_item(g_v.relation); },
       "^VAL: tried to access item in 19 type val\n$"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(255), c.message);
  }
}

/* --- holder counts --- */

TEST(ValOwnership, CountsFollowHoldAndDrop) {
  Val *v = make_int_value(5);
  EXPECT_EQ(drop_hold(v), 0); /* nobody holds it: stays 0 */
  EXPECT_EQ(v->atom.refcount, 0);
  // hold_value returns its argument, which lets a test hold a value in the same expression that
  // makes it.
  EXPECT_EQ(hold_value(v), v);
  hold_value(v);
  EXPECT_EQ(v->atom.refcount, 2);
  EXPECT_EQ(drop_hold(v), 1);
  delete_value(v); /* count 1: the last holder frees it */

  Val *cell = int_list({1});
  EXPECT_EQ(hold_value(cell), cell);
  EXPECT_EQ(drop_hold(cell), 0); /* cells are never counted */
  // The cell has no count of its own, but it holds its head, so the int inside stands at 1
  // whatever was done to the cell.
  EXPECT_EQ(cell_head(cell)->atom.refcount, 1);
  delete_value(cell);
  // Null is accepted, which lets callers delete an empty list without a check.
  delete_value(nullptr);
}

TEST(ValOwnership, ObjectIsReleasedByItsLastHolderOnly) {
  CountingHeap heap;
  Val *fresh = tracked_object(heap);
  EXPECT_EQ(heap.live, 1);
  delete_value(fresh); /* count 0: freed at once */
  EXPECT_EQ(heap.live, 0);

  // Two holds give a count of 2. The first delete_value therefore only lowers it to 1, and shared
  // may still be read until the second one frees it.
  Val *shared = hold_value(hold_value(tracked_object(heap)));
  delete_value(shared);
  EXPECT_EQ(heap.live, 1);
  EXPECT_EQ(shared->atom.refcount, 1);
  delete_value(shared);
  EXPECT_EQ(heap.live, 0);
}

/* An object of an owning type on the process heap, with its blocks. */
struct Owned {
  // The blocks are listed separately because they can no longer be reached through the object once
  // it is freed. Afterwards the addresses serve only for comparison.
  Val *value;
  std::vector<void *> blocks;
};

// Two blocks, the struct and its samples, so freeing only the struct would show as block 1 left
// behind.
Owned owned_wave() {
  auto *wave = static_cast<Wave *>(alloc_zeroed(sizeof(Wave)));
  wave->samples = static_cast<std::int16_t *>(alloc_zeroed(64));
  return {make_object_value(VAL_WAVE, wave), {wave, wave->samples}};
}

Owned owned_track() {
  auto *track = static_cast<Track *>(alloc_zeroed(sizeof(Track)));
  // Must match the two rows allocated below, since the frames array itself carries no length.
  track->num_frames = 2;
  track->times = static_cast<std::int32_t *>(alloc_zeroed(2 * sizeof(std::int32_t)));
  track->frames = static_cast<std::int16_t **>(alloc_zeroed(2 * sizeof(std::int16_t *)));
  // Each row is a block of its own, which makes five in all: the struct, the times, the array of
  // row pointers and two rows.
  for (int i = 0; i < 2; ++i) track->frames[i] = static_cast<std::int16_t *>(alloc_zeroed(32));
  return {make_object_value(VAL_TRACK, track),
          {track, track->times, track->frames, track->frames[0], track->frames[1]}};
}

// The object is an array of two pointers. The first stays null and the second leads to a block
// that must be freed along with the array.
Owned owned_audiotag() {
  auto **tag = static_cast<void **>(alloc_zeroed(2 * sizeof(void *)));
  tag[1] = alloc_zeroed(16);
  return {make_object_value(VAL_AUDIOTAG, tag), {tag, tag[1]}};
}

/* Types that own their object release every block of it through the
** registry: the test table's waves and tracks, core's audio tags. */
TEST(ValOwnership, OwningTypesReleaseTheirObject) {
  struct Case {
    const char *name;
    Owned (*make)();
  } const cases[] = {{"wave", owned_wave}, {"track", owned_track}, {"audiotag", owned_audiotag}};
  for (const Case &c : cases) {
    Owned o = c.make();
    // Stops the test before the loop could write past the fixed arrays.
    ASSERT_LE(o.blocks.size(), static_cast<std::size_t>(kWatchedMax));
    // Slots are filled and their flags cleared while g_watching is still 0, so results of the
    // previous case cannot leak into this one.
    for (std::size_t i = 0; i < o.blocks.size(); ++i) {
      g_watched[i] = o.blocks[i];
      g_freed[i] = false;
    }
    g_watching = static_cast<int>(o.blocks.size());
    delete_value(o.value);
    // Switched off right after the delete, because the allocator may hand out the same addresses
    // again and a later free would then set a flag by accident.
    g_watching = 0;
#if !defined(CARADEL_HEAP_REPLACED)
    for (std::size_t i = 0; i < o.blocks.size(); ++i)
      EXPECT_TRUE(g_freed[i]) << c.name << ": block " << i << " left behind";
#endif
  }
}

/* Functions, static tables and objects owned elsewhere: deleting the value
** must leave the object alone (freeing a static address would crash). */
TEST(ValOwnership, BorrowingTypesLeaveTheirObjectAlone) {
  // Ids given to make_object_value directly, some by name and some by number. For each one the
  // registry must free the value but not the object it points at.
  const int borrowing[] = {13, VAL_UTTFUNC, VAL_FFUNC, VAL_RELATION, VAL_ITEM, VAL_CART,
                           VAL_PHONESET, VAL_LEXICON, VAL_DUR_STATS, 33, 39, VAL_USERDATA,
                           VAL_ITEMFUNC, VAL_PHONEFUNC, VAL_XSAMPAFUNC, VAL_ALLWORDPOSFUNC,
                           VAL_ZDUR_CART, VAL_VALFUNC};
  for (int id : borrowing) {
    // Set anew for each id, so a type that clears or writes to its object fails under its own
    // number.
    g_object_b = 42;
    delete_value(make_object_value(id, &g_object_b));
    EXPECT_EQ(g_object_b, 42) << "type " << id;
  }
}

/* --- lists --- */

TEST(ValLists, DeletingAListLetsGoOfEveryElement) {
  CountingHeap heap;
  // One count for the test itself, and make_cell below adds the second.
  Val *kept = hold_value(tracked_object(heap)); /* a holder of our own */
  // Three kinds of element: an object that only the list holds, one that is shared with the test,
  // and a static constant.
  Val *list = make_cell(tracked_object(heap),
                        make_cell(kept, make_cell(static_val(small_int_value(4)), nullptr)));
  EXPECT_EQ(kept->atom.refcount, 2);
  // The two tracked objects. Cells and the constant do not come from this heap.
  EXPECT_EQ(heap.live, 2);
  delete_value(list);
  // The first object died with the list. The shared one lost only the list's hold and stays with
  // the test's count of 1.
  EXPECT_EQ(heap.live, 1);
  EXPECT_EQ(kept->atom.refcount, 1);
  // A count of -1 marks a static constant, and neither entering nor leaving the list may change
  // it.
  EXPECT_EQ(small_int_value(4)->atom.refcount, -1);
  delete_value(kept);
  EXPECT_EQ(heap.live, 0);
}

TEST(ValLists, SetCellFieldDropsTheOldElementWithoutFreeingIt) {
  CountingHeap heap;
  Val *old_head = tracked_object(heap);
  Val *rest = int_list({2});
  Val *cell = make_cell(old_head, rest);
  Val *new_head = make_int_value(1);

  // Setting a field holds the new element and drops the old one but does not free it. That differs
  // from delete_value, so the caller must keep a pointer to the old element or it is lost.
  set_cell_head(cell, new_head);
  EXPECT_EQ(cell_head(cell), new_head);
  EXPECT_EQ(new_head->atom.refcount, 1);
  EXPECT_EQ(old_head->atom.refcount, 0);
  EXPECT_EQ(heap.live, 1); /* no holder left, yet still alive: the caller decides */
  delete_value(old_head);
  EXPECT_EQ(heap.live, 0);

  Val *other = int_list({3, 4});
  // The old tail is cut off and belongs to the test again, which is why rest is deleted separately
  // below.
  set_cell_tail(cell, other);
  EXPECT_EQ(cell_tail(cell), other);
  EXPECT_EQ(ints_of(cell), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(ints_of(rest), (std::vector<int>{2})); /* the old tail is untouched */
  delete_value(rest);

  // Takes the last hold off new_head, whose count falls to 0, so that it can be deleted before the
  // cell without leaving a dangling head.
  set_cell_head(cell, static_val(small_int_value(9)));
  EXPECT_EQ(small_int_value(9)->atom.refcount, -1);
  EXPECT_EQ(new_head->atom.refcount, 0);
  delete_value(new_head);
  // Frees the cell together with its present tail, the cells for 3 and 4.
  delete_value(cell);
}

// Joining links the last cell of the first list to the second and makes no new cells. The
// arguments are used up: only the joined list may be deleted afterwards.
TEST(ValLists, Join) {
  struct Case {
    const char *name;
    std::vector<int> a, b, joined;
  };
  const Case cases[] = {
      {"join-1 both empty", {}, {}, {}},
      {"join-2 empty first", {}, {3}, {3}},
      {"join-3 empty second", {1, 2}, {}, {1, 2}},
      {"join-4 both", {1, 2}, {3, 4}, {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Val *a = int_list(c.a), *b = int_list(c.b);
    Val *joined = list_join(a, b);
    // The result starts with the first list unless that is empty; then it is the second list
    // itself, and null when both are empty.
    EXPECT_EQ(joined, a != nullptr ? a : b);
    EXPECT_EQ(ints_of(joined), c.joined);
    for (const Val *p = joined; p != nullptr; p = cell_tail(p))
      EXPECT_EQ(cell_head(p)->atom.refcount, 1); /* joining changes no count */
    delete_value(joined);
  }
}

TEST(ValLists, ReversedInPlace) {
  struct Case {
    const char *name;
    std::vector<int> list, reversed;
  };
  const Case cases[] = {
      {"rev-1 empty", {}, {}},
      {"rev-2 one", {1}, {1}},
      {"rev-3 three", {1, 2, 3}, {3, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Val *list = int_list(c.list);
    // Found before the reversal, because the links change in place and the old last cell becomes
    // the new head.
    Val *last = list;
    while (last != nullptr && cell_tail(last) != nullptr) last = cell_tail(last);
    Val *reversed = list_reversed(list);
    EXPECT_EQ(reversed, last); /* the same cells, relinked */
    EXPECT_EQ(ints_of(reversed), c.reversed);
    // The old pointer list now names the last cell, so deletion has to start from reversed to
    // reach them all.
    delete_value(reversed);
  }
}

TEST(ValLists, HasComparesLikeValuesEqual) {
  // The middle text matters: "two" reads as the number 0, so the int 0 is found in this list
  // although no element was made from 0.
  Val *list = make_cell(make_int_value(1),
                        make_cell(make_string_value("two"), make_cell(make_float_value(3.5f), nullptr)));
  struct Case {
    const char *name;
    Val *(*make)();
    int expected;
  };
  const Case cases[] = {
      {"has-1 same int", [] { return make_int_value(1); }, 1},
      {"has-2 int as text", [] { return make_string_value("1"); }, 1},
      {"has-3 float", [] { return make_float_value(3.5f); }, 1},
      {"has-4 text", [] { return make_string_value("two"); }, 1},
      {"has-5 absent text", [] { return make_string_value("three"); }, 0},
      {"has-6 int 0 equals a text without a number", [] { return make_int_value(0); }, 1},
      {"has-7 absent int", [] { return make_int_value(2); }, 0},
  };
  for (const Case &c : cases) {
    Val *v = c.make();
    // The value searched for is only compared and gets no hold, so it can be deleted right after.
    EXPECT_EQ(list_has(list, v), c.expected) << c.name;
    EXPECT_EQ(list_has(nullptr, v), 0) << c.name;
    delete_value(v);
  }
  delete_value(list);
}

/* --- comparison --- */

TEST(ValCompare, ValuesEqual) {
  // Two texts compare byte by byte, but a text against a number compares by value: "3.0" equals
  // the int 3 and yet differs from the text "3". Equality here is therefore not transitive.
  struct Case {
    const char *name;
    Val *(*make_a)();
    Val *(*make_b)(); /* null: compare a with itself */
    int expected;
  };
  const Case cases[] = {
      {"eq-1 int and text 3.0", [] { return make_int_value(3); }, [] { return make_string_value("3.0"); }, 1},
      {"eq-2 int 0 and text abc", [] { return make_int_value(0); }, [] { return make_string_value("abc"); }, 1},
      {"eq-3 int and float", [] { return make_int_value(3); }, [] { return make_float_value(3.0f); }, 1},
      {"eq-4 float and text", [] { return make_float_value(2.5f); }, [] { return make_string_value("2.5"); }, 1},
      {"eq-5 different ints", [] { return make_int_value(3); }, [] { return make_int_value(4); }, 0},
      {"eq-6 texts made apart", [] { return make_string_value("a"); }, [] { return make_string_value("a"); }, 1},
      {"eq-7 texts compared as bytes", [] { return make_string_value("3.0"); }, [] { return make_string_value("3"); }, 0},
      {"eq-8 case matters", [] { return make_string_value("a"); }, [] { return make_string_value("A"); }, 0},
      {"eq-9 userdata same pointer", [] { return make_userdata_value(&g_object_a); },
       [] { return make_userdata_value(&g_object_a); }, 1},
      {"eq-10 userdata other pointer", [] { return make_userdata_value(&g_object_a); },
       [] { return make_userdata_value(&g_object_b); }, 0},
      {"eq-11 other object type same pointer", [] { return make_userdata_value(&g_object_a); },
       [] { return make_lexicon_value(&g_object_a); }, 0},
      {"eq-12 int and object", [] { return make_int_value(0); }, [] { return make_userdata_value(nullptr); }, 0},
      {"eq-13 NaN with itself", nan_value, nullptr, 1},
      {"eq-14 two NaNs", nan_value, nan_value, 0},
      {"eq-15 equal lists", [] { return int_list({1, 2}); },
       [] { return make_cell(make_string_value("1"), make_cell(make_float_value(2.0f), nullptr)); }, 1},
      {"eq-16 shorter list", [] { return int_list({1, 2}); }, [] { return int_list({1}); }, 0},
      {"eq-17 other head", [] { return int_list({1, 2}); }, [] { return int_list({1, 3}); }, 0},
      {"eq-18 list and atom", [] { return int_list({1}); }, [] { return make_int_value(1); }, 0},
      {"eq-19 atom and null", [] { return make_int_value(0); }, [] { return static_cast<Val *>(nullptr); }, 0},
  };
  for (const Case &c : cases) {
    Val *a = c.make_a();
    // Without a second maker, b is the same pointer as a. That is how a NaN equals itself by
    // identity, while two separate NaN atoms compare as numbers and differ.
    Val *b = c.make_b != nullptr ? c.make_b() : a;
    EXPECT_EQ(values_equal(a, b), c.expected) << c.name;
    // Swapping the arguments must give the same answer, including for mixed types and for null.
    EXPECT_EQ(values_equal(b, a), c.expected) << c.name << " (swapped)";
    delete_value(a);
    // When a was compared with itself there is only one value, and a second delete would free it
    // twice.
    if (b != a) delete_value(b);
  }
  EXPECT_EQ(values_equal(nullptr, nullptr), 1);
}

// Both operands are read as numbers, even when both are texts: "10" is above "9", though byte
// order would put it below.
TEST(ValCompare, BelowAndAbove) {
  struct Case {
    const char *name;
    Val *(*make_a)();
    Val *(*make_b)();
    // Both are 0 for equal values and also for a NaN on either side, so neither result is the
    // negation of the other.
    int below, above;
  };
  // The last case needs 16777217, which is 2 to the 24th plus 1. A 32-bit float cannot hold it and
  // rounds it to 16777216, so the two ints compare as equal.
  const Case cases[] = {
      {"ord-1 int below float", [] { return make_int_value(2); }, [] { return make_float_value(2.5f); }, 1, 0},
      {"ord-2 texts as numbers", [] { return make_string_value("10"); }, [] { return make_string_value("9"); }, 0, 1},
      {"ord-3 negative text", [] { return make_string_value("-3"); }, [] { return make_int_value(2); }, 1, 0},
      {"ord-4 equal", [] { return make_int_value(3); }, [] { return make_string_value("3"); }, 0, 0},
      {"ord-5 text without a number is 0", [] { return make_string_value("abc"); }, [] { return make_int_value(0); }, 0, 0},
      {"ord-6 NaN first", nan_value, [] { return make_int_value(1); }, 0, 0},
      {"ord-7 NaN second", [] { return make_int_value(1); }, nan_value, 0, 0},
      {"ord-8 compared as 32-bit floats", [] { return make_int_value(16777216); },
       [] { return make_int_value(16777217); }, 0, 0},
  };
  for (const Case &c : cases) {
    Val *a = c.make_a(), *b = c.make_b();
    EXPECT_EQ(value_below(a, b), c.below) << c.name;
    EXPECT_EQ(value_above(a, b), c.above) << c.name;
    delete_value(a);
    delete_value(b);
  }
}

/* --- static constants --- */

TEST(ValStatics, SmallInts) {
  struct Case {
    int n, expected;
  };
  // The constants cover 0 to 19, and a number outside that range gets the one for 19. This holds
  // for negative numbers too, so -1 and INT_MIN give 19 and not 0.
  const Case cases[] = {{0, 0}, {7, 7}, {19, 19}, {20, 19}, {25, 19}, {-1, 19}, {INT_MIN, 19}};
  for (const Case &c : cases) {
    const Val *v = small_int_value(c.n);
    EXPECT_EQ(v->atom.type, VAL_INT) << c.n;
    EXPECT_EQ(v->atom.refcount, -1) << c.n;
    EXPECT_EQ(value_to_int(v), c.expected) << c.n;
    // Asking again gives the same address, so these are shared constants and not fresh values; 25
    // and 19 lead to a single atom.
    EXPECT_EQ(v, small_int_value(c.expected)) << c.n;
  }
}

TEST(ValStatics, SmallNumberTexts) {
  struct Case {
    int n;
    const char *expected;
  };
  // The same limits as for the ints: 20 and -1 both give the text "19".
  const Case cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {19, "19"}, {20, "19"}, {-1, "19"}};
  for (const Case &c : cases) {
    const Val *v = small_number_text_value(c.n);
    EXPECT_EQ(v->atom.type, VAL_STRING) << c.n;
    EXPECT_EQ(v->atom.refcount, -1) << c.n;
    EXPECT_STREQ(value_to_text(v), c.expected) << c.n;
  }
  // The missing value is a text, "0", and not an int, so value_to_text may read it without ending
  // the process.
  EXPECT_STREQ(value_to_text(missing_value()), "0");
  EXPECT_EQ(missing_value()->atom.refcount, -1);
}

TEST(ValStatics, KeepingPlacesNeverCountThem) {
  const Val *statics[] = {small_int_value(3), small_number_text_value(7), missing_value()};
  for (const Val *s : statics) {
    // static_val gives a pointer without const, as the holding functions take; the constant behind
    // it must still not be written to.
    Val *v = static_val(s);
    EXPECT_EQ(hold_value(v), v);
    // The -1 is the constant's mark handed back unchanged, not a number of holders.
    EXPECT_EQ(drop_hold(v), -1);
    delete_value(v);
    // Takes the constant in and lets it go again through a cell, a path on which an ordinary atom
    // would be counted and then freed.
    delete_value(make_cell(v, nullptr));
    Features *list = new_feature_list();
    put_feature(list, "n", v);
    // The second put replaces the entry with the same constant, so the drop of an old value is
    // exercised as well as the hold of a new one.
    put_feature(list, "n", v);
    delete_feature_list(list);
    EXPECT_EQ(s->atom.refcount, -1) << value_to_int(s);
  }
  // The payloads must have survived as well, since the deletes above would have freed an ordinary
  // atom.
  EXPECT_EQ(value_to_int(small_int_value(3)), 3);
  EXPECT_STREQ(value_to_text(small_number_text_value(7)), "7");
}

/* The constants sit in read-only storage: a write to a count faults. The
** default action is restored first, since a sanitizer's handler would turn
** the fault into an ordinary exit. */
void write_count(const Val *v) {
  std::signal(SIGSEGV, SIG_DFL);
  // The crash is intended, so a core size limit of 0 keeps it from leaving a dump behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  *const_cast<volatile std::int16_t *>(&v->atom.refcount) = 5;
}

// Each write happens in a child process, so the signal action and the limit that write_count
// changes do not reach the other tests. The write goes through a volatile pointer, which keeps the
// compiler from dropping it as unused.
TEST(ValStaticsDeathTest, CountsAreReadOnly) {
  EXPECT_EXIT(write_count(small_int_value(3)), testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(write_count(small_number_text_value(7)), testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(write_count(missing_value()), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
