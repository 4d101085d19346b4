#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz
# and runs the voice database fuzzer for SECONDS (default 60) on a seed
# corpus of small databases of every codec kind.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
dir="$root/build-fuzz"

"$root/scripts/deps.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCARADEL_FUZZ=ON -DCARADEL_TESTS=OFF \
         -DCARADEL_BENCH=OFF -DCARADEL_DEVVOICE=OFF &&
       cmake --build "$dir" -j "$(nproc)" --target voxdb_fuzz caradel-voxdb; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz build failed" >&2
  exit 1
fi

# Seeds: a three-phone voice in each codec kind.
seeds="$dir/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
for kind in 2 8 12 14; do
  out="$(mktemp -d)"
  "$dir/bin/caradel-voxdb" devvoice -o "$out" --codec "$kind" --phones pau,aa,b >/dev/null
  find "$out" -type f -name '*22v' -exec cp {} "$seeds/kind$kind" \;
  rm -rf "$out"
done

corpus="$dir/corpus"
mkdir -p "$corpus"
echo "== fuzzing the voice database for ${seconds}s"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1" \
  "$dir/bin/voxdb_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" "$seeds" 2>"$dir/fuzz.log" || {
    tail -n 60 "$dir/fuzz.log" >&2
    echo "the fuzzer found a failure: $dir/fuzz.log" >&2
    exit 1
  }
grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$dir/fuzz.log" || true
