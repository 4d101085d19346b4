/*
** Build-time generator of the compact duration tables: reads
** data/durations.txt (statistics and tree, format in its header) and
** writes the statistics records, the 64-byte string pool and the 4-byte
** nodes as constant C++ data, with every pool string read once (the parsed
** path of a question, the number of a value) and the statistics in byte
** order of their names. Usage: gen_durations DATA OUT. Malformed data
** stops it with "FILE:LINE: why".
*/
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lang/duration_questions.h"
#include "lang/durations.h"
#include "tools/gen/gen_support.h"

namespace {

/* A double as an exact C++ literal. */
std::string double_literal(double x) {
  if (std::isnan(x)) return "__builtin_nan(\"\")";
  if (std::isinf(x)) return x > 0 ? "__builtin_inf()" : "-__builtin_inf()";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

/* The slot record of one pool string, as zdur_read_slot reads it. */
ZdurSlot read_slot(const std::string &file, const std::string &text) {
  ZdurSlot s{};
  if (!zdur_read_slot(text.c_str(), &s)) gen::fail(file, 0, "\"" + text + "\" is too long a path");
  return s;
}

/* True when the first n steps of a and b are the same steps. */
bool same_steps(const CompiledPath &a, const CompiledPath &b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a.steps[i].kind != b.steps[i].kind) return false;
    if (a.steps[i].kind == PATH_STEP_RELATION &&
        std::strcmp(a.text + a.steps[i].relation, b.text + b.steps[i].relation) != 0)
      return false;
  }
  return true;
}

/* The links of the question slots (see ZdurSlot): a base has fewer steps,
** or as many and a smaller index, so following bases always ends. */
void link_questions(std::vector<ZdurSlot> &slots, const std::vector<int> &questions) {
  for (int q : questions) {
    ZdurSlot &s = slots[q];
    int best = -1;
    for (int c : questions) {
      const ZdurSlot &b = slots[c];
      if (c == q || b.path.step_count == 0 || b.path.step_count > s.path.step_count) continue;
      if (b.path.step_count == s.path.step_count && c > q) continue;
      if (!same_steps(b.path, s.path, b.path.step_count)) continue;
      if (best < 0 || b.path.step_count > slots[best].path.step_count) best = c;
    }
    if (best >= 0) {
      s.base = static_cast<std::uint8_t>(best);
      s.base_steps = slots[best].path.step_count;
    }
    for (int c : questions)
      if (std::strcmp(slots[c].path.text + slots[c].path.feature, s.path.text + s.path.feature) == 0) {
        s.feature = static_cast<std::uint8_t>(c);
        break;
      }
  }
}

std::string slot_source(const std::string &text, const ZdurSlot &s) {
  const CompiledPath &p = s.path;
  std::string steps;
  for (int i = 0; i < p.step_count; ++i)
    steps += "{" + std::to_string(p.steps[i].kind) + ", " + std::to_string(p.steps[i].relation) + "}, ";
  const std::string cut = gen::cxx_literal(std::string_view(p.text, std::strlen(text.c_str() + (text.empty() ? 0 : 1))));
  return "    {{" + cut + ", {" + steps + "}, " + std::to_string(p.step_count) + ", " + std::to_string(p.feature) +
         "}, " + double_literal(s.number) + ", " + std::to_string(s.integer) + ", " + std::to_string(s.is_number) +
         ", " + std::to_string(s.is_integer) + ", " + std::to_string(s.base) + ", " + std::to_string(s.base_steps) +
         ", " + std::to_string(s.feature) + "},\n";
}


struct Node {
  int line;
  bool leaf;
  std::string question, value;
  long no = 0;  /* question: the node for "no"; leaf: z x 1000 */
};

bool integer(const std::string &s, long lo, long hi, long *out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size() && *out >= lo && *out <= hi;
}

bool known_question(const std::string &q) {
  for (const char *k : kDurationQuestions)
    if (q == k) return true;
  return false;
}

