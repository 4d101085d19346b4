#!/usr/bin/env bash
# The installable package: CPack makes the Debian package caradel from the
# build tree, and dpkg-deb unpacks it into a scratch root (nothing is
# installed on the machine); cmake --install puts the same into a scratch
# prefix. In both, with no option and no CARADEL_* variable, the installed
# caradel finds the installed plug-in and voice and speaks; pkg-config
# gives flags with which a host that links the plug-in and one that loads
# it with dlopen both build and register the voice; the man page renders
# without a warning and has a section for every command.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR CPACK CMAKE CC [CFLAGS...]
set -uo pipefail
usage="usage: package_test.sh BUILD_DIR SOURCE_DIR CPACK CMAKE CC [CFLAGS...]"
build="${1:?$usage}"
source="${2:?$usage}"
cpack="${3:?$usage}"
cmake="${4:?$usage}"
cc="${5:?$usage}"
shift 5
host_flags=("$@")
for tool in dpkg-deb pkg-config man; do
  command -v "$tool" >/dev/null || { echo "FAIL setup: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL $1"
  [[ $# -gt 1 ]] && printf '%s\n' "$2" | head -8 | sed 's/^/    /'
  failures=$((failures + 1))
}

# Nothing from the environment may lead the installed program to its files.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^CARADEL_')
unset LD_LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
mkdir -p "$scratch/elsewhere"

# The one 32-bit or 16-bit little-endian number at byte OFFSET of FILE.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
tag() { dd if="$1" bs=1 skip="$2" count=4 2>/dev/null; }

# wav_check LABEL FILE: a 16-bit PCM WAV between 0.3 and 10 seconds long
# whose samples reach past a thirtieth of full scale.
wav_check() {
  local label="$1" file="$2" size pos id len rate=0 channels=0 bits=0 data=-1 at=0
  size="$(stat -c %s "$file" 2>/dev/null || echo 0)"
  if [[ "$size" -lt 44 || "$(tag "$file" 0)" != RIFF || "$(tag "$file" 8)" != WAVE ]]; then
    fail "$label the output is a WAV file" "$size bytes"
    return
  fi
  pos=12
  while ((pos + 8 <= size)); do
    id="$(tag "$file" "$pos")"
    len="$(u32 "$file" $((pos + 4)))"
    if [[ "$id" == "fmt " ]]; then
      channels="$(u16 "$file" $((pos + 10)))"
      rate="$(u32 "$file" $((pos + 12)))"
      bits="$(u16 "$file" $((pos + 22)))"
    elif [[ "$id" == data ]]; then
      data="$len" at=$((pos + 8))
      break
    fi
    pos=$((pos + 8 + len + len % 2))
  done
  if [[ "$data" -lt 0 || "$bits" != 16 || "$channels" -lt 1 || "$rate" -lt 8000 ]]; then
    fail "$label the WAV holds 16-bit PCM" "fmt: $channels channels, $rate Hz, $bits bits; data: $data bytes"
    return
  fi
  local seconds peak
  seconds="$(awk -v n="$data" -v r="$rate" -v c="$channels" 'BEGIN { printf "%.3f", n / (r * c * 2) }')"
  awk -v s="$seconds" 'BEGIN { exit !(s >= 0.3 && s <= 10) }' ||
    fail "$label the speech lasts between 0.3 and 10 seconds" "$seconds s"
  peak="$(od -An -td2 -v -j "$at" -N "$data" "$file" |
    awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')"
  [[ "$peak" -gt 1092 ]] || fail "$label the WAV is not silence" "peak $peak of 32767"
}

# The C host, as an outside engine would write it: linked against the
# plug-in, or loading it with dlopen (HOST_DLOPEN).
cat >"$scratch/host.c" <<'EOF'
#include <stdio.h>
#include "voice_cy_caradel.h"
#ifdef HOST_DLOPEN
#include <dlfcn.h>
#endif
int main(int argc, char **argv) {
#ifdef HOST_DLOPEN
  void *lib = argc > 2 ? dlopen(argv[2], RTLD_NOW | RTLD_LOCAL) : NULL;
  if (lib == NULL) { fprintf(stderr, "host: dlopen: %s\n", dlerror()); return 1; }
  RegisterVoiceFn reg = (RegisterVoiceFn)dlsym(lib, "register_voice");
  UnregisterVoiceFn unreg = (UnregisterVoiceFn)dlsym(lib, "unregister_voice");
  if (reg == NULL || unreg == NULL) { fprintf(stderr, "host: no entry points\n"); return 1; }
#else
  RegisterVoiceFn reg = register_voice;
  UnregisterVoiceFn unreg = unregister_voice;
#endif
  Voice *voice = argc > 1 ? reg(argv[1]) : NULL;
  if (voice == NULL || voice->settings == NULL) { fprintf(stderr, "host: no voice\n"); return 1; }
  if (unreg(voice) == 0) { fprintf(stderr, "host: unregister_voice returned 0\n"); return 1; }
  puts("registered");
  return 0;
}
EOF

# check_tree LABEL ROOT PREFIX: the files installed at ROOT$PREFIX (ROOT is
# the unpacked package's root, empty for cmake --install) serve caradel, a
# host through pkg-config, and man.
check_tree() {
  local label="$1" root="$2" top="$2$3" out plugin pc voice
  [[ -x "$top/bin/caradel" ]] || { fail "$label-files-1 bin/caradel is installed"; return; }
  plugin="$(find "$top" -name libvoice_cy_caradel.so -type f)"
  pc="$(find "$top" -name voice_cy_caradel.pc -path '*/pkgconfig/*')"
  voice="$top/share/caradel/voice"
  [[ "$(wc -w <<<"$plugin")" == 1 ]] || fail "$label-files-2 one plug-in below lib" "$plugin"
  [[ "$(wc -w <<<"$pc")" == 1 ]] || fail "$label-files-3 one pkg-config file below lib/pkgconfig" "$pc"
  [[ -f "$top/include/voice_cy_caradel.h" ]] || fail "$label-files-4 include/voice_cy_caradel.h is installed"
  compgen -G "$voice/*/*/*22v" >/dev/null || fail "$label-files-5 a voice database below share/caradel/voice" "$(find "$top/share" | head)"
  if [[ -f "$source/packaging/speech-dispatcher/caradel.conf" ]]; then
    cmp -s "$source/packaging/speech-dispatcher/caradel.conf" "$top/share/speech-dispatcher/modules/caradel.conf" ||
      fail "$label-files-6 share/speech-dispatcher/modules/caradel.conf is the source's"
  fi

  # The installed program alone, from elsewhere: no option, no variable.
  out="$(cd "$scratch/elsewhere" && "$top/bin/caradel" info 2>&1)" || fail "$label-info-1 caradel info runs" "$out"
  [[ "$(sed -n 's/^plug-in: //p' <<<"$out" | xargs -r realpath 2>/dev/null)" == "$(realpath "$plugin" 2>/dev/null)" ]] ||
    fail "$label-info-2 caradel info loaded the installed plug-in" "$(head -2 <<<"$out")"
  [[ "$(sed -n 's/^voice directory: //p' <<<"$out" | xargs -r realpath 2>/dev/null)" == "$(realpath "$voice")" ]] ||
    fail "$label-info-3 caradel info names the installed voice" "$(head -2 <<<"$out")"
  grep -q '^ *[0-9]*  *voice_name  *string  *"Caradel"$' <<<"$out" ||
    fail "$label-info-4 the voice is Caradel" "$(grep voice_name <<<"$out")"
  rm -f "$scratch/out.wav"
  out="$(cd "$scratch/elsewhere" && "$top/bin/caradel" say "Mae'r tywydd yn braf." -o "$scratch/out.wav" 2>&1)" ||
    fail "$label-say-1 caradel say speaks" "$out"
  wav_check "$label-say-2" "$scratch/out.wav"

  # pkg-config from the tree alone, with the package's root as the sysroot.
  local pcdir cflags libs module voicedir
  pcdir="$(dirname "$pc")"
  pkgconf() { PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_SYSROOT_DIR="$root" pkg-config "$@" voice_cy_caradel; }
  if ! cflags="$(pkgconf --cflags)" || ! libs="$(pkgconf --libs)"; then
    fail "$label-pc-1 pkg-config --cflags --libs voice_cy_caradel" "$(pkgconf --cflags --libs 2>&1)"
    return
  fi
  [[ " $cflags " == *" -I$top/include "* ]] || fail "$label-pc-2 --cflags names the installed include directory" "$cflags"
  [[ " $libs " == *" -lvoice_cy_caradel "* ]] || fail "$label-pc-3 --libs links the plug-in" "$libs"
  module="$(pkgconf --variable=module)" voicedir="$(pkgconf --variable=voicedir)"
  [[ "$(realpath "$module" 2>/dev/null)" == "$(realpath "$plugin")" ]] || fail "$label-pc-4 module is the installed plug-in" "$module"
  [[ "$(realpath "$voicedir" 2>/dev/null)" == "$(realpath "$voice")" ]] || fail "$label-pc-5 voicedir is the installed voice" "$voicedir"
  # shellcheck disable=SC2086  # the flags are words
  if out="$("$cc" "${host_flags[@]}" $cflags "$scratch/host.c" $libs -o "$scratch/host-linked" 2>&1)"; then
    out="$(LD_LIBRARY_PATH="$(dirname "$plugin")" "$scratch/host-linked" "$voicedir" 2>&1)"
    [[ "$out" == registered ]] || fail "$label-pc-6 a host linked with --libs registers the voice" "$out"
  else
    fail "$label-pc-6 a host builds with --cflags --libs" "$out"
  fi
  # shellcheck disable=SC2086
  if out="$("$cc" "${host_flags[@]}" -DHOST_DLOPEN $cflags "$scratch/host.c" -o "$scratch/host-dlopen" 2>&1)"; then
    out="$("$scratch/host-dlopen" "$voicedir" "$module" 2>&1)"
    [[ "$out" == registered ]] || fail "$label-pc-7 a host that dlopens the module registers the voice" "$out"
  else
    fail "$label-pc-7 a dlopen host builds with --cflags alone" "$out"
  fi

  # The man page renders without a warning, a section for every command.
  local page="$top/share/man/man1/caradel.1" command
  out="$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>"$scratch/man.err")" ||
    fail "$label-man-1 man renders caradel.1" "$(cat "$scratch/man.err")"
  [[ ! -s "$scratch/man.err" ]] || fail "$label-man-2 caradel.1 renders without a warning" "$(cat "$scratch/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS; do
    grep -q "^$section\$" <<<"$out" || fail "$label-man-3 caradel.1 has $section" "$(head -3 <<<"$out")"
  done
  for command in $("$top/bin/caradel" --help | awk '/^commands:$/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }'); do
    grep -q "^   caradel $command\$" <<<"$out" || fail "$label-man-4 caradel.1 has the section of caradel $command"
  done
}

# ---- the Debian package ------------------------------------------------------
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  fail "deb-1 cpack makes the package" "$(tail -8 "$scratch/cpack.log")"
else
  debs=("$scratch"/pkg/caradel_*.deb)
  if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
    fail "deb-1 cpack makes one package caradel_*.deb" "$(ls "$scratch/pkg")"
  else
    deb="${debs[0]}"
    [[ "$(dpkg-deb -f "$deb" Package)" == caradel ]] || fail "deb-2 the package is caradel"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for lib in libc6 libstdc++6 libsndfile1 libsoxr0 libsoundtouch1 libpugixml1v5; do
      [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "deb-3 Depends names $lib" "$depends"
    done
    [[ "$(dpkg-deb -f "$deb" Maintainer)" == *@* ]] || fail "deb-4 the package has a maintainer"
    [[ "$(dpkg-deb -f "$deb" Description)" == "Welsh male voice"* ]] ||
      fail "deb-5 the description starts Welsh male voice" "$(dpkg-deb -f "$deb" Description)"
    grep -q '^License: Apache-2.0$' < <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/caradel/copyright 2>/dev/null) ||
      fail "deb-6 usr/share/doc/caradel/copyright gives the licence Apache-2.0"
    if dpkg-deb -x "$deb" "$scratch/root"; then
      check_tree deb "$scratch/root" /usr
    else
      fail "deb-7 dpkg-deb unpacks the package"
    fi
  fi
fi

# ---- cmake --install into a prefix of its own ------------------------------------
if out="$("$cmake" --install "$build" --prefix "$scratch/prefix" 2>&1)"; then
  check_tree install "" "$scratch/prefix"
else
  fail "install-1 cmake --install into a scratch prefix" "$(tail -5 <<<"$out")"
fi

if [[ "$failures" -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package: all checks pass"
