#!/usr/bin/env bash
# Every speed figure of the voice beside espeak-ng, measured in one run on
# one core, and printed as one table:
#   word pronunciation   pron_bench over the whole aspell-cy word list
#   analysis             analysis_bench over bench/corpus/welsh_sentences.txt
#   synthesis            say_bench: real-time factors, first audio of 1,000 words
#   heap allocations     per word (pron_bench), per sentence (analysis_bench)
#   instructions         callgrind over a sample of the word list
#   start-up             `caradel say "Bore da." -o F` against `espeak-ng -w F`
# The ratio column is always caradel's speed over espeak-ng's: above 1,
# caradel is the faster (for times, espeak-ng's time over caradel's).
#
# Builds what is missing and writes the word lists into BUILD/bench-data
# (scripts/wordlist.sh). The logs of every program stay in BUILD/bench-speed.
#
# Usage: scripts/bench-speed.sh
# Environment:
#   CARADEL_BUILD_DIR      the build to measure (default build; the default
#                          is built by scripts/build.sh, shipped voice and all;
#                          another is configured without the voice if new)
#   CARADEL_VOICE_DIR      the shipped voice (default build/voice)
#   CARADEL_BENCH_CPU      the core every measurement runs on (default 0)
#   CARADEL_BUILD_JOBS     build jobs for a build other than build/ (default nproc)
#   CARADEL_BENCH_WORDS    words of the callgrind sample (default 20000)
#   CARADEL_BENCH_RUNS     start-up runs of each program (default 20)
#   CARADEL_BENCH_FLAGS    Google Benchmark flags for the three benchmarks,
#                          e.g. --benchmark_repetitions=3 (their means count)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build="${CARADEL_BUILD_DIR:-$root/build}"
voice="${CARADEL_VOICE_DIR:-$root/build/voice}"
cpu="${CARADEL_BENCH_CPU:-0}"
sample_words="${CARADEL_BENCH_WORDS:-20000}"
runs="${CARADEL_BENCH_RUNS:-20}"
read -r -a bench_flags <<<"${CARADEL_BENCH_FLAGS:-}"
on_core=(taskset -c "$cpu")

die() { echo "bench-speed: $*" >&2; exit 1; }

# ---- what the run needs ----

command -v espeak-ng >/dev/null 2>&1 ||
  die "espeak-ng is missing: every figure is a ratio against it (scripts/deps.sh installs it, as root)"
command -v valgrind >/dev/null 2>&1 || die "valgrind is missing (scripts/deps.sh installs it, as root)"
command -v taskset >/dev/null 2>&1 || die "taskset (util-linux) is missing"

programs=(caradel pron_bench analysis_bench say_bench)
targets=()
for p in "${programs[@]}"; do targets+=(--target "$p"); done
build="$(realpath -m "$build")"
if [ "$build" = "$root/build" ]; then
  "$root/scripts/build.sh" --quiet "${targets[@]}"
  # The shipped voice is built by the whole build only.
  [ -e "$voice" ] || "$root/scripts/build.sh" --quiet
else
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCARADEL_VOICE=OFF >/dev/null || die "cannot configure $build"
  fi
  cmake --build "$build" -j "${CARADEL_BUILD_JOBS:-$(nproc)}" "${targets[@]}" >/dev/null ||
    die "build failed ($build): run cmake --build $build for the messages"
fi
bin="$build/bin"
for p in "${programs[@]}"; do [ -x "$bin/$p" ] || die "no $bin/$p after the build"; done
for p in pron_bench analysis_bench say_bench; do
  ldd "$bin/$p" | grep -q libespeak-ng ||
    die "$p was built without espeak-ng's library: install libespeak-ng-dev (scripts/deps.sh) and reconfigure $build"
done
[ -e "$voice" ] || die "no shipped voice at $voice (scripts/build.sh builds it into build/voice)"
voice="$(realpath "$voice")"

data="$build/bench-data"
list="$data/aspell-cy.txt"
list_utf8="$data/aspell-cy.utf8.txt"
if [ ! -s "$list" ] || [ ! -s "$list_utf8" ]; then "$root/scripts/wordlist.sh" "$data"; fi

