/*
** Unit search. States are kept per entry sorted by score, so the join loop
** of a candidate can stop at the first predecessor that cannot win, and
** each join is bounded by what would still beat the best found so far and
** still enter the beam. The plain search beside it costs everything in
** full; the tests hold the two to the same answers.
*/
#include "engine/search.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "voxdb/format.h"

bool search_entry_units(const DiphoneGraph *graph, const UnitTables *tables, std::size_t entry,
                        std::uint32_t *first, std::uint32_t *count) {
  const std::uint8_t *rec = graph->entries[entry].index_record, *index = tables->db->index;
  std::size_t bytes = std::size_t{tables->diphone_count} * VOXDB_INDEX_RECORD_SIZE;
  if (rec == nullptr || rec < index || rec >= index + bytes ||
      (rec - index) % VOXDB_INDEX_RECORD_SIZE != 0)
    return false;
  auto k = static_cast<std::uint32_t>((rec - index) / VOXDB_INDEX_RECORD_SIZE);
  return unit_tables_diphone_units(tables, k, first, count) && *count > 0;
}

namespace {

using State = SearchScratch::State;

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

/* Cheaper first, then the lower candidate: a total order of an entry's
** states. A type of its own, so that the sorts inline it. */
struct StateLess {
  bool operator()(const State &a, const State &b) const {
    return a.score != b.score ? a.score < b.score : a.candidate < b.candidate;
  }
};
constexpr StateLess state_less;

/* Moves the beam best of all into kept, sorted. */
void keep_best(std::vector<State> *all, std::size_t beam, std::vector<State> *kept) {
  std::size_t n = std::min(beam, all->size());
  if (n < all->size()) std::nth_element(all->begin(), all->begin() + n, all->end(), state_less);
  std::sort(all->begin(), all->begin() + n, state_less);
  kept->insert(kept->end(), all->begin(), all->begin() + n);
}

/* The head cheapest of *order first and sorted, the rest after them in
** any order. Targets below 2^32 (a unit lattice's are 32-bit costs) are
** ordered as one 64-bit key with their candidate, which sorts faster than
** the states; the order is the same. */
void order_head(std::vector<State> *order, std::size_t head, std::vector<std::uint64_t> *keys) {
  std::size_t m = order->size();
  bool small = true;
  for (const State &s : *order) small &= static_cast<std::uint64_t>(s.score) <= 0xFFFFFFFFu;
  if (!small) {
    if (head < m) std::nth_element(order->begin(), order->begin() + head, order->end(), state_less);
    std::sort(order->begin(), order->begin() + head, state_less);
    return;
  }
  keys->resize(m);
  for (std::size_t i = 0; i < m; ++i)
    (*keys)[i] = static_cast<std::uint64_t>((*order)[i].score) << 32 | (*order)[i].candidate;
  if (head < m) std::nth_element(keys->begin(), keys->begin() + head, keys->end());
  std::sort(keys->begin(), keys->begin() + head);
  for (std::size_t i = 0; i < m; ++i) {
    std::uint64_t key = (*keys)[i];
    (*order)[i] = State{static_cast<std::int64_t>(key >> 32), static_cast<std::uint32_t>(key), 0};
  }
}

/* True when the index record names the diphone left-right. */
bool names_pair(const std::uint8_t *record, const char *left, const char *right) {
  const char *name = reinterpret_cast<const char *>(record);
  std::size_t n = strnlen(name, VOXDB_INDEX_NAME_BYTES);
  std::size_t l = left != nullptr ? std::strlen(left) : 0;
  std::size_t r = right != nullptr ? std::strlen(right) : 0;
  return n == l + 1 + r && (l == 0 || std::memcmp(name, left, l) == 0) && name[l] == '-' &&
         (r == 0 || std::memcmp(name + l + 1, right, r) == 0);
}

/* The graph's usable entries as a lattice over the units of their diphones.
** Final, so that the search made for it calls it directly. */
class UnitLattice final : public SearchLattice {
 public:
  UnitLattice(const DiphoneGraph *g, const UnitTables *t, SearchScratch *s)
      : graph_(g), tables_(t), s_(s) {}

  std::size_t entries() const override { return s_->graph_entry.size(); }

  std::uint32_t candidates(std::size_t k) override {
    load(k);
    return count_;
  }

