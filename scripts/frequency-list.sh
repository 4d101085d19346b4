#!/usr/bin/env bash
# Writes data/frequency/cy_frequency.txt: the Welsh word forms of real text
# with how often each occurs and where, most frequent first, cut with the
# voice's own tokens (caradel-wordforms). The text is the translations of
# free message catalogues (the Welsh ones Debian installs, LibreOffice's and
# Firefox's Welsh language packs, fetched with apt-get download into a
# temporary folder and never installed) and the project's own corpora.
# Only the translations are read: no msgid, no fuzzy or untranslated entry,
# no printf or LibreOffice placeholder, accelerator mark or markup tag.
# Usage: scripts/frequency-list.sh [BUILD_DIR]  (default build; it must hold
# bin/caradel-wordforms and devvoice). MIN_COUNT (default 2) is the least
# count a form needs to be listed; KEEP_TMP=1 keeps the extracted text.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
min_count="${MIN_COUNT:-2}"
out="$root/data/frequency/cy_frequency.txt"
wordforms="$build/bin/caradel-wordforms"
voice="$build/devvoice"
[ -x "$wordforms" ] || { echo "frequency-list: no $wordforms (build the tree first)" >&2; exit 1; }

"$root/scripts/deps.sh" # gettext among them
command -v unzip >/dev/null || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq unzip >&2
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
[ -n "${KEEP_TMP:-}" ] && trap 'echo "frequency-list: kept $tmp" >&2' EXIT

# The packages whose Welsh catalogues are read, with the licence of their
# translations as each package's usr/share/doc/PKG/copyright gives it. A
# catalogue of any other package is skipped with a note, so that every
# source's licence has been read by a person.
declare -A licence=(
  [apt]="GPL-2.0-or-later"
  [libapt-pkg6.0]="GPL-2.0-or-later"
  [at-spi2-common]="LGPL-2.0-or-later"
  [libgdk-pixbuf2.0-common]="LGPL-2.1-or-later"
  [libglib2.0-data]="LGPL-2.1-or-later"
  [libgtk2.0-common]="LGPL-2.0-or-later"
  [iso-codes]="LGPL-2.1-or-later"
  [shared-mime-info]="GPL-2.0-or-later"
  [libpam-runtime]="BSD-3-Clause or GPL"
  [packagekit]="GPL-2.0-or-later"
  [libreoffice-l10n-cy]="MPL-2.0"
  [firefox-esr-l10n-cy]="MPL-2.0"
)

