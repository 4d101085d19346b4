/*
** Regular expressions: the backtracking matcher over node programs. Search
** state lives in the caller's RegexMatch; there is no global state.
*/
#include "core/regex.h"

#include <cstddef>
#include <cstring>

#include "core/diag.h"
#include "core/memory.h"

namespace {

/* What one star or plus node learnt in the current try: its continuation
** fails at every cursor position in [lo, hi], and hi ends the run of bytes
** its operand matches. Without back-references a node's answer depends only
** on the node and the position, so skipping such positions changes no
** result; it keeps two counted runs over the same bytes (pat_word) linear
** instead of quadratic. */
struct RunMemo {
  int node; /* position of the star or plus node; 0: unused */
  const char *lo;
  const char *hi;
};
#define REGEX_MEMO_SLOTS 8

/* One search: the result record being filled, the program and its bounds. */
struct Matcher {
  RegexMatch *m;
  const std::uint8_t *prog;
  std::int32_t size;
  int depth;     /* nesting of match() calls of the current try */
  bool overflow; /* the try went past REGEX_MAX_DEPTH and is abandoned */
  RunMemo memo[REGEX_MEMO_SLOTS];
};

[[noreturn]] void failure(const char *why) {
  log_error("regexp failure: %s\n", why);
  fatal_exit();
}

bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* Position of the node after the one at `pos`, or -1 when it has none. A
** link that leaves the program is a damaged program. */
int next_node(const Matcher *mt, int pos) {
  int distance = (mt->prog[pos + 1] << 8) | mt->prog[pos + 2];
  if (distance == 0) return -1;
  int next = mt->prog[pos] == REGEX_BACK ? pos - distance : pos + distance;
  if (next < 1 || next > mt->size - REGEX_NODE_HEADER) failure("corrupted pointers");
  return next;
}

/* The node that follows the header at `pos` (a branch's alternative, a
** star's or plus's repeated node). */
int inner_node(const Matcher *mt, int pos) {
  if (pos + 2 * REGEX_NODE_HEADER > mt->size) failure("corrupted pointers");
  return pos + REGEX_NODE_HEADER;
}

/* The string operand of the node at `pos`. The program's last byte is NUL
** (checked once per search), so every scan of an operand stays inside it. */
const char *operand(const Matcher *mt, int pos) {
  if (pos + REGEX_NODE_HEADER >= mt->size) failure("corrupted program");
  return reinterpret_cast<const char *>(mt->prog + pos + REGEX_NODE_HEADER);
}

/* The end of the run of bytes from `s` that the simple node at `pos`
** matches, stopping early at `stop` (null: no stop). */
const char *run_end(const Matcher *mt, int pos, const char *s, const char *stop) {
  const char *p = s;
  switch (mt->prog[pos]) {
    case REGEX_ANY:
      if (stop == nullptr) return s + std::strlen(s);
      while (p != stop && *p != '\0') ++p;
      break;
    case REGEX_EXACTLY: {
      char c = operand(mt, pos)[0];
      while (p != stop && *p != '\0' && *p == c) ++p;
      break;
    }
    case REGEX_ANYOF: {
      const char *set = operand(mt, pos);
      while (p != stop && *p != '\0' && std::strchr(set, *p) != nullptr) ++p;
      break;
    }
    case REGEX_ANYBUT: {
      const char *set = operand(mt, pos);
      while (p != stop && *p != '\0' && std::strchr(set, *p) == nullptr) ++p;
      break;
    }
    default: failure("internal foulup");
  }
  return p;
}

int match(Matcher *mt, int scan);

/* Runs the chain of nodes from `scan`; 1 on reaching an end node. */
int match_chain(Matcher *mt, int scan) {
  RegexMatch *m = mt->m;
  while (scan >= 0) {
    int kind = mt->prog[scan];
    int next = next_node(mt, scan);
    switch (kind) {
      case REGEX_END: return 1;
      case REGEX_BOL:
        if (m->cursor != m->text) return 0;
        break;
      case REGEX_EOL:
        if (*m->cursor != '\0') return 0;
        break;
      case REGEX_ANY:
        if (*m->cursor == '\0') return 0;
        ++m->cursor;
        break;
      case REGEX_ANYOF:
      case REGEX_ANYBUT: {
        if (*m->cursor == '\0') return 0;
        bool in_set = std::strchr(operand(mt, scan), *m->cursor) != nullptr;
        if (in_set != (kind == REGEX_ANYOF)) return 0;
        ++m->cursor;
        break;
      }
      case REGEX_EXACTLY: {
        const char *s = operand(mt, scan);
        if (*s != *m->cursor) return 0;
        std::size_t len = std::strlen(s);
        if (len > 1 && std::strncmp(s, m->cursor, len) != 0) return 0;
        m->cursor += len;
        break;
      }
      case REGEX_NOTHING:
      case REGEX_BACK: break;
      case REGEX_BRANCH:
        if (next < 0 || mt->prog[next] != REGEX_BRANCH) {
          next = inner_node(mt, scan); /* one alternative: no choice point */
        } else {
          do {
            const char *save = m->cursor;
            if (match(mt, inner_node(mt, scan))) return 1;
            m->cursor = save;
            scan = next_node(mt, scan);
          } while (scan >= 0 && mt->prog[scan] == REGEX_BRANCH);
          return 0;
        }
        break;
      case REGEX_STAR:
      case REGEX_PLUS: {
        std::ptrdiff_t min = kind == REGEX_STAR ? 0 : 1;
        /* A literal after the loop: only positions where its first byte
        ** stands can continue, which saves most of the backing off. */
        int lookahead = -1;
        if (next >= 0 && mt->prog[next] == REGEX_EXACTLY)
          lookahead = static_cast<unsigned char>(operand(mt, next)[0]);
        int repeated = inner_node(mt, scan);
        const char *s = m->cursor;
        RunMemo *memo = &mt->memo[scan % REGEX_MEMO_SLOTS];
        bool known = memo->node == scan;
        if (known && s >= memo->lo && s <= memo->hi) return 0;
        /* Count the run, or only up to the known stretch when it reaches it. */
        known = known && s < memo->lo;
        const char *end = run_end(mt, repeated, s, known ? memo->lo : nullptr);
        if (known && end == memo->lo) end = memo->hi;
        else known = false;
        std::ptrdiff_t count = end - s;
        if (count < min) return 0;
        std::ptrdiff_t top = known ? memo->lo - s - 1 : count;
        for (count = top; count >= min; --count) {
          m->cursor = s + count;
          if (lookahead < 0 || static_cast<unsigned char>(*m->cursor) == lookahead) {
            if (match(mt, next)) return 1;
          }
        }
        m->cursor = s;
        if (known) {
          memo->lo = s + min;
        } else {
          *memo = RunMemo{scan, s + min, end};
        }
        return 0;
      }
      case REGEX_WORDA:
        if (!word_byte(*m->cursor)) return 0;
        if (m->cursor != m->text && word_byte(m->cursor[-1])) return 0;
        break;
      case REGEX_WORDZ:
        if (word_byte(*m->cursor)) return 0;
        break;
      default:
        if (kind > REGEX_OPEN && kind < REGEX_OPEN + REGEX_SLOTS) {
          const char *save = m->cursor;
          if (!match(mt, next)) return 0;
          /* The innermost (last) visit of the group wins. */
          if (m->start[kind - REGEX_OPEN] == nullptr) m->start[kind - REGEX_OPEN] = save;
          return 1;
        }
        if (kind > REGEX_CLOSE && kind < REGEX_CLOSE + REGEX_SLOTS) {
          const char *save = m->cursor;
          if (!match(mt, next)) return 0;
          if (m->end[kind - REGEX_CLOSE] == nullptr) m->end[kind - REGEX_CLOSE] = save;
          return 1;
        }
        failure("memory corruption");
    }
    scan = next;
  }
  failure("corrupted pointers");
}

/* match_chain with the recursion bound: past it the whole try gives up. */
int match(Matcher *mt, int scan) {
  if (mt->overflow) return 0;
  if (mt->depth >= REGEX_MAX_DEPTH) {
    mt->overflow = true;
    return 0;
  }
  ++mt->depth;
  int found = match_chain(mt, scan);
  --mt->depth;
  return found && !mt->overflow;
}

/* One try at `p`: 1 with slot 0 set on success. */
int try_at(Matcher *mt, const char *p) {
  RegexMatch *m = mt->m;
  m->cursor = p;
  std::memset(m->start, 0, sizeof m->start);
  std::memset(m->end, 0, sizeof m->end);
  mt->depth = 0;
  mt->overflow = false;
  std::memset(mt->memo, 0, sizeof mt->memo);
  if (!match(mt, 1)) return 0;
  m->start[0] = p;
  m->end[0] = m->cursor;
  return 1;
}

}  // namespace

