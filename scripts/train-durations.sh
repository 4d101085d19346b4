#!/usr/bin/env bash
# Retrains the voice's duration tree and rewrites data/durations.txt: the
# stand-in speaker (espeak-ng, tools/standin) says the training corpus, the
# voice's own analysis of the same sentences gives the features, and
# caradel-train-durations grows, prunes and writes the tree, printing its
# figures. Review and commit data/durations.txt afterwards.
# Usage: scripts/train-durations.sh [trainer options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/build.sh --quiet
work="$root/build/durations-training"
rm -rf "$work" && mkdir -p "$work"
# The two corpora, comment lines left out; written by this project.
grep -hv '^#' bench/corpus/welsh_sentences.txt data/corpus/welsh_speech.txt > "$work/corpus.txt"
build/bin/caradel-standin --out "$work/labels" "$work/corpus.txt" > "$work/standin.log"
tail -n 1 "$work/standin.log"
build/bin/caradel-train-durations --labels "$work/labels" "$@"
