#!/usr/bin/env bash
# Writes the man page caradel.1 from the program's own help: caradel --help
# gives the name line, the synopsis, the description, the command list and
# the options, and caradel help COMMAND each command's section, so the page
# says what the program says. Only FILES (where the installed program finds
# its plug-in and voice, given by the build) is written here.
# The help's layout is read as: "usage:" and its indented lines, a synopsis;
# a "word:" line, a heading over its entries; lines at two spaces, an entry
# ("TERM  description", description lines further in; lines further in
# than the description are kept as printed); any other paragraph, prose.
# Usage: caradel_man.sh CARADEL VERSION LIBDIR VOICEDIR OUT
# (LIBDIR and VOICEDIR relative to the program's directory).
set -euo pipefail
usage="usage: caradel_man.sh CARADEL VERSION LIBDIR VOICEDIR OUT"
prog="${1:?$usage}"
version="${2:?$usage}"
libdir="${3:?$usage}"
voicedir="${4:?$usage}"
out="${5:?$usage}"

die() {
  echo "caradel_man.sh: $*" >&2
  exit 1
}

overview="$("$prog" --help)" || die "$prog --help failed"
commands="$(printf '%s\n' "$overview" | awk '
  /^commands:$/ { on = 1; next }
  /^$/ { on = 0 }
  on && /^  [a-z]/ { print $1 }')"
[[ -n "$commands" ]] || die "no commands: block in $prog --help"

# render MODE: one help text on stdin as roff. MODE "overview" makes its
# first prose paragraph the NAME line (and the start of the DESCRIPTION),
# the usage the SYNOPSIS after it and a "word:" heading a section; MODE
# "command" makes the usage a no-fill block and a heading a bold line.
render() {
  awk -v mode="$1" '
    function esc(s) {
      gsub(/\\/, "\\e", s)
      gsub(/-/, "\\-", s)
      if (s ~ /^[.'"'"']/) s = "\\&" s
      return s
    }
    function indent(s) { match(s, /^ */); return RLENGTH }
    function trim(s) { sub(/^ +/, "", s); return s }
    function usage(   i, text) {
      sub(/^usage: /, "", para[1])
      text = ".nf\n"
      # The lines under the first keep their place below it.
      text = text esc(para[1]) "\n"
      for (i = 2; i <= count; ++i)
        text = text esc(indent(para[i]) >= 7 ? substr(para[i], 8) : trim(para[i])) "\n"
      return text ".fi"
    }
    function entries(i,   line, term, desc, col) {
      col = 0
      for (; i <= count; ++i) {
        line = para[i]
        if (indent(line) == 2) {
          line = substr(line, 3)
          if (match(line, /  +/)) {
            term = substr(line, 1, RSTART - 1)
            desc = substr(line, RSTART + RLENGTH)
            col = 2 + RSTART - 1 + RLENGTH
          } else {
            term = line; desc = ""; col = 0
          }
          print ".TP\n.B " esc(term)
          if (desc != "") print esc(desc)
        } else if (col > 0 && indent(line) > col) {
          print ".nf\n" esc(substr(line, col + 1)) "\n.fi"
        } else {
          if (col == 0) col = indent(line)
          print esc(trim(line))
        }
      }
    }
    function flush(   i, line, heading) {
      if (count == 0) return
      if (para[1] ~ /^usage: /) {
        if (mode == "overview") synopsis = usage()
        else print usage()
      } else if (para[1] ~ /^[a-z][a-z ]*:$/) {
        heading = substr(para[1], 1, length(para[1]) - 1)
        if (mode == "overview") print ".SH " toupper(esc(heading))
        else print ".PP\n.B " esc(heading)
        entries(2)
      } else if (indent(para[1]) == 2) {
        entries(1)
      } else {
        if (mode == "overview" && !named) {
          line = para[1]
          sub(/^The /, "the ", line)
          sub(/\.$/, "", line)
          print ".SH NAME\ncaradel \\- " esc(line)
          if (synopsis != "") print ".SH SYNOPSIS\n" synopsis
          print ".SH DESCRIPTION"
          named = 1
        }
        print ".PP"
        for (i = 1; i <= count; ++i) print esc(trim(para[i]))
      }
      count = 0
    }
    /^$/ { flush(); next }
    { para[++count] = $0 }
    END {
      flush()
      if (mode == "overview" && !named) { print "render: no description line" > "/dev/stderr"; exit 1 }
    }
  '
}

tmp="$out.tmp"
{
  printf '.TH CARADEL 1 "" "caradel %s" "User Commands"\n' "$version"
  printf '.nh\n'
  printf '%s\n' "$overview" | render overview
  printf '.SH "COMMANDS IN DETAIL"\n'
  for command in $commands; do
    help="$("$prog" help "$command")" || die "$prog help $command failed"
    printf '.SS "caradel %s"\n' "$command"
    printf '%s\n' "$help" | render command
  done
  printf '.SH FILES\n'
  printf '.TP\n.IR BINDIR /%s/libvoice_cy_caradel.so\n' "$(printf '%s' "$libdir" | sed 's/-/\\-/g')"
  printf 'the plug\\-in, when none is beside the program (\\fIBINDIR\\fR is the directory of \\fBcaradel\\fR)\n'
  printf '.TP\n.IR BINDIR /%s\n' "$(printf '%s' "$voicedir" | sed 's/-/\\-/g')"
  printf 'the installed voice\n'
  printf '.SH "SEE ALSO"\n'
  printf '.BR pkg\\-config (1):\n.B pkg\\-config \\-\\-cflags \\-\\-libs voice_cy_caradel\n'
  printf 'gives the flags of a host that builds on the plug-in.\n'
} >"$tmp" || die "cannot write $tmp"
mv -f "$tmp" "$out"
