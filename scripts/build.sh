#!/usr/bin/env bash
# Configures and builds everything, the shipped voice included (recorded by
# the stand-in speaker into build/voice). With --sanitize the build goes to
# build-asan with AddressSanitizer and UndefinedBehaviorSanitizer, and
# without the shipped voice: its tests need only the development voice.
# With --tsan it goes to build-tsan with ThreadSanitizer, also without the
# shipped voice. --target T builds only T (and what it needs); it may be
# given more than once.
# Usage: scripts/build.sh [--sanitize | --tsan] [--target T]... [--quiet]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

kind=""
targets=()
quiet=0
usage() { echo "usage: scripts/build.sh [--sanitize | --tsan] [--target T]... [--quiet]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize | --tsan) [ -z "$kind" ] || usage; kind="$1" ;;
    --target) [ $# -ge 2 ] || usage; targets+=(--target "$2"); shift ;;
    --quiet) quiet=1 ;;
    *) usage ;;
  esac
  shift
done
case "$kind" in
  "") dir="$root/build"; flags=() ;;
  --sanitize) dir="$root/build-asan"; flags=(-DCARADEL_SANITIZE=ON -DCARADEL_VOICE=OFF) ;;
  --tsan) dir="$root/build-tsan"; flags=(-DCARADEL_TSAN=ON -DCARADEL_VOICE=OFF) ;;
esac

"$root/scripts/deps.sh"
jobs="$(nproc)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$dir" "${flags[@]}" && cmake --build "$dir" -j "$jobs" "${targets[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build failed ($dir)" >&2
  exit 1
fi
[ "$quiet" -eq 1 ] || tail -n 1 "$log"
