/*
** Build-time compiler of the pattern catalogue: reads data/patterns.txt and
** writes a C++ file with every pattern's node program and Regex constant.
** Usage: gen_patterns DATA_FILE OUTPUT_CPP. Malformed data stops the build.
*/
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/regex.h"
#include "tools/gen/gen_support.h"

namespace {

/* What a compiled piece can do, as the compiler tracks it. */
enum {
  // With no flag set nothing is promised: the piece may match the empty string and cannot be the
  // operand of a star or plus node. Flags travel upwards from atom() through piece() and branch()
  // to reg().
  WORST = 0,
  HASWIDTH = 1, /* never matches the empty string */
  SIMPLE = 2,   /* one node that matches one byte: star and plus may take it */
  SPSTART = 4   /* starts with a star or plus */
};

bool is_repeat(char c) { return c == '*' || c == '+' || c == '?'; }

/* Bytes that end a run of literal bytes. */
bool is_meta(char c) {
  // ']' and '}' are absent, so outside a set they are ordinary literals. Each byte listed here
  // needs its own case in atom(), whose default case counts on finding at least one literal byte.
  static const std::string meta = "^$.[()|?+*\\{";
  return meta.find(c) != std::string::npos;
}

/* The bytes of a [...] body, or of a set line: ranges a-z, '-' first or
** last taken literally, ']' first taken literally (bodies only). */
std::string expand_set(const std::string &body, std::string *error) {
  // The low end of a range is already in `out` when its '-' is reached, so only the bytes after it
  // are added. For "a-e" the 'a' is copied first, then the range adds 'b' to 'e' and skips past
  // the 'e'.
  std::string out;
  std::size_t i = 0;
  if (i < body.size() && (body[i] == ']' || body[i] == '-')) out += body[i++];
  while (i < body.size()) {
    if (body[i] == '-' && i + 1 < body.size() && !out.empty()) {
      unsigned from = static_cast<unsigned char>(body[i - 1]) + 1;
      unsigned to = static_cast<unsigned char>(body[i + 1]);
      // `from` is one past the low end, hence the + 1: "a-a" gives from = 'b', to = 'a', which
      // passes and adds nothing, while "b-a" gives from = 'c' and is refused.
      if (from > to + 1) {
        *error = "invalid range " + body.substr(i - 1, 3);
        return out;
      }
      // The counter is wider than a byte, so a range that ends at 255 still terminates.
      for (unsigned c = from; c <= to; ++c) out += static_cast<char>(c);
      i += 2;
    } else {
      out += body[i++];
    }
  }
  return out;
}

/* One pattern's compiler: recursive descent over the text, writing nodes
** and linking them as the matcher expects. */
struct Compiler {
  std::string file;
  int line;
  std::string name;
  // Not owned: points at the caller's map, which must outlive the compiler.
  const std::map<std::string, std::string> *sets;
  std::string src; /* ISO-8859-14 */
  // The next unread byte of src. peek() does not check it, so more() must hold first.
  std::size_t pos = 0;
  // The magic byte takes offset 0, so the first node is at offset 1.
  std::vector<std::uint8_t> code{REGEX_MAGIC};
  // The number the next group gets, counted in the order of the opening brackets.
  int groups = 1;

  [[noreturn]] void error(const std::string &why) { gen::fail(file, line, name + ": " + why); }

  bool more() const { return pos < src.size(); }
  char peek() const { return src[pos]; }

  // Appends a node header, the kind and a two-byte link, and returns its offset. The link starts
  // as 0, meaning no successor yet; tail() fills it in later.
  int node(int kind) {
    int at = static_cast<int>(code.size());
    code.push_back(static_cast<std::uint8_t>(kind));
    code.push_back(0);
    code.push_back(0);
    return at;
  }
  void byte(char c) { code.push_back(static_cast<std::uint8_t>(c)); }

  /* Moves the code from `at` on by one node header and puts `kind` there. */
  void insert(int kind, int at) {
    // Links are distances, so those inside the moved code stay right. A link from before `at` to
    // behind it would not, so this is called only on the newest atom, before branch() links
    // anything past it.
    std::uint8_t header[REGEX_NODE_HEADER] = {static_cast<std::uint8_t>(kind), 0, 0};
    code.insert(code.begin() + at, header, header + REGEX_NODE_HEADER);
  }

