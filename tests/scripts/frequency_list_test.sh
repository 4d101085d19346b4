#!/usr/bin/env bash
# data/frequency/cy_frequency.txt: after its header every line is WORD COUNT
# SOURCES with a count of at least the header's least count and known source
# tags, once each; the lines are sorted by count, then bytewise by word; no
# word repeats; and every word is a fixed point of caradel-wordforms, so it
# is one token of the voice in small letters, in its ISO-8859-14, with a
# letter and no digit.
# Usage: frequency_list_test.sh LIST CARADEL_WORDFORMS VOICE_DIR.
set -uo pipefail
list="${1:?usage: frequency_list_test.sh LIST CARADEL_WORDFORMS VOICE_DIR}"
tool="${2:?}"
voice="${3:?}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL $1"
  [[ $# -gt 1 ]] && printf '%s\n' "$2" | head -5 | sed 's/^/    /'
  failures=$((failures + 1))
}

grep -v '^#' "$list" >"$scratch/body"
least="$(sed -n 's/^#.*fewer than \([0-9][0-9]*\) times.*/\1/p' "$list")"
[[ -n "$least" ]] || fail "header-1 the header names the least count"
[[ "$(wc -l <"$scratch/body")" -ge 1000 ]] || fail "header-2 the list holds at least 1000 forms"
[[ -z "$(sed -n '/^[^#]/,$p' "$list" | grep '^#')" ]] || fail "header-3 comments only in the header"

bad="$(awk -v m="${least:-1}" '
  NF != 3 || $2 !~ /^[1-9][0-9]*$/ || $2 + 0 < m + 0 { print NR ": " $0; next }
  { n = split($3, t, ","); delete seen
    for (i = 1; i <= n; ++i)
      if (t[i] !~ /^(debian-locale|libreoffice|firefox|corpus)$/ || seen[t[i]]++) { print NR ": " $0; next } }
' "$scratch/body")"
[[ -z "$bad" ]] || fail "line-1 every line is WORD COUNT SOURCES with known tags, once each" "$bad"

LC_ALL=C sort -c -k2,2nr -k1,1 "$scratch/body" 2>"$scratch/sort" || fail "order-1 sorted by count, then word" "$(cat "$scratch/sort")"
dups="$(cut -d' ' -f1 "$scratch/body" | LC_ALL=C sort | LC_ALL=C uniq -d)"
[[ -z "$dups" ]] || fail "order-2 no word repeats" "$dups"

cut -d' ' -f1 "$scratch/body" >"$scratch/words"
if ! "$tool" --voice "$voice" <"$scratch/words" >"$scratch/forms" 2>"$scratch/err"; then
  fail "form-1 caradel-wordforms reads the words" "$(cat "$scratch/err")"
elif ! diff "$scratch/words" "$scratch/forms" >"$scratch/diff"; then
  fail "form-2 every word is the voice's own form of itself" "$(cat "$scratch/diff")"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "frequency list: all checks hold"
