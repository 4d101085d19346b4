/*
** Target cost: how badly a candidate unit's phones fit the utterance's, as a
** sum of integer-weighted penalties scaled by 0.4.
**
** The single-precision constants of the cost are kept as exact ratios: 0.4
** is 13421773 / 2^25, and the measure thresholds are the floats of 0.15,
** 0.35, 0.2, 0.3 and 0.4, compared with a single-precision ratio.
*/
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "voxdb/costs.h"

namespace {

std::uint32_t byte_diff(std::uint8_t x, std::uint8_t y) {
  return x > y ? static_cast<std::uint32_t>(x - y) : static_cast<std::uint32_t>(y - x);
}

/* An edge class counts only as 1 against more than 1. */
std::uint32_t edge_cost(std::uint8_t target, std::uint8_t cand, std::uint32_t one_vs_more,
                        std::uint32_t more_vs_one) {
  if (target == 1 && cand > 1) return one_vs_more;
  if (target > 1 && cand == 1) return more_vs_one;
  return 0;
}

bool is_content(const char *word_class) { return phone_text_is(word_class, "content"); }

/* trunc toward zero of a term that is never negative for measures in their
** domain; clamped so that no input reaches an undefined conversion. */
std::uint32_t trunc_add(double x) {
  if (!(x > 0)) return 0;
  return x < 4294967295.0 ? static_cast<std::uint32_t>(x) : 4294967295u;
}

/* The relative difference of the two measures, in single precision. */
std::uint32_t measure_cost(float target, float cand) {
  double t = target, c = cand;
  float ratio = static_cast<float>(std::fabs(t - c) / (t + c));
  /* Undecided (a NaN measure, both 0) or outside the measures' domain
  ** (non-finite or negative, only from negative measures): nothing. */
  if (!std::isfinite(ratio) || ratio < 0) return 0;
  double r = ratio; /* every product and difference below is exact in double */
  std::uint32_t cost = 0;
  if (c <= t) {
    cost += trunc_add(150 * r);
    if (ratio > 0.15f) cost += trunc_add(150 * r - 22.5);
    if (ratio > 0.35f) cost += trunc_add(360 * r - 126);
  } else if (c > t) {
    cost += trunc_add(250 * r);
    if (ratio > 0.2f) cost += trunc_add(120 * r - 24);
    if (ratio > 0.3f) cost += trunc_add(150 * r - 45);
    if (ratio > 0.4f) cost += trunc_add(300 * r - 120);
  }
  return cost;
}

/* Phrase tone terms, for a candidate whose edge_d is 1. */
std::uint32_t tone_cost(const PhoneContext &t, const PhoneContext &c) {
  std::uint32_t tone = phone_texts_differ(t.endtone, c.endtone) ? 10 : 0;
  if (phone_text_is(c.endtone, "L*") && phone_text_is(t.endtone, "L")) tone = 0;
  if (phone_text_is(c.endtone, "L") && phone_text_is(t.endtone, "L*")) tone = 8;
  bool vowel = phone_text_begins(c.vc, '+');
  bool voiceless = phone_text_begins(c.cvox, '-');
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

}  // namespace

std::int32_t phone_target_cost(const PhoneContext *target, const PhoneContext *candidate) {
  const PhoneContext &t = *target, &c = *candidate;

  /* Context names, weighed up around r. */
  std::uint32_t context = 7 * phone_texts_differ(t.near_name_1, c.near_name_1) +
                          7 * phone_texts_differ(t.near_name_2, c.near_name_2) +
                          3 * phone_texts_differ(t.far_name_1, c.far_name_1) +
                          3 * phone_texts_differ(t.far_name_2, c.far_name_2);
  if (phone_text_is(c.name, "r")) context *= 3;
  if (phone_text_is(c.near_name_1, "r") || phone_text_is(c.near_name_2, "r")) {
    context *= 3;
    if (phone_text_begins(c.vc, '+')) context *= 2;
  }
  std::uint32_t cost = context;

  /* Position counters and class bytes. */
  cost += 3 * (byte_diff(t.pos_a_start, c.pos_a_start) + byte_diff(t.pos_a_end, c.pos_a_end) +
               byte_diff(t.pos_a_span, c.pos_a_span));
  if (t.match_a != c.match_a) {
    cost += 5;
    if (phone_text_begins(c.vc, '+')) cost += 1000;
  }
  cost += 2 * (byte_diff(t.pos_b_start, c.pos_b_start) + byte_diff(t.pos_b_end, c.pos_b_end));
  cost += edge_cost(t.edge_a, c.edge_a, 2, 2);
  cost += edge_cost(t.edge_b, c.edge_b, 10, 3);
  cost += (t.match_b != c.match_b) + (t.match_c != c.match_c);
  cost += 3 * (phone_texts_differ(t.label, c.label) + byte_diff(t.label_level, c.label_level));
  cost += t.match_d != c.match_d;
  cost += edge_cost(t.edge_c, c.edge_c, 2, 1);
  cost += edge_cost(t.edge_d, c.edge_d, 2, 1);
  cost += t.match_e != c.match_e;

  /* Word classes. */
  if (is_content(t.word_class) != is_content(c.word_class)) cost += 50;
  if (is_content(t.near_word_class_1) != is_content(c.near_word_class_1)) cost += 3;
  if (is_content(t.near_word_class_2) != is_content(c.near_word_class_2)) cost += 3;
  if (!is_content(c.word_class) && phone_texts_differ(c.word_class, t.word_class)) cost += 10;

  /* More class bytes. */
  cost += t.match_f != c.match_f;
  cost += edge_cost(t.edge_e, c.edge_e, 1, 1);
  cost += edge_cost(t.edge_f, c.edge_f, 1, 1);

  if (c.edge_d == 1) cost += tone_cost(t, c);

  /* High tone guard. */
  if ((t.edge_d == 1 || t.edge_c == 1) && c.edge_b > 1 && c.edge_a > 1 &&
      phone_text_is(t.endtone, "H"))
    cost += 1000;

  if (!phone_text_is(t.name, "pau")) cost += measure_cost(t.measure, c.measure);

  /* x 0.4 as the float 13421773 / 2^25, exactly. */
  return static_cast<std::int32_t>((std::uint64_t{cost} * 13421773u) >> 25);
}

std::int32_t target_cost(const PhoneContext *target_left, const PhoneContext *target_right,
                         const PhoneContext *cand_left, const PhoneContext *cand_right) {
  std::uint32_t cost = static_cast<std::uint32_t>(phone_target_cost(target_left, cand_left)) +
                       static_cast<std::uint32_t>(phone_target_cost(target_right, cand_right));
  auto crosses = [](const PhoneContext *l, const PhoneContext *r) {
    return l->pos_a_end == 1 && l->pos_b_end == 1 && r->pos_a_start == 1 && r->pos_b_start == 1;
  };
  bool target_crosses = crosses(target_left, target_right);
  bool cand_crosses = crosses(cand_left, cand_right);
  if (target_crosses && !cand_crosses) cost += 350;
  if (cand_crosses && !target_crosses) cost += 5;
  return static_cast<std::int32_t>(cost);
}
