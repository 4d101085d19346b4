#!/usr/bin/env bash
# Pronunciation speed over the whole Welsh word list of aspell-cy, beside
# espeak-ng: installs what is missing (Debian, as root), writes the word
# lists under build/bench-data (scripts/wordlist.sh; never committed),
# builds and runs pron_bench.
# Arguments are passed on to pron_bench (e.g. --benchmark_repetitions=3).
# Usage: scripts/bench-pron.sh [benchmark flags...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/deps.sh" # espeak-ng among them

data="$root/build/bench-data"
"$root/scripts/wordlist.sh" "$data"

"$root/scripts/build.sh" --quiet
CARADEL_WORDLIST="$data/aspell-cy.txt" CARADEL_WORDLIST_UTF8="$data/aspell-cy.utf8.txt" "$root/build/bin/pron_bench" "$@"
