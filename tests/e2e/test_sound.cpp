// Sound heard end to end: the real program on a game folder, its output
// captured by SDL's disk audio driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "harness.h"
#include "sound_test_support.h"

namespace {


// The loudest sample of a stretch of captured stereo 16-bit PCM, in seconds.
int peak(const std::string& pcm, double from, double to)
{
    const size_t a = size_t(from * 44100) * 4, b = std::min(pcm.size(), size_t(to * 44100) * 4);
    int p = 0;
    for (size_t i = a; i + 1 < b; i += 2) {
        int16_t v;
        memcpy(&v, pcm.data() + i, 2);
        p = std::max(p, std::abs(int(v)));
    }
    return p;
}

// When captured stereo 16-bit PCM is first heard, in seconds; -1 when never.
double onset(const std::string& pcm)
{
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t v;
        memcpy(&v, pcm.data() + i, 2);
        if (std::abs(int(v)) > 1000) return double(i / 4) / 44100;
    }
    return -1;
}

TEST(Sound, MusicIsHeardUntilStopped)
{
    GameFolder g;
    g.write("m.wav", waveFile(0.5));
    g.write("0.u", "*define\ngame\n*start\nbgm \"m.wav\"\nwait 1000\nstop\nwait 1500\nend\n");
    GameRun r = g.run({}, 20000, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", g.path() + "/out.raw"}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string pcm = g.read("out.raw");
    ASSERT_GT(pcm.size(), size_t(44100 * 4 * 2)) << r.err;
    // Timed from the first sound heard: a loaded machine starts the game late
    // while the driver already writes silence.
    const double start = onset(pcm);
    ASSERT_GE(start, 0.0) << r.err;
    EXPECT_GT(peak(pcm, start + 0.55, start + 0.9), 4000);  // the looping music, past its first end
    EXPECT_EQ(peak(pcm, start + 1.7, start + 2.3), 0);
}

TEST(Sound, MusicCommandPlaysMidi)
{
    GameFolder g;
    g.write("player.sh", "#!/bin/sh\necho \"$@\" >> \"" + g.path() + "/args.txt\"\n");
    chmod((g.path() + "/player.sh").c_str(), 0755);
    g.write("a.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26));
    g.write("0.u", "*define\ngame\n*start\nplay \"a.mid\"\nwait 500\nend\n");
    GameRun r = g.run({}, 20000, {{"MUSIC_CMD", g.path() + "/player.sh"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(g.read("args.txt").find("tmp.mid"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("can't play MIDI file"), std::string::npos) << r.err;
}

}  // namespace