/* The search of regex_exec into *m (zeroed by the caller); true on a match.
** regex_matches keeps its record on the stack: a test allocates nothing. */
static bool search(const Regex *regex, const char *text, RegexMatch *m) {
  if (regex == nullptr || text == nullptr) failure("NULL parameter");
  const std::uint8_t *prog = regex->program;
  if (prog == nullptr || regex->program_size < 1 || prog[0] != REGEX_MAGIC) failure("corrupted program");
  /* The smallest program is the magic and an end node; ending in NUL keeps
  ** every operand scan inside the program. */
  if (regex->program_size < 1 + REGEX_NODE_HEADER || prog[regex->program_size - 1] != 0)
    failure("corrupted program");

  if (regex->must != nullptr) {
    if (regex->must_length < 0) failure("corrupted program");
    const char *s = text;
    while ((s = std::strchr(s, regex->must[0])) != nullptr) {
      if (std::strncmp(s, regex->must, static_cast<std::size_t>(regex->must_length)) == 0) break;
      ++s;
    }
    if (s == nullptr) return false;
  }

  Matcher mt{m, prog, regex->program_size, 0, false, {}};
  m->text = text;
  int found = 0;
  if (regex->anchored) {
    found = try_at(&mt, text);
  } else if (regex->first_byte != 0) {
    for (const char *s = text; !found && (s = std::strchr(s, regex->first_byte)) != nullptr; ++s)
      found = try_at(&mt, s);
  } else {
    const char *s = text;
    do {
      found = try_at(&mt, s);
    } while (!found && *s++ != '\0');
  }
  return found != 0;
}

RegexMatch *regex_exec(const Regex *regex, const char *text) {
  RegexMatch found{};
  if (!search(regex, text, &found)) return nullptr;
  auto *m = static_cast<RegexMatch *>(alloc_zeroed(sizeof(RegexMatch)));
  *m = found;
  return m;
}

int regex_matches(const Regex *regex, const char *text) {
  if (regex == nullptr) return 0;
  RegexMatch m{};
  return search(regex, text, &m) ? 1 : 0;
}
