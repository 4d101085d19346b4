/*
** Unit search. States are kept per entry sorted by score, so the join loop
** of a candidate can stop at the first predecessor that cannot win, and
** each join is bounded by what would still beat the best found so far.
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

bool state_less(const State &a, const State &b) {
  return a.score != b.score ? a.score < b.score : a.candidate < b.candidate;
}

/* Moves the beam best of all into kept, sorted. */
void keep_best(std::vector<State> *all, std::size_t beam, std::vector<State> *kept) {
  std::size_t n = std::min(beam, all->size());
  if (n < all->size()) std::nth_element(all->begin(), all->begin() + n, all->end(), state_less);
  std::sort(all->begin(), all->begin() + n, state_less);
  kept->insert(kept->end(), all->begin(), all->begin() + n);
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

/* The graph's usable entries as a lattice over the units of their diphones. */
class UnitLattice : public SearchLattice {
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
    PhoneContext left, right;
    if (!unit_tables_phones(tables_, first_ + c, &left, &right)) return 0;
    const DiphoneEntry &e = graph_->entries[s_->graph_entry[k]];
    return std::max<std::int32_t>(0, fn(&e.left, &e.right, &left, &right));
  }

  std::int64_t join(std::size_t k, std::uint32_t prev, std::uint32_t c,
                    std::uint32_t bound) override {
    load(k);
    /* The join lies in the earlier entry's right phone, whose cost it is. */
    JoinCostFn fn = graph_->entries[s_->graph_entry[k - 1]].join_cost;
    if (fn == nullptr) return 0;
    return std::max<std::int32_t>(0, fn(&s_->ends[(k - 1) & 1][prev], &s_->starts[k & 1][c], bound));
  }

 private:
  /* Reads the run and the join frames of entry k's candidates once. */
  void load(std::size_t k) {
    if (k == loaded_) return;
    loaded_ = k;
    search_entry_units(graph_, tables_, s_->graph_entry[k], &first_, &count_);
    std::vector<JoinFrame> &starts = s_->starts[k & 1], &ends = s_->ends[k & 1];
    starts.resize(count_);
    ends.resize(count_);
    for (std::uint32_t c = 0; c < count_; ++c)
      if (!unit_tables_joins(tables_, first_ + c, &starts[c], &ends[c])) starts[c] = ends[c] = {};
  }

  const DiphoneGraph *graph_;
  const UnitTables *tables_;
  SearchScratch *s_;
  std::size_t loaded_ = static_cast<std::size_t>(-1);
  std::uint32_t first_ = 0, count_ = 0;
};

}  // namespace

std::int64_t search_lattice(SearchLattice *lattice, int beam, SearchScratch *scratch,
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
    all.resize(m);
    std::size_t from = k == 0 ? 0 : scratch->first[k - 1], to = kept.size();
    bool joined = k > 0 && lattice->joins_previous(k);
    for (std::uint32_t c = 0; c < m; ++c) {
      std::int64_t best = k == 0 ? 0 : kept[from].score;
      std::uint32_t back = 0;
      if (joined) {
        best = kNone;
        /* Predecessors come cheapest first: once one cannot beat the best,
        ** none after it can, and a join only needs to be known exactly
        ** while it could still win. */
        for (std::size_t j = from; j < to; ++j) {
          std::int64_t s = kept[j].score;
          if (best != kNone && s >= best) break;
          auto bound = best == kNone || best - s >= kSearchJoinBound
                           ? kSearchJoinBound
                           : static_cast<std::uint32_t>(best - s);
          std::int64_t cost = s + lattice->join(k, kept[j].candidate, c, bound);
          if (best == kNone || cost < best) {
            best = cost;
            back = static_cast<std::uint32_t>(j - from);
          }
        }
      }
      all[c] = State{best + lattice->target(k, c), c, back};
    }
    scratch->first.push_back(kept.size());
    keep_best(&all, width, &kept);
  }

  path->resize(entries);
  std::size_t at = scratch->first[entries - 1]; /* the cheapest of the last entry */
  std::int64_t cost = kept[at].score;
  for (std::size_t k = entries; k-- > 0;) {
    (*path)[k] = kept[at].candidate;
    if (k > 0) at = scratch->first[k - 1] + kept[at].back;
  }
  return cost;
}

bool search_units(const DiphoneGraph *graph, const UnitTables *tables, const PhoneContext *phones,
                  std::size_t n, int beam, SearchScratch *scratch, SearchResult *out) {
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
  std::int64_t cost = search_lattice(&lattice, beam, scratch, &path);
  if (cost < 0) return true; /* cannot happen: every entry kept has units */
  out->cost = cost;
  for (std::size_t k = 0; k < path.size(); ++k) {
    std::uint32_t first = 0, units = 0;
    search_entry_units(graph, tables, scratch->graph_entry[k], &first, &units);
    out->units[scratch->graph_entry[k]] = first + path[k];
  }
  return true;
}
