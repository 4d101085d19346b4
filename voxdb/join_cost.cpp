/*
** Join costs: one family of five members over six shared terms of the two
** join frames. The single-precision factors are exact ratios applied in
** 64-bit integers (multiply, then shift): 9.6 = 5033165 / 2^19,
** 0.8 = 13421773 / 2^24, 0.6 = 5033165 / 2^23, 0.05 = 13421773 / 2^28,
** 0.3 = 5033165 / 2^24.
**
** Every term is non-negative and every scaling grows with its sum, so a
** member may refuse as soon as part of its sum reaches the bound: the
** cheap integer terms are summed and tested first, the level term (two
** divisions) next, and the spectral term only for a join that is kept.
*/
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "voxdb/costs.h"

/* The terms are made inline in each member: a member is called some
** twenty million times for a long text, and most calls end after the
** first few terms. */
namespace {

/* factor x n for the exact ratio mul / 2^shift, cut toward zero. */
constexpr std::uint64_t scaled(std::uint64_t n, std::uint64_t mul, int shift) {
  return (n * mul) >> shift;
}
constexpr std::uint64_t k9_6 = 5033165, k0_8 = 13421773, k0_6 = 5033165, k0_05 = 13421773,
                        k0_3 = 5033165;

std::uint32_t diff(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>(x > y ? x - y : y - x);
}

/* Level term: relative difference of the two levels. */
[[gnu::always_inline]] inline std::uint32_t level_term(const JoinFrame &a, const JoinFrame &b) {
  /* The float of level / 1000 is 0 only for level 0. */
  if ((a.level | b.level) == 0) return 100;
  /* The correctly rounded float of level / 1000: for every 16-bit level it
  ** is the double product with 0.001 rounded to float, which is quicker
  ** than a division. */
  double fa = static_cast<float>(a.level * 0.001), fb = static_cast<float>(b.level * 0.001);
  /* The quotient's magnitude, cut toward zero: |50 (fa - fb)| and fa + fb
  ** are exact in double and the quotient is at most 50. */
  auto p = static_cast<std::uint32_t>(
      static_cast<std::int32_t>(std::fabs(50.0 * (fa - fb)) / (fa + fb)));
  std::uint32_t steep = p <= 8 ? 3 * p - 10 : 5 * p - 32;
  return p <= 5 ? p : steep;
}

/* Grade term: a voiced and a voiceless end never join. The terms are
** written without branches, whose outcomes vary from join to join. */
[[gnu::always_inline]] inline std::uint32_t grade_term(const JoinFrame &a, const JoinFrame &b) {
  std::int32_t ga = a.grade, gb = b.grade;
  bool never = (ga < 3 && gb >= 20) | (ga >= 20 && gb < 3);
  std::uint32_t q = diff(ga, gb) / 5 + 200 * ((ga <= 0 && gb > 1) | (ga > 1 && gb <= 0));
  return never ? JOIN_REFUSED : q;
}

[[gnu::always_inline]] inline std::uint32_t param_b_term(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t d = diff(a.param_b, b.param_b);
  std::uint32_t v = d < 48 ? 2 * d : 4 * d;
  v = d < 24 ? d : v;
  v = d < 16 ? d / 3 : v;
  return d < 10 ? 0 : v;
}

[[gnu::always_inline]] inline std::uint32_t param_c_term(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t k = diff(a.param_c, b.param_c);
  std::uint32_t v = k <= 7 ? 20 * k - 9 : 40 * k;
  v = k == 1 ? 3 : v;
  return k == 0 ? 0 : v;
}

[[gnu::always_inline]] inline std::uint32_t param_a_term(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t k = diff(a.param_a, b.param_a);
  return k <= 2 ? 0 : 40 * k - 50;
}

/* Spectral term: banded absolute differences weighed 1, 0.75, 0.5, 0.25,
** cut after each band, the whole weighed 1.5. The band sums, bytes 0-2,
** 3-5, 6-8 and 9-15, come from the sums of absolute differences of SSE2
** (one per eight-byte half) over the bands' bytes where it is there. */
[[gnu::always_inline]] inline std::uint32_t spectral_from_bands(std::uint32_t s1, std::uint32_t s2,
                                                                std::uint32_t s3, std::uint32_t s4) {
  std::uint32_t k1 = s1 + 3 * s2 / 4;
  std::uint32_t k2 = k1 + s3 / 2;
  std::uint32_t k3 = k2 + s4 / 4;
  return 3 * k3 / 2;
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline std::uint32_t spectral_term(const JoinFrame &a, const JoinFrame &b) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a.coeffs));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.coeffs));
  __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  __m128i zero = _mm_setzero_si128();
  /* Bytes 0-2 and 9-15; 3-5 and 8; 6 and 7. */
  __m128i m14 = _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, -1, -1, -1);
  __m128i m23 = _mm_set_epi8(0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0, 0);
  __m128i m3 = _mm_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0);
  __m128i s14 = _mm_sad_epu8(_mm_and_si128(d, m14), zero);
  __m128i s23 = _mm_sad_epu8(_mm_and_si128(d, m23), zero);
  __m128i s3 = _mm_sad_epu8(_mm_and_si128(d, m3), zero);
  auto low = [](__m128i v) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)); };
  auto high = [](__m128i v) { return static_cast<std::uint32_t>(_mm_extract_epi16(v, 4)); };
  return spectral_from_bands(low(s14), low(s23), low(s3) + high(s23), high(s14));
}
#endif

