/*
** Tests of the rewrite-rule engine (rule order, contexts, operators and their
** backtracking, the ends of the input), generated tables, their context
** automata against the plain engine, and the generator.
*/
#include "core/rewrite.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"

// Rule tables are run through the engine and the bytes that come out are compared with strings
// worked out by hand, with a naive matcher, or with a second route through the same engine.
// Hand-written rows pass through Table, which turns them into the engine's pointer form, and then
// through rewrite, which copies the result and gives the block back. The extern tables are reached
// directly or through their index, whose automata must give the same bytes as the plain rules. The
// generator is run as a separate process, and its exit status, source text and messages are
// searched. A test builds its own tables and directories, so the tests can run in any order.
extern const RewriteRule rewrite_test_rules[];
extern const RewriteIndex rewrite_test_rules_index;
extern const RewriteIndex rewrite_automaton_rules_index;

namespace {

// An operator is an item of its own holding a lone "*" or "+" and applies to the item before it:
// {{"a"}, {"*"}, {"b"}} is any number of a's, then one b.
typedef std::vector<std::vector<std::string>> Ctx; /* items of alternatives */

// Where target stands in the input with left before it and right after it, output replaces target
// alone. Both contexts are written in reading order, so the last item of left and the first item
// of right touch the target.
struct RuleRow {
  Ctx left;
  std::string target;
  Ctx right;
  std::string output;
};

/* A rule table in the engine's form, built from readable rows; it points
** into its own copies of the strings. */
class Table {
 public:
  explicit Table(const std::vector<RuleRow> &rows) : rows_(rows) {
    // The loop runs over rows_ and not the parameter, because c_str() pointers go into the rules
    // and the argument is often a temporary that is gone once the constructor returns.
    for (const RuleRow &s : rows_)
      rules_.push_back({context(s.left), s.target.c_str(), context(s.right), s.output.c_str()});
    // The engine is given no row count, so this all-null row is what ends the table.
    rules_.push_back({nullptr, nullptr, nullptr, nullptr});
  }
  // The pointer is good as long as the Table lives. A later call of context() adds no rules, so it
  // does not move this array.
  const RewriteRule *rules() const { return rules_.data(); }

  // Turns a context into a null-ended list of items, each a null-ended list of C strings. Only the
  // pointers are kept: ctx must outlive their use. An empty ctx gives a list holding just the
  // closing null, not a null pointer. Public because the random comparison calls it without any
  // rule.
  RewriteContext context(const Ctx &ctx) {
    std::vector<RewriteItem> &c = contexts_.emplace_back();
    for (const std::vector<std::string> &item : ctx) {
      std::vector<const char *> &alts = items_.emplace_back();
      for (const std::string &alt : item) alts.push_back(alt.c_str());
      alts.push_back(nullptr);
      // data() is taken only once the closing null is in, since a push_back may move the array.
      c.push_back(alts.data());
    }
    c.push_back(nullptr);
    return c.data();
  }

 private:
  // Declared before rules_, so the strings exist before any rule points at them and are destroyed
  // after the rules. Being const, they cannot change under those pointers.
  const std::vector<RuleRow> rows_;
  // A deque leaves its existing elements in place when it grows at the end, so arrays handed out
  // for one context stay good while more are built.
  std::deque<std::vector<const char *>> items_;
  std::deque<std::vector<RewriteItem>> contexts_;
  std::vector<RewriteRule> rules_;
};

// Runs the bytes form, so the input may hold NULs, and takes the result by its reported length.
// The caller owns the engine's block, which is freed here after the copy.
std::string rewrite(const RewriteRule *rules, const std::string &input) {
  std::size_t len = 0;
  char *out = rewrite_rules_apply_bytes(input.data(), input.size(), rules, &len);
  std::string s(out, len);
  // This checks two things at once: a NUL closes the output, and the reported length counts
  // exactly the bytes before it. It holds only for tables whose outputs contain no NUL, which is
  // so for C-string outputs.
  EXPECT_EQ(std::strlen(out), len);
  free_block(out);
  return s;
}

// A context of no items, which holds at any position, so a rule with kNone on both sides depends
// on its target alone.
const Ctx kNone;

struct Case {
  const char *name;
  std::vector<RuleRow> rules;
  const char *input;
  const char *expected;
};

// Builds a fresh table for each case, and uses EXPECT so that one failure does not hide the cases
// after it. The input is a C string and ends at its first NUL; inputs with a NUL inside must go to
// rewrite directly.
void run_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    Table t(c.rules);
    EXPECT_EQ(rewrite(t.rules(), c.input), c.expected) << c.name;
  }
}

