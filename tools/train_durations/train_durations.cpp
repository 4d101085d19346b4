/*
** caradel-train-durations: grows the voice's segment duration tree from a
** speaker's timings. Every sentence of the label directory is analysed with
** the voice; each segment other than a pause gives one sample, its standard
** score and its answers to the tree's questions, as the voice's tree walker
** will see them. The tree is grown greedily on most sentences, pruned on the
** held-out rest, its leaves raised so that no phone that can reach them gets
** under 10 ms, and written as the [tree] section of the duration data.
*/
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/engine.h"
#include "lang/duration_questions.h"
#include "lang/durations.h"
#include "lang/phoneset.h"
#include "tools/output_file.h"
#include "voice_cy_caradel.h"

namespace {

const char kUsage[] =
    "usage: caradel-train-durations [--plugin PATH] [--voice DIR] --labels DIR\n"
    "           [--stats FILE] [--out FILE] [--held-out-every N] [--min-leaf N]\n"
    "\n"
    "Grows the duration tree from the speaker's timings: DIR/index.txt lists\n"
    "NNNN<TAB>sentence, DIR/NNNN.lab holds START END PHONE per segment (seconds).\n"
    "Reads the statistics from FILE (default data/durations.txt) and writes it\n"
    "back with the new tree (to --out when given). Every Nth sentence (default\n"
    "5) is held out for pruning and for the figures; a split leaves at least\n"
    "--min-leaf samples (default 20) on each side.\n";

/* The questions the voice's tree may ask. */
constexpr const auto &kQuestions = kDurationQuestions;
constexpr int kQuestionCount = kDurationQuestionCount;

constexpr std::size_t kMaxPool = 255;     /* distinct strings of the tables */
constexpr std::size_t kMaxNodes = 65536;  /* "no" indices are 16 bits */
constexpr std::size_t kMaxString = 63;    /* bytes of a pool slot's text */
constexpr int kMinDurationMs = 10;        /* what every leaf gives every phone */

struct Options {
  std::string plugin, voice, labels;
  std::string stats = "data/durations.txt";
  std::string out;
  int held_out_every = 5;
  int min_leaf = 20;
};

/* ---- the duration data file ---- */

struct Stat {
  std::string name;
  std::int32_t mean, sd;
};

/* The statistics and the file's text before its [tree] section, which the
** trainer copies as it stands. */
struct DurationFile {
  std::string head;
  std::vector<Stat> stats;

