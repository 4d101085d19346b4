/*
** Rewrite-rule engine: applies an ordered rule table to a string, matching
** each rule's target and its left and right contexts against the input.
*/
#include "core/rewrite.h"

#include <cstdint>
#include <cstring>

#include "core/diag.h"
#include "core/memory.h"

namespace {

/* Context matching.
**
** A context matches when there is some way to match its items in turn, each
** repeated as its operator allows. Only that yes or no is wanted, so instead
** of trying the ways one after another (which takes exponential time on an
** item such as {a,aa}+ over a long run of a's) every way is followed at once:
** the input is swept outwards from the target, one byte at a time, keeping the
** set of states "item j is next, with or without a first repetition behind
** it" that some way has reached at each distance. A state at distance d only
** leads to distances d .. d + L, L the longest alternative, so a window of
** L + 1 distances is enough. The sweep stops at the first way that uses up
** the items, or when no state is left. Cost of one test: O(D * I * A) for D
** bytes swept, I items and A alternatives (D is bounded by the alternatives'
** lengths when the context has no operator); no recursion, and no allocation
** unless I * (L + 1) exceeds kStackFlags / 2. */

constexpr std::size_t kStackFlags = 1024;

enum Op { kPlain, kStar, kPlus };

Op operator_of(RewriteItem item) {
  if (item == nullptr || item[0] == nullptr || item[0][0] == '\0' || item[0][1] != '\0') return kPlain;
  return item[0][0] == '*' ? kStar : item[0][0] == '+' ? kPlus : kPlain;
}

struct Sweep {
  RewriteContext items;
  std::ptrdiff_t count;      /* items in the context */
  bool left;                 /* matching leftwards: the last item first */
  const char *input;
  std::size_t start;         /* where matching begins */
  std::size_t reach;         /* bytes available in the direction of matching */
  std::size_t window;        /* longest alternative + 1 */
  unsigned char *flags;      /* [item][repeated][distance % window] */
  const unsigned short *const *lengths; /* per item, its alternatives' lengths; or null */
  std::size_t live;          /* flags set */

  /* The item index that marks the end of the items. */
  std::ptrdiff_t end() const { return left ? -1 : count; }
  std::ptrdiff_t first() const { return left ? count - 1 : 0; }

  /* Unit j: an item and the operator that follows it in reading order. In a
  ** left context j names the operator's index when there is one. */
  Op op(std::ptrdiff_t j) const {
    if (left) return j > 0 ? operator_of(items[j]) : kPlain;
    return j + 1 < count ? operator_of(items[j + 1]) : kPlain;
  }
  std::ptrdiff_t item_at(std::ptrdiff_t j) const { return left && op(j) != kPlain ? j - 1 : j; }
  RewriteItem item(std::ptrdiff_t j) const { return items[item_at(j)]; }
  std::ptrdiff_t next(std::ptrdiff_t j) const {
    std::ptrdiff_t step = op(j) != kPlain ? 2 : 1;
    return left ? j - step : j + step;
  }

  /* Does `alt` (len bytes) stand at distance d? */
  bool stands(const char *alt, std::size_t len, std::size_t d) const {
    if (len > reach - d) return false;
    const char *at = left ? input + start - d - len : input + start + d;
    /* Most alternatives are a byte or two: the first byte settles most. */
    return len == 0 || (at[0] == alt[0] && std::memcmp(at + 1, alt + 1, len - 1) == 0);
  }

  unsigned char &flag(std::ptrdiff_t j, int repeated, std::size_t d) {
    return flags[(static_cast<std::size_t>(j) * 2 + repeated) * window + d % window];
  }

  /* Notes that state (j, repeated) is reached at distance d; true when that
  ** uses up the items, that is the context matches. */
  bool mark(std::ptrdiff_t j, int repeated, std::size_t d) {
    if (j == end()) return true;
    unsigned char &f = flag(j, repeated, d);
    if (!f) {
      f = 1;
      ++live;
    }
    return false;
  }

