#!/usr/bin/env bash
# The voice's pronunciations beside espeak-ng's Welsh voice (the peer), by
# class: stress place, syllable count and phone confusions after aligning the
# two phone strings. espeak's phonemes are mapped to the voice's phones by
# data/peer/espeak_cy_phones.txt (see data/peer/README.md).
#
# Usage: scripts/peer-pron.sh [BUILD_DIR] [LIST...]
#   BUILD_DIR  a build directory holding bin/caradel-rules (default: build)
#   LIST       aspell  the aspell-cy word forms (aspell -l cy dump master |
#                      aspell -l cy expand), all ~350,000 of them (about
#                      70 s with 4 espeak processes); PEER_SAMPLE=N takes a
#                      fixed random sample of N instead (seed PEER_SEED;
#                      20000 takes about 6 s)
#              freq    data/frequency/cy_frequency.txt (its first field)
#              FILE    any file whose non-comment lines start with a word
#                      (e.g. tests/data/welsh_words.txt)
#              default: aspell freq
# Environment: PEER_OUT (report directory, default BUILD_DIR/peer-pron),
#   PEER_SAMPLE, PEER_SEED (default 20261225), PEER_JOBS (espeak processes,
#   default 4).
# Writes PEER_OUT/summary.txt (figures, top classes with a few examples),
# PEER_OUT/classes.txt (every class with up to 25 examples) and
# PEER_OUT/words-LIST.tsv (every word: ours, peer, espeak's own output).
#
# Figures after a change, beside earlier ones (build caradel-rules first):
#   cmake --build build --target caradel-rules
#   PEER_OUT=/tmp/peer-after scripts/peer-pron.sh build
#   diff /tmp/peer-before/summary.txt /tmp/peer-after/summary.txt
# The whole run takes about 75 s (4 espeak-ng processes); PEER_SAMPLE=20000
# about 6 s.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build="$root/build"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
fi
rules="$build/bin/caradel-rules"
if [ ! -x "$rules" ]; then
  echo "peer-pron: no $rules (build the caradel-rules target first)" >&2
  exit 1
fi
for tool in espeak-ng python3; do
  command -v "$tool" >/dev/null || { echo "peer-pron: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done
if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx aspell; then
  command -v aspell >/dev/null || { echo "peer-pron: aspell is missing (scripts/deps.sh)" >&2; exit 1; }
fi

exec python3 "$root/scripts/peer_compare.py" --root "$root" --rules "$rules" \
  --out "${PEER_OUT:-$build/peer-pron}" --sample "${PEER_SAMPLE:-0}" \
  --seed "${PEER_SEED:-20261225}" --jobs "${PEER_JOBS:-4}" "$@"