  /* The record of phone, else the first, as the voice picks it. */
  int find(const std::string &phone) const {
    for (std::size_t i = 0; i < stats.size(); ++i)
      if (stats[i].name == phone) return static_cast<int>(i);
    return 0;
  }
};

std::vector<std::string> fields(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

bool whole_int(const std::string &s, std::int32_t *out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool load_duration_file(const std::string &path, DurationFile *out, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::string line, section;
  for (int n = 1; std::getline(in, line); ++n) {
    std::vector<std::string> f = fields(line);
    if (f.size() == 1 && f[0] == "[tree]") break;
    out->head += line + "\n";
    if (f.empty() || f[0][0] == '#') continue;
    if (f.size() == 1 && f[0] == "[statistics]") {
      section = f[0];
      continue;
    }
    Stat s{};
    if (section != "[statistics]" || f.size() != 3 || !whole_int(f[1], &s.mean) || !whole_int(f[2], &s.sd)) {
      *error = path + ":" + std::to_string(n) + ": expected PHONE MEAN-MS SD-MS in [statistics]";
      return false;
    }
    s.name = f[0];
    out->stats.push_back(s);
  }
  if (out->stats.empty()) {
    *error = path + ": no [statistics] records";
    return false;
  }
  return true;
}

/* The voice's duration in ms for a leaf value z, in its integer arithmetic. */
std::int16_t voice_duration(const Stat &s, std::int32_t z) {
  const std::int32_t r = z > 0 ? 500 : -500;
  return static_cast<std::int16_t>(s.mean + (s.sd * z + r) / 1000);
}

/* ---- the speaker's labels ---- */

struct LabSegment {
  double start, end;
  std::string phone;
};

struct Sentence {
  std::string id, text;
};

bool read_index(const std::string &dir, std::vector<Sentence> *out, std::string *error) {
  std::ifstream in(dir + "/index.txt");
  if (!in) {
    *error = dir + "/index.txt: cannot open";
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out->push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return true;
}

/* NNNN.lab: a "# sentence" line, then START END PHONE per segment. */
bool read_lab(const std::string &path, std::vector<LabSegment> *out, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream f(line);
    LabSegment s{};
    if (line.empty() || line[0] == '#') continue;
    if (!(f >> s.start >> s.end >> s.phone) || s.end < s.start) {
      *error = path + ":" + std::to_string(n) + ": expected START END PHONE";
      return false;
    }
    out->push_back(s);
  }
  return true;
}

/* ---- the voice ---- */

struct EngineHandle {
  Engine *engine = nullptr;
  ~EngineHandle() { engine_close(engine); }
};

bool open_voice(const Options &o, EngineHandle *v, std::string *error) {
  EngineOpenFailure failure{};
  v->engine = engine_open(o.plugin, o.voice, error, &failure);
  if (v->engine == nullptr && failure == EngineOpenFailure::kVoice) *error += " (--voice DIR names its data)";
  return v->engine != nullptr;
}

/* The analysed utterance of a UTF-8 sentence, read as plain text, or null
** with a message. Release it with engine_utterance_free. */
Utterance *analyse(Engine *engine, const std::string &utf8, std::string *error) {
  EngineText text;
  EngineTextOptions plain;
  plain.markup = EngineMarkup::kPlain;
  std::string notes;
  if (!engine_read_text(utf8, plain, &text, error, &notes)) return nullptr;
  return engine_utterance(engine, text);
}

std::vector<Item *> segments_of(const Utterance *utt) {
  std::vector<Item *> out;
  const Val *rel = feature_value(utt->relations, "Segment");
  for (Item *s = rel != nullptr ? value_to_relation(rel)->head : nullptr; s != nullptr; s = s->next)
    out.push_back(s);
  return out;
}

std::string segment_name(const Item *s) {
  const Val *v = item_feature_value(s, "name");
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr ? value_to_text(v) : "";
}

/* Empty when the voice's segments are the label's phones, in order and as
** many; else the first segment (counted from 0) whose phone differs, or
** both counts when one list runs out first. */
std::string mismatch(const std::vector<Item *> &segs, const std::vector<LabSegment> &lab) {
  for (std::size_t i = 0; i < segs.size() && i < lab.size(); ++i)
    if (segment_name(segs[i]) != lab[i].phone)
      return "segment " + std::to_string(i) + " is " + segment_name(segs[i]) + " in the voice, " + lab[i].phone +
             " in the labels";
  if (segs.size() != lab.size())
    return std::to_string(segs.size()) + " segments in the voice, " + std::to_string(lab.size()) + " in the labels";
  return "";
}

/* ---- feature answers ---- */

/* One distinct answer of a question's path, kept as the walker reads it:
** equality compares integers as integers and texts byte for byte; "<" and
** ">" read the value as a number. */
struct Atom {
  enum Kind { INT, TEXT, OTHER } kind = OTHER;
  std::int32_t i = 0;
  std::string text;
  bool numeric = false;
  double num = 0;
};

bool text_number(const char *text, double *out) {
  if (text == nullptr || *text == '\0') return false;
  const char *end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && p == end;
}

Atom make_atom(const Val *v) {
  Atom a;
  switch (value_type(v)) {
    case VAL_INT:
      a.kind = Atom::INT;
      a.i = value_to_int(v);
      a.text = std::to_string(a.i);
      a.numeric = true;
      a.num = a.i;
      break;
    case VAL_FLOAT:
      a.numeric = true;
      a.num = value_to_float(v);
      a.text = "f" + std::to_string(a.num);
      break;
    case VAL_STRING:
      if (value_to_text(v) == nullptr) break;
      a.kind = Atom::TEXT;
      a.text = value_to_text(v);
      a.numeric = text_number(a.text.c_str(), &a.num);
      break;
    default: a.text = "type" + std::to_string(value_type(v));
  }
  return a;
}

/* The walker's answer to "op value" for a feature value. */
bool atom_answer(char op, const Atom &a, const std::string &value) {
  double b = 0;
  if (op == '<') return a.numeric && text_number(value.c_str(), &b) && a.num < b;
  if (op == '>') return a.numeric && text_number(value.c_str(), &b) && a.num > b;
  if (a.kind == Atom::INT) {
    std::int32_t n = 0;
    return whole_int(value, &n) && a.i == n;
  }
  return a.kind == Atom::TEXT && a.text == value;
}

/* The distinct answers met for one question, numbered in order of meeting. */
struct AtomTable {
  std::vector<Atom> atoms;
  std::map<std::pair<int, std::string>, std::uint16_t> index;

  std::uint16_t intern(const Atom &a) {
    auto key = std::make_pair(static_cast<int>(a.kind), a.text);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    atoms.push_back(a);
    return index[key] = static_cast<std::uint16_t>(atoms.size() - 1);
  }
};

struct Sample {
  int stat;                                     /* statistics record */
  double ms;                                    /* the speaker's duration */
  double z;                                     /* its standard score */
  std::array<std::uint16_t, kQuestionCount> a;  /* answers, per question */
};

struct Corpus {
  AtomTable tables[kQuestionCount];
  std::vector<Sample> train, held;
  std::vector<std::size_t> held_sentences;  /* indices into the sentence list */
  int sentences = 0, skipped = 0;
};

/* The samples of one analysed sentence's segments. */
void extract(const DurationFile &df, const std::vector<Item *> &segs, const std::vector<LabSegment> &lab,
             Corpus *c, std::vector<Sample> *out) {
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (lab[i].phone == "pau") continue;
    Sample s{};
    s.stat = df.find(lab[i].phone);
    s.ms = (lab[i].end - lab[i].start) * 1000.0;
    const Stat &st = df.stats[s.stat];
    s.z = st.sd != 0 ? (s.ms - st.mean) / st.sd : 0.0;
    for (int q = 0; q < kQuestionCount; ++q)
      s.a[q] = c->tables[q].intern(make_atom(path_value(segs[i], kQuestions[q] + 1)));
    out->push_back(s);
  }
}

/* Analyses every listed sentence and keeps the samples of those whose
** segments match their labels. */
bool load_corpus(const Options &o, Engine *engine, const DurationFile &df, const std::vector<Sentence> &list,
                 Corpus *c) {
  for (std::size_t n = 0; n < list.size(); ++n) {
    std::vector<LabSegment> lab;
    std::string why;
    Utterance *utt = nullptr;
    if (read_lab(o.labels + "/" + list[n].id + ".lab", &lab, &why) && (utt = analyse(engine, list[n].text, &why))) {
      why = mismatch(segments_of(utt), lab);
      const bool held = (n + 1) % o.held_out_every == 0;
      if (why.empty()) {
        extract(df, segments_of(utt), lab, c, held ? &c->held : &c->train);
        if (held) c->held_sentences.push_back(n);
        ++c->sentences;
      }
      engine_utterance_free(utt);
    }
    if (!why.empty()) {
      std::fprintf(stderr, "caradel-train-durations: %s skipped: %s\n", list[n].id.c_str(), why.c_str());
      ++c->skipped;
    }
  }
  return !c->train.empty();
}

/* ---- the phones a node can be reached with ---- */

/* The non-pause phones of the voice's phoneset, as bits of a mask. */
struct Phones {
  std::vector<std::string> names;
  std::vector<int> stat;  /* statistics record of each */
  std::uint64_t all = 0;
};

Phones voice_phones(const DurationFile &df) {
  Phones p;
  const Phoneset *ps = &phoneset_welsh;
  for (int i = 0; i < ps->phone_count; ++i) {
    if (std::strcmp(ps->phone_names[i], ps->silence) == 0) continue;
    p.names.push_back(ps->phone_names[i]);
    p.stat.push_back(df.find(ps->phone_names[i]));
  }
  p.all = p.names.size() >= 64 ? ~0ull : (1ull << p.names.size()) - 1;
  return p;
}

/* Narrows the phones by a question's answer when it asks about the segment's
** own identity ("=name", "=ph_..."); other questions narrow nothing. */
std::uint64_t narrow(const Phones &p, std::uint64_t mask, const char *question, const std::string &value, bool yes) {
  const bool name = std::strcmp(question, "=name") == 0;
  if (!name && std::strncmp(question, "=ph_", 4) != 0) return mask;
  for (std::size_t i = 0; i < p.names.size(); ++i) {
    const std::string answer =
        name ? p.names[i] : phone_feature_text(&phoneset_welsh, p.names[i].c_str(), question + 4);
    if ((answer == value) != yes) mask &= ~(1ull << i);
  }
  return mask;
}

/* The smallest leaf value at or above z that gives every phone of mask at
** least kMinDurationMs, within 16 bits. */
std::int16_t limit_leaf(const DurationFile &df, const Phones &p, std::uint64_t mask, std::int32_t z) {
  for (std::size_t i = 0; i < p.names.size(); ++i) {
    if (!(mask >> i & 1)) continue;
    const Stat &s = df.stats[p.stat[i]];
    if (voice_duration(s, z) >= kMinDurationMs) continue;
    std::int32_t lo = z, hi = 32767;  /* durations grow with z for sd > 0 */
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      if (voice_duration(s, mid) >= kMinDurationMs) hi = mid; else lo = mid + 1;
    }
    z = lo;
  }
  return static_cast<std::int16_t>(std::clamp(z, -32768, 32767));
}

/* ---- the tree ---- */

struct Node {
  int question = -1;          /* -1: a leaf */
  std::string value;
  int yes = -1, no = -1;
  double sum = 0;             /* of the training samples' z */
  std::size_t count = 0;
  std::uint64_t reach = 0;    /* phones that can get here */
  std::int16_t leaf = 0;      /* the written z x 1000 */
  bool raised = false;        /* the 10 ms floor raised it */
};

struct Split {
  int question = -1;
  std::string value;
  double gain = 0;
};

/* The strings the tables will hold: statistics names, questions, values. */
struct Pool {
  std::set<std::string> strings;
  std::size_t cost(int q, const std::string &value) const {
    return !strings.count(kQuestions[q]) + !strings.count(value);
  }
};

/* A value the data file and the pool can carry. */
bool writable(const std::string &v) {
  if (v.empty() || v.size() > kMaxString) return false;
  for (unsigned char c : v)
    if (c <= ' ' || c >= 0x7f) return false;
  return true;
}

/* Candidate values of a question among the answers present at a node: each
** distinct value for "=", midpoints between consecutive numbers, with one
** decimal, for "<". */
std::vector<std::string> candidates(char op, const AtomTable &t, const std::vector<std::size_t> &present) {
  std::set<std::string> out;
  if (op == '<') {
    std::vector<double> nums;
    for (std::size_t a : present)
      if (t.atoms[a].numeric) nums.push_back(t.atoms[a].num);
    std::sort(nums.begin(), nums.end());
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    for (std::size_t i = 1; i < nums.size(); ++i) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.1f", (nums[i - 1] + nums[i]) / 2);
      out.insert(buf);
    }
  } else {
    for (std::size_t a : present)
      if (t.atoms[a].kind != Atom::OTHER) out.insert(t.atoms[a].text);
  }
  std::vector<std::string> v;
  for (const std::string &s : out)
    if (writable(s)) v.push_back(s);
  return v;
}

