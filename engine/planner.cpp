/*
** The planner. Unit steps are cut at the units' phone boundaries (section
** D), so a pause never sounds from a unit and a bridge plays exactly the
** two half-phones the missing diphone would have held.
*/
#include "engine/planner.h"

#include <cmath>
#include <cstring>

#include "voxdb/format.h"

namespace {

bool same(const char *a, const char *b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

std::uint32_t seconds_to_samples(double seconds, int rate) {
  if (!(seconds > 0) || rate <= 0) return 0; /* NaN too */
  double n = std::round(seconds * rate);
  return n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

/* How like phone b a phone of record a is, by the phone features the
** voice's costs read: the vowel/consonant class weighs most. Next to a
** pause a voiceless stop is the likest phone, its closure being silent. A
** pause itself counts below every phone, so a bridge half is cut from
** beside a pause only when nothing else has the phone. */
int likeness(const PhoneContext &a, const PhoneContext &b, const char *silence) {
  if (same(a.name, silence)) return -1;
  if (same(b.name, silence)) return same(a.ctype, "p") && same(a.cvox, "-") ? 7 : 0;
  return 4 * same(a.vc, b.vc) + 2 * same(a.ctype, b.ctype) + same(a.cvox, b.cvox);
}

/* The unit a bridge takes one half of: the first unit of the diphone whose
** left phone (side 0) or right phone (side 1) is phone, and whose other
** phone is most like `other` (the first such diphone in index order).
** Returns false when no diphone has the phone on that side. */
bool half_unit(const UnitTables *t, const PhoneContext &phone, const PhoneContext &other, int side,
               const char *silence, std::uint32_t *unit) {
  std::size_t len = std::strlen(phone.name != nullptr ? phone.name : "");
  int best = -2;
  for (std::uint32_t k = 0; k < t->diphone_count; ++k) {
    const char *name = reinterpret_cast<const char *>(t->db->index + std::size_t{k} * VOXDB_INDEX_RECORD_SIZE);
    std::size_t n = strnlen(name, VOXDB_INDEX_NAME_BYTES);
    bool has = side == 0 ? n > len && name[len] == '-' && std::memcmp(name, phone.name, len) == 0
                         : n > len && name[n - len - 1] == '-' &&
                               std::memcmp(name + n - len, phone.name, len) == 0;
    std::uint32_t first, count;
    if (!has || !unit_tables_diphone_units(t, k, &first, &count) || count == 0) continue;
    PhoneContext left, right;
    if (!unit_tables_phones(t, first, &left, &right)) continue;
    int score = likeness(side == 0 ? right : left, other, silence);
    if (score > best) {
      best = score;
      *unit = first;
    }
  }
  return best > -2;
}

/* Builds the steps, tracking the phone whose middle the last unit step
** ended in (a step that starts in the middle of that phone joins it). */
class Planner {
 public:
  Planner(const UnitTables *t, const PlanOptions &o, Plan *plan) : t_(t), o_(o), plan_(plan) {}

  void silence(double seconds, std::int32_t segment) {
    PlanStep s;
    s.kind = PlanStep::kSilence;
    s.samples = seconds_to_samples(seconds, o_.sample_rate);
    s.join = false;
    s.segment = segment;
    plan_->push_back(s);
    open_ = -1;
  }

  /* Samples [from, to) of unit: from the start (or the boundary) to the
  ** boundary (or the end). starts_in / ends_in: the phone whose middle the
  ** step starts / ends in, -1 for a phone boundary. */
  void unit(std::uint32_t u, bool from_boundary, bool to_boundary, std::int32_t starts_in,
            std::int32_t ends_in, std::int32_t segment) {
    const std::uint8_t *record;
    std::uint32_t size, samples = 0, boundary = 0;
    unit_tables_audio(t_, u, &record, &size, &samples, nullptr);
    unit_tables_boundary(t_, u, &boundary);
    PlanStep s;
    s.unit = u;
    s.from = from_boundary ? boundary : 0;
    s.to = to_boundary ? boundary : samples;
    s.mark = boundary;
    s.join = starts_in >= 0 && starts_in == open_;
    s.segment = segment;
    plan_->push_back(s);
    open_ = ends_in;
  }

 private:
  const UnitTables *t_;
  const PlanOptions &o_;
  Plan *plan_;
  std::int32_t open_ = -1;
};

}  // namespace

bool plan_build(const PhoneContext *phones, std::size_t n, const SearchResult &found,
                const UnitTables *tables, const PlanOptions &options, Plan *plan,
                std::vector<std::string> *missing) {
  if (plan == nullptr || tables == nullptr || (phones == nullptr && n > 0)) return false;
  plan->clear();
  if (missing != nullptr) missing->clear();
  if (n > 1 && found.pair_entry.size() != n - 1) return false;
  const char *pau = options.silence != nullptr ? options.silence : "pau";
  Planner p(tables, options, plan);

  if (n > 0 && same(phones[0].name, pau)) p.silence(phones[0].measure, 0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const PhoneContext &a = phones[i], &b = phones[i + 1];
    auto left = static_cast<std::int32_t>(i), right = left + 1;
    bool a_pau = same(a.name, pau), b_pau = same(b.name, pau);
    std::int32_t e = found.pair_entry[i];
    std::uint32_t u = e >= 0 && static_cast<std::size_t>(e) < found.units.size() ? found.units[e]
                                                                                 : kSearchNoUnit;
    if (a_pau && b_pau) {
      /* Two pauses in a row: nothing of a unit sounds. */
    } else if (u != kSearchNoUnit) {
      p.unit(u, a_pau, b_pau, a_pau ? -1 : left, b_pau ? -1 : right, b_pau ? -1 : right);
    } else {
      if (missing != nullptr)
        missing->push_back(std::string(a.name != nullptr ? a.name : "") + "-" +
                           (b.name != nullptr ? b.name : ""));
      std::uint32_t half;
      if (!a_pau) {
        if (half_unit(tables, a, b, 0, pau, &half))
          p.unit(half, false, true, left, -1, -1);
        else
          p.silence(a.measure / 2, -1);
      }
      if (!b_pau) {
        if (half_unit(tables, b, a, 1, pau, &half))
          p.unit(half, true, false, -1, right, right);
        else
          p.silence(b.measure / 2, right);
      }
    }
    if (b_pau) p.silence(b.measure, right);
  }
  return true;
}

std::uint64_t plan_samples(const Plan &plan) {
  std::uint64_t total = 0;
  for (const PlanStep &s : plan)
    total += s.kind == PlanStep::kSilence ? s.samples : (s.to > s.from ? s.to - s.from : 0);
  return total;
}
