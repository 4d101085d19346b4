#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz
# and runs each (or each TARGET named) for its share of SECONDS (default
# 60): the voice database (seeds: small databases of every codec kind),
# token to words and the token reader (seeds: a few Welsh tokens and
# texts), pronunciation (X-SAMPA, lexicon, letter-to-sound rules, syllables
# and stress), the whole analysis with durations, and the engine's text
# input (seeds: SSML documents).
#
# With --runs N each target runs for at least N executions on W parallel
# workers (--workers, default 8; libFuzzer's fork mode) that share the
# target's corpus; --max-minutes M stops a target after M minutes however
# far it got. Each target's executions, summed over its workers, are
# printed with the wall time (log: build-fuzz/long/TARGET/fuzz.log). A
# failure does not stop the run: every failing input is kept in that
# directory, and the script exits non-zero at the end.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#        scripts/fuzz.sh --runs N [--workers W] [--max-minutes M] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build-fuzz"
targets=(voxdb_fuzz tokens_fuzz tokenizer_fuzz pron_fuzz analyse_fuzz ssml_fuzz)

usage() {
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...] | --runs N [--workers W] [--max-minutes M] [TARGET...]" >&2
  exit 2
}
number() { [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage; }
seconds=60 runs="" workers=8 minutes="" chosen=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) [ $# -ge 2 ] || usage; number "$2"; runs="$2"; shift 2 ;;
    --workers) [ $# -ge 2 ] || usage; number "$2"; workers="$2"; shift 2 ;;
    --max-minutes) [ $# -ge 2 ] || usage; number "$2"; minutes="$2"; shift 2 ;;
    *_fuzz) [[ " ${targets[*]} " == *" $1 "* ]] || usage; chosen+=("$1"); shift ;;
    *) number "$1"; seconds="$1"; shift ;;
  esac
