/*
** Build-time generator of rewrite-rule tables: reads one rule file (UTF-8,
** format in data/rules/README) and writes its table as constant C++ data.
** Usage: gen_rules RULES OUT. Malformed rules stop it with "FILE:LINE: why".
** With the rules it writes their index: the rules grouped by the first
** byte of their target, and the automata of their contexts.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/gen/gen_support.h"

namespace {

enum TokKind { kString, kName, kPunct };

struct Tok {
  TokKind kind;
  std::string text; /* a string's bytes already in ISO-8859-14 */
};

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

/* The tokens of one line: quoted strings, names and the marks { } [ ] * + =;
** an unquoted '#' starts a comment. */
std::vector<Tok> lex(const std::string &file, int line, const std::string &s) {
  std::vector<Tok> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string utf8;
      ++i;
      for (;;) {
        if (i >= s.size()) gen::fail(file, line, "string not closed");
        if (s[i] == '"') break;
        if (s[i] == '\\') {
          if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\'))
            gen::fail(file, line, "a backslash in a string must be followed by \" or \\");
          ++i;
        }
        utf8 += s[i++];
      }
      ++i;
      std::string bytes = gen::latin14(file, line, utf8);
      if (bytes.find('\0') != std::string::npos) gen::fail(file, line, "NUL byte in a string");
      out.push_back({kString, bytes});
    } else if (std::string("{}[]*+=").find(c) != std::string::npos) {
      out.push_back({kPunct, std::string(1, c)});
      ++i;
    } else if (name_start(c)) {
      std::size_t j = i;
      while (j < s.size() && name_char(s[j])) ++j;
      out.push_back({kName, s.substr(i, j - i)});
      i = j;
    } else {
      gen::fail(file, line, std::string("unexpected character `") + c + "'");
    }
  }
  return out;
}

typedef std::vector<std::string> Item;
typedef std::vector<Item> Context;

struct Rule {
  Context left, right;
  std::string target, output;
  int line;
};

struct Parser {
  const std::string &file;
  int line;
  const std::vector<Tok> &toks;
  const std::map<std::string, Item> &classes;
  std::size_t at = 0;

  bool punct(const char *p) const { return at < toks.size() && toks[at].kind == kPunct && toks[at].text == p; }
  [[noreturn]] void fail(const std::string &why) const { gen::fail(file, line, why); }

  /* A string or a class name, appended to `alts`. */
  void alternative(Item *alts) {
    const Tok &t = toks[at++];
    if (t.kind == kString) {
      if (t.text.empty()) fail("empty alternative");
      alts->push_back(t.text);
    } else if (t.kind == kName) {
      auto it = classes.find(t.text);
      if (it == classes.end()) fail("unknown class `" + t.text + "'");
      alts->insert(alts->end(), it->second.begin(), it->second.end());
    } else {
      fail("expected a string or a class name, not `" + t.text + "'");
    }
  }

  /* Items up to the mark `stop`, which is consumed. */
  Context context(const char *stop) {
    Context ctx;
    bool after_operator = false;
    for (;;) {
      if (at >= toks.size()) fail(std::string("expected `") + stop + "'");
      if (punct(stop)) {
        ++at;
        return ctx;
      }
      if (punct("*") || punct("+")) {
        if (ctx.empty()) fail("`" + toks[at].text + "' with no item before it");
        if (after_operator) fail("`" + toks[at].text + "' after an operator");
        ctx.push_back({toks[at++].text});
        after_operator = true;
        continue;
      }
      Item alts;
      if (punct("{")) {
        ++at;
        while (!punct("}")) {
          if (at >= toks.size()) fail("expected `}'");
          alternative(&alts);
        }
        ++at;
        if (alts.empty()) fail("empty item {}");
      } else {
        alternative(&alts);
      }
      /* The engine reads such an item as an operator. */
      if (alts[0] == "*" || alts[0] == "+")
        fail("an item may not begin with the alternative \"" + alts[0] + "\"; put another first");
      ctx.push_back(alts);
      after_operator = false;
    }
  }