logs="$build/bench-speed"
mkdir -p "$logs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# value LOG PREFIX: the first number after "PREFIX" on a line of LOG.
value() {
  local v
  v="$(grep -F -m 1 "$2" "$1" | sed -e "s|.*$2[^0-9]*||" -e 's|[^0-9.].*||')" || true
  [ -n "$v" ] || die "no \"$2\" in $1"
  echo "$v"
}
# json_counter LOG NAME: the counter NAME of Google Benchmark's JSON output.
# json_counter LOG COUNTER [BENCHMARK]: a counter of Google Benchmark's JSON
# output, of the first run, or of the first run whose name starts with
# BENCHMARK.
json_counter() {
  local v
  v="$(awk -v want="\"$2\":" -v bench="${3:-}" '
    bench != "" && index($0, "\"name\": \"" bench) { on = 1 }
    (bench == "" || on) && index($0, want) { sub(/.*: */, ""); sub(/,$/, ""); print; exit }' "$1")" || true
  [ -n "$v" ] || die "no counter $2 in $1"
  awk -v x="$v" 'BEGIN { printf "%.2f", x }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }

# ---- the benchmarks, one at a time on the one core ----

echo "measuring on core $cpu: $build, voice $voice (logs in $logs)" >&2

echo "word pronunciation (pron_bench)..." >&2
CARADEL_WORDLIST="$list" CARADEL_WORDLIST_UTF8="$list_utf8" \
  "${on_core[@]}" "$bin/pron_bench" "${bench_flags[@]}" >"$logs/pron_bench.txt" 2>&1 ||
  die "pron_bench failed: see $logs/pron_bench.txt"
pron_caradel="$(value "$logs/pron_bench.txt" "caradel wordtosegments_func words per second:")"
pron_espeak="$(value "$logs/pron_bench.txt" "espeak-ng TextToPhonemes words per second:")"
pron_allocs="$(value "$logs/pron_bench.txt" "caradel wordtosegments_func heap allocations:")"

echo "analysis (analysis_bench)..." >&2
CARADEL_VOICE_DIR="$voice" "${on_core[@]}" "$bin/analysis_bench" "${bench_flags[@]}" >"$logs/analysis_bench.txt" 2>&1 ||
  die "analysis_bench failed: see $logs/analysis_bench.txt"
analysis_caradel="$(value "$logs/analysis_bench.txt" "caradel analysis words per second:")"
analysis_espeak="$(value "$logs/analysis_bench.txt" "espeak-ng TextToPhonemes words per second:")"
analysis_allocs="$(value "$logs/analysis_bench.txt" "caradel analysis heap allocations:")"
analysis_word_allocs="$(grep -F -m 1 "caradel analysis heap allocations:" "$logs/analysis_bench.txt" |
  sed -e 's|.* per sentence, ||' -e 's| per word.*||')"

echo "synthesis (say_bench)..." >&2
CARADEL_VOICE_DIR="$voice" "${on_core[@]}" "$bin/say_bench" "${bench_flags[@]}" \
  --benchmark_out="$logs/say_bench.json" --benchmark_out_format=json >"$logs/say_bench.txt" 2>&1 || die "say_bench failed: see $logs/say_bench.txt"
say_caradel="$(value "$logs/say_bench.txt" "engine_say:")"
say_espeak="$(value "$logs/say_bench.txt" "espeak-ng synthesis to a file:")"
first_ms="$(json_counter "$logs/say_bench.json" first_chunk_ms BM_EngineFirstChunk1000Words/)"
first_fresh_ms="$(json_counter "$logs/say_bench.json" first_chunk_ms BM_EngineFirstChunk1000WordsFreshEngine)"

