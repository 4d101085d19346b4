#!/usr/bin/env bash
# The rule tables' context automata against the plain table engine over a
# whole word list: every word through the spelling, stress and phone passes
# and the two X-SAMPA tables both ways; prints each word whose results
# differ and the count, and fails if there is one. The list defaults to
# aspell-cy's words in ISO-8859-14 under build/bench-data (scripts/wordlist.sh
# makes it); BUILD to build (configured already).
# Usage: scripts/compare-rules.sh [BUILD [LIST]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
list="${2:-$root/build/bench-data/aspell-cy.txt}"

if [ $# -lt 2 ] && [ ! -f "$list" ]; then "$root/scripts/wordlist.sh" "$root/build/bench-data"; fi
cmake --build "$build" --target rewrite_bench -j 3 >/dev/null
"$build/bin/rewrite_bench" --compare "$list"
