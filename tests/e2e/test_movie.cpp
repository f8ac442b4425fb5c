// Movies end to end: the real program plays a movie made by ffmpeg, its sound
// captured by SDL's disk audio driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "movie_fixtures.h"
#include "sound_test_support.h"

namespace {

// Copies the bytes into 16-bit samples in the machine's own byte order. An odd last byte is
// dropped: 5 bytes give 2 samples. Left and right stay interleaved.
std::vector<int16_t> samples(const std::string& pcm)
{
    std::vector<int16_t> s(pcm.size() / 2);
    memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

// The stretch of stereo 44100 Hz samples louder than a whisper.
std::vector<int16_t> loudPart(const std::vector<int16_t>& s)
{
    // The range is [a, b). On silence a runs up to b and the result is empty, which the length
    // checks in the tests then catch.
    size_t a = 0, b = s.size();
    while (a < b && std::abs(s[a]) < 1000) a++;
    while (b > a && std::abs(s[b - 1]) < 1000) b--;
    // Samples alternate left and right, so the start is rounded down to an even index: a first
    // loud sample at 7 makes the stretch begin at 6, keeping the channels in step for pitchOf.
    a &= ~size_t(1);
    return std::vector<int16_t>(s.begin() + long(a), s.begin() + long(b));
}

// Lines of standard error beyond the start-up ones and the disk driver's notes.
std::vector<std::string> ownLines(const std::string& err)
{
    std::vector<std::string> out;
    const std::vector<std::string> all = lines(err);
    // The first seven lines are skipped by count alone, so a line added to or removed from the
    // start-up output must be matched here. Shorter output gives an empty list.
    for (size_t i = 7; i < all.size(); i++)
        if (all[i].rfind("CRITICAL:", 0) != 0) out.push_back(all[i]);
    return out;
}

// The capture goes into the game folder itself, so the tests can read it back as out.raw.
std::map<std::string, std::string> diskAudio(const GameFolder& g)
{
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", g.path() + "/out.raw"}};
}

void copyMovie(GameFolder& g, const std::string& movie, const std::string& as)
{
    const std::string path = movieFile(movie);
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << movie;
    std::ifstream in(path, std::ios::binary);
    g.write(as, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace

TEST(Movie, PlaysToItsEndWithItsSound)
{
    GameFolder g;
    copyMovie(g, "blue64", "m.mpg");
    // The timer is reset just before the movie and read just after, so %0 shows whether mpegplay
    // waits for the movie's end.
    g.write("0.u", ";mode320\n*define\ngame\n*start\nresettimer\nmpegplay \"m.mpg\",1\ngettimer %0\nsay %0\nend\n");
    GameRun r = g.run({}, 30000, diskAudio(g));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ownLines(r.err), std::vector<std::string>()) << r.err;
    // The value is printed in quotes, as in "950", so the number starts at the second character.
    // The size is tested first so that short output is not indexed.
    ASSERT_EQ(r.out.size() > 2 ? r.out[0] : 0, '"') << r.out;
    const int ms = atoi(r.out.c_str() + 1);
    EXPECT_GE(ms, 800) << r.out;
    EXPECT_LT(ms, 20000) << r.out;
    const std::vector<int16_t> tone = loudPart(samples(g.read("out.raw")));
    // Both channels are counted in tone.size(), hence the division by 2: 88200 samples are one
    // second.
    const double seconds = double(tone.size()) / 2 / 44100;
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 1.3);
    EXPECT_NEAR(440, pitchOf(tone, 2, 44100), 440 * 0.05);
}

TEST(Movie, SoundEffectsAfterAMovieAtAnotherRatePlayAtTheGameRate)
{
    GameFolder g;
    copyMovie(g, "blue64_22k", "m.mpg");
    g.write("tone.wav", waveFile(0.5));
    // Reopening the mixer starts the capture file anew: it ends with what
    // was heard after the movie.
    g.write("0.u", ";mode320\n*define\ngame\n*start\nmpegplay \"m.mpg\",0\ndwave 1,\"tone.wav\"\nwait 900\nend\n");
    GameRun r = g.run({}, 30000, diskAudio(g));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ownLines(r.err), std::vector<std::string>()) << r.err;
    const std::vector<int16_t> tone = loudPart(samples(g.read("out.raw")));
    // The effect is a half-second tone, and the script's wait of 900 ms outlasts it. Played at the
    // movie's rate instead of the game's, it would miss both this length and the 440 Hz below.
    EXPECT_NEAR(0.5, double(tone.size()) / 2 / 44100, 0.05);
    EXPECT_NEAR(440, pitchOf(tone, 2, 44100), 440 * 0.05);
}

TEST(Movie, MissingMovieGoesOnAndAviIsDisabled)
{
    GameFolder g;
    g.write("0.u", ";mode320\n*define\ngame\n*start\nmpegplay \"none.mpg\",0,\"none.txt\"\navi \"x.avi\",1\nsay \"after\"\nend\n");
    GameRun r = g.run({});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"after\"\n");
    // The only line is the one from avi, so the missing movie is passed over without a message of
    // its own.
    EXPECT_EQ(ownLines(r.err), std::vector<std::string>{"avi command is disabled."}) << r.err;
}