  std::string string(const char *what) {
    if (at >= toks.size() || toks[at].kind != kString) fail(std::string("expected ") + what + " as a string");
    return toks[at++].text;
  }

  Rule rule() {
    Rule r;
    r.line = line;
    r.left = context("[");
    r.target = string("the target");
    if (r.target.empty()) fail("empty target");
    if (!punct("]")) fail("expected `]' after the target");
    ++at;
    r.right = context("=");
    r.output = string("the output");
    if (at != toks.size()) fail("text after the output");
    return r;
  }
};

bool identifier(const std::string &s) {
  if (s.empty() || !name_start(s[0])) return false;
  for (char c : s)
    if (!name_char(c)) return false;
  return true;
}

/* Context automata.
**
** The engine needs to know, at a position, whether a rule's left context
** matches the input before it and its right context the input after it. All
** the distinct left contexts of a table are compiled into one DFA read
** forwards from the input's start: a state reached after input[0..p) tells,
** one bit per context, which contexts some suffix of input[0..p) belongs to
** (a DFA of "any bytes, then one of the contexts", each context's
** acceptance kept apart). The right contexts, their units and alternatives
** reversed, make a second DFA read backwards from the input's end: its
** state at q tells which contexts some prefix of input[q..n) belongs to.
** The NFA of the contexts is made by the usual construction; bytes the
** NFA cannot tell apart share a class; the subset construction runs on
** classes and the result is minimised (Moore). The empty context accepts
** the empty string, so every state has its bit. */

constexpr std::size_t kMaxDfaStates = 20000; /* beyond: the table keeps the sweeps */

struct Nfa {
  struct Edge {
    int to;
    unsigned char byte;
  };
  std::vector<std::vector<Edge>> edges;
  std::vector<std::vector<int>> eps;
  std::vector<int> accepts; /* per state: the context it accepts, or -1 */

  int add() {
    edges.emplace_back();
    eps.emplace_back();
    accepts.push_back(-1);
    return static_cast<int>(accepts.size()) - 1;
  }
  /* from --alt--> to, through fresh states. */
  void chain(int from, int to, const std::string &alt) {
    int at = from;
    for (std::size_t k = 0; k + 1 < alt.size(); ++k) {
      const int n = add();
      edges[at].push_back({n, static_cast<unsigned char>(alt[k])});
      at = n;
    }
    if (alt.empty())
      eps[at].push_back(to);
    else
      edges[at].push_back({to, static_cast<unsigned char>(alt.back())});
  }
};

struct Unit {
  Item alts;
  char op; /* 0, '*' or '+' */
};

/* A context's units in reading order; reversed (units and alternatives)
** when it is to be read backwards. */
std::vector<Unit> units_of(const Context &ctx, bool reversed) {
  std::vector<Unit> units;
  for (const Item &item : ctx) {
    if (item.size() == 1 && (item[0] == "*" || item[0] == "+") && !units.empty() && units.back().op == 0)
      units.back().op = item[0][0];
    else
      units.push_back({item, 0});
  }
  if (reversed) {
    std::reverse(units.begin(), units.end());
    for (Unit &u : units)
      for (std::string &alt : u.alts) std::reverse(alt.begin(), alt.end());
  }
  return units;
}

struct Dfa {
  unsigned char byte_class[256];
  int classes = 0;
  std::vector<std::vector<int>> next;              /* [state][class]; state 0 the start */
  std::vector<std::vector<std::uint64_t>> accepts; /* [state][word] */
};