/* ---- Applying a table ------------------------------------------------- */

TEST(RewriteApply, RuleOrderAndDroppedBytes) {
  // At each position the first rule that holds wins, its whole target is consumed, and scanning
  // goes on behind it. In order-1, "abba" gives X for "ab", Z for "b" and Y for "a". In input-1,
  // reading the output instead would let the second a see the b just written and give "bX". The
  // literal in drop-1 is split after \x01 because the a would otherwise be read as another hex
  // digit.
  run_cases({
      {"order-1 the first matching rule wins",
       {{kNone, "ab", kNone, "X"}, {kNone, "a", kNone, "Y"}, {kNone, "b", kNone, "Z"}}, "abba", "XZY"},
      {"order-2 a general rule first hides the special one",
       {{kNone, "a", kNone, "Y"}, {kNone, "ab", kNone, "X"}}, "ab", "Y"},
      {"order-3 a rule whose context fails gives way to the next",
       {{kNone, "a", {{"x"}}, "1"}, {kNone, "a", kNone, "2"}, {kNone, "x", kNone, "x"}}, "aax", "21x"},
      {"order-4 a target that runs past the end does not fire",
       {{kNone, "abc", kNone, "X"}, {kNone, "a", kNone, "a"}}, "ab", "a"},
      {"drop-1 bytes without a rule vanish", {{kNone, "a", kNone, "A"}}, "xa\xffy\x01" "a", "AA"},
      {"drop-2 nothing fires", {{kNone, "a", kNone, "A"}}, "xyz", ""},
      {"empty-1 empty outputs", {{kNone, "a", kNone, ""}, {kNone, "b", kNone, "b"}}, "abab", "bb"},
      {"empty-2 empty input", {{kNone, "a", kNone, "A"}}, "", ""},
      {"grow-1 outputs longer than targets", {{kNone, "x", kNone, "k|s|"}}, "xxx", "k|s|k|s|k|s|"},
      {"input-1 contexts read the input, not the output",
       {{{{"b"}}, "a", kNone, "X"}, {kNone, "a", kNone, "b"}}, "aa", "bb"},
      {"input-2 the right context may overlap a later target",
       {{kNone, "a", {{"a"}}, "1"}, {kNone, "a", kNone, "2"}}, "aaa", "112"},
  });
}

TEST(RewriteApply, NullsAndRawBytes) {
  // Null text with null rules still gives an empty string, and that result goes back through
  // free_block like any other.
  char *out = rewrite_rules_apply(nullptr, nullptr);
  EXPECT_STREQ(out, "");
  free_block(out);
  Table t({{kNone, "a", kNone, "A"}, {{{"a"}}, "\xe2", kNone, "^"}});
  out = rewrite_rules_apply("a\xe2", t.rules());
  EXPECT_STREQ(out, "A^");
  free_block(out);
  /* Past a NUL the bytes form goes on. */
  EXPECT_EQ(rewrite(t.rules(), std::string("a\0a", 3)), "AA");
  /* Every byte value, none matching a rule but 'a'. */
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The byte 0xe2 has a rule too, but it wants an a to its left, and here 0xe1 stands there, so
  // 0xe2 is dropped with the rest.
  EXPECT_EQ(rewrite(t.rules(), all), "A");
  /* Only the closing rule: everything is dropped. */
  const RewriteRule empty[] = {{nullptr, nullptr, nullptr, nullptr}};
  EXPECT_EQ(rewrite(empty, "abc"), "");
}

/* ---- Contexts --------------------------------------------------------- */

