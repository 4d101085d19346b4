/*
** Tree walker: the five questions and their operands, pre-order walks with
** no-branches, start nodes, the per-walk cache of feature path answers and
** what it lets go of, and the fatal exits for bad operators and operands.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "core/cart.h"
#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/arena.h"
#include "engine/utt_build.h"
#include "tests/support/counting_heap.h"

namespace {

/* Values made by a test and freed when it ends. */
struct Owned {
  std::vector<Val *> vals;
  // Hands the pointer straight back, so a value can be registered in the middle of a node or case
  // initialiser.
  Val *operator()(Val *v) {
    vals.push_back(v);
    return v;
  }
  ~Owned() {
    for (Val *v : vals) delete_value(v);
  }
};

// Cells are added at the head, so the texts are taken from last to first to keep the written
// order: for a, e, o the cell for "o" is made first.
Val *text_list(std::initializer_list<const char *> texts) {
  Val *list = nullptr;
  for (auto it = std::rbegin(texts); it != std::rend(texts); ++it)
    list = make_cell(make_string_value(*it), list);
  return list;
}

// A yes goes on to the next node in the array; "no" is the index to jump to otherwise. The yes
// branch must therefore follow its question directly, and inserting a node means renumbering the
// jumps past it.
CartNode question(std::uint8_t feature, std::uint8_t op, std::uint16_t no, Val *operand) {
  return CartNode{feature, op, no, operand};
}
// The answer sits in the operand slot. The walk returns this very pointer, which is why the tests
// can compare addresses.
CartNode leaf(Val *answer) { return CartNode{0, CART_OP_LEAF, 0, answer}; }


/* Feature functions that count their calls. "counted" answers a static
** constant; "fresh" a new string every call; "tracked" a new "features"
** value whose list lives on g_tracked_heap. */
int g_calls = 0;
// Feature functions are plain function pointers and carry no state, so the test passes its heap
// through this global. It has to be set before a walk asks for "tracked", and it is cleared again
// because the heap is a local of the test.
CountingHeap *g_tracked_heap = nullptr;
const PrivateHeap *g_heap_seen = nullptr;
std::size_t g_heap_bytes_seen = 0;

const Val *counted_ffunc(Item *) {
  ++g_calls;
  return small_number_text_value(1);
}
// Samples the utterance's heap from inside the walk, the one moment when the cache can be seen
// there. The new string is handed over to the walker to release.
const Val *fresh_ffunc(Item *item) {
  ++g_calls;
  g_heap_seen = utterance_of_item(item)->heap;
  g_heap_bytes_seen = arena_bytes_in_use(g_heap_seen);
  return make_string_value("b");
}
// The list's memory is counted on the tracked heap, so a value the walker forgot to release would
// leave that heap's live count above zero.
const Val *tracked_ffunc(Item *) {
  ++g_calls;
  return make_object_value(VAL_FEATURES, new_feature_list_on(g_tracked_heap));
}

/* One Segment relation "b o r e b w s" with the three feature functions. */
struct CartWalk : testing::Test {
  Utterance *utt = utt_new(nullptr);
  Item *seg[7] = {};
  // As a member it is destroyed after the destructor's body has run, so the owned operands and
  // answers outlive the utterance.
  Owned own;

  CartWalk() {
    static const char *const kSegs[7] = {"b", "o", "r", "e", "b", "w", "s"};
    Relation *segment = utt_relation_create(utt, "Segment");
    for (int g = 0; g < 7; ++g) {
      seg[g] = relation_append(segment, nullptr);
      put_item_text(seg[g], "name", kSegs[g]);
    }
    register_feature_function(utt->feature_functions, "counted", counted_ffunc);
    register_feature_function(utt->feature_functions, "fresh", fresh_ffunc);
    register_feature_function(utt->feature_functions, "tracked", tracked_ffunc);
    // The counter is global and would otherwise carry calls over from an earlier test in the same
    // process.
    g_calls = 0;
  }
  ~CartWalk() override { destroy_utterance(utt); }

  /* The answer of a one-question tree: "yes" or "no". */
  const char *ask(const Item *item, const char *path, std::uint8_t op, Val *operand) {
    // Static, because the caller receives the answer's text after this function's locals are gone.
    static Val yes = static_string_atom("yes"), no = static_string_atom("no");
    // Yes falls through to node 1, no jumps to node 2.
    CartNode nodes[] = {question(0, op, 2, operand), leaf(&yes), leaf(&no)};
    const char *names[] = {path};
    Cart cart = {nodes, names};
    return value_to_text(classify_item(item, &cart));
  }
};