/* The split of the samples that most lowers the squared error of z, leaving
** min_leaf samples on either side and fitting in the pool. */
Split best_split(const Corpus &c, const std::vector<std::size_t> &samples, const Pool &pool, int min_leaf) {
  Split best;
  const std::size_t n = samples.size();
  if (n < 2 * static_cast<std::size_t>(min_leaf)) return best;
  double total = 0;
  for (std::size_t i : samples) total += c.train[i].z;
  const double base = total * total / n;
  for (int q = 0; q < kQuestionCount; ++q) {
    const AtomTable &t = c.tables[q];
    std::vector<double> sum(t.atoms.size(), 0);
    std::vector<std::size_t> count(t.atoms.size(), 0), present;
    for (std::size_t i : samples) {
      const std::uint16_t a = c.train[i].a[q];
      if (count[a]++ == 0) present.push_back(a);
      sum[a] += c.train[i].z;
    }
    if (present.size() < 2) continue;
    for (const std::string &v : candidates(kQuestions[q][0], t, present)) {
      if (pool.strings.size() + pool.cost(q, v) > kMaxPool) continue;
      double sy = 0;
      std::size_t ny = 0;
      for (std::size_t a : present)
        if (atom_answer(kQuestions[q][0], t.atoms[a], v)) sy += sum[a], ny += count[a];
      const std::size_t nn = n - ny;
      if (ny < static_cast<std::size_t>(min_leaf) || nn < static_cast<std::size_t>(min_leaf)) continue;
      const double sn = total - sy;
      const double gain = sy * sy / ny + sn * sn / nn - base;
      if (gain > best.gain + 1e-9) best = {q, v, gain};
    }
  }
  return best;
}