TEST(RewriteContexts, AlternativesAndEnds) {
  // Many tables here end with a plain rule that copies the target, so a failed context shows as a
  // small letter instead of a gap. In left-2, "#gw" gives M, "gw" after a space lacks the "#", and
  // "#w" lacks the c or g. In literal-1 the "*" is not the first alternative of its item, so it
  // matches a real star in the input.
  run_cases({
      {"left-1 multi-character alternative", {{{{"ng", "n"}}, "h", kNone, "H"}, {kNone, "h", kNone, "h"}},
       "ngh gh nh", "HhH"},
      {"left-2 several items, the one next to the target last",
       {{{{"#"}, {"c", "g"}}, "w", kNone, "M"}, {kNone, "w", kNone, "w"}}, "#gw gw #w", "Mww"},
      {"left-3 does not reach before the start", {{{{"#"}}, "a", kNone, "A"}, {kNone, "a", kNone, "a"}},
       "a#a", "aA"},
      {"right-1 multi-character alternative", {{kNone, "a", {{"dd", "d"}}, "A"}, {kNone, "a", kNone, "a"}},
       "add ad a", "AAa"},
      {"right-2 does not reach past the end", {{kNone, "a", {{"aa"}}, "A"}, {kNone, "a", kNone, "a"}},
       "aa", "aa"},
      {"right-3 reaches exactly the end", {{kNone, "a", {{"b"}, {"#"}}, "A"}, {kNone, "a", kNone, "a"}},
       "ab#", "A"},
      {"both-1 both contexts must hold",
       {{{{"x"}}, "a", {{"y"}}, "A"}, {kNone, "a", kNone, "a"}}, "xay xa ay", "Aaa"},
      {"literal-1 \"*\" and \"+\" as later alternatives are plain strings",
       {{kNone, "a", {{"x", "*"}}, "A"}, {{{"x", "+"}}, "b", kNone, "B"}}, "a* a+ +b", "AB"},
  });
}

TEST(RewriteContexts, OperatorsOnBothSides) {
  const Ctx a_star_b = {{"a"}, {"*"}, {"b"}};
  const Ctx b_a_star = {{"b"}, {"a"}, {"*"}};
  const Ctx a_plus_end = {{"a"}, {"+"}, {"#"}};
  const Ctx end_a_plus = {{"#"}, {"a"}, {"+"}};
  // There is no fallback rule in these tables, so a context that fails leaves an empty result. In
  // plus-7 the run "nngng" has to be split as n, ng, ng before "#" can match.
  run_cases({
      {"star-1 right, zero occurrences", {{kNone, "x", a_star_b, "X"}}, "xb", "X"},
      {"star-2 right, several", {{kNone, "x", a_star_b, "X"}}, "xaaab", "X"},
      {"star-3 right, wrong byte between", {{kNone, "x", a_star_b, "X"}}, "xacb", ""},
      {"star-4 left, zero occurrences", {{b_a_star, "x", kNone, "X"}}, "bx", "X"},
      {"star-5 left, several", {{b_a_star, "x", kNone, "X"}}, "baaax", "X"},
      {"star-6 left, zero occurrences at the start", {{{{"a"}, {"*"}}, "x", kNone, "X"}}, "x", "X"},
      {"star-7 right, zero occurrences at the end", {{kNone, "x", {{"a"}, {"*"}}, "X"}}, "x", "X"},
      {"plus-1 right, needs one", {{kNone, "x", a_plus_end, "X"}}, "x#", ""},
      {"plus-2 right, one", {{kNone, "x", a_plus_end, "X"}}, "xa#", "X"},
      {"plus-3 right, several", {{kNone, "x", a_plus_end, "X"}}, "xaaaa#", "X"},
      {"plus-4 left, needs one", {{end_a_plus, "x", kNone, "X"}}, "#x", ""},
      {"plus-5 left, several", {{end_a_plus, "x", kNone, "X"}}, "#aaax", "X"},
      {"plus-6 left, runs into the start", {{{{"a"}, {"+"}}, "x", kNone, "X"}}, "aax x", "X"},
      {"plus-7 multi-character alternatives repeated",
       {{kNone, "x", {{"ng", "n"}, {"+"}, {"#"}}, "X"}}, "xnngng#", "X"},
      {"mixed-1 class-like items: B K* [oi] K* B",
       {{{{"#", "-"}, {"b", "c", "n", "ng"}, {"*"}}, "oi", {{"b", "c", "n", "ng"}, {"*"}, {"#", "-"}}, "OI"}},
       "#coin#", "OI"},
      {"mixed-2 the same context fails with a vowel after",
       {{{{"#", "-"}, {"b", "c", "n"}, {"*"}}, "oi", {{"b", "c", "n"}, {"*"}, {"#", "-"}}, "OI"}}, "#coina#",
       ""},
  });
}

