#!/usr/bin/env bash
# The shipped voice measured on the held-out sentences (data/voicebuild/
# heldout.txt, never recorded for the database): the stand-in speaker records
# them, caradel-voice-figures compares the voice's speech (unit search and a
# naive back end) with those recordings and reports the joins, coverage and
# size, and sox draws the spectrogram of the first sentence, the voice's
# above the speaker's, into docs/heldout-sonogram.png.
# Usage: scripts/voice-figures.sh   (after scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="$root/build/voice-figures"
rm -rf "$work" && mkdir -p "$work"
build/bin/caradel-standin --voice build/devvoice --jobs "$(nproc)" --out "$work/speaker" \
  data/voicebuild/heldout.txt | tail -n 1
build/bin/caradel-voice-figures --voice build/voice --reference "$work/speaker" \
  --provenance build/voicebuild/provenance.txt --pair "$work/pair"
head -n 1 "$work/speaker/index.txt" | cut -f 2
# Left channel the voice, right channel the speaker: sox draws them stacked.
sox -M "$work/pair/system.wav" "$work/pair/speaker.wav" "$work/pair/both.wav"
sox "$work/pair/both.wav" -n rate 22050 spectrogram -x 1200 -y 257 -z 80 \
  -t "caradel say (top) and the stand-in speaker (bottom)" -o docs/heldout-sonogram.png
echo "wrote docs/heldout-sonogram.png"
