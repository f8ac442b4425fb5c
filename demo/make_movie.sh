#!/bin/sh
# Makes the demo's opening movie: three seconds of a moving colour pattern at
# 320x240 (shown twice its size on the 640x480 screen) with a soft two-note
# chime, as an MPEG-1 system stream with MPEG layer II sound at 44100 Hz.
# Needs the Debian package ffmpeg.
set -e
cd "$(dirname "$0")"
ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "gradients=size=320x240:rate=25:speed=0.02:seed=7" \
    -f lavfi -i "sine=frequency=523.25:sample_rate=44100,volume=0.3" \
    -f lavfi -i "sine=frequency=659.25:sample_rate=44100,volume=0.3" \
    -filter_complex "[1][2]amix=inputs=2,afade=t=out:st=2.2:d=0.8[a]" \
    -map 0:v -map "[a]" -t 3 \
    -c:v mpeg1video -b:v 250k -c:a mp2 -ac 2 -b:a 64k -f mpeg opening.mpg
