#!/usr/bin/env bash
# What a build says, for comparing two builds byte for byte after a change
# that must not alter results (a faster structure, say): every word of the
# aspell-cy list through caradel pron, the analysis of the sentence corpus
# as caradel analyse --json writes it, and the corpus spoken to a WAV, with
# their sums. Run it on the build before and after, then cmp the files.
# The voice is $CARADEL_VOICE_DIR, else BUILD/voice.
# Usage: scripts/outputs.sh BUILD OUTDIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 2 ] || { echo "usage: scripts/outputs.sh BUILD OUTDIR" >&2; exit 2; }
build="$1"
out="$2"
caradel="$build/bin/caradel"
[ -x "$caradel" ] || { echo "outputs.sh: no $caradel (build it first)" >&2; exit 1; }
export CARADEL_VOICE_DIR="${CARADEL_VOICE_DIR:-$build/voice}"
list="$root/build/bench-data/aspell-cy.utf8.txt"
[ -f "$list" ] || "$root/scripts/wordlist.sh" "$root/build/bench-data" >&2
mkdir -p "$out"
# Many words a call: one process a word would take hours.
xargs -d '\n' -n 4000 "$caradel" pron <"$list" >"$out/pron.txt"
grep -v '^#' "$root/bench/corpus/welsh_sentences.txt" >"$out/corpus.txt"
"$caradel" analyse --json <"$out/corpus.txt" >"$out/analyse.json"
"$caradel" say -o "$out/corpus.wav" <"$out/corpus.txt"
(cd "$out" && md5sum pron.txt analyse.json corpus.wav >md5)
cat "$out/md5"
