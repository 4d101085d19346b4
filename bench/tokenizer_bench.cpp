/*
** Micro-benchmarks of the token reader and spelling out: running text,
** one very long token, phone strings, and spell_words of short tokens.
*/
#include <benchmark/benchmark.h>

#include <string>

#include "core/val.h"
#include "text/symbols.h"
#include "core/tokenizer.h"

namespace {

/* About 1 kB of ISO-8859-14 running text with punctuation. */
std::string running_text() {
  std::string s;
  while (s.size() < 1000)
    s += "Mae'r t\xFE'n \"llawn\" (heddiw), a'r pl\xE2t ar y bwrdd... Ble mae Ll\xF0yd? ";
  return s;
}

void BM_ReadRunningText(benchmark::State &state) {
  const std::string text = running_text();
  for (auto _ : state) {
    TokenReader *r = token_reader_from_text(text.c_str());
    while (!token_reader_done(r)) benchmark::DoNotOptimize(token_reader_next(r));
    token_reader_free(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRunningText);

/* One token of n bytes: the buffer grows by a fifth each time it is full. */
void BM_ReadLongToken(benchmark::State &state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    TokenReader *r = token_reader_from_text(text.c_str());
    benchmark::DoNotOptimize(token_reader_next(r));
    token_reader_free(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLongToken)->Arg(300)->Arg(100000);

void BM_PhoneStringSplit(benchmark::State &state) {
  const char *phones = "|k|ax1|-|m|r|ih|-|g|ax|-|n|aa|-|d|ih|";
  for (auto _ : state) delete_value(phone_string_split(phones));
}
BENCHMARK(BM_PhoneStringSplit);

void BM_SpellWords(benchmark::State &state) {
  const char *tokens[] = {"BBC", "U.K", "%", "[", "\xD0"};
  for (auto _ : state)
    for (const char *t : tokens) delete_value(spell_words(t));
}
BENCHMARK(BM_SpellWords);

}  // namespace

BENCHMARK_MAIN();