  bool run() {
    if (mark(first(), 0, 0)) return true;
    for (std::size_t d = 0; d <= reach; ++d) {
      /* Units in matching order, so a state reached at this same distance
      ** (an item skipped by "*", or the repetition of "+" ended) is handled
      ** before the distance is left. */
      for (std::ptrdiff_t j = first(); j != end(); j = next(j)) {
        const Op o = op(j);
        const std::ptrdiff_t after = next(j);
        for (int repeated = 0; repeated < 2; ++repeated) {
          unsigned char &f = flag(j, repeated, d);
          if (!f) continue;
          f = 0;
          --live;
          if ((o == kStar || (o == kPlus && repeated)) && mark(after, 0, d)) return true;
          RewriteItem alts = item(j);
          const unsigned short *lens = lengths != nullptr ? lengths[item_at(j)] : nullptr;
          for (std::size_t a = 0; alts != nullptr && alts[a] != nullptr; ++a) {
            std::size_t len = lens != nullptr ? lens[a] : std::strlen(alts[a]);
            /* An empty repetition goes nowhere, and would mark a state of
            ** this distance that is already behind us. */
            if (len == 0 && (o == kStar || repeated)) continue;
            if (!stands(alts[a], len, d)) continue;
            bool done = o == kPlain ? mark(after, 0, d + len)
                        : o == kStar ? mark(j, 0, d + len)
                                     : mark(j, 1, d + len);
            if (done) return true;
          }
        }
      }
      if (live == 0) return false;
    }
    return false;
  }
};

/* lengths and longest, when given (lengths not null), are the context's
** alternative lengths and the longest of them, known ahead. */
bool context_matches(RewriteContext context, bool left, const char *input, std::size_t length,
                     std::size_t position, const unsigned short *const *lengths = nullptr,
                     std::size_t longest = 0) {
  if (position > length) return false;
  if (context == nullptr || context[0] == nullptr) return true;
  Sweep s{};
  s.items = context;
  s.left = left;
  s.input = input;
  s.start = position;
  s.reach = left ? position : length - position;
  s.lengths = lengths;
  while (context[s.count] != nullptr) {
    for (RewriteItem alt = context[s.count]; lengths == nullptr && *alt != nullptr; ++alt) {
      std::size_t len = std::strlen(*alt);
      if (len > longest) longest = len;
    }
    ++s.count;
  }
  /* No alternative can reach further than the input does. */
  if (longest > s.reach) longest = s.reach;
  s.window = longest + 1;

  unsigned char on_stack[kStackFlags];
  const std::size_t count = static_cast<std::size_t>(s.count);
  if (count > PTRDIFF_MAX / 2 / s.window) fatal_exit();
  const std::size_t need = count * 2 * s.window;
  bool heap = need > kStackFlags;
  s.flags = heap ? static_cast<unsigned char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(need))) : on_stack;
  if (!heap) std::memset(on_stack, 0, need);
  bool matched = s.run();
  if (heap) free_block(s.flags);
  return matched;
}

/* The output under construction is a RewriteBuffer, NUL-terminated at all
** times. */
using Output = RewriteBuffer;

/* Empties `out` and makes room for about as much as `length` bytes of
** input give: most passes write about as much as they read. */
void start_output(Output *out, std::size_t length) {
  if (length > static_cast<std::size_t>(PTRDIFF_MAX) / 2) fatal_exit();
  const std::size_t want = length < 48 ? 64 : length + length / 2;
  if (out->bytes == nullptr || out->capacity < want) {
    free_block(out->bytes);
    out->bytes = static_cast<char *>(alloc_zeroed(static_cast<std::ptrdiff_t>(want + 1)));
    out->capacity = want;
  }
  out->length = 0;
  out->bytes[0] = '\0';
}

