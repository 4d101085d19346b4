#!/usr/bin/env bash
# Runs caradel say under Valgrind's memcheck on a Welsh paragraph (numbers,
# money, a time, a date, a telephone number) and fails on any memory error
# or definite leak. The program and the plug-in come from BUILD_DIR
# (default build-c, a normal build without the shipped voice, built here
# when out of date); the voice is $CARADEL_VOICE_DIR, else the shipped
# voice in build/voice when it exists, else BUILD_DIR's development voice.
# Exits non-zero when memcheck finds anything or caradel fails.
# Usage: scripts/valgrind.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$(realpath -m "${1:-$root/build-c}")"

"$root/scripts/deps.sh"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
if [ "$dir" = "$root/build-c" ]; then
  if ! { cmake -S "$root" -B "$dir" -DCARADEL_VOICE=OFF &&
         cmake --build "$dir" -j "$(nproc)" --target caradel voice_cy_caradel caradel_devvoice; } \
       >"$out/build.log" 2>&1; then
    cat "$out/build.log" >&2
    echo "build failed ($dir)" >&2
    exit 1
  fi
fi
voice="${CARADEL_VOICE_DIR:-}"
[ -n "$voice" ] || { [ -d "$root/build/voice" ] && voice="$root/build/voice"; } || voice="$dir/devvoice"

text="Mae'r tocyn yn costio £25.50 ac mae'r trên yn gadael am 3:15. Ar 1 Mawrth 2024 roedd 1,234 o bobl yn y \
dref, 12% yn fwy na'r llynedd. Ffoniwch 029 2034 5678 cyn 10:30 y bore! Wyt ti'n dod gyda ni?"
echo "== memcheck: caradel say with $voice"
status=0
# Definite leaks count as errors; the still-reachable blocks of the
# libraries at exit are not leaks.
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=99 --log-file="$out/memcheck.log" \
  "$dir/bin/caradel" --plugin "$dir/bin/libvoice_cy_caradel.so" --voice "$voice" say -o "$out/say.wav" "$text" \
  || status=$?
sed -n -E '/ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|All heap blocks were freed/p' \
  "$out/memcheck.log" | sed -E 's/^==[0-9]+== *//'
if [ "$status" -ne 0 ]; then
  cat "$out/memcheck.log" >&2
  [ "$status" -eq 99 ] && echo "memcheck found errors or definite leaks" >&2 || echo "caradel failed ($status)" >&2
  exit 1
fi
echo "$(stat -c %s "$out/say.wav") bytes of speech, no memory errors, no definite leaks"
