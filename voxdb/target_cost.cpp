/*
** Target cost: how badly a candidate unit's phones fit the utterance's, as a
** sum of integer-weighted penalties scaled by 0.4.
**
** The single-precision constants of the cost are kept as exact ratios: 0.4
** is 13421773 / 2^25, and the measure thresholds are the floats of 0.15,
** 0.35, 0.2, 0.3 and 0.4, below which their bands add nothing.
**
** Some four million candidates are costed for a long text: the terms are
** summed with few branches, and texts are compared inline (costs.h).
*/
#include <cmath>
#include <cstdlib>

#include "voxdb/costs.h"

namespace {

std::uint32_t byte_diff(std::uint8_t x, std::uint8_t y) {
  int d = int{x} - int{y};
  return static_cast<std::uint32_t>(d < 0 ? -d : d);
}

/* An edge class counts only as 1 against more than 1; without branches,
** since the classes of a unit and of its target vary from call to call. */
std::uint32_t edge_cost(std::uint8_t target, std::uint8_t cand, std::uint32_t one_vs_more,
                        std::uint32_t more_vs_one) {
  return one_vs_more * ((target == 1) & (cand > 1)) + more_vs_one * ((target > 1) & (cand == 1));
}

bool is_content(const char *word_class) { return phone_text_is(word_class, "content"); }

/* trunc toward zero of a term that is never negative for measures in their
** domain; clamped so that no input reaches an undefined conversion. */
std::uint32_t trunc_add(double x) {
  x = x > 0 ? x : 0;
  x = x < 4294967295.0 ? x : 4294967295.0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(x));
}

/* The bands of the measure term, slope and offset, for a candidate not
** larger than the target and for a larger one. Each band's term is below 1
** up to its threshold (the float of offset / slope: 0.15, 0.35; 0.2, 0.3,
** 0.4), and so adds nothing there: trunc makes the threshold tests. */
constexpr double kMeasureBands[2][4][2] = {
    {{250, 0}, {120, 24}, {150, 45}, {300, 120}},
    {{150, 0}, {150, 22.5}, {360, 126}, {0, 0}},
};

/* The relative difference of the two measures, in single precision; its
** division (never trapping) is made first, so that it runs beside the
** other terms. */
double measure_quotient(float target, float cand) {
  double t = target, c = cand;
  return std::fabs(t - c) / (t + c);
}
std::uint32_t measure_cost(float target, float cand, double quotient) {
  double t = target, c = cand;
  float ratio = static_cast<float>(quotient);
  /* Undecided (a NaN measure, both 0) or outside the measures' domain
  ** (non-finite or negative, only from negative measures): nothing. With
  ** neither measure a NaN, the candidate is then either larger or not.
  ** Tested last, without a branch: the terms of a ratio outside are
  ** worked out all the same (trunc_add takes any double) and dropped. */
  bool inside = std::isfinite(ratio) & (ratio >= 0);
  double r = ratio; /* every product and difference below is exact in double */
  const double(*band)[2] = kMeasureBands[c <= t];
  std::uint32_t cost = 0;
  for (int i = 0; i < 4; ++i) cost += trunc_add(band[i][0] * r - band[i][1]);
  return inside ? cost : 0;
}

/* Exactly one of the two word classes is content. */
[[gnu::always_inline]] inline bool content_differs(const char *a, const char *b) {
  return a != b && is_content(a) != is_content(b);
}

/* Phrase tone terms, for a candidate whose edge_d is 1. */
std::uint32_t tone_cost(const PhoneContext &t, const PhoneContext &c, bool vowel, bool voiceless) {
  std::uint32_t tone = phone_texts_differ(t.endtone, c.endtone) ? 10 : 0;
  if (phone_text_is(c.endtone, "L*") && phone_text_is(t.endtone, "L")) tone = 0;
  if (phone_text_is(c.endtone, "L") && phone_text_is(t.endtone, "L*")) tone = 8;
  std::uint32_t cost = 0;
  if (c.edge_b == 1) {
    std::uint32_t edge_penalty = t.edge_b == 1 ? 0 : 10;
    if (vowel || !voiceless)
      cost += 150 * edge_penalty + 250 * tone;
    else
      cost += 10 * (edge_penalty + 2 * tone);
  } else if (c.match_a != 0) {
    std::uint32_t match_penalty = (t.edge_d <= 1 && t.match_a == c.match_a) ? 0 : 10;
    std::uint32_t weight = vowel ? 25 : voiceless ? 10 : 15;
    cost += weight * (match_penalty + tone);
  }
  if (c.pos_a_end == 1) cost += (voiceless ? 20 : 40) * tone;
  cost += tone;
  if (t.edge_d != 1) cost += 4;
  return cost;
}