TEST(RewriteContexts, BacktrackingOutOfDeadEnds) {
  // A matcher that keeps its first or longest choice fails back-1 to back-7. In back-3 the star
  // could take all three a's of "aaab", but then "ab" finds only "b"; it must stop after two. In
  // back-6 the plus next to x must leave one a of "#aax" for the item before it.
  run_cases({
      {"back-1 right: the first alternative leads nowhere",
       {{kNone, "x", {{"a", "ab"}, {"c"}}, "X"}}, "xabc", "X"},
      {"back-2 left: the first alternative leads nowhere",
       {{{{"c"}, {"a", "ba"}}, "x", kNone, "X"}}, "cbax", "X"},
      {"back-3 right: star must give back an occurrence",
       {{kNone, "x", {{"a"}, {"*"}, {"ab"}}, "X"}}, "xaaab", "X"},
      {"back-4 left: star must give back an occurrence",
       {{{{"ba"}, {"a"}, {"*"}}, "x", kNone, "X"}}, "baaax", "X"},
      {"back-5 right: plus over alternatives of two lengths",
       {{kNone, "x", {{"a", "aa"}, {"+"}, {"ab"}}, "X"}}, "xaaaab", "X"},
      {"back-6 left: plus then an item the plus could also take",
       {{{{"#"}, {"a"}, {"a"}, {"+"}}, "x", kNone, "X"}}, "#aax", "X"},
      {"back-7 two stars sharing a run",
       {{kNone, "x", {{"a"}, {"*"}, {"a", "b"}, {"*"}, {"b"}, {"#"}}, "X"}}, "xaabab#", "X"},
      {"back-8 every way fails", {{kNone, "x", {{"a", "aa"}, {"+"}, {"b"}}, "X"}}, "xaaaac", ""},
  });
}

/* The matching as described step by step: ordinary items try each
** alternative, "*" first tries no occurrence, "+" repeats after each match;
** left contexts run from the last item. Exponential, fine for short input. */
struct Reference {
  // An item together with the operator that follows it; op is 0 when there is none.
  struct Unit {
    std::vector<std::string> alts;
    char op;
  };
  std::vector<Unit> units;
  bool left;
  std::string input;

  // Folds the operators into the items before them, so {"a"}, {"*"}, {"b"} becomes two units: a
  // with '*', and b with 0.
  Reference(const Ctx &ctx, bool l, const std::string &in) : left(l), input(in) {
    for (std::size_t i = 0; i < ctx.size(); ++i) {
      char op = 0;
      // Only the first alternative is looked at, so {"x", "*"} stays an ordinary item. Every item
      // needs at least one alternative for this read.
      if (i + 1 < ctx.size() && (ctx[i + 1][0] == "*" || ctx[i + 1][0] == "+")) op = ctx[i + 1][0][0];
      units.push_back({ctx[i], op});
      if (op) ++i;
    }
    // With the order reversed, unit 0 is the one next to the target on either side, and match need
    // not know the direction. The alternatives themselves are not reversed; stands compares them
    // in reading order.
    if (left) units = std::vector<Unit>(units.rbegin(), units.rend());
  }
  // Tests whether a lies against position p: ending there when going left, beginning there when
  // going right. On success *to is its far edge, and on failure it is not set. Going left in
  // "cbax" from 3, "ba" is compared at 1 and *to becomes 1.
  bool stands(const std::string &a, std::size_t p, std::size_t *to) const {
    if (left) {
      // The size test must come before the subtraction, which is unsigned and would wrap round
      // near the start.
      if (a.size() > p || input.compare(p - a.size(), a.size(), a) != 0) return false;
      *to = p - a.size();
    } else {
      if (p + a.size() > input.size() || input.compare(p, a.size(), a) != 0) return false;
      *to = p + a.size();
    }
    return true;
  }
  // Tells whether the units from u on can be laid end to end starting at p, by trying every choice
  // until one reaches the end of the list.
  bool match(std::size_t u, std::size_t p) const {
    // All units are placed. What is left of the input does not matter, as a context need not reach
    // the end.
    if (u == units.size()) return true;
    const Unit &un = units[u];
    std::size_t to;
    if (un.op == 0) {
      for (const std::string &a : un.alts)
        if (stands(a, p, &to) && match(u + 1, to)) return true;
      return false;
    }
    // Only '*' may skip the unit altogether. Both operators then go to repeat, which demands at
    // least one occurrence.
    if (un.op == '*' && match(u + 1, p)) return true;
    return repeat(u, p);
  }
  // Places one occurrence of unit u, then tries to go on with the next unit, and failing that
  // places another occurrence. The recursion ends because each occurrence moves p towards an end
  // of the input; this needs alternatives that are not empty.
  bool repeat(std::size_t u, std::size_t p) const {
    std::size_t to;
    for (const std::string &a : units[u].alts)
      if (stands(a, p, &to) && (match(u + 1, to) || repeat(u, to))) return true;
    return false;
  }
};