# Instructions per word: callgrind collects only inside the function that
# is measured (--toggle-collect), and the collected instructions are divided
# by the words it was called for. pron_bench calls the voice's function once
# per word in each of its passes (checking, allocation count, one timed
# iteration), and the calls are read from callgrind's own count; espeak-ng's
# words are those of its passes (checking, one timed iteration).
echo "instructions (callgrind, $sample_words words)..." >&2
total_words="$(wc -l <"$list")"
step=$((total_words / sample_words))
[ "$step" -ge 1 ] || step=1
awk -v s="$step" -v n="$sample_words" 'NR % s == 0 && ++k <= n' "$list" >"$work/sample.txt"
awk -v s="$step" -v n="$sample_words" 'NR % s == 0 && ++k <= n' "$list_utf8" >"$work/sample.utf8.txt"
words="$(wc -l <"$work/sample.txt")"
# callgrind_run NAME FUNCTION FILTER: pron_bench's FILTER benchmark, one iteration.
callgrind_run() {
  CARADEL_WORDLIST="$work/sample.txt" CARADEL_WORDLIST_UTF8="$work/sample.utf8.txt" \
    "${on_core[@]}" valgrind --tool=callgrind --callgrind-out-file="$logs/callgrind.$1.out" \
    --compress-strings=no --compress-pos=no --toggle-collect="$2" \
    "$bin/pron_bench" --benchmark_filter="$3" --benchmark_min_time=1e-9 \
    >"$logs/callgrind.$1.txt" 2>&1 || die "pron_bench under callgrind failed: see $logs/callgrind.$1.txt"
}
# collected OUT: the instructions callgrind collected.
collected() { awk '/^totals:/ { print $2 }' "$1"; }
# calls OUT PATTERN: the calls of the functions matching PATTERN.
calls() {
  awk -v p="$2" '/^cfn=/ { f = index($0, p) > 0 } /^calls=/ && f { split($1, a, "="); n += a[2] }
    END { print n + 0 }' "$1"
}
callgrind_run caradel 'wordtosegments_func(*' BM_VoiceWordToSegments
caradel_calls="$(calls "$logs/callgrind.caradel.out" "wordtosegments_func(")"
[ "$caradel_calls" -gt 0 ] || die "callgrind saw no call of wordtosegments_func: see $logs/callgrind.caradel.out"
ir_caradel="$(awk -v i="$(collected "$logs/callgrind.caradel.out")" -v c="$caradel_calls" 'BEGIN { printf "%.0f", i / c }')"
callgrind_run espeak 'espeak_TextToPhonemes' BM_EspeakTextToPhonemes
iterations="$(awk '/^BM_EspeakTextToPhonemes/ { print $6; exit }' "$logs/callgrind.espeak.txt")"
[ -n "$iterations" ] || die "no iteration count in $logs/callgrind.espeak.txt"
ir_espeak="$(awk -v i="$(collected "$logs/callgrind.espeak.out")" -v w="$words" -v n="$iterations" \
  'BEGIN { printf "%.0f", i / (w * (1 + n)) }')"

# Start-up: wall time of the whole command, the median of $runs after one
# run of each that is not counted. $EPOCHREALTIME (no process of its own)
# writes the locale's decimal mark.
echo "start-up ($runs runs each)..." >&2
median_ms() {
  local i t0 t1
  "$@" >/dev/null 2>&1 || die "failed: $*"
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    t1=$EPOCHREALTIME
    echo "$t0 $t1"
  done | awk '{ gsub(",", "."); print ($2 - $1) * 1000 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.1f", v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
start_caradel="$(CARADEL_VOICE_DIR="$voice" median_ms "${on_core[@]}" "$bin/caradel" say "Bore da." -o "$work/caradel.wav")"
start_espeak="$(median_ms "${on_core[@]}" espeak-ng -v cy "Bore da." -w "$work/espeak.wav")"

# ---- the table ----

row() { printf '%-46s %12s %12s %8s\n' "$@"; }
echo
row "figure (core $cpu)" caradel espeak-ng ratio
row "word pronunciation, words/s" "$pron_caradel" "$pron_espeak" "$(ratio "$pron_caradel" "$pron_espeak")"
row "analysis of the corpus, words/s" "$analysis_caradel" "$analysis_espeak" \
  "$(ratio "$analysis_caradel" "$analysis_espeak")"
row "synthesis of the corpus, x real time" "$say_caradel" "$say_espeak" "$(ratio "$say_caradel" "$say_espeak")"
row "first audio of 1,000 words, fresh engine, ms" "$first_fresh_ms" - -
row "first audio of 1,000 words, engine used, ms" "$first_ms" - -
row "heap allocations per word (pronunciation)" "$pron_allocs" - -
row "heap allocations per sentence (analysis)" "$analysis_allocs" - -
row "heap allocations per word (analysis)" "$analysis_word_allocs" - -
row "instructions per word (pronunciation)" "$ir_caradel" "$ir_espeak" "$(ratio "$ir_espeak" "$ir_caradel")"
row "start-up, \"Bore da.\" to a WAV file, ms" "$start_caradel" "$start_espeak" \
  "$(ratio "$start_espeak" "$start_caradel")"
echo
echo "instructions: callgrind --toggle-collect on the word function, $words words sampled evenly from" \
  "$total_words ($caradel_calls calls of wordtosegments_func; espeak-ng: espeak_TextToPhonemes over" \
  "$((1 + iterations)) passes)"
echo "start-up: median wall time of $runs runs of each command, after one uncounted run"
source="not a git checkout"
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  source="$(git -C "$root" describe --always --dirty)"
fi
echo "source: $source, build $build"