// The cases share one item: a stored feature replaces the "v" of the case before, and a null one
// asks for "absent", a name that is never stored.
TEST_F(CartWalk, Questions) {
  Item *item = seg[0];
  struct Case {
    const char *name;
    std::uint8_t op;
    Val *operand;
    Val *feature; /* stored as "v" on the item; null: ask for a missing feature */
    const char *expected;
  };
  // Equality is by number when the operand is an int, so 2 equals "2.0", and by text when both
  // sides are text, so "bo" differs from "Bo". A missing feature reads as "0": it equals int 0 and
  // text "0" but not text "0.0", and it counts as 0 in comparisons, below 0.5 and above -1. Less
  // and greater put the feature on the left and are strict, so 0.5 is not less than 0.5. For a
  // pattern question the operand is the pattern's number, not its text; pattern 0 takes single
  // ASCII letters with one dot between neighbours.
  const Case cases[] = {
      {"equal: int 2, text \"2\"", CART_OP_EQUAL, own(make_int_value(2)), make_string_value("2"), "yes"},
      {"equal: int 2, float 2.0", CART_OP_EQUAL, own(make_int_value(2)), make_float_value(2.0f), "yes"},
      {"equal: int 2, text \"2.0\"", CART_OP_EQUAL, own(make_int_value(2)), make_string_value("2.0"), "yes"},
      {"equal: int 2, text \"3\"", CART_OP_EQUAL, own(make_int_value(2)), make_string_value("3"), "no"},
      {"equal: text, same text", CART_OP_EQUAL, own(make_string_value("bo")), make_string_value("bo"), "yes"},
      {"equal: text, other text", CART_OP_EQUAL, own(make_string_value("bo")), make_string_value("Bo"), "no"},
      {"equal: int 0, missing", CART_OP_EQUAL, own(make_int_value(0)), nullptr, "yes"},
      {"equal: text \"0\", missing", CART_OP_EQUAL, own(make_string_value("0")), nullptr, "yes"},
      {"equal: text \"0.0\", missing", CART_OP_EQUAL, own(make_string_value("0.0")), nullptr, "no"},
      {"equal: text, missing", CART_OP_EQUAL, own(make_string_value("b")), nullptr, "no"},
      {"in: a e o, e", CART_OP_IN, own(text_list({"a", "e", "o"})), make_string_value("e"), "yes"},
      {"in: a e o, first", CART_OP_IN, own(text_list({"a", "e", "o"})), make_string_value("a"), "yes"},
      {"in: a e o, last", CART_OP_IN, own(text_list({"a", "e", "o"})), make_string_value("o"), "yes"},
      {"in: a e o, u", CART_OP_IN, own(text_list({"a", "e", "o"})), make_string_value("u"), "no"},
      {"in: a e o, missing", CART_OP_IN, own(text_list({"a", "e", "o"})), nullptr, "no"},
      {"in: operand not a list", CART_OP_IN, own(make_string_value("e")), make_string_value("e"), "no"},
      {"less: 0.5, missing", CART_OP_LESS, own(make_float_value(0.5f)), nullptr, "yes"},
      {"less: 0.5, 0.25", CART_OP_LESS, own(make_float_value(0.5f)), make_float_value(0.25f), "yes"},
      {"less: 0.5, 0.5", CART_OP_LESS, own(make_float_value(0.5f)), make_float_value(0.5f), "no"},
      {"less: 0.5, text \"1\"", CART_OP_LESS, own(make_float_value(0.5f)), make_string_value("1"), "no"},
      {"less: int 3, int 2", CART_OP_LESS, own(make_int_value(3)), make_int_value(2), "yes"},
      {"greater: 0.5, text \"1\"", CART_OP_GREATER, own(make_float_value(0.5f)), make_string_value("1"), "yes"},
      {"greater: 0.5, missing", CART_OP_GREATER, own(make_float_value(0.5f)), nullptr, "no"},
      {"greater: int 2, float 2.0", CART_OP_GREATER, own(make_int_value(2)), make_float_value(2.0f), "no"},
      {"greater: -1, missing", CART_OP_GREATER, own(make_int_value(-1)), nullptr, "yes"},
      {"pattern: a.b.c", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("a.b.c"), "yes"},
      {"pattern: a.b.", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("a.b."), "no"},
      {"pattern: one letter", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("Z"), "yes"},
      {"pattern: letters without dots", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("ab"), "no"},
      {"pattern: double dot", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("a..b"), "no"},
      {"pattern: leading dot", CART_OP_MATCHES, own(make_int_value(0)), make_string_value(".a"), "no"},
      {"pattern: empty text", CART_OP_MATCHES, own(make_int_value(0)), make_string_value(""), "no"},
      {"pattern: accented letter", CART_OP_MATCHES, own(make_int_value(0)), make_string_value("\xe2.b"), "no"},
      {"pattern: missing", CART_OP_MATCHES, own(make_int_value(0)), nullptr, "no"},
  };
  for (const Case &c : cases) {
    // The item's list takes over the new value here, which is why the feature column is not
    // wrapped in own(): a second owner would delete it twice.
    if (c.feature != nullptr) put_item_feature(item, "v", c.feature);
    EXPECT_STREQ(ask(item, c.feature != nullptr ? "v" : "absent", c.op, c.operand), c.expected) << c.name;
  }
}

