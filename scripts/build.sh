#!/usr/bin/env bash
# Configures and builds everything, the shipped voice included (recorded by
# the stand-in speaker into build/voice). With --sanitize the build goes to
# build-asan with AddressSanitizer and UndefinedBehaviorSanitizer, and
# without the shipped voice: its tests need only the development voice.
# Usage: scripts/build.sh [--sanitize] [--quiet]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

dir="$root/build"
flags=()
quiet=0
for a in "$@"; do
  case "$a" in
    --sanitize) dir="$root/build-asan"; flags+=(-DCARADEL_SANITIZE=ON -DCARADEL_VOICE=OFF) ;;
    --quiet) quiet=1 ;;
    *) echo "usage: scripts/build.sh [--sanitize] [--quiet]" >&2; exit 2 ;;
  esac
done

"$root/scripts/deps.sh"
jobs="$(nproc)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$dir" "${flags[@]}" && cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build failed ($dir)" >&2
  exit 1
fi
[ "$quiet" -eq 1 ] || tail -n 1 "$log"
