#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those
# that are missing. Runs as root, or through sudo.
set -euo pipefail

PACKAGES=(
  cmake make g++ binutils        # toolchain; nm checks the plug-in's exports
  pkg-config                     # finds the audio libraries
  libgtest-dev                   # unit tests
  libbenchmark-dev               # micro-benchmarks
  libvorbisidec-dev libogg-dev   # Tremor and its libogg: Vorbis unit audio
  libvorbis-dev                  # Vorbis encoder: database builder, round-trip tests
  clang libclang-rt-14-dev       # libFuzzer and its sanitizer runtimes: fuzz targets
  libpugixml-dev                 # the reference host's SSML input
  nlohmann-json3-dev             # caradel analyse --json
  libespeak-ng-dev espeak-ng-data  # the stand-in speaker for duration training
  espeak-ng                      # the peer in the speech benchmark
  libsoundtouch-dev              # the engine's rate and pitch
  libsoxr-dev                    # the engine's output sample rate conversion
  libsndfile1-dev                # caradel say: WAV, FLAC and Ogg Vorbis files
  libkissfft-dev                 # the voice builder's spectra
  aspell aspell-cy               # the Welsh word list the voice's prompts cover
  sox                            # spectrograms for the documentation
  valgrind                       # memory checks of caradel say (scripts/valgrind.sh)
  gettext                        # msgunfmt: the catalogues of scripts/frequency-list.sh
  libcpp-httplib-dev             # caradel serve
  chromium                       # the web page's test in a real browser
  speech-dispatcher              # the screen-reader module's test
  dpkg-dev file                  # the .deb's dependencies (dpkg-shlibdeps)
  man-db groff-base              # the man page's check
)
# The browser test's driver runs on Node.js; a machine whose node comes from
# elsewhere (with its own npm) keeps it.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