TEST(RewriteContexts, AgreesWithPlainBacktracking) {
  const unsigned seed = 20261222;
  // The standard fixes the numbers mt19937 gives for a seed, and pick uses a plain remainder
  // instead of a library distribution, so a reported round can be run again anywhere.
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The pieces overlap as beginnings and ends of one another, so a first choice that matches often
  // leads to a dead end and backtracking is needed.
  const char *const pieces[] = {"a", "b", "ab", "ba", "aa", "c"};
  for (int round = 0; round < 4000; ++round) {
    Ctx ctx;
    const int items = 1 + pick(4);
    for (int i = 0; i < items; ++i) {
      std::vector<std::string> alts;
      const int n = 1 + pick(3);
      for (int k = 0; k < n; ++k) alts.push_back(pieces[pick(6)]);
      ctx.push_back(alts);
      // An operator is added only straight after an item, so a context never begins with one and
      // never has two in a row.
      if (pick(3) == 0) ctx.push_back({pick(2) ? "*" : "+"});
    }
    std::string input;
    const int len = pick(9);
    for (int k = 0; k < len; ++k) input += "abc"[pick(3)];
    // Both ends are possible: 0 leaves nothing to the left, and len leaves nothing to the right.
    const std::size_t pos = static_cast<std::size_t>(pick(len + 1));
    const bool left = pick(2);
    // No rows are needed; the Table only owns the arrays that context() builds for this round.
    Table t({});
    const int got = rewrite_context_matches(t.context(ctx), left, input.data(), input.size(), pos);
    const bool want = Reference(ctx, left, input).match(0, pos);
    // ASSERT stops at the first disagreement, and the message carries all that is needed to find
    // the round again.
    ASSERT_EQ(got, want ? 1 : 0) << "seed " << seed << " round " << round << " input `" << input << "' at " << pos
                                 << (left ? " leftwards" : " rightwards");
  }
}

/* ---- Outside input ---------------------------------------------------- */

TEST(RewriteRobustness, LongWordsAndBlowUpContexts) {
  /* Plain backtracking would try every split of the run into "a" and "aa"
  ** at every position: far beyond any time limit at this length. */
  const Ctx split = {{"a", "aa"}, {"+"}, {"a", "aa"}, {"*"}, {"b"}};
  Table t({{kNone, "x", split, "X"}, {{{"b"}, {"a", "aa"}, {"+"}}, "a", kNone, "A"}, {kNone, "a", kNone, "a"}});
  const std::string run(2000, 'a');
  EXPECT_EQ(rewrite(t.rules(), "x" + run + "c"), run);      /* no "b": no X, no A */
  // The closing b lets X fire and then vanishes, having no rule of its own. The a's stay small
  // because no b stands to their left.
  EXPECT_EQ(rewrite(t.rules(), "x" + run + "b"), "X" + run);
  // The context of the A rule needs a b and then at least one a, which holds from the second a of
  // the run on.
  EXPECT_EQ(rewrite(t.rules(), "b" + run), "a" + std::string(1999, 'A')); /* the first has no a before it */
  /* Contexts that reach the whole word at every position. */
  Table to_end({{kNone, "a", {{"a", "b"}, {"*"}, {"#"}}, "A"}, {{{"#"}, {"a", "b"}, {"*"}}, "b", kNone, "B"}});
  std::string word = "#";
  // The comparison picks the letter: index 1, a "b", when i is a multiple of 3, otherwise "a". The
  // word starts "#baabaa", and want follows the same pattern in capitals.
  for (int i = 0; i < 3000; ++i) word += "ab"[i % 3 == 0];
  std::string want;
  for (int i = 0; i < 3000; ++i) want += "AB"[i % 3 == 0];
  // Each a must look right as far as the closing "#", and each b left as far as the opening one.
  // The two "#" have no rule and drop out.
  EXPECT_EQ(rewrite(to_end.rules(), word + "#"), want);
  /* A context too big for the engine's small working area. */
  const std::string long_alt(700, 'a');
  Table big({{kNone, "x", {{"b", long_alt}, {"*"}, {"#"}}, "X"}, {{{long_alt}, {"+"}}, "y", kNone, "Y"}});
  // The first x is followed by the long alternative, b, the long alternative and "#"; the second
  // by one long alternative and "#". The a's and the b between them have no rule and vanish.
  EXPECT_EQ(rewrite(big.rules(), "x" + long_alt + "b" + long_alt + "#" + "x" + long_alt + "#"), "XX");
  // The first y has two full occurrences before it. The second has only 699 a's back to the
  // previous y, one short of the 700 needed, so it is dropped.
  EXPECT_EQ(rewrite(big.rules(), long_alt + long_alt + "y" + std::string(699, 'a') + "y"), "Y");
}