  // Follows a link, high byte first; -1 means the chain ends here. Distances are stored positive,
  // and the node's kind gives the direction: back nodes lead to lower offsets, the others to
  // higher ones.
  int next(int p) const {
    int d = (code[p + 1] << 8) | code[p + 2];
    if (d == 0) return -1;
    return code[p] == REGEX_BACK ? p - d : p + d;
  }

  /* Links the last node of the chain from p to `to`. */
  void tail(int p, int to) {
    // Because the last node is found by following links, callers build a chain simply by calling
    // this again with the same head. The chain must still have an open end, or the walk would not
    // stop.
    int scan = p;
    for (int t; (t = next(scan)) >= 0;) scan = t;
    int d = code[scan] == REGEX_BACK ? scan - to : to - scan;
    if (d <= 0 || d > 0xFFFF) error("program longer than 65535 bytes");
    code[scan + 1] = static_cast<std::uint8_t>(d >> 8);
    code[scan + 2] = static_cast<std::uint8_t>(d & 0xFF);
  }

  /* tail() on the alternative of a branch; nothing for other nodes. */
  void optail(int p, int to) {
    // A branch's own link leads to the next alternative; its operand starts right behind the
    // header, and it is that second chain which is extended here.
    if (p >= 0 && code[p] == REGEX_BRANCH) tail(p + REGEX_NODE_HEADER, to);
  }

  /* Alternatives, as a whole pattern (paren 0) or a group. */
  int reg(bool paren, int *flags) {
    *flags = HASWIDTH;
    int ret = -1, group = 0;
    if (paren) {
      // Checked before the number is used, since it is added to REGEX_OPEN and REGEX_CLOSE to form
      // the node kind and must stay below REGEX_SLOTS.
      if (groups >= REGEX_SLOTS) error("more than 9 groups");
      group = groups++;
      ret = node(REGEX_OPEN + group);
    }
    for (;;) {
      int f;
      int br = branch(&f);
      // Chains the alternatives: the open node, if there is one, to the first branch, and each
      // branch to the next.
      if (ret >= 0) tail(ret, br);
      else ret = br;
      // The whole has width only if every alternative has, so one that can be empty clears the
      // flag for good.
      if (!(f & HASWIDTH)) *flags &= ~HASWIDTH;
      *flags |= f & SPSTART;
      if (!more() || peek() != '|') break;
      ++pos;
    }
    int ender = node(paren ? REGEX_CLOSE + group : REGEX_END);
    tail(ret, ender);
    // Makes every alternative continue at the common end. For "a|b" the branches are at 1 and 9,
    // their literals at 4 and 12 and the end node at 17: the links are 1 to 9, 9 to 17, and from
    // both literals to 17. The open and end nodes on this walk are left alone by optail().
    for (int br = ret; br >= 0; br = next(br)) optail(br, ender);
    if (paren) {
      if (!more() || peek() != ')') error("unmatched (");
      ++pos;
    } else if (more()) {
      error(peek() == ')' ? "unmatched )" : "junk at the end");
    }
    return ret;
  }

  /* One alternative: a branch node and its chain of pieces. */
  int branch(int *flags) {
    *flags = WORST;
    int ret = node(REGEX_BRANCH), chain = -1;
    while (more() && peek() != '|' && peek() != ')') {
      int f;
      int latest = piece(&f);
      *flags |= f & HASWIDTH;
      // Only the first piece decides how the alternative starts, whereas any one piece with width
      // gives the whole alternative width.
      if (chain < 0) *flags |= f & SPSTART;
      else tail(chain, latest);
      chain = latest;
    }
    // An empty alternative, as in "(a|)", still needs an operand behind its branch header.
    if (chain < 0) node(REGEX_NOTHING);
    return ret;
  }

