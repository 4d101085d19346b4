#!/usr/bin/env bash
# Rewrites the voice's recording prompts, data/voicebuild/prompts.txt, with
# the held-out sentences (heldout.txt) and the diphone inventory
# (inventory.txt) beside them: caradel-prompts reads the two corpora and
# aspell-cy's word list (scripts/wordlist.sh, into build/voicebuild),
# printing the inventory's figures. Review and commit data/voicebuild/
# afterwards; the build then records the new prompts.
# $CARADEL_BUILD_DIR names the build directory (default build).
# Usage: scripts/make-prompts.sh [caradel-prompts options...] (e.g. --min 4)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CARADEL_BUILD_DIR:-build}"
# Only the tool and the development voice: the full build records the
# prompts this script is about to change.
scripts/deps.sh
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target caradel-prompts caradel_devvoice >/dev/null
scripts/wordlist.sh build/voicebuild
mkdir -p data/voicebuild
# Relative paths: they are named in the files' headers.
"$build/bin/caradel-prompts" --voice "$build/devvoice" \
  --words build/voicebuild/aspell-cy.utf8.txt \
  --corpus bench/corpus/welsh_sentences.txt --corpus data/corpus/welsh_speech.txt \
  --prompts data/voicebuild/prompts.txt --heldout data/voicebuild/heldout.txt \
  --inventory data/voicebuild/inventory.txt "$@"