// Leaves are compared by address, so landing on the wrong leaf fails even if its text were the
// same.
TEST_F(CartWalk, WalkFollowsYesAndNoBranches) {
  /* Vowel after "b", other vowel, last segment, other consonant. */
  Val *after_b = own(make_string_value("vowel after b")), *vowel = own(make_string_value("vowel"));
  Val *final_c = own(make_string_value("final")), *consonant = own(make_string_value("consonant"));
  CartNode nodes[] = {
      question(0, CART_OP_IN, 4, own(text_list({"a", "e", "o"}))),  // 0
      question(1, CART_OP_EQUAL, 3, own(make_string_value("b"))),   // 1
      leaf(after_b),                                                // 2
      leaf(vowel),                                                  // 3
      /* text against text: an int 0 would also equal any name without digits */
      question(2, CART_OP_EQUAL, 6, own(make_string_value("0"))),   // 4: no next segment
      leaf(final_c),                                                // 5
      leaf(consonant),                                              // 6
  };
  // A node's first field indexes this array, so the order here is part of the tree: path 1 looks
  // at the previous segment and path 2 at the next.
  const char *names[] = {"name", "p.name", "n.name"};
  Cart cart = {nodes, names};
  // Two walks traced: segment 1, "o", is in the list and follows "b", so nodes 0 and 1 lead to
  // leaf 2. Segment 6, "s", jumps from node 0 to 4, where the missing next name reads as "0" and
  // leads to leaf 5.
  const Val *expected[7] = {consonant, after_b, consonant, vowel, consonant, consonant, final_c};
  for (int g = 0; g < 7; ++g)
    EXPECT_EQ(classify_item(seg[g], &cart), expected[g]) << "segment " << g << " "
                                                        << item_feature_text(seg[g], "name");
}

TEST_F(CartWalk, LeafAtTheRootAsksNothing) {
  Val *answer = own(make_float_value(0.75f));
  CartNode nodes[] = {leaf(answer)};
  // No node refers to this path in earnest; it is "counted" so that a walker which evaluated the
  // leaf's zero feature index would show up in the call count.
  const char *names[] = {"counted"};
  Cart cart = {nodes, names};
  EXPECT_EQ(classify_item(seg[0], &cart), answer);
  EXPECT_EQ(g_calls, 0);
}

// Both path entries have the same text but different indexes, so a cache keyed by index alone
// would call the function twice.
TEST_F(CartWalk, EachPathIsEvaluatedOncePerWalk) {
  Val *l1 = own(make_string_value("l1")), *l2 = own(make_string_value("l2"));
  Val *l3 = own(make_string_value("l3"));
  CartNode nodes[] = {
      question(0, CART_OP_EQUAL, 2, own(make_string_value("a"))),  // 0: false
      leaf(l1),                                                    // 1
      question(1, CART_OP_LESS, 4, own(make_int_value(5))),        // 2: true, same path text
      leaf(l2),                                                    // 3
      leaf(l3),                                                    // 4
  };
  const char *names[] = {"counted", "counted"};
  Cart cart = {nodes, names};
  // The function's answer reads as 1: it is not "a", so node 0 jumps to 2, and 1 is less than 5,
  // so the walk ends on leaf 3.
  EXPECT_EQ(classify_item(seg[0], &cart), l2);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(classify_item(seg[0], &cart), l2); /* nothing is kept between walks */
  EXPECT_EQ(g_calls, 2);
}

