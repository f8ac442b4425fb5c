#!/bin/sh
# Makes the small Ogg Vorbis and MP3 fixtures of the sound tests:
# one second of a 440 Hz sine at half scale, mono 22050 Hz and stereo 44100 Hz,
# and three seconds of the stereo one, long enough for two audio pages.
# lame would lower the rate at these bit rates unless told not to.
# Needs the Debian packages sox, vorbis-tools and lame.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 22050 -c 1 -b 16 "$tmp/mono.wav" synth 1.0 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$tmp/stereo.wav" synth 1.0 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$tmp/long.wav" synth 3.0 sine 440 vol 0.5
oggenc -Q -q 0 -o tone_mono_22050.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -o tone_stereo_44100.ogg "$tmp/stereo.wav"
oggenc -Q -q 0 -o tone_stereo_44100_3s.ogg "$tmp/long.wav"
lame --quiet -b 32 --resample 22.05 "$tmp/mono.wav" tone_mono_22050.mp3
lame --quiet -b 96 --resample 44.1 "$tmp/stereo.wav" tone_stereo_44100.mp3
