/*
** Unit search: a beam-limited Viterbi search for the recorded units of an
** utterance's diphones, scored by the voice's target and join costs.
*/
#ifndef CARADEL_ENGINE_SEARCH_H
#define CARADEL_ENGINE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/unit_reader.h"
#include "voice_cy_caradel.h"

/* The bound passed to every join cost. A join cost refuses (1000000) only
** when its scaled terms before the spectral term reach the bound, and the
** spectral term adds at most 92420 after scaling (join_cost_r: 9.6 x (3 x
** 3249 - 120)), so an accepted join stays below 900000 + 92420 < 1000000:
** a refused join costs more than any accepted one. A refusal is a cost,
** not a removal, so a path exists even when every join is refused. */
inline constexpr std::uint32_t kSearchJoinBound = 900000;

/* What join costs return when they refuse a join. */
inline constexpr std::int32_t kSearchRefusedJoin = 1000000;

/* A unit id that stands for none. */
inline constexpr std::uint32_t kSearchNoUnit = 0xFFFFFFFFu;

/* The costs of a search: entries in order, each with candidates 0 .. n-1. */
class SearchLattice {
 public:
  virtual ~SearchLattice() = default;
  virtual std::size_t entries() const = 0;
  /* Candidates of an entry; at least 1. */
  virtual std::uint32_t candidates(std::size_t entry) = 0;
  /* True when a join cost applies between the entry and the one before. */
  virtual bool joins_previous(std::size_t entry) = 0;
  /* The target cost of a candidate; not negative. */
  virtual std::int64_t target(std::size_t entry, std::uint32_t candidate) = 0;
  /* The join cost between candidate prev of entry - 1 and candidate of
  ** entry, not negative. Called with bounds from 1 to kSearchJoinBound:
  ** the cost with kSearchJoinBound is the join's cost; with a smaller
  ** bound it must be that same cost when that is below the bound, and may
  ** be any value not below the bound otherwise (the voice's join costs
  ** behave so). */
  virtual std::int64_t join(std::size_t entry, std::uint32_t prev, std::uint32_t candidate,
                            std::uint32_t bound) = 0;
};

/* Working storage of the search, kept between utterances so that a search
** allocates only when an utterance needs more room than any before. */
struct SearchScratch {
  struct State {
    std::int64_t score;  /* best path cost up to and with this candidate */
    std::uint32_t candidate;
    std::uint32_t back;  /* its predecessor's place in the entry before, in kept */
  };
  std::vector<State> kept;          /* the kept states of all entries, entry by entry */
  std::vector<std::size_t> first;   /* entry k's states start at kept[first[k]] */
  std::vector<State> all;           /* the best candidates of the entry in progress */
  std::vector<State> order;         /* its candidates by target cost */
  std::vector<std::uint64_t> keys;  /* the same as sort keys */
  /* search_units: the graph entries it searches and their phone pairs,
  ** and the join frames of the candidates of the entry in progress and of
  ** the one before (by the entry's parity) when the units' are not kept. */
  std::vector<std::uint32_t> graph_entry, pair, path;
  std::vector<JoinFrame> frames[2];
  /* search_units: the phone records and join frames of the units read so
  ** far, two of each per unit (left and right, start and end), marked in
  ** units_read; they belong to the database units_db and are read afresh
  ** for another (so a scratch must not outlive its database and then serve
  ** another, which could lie at the same address). Zeroed blocks from
  ** calloc, whose pages the system gives only as they are first touched: a
  ** short text reads few of a voice's units. */
  const DiphoneDb *units_db = nullptr;
  std::uint32_t units_count = 0;
  struct Free {
    void operator()(void *p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> units_read;
  std::unique_ptr<PhoneContext[], Free> unit_phones;
  std::unique_ptr<JoinFrame[], Free> unit_joins;
};

/* Searches the lattice, keeping the beam best paths (at least 1) at each
** entry. The chosen candidate of every entry goes to *path. Returns the
** chosen path's cost (the sum of its target costs and of its join costs
** with kSearchJoinBound), or -1 when an entry has no candidate (*path is
** then empty). With a beam at least the largest candidate count the path
** is a cheapest one. */
std::int64_t search_lattice(SearchLattice *lattice, int beam, SearchScratch *scratch,
                            std::vector<std::uint32_t> *path);

/* The same search done plainly, the reference search_lattice must equal
** exactly (path and cost): every join costed with kSearchJoinBound, every
** candidate scored, the kept states chosen by a full sort. Ties go, as
** there, to the earlier kept predecessor and the lower candidate. */
std::int64_t search_lattice_plain(SearchLattice *lattice, int beam, SearchScratch *scratch,
                                  std::vector<std::uint32_t> *path);

/* The units of graph entry `entry`'s diphone in tables: ids *first ..
** *first + *count - 1. Returns true, or false when the entry's index record
** is not one of the tables' diphones or the diphone has no units. */
bool search_entry_units(const DiphoneGraph *graph, const UnitTables *tables, std::size_t entry,
                        std::uint32_t *first, std::uint32_t *count);

/* The search's answer for one utterance. */
struct SearchResult {
  /* Per graph entry: the chosen unit, or kSearchNoUnit for an entry the
  ** search could not use (no units, or no pair of the phones it belongs to). */
  std::vector<std::uint32_t> units;
  /* Per phone pair i (phones i and i + 1): its graph entry, or -1 when the
  ** database lacks the diphone (a gap). */
  std::vector<std::int32_t> pair_entry;
  std::int64_t cost = 0; /* of the chosen units */
};

/* Chooses a unit for every entry of graph, which the voice's
** "diphone_graph_func" made from phones[0 .. n-1]: the candidates of an
** entry are the units of its diphone in tables; a path costs the graph's
** target cost of each chosen unit (entry's records as targets, the unit's
** records as candidates) and, between the units of neighbouring diphones
** (the earlier entry's right phone is the later entry's left phone), the
** earlier entry's join cost (the join lies in that phone) of the earlier
** unit's end frame and the later unit's start frame. At most beam (at
** least 1) paths are kept per entry. An entry whose diphone has no units
** counts as a gap. Fills *out and returns true; false only when graph or
** tables are null, or phones is null while n is above 0. */
bool search_units(const DiphoneGraph *graph, const UnitTables *tables, const PhoneContext *phones,
                  std::size_t n, int beam, SearchScratch *scratch, SearchResult *out);

/* search_units through search_lattice_plain: the reference for its answer. */
bool search_units_plain(const DiphoneGraph *graph, const UnitTables *tables,
                        const PhoneContext *phones, std::size_t n, int beam,
                        SearchScratch *scratch, SearchResult *out);

#endif