/* The phone cost before scaling. The terms are all added as unsigned
** numbers that wrap alike in any order, so the byte terms are summed
** apart from the texts' and the rarer steps stay behind their tests. */
[[gnu::always_inline]] inline std::uint32_t phone_cost(const PhoneContext &t, const PhoneContext &c) {
  double quotient = measure_quotient(t.measure, c.measure);
  bool vowel = phone_text_begins(c.vc, '+');

  /* Context names, weighed up around r. */
  std::uint32_t context = 7 * phone_texts_differ(t.near_name_1, c.near_name_1) +
                          7 * phone_texts_differ(t.near_name_2, c.near_name_2) +
                          3 * phone_texts_differ(t.far_name_1, c.far_name_1) +
                          3 * phone_texts_differ(t.far_name_2, c.far_name_2);
  if (context != 0) {
    if (phone_text_is(c.name, "r")) context *= 3;
    if (phone_text_is(c.near_name_1, "r") || phone_text_is(c.near_name_2, "r"))
      context *= vowel ? 6 : 3;
  }
  std::uint32_t cost = context;

  /* Position counters and class bytes. */
  cost += 3 * (byte_diff(t.pos_a_start, c.pos_a_start) + byte_diff(t.pos_a_end, c.pos_a_end) +
               byte_diff(t.pos_a_span, c.pos_a_span));
  cost += (t.match_a != c.match_a) * (vowel ? 1005u : 5u);
  cost += 2 * (byte_diff(t.pos_b_start, c.pos_b_start) + byte_diff(t.pos_b_end, c.pos_b_end));
  cost += edge_cost(t.edge_a, c.edge_a, 2, 2);
  cost += edge_cost(t.edge_b, c.edge_b, 10, 3);
  cost += std::uint32_t{t.match_b != c.match_b} + (t.match_c != c.match_c);
  cost += 3 * (phone_texts_differ(t.label, c.label) + byte_diff(t.label_level, c.label_level));
  cost += t.match_d != c.match_d;
  cost += edge_cost(t.edge_c, c.edge_c, 2, 1);
  cost += edge_cost(t.edge_d, c.edge_d, 2, 1);
  cost += t.match_e != c.match_e;

  /* Word classes. */
  if (t.word_class != c.word_class) {
    bool content = is_content(c.word_class);
    cost += 50 * (is_content(t.word_class) != content);
    if (!content && phone_texts_differ(c.word_class, t.word_class)) cost += 10;
  }
  cost += 3 * content_differs(t.near_word_class_1, c.near_word_class_1);
  cost += 3 * content_differs(t.near_word_class_2, c.near_word_class_2);

  /* More class bytes. */
  cost += t.match_f != c.match_f;
  cost += edge_cost(t.edge_e, c.edge_e, 1, 1);
  cost += edge_cost(t.edge_f, c.edge_f, 1, 1);

  if (c.edge_d == 1) cost += tone_cost(t, c, vowel, phone_text_begins(c.cvox, '-'));

  /* High tone guard. */
  if ((t.edge_d == 1 || t.edge_c == 1) && c.edge_b > 1 && c.edge_a > 1 &&
      phone_text_is(t.endtone, "H"))
    cost += 1000;

  if (!phone_text_is(t.name, "pau")) cost += measure_cost(t.measure, c.measure, quotient);
  return cost;
}

/* x 0.4 as the float 13421773 / 2^25, exactly. */
std::int32_t scaled(std::uint32_t cost) {
  return static_cast<std::int32_t>((std::uint64_t{cost} * 13421773u) >> 25);
}

}  // namespace

std::int32_t phone_target_cost(const PhoneContext *target, const PhoneContext *candidate) {
  return scaled(phone_cost(*target, *candidate));
}

std::int32_t target_cost(const PhoneContext *target_left, const PhoneContext *target_right,
                         const PhoneContext *cand_left, const PhoneContext *cand_right) {
  std::uint32_t cost = static_cast<std::uint32_t>(scaled(phone_cost(*target_left, *cand_left))) +
                       static_cast<std::uint32_t>(scaled(phone_cost(*target_right, *cand_right)));
  auto crosses = [](const PhoneContext *l, const PhoneContext *r) {
    return l->pos_a_end == 1 && l->pos_b_end == 1 && r->pos_a_start == 1 && r->pos_b_start == 1;
  };
  bool target_crosses = crosses(target_left, target_right);
  bool cand_crosses = crosses(cand_left, cand_right);
  if (target_crosses && !cand_crosses) cost += 350;
  if (cand_crosses && !target_crosses) cost += 5;
  return static_cast<std::int32_t>(cost);
}