/* Checks that the nodes form one tree in pre-order: each question's "yes"
** subtree starts right after it and ends right before its "no" node. */
void check_shape(const std::string &file, const std::vector<Node> &nodes) {
  /* The end of the subtree at i, found without recursion. */
  std::vector<long> end(nodes.size(), -1);
  for (long i = static_cast<long>(nodes.size()) - 1; i >= 0; --i) {
    const Node &n = nodes[i];
    if (n.leaf) {
      end[i] = i + 1;
      continue;
    }
    if (i + 1 >= static_cast<long>(nodes.size()) || end[i + 1] != n.no)
      gen::fail(file, n.line, "the \"yes\" branch must end right before the \"no\" node " + std::to_string(n.no));
    end[i] = end[n.no];
  }
  if (end[0] != static_cast<long>(nodes.size())) gen::fail(file, nodes[0].line, "nodes after the end of the tree");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_durations DATA OUT\n");
    return 2;
  }
  const std::string file = argv[1];
  std::vector<std::string> pool;
  std::map<std::string, int> slot;
  auto intern = [&](const std::string &s, int line) {
    if (s.size() >= 64) gen::fail(file, line, "\"" + s + "\" is longer than 63 bytes");
    auto it = slot.find(s);
    if (it != slot.end()) return it->second;
    if (pool.size() >= 255) gen::fail(file, line, "more than 255 distinct strings");
    pool.push_back(s);
    return slot[s] = static_cast<int>(pool.size()) - 1;
  };

  std::string section;
  std::string stats_src;
  int stats = 0;
  std::vector<std::pair<std::string, int>> by_name;  /* phone, record */
  std::vector<Node> nodes;
  for (const gen::Line &l : gen::read_lines(file)) {
    std::vector<std::string> f = gen::fields(l.text);
    if (f.size() == 1 && (f[0] == "[statistics]" || f[0] == "[tree]")) {
      section = f[0];
      continue;
    }
    if (section == "[statistics]") {
      long mean = 0, sd = 0;
      if (f.size() != 3 || !integer(f[1], 0, 65535, &mean) || !integer(f[2], -32768, 32767, &sd))
        gen::fail(file, l.number, "expected PHONE MEAN-MS SD-MS");
      if (slot.count(f[0])) gen::fail(file, l.number, "phone " + f[0] + " twice");
      const int name = intern(f[0], l.number);
      by_name.emplace_back(f[0], stats);
      stats_src += "    {" + std::to_string(name) + ", 0, " + std::to_string(mean) + ", " + std::to_string(sd) +
                   "},  /* " + f[0] + " */\n";
      ++stats;
    } else if (section == "[tree]") {
      Node n{l.number, false, "", "", 0};
      if (f.size() == 2 && f[0] == "=") {
        n.leaf = true;
        if (!integer(f[1], -32768, 32767, &n.no)) gen::fail(file, l.number, "a leaf value must be -32768..32767");
      } else if (f.size() == 4 && f[0] == "?") {
        n.question = f[1];
        n.value = f[2];
        if (!known_question(n.question)) gen::fail(file, l.number, "unknown question " + n.question);
        if (!integer(f[3], 1, 65535, &n.no)) gen::fail(file, l.number, "bad \"no\" node index");
      } else {
        gen::fail(file, l.number, "expected \"? QUESTION VALUE NO\" or \"= Z\"");
      }
      nodes.push_back(n);
    } else {
      gen::fail(file, l.number, "text before [statistics] or [tree]");
    }
  }
  if (stats == 0) gen::fail(file, 0, "no [statistics] records");
  if (nodes.empty()) gen::fail(file, 0, "no [tree] nodes");
  if (nodes.size() > 65536) gen::fail(file, 0, "more than 65536 nodes");
  for (const Node &n : nodes)
    if (!n.leaf && n.no >= static_cast<long>(nodes.size())) gen::fail(file, n.line, "\"no\" node beyond the tree");
  check_shape(file, nodes);

  std::string nodes_src;
  std::vector<int> questions;
  for (const Node &n : nodes) {
    if (n.leaf) {
      nodes_src += "    {255, 0, " + std::to_string(static_cast<std::uint16_t>(n.no)) + "},\n";
    } else {
      const int q = intern(n.question, n.line), v = intern(n.value, n.line);
      if (std::find(questions.begin(), questions.end(), q) == questions.end()) questions.push_back(q);
      nodes_src += "    {" + std::to_string(q) + ", " + std::to_string(v) + ", " + std::to_string(n.no) + "},\n";
    }
  }
  std::vector<ZdurSlot> slots;
  for (const std::string &s : pool) slots.push_back(read_slot(file, s));
  std::sort(questions.begin(), questions.end());
  link_questions(slots, questions);
  std::string pool_src, slots_src, readings_src;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    pool_src += "    " + gen::cxx_literal(pool[i]) + ",\n";
    slots_src += slot_source(pool[i], slots[i]);
    readings_src += "    {" + double_literal(slots[i].number) + ", " + std::to_string(slots[i].integer) + ", " +
                    std::to_string(slots[i].is_number) + ", " + std::to_string(slots[i].is_integer) + "},\n";
  }
  /* Byte order, as strcmp compares. */
  std::sort(by_name.begin(), by_name.end());
  std::string order_src;
  for (const auto &[phone, record] : by_name) order_src += std::to_string(record) + ", ";

  std::string out = "// Generated by gen_durations from " + file + "; do not edit.\n";
  out += "#include \"lang/durations.h\"\n\nnamespace {\n\n";
  out += "const ZdurStat stats[] = {\n" + stats_src + "    {255, 0, 0, 0},\n};\n\n";
  out += "const char pool[][ZDUR_POOL_SLOT] = {\n" + pool_src + "};\n\n";
  out += "/* " + std::to_string(nodes.size()) + " nodes. */\n";
  out += "const ZdurNode nodes[] = {\n" + nodes_src + "};\n\n";
  out += "const ZdurSlot slots[] = {\n" + slots_src + "};\n\n";
  out += "const ZdurReading readings[] = {\n" + readings_src + "};\n\n";
  out += "const std::uint8_t stats_by_name[] = {" + order_src + "};\n\n}  // namespace\n\n";
  out += "extern const ZdurCart zdur_cart_welsh = {stats, pool, nodes, " + std::to_string(nodes.size()) + ", " +
         std::to_string(pool.size()) + ", slots, stats_by_name, " + std::to_string(by_name.size()) +
         ", readings};\n";
  return gen::write_output(argv[2], out);
}