TEST(RewriteRobustness, RandomBytes) {
  Table t({{{{"\x80", "\xff\xfe"}, {"+"}}, "\x01", {{"\x7f", "\xff"}, {"*"}, {"#"}}, "<"},
           {kNone, "\xff", kNone, "F"},
           {{{"#"}}, "\xfe\xff", kNone, "E"}});
  const unsigned seed = 7;
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    std::string in(rng() % 600, '\0');
    // The six bytes are just those that the rules mention, so targets and contexts meet often.
    // Most lie above 0x7f or are otherwise unprintable.
    for (char &c : in) c = static_cast<char>("\x01\x80\xfe\xff#\x7f"[rng() % 6]);
    const std::string out = rewrite(t.rules(), in);
    // No exact result is known here, but each output is one byte for a target of one or two, so
    // the text cannot grow.
    EXPECT_LE(out.size(), in.size()) << "seed " << seed << " round " << round;
  }
}

/* ---- The generated table ---------------------------------------------- */

TEST(RewriteGenerated, TableFromTheRuleFile) {
  // In this table letters that no special rule takes can come out unchanged, so a context that
  // fails shows as the plain text: "#coina#" returns whole.
  const struct {
    const char *name, *input, *expected;
  } cases[] = {
      {"gen-1 left \"#\", right class", "#siop#", "#Sop#"},
      {"gen-2 K* on both sides", "#coin#", "#cOIn#"},
      {"gen-3 class of multi-character alternatives", "#ngoing#", "#ngOIng#"},
      {"gen-4 not between boundaries", "#coina#", "#coina#"},
      {"gen-5 plus then star", "#tata#", "#tAta#"},
      {"gen-6 class plus a letter", "#gwas# cwwa", "#gMas#cMwa"},
      {"gen-7 UTF-8 source letter as its ISO-8859-14 byte", "c\xe2r", "cA^r"},
      {"gen-8 empty outputs", "hi'n a\"e", "hinae"},
      {"gen-9 escaped backslash", "3\\3", "@"},
      {"gen-10 \"*\" as a later alternative", "**x", "starstark|s|"},
  };
  for (const auto &c : cases) EXPECT_EQ(rewrite(rewrite_test_rules, c.input), c.expected) << c.name;
}

/* ---- The context automata --------------------------------------------- */

/* The automata of a generated table give the table's own result on every
** string over `alphabet` up to `exhaustive` bytes long and on random longer
** ones (some beyond the engine's stack room), through one kept buffer. */
void expect_automata_agree(const RewriteIndex *index, const std::string &alphabet, int exhaustive) {
  // An index can come without automata, as the generator writes nullptr for contexts that grow too
  // big. Checked first, so that agreement below is about the automata; nothing has been allocated
  // yet when this returns.
  ASSERT_NE(index->automata, nullptr);
  // One buffer serves all the calls, so a short result often follows a longer one. That is why the
  // comparison reads exactly kept.length bytes.
  RewriteBuffer kept{};
  auto agree = [&](const std::string &in, const std::string &where) {
    rewrite_index_apply_into(in.data(), in.size(), index, &kept);
    // A failed ASSERT leaves only the lambda, so the loops go on with the next string.
    ASSERT_EQ(std::string(kept.bytes, kept.length), rewrite(index->rules, in)) << where << " `" << in << "'";
  };
  // A counter in base alphabet.size() with the lowest digit first. Over "ab" at length 2 it runs
  // through aa, ba, ab, bb.
  std::vector<std::size_t> digits;
  for (int len = 0; len <= exhaustive; ++len) {
    digits.assign(static_cast<std::size_t>(len), 0);
    for (;;) {
      std::string in;
      for (std::size_t d : digits) in += alphabet[d];
      agree(in, "exhaustive");
      std::size_t k = 0;
      while (k < digits.size() && ++digits[k] == alphabet.size()) digits[k++] = 0;
      // k is the digit at which the carry stopped. If it ran off the end, every digit has wrapped
      // to 0 and this length is done; for length 0 that is so after the one empty string.
      if (k == digits.size()) break;
    }
  }
  const unsigned seed = 99;
  std::mt19937 rng(seed);
  for (int round = 0; round < 3000; ++round) {
    // Every tenth round has 200 to 599 bytes, the others 0 to 39.
    std::string in(round % 10 == 0 ? 200 + rng() % 400 : rng() % 40, '\0');
    for (char &c : in) c = alphabet[rng() % alphabet.size()];
    agree(in, "seed " + std::to_string(seed) + " round " + std::to_string(round));
  }
  rewrite_buffer_release(&kept);
}

