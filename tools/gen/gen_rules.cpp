/*
** Build-time generator of rewrite-rule tables: reads one rule file (UTF-8,
** format in data/rules/README) and writes its table as constant C++ data.
** Usage: gen_rules RULES OUT. Malformed rules stop it with "FILE:LINE: why".
*/
#include <algorithm>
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

  std::string out = "// Generated by gen_rules from " + file + "; do not edit.\n";
  out += "#include \"core/rewrite.h\"\n\nnamespace {\n\n" + items_src + "\n" + contexts_src + "\n";
  out += "const RewriteRuleFacts facts[] = {\n" + facts_src + "    {0, 0, 0, nullptr, nullptr},\n};\n";
  out += "const unsigned short first[257] = {\n" + first_src + "};\n";
  out += "const unsigned short order[] = {\n" + order_src + "\n};\n\n}  // namespace\n\n";
  out += "/* " + std::to_string(rules.size()) + " rules and the closing rule; each labelled with its line. */\n";
  out += "extern const RewriteRule " + table + "[] = {\n" + rules_src + "    {nullptr, nullptr, nullptr, nullptr},\n};\n";
  out += "/* The same rules grouped by their target's first byte. */\n";
  out += "extern const RewriteIndex " + table + "_index = {" + table + ", facts, first, order};\n";

  return gen::write_output(argv[2], out);
}