  /* An atom and its repetition: star and plus nodes only on simple atoms,
  ** everything else through branch, back and nothing nodes. */
  int piece(int *flags) {
    int f;
    int ret = atom(&f);
    if (!more() || !is_repeat(peek())) {
      *flags = f;
      return ret;
    }
    char op = peek();
    // An operand that can match nothing would let the loop come round again without using up
    // input. '?' does not loop, so it may follow such an atom.
    if (!(f & HASWIDTH) && op != '?') error("* or + on something that can be empty");
    *flags = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (op == '*' && (f & SIMPLE)) {
      insert(REGEX_STAR, ret);
    } else if (op == '*') { /* x* as (x&|), & looping back to the branch */
      // The inserted branch pushes x on by one header, so x is now the branch's operand. The back
      // node must be at the end of x's chain before the second optail() can reach it and point it
      // at the branch. The closing nothing node is where both the loop's exit and the next piece
      // join.
      insert(REGEX_BRANCH, ret);
      optail(ret, node(REGEX_BACK));
      optail(ret, ret);
      tail(ret, node(REGEX_BRANCH));
      tail(ret, node(REGEX_NOTHING));
    } else if (op == '+' && (f & SIMPLE)) {
      insert(REGEX_PLUS, ret);
    } else if (op == '+') { /* x+ as x(&|), & looping back to x */
      // The back node has to be created straight after `loop`, because a branch's operand is
      // whatever follows its header. x itself stays where it is, so it is matched once before the
      // choice to repeat.
      int loop = node(REGEX_BRANCH);
      tail(ret, loop);
      tail(node(REGEX_BACK), ret);
      tail(loop, node(REGEX_BRANCH));
      tail(ret, node(REGEX_NOTHING));
    } else { /* x? as (x|) */
      // For "a?" at offset 4 the literal moves to 7, the second branch lands at 12 and the nothing
      // node at 15. The links are 4 to 12, 12 to 15 and 7 to 15, so both ways meet at 15.
      insert(REGEX_BRANCH, ret);
      tail(ret, node(REGEX_BRANCH));
      int empty = node(REGEX_NOTHING);
      tail(ret, empty);
      optail(ret, empty);
    }
    ++pos;
    // A second operator would otherwise reach atom() and be reported as following nothing.
    if (more() && is_repeat(peek())) error("nested * + or ?");
    return ret;
  }

  int set_node(int kind, const std::string &bytes) {
    if (bytes.empty()) error("empty set");
    int ret = node(kind);
    for (char c : bytes) byte(c);
    // The zero byte ends the list, which is why NUL is refused both in patterns and in named sets.
    byte('\0');
    return ret;
  }