done
[ ${#chosen[@]} -eq 0 ] || targets=("${chosen[@]}")

"$root/scripts/deps.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCARADEL_FUZZ=ON -DCARADEL_TESTS=OFF \
         -DCARADEL_BENCH=OFF -DCARADEL_DEVVOICE=OFF -DCARADEL_VOICE=OFF &&
       cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" caradel-voxdb; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz build failed" >&2
  exit 1
fi

# Seeds, one folder per target (its name without _fuzz): a three-phone
# voice in each codec kind; tokens as previous NUL token NUL next NUL
# interpret-as NUL format NUL punc; SSML documents with a dictionary of the
# markup's words.
seeds="$dir/seeds"
rm -rf "$seeds" && mkdir -p "$seeds/voxdb" "$seeds/tokens" "$seeds/tokenizer" "$seeds/pron" "$seeds/analyse" \
  "$seeds/ssml"
for kind in 2 8 12 14; do
  out="$(mktemp -d)"
  "$dir/bin/caradel-voxdb" devvoice -o "$out" --codec "$kind" --phones pau,aa,b >/dev/null
  find "$out" -type f -name '*22v' -exec cp {} "$seeds/voxdb/kind$kind" \;
  rm -rf "$out"
done
n=0
seed() { printf '%s\0' "$@" > "$seeds/tokens/t$((n += 1))"; }
seed am 5 miliwn
seed '' $'\xa3'25 ''
seed '' 3:15 yp
seed '' XIV '' ordinal
seed '' 01/03/2010 '' date dmy
seed '' U.K '' '' '' .
seed '' B12345-A4% ''
seed ym 1999 ''
printf '"kUm' > "$seeds/pron/t1"
printf '"bO.re' > "$seeds/pron/t2"
printf 'caerdydd' > "$seeds/pron/t3"
printf 'Mae\342r "dyn" (yma), ... a\047r |c-d' > "$seeds/tokenizer/t1"
printf "Mae'r tocyn yn costio \243""25. Wyt ti'n dod, neu beidio?" > "$seeds/analyse/t1"
n=0
ssml() { printf '%s' "$1" > "$seeds/ssml/s$((n += 1))"; }
ssml '<speak>Mae gen i <say-as interpret-as="cardinal">25</say-as> o <say-as interpret-as="date" format="dmy">01/03/2010</say-as>.</speak>'
ssml '<speak><sub alias="Prifysgol Caerdydd">PC</sub> a <say-as interpret-as="characters">BBC</say-as></speak>'
ssml '<speak>Un.<break time="300ms"/>Dau.<break strength="strong"/><p><s>Tri.</s><s>Pedwar.</s></p></speak>'
ssml '<speak><prosody rate="150%" pitch="+2st" volume="-3dB">Yn gyflym</prosody> <prosody rate="x-slow" pitch="80Hz" volume="loud">ac yn araf</prosody></speak>'
ssml '<?xml version="1.0"?><speak><prosody rate="fast"><prosody pitch="high"><say-as interpret-as="time">3:15</say-as><prosody rate="default">a</prosody></prosody></prosody></speak>'
ssml $'<speak>T\xc3\xa2n &amp; d&#373;r &lt;&#x175;&gt; &quot;&apos; <![CDATA[a < b]]> \xe2\x80\x99 \xf0\x9f\x98\x80\r\nac &#263;</speak>'
ssml "Mae'r tocyn yn costio £25 ac mae'r trên yn gadael am 3:15."
printf '%s\n' '"<speak>"' '"</speak>"' '"<?xml version=\"1.0\"?>"' '"<say-as interpret-as=\""' '"</say-as>"' \
  '"format=\""' '"<sub alias=\""' '"</sub>"' '"<break/>"' '"<break time=\""' '"<p>"' '"</p>"' '"<s>"' '"</s>"' \
  '"<prosody "' '"</prosody>"' '"rate=\""' '"pitch=\""' '"volume=\""' '"default"' '"st\""' '"Hz\""' '"dB\""' \
  '"%\""' '"&amp;"' '"&#"' '"&#x"' '"<![CDATA["' '"]]>"' '"<!--"' '"-->"' > "$dir/ssml.dict"

# The options every run shares; ssml_fuzz also takes the dictionary.
options() { # TARGET
  opts=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1)
  [ "$1" != ssml_fuzz ] || opts+=(-dict="$dir/ssml.dict")
}
sanitizers() { ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1" "$@"; }

run() { # TARGET SECONDS
  local corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  options "$1"
  echo "== fuzzing $1 for ${2}s"
  sanitizers "$dir/bin/$1" -max_total_time="$2" -artifact_prefix="$dir/" "${opts[@]}" "$corpus" \
    "$seeds/${1%_fuzz}" 2>"$dir/$1.log" || {
    tail -n 60 "$dir/$1.log" >&2
    echo "the fuzzer found a failure: $dir/$1.log" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$dir/$1.log" || true
}

failed=0
run_long() { # TARGET
  local corpus="$dir/corpus/$1" out="$dir/long/$1" start wall total found
  rm -rf "$out" && mkdir -p "$corpus" "$out"
  options "$1"
  [ -z "$minutes" ] || opts+=(-max_total_time=$((minutes * 60)))
  echo "== fuzzing $1: $runs executions on $workers workers"
  start=$(date +%s)
  # Fork mode: the workers are child processes that the parent restarts
  # after a failure (kept as crash-*, leak-*, timeout-*, oom-*), and the
  # parent's progress lines sum the executions its workers' logs report.
  (cd "$out" && sanitizers "$dir/bin/$1" -fork="$workers" -ignore_crashes=1 -runs="$runs" \
     -artifact_prefix="$out/" "${opts[@]}" "$corpus" "$seeds/${1%_fuzz}" >"$out/fuzz.log" 2>&1) || failed=1
  wall=$(($(date +%s) - start))
  total=$(sed -n -E 's/^#([0-9]+):.*/\1/p' "$out/fuzz.log" | tail -n 1)
  total=${total:-0}
  found=$(find "$out" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
            sort)
  echo "$1: $total executions in ${wall}s ($((total / (wall > 0 ? wall : 1))) per second)$(
    [ "$total" -ge "$runs" ] || echo ", fewer than $runs")"
  if [ -n "$found" ]; then
    failed=1
    echo "$1 failed on $(echo "$found" | wc -l) input(s) (log: $out/fuzz.log), the first:" >&2
    echo "$found" | head -n 5 >&2
  fi
}

if [ -n "$runs" ]; then
  for t in "${targets[@]}"; do run_long "$t"; done
  exit "$failed"
fi
share=$(( seconds / ${#targets[@]} > 5 ? seconds / ${#targets[@]} : 5 ))
for t in "${targets[@]}"; do run "$t" "$share"; done