/* The same byte by byte, where SSE2 is not there. */
[[maybe_unused]] std::uint32_t spectral_term_plain(const JoinFrame &a, const JoinFrame &b) {
  std::uint32_t d[16];
  for (int i = 0; i < 16; ++i) d[i] = diff(a.coeffs[i], b.coeffs[i]);
  return spectral_from_bands(d[0] + d[1] + d[2], d[3] + d[4] + d[5], d[6] + d[7] + d[8],
                             d[9] + d[10] + d[11] + d[12] + d[13] + d[14] + d[15]);
}

#if !defined(__SSE2__)
[[gnu::always_inline]] inline std::uint32_t spectral_term(const JoinFrame &a, const JoinFrame &b) {
  return spectral_term_plain(a, b);
}
#endif

/* The spectral term turns steeper above its threshold. */
[[gnu::always_inline]] inline std::uint32_t steeper(std::uint32_t m, std::uint32_t threshold,
                                                    std::uint32_t slope, std::uint32_t offset) {
  return m <= threshold ? m : slope * m - offset;
}

/* The five terms but the level term, the sum of vowel, glide and other. */
[[gnu::always_inline]] inline std::uint64_t integer_sum(const JoinFrame &a, const JoinFrame &b) {
  return std::uint64_t{grade_term(a, b)} + param_b_term(a, b) + param_c_term(a, b) +
         param_a_term(a, b);
}

/* The sum before the spectral term, or none when its scaled value
** (refused(sum) true) reaches the bound: tested without the level term,
** then with it. */
template <class Refused>
[[gnu::always_inline]] inline bool bounded_sum(const JoinFrame &a, const JoinFrame &b,
                                               std::uint64_t partial, Refused refused,
                                               std::uint64_t *sum) {
  if (refused(partial)) return false;
  *sum = partial + level_term(a, b);
  return !refused(*sum);
}

}  // namespace

std::int32_t join_cost_vowel(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound) {
  std::uint64_t sum;
  if (!bounded_sum(*a, *b, integer_sum(*a, *b), [bound](std::uint64_t s) { return 2 * s >= bound; },
                   &sum))
    return JOIN_REFUSED;
  return static_cast<std::int32_t>(2 * (sum + steeper(spectral_term(*a, *b), 35, 10, 315)));
}

std::int32_t join_cost_r(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound) {
  std::uint64_t partial = std::uint64_t{grade_term(*a, *b)} + param_b_term(*a, *b) +
                          param_c_term(*a, *b) / 2;
  std::uint64_t sum;
  if (!bounded_sum(*a, *b, partial,
                   [bound](std::uint64_t s) { return s * k9_6 >= std::uint64_t{bound} << 19; },
                   &sum))
    return JOIN_REFUSED;
  return static_cast<std::int32_t>(
      scaled(sum + steeper(spectral_term(*a, *b), 60, 3, 120), k9_6, 19));
}

std::int32_t join_cost_glide(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound) {
  std::uint64_t sum;
  if (!bounded_sum(*a, *b, integer_sum(*a, *b), [bound](std::uint64_t s) { return 4 * s >= bound; },
                   &sum))
    return JOIN_REFUSED;
  return static_cast<std::int32_t>(4 * (sum + steeper(spectral_term(*a, *b), 40, 7, 240)));
}

std::int32_t join_cost_voiceless(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound) {
  /* s = trunc(0.6 P + R + 0.05 F + Q), exactly, over the common 2^28; s
  ** is at least trunc(0.05 F + R + Q), which is tested first. */
  auto refused = [bound](std::uint64_t s) { return s * k0_8 >= std::uint64_t{bound} << 24; };
  std::uint64_t f = param_a_term(*a, *b);
  std::uint64_t rq = std::uint64_t{param_b_term(*a, *b)} + grade_term(*a, *b);
  std::uint64_t fixed = f * k0_05 + (rq << 28);
  if (refused(fixed >> 28)) return JOIN_REFUSED;
  std::uint64_t p = level_term(*a, *b);
  std::uint64_t s = (p * k0_6 * 32 + fixed) >> 28;
  if (refused(s)) return JOIN_REFUSED;
  std::uint64_t inner = s + scaled(steeper(spectral_term(*a, *b), 90, 5, 360), k0_3, 24);
  return static_cast<std::int32_t>(scaled(inner, k0_8, 24));
}

std::int32_t join_cost_other(const JoinFrame *a, const JoinFrame *b, std::uint32_t bound) {
  std::uint64_t sum;
  if (!bounded_sum(*a, *b, integer_sum(*a, *b),
                   [bound](std::uint64_t s) { return s * k0_8 >= std::uint64_t{bound} << 24; },
                   &sum))
    return JOIN_REFUSED;
  return static_cast<std::int32_t>(
      scaled(sum + steeper(spectral_term(*a, *b), 40, 5, 160), k0_8, 24));
}