/* The DFA of `contexts` (read backwards when `reversed`); false when it has
** more than kMaxDfaStates states before minimising. */
bool build_dfa(const std::vector<Context> &contexts, bool reversed, Dfa *dfa) {
  Nfa nfa;
  const int start = nfa.add();
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    int s = nfa.add();
    nfa.eps[start].push_back(s);
    for (const Unit &u : units_of(contexts[i], reversed)) {
      const int e = nfa.add();
      if (u.op == 0) {
        for (const std::string &alt : u.alts) nfa.chain(s, e, alt);
      } else {
        const int m = nfa.add();
        if (u.op == '*')
          nfa.eps[s].push_back(m);
        else
          for (const std::string &alt : u.alts) nfa.chain(s, m, alt);
        for (const std::string &alt : u.alts) nfa.chain(m, m, alt);
        nfa.eps[m].push_back(e);
      }
      s = e;
    }
    nfa.accepts[s] = static_cast<int>(i);
  }

  /* Byte classes: bytes labelling the same edges. */
  std::vector<std::vector<std::pair<int, int>>> labelled(256);
  for (std::size_t from = 0; from < nfa.edges.size(); ++from)
    for (const Nfa::Edge &e : nfa.edges[from]) labelled[e.byte].push_back({static_cast<int>(from), e.to});
  std::map<std::vector<std::pair<int, int>>, int> class_ids;
  std::vector<int> representative;
  for (int b = 0; b < 256; ++b) {
    std::sort(labelled[b].begin(), labelled[b].end());
    auto [it, fresh] = class_ids.emplace(labelled[b], static_cast<int>(class_ids.size()));
    if (fresh) representative.push_back(b);
    dfa->byte_class[b] = static_cast<unsigned char>(it->second);
  }
  dfa->classes = static_cast<int>(class_ids.size());

  /* A set of NFA states with every state its empty moves reach, sorted. */
  std::vector<unsigned> seen(nfa.accepts.size(), 0);
  unsigned stamp = 0;
  auto close = [&](std::vector<int> set) {
    ++stamp;
    for (int s : set) seen[s] = stamp;
    for (std::size_t k = 0; k < set.size(); ++k)
      for (int t : nfa.eps[set[k]])
        if (seen[t] != stamp) {
          seen[t] = stamp;
          set.push_back(t);
        }
    std::sort(set.begin(), set.end());
    return set;
  };
  /* Any bytes may come before a context: the start is in every state. */
  const std::vector<int> start_set = close({start});
  std::map<std::vector<int>, int> ids{{start_set, 0}};
  std::vector<std::vector<int>> sets{start_set};
  std::vector<std::vector<int>> next;
  for (std::size_t d = 0; d < sets.size(); ++d) {
    std::vector<int> row(static_cast<std::size_t>(dfa->classes));
    for (int c = 0; c < dfa->classes; ++c) {
      std::vector<int> moved = start_set;
      for (int s : sets[d])
        for (const Nfa::Edge &e : nfa.edges[s])
          if (e.byte == representative[c]) moved.push_back(e.to);
      moved = close(moved);
      moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
      auto [it, fresh] = ids.emplace(moved, static_cast<int>(sets.size()));
      if (fresh) {
        if (sets.size() >= kMaxDfaStates) return false;
        sets.push_back(moved);
      }
      row[c] = it->second;
    }
    next.push_back(row);
  }
  const std::size_t words = std::max<std::size_t>(1, (contexts.size() + 63) / 64);
  std::vector<std::vector<std::uint64_t>> accepts(sets.size(), std::vector<std::uint64_t>(words, 0));
  for (std::size_t d = 0; d < sets.size(); ++d)
    for (int s : sets[d])
      if (nfa.accepts[s] >= 0) accepts[d][nfa.accepts[s] / 64] |= std::uint64_t{1} << (nfa.accepts[s] % 64);

  /* Moore: states apart by their bits, then by where their classes lead,
  ** until no block splits. Blocks are numbered by their first state, so
  ** the start stays 0. */
  std::vector<int> block(sets.size());
  std::size_t blocks = 0;
  {
    std::map<std::vector<std::uint64_t>, int> by_bits;
    for (std::size_t d = 0; d < sets.size(); ++d)
      block[d] = by_bits.emplace(accepts[d], static_cast<int>(by_bits.size())).first->second;
    blocks = by_bits.size();
  }
  for (;;) {
    std::map<std::vector<int>, int> by_moves;
    std::vector<int> split(sets.size());
    for (std::size_t d = 0; d < sets.size(); ++d) {
      std::vector<int> key{block[d]};
      for (int t : next[d]) key.push_back(block[t]);
      split[d] = by_moves.emplace(key, static_cast<int>(by_moves.size())).first->second;
    }
    block = split;
    if (by_moves.size() == blocks) break;
    blocks = by_moves.size();
  }
  dfa->next.assign(blocks, {});
  dfa->accepts.assign(blocks, {});
  for (std::size_t d = 0; d < sets.size(); ++d) {
    const int b = block[d];
    if (!dfa->next[b].empty()) continue;
    for (int t : next[d]) dfa->next[b].push_back(block[t]);
    dfa->accepts[b] = accepts[d];
  }
  return true;
}