TEST_F(CartWalk, StartNodeWalksOnlyItsSubtree) {
  Val *a = own(make_string_value("a")), *b = own(make_string_value("b"));
  Val *c = own(make_string_value("c"));
  CartNode nodes[] = {
      question(0, CART_OP_EQUAL, 4, own(make_string_value("1"))),  // 0: would go to 1
      question(1, CART_OP_EQUAL, 3, own(make_string_value("o"))),  // 1
      leaf(a),                                                     // 2
      leaf(b),                                                     // 3
      leaf(c),                                                     // 4
  };
  const char *names[] = {"counted", "name"};
  Cart cart = {nodes, names};
  // Starting at node 1 asks only for the name: "o" goes on to leaf 2, and "b" in the next line
  // jumps to leaf 3.
  EXPECT_EQ(classify_item_from(seg[1], &cart, 1), a);
  EXPECT_EQ(classify_item_from(seg[0], &cart, 1), b);
  // A start node may itself be a leaf; its answer comes back without a question.
  EXPECT_EQ(classify_item_from(seg[0], &cart, 4), c);
  EXPECT_EQ(g_calls, 0); /* node 0's question was never asked */
  // From the root the counted "1" matches, so the walk goes on to node 1 and ends on the same leaf
  // as the walk started there, with one call more.
  EXPECT_EQ(classify_item(seg[0], &cart), b);
  EXPECT_EQ(g_calls, 1);
}

// Both questions must be asked for the test to mean anything: "fresh" gives "b" and passes node 0,
// then the "tracked" object fails against "c" and jumps to leaf 3.
TEST_F(CartWalk, FreshValuesGoWithTheCache) {
  CountingHeap tracked;
  g_tracked_heap = &tracked;
  Val *hit = own(make_string_value("hit")), *miss = own(make_string_value("miss"));
  CartNode nodes[] = {
      question(0, CART_OP_EQUAL, 3, own(make_string_value("b"))),  // 0: true
      question(1, CART_OP_EQUAL, 3, own(make_string_value("c"))),  // 1: false
      leaf(hit),                                                   // 2
      leaf(miss),                                                  // 3
  };
  const char *names[] = {"fresh", "tracked"};
  Cart cart = {nodes, names};

  // The baseline for two checks: use must be higher during the walk and back to this figure after
  // it.
  std::size_t before = arena_bytes_in_use(utt->heap);
  const Val *answer = classify_item(seg[2], &cart);
  EXPECT_EQ(answer, miss);
  // The answer's text is read after the cache has gone, so it must belong to the tree and not to a
  // cached value.
  EXPECT_STREQ(value_to_text(answer), "miss");
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(tracked.live, 0); /* the fresh object value was freed with the cache */
  EXPECT_EQ(g_heap_seen, utt->heap);
  EXPECT_GT(g_heap_bytes_seen, before); /* the cache lives on the utterance's heap */
  EXPECT_EQ(arena_bytes_in_use(utt->heap), before);
  g_tracked_heap = nullptr;
}

// The cache may hold a stored value during a walk but must return to the old count: a hold left
// behind would show as 2, and one release too many would free a value the item still uses.
TEST_F(CartWalk, ValuesHeldElsewhereKeepTheirHolders) {
  Val *stored = make_string_value("o");
  // Replaces the name set by the fixture with the same text, so that the test has a pointer whose
  // count it can read.
  put_item_feature(seg[1], "name", stored);
  // The leaves are null because the answer is not looked at; only the question's effect on the
  // stored value matters.
  CartNode nodes[] = {question(0, CART_OP_EQUAL, 2, own(make_string_value("o"))), leaf(nullptr),
                      leaf(nullptr)};
  const char *names[] = {"name"};
  Cart cart = {nodes, names};
  classify_item(seg[1], &cart);
  EXPECT_EQ(stored->atom.refcount, 1);
  EXPECT_STREQ(item_feature_text(seg[1], "name"), "o");
}