  bool joins_previous(std::size_t k) override {
    return k > 0 && s_->pair[k] == s_->pair[k - 1] + 1;
  }

  std::int64_t target(std::size_t k, std::uint32_t c) override {
    load(k);
    TargetCostFn fn = graph_->target_cost;
    if (fn == nullptr) return 0;
    const PhoneContext *unit = phones(first_ + c);
    if (unit == nullptr) return 0;
    const DiphoneEntry &e = graph_->entries[s_->graph_entry[k]];
    return std::max<std::int32_t>(0, fn(&e.left, &e.right, &unit[0], &unit[1]));
  }

  /* out[c] = State{base + target(k, c), c, 0} for every candidate c: when
  ** the scratch keeps the units' records, they are read first and the
  ** loop calls the cost function on them directly. */
  void targets(std::size_t k, std::int64_t base, State *out) {
    load(k);
    TargetCostFn fn = graph_->target_cost;
    if (fn == nullptr || !kept() || first_ + std::uint64_t{count_} > tables_->unit_count) {
      for (std::uint32_t c = 0; c < count_; ++c) out[c] = State{base + target(k, c), c, 0};
      return;
    }
    for (std::uint32_t c = 0; c < count_; ++c) phones(first_ + c);
    const PhoneContext *unit = &s_->unit_phones[2 * std::size_t{first_}];
    const DiphoneEntry &e = graph_->entries[s_->graph_entry[k]];
    for (std::uint32_t c = 0; c < count_; ++c, unit += 2)
      out[c] = State{base + std::max<std::int32_t>(0, fn(&e.left, &e.right, &unit[0], &unit[1])), c, 0};
  }

  std::int64_t join(std::size_t k, std::uint32_t prev, std::uint32_t c,
                    std::uint32_t bound) override {
    return joins_into(k, c)(prev, bound);
  }

  /* The joins into candidate c of entry k, from the candidates of the
  ** entry before: the earlier unit's end frame against the later one's
  ** start frame. Made once for a candidate's loop over its predecessors. */
  struct JoinsInto {
    JoinCostFn fn;
    const JoinFrame *prev_frames, *start;
    std::int64_t operator()(std::uint32_t prev, std::uint32_t bound) const {
      if (fn == nullptr) return 0;
      return std::max<std::int32_t>(0, fn(&prev_frames[2 * std::size_t{prev} + 1], start, bound));
    }
  };
  JoinsInto joins_into(std::size_t k, std::uint32_t c) {
    load(k);
    return JoinsInto{join_, frames_[(k - 1) & 1], &frames_[k & 1][2 * std::size_t{c}]};
  }

 private:
  /* Reads the run, the join frames of entry k's candidates and the join
  ** cost into it once. The join lies in the earlier entry's right phone,
  ** whose cost it is. */
  void load(std::size_t k) {
    if (k == loaded_) return;
    loaded_ = k;
    search_entry_units(graph_, tables_, s_->graph_entry[k], &first_, &count_);
    join_ = k > 0 ? graph_->entries[s_->graph_entry[k - 1]].join_cost : nullptr;
    if (kept()) {
      JoinFrame *f = s_->unit_joins.get();
      for (std::uint32_t u = first_; u < first_ + count_; ++u)
        if ((s_->units_read[u] & kJoinsRead) == 0) {
          read_joins(u, &f[2 * std::size_t{u}]);
          s_->units_read[u] |= kJoinsRead;
        }
      frames_[k & 1] = &f[2 * std::size_t{first_}];
      return;
    }
    std::vector<JoinFrame> &f = s_->frames[k & 1];
    f.resize(2 * std::size_t{count_});
    for (std::uint32_t c = 0; c < count_; ++c) read_joins(first_ + c, &f[2 * std::size_t{c}]);
    frames_[k & 1] = f.data();
  }

  /* The unit's start and end frames; zeroed for an unknown unit. */
  void read_joins(std::uint32_t unit, JoinFrame *two) {
    if (!unit_tables_joins(tables_, unit, &two[0], &two[1])) two[0] = two[1] = {};
  }

