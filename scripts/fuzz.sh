#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz
# and runs each for its share of SECONDS (default 60): the voice database
# (seeds: small databases of every codec kind), token to words and the token
# reader (seeds: a few Welsh tokens and texts), pronunciation (X-SAMPA,
# lexicon, letter-to-sound rules, syllables and stress) and the whole
# analysis with durations.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
dir="$root/build-fuzz"

"$root/scripts/deps.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCARADEL_FUZZ=ON -DCARADEL_TESTS=OFF \
         -DCARADEL_BENCH=OFF -DCARADEL_DEVVOICE=OFF -DCARADEL_VOICE=OFF &&
       cmake --build "$dir" -j "$(nproc)" --target voxdb_fuzz tokens_fuzz tokenizer_fuzz pron_fuzz analyse_fuzz \
         caradel-voxdb; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz build failed" >&2
  exit 1
fi

# Seeds: a three-phone voice in each codec kind; tokens as
# previous NUL token NUL next NUL interpret-as NUL format NUL punc.
seeds="$dir/seeds"
rm -rf "$seeds" && mkdir -p "$seeds/voxdb" "$seeds/tokens" "$seeds/tokenizer" "$seeds/pron" "$seeds/analyse"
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

run() { # TARGET SECONDS SEEDS
  local corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  echo "== fuzzing $1 for ${2}s"
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1" \
    "$dir/bin/$1" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 "$corpus" "$3" 2>"$dir/$1.log" || {
      tail -n 60 "$dir/$1.log" >&2
      echo "the fuzzer found a failure: $dir/$1.log" >&2
      exit 1
    }
  grep -E '^stat::number_of_executed_units' "$dir/$1.log" || true
}
share=$(( seconds / 5 > 5 ? seconds / 5 : 5 ))
run voxdb_fuzz "$share" "$seeds/voxdb"
run tokens_fuzz "$share" "$seeds/tokens"
run tokenizer_fuzz "$share" "$seeds/tokenizer"
run pron_fuzz "$share" "$seeds/pron"
run analyse_fuzz "$share" "$seeds/analyse"