bool answers_yes(const Corpus &c, const Sample &s, const Node &node) {
  return atom_answer(kQuestions[node.question][0], c.tables[node.question].atoms[s.a[node.question]], node.value);
}

/* Grows the tree best split first, so that the limits on nodes and strings,
** when they bite, leave out the smallest gains. */
std::vector<Node> grow(const Corpus &c, const Phones &phones, Pool *pool, int min_leaf) {
  std::vector<Node> tree(1);
  std::vector<std::vector<std::size_t>> members(1);
  for (std::size_t i = 0; i < c.train.size(); ++i) members[0].push_back(i);
  tree[0].reach = phones.all;
  using Entry = std::pair<double, int>;  /* gain, node */
  std::priority_queue<Entry> open;
  std::vector<Split> splits(1);
  auto consider = [&](int id) {
    tree[id].sum = 0;
    for (std::size_t i : members[id]) tree[id].sum += c.train[i].z;
    tree[id].count = members[id].size();
    splits[id] = best_split(c, members[id], *pool, min_leaf);
    if (splits[id].question >= 0) open.push({splits[id].gain, id});
  };
  consider(0);
  while (!open.empty() && tree.size() + 2 <= kMaxNodes) {
    const int id = open.top().second;
    open.pop();
    const Split s = splits[id];
    if (pool->strings.size() + pool->cost(s.question, s.value) > kMaxPool) {
      consider(id);  /* the pool filled up meanwhile: the next best that fits */
      continue;
    }
    pool->strings.insert(kQuestions[s.question]);
    pool->strings.insert(s.value);
    tree[id].question = s.question;
    tree[id].value = s.value;
    Node y, n;
    y.reach = narrow(phones, tree[id].reach, kQuestions[s.question], s.value, true);
    n.reach = narrow(phones, tree[id].reach, kQuestions[s.question], s.value, false);
    std::vector<std::size_t> ym, nm;
    for (std::size_t i : members[id]) (answers_yes(c, c.train[i], tree[id]) ? ym : nm).push_back(i);
    std::vector<std::size_t>().swap(members[id]);
    tree[id].yes = static_cast<int>(tree.size());
    tree[id].no = tree[id].yes + 1;
    tree.push_back(y);
    tree.push_back(n);
    members.push_back(std::move(ym));
    members.push_back(std::move(nm));
    splits.resize(tree.size());
    consider(static_cast<int>(tree.size()) - 2);
    consider(static_cast<int>(tree.size()) - 1);
  }
  return tree;
}

