#!/usr/bin/env bash
# The Welsh word list of aspell-cy in DIR (default build/voicebuild, never
# committed): aspell-cy.utf8.txt, and aspell-cy.txt with the same words in
# ISO-8859-14, one a line, sorted bytewise. Installs aspell and aspell-cy
# when missing (scripts/deps.sh).
# Usage: scripts/wordlist.sh [DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/build/voicebuild}"

"$root/scripts/deps.sh" # aspell and aspell-cy among them

utf8="$data/aspell-cy.utf8.txt"
latin="$data/aspell-cy.txt"
mkdir -p "$data"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The dictionary's words, one a line. Entries with affix flags (word/FLAGS)
# are expanded, and expansion puts a word's forms on one line.
aspell -d cy dump master >"$tmp/dump"
if grep -q '/' "$tmp/dump"; then
  aspell -l cy expand <"$tmp/dump" | tr ' ' '\n' >"$tmp/words"
else
  cp "$tmp/dump" "$tmp/words"
fi
tr -d '\r' <"$tmp/words" | grep -v '^$' | LC_ALL=C sort -u >"$tmp/all"

# A word goes through ISO-8859-14 whole or not at all: -c drops what the
# charset lacks, and a line that does not come back the same is skipped, so
# both lists hold the same words in the same order.
iconv -c -f UTF-8 -t ISO-8859-14 <"$tmp/all" >"$tmp/latin" || true
iconv -f ISO-8859-14 -t UTF-8 <"$tmp/latin" >"$tmp/back"
if [ "$(wc -l <"$tmp/all")" -ne "$(wc -l <"$tmp/back")" ]; then
  echo "word list conversion lost lines" >&2
  exit 1
fi
paste -d '\n' "$tmp/all" "$tmp/back" | awk 'NR % 2 { w = $0; next } $0 == w { print w }' >"$utf8"
iconv -f UTF-8 -t ISO-8859-14 <"$utf8" >"$latin"
total="$(wc -l <"$tmp/all")"
kept="$(wc -l <"$utf8")"
echo "word list: $kept words from aspell-cy ($total distinct; $((total - kept)) skipped, not in ISO-8859-14)" >&2