  int atom(int *flags) {
    *flags = WORST;
    char c = src[pos++];
    switch (c) {
      case '^': return node(REGEX_BOL);
      case '$': return node(REGEX_EOL);
      case '.': *flags |= HASWIDTH | SIMPLE; return node(REGEX_ANY);
      case '[': {
        int kind = REGEX_ANYOF;
        if (more() && peek() == '^') {
          kind = REGEX_ANYBUT;
          ++pos;
        }
        /* A ']' first is a member, not the end. */
        std::size_t close = src.find(']', pos + (more() && peek() == ']' ? 1 : 0));
        if (close == std::string::npos) error("unmatched [");
        std::string why;
        std::string bytes = expand_set(src.substr(pos, close - pos), &why);
        if (!why.empty()) error(why);
        pos = close + 1;
        *flags |= HASWIDTH | SIMPLE;
        return set_node(kind, bytes);
      }
      case '{': {
        std::size_t close = src.find('}', pos);
        if (close == std::string::npos) error("unmatched {");
        std::string set = src.substr(pos, close - pos);
        auto it = sets->find(set);
        // Patterns are compiled as their lines are read, so a set must be defined above the
        // patterns that use it.
        if (it == sets->end()) error("unknown set {" + set + "}");
        pos = close + 1;
        *flags |= HASWIDTH | SIMPLE;
        return set_node(REGEX_ANYOF, it->second);
      }
      case '(': {
        int f;
        // Recurses for the group's body, which also consumes the ')'. SIMPLE is never passed on,
        // so even "(a)*" is built from branch and back nodes.
        int ret = reg(true, &f);
        *flags |= f & (HASWIDTH | SPSTART);
        return ret;
      }
      case '|':
      case ')': error("unexpected " + std::string(1, c));
      case '?':
      case '+':
      case '*': error(std::string(1, c) + " follows nothing");
      case '\\': {
        if (!more()) error("\\ at the end");
        char e = src[pos++];
        // The word tests match a position, not a byte, so they get no width and a star or plus on
        // them is refused. Any other escaped byte becomes a literal of its own.
        if (e == '<') return node(REGEX_WORDA);
        if (e == '>') return node(REGEX_WORDZ);
        *flags |= HASWIDTH | SIMPLE;
        int ret = node(REGEX_EXACTLY);
        byte(e);
        byte('\0');
        return ret;
      }
      default: {
        // Steps back so that the run includes the byte already read. In "ab+c" the run "ab" is cut
        // to "a", the next call returns "b" as a simple atom for the plus, and "c" follows as a
        // third atom.
        --pos;
        std::size_t len = 0;
        while (pos + len < src.size() && !is_meta(src[pos + len])) ++len;
        /* A repeat applies to the last byte only. */
        if (len > 1 && pos + len < src.size() && is_repeat(src[pos + len])) --len;
        *flags |= HASWIDTH;
        if (len == 1) *flags |= SIMPLE;
        int ret = node(REGEX_EXACTLY);
        for (std::size_t i = 0; i < len; ++i) byte(src[pos + i]);
        byte('\0');
        pos += len;
        return ret;
      }
    }
  }
};

struct Pattern {
  std::string name;
  std::string utf8;   /* as written */
  std::string source; /* ISO-8859-14 */
  std::vector<std::uint8_t> code;
  // 0 when there is no such hint; a real literal never starts with NUL, so the two cannot be
  // confused.
  int first_byte;
  int anchored;
};

Pattern compile(const std::string &file, int line, const std::string &name, const std::string &utf8,
                const std::map<std::string, std::string> &sets) {
  Compiler c;
  c.file = file;
  c.line = line;
  c.name = name;
  c.sets = &sets;
  c.src = gen::latin14(file, line, utf8);
  // Literals and sets are stored with a closing zero byte, so a NUL inside one would cut it short.
  if (c.src.find('\0') != std::string::npos) c.error("NUL byte in the pattern");
  int flags;
  c.reg(false, &flags);
  // tail() limits the length of single links only; a program made of many short links has to be
  // measured as a whole.
  if (c.code.size() > 0xFFFF) c.error("program longer than 65535 bytes");
  /* One top-level alternative starting with ^ makes the one try at the
  ** start; a single literal there gives the first-byte hint instead. */
  Pattern p{name, utf8, c.src, c.code, 0, 0};
  int scan = 1;
  // The first branch, at offset 1, links straight to the end node only if there is no second
  // alternative. In "^ab$" the branch at 1 leads to the end node at 16, and its operand at 4 is
  // the bol node, which sets `anchored`.
  if (c.code[c.next(scan)] == REGEX_END) {
    scan += REGEX_NODE_HEADER;
    if (c.code[scan] == REGEX_EXACTLY) p.first_byte = c.code[scan + REGEX_NODE_HEADER];
    else if (c.code[scan] == REGEX_BOL) p.anchored = 1;
  }
  std::size_t n = c.src.size();
  bool ends_with_eol = n >= 2 && c.src[n - 1] == '$' && c.src[n - 2] != '\\';
  if (!p.anchored || !ends_with_eol) c.error("a pattern must test the whole text: ^ first, $ last, one alternative at the top");
  return p;
}

std::string hex(unsigned b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x,", b);
  return buf;
}

const char *kind_name(int k) {
  // Indexed by node kind, so the order must follow the REGEX_ constants up to REGEX_WORDZ. Open
  // and close kinds carry their group number, which starts at 1.
  static const char *const names[] = {"end", "bol", "eol", "any", "anyof", "anybut", "branch",
                                      "back", "exactly", "nothing", "star", "plus", "worda", "wordz"};
  if (k >= 0 && k <= REGEX_WORDZ) return names[k];
  if (k > REGEX_OPEN && k < REGEX_OPEN + REGEX_SLOTS) return "open";
  if (k > REGEX_CLOSE && k < REGEX_CLOSE + REGEX_SLOTS) return "close";
  return "?";
}

/* One node (and a star's or plus's operand node) per line, with its target. */
std::size_t dump_node(const std::vector<std::uint8_t> &code, std::size_t at, const char *indent, std::string *out) {
  int k = code[at];
  int d = (code[at + 1] << 8) | code[at + 2];
  char head[96];
  // Turns the stored distance into an absolute offset for the comment, in the same way as
  // Compiler::next().
  int target = d == 0 ? 0 : (k == REGEX_BACK ? static_cast<int>(at) - d : static_cast<int>(at) + d);
  std::snprintf(head, sizeof head, "    /* %5zu */ %s0x%02x, 0x%02x, 0x%02x,  // %s", at, indent, code[at], code[at + 1],
                code[at + 2], kind_name(k));
  *out += head;
  if (k > REGEX_OPEN && k < REGEX_OPEN + REGEX_SLOTS) *out += " " + std::to_string(k - REGEX_OPEN);
  if (k > REGEX_CLOSE && k < REGEX_CLOSE + REGEX_SLOTS) *out += " " + std::to_string(k - REGEX_CLOSE);
  if (d != 0) *out += " -> " + std::to_string(target);
  std::size_t pos = at + REGEX_NODE_HEADER;
  if (k == REGEX_EXACTLY || k == REGEX_ANYOF || k == REGEX_ANYBUT) {
    // Reads up to the closing zero byte; `end` then steps over that byte too, so that it is
    // written out with the rest.
    std::string s(reinterpret_cast<const char *>(&code[pos]));
    *out += " " + gen::cxx_literal(s) + "\n";
    std::size_t end = pos + s.size() + 1;
    for (std::size_t i = pos; i < end; i += 12) {
      *out += "               ";
      *out += indent;
      for (std::size_t j = i; j < end && j < i + 12; ++j) *out += hex(code[j]) + (j + 1 < end && j + 1 < i + 12 ? " " : "");
      *out += "\n";
    }
    return end;
  }
  *out += "\n";
  // The operand sits right behind the star or plus header and is printed indented. Its return
  // value is the offset after both nodes, where the caller goes on.
  if (k == REGEX_STAR || k == REGEX_PLUS) return dump_node(code, pos, "  ", out);
  return pos;
}

std::string emit(const std::string &data_file, const std::vector<Pattern> &pats, const std::vector<std::string> &tree) {
  std::string out;
  out += "/*\n** The pattern catalogue's node programs, generated by tools/gen/gen_patterns.cpp\n";
  // Without a '/' rfind() gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  out += "** from " + data_file.substr(data_file.rfind('/') + 1) + ": edit that file, not this one.\n*/\n";
  out += "#include <cstdint>\n\n#include \"text/patterns.h\"\n\nnamespace {\n\n";
  for (const Pattern &p : pats) {
    out += "// " + p.name + "  " + p.utf8 + "\n";
    out += "constexpr std::uint8_t prog_" + p.name + "[" + std::to_string(p.code.size()) + "] = {\n";
    // The byte is spelled out here rather than taken from the program, so this text and
    // REGEX_MAGIC have to change together.
    out += "    /*     0 */ 0x9c,  // magic\n";
    // Nodes lie end to end, so going on from each returned offset covers the program exactly once.
    for (std::size_t at = 1; at < p.code.size();) at = dump_node(p.code, at, "", &out);
    out += "};\n\n";
  }
  out += "}  // namespace\n\n";
  for (const Pattern &p : pats)
    out += "const Regex " + p.name + " = {" + std::to_string(p.first_byte) + ", " + std::to_string(p.anchored) +
           ", nullptr, 0, " + std::to_string(p.code.size()) + ", prog_" + p.name + "};\n";
  // A pattern added to the data but not to the header, or the reverse, then stops the compilation
  // of the generated file.
  out += "\nstatic_assert(" + std::to_string(pats.size()) + " == PATTERN_COUNT, \"data file and header disagree\");\n";
  out += "const PatternEntry pattern_catalogue[PATTERN_COUNT] = {\n";
  for (const Pattern &p : pats)
    out += "    {\"" + p.name + "\", " + gen::cxx_literal(p.source) + ", &" + p.name + "},\n";
  out += "};\n\n";
  out += "static_assert(" + std::to_string(tree.size()) + " == CART_PATTERN_COUNT, \"data file and header disagree\");\n";
  out += "const Regex *const cart_patterns[CART_PATTERN_COUNT] = {\n";
  for (std::size_t i = 0; i < tree.size(); ++i) out += "    &" + tree[i] + ",  // " + std::to_string(i) + "\n";
  out += "};\n";
  return out;
}

// Pattern names are pasted into the output as C++ identifiers, and a set name must not hold the
// '}' that ends its use in a pattern.
bool identifier(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return !(s[0] >= '0' && s[0] <= '9');
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_patterns DATA_FILE OUTPUT_CPP\n");
    return 2;
  }
  const std::string file = argv[1];
  std::map<std::string, std::string> sets;
  std::vector<Pattern> pats;
  std::map<std::string, bool> names;
  std::vector<std::string> tree;
  // One pass in file order: a set must come before the patterns that name it, and a pattern before
  // the tree lines that refer to it.
  for (const gen::Line &ln : gen::read_lines(file)) {
    std::vector<std::string> f = gen::fields(ln.text);
    if (f[0] == "set") {
      if (f.size() != 4) gen::fail(file, ln.number, "set line: set NAME COUNT BYTES");
      if (!identifier(f[1])) gen::fail(file, ln.number, "bad set name " + f[1]);
      if (sets.count(f[1])) gen::fail(file, ln.number, "set " + f[1] + " defined twice");
      char *end = nullptr;
      long count = std::strtol(f[2].c_str(), &end, 10);
      // Text after the digits leaves `end` short of the terminator, so "10x" is refused, as are
      // zero and negative counts.
      if (*end != '\0' || count <= 0) gen::fail(file, ln.number, "bad byte count " + f[2]);
      std::string why;
      std::string bytes = expand_set(gen::latin14(file, ln.number, f[3]), &why);
      if (!why.empty()) gen::fail(file, ln.number, why);
      bool seen[256] = {};
      for (unsigned char b : bytes) {
        if (b == 0) gen::fail(file, ln.number, "NUL byte in set " + f[1]);
        if (seen[b]) gen::fail(file, ln.number, "set " + f[1] + " holds byte " + std::to_string(b) + " twice");
        seen[b] = true;
      }
      // The stated count is a cross-check on the expanded bytes: "0-9" must be declared with 10.
      if (static_cast<long>(bytes.size()) != count)
        gen::fail(file, ln.number,
                  "set " + f[1] + " has " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(count));
      sets[f[1]] = bytes;
    } else if (f[0] == "tree") {
      if (f.size() != 3) gen::fail(file, ln.number, "tree line: tree NUMBER pat_NAME");
      // Compared as text, so "01" is refused as well as a gap or a repeat; the number is always
      // the entry's index in `tree`.
      if (f[1] != std::to_string(tree.size()))
        gen::fail(file, ln.number, "tree entries are numbered from 0 in order; expected " + std::to_string(tree.size()));
      if (!names.count(f[2])) gen::fail(file, ln.number, "unknown pattern " + f[2]);
      tree.push_back(f[2]);
    } else if (f[0].rfind("pat_", 0) == 0) {
      if (!identifier(f[0])) gen::fail(file, ln.number, "bad pattern name " + f[0]);
      if (f.size() < 2) gen::fail(file, ln.number, f[0] + ": no pattern");
      if (names.count(f[0])) gen::fail(file, ln.number, "pattern " + f[0] + " defined twice");
      // The pattern is cut from the raw line instead of taken from the fields, so blanks inside it
      // survive.
      std::size_t at = ln.text.find(f[0]) + f[0].size();
      at = ln.text.find_first_not_of(" \t", at);
      pats.push_back(compile(file, ln.number, f[0], ln.text.substr(at), sets));
      names[f[0]] = true;
    } else {
      gen::fail(file, ln.number, "expected set, pat_NAME or tree, not " + f[0]);
    }
  }
  if (pats.empty()) gen::fail(file, 0, "no patterns");
  // The whole text is built before any file is opened, so bad data leaves an existing output
  // untouched.
  std::string text = emit(file, pats, tree);
  const std::string out_path = argv[2];
  // Written beside the target and renamed at the end, so a failed write does not leave a partial
  // file under the real name.
  const std::string tmp = out_path + ".tmp";
  std::FILE *out = std::fopen(tmp.c_str(), "wb");
  if (out == nullptr) gen::fail(out_path, 0, "cannot write");
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered bytes may only reach the disk on closing, so that result counts too. fclose() stands
  // first in the condition so that it runs even after a short write.
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), out_path.c_str()) != 0) gen::fail(out_path, 0, "cannot write");
  return 0;
}