/* Gives every node the leaf value it would have as a leaf: its training
** mean z x 1000, rounded, then limited for the phones that reach it. */
void set_leaf_values(std::vector<Node> *tree, const DurationFile &df, const Phones &phones) {
  for (Node &n : *tree) {
    const double mean = n.count > 0 ? n.sum / n.count : 0.0;
    const double z = std::clamp(std::round(mean * 1000.0), -32768.0, 32767.0);
    n.leaf = limit_leaf(df, phones, n.reach, static_cast<std::int32_t>(z));
    n.raised = n.leaf != z;
  }
}

/* Reduced-error pruning: a subtree becomes a leaf when that does not raise
** the squared error, in the voice's milliseconds, on the held-out samples.
** Children come after their parents, so a backward pass is bottom-up. */
void prune(std::vector<Node> *tree, const Corpus &c, const DurationFile &df) {
  std::vector<Node> &t = *tree;
  std::vector<double> as_leaf(t.size(), 0), below(t.size(), 0);
  for (const Sample &s : c.held) {
    for (int id = 0;; id = answers_yes(c, s, t[id]) ? t[id].yes : t[id].no) {
      const double e = voice_duration(df.stats[s.stat], t[id].leaf) - s.ms;
      as_leaf[id] += e * e;
      if (t[id].question < 0) break;
    }
  }
  for (int id = static_cast<int>(t.size()) - 1; id >= 0; --id) {
    Node &n = t[id];
    if (n.question < 0) {
      below[id] = as_leaf[id];
      continue;
    }
    const double sub = below[n.yes] + below[n.no];
    if (as_leaf[id] <= sub + 1e-9 * std::max(1.0, sub)) {
      n.question = -1;
      below[id] = as_leaf[id];
    } else {
      below[id] = sub;
    }
  }
}

