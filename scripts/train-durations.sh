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
# The voice's prompts (data/voicebuild/prompts.txt: the corpora less the
# held-out sentences, and the coverage carriers), as the shipped voice's
# database records them at the default setting: target durations and unit
# durations come from the same speaker.
build/bin/caradel-standin --voice build/devvoice --jobs "$(nproc)" --out "$work/labels" \
  data/voicebuild/prompts.txt > "$work/standin.log"
tail -n 1 "$work/standin.log"
build/bin/caradel-train-durations --voice build/devvoice --labels "$work/labels" "$@"
