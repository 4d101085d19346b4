#!/usr/bin/env bash
# How caradel's time and memory grow with its input: `analyse` and `say`
# on Welsh text of growing size (the sentences of bench/corpus repeated),
# and `analyse` on one phrase of growing length (the corpus's words without
# punctuation) and on one token of growing length. Prints a table: seconds,
# seconds per unit of input (flat when time is linear), peak resident
# memory, and peak anonymous memory (resident memory less the mapped voice
# database and the program's files, which the system can drop and share).
#
# Usage: bench/scaling.sh [--quick] [BUILD_DIR]   (default: build)
#   --quick  smaller inputs, for a look in a minute or two
# Runs each command on one core (taskset -c 1) so that the figures compare.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=0
build="$root/build"
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    *) build="$(cd "$a" && pwd)" ;;
  esac
done
caradel="$build/bin/caradel"
[ -x "$caradel" ] || { echo "no $caradel: build first (scripts/build.sh)" >&2; exit 1; }
export CARADEL_VOICE_DIR="${CARADEL_VOICE_DIR:-$build/voice}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$root/bench/corpus/welsh_sentences.txt"
grep -v '^#' "$corpus" | grep . | tr '\n' ' ' > "$work/sentences"
tr -d '.,;:?!' < "$work/sentences" > "$work/words"

# repeat SOURCE BYTES OUT: SOURCE repeated and cut to BYTES (at a blank).
repeat() {
  local n=0
  : > "$3.tmp"
  while [ "$(stat -c %s "$3.tmp")" -lt "$2" ]; do cat "$1" "$1" "$1" "$1" >> "$3.tmp"; done
  head -c "$2" "$3.tmp" | sed 's/ [^ ]*$//' > "$3"
  rm -f "$3.tmp"
}

# measure LABEL UNIT SIZE FILE COMMAND...: one row of the table.
measure() {
  local label="$1" unit="$2" size="$3" file="$4"
  shift 4
  local start end peak_rss=0 peak_anon=0 rss anon
  start=$(date +%s.%N)
  taskset -c 1 "$caradel" "$@" < "$file" > /dev/null 2>"$work/err" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if read -r rss anon < <(awk '/^VmHWM/ {h=$2} /^RssAnon/ {a=$2} END {print h+0, a+0}' \
                              "/proc/$pid/status" 2>/dev/null); then
      [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
      [ "$anon" -gt "$peak_anon" ] && peak_anon=$anon
    fi
    sleep 0.05
  done
  wait "$pid" || { echo "$label failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v l="$label" -v u="$unit" -v s="$size" -v a="$start" -v b="$end" -v r="$peak_rss" -v m="$peak_anon" \
    'BEGIN { t = b - a; printf "| %-34s | %8.2f | %8.2f s/%-5s | %8.1f | %8.1f |\n", l, t, t / s, u, r / 1024, m / 1024 }'
}

echo "| input                              |  seconds |       per unit | peak RSS MB | anon MB |"
echo "|------------------------------------|---------:|---------------:|---------:|---------:|"
if [ "$quick" -eq 1 ]; then mbs=(0.25 0.5); say_kbs=(16 32); words=(10000 20000); tokens=(100000 200000)
else mbs=(1 2 4 8); say_kbs=(64 128 256 512); words=(20000 40000 80000 160000); tokens=(250000 500000 1000000 2000000)
fi
for mb in "${mbs[@]}"; do
  bytes=$(awk -v m="$mb" 'BEGIN { printf "%d", m * 1048576 }')
  repeat "$work/sentences" "$bytes" "$work/text"
  measure "analyse, $mb MB of text" MB "$mb" "$work/text" analyse
done
for kb in "${say_kbs[@]}"; do
  repeat "$work/sentences" $((kb * 1024)) "$work/text"
  measure "say, $kb KB of text" KB "$kb" "$work/text" say -o -
done
for n in "${words[@]}"; do
  # About six bytes a word in the corpus.
  repeat "$work/words" $((n * 6)) "$work/text"
  measure "analyse, one phrase, $n words" kword "$(awk -v n="$n" 'BEGIN { print n / 1000 }')" "$work/text" analyse
done
for n in "${tokens[@]}"; do
  head -c "$n" /dev/zero | tr '\0' 'a' > "$work/text"
  measure "analyse, one token, $n B" MB "$(awk -v n="$n" 'BEGIN { print n / 1048576 }')" "$work/text" analyse
done