/* The nodes reachable from the root, in pre-order, yes branch first. */
std::vector<int> preorder(const std::vector<Node> &t) {
  std::vector<int> order, stack{0};
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    order.push_back(id);
    if (t[id].question >= 0) {
      stack.push_back(t[id].no);
      stack.push_back(t[id].yes);
    }
  }
  return order;
}

/* The leaf value the tree gives a sample. */
std::int16_t predict(const std::vector<Node> &t, const Corpus &c, const Sample &s) {
  int id = 0;
  while (t[id].question >= 0) id = answers_yes(c, s, t[id]) ? t[id].yes : t[id].no;
  return t[id].leaf;
}

/* ---- writing ---- */

std::string tree_text(const std::vector<Node> &t, const std::vector<int> &order, const Corpus &c) {
  std::vector<int> position(t.size(), -1);
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = static_cast<int>(i);
  std::string out = "[tree]\n";
  std::size_t leaves = 0;
  for (int id : order) leaves += t[id].question < 0;
  out += "# " + std::to_string(order.size()) + " nodes, " + std::to_string(leaves) + " leaves; trained on " +
         std::to_string(c.train.size()) + " segments, pruned on " + std::to_string(c.held.size()) + "\n";
  for (int id : order) {
    const Node &n = t[id];
    if (n.question < 0)
      out += "= " + std::to_string(n.leaf) + "\n";
    else
      out += std::string("? ") + kQuestions[n.question] + " " + n.value + " " + std::to_string(position[n.no]) + "\n";
  }
  return out;
}

/* ---- figures ---- */

/* The tables as the voice holds them, to time real segments with the
** voice's own zdur_duration. */
struct BuiltCart {
  std::vector<std::array<char, ZDUR_POOL_SLOT>> pool;
  std::vector<ZdurStat> stats;
  std::vector<ZdurNode> nodes;
  ZdurCart cart{};
};

void build_cart(const std::vector<Node> &t, const std::vector<int> &order, const DurationFile &df, BuiltCart *b) {
  std::map<std::string, std::uint8_t> slot;
  auto intern = [&](const std::string &s) {
    auto it = slot.find(s);
    if (it != slot.end()) return it->second;
    std::array<char, ZDUR_POOL_SLOT> text{};
    std::memcpy(text.data(), s.data(), std::min(s.size(), kMaxString));
    b->pool.push_back(text);
    return slot[s] = static_cast<std::uint8_t>(b->pool.size() - 1);
  };
  for (const Stat &s : df.stats)
    b->stats.push_back({intern(s.name), 0, static_cast<std::uint16_t>(s.mean), static_cast<std::int16_t>(s.sd)});
  b->stats.push_back({ZDUR_END, 0, 0, 0});
  std::vector<int> position(t.size(), -1);
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = static_cast<int>(i);
  for (int id : order) {
    const Node &n = t[id];
    if (n.question < 0)
      b->nodes.push_back({ZDUR_LEAF, 0, static_cast<std::uint16_t>(n.leaf)});
    else
      b->nodes.push_back({intern(kQuestions[n.question]), intern(n.value), static_cast<std::uint16_t>(position[n.no])});
  }
  b->cart = {b->stats.data(), reinterpret_cast<const char(*)[ZDUR_POOL_SLOT]>(b->pool.data()), b->nodes.data(),
             static_cast<std::uint32_t>(b->nodes.size()), static_cast<std::uint32_t>(b->pool.size())};
}

struct Figures {
  double tree_se = 0, mean_se = 0;
  std::size_t within = 0, count = 0, disagree = 0;
};