TEST(RewriteAutomata, GiveTheTablesOwnResult) {
  /* Operators on both sides, multi-character alternatives, overlapping
  ** contexts and contexts at the ends; stray bytes and a NUL. */
  const std::string stray("\0\xff", 2);
  // stray is added as a std::string of known length because it holds a NUL. The alphabet has 12
  // bytes, so length 5 alone means 248832 strings.
  expect_automata_agree(&rewrite_automaton_rules_index, "abcdehox#-" + stray, 5);
  /* More than 64 left contexts: two words of bits a state. */
  EXPECT_EQ(rewrite_automaton_rules_index.automata->left.words, 2);
  // This alphabet has 19 bytes, or 130321 strings of length 4. One more byte of length would make
  // that about 2.5 million.
  expect_automata_agree(&rewrite_test_rules_index, "#-siocgnwa\xe2'\"3\\*xrt", 4);
}

TEST(RewriteAutomata, WorkedCases) {
  const struct {
    const char *input, *expected;
  } cases[] = {
      {"#cha#", "#<c.h>h<A>#"},          /* B K* [a]: K* takes "ch", whose c another rule took */
      {"--", "-<-->"},                   /* a right context of "" at the end */
      {"obbeba", "o<b>b<E>ba"},          /* V* [b] with no V; V K+ [e] K+ V */
      {"chchodd#", "<c.h>h<ch><O><dd$>#"}, /* {ch c}+ [o] {dd d}+ #, to the end */
      {"chdd#", "<c.h>h<d>d#"},          /* "ch" [d] d* #, the star used once */
      {"chd", "<c.h>h<hd>"},             /* ... none: the overlapping rule after it */
      {"bbbcaaa", "<b><b>b<c>aaa"},      /* {b bb} {b bb}+ [c] {aa a}* a */
      {"#dd", "#<^dd>"},                 /* a left context at the start */
      {"ee#", "<ee>#"},                  /* a right context at the end */
      {"aax", "aa<x0>"},                 /* left contexts in the first word of bits */
      {"dd-x", "dd-<x62>"},              /* ... and in the second */
      {"-ax", "-a<x72>"},
      {"-exx", "-e<x73>x"},
  };
  // Both routes are held to the same written result. The agreement test above cannot notice an
  // error that the plain engine and the automata share; this one can.
  for (const auto &c : cases) {
    EXPECT_EQ(rewrite(rewrite_automaton_rules_index.rules, c.input), c.expected) << c.input;
    char *out = rewrite_index_apply(c.input, &rewrite_automaton_rules_index);
    EXPECT_STREQ(out, c.expected) << c.input;
    free_block(out);
  }
}

/* ---- The generator ---------------------------------------------------- */