/* A DFA as the constant data of a RewriteDfa named `name`. */
std::string dfa_source(const std::string &name, const Dfa &dfa) {
  std::string s = "const unsigned char " + name + "_class[256] = {\n    ";
  for (int b = 0; b < 256; ++b) s += std::to_string(dfa.byte_class[b]) + (b % 32 == 31 ? ",\n    " : ", ");
  s += "};\nconst unsigned short " + name + "_next[] = {\n";
  for (const std::vector<int> &row : dfa.next) {
    s += "   ";
    for (int t : row) s += " " + std::to_string(t) + ",";
    s += "\n";
  }
  s += "};\nconst std::uint64_t " + name + "_accepts[] = {\n";
  for (const std::vector<std::uint64_t> &bits : dfa.accepts) {
    s += "   ";
    for (std::uint64_t w : bits) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " 0x%llxu,", static_cast<unsigned long long>(w));
      s += buf;
    }
    s += "\n";
  }
  return s + "};\n";
}

std::string dfa_fields(const std::string &name, const Dfa &dfa) {
  return "{" + name + "_class, " + name + "_next, " + name + "_accepts, " + std::to_string(dfa.classes) + ", " +
         std::to_string(dfa.accepts.empty() ? 0 : dfa.accepts[0].size()) + ", " + std::to_string(dfa.next.size()) +
         "}";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_rules RULES OUT\n");
    return 2;
  }
  const std::string file = argv[1];
  std::string table;
  long expected = -1; /* from an `expect N' line */
  std::map<std::string, Item> classes;
  std::vector<Rule> rules;
  for (const gen::Line &l : gen::read_lines(file)) {
    const std::vector<Tok> toks = lex(file, l.number, l.text);
    if (toks.empty()) continue;
    if (toks[0].kind == kName && toks[0].text == "table") {
      if (toks.size() != 2 || toks[1].kind != kName) gen::fail(file, l.number, "expected `table NAME'");
      if (!table.empty()) gen::fail(file, l.number, "a second table line");
      if (!rules.empty()) gen::fail(file, l.number, "the table line must come before the rules");
      table = toks[1].text;
    } else if (toks[0].kind == kName && toks[0].text == "expect") {
      /* The table's rule count as its design states it: reported, never
      ** enforced, so a deliberate difference builds and shows. */
      char *end = nullptr;
      const std::string n = toks.size() == 2 && toks[1].kind == kString ? toks[1].text : "";
      expected = n.empty() ? -1 : std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || expected < 0) gen::fail(file, l.number, "expected `expect \"COUNT\"'");
    } else if (toks[0].kind == kName && toks[0].text == "class") {
      if (toks.size() < 3 || toks[1].kind != kName) gen::fail(file, l.number, "expected `class NAME ALTERNATIVE...'");
      const std::string &name = toks[1].text;
      if (name == "table" || name == "class" || name == "expect") gen::fail(file, l.number, "`" + name + "' cannot name a class");
      if (classes.count(name)) gen::fail(file, l.number, "class `" + name + "' defined twice");
      Parser p{file, l.number, toks, classes, 2};
      Item alts;
      while (p.at < toks.size()) p.alternative(&alts);
      classes[name] = alts;
    } else {
      Parser p{file, l.number, toks, classes, 0};
      rules.push_back(p.rule());
    }
  }
  if (table.empty() || !identifier(table)) gen::fail(file, 0, "no `table NAME' line");
  if (expected >= 0) {
    if (static_cast<long>(rules.size()) == expected)
      std::printf("%s: %zu rules, as expected\n", file.c_str(), rules.size());
    else
      std::printf("%s: note: %zu rules, %ld expected\n", file.c_str(), rules.size(), expected);
  }

  /* Each distinct item and context once, with the lengths of the
  ** alternatives (nN, per item) and of the contexts' items (lN). */
  std::map<Item, int> item_ids;
  std::map<std::vector<int>, int> context_ids;
  std::string items_src, contexts_src;
  auto context_name = [&](const Context &ctx) {
    std::vector<int> ids;
    for (const Item &item : ctx) {
      auto [it, fresh] = item_ids.emplace(item, static_cast<int>(item_ids.size()));
      if (fresh) {
        const std::string id = std::to_string(it->second);
        items_src += "const char *const i" + id + "[] = {";
        for (const std::string &alt : item) items_src += gen::cxx_literal(alt) + ", ";
        items_src += "nullptr};\nconst unsigned short n" + id + "[] = {";
        for (const std::string &alt : item) {
          if (alt.size() > 65535) gen::fail(file, 0, "an alternative longer than 65535 bytes");
          items_src += std::to_string(alt.size()) + ", ";
        }
        items_src += "0};\n";
      }
      ids.push_back(it->second);
    }
    auto [it, fresh] = context_ids.emplace(ids, static_cast<int>(context_ids.size()));
    if (fresh) {
      const std::string id = std::to_string(it->second);
      contexts_src += "const RewriteItem c" + id + "[] = {";
      for (int i : ids) contexts_src += "i" + std::to_string(i) + ", ";
      contexts_src += "nullptr};\nconst unsigned short *const l" + id + "[] = {";
      for (int i : ids) contexts_src += "n" + std::to_string(i) + ", ";
      contexts_src += "nullptr};\n";
    }
    return std::to_string(it->second);
  };
  auto longest = [](const Context &ctx) {
    std::size_t n = 0;
    for (const Item &item : ctx)
      for (const std::string &alt : item) n = std::max(n, alt.size());
    return std::to_string(n);
  };
  std::string rules_src, facts_src;
  std::vector<std::vector<int>> by_byte(256);
  for (std::size_t k = 0; k < rules.size(); ++k) {
    const Rule &r = rules[k];
    std::string left = context_name(r.left), right = context_name(r.right);
    char label[32];
    std::snprintf(label, sizeof label, "/* %4d */ ", r.line);
    rules_src += std::string("    ") + label + "{c" + left + ", " + gen::cxx_literal(r.target) + ", c" + right +
                 ", " + gen::cxx_literal(r.output) + "},\n";
    if (r.target.size() > 65535) gen::fail(file, r.line, "a target longer than 65535 bytes");
    facts_src += "    {" + std::to_string(r.target.size()) + ", " + longest(r.left) + ", " + longest(r.right) + ", l" +
                 left + ", l" + right + "},\n";
    by_byte[static_cast<unsigned char>(r.target[0])].push_back(static_cast<int>(k));
  }
  if (rules.size() > 65535) gen::fail(file, 0, "more than 65535 rules");
  std::string first_src = "    ", order_src = "    ";
  std::size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    first_src += std::to_string(at) + ", ";
    for (int k : by_byte[b]) order_src += std::to_string(k) + ", ";
    at += by_byte[b].size();
    if (b % 16 == 15) first_src += "\n    ";
  }
  first_src += std::to_string(at) + "\n";
  if (rules.empty()) order_src += "0";

  /* The automata: each distinct left and right context numbered in order
  ** of first use. */
  std::map<Context, int> left_ids, right_ids;
  std::vector<Context> lefts, rights;
  for (const Rule &r : rules) {
    if (left_ids.emplace(r.left, static_cast<int>(lefts.size())).second) lefts.push_back(r.left);
    if (right_ids.emplace(r.right, static_cast<int>(rights.size())).second) rights.push_back(r.right);
  }
  /* Each first byte's distinct targets in order of first use, each with
  ** its rules in table order. */
  std::string candidates_src, targets_src, target_first_src = "    ";
  std::size_t targets = 0, candidates = 0;
  for (int b = 0; b < 256; ++b) {
    target_first_src += std::to_string(targets) + (b % 16 == 15 ? ",\n    " : ", ");
    std::vector<std::string> seen;
    for (int k : by_byte[b]) {
      const std::string &target = rules[static_cast<std::size_t>(k)].target;
      if (std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
      seen.push_back(target);
      targets_src += "    {" + gen::cxx_literal(target) + ", " + std::to_string(target.size()) + ", " +
                     std::to_string(candidates) + "},\n";
      for (int n : by_byte[b]) {
        const Rule &r = rules[static_cast<std::size_t>(n)];
        if (r.target != target) continue;
        if (r.output.size() > 65535) gen::fail(file, r.line, "an output longer than 65535 bytes");
        candidates_src += "    {" + gen::cxx_literal(r.output) + ", " + std::to_string(r.output.size()) + ", " +
                          std::to_string(r.target.size()) + ", " + std::to_string(n) + ", " +
                          std::to_string(left_ids[r.left]) + ", " + std::to_string(right_ids[r.right]) + "},\n";
        ++candidates;
      }
    }
    targets += seen.size();
  }
  target_first_src += std::to_string(targets) + "\n";
  targets_src += "    {\"\", 0, " + std::to_string(candidates) + "},\n";
  if (rules.empty()) candidates_src = "    {\"\", 0, 0, 0, 0, 0},\n";
  Dfa left_dfa, right_dfa;
  const bool automata = build_dfa(lefts, false, &left_dfa) && build_dfa(rights, true, &right_dfa);
  std::string automata_src;
  if (automata) {
    automata_src = "/* " + std::to_string(lefts.size()) + " left contexts, " + std::to_string(left_dfa.next.size()) +
                   " states. */\n" + dfa_source("left", left_dfa) + "/* " + std::to_string(rights.size()) +
                   " right contexts, " + std::to_string(right_dfa.next.size()) + " states. */\n" +
                   dfa_source("right", right_dfa) + "const unsigned short target_first[257] = {\n" +
                   target_first_src + "};\n/* Each target, its length and its first candidate. */\n" +
                   "const RewriteTarget targets[] = {\n" + targets_src +
                   "};\n/* Output, its length, target length, rule, left and right context. */\n" +
                   "const RewriteCandidate candidates[] = {\n" + candidates_src +
                   "};\nconst RewriteAutomata automata = {" + dfa_fields("left", left_dfa) + ", " +
                   dfa_fields("right", right_dfa) + ", target_first, targets, candidates};\n";
  } else {
    std::printf("%s: note: a context automaton would have more than %zu states; contexts are tested by sweeps\n",
                file.c_str(), kMaxDfaStates);
  }

  std::string out = "// Generated by gen_rules from " + file + "; do not edit.\n";
  out += "#include <cstdint>\n\n#include \"core/rewrite.h\"\n\nnamespace {\n\n" + items_src + "\n" + contexts_src + "\n";
  out += "const RewriteRuleFacts facts[] = {\n" + facts_src + "    {0, 0, 0, nullptr, nullptr},\n};\n";
  out += "const unsigned short first[257] = {\n" + first_src + "};\n";
  out += "const unsigned short order[] = {\n" + order_src + "\n};\n\n" + automata_src + "\n}  // namespace\n\n";
  out += "/* " + std::to_string(rules.size()) + " rules and the closing rule; each labelled with its line. */\n";
  out += "extern const RewriteRule " + table + "[] = {\n" + rules_src + "    {nullptr, nullptr, nullptr, nullptr},\n};\n";
  if (automata) {
    out += "/* The same rules grouped by their target's first byte, with their context automata. */\n";
    out += "extern const RewriteIndex " + table + "_index = {" + table + ", facts, first, order, &automata};\n";
  } else {
    out += "/* The same rules grouped by their target's first byte. No context automata: one would have more\n"
           "** than " + std::to_string(kMaxDfaStates) + " states, so contexts are tested by sweeps. */\n";
    out += "extern const RewriteIndex " + table + "_index = {" + table + ", facts, first, order, nullptr};\n";
  }

  return gen::write_output(argv[2], out);
}