/* Times the held-out sentences' segments again with the voice's own walker
** over the new tables, against the speaker and against the phone means;
** counts the segments where the trainer's own walk disagrees. */
Figures held_out_figures(const Options &o, Engine *engine, const DurationFile &df,
                         const std::vector<Sentence> &list, const Corpus &c, const std::vector<Node> &t,
                         const ZdurCart &cart) {
  Figures f;
  std::size_t k = 0;
  for (std::size_t n : c.held_sentences) {
    std::vector<LabSegment> lab;
    std::string why;
    Utterance *utt = nullptr;
    if (!read_lab(o.labels + "/" + list[n].id + ".lab", &lab, &why) || !(utt = analyse(engine, list[n].text, &why)))
      continue;
    std::vector<Item *> segs = segments_of(utt);
    for (std::size_t i = 0; i < segs.size() && i < lab.size(); ++i) {
      if (lab[i].phone == "pau") continue;
      const double ms = (lab[i].end - lab[i].start) * 1000.0;
      const std::int16_t d = zdur_duration(&cart, segs[i]);
      const Sample &s = c.held[k++];
      f.disagree += d != voice_duration(df.stats[s.stat], predict(t, c, s));
      f.tree_se += (d - ms) * (d - ms);
      const double m = df.stats[df.find(lab[i].phone)].mean - ms;
      f.mean_se += m * m;
      f.within += std::fabs(d - ms) <= 0.25 * ms;
      ++f.count;
    }
    engine_utterance_free(utt);
  }
  return f;
}

/* ---- the command line ---- */

bool parse_args(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string *out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    auto number = [&](int *out) {
      std::string s;
      std::int32_t n = 0;
      if (!value(&s) || !whole_int(s, &n) || n < 1) return false;
      *out = n;
      return true;
    };
    bool ok = a == "--plugin"           ? value(&o->plugin)
              : a == "--voice"          ? value(&o->voice)
              : a == "--labels"         ? value(&o->labels)
              : a == "--stats"          ? value(&o->stats)
              : a == "--out"            ? value(&o->out)
              : a == "--held-out-every" ? number(&o->held_out_every)
              : a == "--min-leaf"       ? number(&o->min_leaf)
                                        : false;
    if (!ok) return false;
  }
  if (o->out.empty()) o->out = o->stats;
  return !o->labels.empty() && o->held_out_every >= 2;
}

int fail(const std::string &message) {
  std::fprintf(stderr, "caradel-train-durations: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  Options o;
  if (!parse_args(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  DurationFile df;
  std::vector<Sentence> list;
  EngineHandle vh;
  if (!load_duration_file(o.stats, &df, &error) || !read_index(o.labels, &list, &error) || !open_voice(o, &vh, &error))
    return fail(error);

  Corpus c;
  if (!load_corpus(o, vh.engine, df, list, &c)) return fail("no training segments in " + o.labels);
  std::printf("sentences: %d used, %d skipped; segments: %zu training, %zu held out\n", c.sentences, c.skipped,
              c.train.size(), c.held.size());

  const Phones phones = voice_phones(df);
  Pool pool;
  for (const Stat &s : df.stats) pool.strings.insert(s.name);
  std::vector<Node> tree = grow(c, phones, &pool, o.min_leaf);
  set_leaf_values(&tree, df, phones);
  std::size_t grown = 0;
  for (const Node &n : tree) grown += n.question >= 0;
  prune(&tree, c, df);
  const std::vector<int> order = preorder(tree);

  const std::string text = df.head + tree_text(tree, order, c);
  if (!output_file_write(o.out, text.data(), text.size(), &error)) return fail(error);

  std::size_t leaves = 0, raised = 0;
  for (int id : order) leaves += tree[id].question < 0, raised += tree[id].question < 0 && tree[id].raised;
  std::printf("tree: %zu nodes, %zu leaves (%zu raised to the 10 ms floor; %zu questions before pruning); "
              "written to %s\n", order.size(), leaves, raised, grown, o.out.c_str());
  BuiltCart built;
  build_cart(tree, order, df, &built);
  const Figures f = held_out_figures(o, vh.engine, df, list, c, tree, built.cart);
  if (f.count > 0) {
    std::printf("held out: %zu segments; RMSE %.1f ms (phone means: %.1f ms); within 25%%: %.1f%%\n", f.count,
                std::sqrt(f.tree_se / f.count), std::sqrt(f.mean_se / f.count), 100.0 * f.within / f.count);
  }
  if (f.disagree > 0) return fail(std::to_string(f.disagree) + " held-out segments timed differently by the voice");
  return 0;
}
