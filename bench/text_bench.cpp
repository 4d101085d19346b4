/*
** Micro-benchmarks of the text front end's pattern tests: regex_matches of
** every catalogue pattern on typical tokens, and on long tokens.
*/
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/patterns.h"
#include "core/regex.h"

namespace {

/* Tokens that a pattern meets in running text: some it accepts, some not. */
void BM_Pattern(benchmark::State &state, const Regex *re, std::vector<const char *> tokens) {
  for (auto _ : state)
    for (const char *t : tokens) benchmark::DoNotOptimize(regex_matches(re, t));
  state.counters["per_test"] = benchmark::Counter(static_cast<double>(state.iterations() * tokens.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* \xA3 is the pound sign, \xFE y circumflex, \xE2 a circumflex. */
BENCHMARK_CAPTURE(BM_Pattern, pat_digits, &pat_digits, {"2024", "17", "Cymru", "12a"});
BENCHMARK_CAPTURE(BM_Pattern, pat_roman, &pat_roman, {"XIV", "mcmxc", "Cymru", "1984"});
BENCHMARK_CAPTURE(BM_Pattern, pat_initials, &pat_initials, {"a.b.c", "T", "U.K.", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_number, &pat_number, {"1,234.5", "-3e10", "01", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_ordinal_suffix, &pat_ordinal_suffix, {"2ail", "20fed", "2024", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_letters, &pat_letters, {"Cymraeg", "t\xFE", "o'r", "2024"});
BENCHMARK_CAPTURE(BM_Pattern, pat_word, &pat_word, {"o'r", "Llanfair", "a'b'c", "2024"});
BENCHMARK_CAPTURE(BM_Pattern, pat_has_vowel, &pat_has_vowel, {"crwth", "Cymraeg", "BBC", "2024"});
BENCHMARK_CAPTURE(BM_Pattern, pat_dotted_abbrev, &pat_dotted_abbrev, {"U.K.", "a.b", "UK", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_fraction, &pat_fraction, {"3/4", "-1/2", "1/2/3", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_minsec, &pat_minsec, {"3'20\"", "10'05\"", "3'20", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_date_loose, &pat_date_loose, {"25/12/2024", "1.2", "12345", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_date_format, &pat_date_format, {"dmy", "ymd", "dym", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_date_dmy, &pat_date_dmy, {"25/12/2024", "31-Ionawr-2000", "32/12/2024", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_date_mdy, &pat_date_mdy, {"12/25/2024", "Mai-01-1999", "13/25/2024", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_date_ymd, &pat_date_ymd, {"2024-12-25", "1999/Mai/01", "2024-13-01", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_year, &pat_year, {"1984", "2024", "3000", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_clock24, &pat_clock24, {"19:30", "7:05", "25:00", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_clock12, &pat_clock12, {"12:00", "7:05", "13:00", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_clock_ampm, &pat_clock_ampm, {"3yb", "10:30y.p.", "3 yb", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_ampm, &pat_ampm, {"yb", "y.p.", "3yb", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_money, &pat_money, {"\xA3" "1,000.50", "$5", "\xA3" "5.", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_money_scaled, &pat_money_scaled, {"$5m", "\xA3" "2b", "$5", "Cymru"});
BENCHMARK_CAPTURE(BM_Pattern, pat_big_unit_word, &pat_big_unit_word, {"mil", "miliwn", "million", "Cymru"});

/* A token of state.range(0) bytes: `fill` repeated, then `last`. */
void BM_LongToken(benchmark::State &state, const Regex *re, std::string fill, std::string last) {
  std::string token;
  while (token.size() + fill.size() + last.size() <= static_cast<std::size_t>(state.range(0))) token += fill;
  token += last;
  int found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = regex_matches(re, token.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * token.size()));
  state.SetLabel(found ? "match" : "no match");
}

#define LONG_TOKEN(name, re, fill, last) \
  BENCHMARK_CAPTURE(BM_LongToken, name, re, fill, last)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)

/* Digit runs, accepted and rejected at the last byte. */
LONG_TOKEN(pat_digits_digits, &pat_digits, "7", "");
LONG_TOKEN(pat_number_digits, &pat_number, "7", "");
LONG_TOKEN(pat_number_digits_x, &pat_number, "7", "x");
LONG_TOKEN(pat_number_thousands, &pat_number, "777,", "777");
LONG_TOKEN(pat_ordinal_suffix_digits, &pat_ordinal_suffix, "7", "fed");
LONG_TOKEN(pat_date_loose_digits, &pat_date_loose, "7", "");
LONG_TOKEN(pat_fraction_digits, &pat_fraction, "7", "/7x");
LONG_TOKEN(pat_money_digits, &pat_money, "7", "x");
LONG_TOKEN(pat_has_vowel_consonants, &pat_has_vowel, "b", "");
LONG_TOKEN(pat_big_unit_word_letters, &pat_big_unit_word, "b", "illio");
LONG_TOKEN(pat_dotted_abbrev_letters, &pat_dotted_abbrev, "a.", "a");
/* Two counted runs over the same letters and a failure at the end: each
** back-off of the first run re-counts the second, so this one is
** quadratic in the token's length. */
LONG_TOKEN(pat_word_letters_x, &pat_word, "a", "1");

}  // namespace

BENCHMARK_MAIN();