# Text of the translations, one message a line, on standard output.
# MODE po: a catalogue as msgunfmt writes it; ftl: Fluent files (Firefox);
# properties: Java-style properties files (Firefox). Every message is
# cleaned the same way.
extract() {
  perl -e '
    use strict; use warnings;
    my $mode = shift @ARGV;
    sub clean {
      my ($s) = @_;
      $s =~ s/<[^<>]*>/ /g;                         # markup tags
      $s =~ s/&(?:[A-Za-z]+|#[0-9]+|#x[0-9A-Fa-f]+);/ /g;  # entities
      $s =~ s/\$\([A-Za-z0-9_]+\)/ /g;              # LibreOffice $(ARG1)
      $s =~ s/\$[0-9]+/ /g;                         # $1
      $s =~ s/\$[A-Za-z][A-Za-z0-9_]*\$/ /g;         # LibreOffice $name$
      $s =~ s/%[0-9]+\$[-+ #0\x27]*[0-9]*(?:\.[0-9]+)?(?:hh|ll|[hlLqjzt])?[diouxXeEfFgGaAcspSn@]/ /g;
      $s =~ s/%[-+ #0\x27]*(?:[0-9]+|\*)?(?:\.(?:[0-9]+|\*))?(?:hh|ll|[hlLqjzt])?[diouxXeEfFgGaAcspSn@](?![A-Za-z])/ /g;
      $s =~ s/%[0-9]+/ /g;                          # LibreOffice and Qt %1
      $s =~ s/%[A-Z][A-Z0-9_]+/ /g;                 # %PRODUCTNAME
      $s =~ s/%[A-Za-z](?![A-Za-z])/ /g;            # strftime %H and the like
      $s =~ s/%%/%/g;
      $s =~ s/#[0-9]+/ /g;                          # Mozilla plural #1
      1 while $s =~ s/\{[^{}]*\}/ /g;               # placeables { $n }
      $s =~ s/[{}]/ /g;
      $s =~ s/[_~&](?=[A-Za-z\xC2-\xF4])//g;        # accelerator marks
      $s =~ s/\xC2\xAD|\xE2\x80[\x8B-\x8D]|\xE2\x81\xA0|\xEF\xBB\xBF//g;  # soft hyphens, zero widths
      $s =~ s/\s+/ /g; $s =~ s/^ //; $s =~ s/ $//;
      return $s;
    }
    sub say { my $s = clean($_[0]); print "$s\n" if $s ne ""; }
    sub unescape { my ($s) = @_; $s =~ s/\\(.)/($1 eq "n" || $1 eq "t" || $1 eq "r") ? " " : $1/ge; return $s; }
    if ($mode eq "po") {
      my (%e, $field);
      my $flush = sub {
        my $id = $e{msgid};
        if (defined $id && $id ne "") {             # the header has an empty msgid
          my %seen;
          for my $k (sort grep { /^msgstr/ } keys %e) {
            my $s = $e{$k};
            next if $s eq "" || $s eq $id || (defined $e{msgid_plural} && $s eq $e{msgid_plural});
            say(unescape($s)) unless $seen{$s}++;     # plural forms that differ
          }
        }
        %e = ();
      };
      while (<STDIN>) {
        chomp;
        if (/^\s*$/) { $flush->(); next; }
        next if /^#/;
        if (/^(msgctxt|msgid|msgid_plural|msgstr(?:\[[0-9]+\])?)\s+"(.*)"\s*$/) { $field = $1; $e{$field} = $2; }
        elsif (/^"(.*)"\s*$/ && defined $field) { $e{$field} .= $1; }
      }
      $flush->();
    } elsif ($mode eq "ftl") {
      my $msg = "";
      while (<STDIN>) {
        chomp;
        next if /^\s*#/;
        if (/^-?[A-Za-z][\w-]*\s*=\s*(.*)$/) { say($msg); $msg = $1; }   # a message or term
        elsif (/^\s+\.[\w-]+\s*=\s*(.*)$/) { say($msg); $msg = $1; }     # an attribute
        elsif (/^\s+\*?\[[^\]]*\]\s*(.*)$/) { say($msg); $msg = $1; }    # a variant
        elsif (/^\s*\{[^{}]*->\s*$/ || /^\s*\}\s*$/) { say($msg); $msg = ""; }  # a select
        elsif (/^\s+(.*)$/) { $msg .= " $1"; }                          # a continued value
        else { say($msg); $msg = ""; }
      }
      say($msg);
    } elsif ($mode eq "properties") {
      while (<STDIN>) {
        chomp;
        next if /^\s*[#!]/;
        next unless /^\s*[^\s=:]+\s*[=:]\s*(.*)$/;
        (my $v = unescape($1)) =~ s/;(?=\S)/; /g;    # plural forms: "#1 awr;#1 awr"
        say($v);
      }
    }
  ' "$1"
}

# A catalogue's translations on standard output.
catalogue() {
  msgunfmt "$mo" | msgattrib --translated --no-fuzzy --no-obsolete - | extract po
}

sources="$tmp/sources"
: >"$sources"
: >"$tmp/packages"
: >"$tmp/debian-locale.txt"
: >"$tmp/libreoffice.txt"
note_package() { # PACKAGE VERSION TAG, once a package
  awk -v p="$1" '$1 == p { found = 1 } END { exit !found }' "$tmp/packages" || echo "$1 $2 $3" >>"$tmp/packages"
}

# --- debian-locale: the catalogues Debian installs (links are the same file) ---
for mo in /usr/share/locale/cy/LC_MESSAGES/*.mo; do
  [ -f "$mo" ] && [ ! -L "$mo" ] || continue
  pkg="$(dpkg -S "$mo" 2>/dev/null | head -n1 | cut -d: -f1)" || pkg=""
  if [ -z "$pkg" ] || [ -z "${licence[$pkg]:-}" ]; then
    echo "frequency-list: skipped $mo (package ${pkg:-unknown}: licence not reviewed)" >&2
    continue
  fi
  catalogue "$mo" >"$tmp/one.txt"
  [ -s "$tmp/one.txt" ] || continue # a catalogue with no translation left
  cat "$tmp/one.txt" >>"$tmp/debian-locale.txt"
  note_package "$pkg" "$(dpkg-query -W -f='${Version}' "$pkg")" debian-locale
done
echo debian-locale >>"$sources"

# --- libreoffice and firefox: language packs fetched, never installed ---
mkdir -p "$tmp/deb"
(cd "$tmp/deb" && apt-get download -qq libreoffice-l10n-cy firefox-esr-l10n-cy)
for deb in "$tmp"/deb/*.deb; do
  pkg="$(dpkg-deb -f "$deb" Package)"
  mkdir -p "$tmp/x/$pkg"
  dpkg-deb -x "$deb" "$tmp/x/$pkg"
  grep -q "${licence[$pkg]}" "$tmp/x/$pkg/usr/share/doc/$pkg/copyright" ||
    { echo "frequency-list: $pkg's copyright no longer names ${licence[$pkg]}" >&2; exit 1; }
done
for mo in "$tmp"/x/libreoffice-l10n-cy/usr/lib/libreoffice/program/resource/cy/LC_MESSAGES/*.mo; do
  catalogue "$mo" >>"$tmp/libreoffice.txt"
done
note_package libreoffice-l10n-cy "$(dpkg-deb -f "$tmp"/deb/libreoffice-l10n-cy_*.deb Version)" libreoffice
echo libreoffice >>"$sources"

mkdir -p "$tmp/xpi"
unzip -q "$tmp"/x/firefox-esr-l10n-cy/usr/lib/firefox-esr/browser/extensions/langpack-cy@*.xpi -d "$tmp/xpi"
# Its preview folders hold messages not yet translated, in English.
find "$tmp/xpi" -name '*.ftl' -not -path '*preview*' -print0 | LC_ALL=C sort -z | xargs -0 cat | extract ftl >"$tmp/firefox.txt"
find "$tmp/xpi" -name '*.properties' -not -path '*preview*' -print0 | LC_ALL=C sort -z | xargs -0 cat | extract properties >>"$tmp/firefox.txt"
note_package firefox-esr-l10n-cy "$(dpkg-deb -f "$tmp"/deb/firefox-esr-l10n-cy_*.deb Version)" firefox
echo firefox >>"$sources"

# --- corpus: the project's own sentences. data/voicebuild/prompts.txt is
# left out: its sentences are these, and its carriers are word-list words
# picked for diphone coverage, not running text. ---
for f in data/corpus/welsh_speech.txt bench/corpus/welsh_sentences.txt; do
  grep -v '^#' "$root/$f"
done >"$tmp/corpus.txt"
echo corpus >>"$sources"

# --- count: each source's forms, then all of them merged ---
: >"$tmp/running"
while read -r tag; do
  "$wordforms" --voice "$voice" <"$tmp/$tag.txt" 2>"$tmp/$tag.log" >"$tmp/$tag.forms" ||
    { cat "$tmp/$tag.log" >&2; exit 1; }
  echo "$tag $(wc -l <"$tmp/$tag.forms")" >>"$tmp/running"
  LC_ALL=C sort "$tmp/$tag.forms" | LC_ALL=C uniq -c | awk -v t="$tag" '{ print $2, $1, t }'
done <"$sources" >"$tmp/counts"
awk '{ n[$1] += $2; if ($1 in s) s[$1] = s[$1] "," $3; else s[$1] = $3 }
     END { for (w in n) print w, n[w], s[w] }' "$tmp/counts" |
  LC_ALL=C sort -k2,2nr -k1,1 >"$tmp/all"
distinct="$(wc -l <"$tmp/all")"
# A form starting with # (a spreadsheet's #N/A) would read as a comment.
awk -v m="$min_count" '$2 >= m && $1 !~ /^#/' "$tmp/all" >"$tmp/kept"

# --- the list ---
mkdir -p "$(dirname "$out")"
date="$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)"
{
  echo "# Welsh word forms of real text by frequency, UTF-8: WORD COUNT SOURCES, one a line,"
  echo "# sorted by count (most first), then bytewise by word. WORD is a token's name as the"
  echo "# voice's settings cut it (caradel-wordforms; docs/engine.md \"Tokens\"), in small"
  echo "# letters, with a letter and no digit; COUNT is how often it occurs in all sources;"
  echo "# SOURCES is the sources it occurs in. Forms seen fewer than $min_count times are left out,"
  echo "# and forms starting with # ($distinct distinct forms, $(wc -l <"$tmp/kept") kept)."
  echo "# Text read: the translations (msgstr) of the Welsh message catalogues, without the"
  echo "# English, fuzzy or untranslated entries, placeholders, accelerator marks or markup;"
  echo "# the translators' work under their packages' licences (NOTICE):"
  while read -r pkg version tag; do
    echo "#   $tag: $pkg $version (${licence[$pkg]})"
  done <"$tmp/packages"
  echo "#   corpus: data/corpus/welsh_speech.txt, bench/corpus/welsh_sentences.txt (this project)"
  echo "# Running words (forms counted) per source:$(awk '{ printf " %s %s", $1, $2 }' "$tmp/running")"
  echo "# Made on $date (Debian $(cat /etc/debian_version 2>/dev/null || echo unknown)) by"
  echo "#   scripts/frequency-list.sh [BUILD_DIR]   (MIN_COUNT=N sets the least count)"
  cat "$tmp/kept"
} >"$tmp/list"
mv "$tmp/list" "$out"
echo "frequency-list: $(wc -l <"$tmp/kept") of $distinct forms written to $out" >&2