  /* The unit's left and right phone records, read once per database;
  ** null for an unknown unit. */
  const PhoneContext *phones(std::uint32_t unit) {
    if (unit >= tables_->unit_count) return nullptr;
    if (!kept()) {
      unit_tables_phones(tables_, unit, &spare_[0], &spare_[1]);
      return spare_;
    }
    PhoneContext *p = &s_->unit_phones[2 * std::size_t{unit}];
    if ((s_->units_read[unit] & kPhonesRead) == 0) {
      unit_tables_phones(tables_, unit, &p[0], &p[1]);
      s_->units_read[unit] |= kPhonesRead;
    }
    return p;
  }

  /* True when the scratch keeps the records of this database's units,
  ** making its blocks on the first call for a database. */
  bool kept() {
    if (s_->units_db == tables_->db && s_->units_count == tables_->unit_count &&
        s_->units_read != nullptr)
      return true;
    if (tried_) return false;
    tried_ = true;
    std::size_t n = tables_->unit_count;
    s_->units_db = nullptr;
    s_->units_read.reset(static_cast<std::uint8_t *>(std::calloc(n, 1)));
    s_->unit_phones.reset(static_cast<PhoneContext *>(std::calloc(2 * n, sizeof(PhoneContext))));
    s_->unit_joins.reset(static_cast<JoinFrame *>(std::calloc(2 * n, sizeof(JoinFrame))));
    if (s_->units_read == nullptr || s_->unit_phones == nullptr || s_->unit_joins == nullptr) {
      s_->units_read.reset(); /* no room: every record is read where it is needed */
      return false;
    }
    s_->units_db = tables_->db;
    s_->units_count = tables_->unit_count;
    return true;
  }

  static constexpr std::uint8_t kPhonesRead = 1, kJoinsRead = 2;

