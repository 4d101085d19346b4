#!/usr/bin/env bash
# Caradel through speech-dispatcher: a private daemon (its own config,
# socket, logs and session, no sound card) loads packaging's caradel.conf in
# the generic module, and spd-say speaks Welsh through it.  The "player" is
# a script that writes what it is given to a file, so every check reads the
# WAV the daemon would have played: it is the same, byte for byte, as
# caradel says for the text with the mapped rate, pitch and volume.  Then a
# cancel while a long text is speaking kills caradel mid-sentence, drops the
# rest of the text, and the daemon speaks the next message.
# Usage: speechd_test.sh CARADEL VOICE_DIR CARADEL_CONF.  Exits 77 (skipped)
# when speech-dispatcher is not installed.
set -uo pipefail
caradel="${1:?usage: speechd_test.sh CARADEL VOICE_DIR CARADEL_CONF}"
voice="${2:?}"
conf="${3:?}"

if ! command -v speech-dispatcher >/dev/null || ! command -v spd-say >/dev/null; then
  echo "speech-dispatcher is not installed (Debian: speech-dispatcher)"
  exit 77
fi

scratch="$(mktemp -d)"
daemon=""
stop_daemon() {
  [[ -n "$daemon" ]] || return 0
  kill "$daemon" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
  # Whatever is left of the daemon's session (the module, a synthesis).
  local left
  left="$(pgrep -s "$daemon")"
  [[ -n "$left" ]] && kill -KILL $left 2>/dev/null
  daemon=""
}
trap 'stop_daemon; rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL $1"
  [[ $# -gt 1 ]] && printf '%s\n' "$2" | head -8 | sed 's/^/    /'
  failures=$((failures + 1))
}
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "--- speech-dispatcher logs"
    tail -n 20 "$scratch"/log/*.log 2>/dev/null
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "speech-dispatcher: all checks hold"
  exit 0
}

# The daemon's world: the user config dir is the private one (so even an
# autospawn would read it), caradel is the built one with the development
# voice, and libao's null driver stands in for a sound card, which makes
# $PLAY_COMMAND "play": ours.
cfg="$scratch/config/speech-dispatcher"
mkdir -p "$cfg/modules" "$scratch/run" "$scratch/log" "$scratch/bin" "$scratch/audio" "$scratch/tmp"
ln -s "$(realpath "$conf")" "$cfg/modules/caradel.conf"
ln -s "$(realpath "$caradel")" "$scratch/bin/caradel"
cat >"$cfg/speechd.conf" <<'EOF'
LogLevel 4
DefaultVolume 100
AudioOutputMethod "libao"
DisableAutoSpawn
AddModule "caradel" "sd_generic" "caradel.conf"
DefaultModule "caradel"
EOF
echo "default_driver=null" >"$scratch/.libao"
# The player: the WAV it reads goes to audio/N.wav once complete.  While
# the file "hold" exists it reads nothing (a sound card that has not yet
# taken the audio), marks "playing" and waits, so caradel stays mid-stream.
cat >"$scratch/bin/play" <<EOF
#!/bin/sh
if [ -e "$scratch/hold" ]; then
  touch "$scratch/playing"
  for i in \$(seq 600); do [ -e "$scratch/hold" ] || break; sleep 0.1; done
fi
f="$scratch/audio/\$(date +%s%N)-\$\$"
cat >"\$f.part" && mv "\$f.part" "\$f.wav"
EOF
chmod +x "$scratch/bin/play"

export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
export TMPDIR="$scratch/tmp" PATH="$scratch/bin:$PATH" CARADEL_VOICE_DIR="$voice"
export SPEECHD_ADDRESS="unix_socket:$scratch/run/speechd.sock"
# Its own session, so every process it starts can be found by session id,
# even one whose parent has gone.
setsid speech-dispatcher -s -t 300 -C "$cfg" -S "$scratch/run/speechd.sock" \
  -L "$scratch/log" >"$scratch/log/daemon.out" 2>&1 &
daemon=$!
for _ in $(seq 200); do [[ -S "$scratch/run/speechd.sock" ]] && break; sleep 0.1; done
if [[ ! -S "$scratch/run/speechd.sock" ]]; then
  fail "daemon-1 the private speech-dispatcher starts" "$(cat "$scratch/log/daemon.out")"
  finish
fi
[[ "$(ps -o sid= -p "$daemon" | tr -d ' ')" == "$daemon" ]] || fail "daemon-2 the daemon leads its own session"

say() { timeout 60 spd-say -o caradel -l cy "$@"; }
# The WAVs played so far, oldest first.
played() { find "$scratch/audio" -name '*.wav' | sort; }
# Waits (bounded) until N WAVs have been played; prints the newest.
await_played() {
  for _ in $(seq 300); do
    [[ "$(played | wc -l)" -ge "$1" ]] && break
    sleep 0.1
  done
  played | tail -n 1
}
# caradel's own WAV stream for TEXT, with ARGS.
direct() {
  local text="$1"
  shift
  printf %s "$text" | "$caradel" say --plain "$@" -o - 2>/dev/null
}
# RATE SECONDS PEAK of a 16-bit mono PCM WAV with the 44-byte header caradel
# streams; nothing when the header is not that.
wav_facts() {
  local h
  h="$(od -An -v -t x1 -N 44 "$1" | tr -d ' \n')"
  # "RIFF" .... "WAVEfmt " .... "data"
  [[ "${h:0:8}" == 52494646 && "${h:16:16}" == 57415645666d7420 && "${h:72:8}" == 64617461 ]] || return 0
  read -r format channels rate bits < <(od -An -v --endian=little -j 20 -N 16 -t u2 "$1" |
    awk '{ print $1, $2, $3 + 65536 * $4, $8 }')
  [[ "$format $channels $bits" == "1 1 16" ]] || return 0
  od -An -v --endian=little -j 44 -t d2 "$1" |
    awk -v rate="$rate" '{ for (i = 1; i <= NF; ++i) { ++n; a = $i < 0 ? -$i : $i; if (a > peak) peak = a } }
                         END { printf "%d %.3f %d\n", rate, n / rate, peak }'
}

# 1. A Welsh sentence reaches the player as speech: a WAV at the voice's
#    rate, long enough to be the sentence and not silence, and the very
#    audio caradel makes for it at the voice's own rate, pitch and level.
text="Mae'r tywydd yn braf heddiw."
say "$text" || fail "speak-1 spd-say hands the sentence over"
wav="$(await_played 1)"
voice_rate="$(direct "Bore da." | od -An --endian=little -j 24 -N 4 -t u4 | tr -d ' ')"
if [[ -z "$wav" ]]; then
  fail "speak-2 the player receives audio"
else
  read -r rate seconds peak < <(wav_facts "$wav")
  [[ "${rate:-}" == "$voice_rate" ]] || fail "speak-3 a 16-bit mono WAV at the voice's ${voice_rate} Hz" "got: ${rate:-no such header}"
  awk -v s="${seconds:-0}" 'BEGIN { exit !(s >= 0.4) }' || fail "speak-4 at least 0.4 s of samples" "got ${seconds:-0} s"
  [[ "${peak:-0}" -ge 1000 ]] || fail "speak-5 not silence" "peak ${peak:-0}"
  cmp -s "$wav" <(direct "$text" --rate 1.000 --pitch 0.00 --volume 1.000) ||
    fail "speak-6 the audio is caradel's for the sentence"
fi

# 2. Rate, pitch and volume map from speech-dispatcher's -100..100 onto
#    caradel's --rate 4^(r/100), --pitch 12p/100, --volume (v+100)/200.
while read -r r p v rate pitch volume; do
  before="$(played | wc -l)"
  say -r "$r" -p "$p" -i "$v" "Bore da." || fail "param-1 spd-say -r $r -p $p -i $v"
  wav="$(await_played $((before + 1)))"
  [[ "$(played | wc -l)" -eq $((before + 1)) ]] &&
    cmp -s "$wav" <(direct "Bore da." --rate "$rate" --pitch "$pitch" --volume "$volume") ||
    fail "param-2 -r $r -p $p -i $v speaks as --rate $rate --pitch $pitch --volume $volume"
done <<'EOF'
100 -100 0 4 -12 0.5
-100 100 -100 0.25 12 0
-50 50 -50 0.5 6 0.25
50 -25 100 2 -3 1
EOF

# 3. The text arrives as it was sent: quotes, shell characters, a "<speak"
#    that is words, and Welsh letters outside Latin-1; and a client's SSML
#    arrives as its text.
while IFS='|' read -r sent heard; do
  before="$(played | wc -l)"
  say -- "$sent" || fail "text-1 spd-say hands over: $sent"
  wav="$(await_played $((before + 1)))"
  [[ "$(played | wc -l)" -eq $((before + 1)) ]] && cmp -s "$wav" <(direct "$heard") ||
    fail "text-2 caradel is given the text of: $sent" "expected it to read: $heard"
done <<'EOF'
Dywedodd "$HOME" & `ls` \n 100% 'iawn'.|Dywedodd "$HOME" & `ls` \n 100% 'iawn'.
<speak>Bore da.|<speak>Bore da.
Mae'r dŵr a'r tŷ yn oer.|Mae'r dŵr a'r tŷ yn oer.
-5 gradd heddiw.|-5 gradd heddiw.
EOF
before="$(played | wc -l)"
say -x "<speak>Bore da &amp; hwyl.</speak>" || fail "text-3 spd-say -x hands over SSML"
wav="$(await_played $((before + 1)))"
cmp -s "$wav" <(direct "Bore da & hwyl.") || fail "text-4 a client's SSML is spoken as its text"

# 4. A cancel while caradel is mid-sentence: the player holds the first,
#    long sentence of a three-sentence text, so caradel is blocked on its
#    stream; spd-say -C must kill it and the player, and drop the rest.
long="Mae'r tywydd yn braf heddiw, mae'r haul yn tywynnu dros y mynyddoedd a'r môr, mae'r awel yn ysgafn ar y bryniau, mae'r ffermwyr yn torri gwair yn y caeau, mae'r adar yn canu yn y coed, mae'r pysgotwyr yn hwylio o'r harbwr bach, mae'r siopau yn y dref yn llawn pobl, mae'r trên yn gadael yr orsaf yn araf, mae'r gwartheg yn pori ger yr afon, mae'r ysgol wedi cau am yr haf, ac mae'r plant yn chwarae ar y traeth gyda'u ffrindiau drwy'r prynhawn hir. Wedyn maen nhw'n mynd adref i gael swper. Mae'r nos yn dawel."
before="$(played | wc -l)"
touch "$scratch/hold"
timeout 60 spd-say -o caradel -l cy "$long" || fail "stop-1 spd-say hands the long text over"
for _ in $(seq 300); do [[ -e "$scratch/playing" ]] && break; sleep 0.1; done
if [[ ! -e "$scratch/playing" ]]; then
  fail "stop-2 the long text starts playing"
else
  pgrep -s "$daemon" -x caradel >/dev/null ||
    fail "stop-3 caradel is still speaking when the cancel comes (its first sentence must outlast the pipe)"
  timeout 60 spd-say -C || fail "stop-4 spd-say -C is accepted"
  for _ in $(seq 300); do
    pgrep -s "$daemon" -x caradel >/dev/null || pgrep -s "$daemon" -x play >/dev/null || break
    sleep 0.1
  done
  left="$(pgrep -a -s "$daemon" -x 'caradel|play')"
  [[ -z "$left" ]] || fail "stop-5 the cancel leaves no caradel or player running" "$left"
fi
rm -f "$scratch/hold"
kill -0 "$daemon" 2>/dev/null || fail "stop-6 the daemon outlives the cancel"

# 5. The daemon speaks the next message, and only it: nothing of the
#    cancelled text is played before or after.
say -w "Bore da." || fail "next-1 spd-say hands over the next message"
wav="$(await_played $((before + 1)))"
[[ "$(played | wc -l)" -eq $((before + 1)) ]] || fail "next-2 the rest of the cancelled text is dropped" "$(played)"
cmp -s "$wav" <(direct "Bore da." --rate 1.000 --pitch 0.00 --volume 1.000) ||
  fail "next-3 the next message is spoken"

finish