int run_generator(const ScratchDir &dir, const std::string &rules, std::string *err) {
  // The stream is a temporary that closes at the end of the statement, so the rules are on disk
  // before the generator starts. Binary mode writes the bytes unchanged.
  std::ofstream(dir.path("rules.txt"), std::ios::binary) << rules;
  std::string cmd = std::string(CARADEL_GEN_RULES) + " " + dir.path("rules.txt") + " " + dir.path("out.cpp") +
                    " 2>" + dir.path("err.txt");
  int status = std::system(cmd.c_str());
  *err = read_file(dir.path("err.txt"));
  // system() returns a wait status, not the exit code. Ending by a signal gives -1, which cannot
  // be taken for the 0 of success or the 1 that the tests expect for a rule error.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RulesGenerator, SharesItemsAndContexts) {
  ScratchDir dir;
  std::string err;
  // The class V stands on both sides of both rules, four uses in all, which should come down to
  // one item array and one context.
  ASSERT_EQ(run_generator(dir, "table t\nclass V \"a\" \"e\"\nV [ \"x\" ] V = \"1\"\nV [ \"y\" ] V = \"\"\n", &err),
            0)
      << err;
  const std::string out = read_file(dir.path("out.cpp"));
  EXPECT_NE(out.find("const char *const i0[] = {\"a\", \"e\", nullptr};"), std::string::npos) << out;
  // A second array would be named i1, so its absence shows that the item was shared.
  EXPECT_EQ(out.find("i1[]"), std::string::npos) << out;
  // Both sides name the same context, and the empty output is written as "" and not as nullptr,
  // which belongs to the closing row.
  EXPECT_NE(out.find("{c0, \"y\", c0, \"\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("{nullptr, nullptr, nullptr, nullptr}"), std::string::npos) << out;
}

TEST(RulesGenerator, AutomataUnlessTooBig) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(run_generator(dir, "table t\n\"a\" * [ \"x\" ] {\"b\" \"cd\"} + = \"1\"\n", &err), 0) << err;
  std::string out = read_file(dir.path("out.cpp"));
  // The left context "a" * also holds with no a at all, so it holds at every position and one
  // state is enough.
  EXPECT_NE(out.find("/* 1 left contexts, 1 states. */"), std::string::npos) << out;
  EXPECT_NE(out.find("first, order, &automata};"), std::string::npos) << out;
  /* "a" and 15 of a or b: a DFA must know which of the last 16 bytes were
  ** a's, 65536 states. */
  std::string blow_up = "table t\n\"a\"";
  for (int i = 0; i < 15; ++i) blow_up += " {\"a\" \"b\"}";
  // Contexts that are too big are no error: the generator still exits with 0, and the table keeps
  // its rules while the index gets nullptr for the automata.
  ASSERT_EQ(run_generator(dir, blow_up + " [ \"x\" ] = \"1\"\n[ \"x\" ] = \"2\"\n", &err), 0) << err;
  out = read_file(dir.path("out.cpp"));
  EXPECT_NE(out.find("first, order, nullptr};"), std::string::npos) << out;
  EXPECT_NE(out.find("contexts are tested by sweeps"), std::string::npos) << out;
}

TEST(RulesGenerator, MalformedRulesNameFileAndLine) {
  const struct {
    const char *name;
    const char *line; /* the file's third line */
    // A part of the message is enough, so the rest of its wording may change.
    const char *why;
  } cases[] = {
      {"bad-1 no target", "\"a\" = \"b\"", "expected a string or a class name"},
      {"bad-2 empty target", "[ \"\" ] = \"b\"", "empty target"},
      {"bad-3 target not a string", "[ V ] = \"b\"", "expected the target as a string"},
      {"bad-4 two targets", "[ \"a\" \"b\" ] = \"c\"", "expected `]'"},
      {"bad-5 no output", "[ \"a\" ] =", "expected the output"},
      {"bad-6 text after the output", "[ \"a\" ] = \"b\" \"c\"", "text after the output"},
      {"bad-7 operator first", "* [ \"a\" ] = \"b\"", "with no item before it"},
      {"bad-8 two operators", "V * + [ \"a\" ] = \"b\"", "after an operator"},
      {"bad-9 item beginning with \"*\"", "[ \"a\" ] {\"*\" \"x\"} = \"b\"", "may not begin"},
      {"bad-10 empty alternative", "[ \"a\" ] {\"\"} = \"b\"", "empty alternative"},
      {"bad-11 empty item", "[ \"a\" ] {} = \"b\"", "empty item"},
      {"bad-12 unknown class", "W [ \"a\" ] = \"b\"", "unknown class `W'"},
      {"bad-13 open string", "[ \"a\" ] = \"b", "string not closed"},
      {"bad-14 bad escape", "[ \"\\n\" ] = \"b\"", "backslash"},
      {"bad-15 stray character", "[ \"a\" ] = \"b\" ;", "unexpected character"},
      {"bad-16 outside ISO-8859-14", "[ \"\xc5\x9d\" ] = \"b\"", "not in ISO-8859-14"},
      {"bad-17 class twice", "class V \"o\"", "defined twice"},
      {"bad-18 second table line", "table u", "a second table line"},
      {"bad-19 unclosed braces", "[ \"a\" ] {\"b\" = \"c\"", "expected"},
  };
  for (const auto &c : cases) {
    // A new directory for each case, so messages or output left by an earlier one cannot satisfy
    // the checks.
    ScratchDir dir;
    std::string err;
    // The two good lines put the bad one third, and some cases lean on them: bad-3 uses V as a
    // target, bad-17 defines it again, and bad-18 repeats the table line.
    EXPECT_EQ(run_generator(dir, std::string("table t\nclass V \"a\"\n") + c.line + "\n", &err), 1) << c.name;
    EXPECT_NE(err.find("rules.txt:3: "), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
  }
  ScratchDir dir;
  std::string err;
  // Here the rule itself is well formed and the file as a whole is at fault, so only the text is
  // checked and no line number.
  EXPECT_EQ(run_generator(dir, "[ \"a\" ] = \"b\"\n", &err), 1);
  EXPECT_NE(err.find("no `table NAME' line"), std::string::npos) << err;
}

}  // namespace
