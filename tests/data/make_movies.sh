#!/bin/sh
# Makes the movie fixtures into a folder: MPEG-1 system streams with MPEG
# audio layer II, encoded by the Debian package ffmpeg.
#   make_movies.sh FOLDER [NAME...]   (all of them when no name is given)
# blue64.mpg    64x48 plain blue, 1 s, 440 Hz tone, stereo 44100 Hz
# blue64_22k.mpg the same with a mono 22050 Hz tone
# pattern320.mpg 320x240 test pattern, 2 s, 440 Hz tone, stereo 44100 Hz
# long64.mpg    64x48 test pattern, 30 s, 440 Hz tone (long enough to skip)
# silent64.mpg  64x48 test pattern, 1 s, no sound
# bench640.mpg  640x480 test pattern, 10 s, 440 Hz tone (the benchmarks)
# tiny.mpg      32x32 test pattern, 0.2 s, mono 22050 Hz tone (the seed of
#               fuzz/seeds/fuzz_movie)
set -e
out=$1
shift
[ $# -eq 0 ] && set -- blue64 blue64_22k pattern320 long64 silent64 bench640
mkdir -p "$out"
make() {
    # name, picture source, seconds, rate, channels (0: no sound)
    if [ "$5" -eq 0 ]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "$2" -t "$3" \
            -c:v mpeg1video -q:v 4 -f mpeg "$out/$1.mpg"
    else
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "$2" \
            -f lavfi -i "sine=frequency=440:sample_rate=$4" -t "$3" \
            -c:v mpeg1video -q:v 4 -c:a mp2 -ar "$4" -ac "$5" -b:a 128k -f mpeg "$out/$1.mpg"
    fi
}
for name in "$@"; do
    case $name in
    blue64) make blue64 "color=c=0x2040c0:size=64x48:rate=25" 1 44100 2 ;;
    blue64_22k) make blue64_22k "color=c=0x2040c0:size=64x48:rate=25" 1 22050 1 ;;
    pattern320) make pattern320 "testsrc=size=320x240:rate=25" 2 44100 2 ;;
    long64) make long64 "testsrc=size=64x48:rate=25" 30 44100 2 ;;
    silent64) make silent64 "testsrc=size=64x48:rate=25" 1 44100 0 ;;
    bench640) make bench640 "testsrc=size=640x480:rate=25" 10 44100 2 ;;
    tiny) make tiny "testsrc=size=32x32:rate=25" 0.2 22050 1 ;;
    *) echo "unknown movie $name" >&2; exit 1 ;;
    esac
done