void append(Output *out, const char *text, std::size_t len) {
  if (len > out->capacity - out->length) {
    std::size_t want = out->capacity;
    while (len > want - out->length) {
      if (want > static_cast<std::size_t>(PTRDIFF_MAX) / 2) fatal_exit();
      want *= 2;
    }
    out->bytes = static_cast<char *>(resize_zeroed(out->bytes, static_cast<std::ptrdiff_t>(want + 1)));
    out->capacity = want;
  }
  /* Outputs are mostly a few bytes: a loop beats a call. */
  char *to = out->bytes + out->length;
  for (std::size_t i = 0; i < len; ++i) to[i] = text[i];
  out->length += len;
  to[len] = '\0';
}

/* One rule at a position: its target stands there, inside the input, and
** both contexts match. tlen is the target's length. */
bool rule_fires(const RewriteRule *r, std::size_t tlen, const RewriteRuleFacts *facts, const char *input,
                std::size_t length, std::size_t pos) {
  /* An empty target would fire without moving on. */
  if (tlen == 0 || tlen > length - pos) return false;
  if (std::memcmp(input + pos, r->target, tlen) != 0) return false;
  if (facts != nullptr)
    return context_matches(r->left, true, input, length, pos, facts->left_lengths, facts->left_longest) &&
           context_matches(r->right, false, input, length, pos + tlen, facts->right_lengths,
                           facts->right_longest);
  return context_matches(r->left, true, input, length, pos) &&
         context_matches(r->right, false, input, length, pos + tlen);
}

/* The engine through a table's automata. One backward scan gives the right
** automaton's state at every position; the left automaton follows the
** position forwards. A candidate then fires when its target stands there
** and the two states have its contexts' bits. The states of a short input
** live on the stack, of a longer one in the output's scratch. */
constexpr std::size_t kStackStates = 256;

void apply_automata(const unsigned char *input, std::size_t length, const RewriteIndex *index, Output *out) {
  const RewriteAutomata *a = index->automata;
  const RewriteDfa &left = a->left, &right = a->right;
  unsigned short on_stack[kStackStates];
  unsigned short *states = on_stack;
  if (length >= kStackStates) {
    if (length >= static_cast<std::size_t>(PTRDIFF_MAX) / sizeof *states) fatal_exit();
    const std::size_t need = (length + 1) * sizeof *states;
    if (out->scratch == nullptr || out->scratch_capacity < need) {
      free_block(out->scratch);
      out->scratch = alloc_zeroed(static_cast<std::ptrdiff_t>(need));
      out->scratch_capacity = need;
    }
    states = static_cast<unsigned short *>(out->scratch);
  }
  unsigned state = 0;
  states[length] = 0;
  for (std::size_t q = length; q-- > 0;) {
    state = right.next[state * right.classes + right.byte_class[input[q]]];
    states[q] = static_cast<unsigned short>(state);
  }

  unsigned before = 0;   /* the left automaton's state after input[0..read) */
  std::size_t read = 0;
  std::size_t pos = 0;
  while (pos < length) {
    while (read < pos) before = left.next[before * left.classes + left.byte_class[input[read++]]];
    /* For each target that stands here, its first rule whose contexts
    ** match; of those, the first in table order fires. */
    const unsigned b = input[pos];
    const unsigned char *here = input + pos;
    const std::size_t rest = length - pos;
    const std::uint64_t *left_bits = left.accepts + static_cast<std::size_t>(before) * left.words;
    const RewriteCandidate *fired = nullptr;
    for (unsigned t = a->target_first[b]; t < a->target_first[b + 1]; ++t) {
      const RewriteTarget &target = a->targets[t];
      if (target.length > rest) continue;
      /* Its first byte is this one. */
      std::size_t i = 1;
      while (i < target.length && here[i] == static_cast<unsigned char>(target.bytes[i])) ++i;
      if (i < target.length) continue;
      const std::uint64_t *right_bits =
          right.accepts + static_cast<std::size_t>(states[pos + target.length]) * right.words;
      for (unsigned k = target.first; k < a->targets[t + 1].first; ++k) {
        const RewriteCandidate *c = &a->candidates[k];
        if (fired != nullptr && c->rule > fired->rule) break;
        if (((left_bits[c->left / 64] >> (c->left % 64)) & 1) == 0 ||
            ((right_bits[c->right / 64] >> (c->right % 64)) & 1) == 0)
          continue;
        fired = c;
        break;
      }
    }
    if (fired == nullptr) {
      ++pos;
      continue;
    }
    append(out, fired->output, fired->output_length);
    pos += fired->target_length;
  }
}