  const DiphoneGraph *graph_;
  const UnitTables *tables_;
  SearchScratch *s_;
  PhoneContext spare_[2]; /* when the scratch cannot keep them */
  bool tried_ = false;
  std::size_t loaded_ = static_cast<std::size_t>(-1);
  std::uint32_t first_ = 0, count_ = 0;
  JoinCostFn join_ = nullptr;               /* into entry loaded_ */
  const JoinFrame *frames_[2] = {nullptr, nullptr}; /* by parity: start and end of each candidate */
};

/* The path ending in the cheapest state of the last entry, back to the
** first entry; returns its cost. */
std::int64_t trace_back(const SearchScratch &s, std::size_t entries,
                        std::vector<std::uint32_t> *path) {
  path->resize(entries);
  std::size_t at = s.first[entries - 1];
  std::int64_t cost = s.kept[at].score;
  for (std::size_t k = entries; k-- > 0;) {
    (*path)[k] = s.kept[at].candidate;
    if (k > 0) at = s.first[k - 1] + s.kept[at].back;
  }
  return cost;
}

/* out[c] = State{base + target(k, c), c, 0} for the m candidates of entry
** k of any lattice; the unit lattice fills them in one loop of its own. */
template <class Lattice>
void targets(Lattice *lattice, std::size_t k, std::uint32_t m, std::int64_t base, State *out) {
  for (std::uint32_t c = 0; c < m; ++c) out[c] = State{base + lattice->target(k, c), c, 0};
}
void targets(UnitLattice *lattice, std::size_t k, std::uint32_t, std::int64_t base, State *out) {
  lattice->targets(k, base, out);
}

/* The joins into candidate c of entry k of any lattice, each through its
** virtual call; the unit lattice's find the cost function and the frames
** once for all of a candidate's predecessors. */
template <class Lattice>
auto joins_into(Lattice *lattice, std::size_t k, std::uint32_t c) {
  return [lattice, k, c](std::uint32_t prev, std::uint32_t bound) {
    return lattice->join(k, prev, c, bound);
  };
}
UnitLattice::JoinsInto joins_into(UnitLattice *lattice, std::size_t k, std::uint32_t c) {
  return lattice->joins_into(k, c);
}

/* The cheapest way into candidate c of entry k from the kept states
** kept[from .. to) of the entry before, found only when it costs less
** than `below` (kNone: whatever it costs). Returns false when it does not;
** else *best gets its cost and *back the predecessor's place, the first
** of the cheapest. Predecessors come cheapest first: once one cannot beat
** the best, none after it can, and a join only needs to be known exactly
** while it could still win. */
template <class Lattice>
bool best_way_in(Lattice *lattice, const std::vector<State> &kept, std::size_t from,
                 std::size_t to, std::size_t k, std::uint32_t c, std::int64_t below,
                 std::int64_t *best, std::uint32_t *back) {
  auto join = joins_into(lattice, k, c);
  std::int64_t b = below;
  bool found = false;
  std::size_t j = from;
  if (b == kNone && j < to) { /* nothing to stay under: the first is costed in full */
    b = kept[j].score + join(kept[j].candidate, kSearchJoinBound);
    *back = 0;
    found = true;
    ++j;
  }
  for (; j < to; ++j) {
    std::int64_t s = kept[j].score;
    if (s >= b) break;
    auto bound = b - s >= kSearchJoinBound ? kSearchJoinBound : static_cast<std::uint32_t>(b - s);
    std::int64_t cost = s + join(kept[j].candidate, bound);
    if (cost < b) {
      b = cost;
      *back = static_cast<std::uint32_t>(j - from);
      found = true;
    }
  }
  *best = b;
  return found;
}

/* The search, made once for any lattice and once for the unit lattice,
** whose calls are then direct. A joined entry's candidates are taken in
** the order of their target costs, the beam best so far held in a heap
** (worst on top); a candidate is scored only as far as it could still
** displace the worst, so most joins are cut short by their bound and the
** candidates that cannot enter the beam are never scored. The kept states,
** their scores and predecessors are those of scoring every candidate. */
template <class Lattice>
std::int64_t search(Lattice *lattice, int beam, SearchScratch *scratch,
                    std::vector<std::uint32_t> *path) {
  path->clear();
  std::size_t entries = lattice->entries();
  std::size_t width = beam < 1 ? 1 : static_cast<std::size_t>(beam);
  std::vector<State> &kept = scratch->kept, &all = scratch->all, &order = scratch->order;
  kept.clear();
  scratch->first.clear();
  if (entries == 0) return 0;

  for (std::size_t k = 0; k < entries; ++k) {
    std::uint32_t m = lattice->candidates(k);
    if (m == 0) return -1;
    std::size_t from = k == 0 ? 0 : scratch->first[k - 1], to = kept.size();
    std::int64_t cheapest = k == 0 ? 0 : kept[from].score;
    if (k == 0 || !lattice->joins_previous(k)) {
      all.resize(m);
      targets(lattice, k, m, cheapest, all.data());
      scratch->first.push_back(kept.size());
      keep_best(&all, width, &kept);
      continue;
    }
    order.resize(m);
    targets(lattice, k, m, 0, order.data());
    /* The beam's worth of cheapest targets first and in order, the rest
    ** (none cheaper) as they come. */
    std::size_t head = std::min<std::size_t>(width, m);
    order_head(&order, head, &scratch->keys);
    all.clear();
    for (std::size_t i = 0; i < m; ++i) {
      const State &o = order[i];
      std::int64_t below = kNone; /* what c's score must stay under to be kept */
      if (all.size() == width) {
        const State &worst = all.front();
        /* No join is negative: a candidate whose target alone, after the
        ** cheapest predecessor, cannot displace the worst is passed over. */
        if (cheapest + o.score > worst.score) continue;
        below = worst.score + (o.candidate < worst.candidate ? 1 : 0);
        if (cheapest + o.score >= below) continue;
      }
      std::int64_t best;
      std::uint32_t back = 0;
      if (!best_way_in(lattice, kept, from, to, k, o.candidate,
                       below == kNone ? kNone : below - o.score, &best, &back))
        continue;
      if (all.size() == width) {
        std::pop_heap(all.begin(), all.end(), state_less);
        all.pop_back();
      }
      all.push_back(State{best + o.score, o.candidate, back});
      std::push_heap(all.begin(), all.end(), state_less);
    }
    std::sort(all.begin(), all.end(), state_less);
    scratch->first.push_back(kept.size());
    kept.insert(kept.end(), all.begin(), all.end());
  }
  return trace_back(*scratch, entries, path);
}

/* The plain search the one above must equal: every join of every
** candidate with every kept predecessor costed in full, every candidate
** scored, the beam best kept by a full sort. */
std::int64_t search_plain(SearchLattice *lattice, int beam, SearchScratch *scratch,
                          std::vector<std::uint32_t> *path) {
  path->clear();
  std::size_t entries = lattice->entries();
  std::size_t width = beam < 1 ? 1 : static_cast<std::size_t>(beam);
  std::vector<State> &kept = scratch->kept, &all = scratch->all;
  kept.clear();
  scratch->first.clear();
  if (entries == 0) return 0;
  for (std::size_t k = 0; k < entries; ++k) {
    std::uint32_t m = lattice->candidates(k);
    if (m == 0) return -1;
    std::size_t from = k == 0 ? 0 : scratch->first[k - 1], to = kept.size();
    bool joined = k > 0 && lattice->joins_previous(k);
    all.resize(m);
    for (std::uint32_t c = 0; c < m; ++c) {
      std::int64_t best = k == 0 ? 0 : kept[from].score;
      std::uint32_t back = 0;
      if (joined) {
        best = kNone;
        for (std::size_t j = from; j < to; ++j) {
          std::int64_t cost = kept[j].score + lattice->join(k, kept[j].candidate, c, kSearchJoinBound);
          if (best == kNone || cost < best) best = cost, back = static_cast<std::uint32_t>(j - from);
        }
      }
      all[c] = State{best + lattice->target(k, c), c, back};
    }
    std::sort(all.begin(), all.end(), state_less);
    scratch->first.push_back(kept.size());
    kept.insert(kept.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(width, all.size())));
  }
  return trace_back(*scratch, entries, path);
}

}  // namespace

