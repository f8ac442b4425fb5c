#!/bin/sh
# Makes the demo's sounds: a short two-note chime as the effect (WAVE) and a
# slow eight-second arpeggio as the background music (Ogg Vorbis, at the
# mixer's own 44100 Hz, so starting it does not reopen the mixer).
# Needs the Debian packages sox and vorbis-tools.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 22050 -c 1 -b 16 "$tmp/a.wav" synth 0.12 sine 880 vol 0.4
sox -n -r 22050 -c 1 -b 16 "$tmp/b.wav" synth 0.3 sine 1320 fade 0 0.3 0.25 vol 0.4
sox "$tmp/a.wav" "$tmp/b.wav" chime.wav
notes="261.63 329.63 392.00 523.25 392.00 329.63 261.63 196.00"
parts=""
for n in $notes; do
    sox -n -r 44100 -c 2 -b 16 "$tmp/$n.wav" synth 1.0 pluck "$n" fade 0 1.0 0.3 vol 0.5
    parts="$parts $tmp/$n.wav"
done
# shellcheck disable=SC2086
sox $parts "$tmp/bgm.wav"
oggenc -Q -q 0 -o bgm.ogg "$tmp/bgm.wav"