/* The engine; with an index only the rules whose target begins with the
** byte at the position are tried, in table order, so the result is the
** table's own. */
void apply(const char *input, std::size_t length, const RewriteRule *rules, const RewriteIndex *index,
           Output *out) {
  if (input == nullptr) length = 0;
  start_output(out, length);
  if (index != nullptr && index->automata != nullptr) {
    apply_automata(reinterpret_cast<const unsigned char *>(input), length, index, out);
    return;
  }

  std::size_t pos = 0;
  while (pos < length) {
    const RewriteRule *fired = nullptr;
    std::size_t tlen = 0;
    const char here = input[pos];
    if (index != nullptr) {
      const unsigned char b = static_cast<unsigned char>(here);
      for (unsigned k = index->first[b]; k < index->first[b + 1]; ++k) {
        const unsigned n = index->order[k];
        const RewriteRuleFacts *f = &index->facts[n];
        if (rule_fires(&index->rules[n], f->target_length, f, input, length, pos)) {
          fired = &index->rules[n];
          tlen = f->target_length;
          break;
        }
      }
    } else {
      for (const RewriteRule *r = rules; r != nullptr && r->left != nullptr; ++r) {
        /* The first byte rules out most rules before their length is taken. */
        if (r->target == nullptr || r->target[0] != here) continue;
        tlen = std::strlen(r->target);
        if (rule_fires(r, tlen, nullptr, input, length, pos)) {
          fired = r;
          break;
        }
      }
    }
    if (fired == nullptr) {
      ++pos;
      continue;
    }
    if (fired->output != nullptr) append(out, fired->output, std::strlen(fired->output));
    pos += tlen;
  }
}

/* A pass into a new block, which the caller owns. */
char *apply_new(const char *input, std::size_t length, const RewriteRule *rules, const RewriteIndex *index,
                std::size_t *out_length) {
  Output out{};
  apply(input, length, rules, index, &out);
  if (out_length != nullptr) *out_length = out.length;
  free_block(out.scratch);
  return out.bytes;
}

}  // namespace

int rewrite_context_matches(RewriteContext context, int left, const char *input, std::size_t length,
                            std::size_t position) {
  if (input == nullptr) {
    input = "";
    length = 0;
  }
  return context_matches(context, left != 0, input, length, position) ? 1 : 0;
}

char *rewrite_rules_apply_bytes(const char *input, std::size_t length, const RewriteRule *rules,
                                std::size_t *out_length) {
  return apply_new(input, length, rules, nullptr, out_length);
}

char *rewrite_index_apply(const char *input, const RewriteIndex *index) {
  if (index == nullptr) return rewrite_rules_apply(input, nullptr);
  return apply_new(input, input == nullptr ? 0 : std::strlen(input), index->rules, index, nullptr);
}

void rewrite_index_apply_into(const char *input, std::size_t length, const RewriteIndex *index,
                              RewriteBuffer *out) {
  apply(input, length, index != nullptr ? index->rules : nullptr, index, out);
}

void rewrite_buffer_release(RewriteBuffer *buffer) {
  if (buffer == nullptr) return;
  free_block(buffer->bytes);
  free_block(buffer->scratch);
  *buffer = RewriteBuffer{};
}

char *rewrite_rules_apply(const char *input, const RewriteRule *rules) {
  return rewrite_rules_apply_bytes(input, input == nullptr ? 0 : std::strlen(input), rules, nullptr);
}