std::int64_t search_lattice(SearchLattice *lattice, int beam, SearchScratch *scratch,
                            std::vector<std::uint32_t> *path) {
  return search(lattice, beam, scratch, path);
}

std::int64_t search_lattice_plain(SearchLattice *lattice, int beam, SearchScratch *scratch,
                                  std::vector<std::uint32_t> *path) {
  return search_plain(lattice, beam, scratch, path);
}

namespace {

bool units_search(const DiphoneGraph *graph, const UnitTables *tables, const PhoneContext *phones,
                  std::size_t n, int beam, SearchScratch *scratch, SearchResult *out, bool plain) {
  if (graph == nullptr || tables == nullptr || (phones == nullptr && n > 0)) return false;
  std::size_t count = graph->entry_count > 0 && graph->entries != nullptr
                          ? static_cast<std::size_t>(graph->entry_count)
                          : 0;
  std::size_t pairs = n > 1 ? n - 1 : 0;
  out->units.assign(count, kSearchNoUnit);
  out->pair_entry.assign(pairs, -1);
  out->cost = 0;
  scratch->graph_entry.clear();
  scratch->pair.clear();

  /* Entries follow the phone pairs in order, skipping the pairs the
  ** database lacks: each belongs to the next pair that bears its name. */
  std::size_t next = 0;
  for (std::size_t e = 0; e < count; ++e) {
    std::uint32_t first, units;
    if (!search_entry_units(graph, tables, e, &first, &units)) continue;
    std::size_t i = next;
    const std::uint8_t *rec = graph->entries[e].index_record;
    while (i < pairs && !names_pair(rec, phones[i].name, phones[i + 1].name)) ++i;
    if (i == pairs) continue;
    out->pair_entry[i] = static_cast<std::int32_t>(e);
    scratch->graph_entry.push_back(static_cast<std::uint32_t>(e));
    scratch->pair.push_back(static_cast<std::uint32_t>(i));
    next = i + 1;
  }

  UnitLattice lattice(graph, tables, scratch);
  std::vector<std::uint32_t> &path = scratch->path;
  std::int64_t cost = plain ? search_plain(&lattice, beam, scratch, &path)
                           : search(&lattice, beam, scratch, &path);
  if (cost < 0) return true; /* cannot happen: every entry kept has units */
  out->cost = cost;
  for (std::size_t k = 0; k < path.size(); ++k) {
    std::uint32_t first = 0, units = 0;
    search_entry_units(graph, tables, scratch->graph_entry[k], &first, &units);
    out->units[scratch->graph_entry[k]] = first + path[k];
  }
  return true;
}

}  // namespace

bool search_units(const DiphoneGraph *graph, const UnitTables *tables, const PhoneContext *phones,
                  std::size_t n, int beam, SearchScratch *scratch, SearchResult *out) {
  return units_search(graph, tables, phones, n, beam, scratch, out, false);
}

bool search_units_plain(const DiphoneGraph *graph, const UnitTables *tables,
                        const PhoneContext *phones, std::size_t n, int beam,
                        SearchScratch *scratch, SearchResult *out) {
  return units_search(graph, tables, phones, n, beam, scratch, out, true);
}