/* A walker kept over many walks reaches the leaf classify_item_from
** reaches, from every start node and item, with as many feature function
** calls, and lets go of fresh answers at the end of each walk. */
TEST_F(CartWalk, WalkerAnswersAsClassifyItem) {
  CountingHeap tracked;
  g_tracked_heap = &tracked;
  // The nine leaves have the same text, so only the address tells which one was reached.
  Val *l[9];
  for (Val *&v : l) v = own(make_string_value("leaf"));
  // Path indexes are deliberately out of step with node order. From node 0, segment 0 ("b") goes
  // to node 1, where 1 is not greater than 5, then to node 3, where the same path text gives "1"
  // and leads to leaf 4, with a single call to the function.
  CartNode nodes[] = {
      question(1, CART_OP_EQUAL, 6, own(make_string_value("b"))),  // 0
      question(0, CART_OP_GREATER, 3, own(make_int_value(5))),     // 1: false
      leaf(l[0]),                                                  // 2
      question(2, CART_OP_EQUAL, 5, own(make_string_value("1"))),  // 3: path 0's text again
      leaf(l[1]),                                                  // 4
      leaf(l[2]),                                                  // 5
      question(5, CART_OP_IN, 10, own(text_list({"o", "r"}))),     // 6
      question(4, CART_OP_EQUAL, 9, own(make_string_value("x"))),  // 7
      leaf(l[3]),                                                  // 8
      leaf(l[4]),                                                  // 9
      question(7, CART_OP_LESS, 14, own(make_float_value(0.5f))),  // 10
      question(3, CART_OP_EQUAL, 13, own(make_string_value("b"))), // 11
      leaf(l[5]),                                                  // 12
      leaf(l[6]),                                                  // 13
      question(6, CART_OP_EQUAL, 16, own(make_string_value("e"))), // 14
      leaf(l[7]),                                                  // 15
      leaf(l[8]),                                                  // 16
  };
  // Entries 0 and 2 repeat one text to exercise the shared cache, and the last names a relation
  // the fixture does not create. Whatever such a path reads as, both ways of walking must agree on
  // it.
  const char *names[] = {"counted", "name", "counted", "fresh", "tracked", "p.name", "n.n.name", "R:Nowhere.name"};
  Cart cart = {nodes, names};
  // One walker serves the whole loop, so an answer left over from one item or start node would
  // spoil a later walk.
  CartWalker walker(&cart);
  // The start nodes are the tree's eight question nodes, which with seven segments makes 56 pairs.
  for (const Item *item : seg)
    for (int start : {0, 1, 3, 6, 7, 10, 11, 14}) {
      g_calls = 0;
      const Val *want = classify_item_from(item, &cart, start);
      // Saved before the counter is reset for the second walk, so the two counts stay apart.
      const int calls = g_calls;
      g_calls = 0;
      EXPECT_EQ(walker.classify(item, start), want) << start;
      EXPECT_EQ(g_calls, calls) << start;
      EXPECT_EQ(tracked.live, 0);
    }
  g_tracked_heap = nullptr;
}

// The item is put together by hand and belongs to no relation or utterance, so there is no
// utterance heap for the walk's cache to live on. The walk must still work.
TEST(CartLoose, ItemInNoUtteranceIsClassified) {
  Owned own;
  ItemContents contents = {new_feature_list(), new_feature_list()};
  // Zeroed so that its links and owners read as null instead of stray pointers.
  Item loose = {};
  loose.contents = &contents;
  put_item_text(&loose, "name", "a.b.c");
  Val *yes = own(make_string_value("yes")), *no = own(make_string_value("no"));
  CartNode nodes[] = {question(0, CART_OP_MATCHES, 2, own(make_int_value(0))), leaf(yes), leaf(no)};
  const char *names[] = {"name"};
  Cart cart = {nodes, names};
  EXPECT_EQ(classify_item(&loose, &cart), yes);
  // With no utterance to destroy, the two lists of the stack-held contents have to be released
  // here.
  delete_feature_list(contents.features);
  delete_feature_list(contents.relations);
}

TEST_F(CartWalk, BadOperatorsAndOperandsEndTheProcess) {
  // Gives the int-feature case a stored number; the other cases ask for "name", which is text.
  put_item_int(seg[0], "num", 3);
  struct Case {
    const char *name;
    std::uint8_t op;
    Val *operand;
    const char *path;
  };
  // Each row breaks one rule: an unknown operator, an operand with no numeric reading, a pattern
  // not given by number, a feature that is not text, or a pattern number out of range. Valid
  // numbers run from 0 to CART_PATTERN_COUNT - 1, so the count itself is the first one too many.
  const Case cases[] = {
      {"operator 5", 5, own(make_int_value(0)), "name"},
      {"operator 254", 254, own(make_int_value(0)), "name"},
      {"less than a list", CART_OP_LESS, own(text_list({"a"})), "name"},
      {"greater than an object", CART_OP_GREATER, own(make_object_value(VAL_ITEM, seg[1])), "name"},
      {"pattern given as text", CART_OP_MATCHES, own(make_string_value("0")), "name"},
      {"pattern on an int feature", CART_OP_MATCHES, own(make_int_value(0)), "num"},
      {"pattern number past the table", CART_OP_MATCHES, own(make_int_value(CART_PATTERN_COUNT)), "name"},
      {"negative pattern number", CART_OP_MATCHES, own(make_int_value(-1)), "name"},
  };
  // The statement runs in a child process, so the loop and the fixture carry on after each exit.
  // The child must end with status 255 and write nothing to stderr.
  for (const Case &c : cases)
    EXPECT_EXIT(ask(seg[0], c.path, c.op, c.operand), testing::ExitedWithCode(255), "^$") << c.name;
}

}  // namespace
