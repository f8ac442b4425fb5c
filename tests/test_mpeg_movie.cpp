// The movie half of the MPEG decoder layer on movies made by ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "movie_fixtures.h"
#include "mpeg_decoder.h"
#include "sound_test_support.h"
#include "test_support.h"

namespace {

// Keeps the bytes, the stream over them and the decoder together for one scope. The stream points
// into the bytes member, not the constructor's argument, so that string must not change while the
// decoder lives. Copying a Movie would end in a second delete of the same decoder.
struct Movie {
    std::string bytes;
    SDL_RWops* src = nullptr;
    SMPEG* mpeg = nullptr;
    explicit Movie(const std::string& data) : bytes(data)
    {
        src = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        // The 0 leaves the stream with this object, unlike openings that pass 1, so the destructor
        // has to close it.
        mpeg = SMPEG_new_rwops(src, nullptr, 0, 0);
    }
    ~Movie()
    {
        // The decoder goes first because it may still read from the stream until it is deleted.
        SMPEG_delete(mpeg);
        if (src) SDL_RWclose(src);
    }
};

// A function that returns a value cannot use ASSERT, so a failed fixture is only recorded here and
// the caller goes on with whatever bytes come back.
std::string movieBytes(const std::string& name)
{
    const std::string path = movieFile(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return fileBytes(path);
}

// What the display callback saw; read under the mutex, as the player does.
struct Display {
    SDL_mutex* mutex = SDL_CreateMutex();
    int frames = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> first;
    ~Display() { SDL_DestroyMutex(mutex); }
    // Takes no lock itself: count() is right only if the decoder holds the mutex given to
    // SMPEG_setdisplay during the call. Pictures after the first are counted but not copied.
    static void callback(void* data, SMPEG_Frame* f)
    {
        Display* d = static_cast<Display*>(data);
        if (d->frames++ == 0) {
            d->width = f->image_width;
            d->height = f->image_height;
            // Chroma planes are half size, rounded up, so a width of 65 needs 33 columns. At 64x48
            // the copy is 3072 + 2 * 768 = 4608 bytes, with the three planes back to back.
            const size_t cw = size_t(f->image_width + 1) / 2, ch = size_t(f->image_height + 1) / 2;
            d->first.assign(f->image, f->image + size_t(f->image_width) * f->image_height + 2 * cw * ch);
        }
    }
    // For reading the counter while the decoder may still be delivering pictures.
    int count()
    {
        SDL_LockMutex(mutex);
        const int n = frames;
        SDL_UnlockMutex(mutex);
        return n;
    }
};

// Polls every 5 ms and gives up without a failure after limit_s, so a test that needs the movie to
// have ended must check the status afterwards.
void waitWhilePlaying(SMPEG* mpeg, double limit_s)
{
    const auto start = std::chrono::steady_clock::now();
    while (SMPEG_status(mpeg) == SMPEG_PLAYING &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limit_s)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(MpegMovie, OnlyMpegMoviesOpen)
{
    const std::string movie = movieBytes("blue64");
    // Makes sure the 2048-byte case further down really cuts the movie short.
    ASSERT_GT(movie.size(), 2048u);
    std::string garbage(4000, '\x5a');
    // The length of 4 keeps the two leading NULs. The start code alone must not be enough to open
    // a stream.
    garbage.replace(0, 4, std::string("\0\0\1\xba", 4));
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"system stream", movie, true},
        {"silent system stream", movieBytes("silent64"), true},
        {"cut short", movie.substr(0, 2048), true},
        {"pack header then noise", garbage, false},
        {"ogg", fileBytes(VELMORA_SOURCE_DIR "/tests/data/tone_stereo_44100.ogg"), false},
        {"four bytes", movie.substr(0, 4), false},
    };
    for (const Case& c : cases) {
        Movie m(c.bytes);
        EXPECT_EQ(c.opens, SMPEG_error(m.mpeg) == nullptr) << c.what;
        if (!c.opens) {
            EXPECT_EQ(SMPEG_ERROR, SMPEG_status(m.mpeg)) << c.what;
        }
    }
    // An MP3 is not a movie: it opens as music.
    const std::string mp3 = fileBytes(VELMORA_SOURCE_DIR "/tests/data/tone_stereo_44100.mp3");
    EXPECT_FALSE(isMpegMovie(reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size()));
}

// has_audio serves twice: as the expected flag in the info and as the expected return of
// SMPEG_wantedSpec. For the silent movie that is 0, so its zero rate and channels are never
// compared.
TEST(MpegMovie, InfoAndWantedSound)
{
    struct Case {
        const char* name;
        int width, height, has_audio, rate, channels;
        double seconds;
    } cases[] = {
        {"blue64", 64, 48, 1, 44100, 2, 1.0},
        {"blue64_22k", 64, 48, 1, 22050, 1, 1.0},
        {"pattern320", 320, 240, 1, 44100, 2, 2.0},
        {"silent64", 64, 48, 0, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SMPEG_Info info;
        const std::string bytes = movieBytes(c.name);
        SDL_RWops* src = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        SMPEG* mpeg = SMPEG_new_rwops(src, &info, 1, 0);
        ASSERT_EQ(nullptr, SMPEG_error(mpeg)) << c.name;
        EXPECT_EQ(1, info.has_video) << c.name;
        EXPECT_EQ(c.has_audio, info.has_audio) << c.name;
        EXPECT_EQ(c.width, info.width) << c.name;
        EXPECT_EQ(c.height, info.height) << c.name;
        // The demuxer guesses the length of a small stream from its rate.
        EXPECT_LE(info.total_time, c.seconds + 0.2) << c.name;
        SDL_AudioSpec wanted{};
        EXPECT_EQ(c.has_audio, SMPEG_wantedSpec(mpeg, &wanted)) << c.name;
        if (c.has_audio) {
            EXPECT_EQ(c.rate, wanted.freq) << c.name;
            EXPECT_EQ(c.channels, wanted.channels) << c.name;
            EXPECT_EQ(AUDIO_S16SYS, wanted.format) << c.name;
        }
        EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(mpeg)) << c.name;
        SMPEG_delete(mpeg);
    }
}

TEST(MpegMovie, UnpacedHandsOverEveryPictureAsYV12)
{
    Movie m(movieBytes("blue64"));
    ASSERT_EQ(nullptr, SMPEG_error(m.mpeg));
    Display d;
    SMPEG_enableaudio(m.mpeg, 0);
    SMPEG_enablevideo(m.mpeg, 1);
    SMPEG_setdisplay(m.mpeg, Display::callback, &d, d.mutex);
    // Without pacing pictures come as fast as they are decoded, so the test need not last as long
    // as the movie.
    SMPEG_setpacing(m.mpeg, 0);
    SMPEG_play(m.mpeg);
    waitWhilePlaying(m.mpeg, 20);
    EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(m.mpeg));
    // Below, d is read without its mutex, so the decoder has to be done with the callback first.
    SMPEG_stop(m.mpeg);
    // 25 pictures a second; the encoder may drop the odd one at the end.
    EXPECT_GE(d.frames, 22);
    EXPECT_LE(d.frames, 26);
    ASSERT_EQ(64, d.width);
    ASSERT_EQ(48, d.height);
    // Plain #2040c0 is Y 75, U (Cb) 189, V (Cr) 105 in studio range; YV12
    // puts the V plane before the U plane.
    const size_t luma = 64 * 48, chroma = 32 * 24;
    ASSERT_EQ(luma + 2 * chroma, d.first.size());
    // Index 3072 / 2 + 32 = 1568 is row 24, column 32, the middle of the picture. The chroma
    // samples below use 768 / 2 = 384, which is row 12, column 0 of their planes.
    EXPECT_NEAR(75, d.first[luma / 2 + 32], 4);
    EXPECT_NEAR(105, d.first[luma + chroma / 2], 4);
    EXPECT_NEAR(189, d.first[luma + chroma + chroma / 2], 4);
    SMPEG_Info info;
    SMPEG_getinfo(m.mpeg, &info);
    // At 25 pictures a second the 22nd starts at 0.84 s and the 25th at 0.96 s; both lie within
    // 0.75 to 1.05.
    EXPECT_NEAR(0.9, info.current_time, 0.15);
}

TEST(MpegMovie, PacedPicturesFollowTheClock)
{
    // Without sound the wall clock paces the pictures.
    Movie m(movieBytes("silent64"));
    ASSERT_EQ(nullptr, SMPEG_error(m.mpeg));
    Display d;
    SMPEG_enablevideo(m.mpeg, 1);
    SMPEG_setdisplay(m.mpeg, Display::callback, &d, d.mutex);
    const auto start = std::chrono::steady_clock::now();
    SMPEG_play(m.mpeg);
    EXPECT_EQ(SMPEG_PLAYING, SMPEG_status(m.mpeg));
    waitWhilePlaying(m.mpeg, 20);
    // This lower limit is what proves the pacing, since unpaced decoding of so small a movie would
    // normally finish much sooner. There is no upper limit, as a busy machine may run late.
    EXPECT_GE(secondsSince(start), 0.85);
    EXPECT_GT(d.count(), 0);
    SMPEG_Info info;
    SMPEG_getinfo(m.mpeg, &info);
    EXPECT_GE(info.current_time, 0.85);
}

TEST(MpegMovie, SoundComesResampledThroughTheHook)
{
    struct Case {
        const char* name;
        int rate, channels;  // the mixer's
    } cases[] = {{"blue64", 44100, 2}, {"blue64_22k", 44100, 2}, {"blue64", 22050, 1}};
    for (const Case& c : cases) {
        Movie m(movieBytes(c.name));
        ASSERT_EQ(nullptr, SMPEG_error(m.mpeg)) << c.name;
        SDL_AudioSpec actual{};
        actual.freq = c.rate;
        actual.format = AUDIO_S16SYS;
        actual.channels = Uint8(c.channels);
        SMPEG_enableaudio(m.mpeg, 0);
        SMPEG_actualSpec(m.mpeg, &actual);
        SMPEG_enableaudio(m.mpeg, 1);
        SMPEG_setvolume(m.mpeg, 100);
        SMPEG_play(m.mpeg);
        // The hook pulls faster than real time; the movie's clock follows it.
        std::vector<int16_t> heard;
        // 4096 frames of 16-bit samples: 16384 bytes in stereo, 8192 in mono. At 44100 Hz that is
        // about 93 ms of sound for each pull, with only 5 ms of sleep between pulls.
        const int block = 4096 * c.channels * 2;
        std::vector<Uint8> buffer(size_t(block) + 16, 0xAA);
        for (int calls = 0; calls < 2000; calls++) {
            const int n = SMPEG_playAudio(m.mpeg, buffer.data(), block);
            for (size_t i = size_t(block); i < buffer.size(); i++) ASSERT_EQ(0xAA, buffer[i]);
            if (n == 0) break;
            const size_t at = heard.size();
            heard.resize(at + size_t(n) / 2);
            memcpy(heard.data() + at, buffer.data(), size_t(n) / 2 * 2);
            // Gives the decoder time to work; without the pause the 2000 calls could be used up
            // before the sound is through.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(m.mpeg)) << c.name;
        // Silence before the sound starts and after it ends is not the tone.
        size_t a = 0, b = heard.size();
        while (a < b && std::abs(heard[a]) < 500) a++;
        while (b > a && std::abs(heard[b - 1]) < 500) b--;
        const std::vector<int16_t> tone(heard.begin() + long(a), heard.begin() + long(b));
        // Only the ends were trimmed, so a gap in the middle still counts and would push the
        // length past the limit. 88200 stereo samples at 44100 Hz make 1 second.
        const double seconds = double(tone.size()) / c.channels / c.rate;
        EXPECT_GT(seconds, 0.85) << c.name;
        EXPECT_LT(seconds, 1.15) << c.name;
        EXPECT_NEAR(440, pitchOf(tone, c.channels, c.rate), 440 * 0.05) << c.name;
    }
}

TEST(MpegMovie, StopAndDeleteEndTheThreadAtOnce)
{
    for (bool stop_first : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        {
            Movie m(movieBytes("long64"));
            ASSERT_EQ(nullptr, SMPEG_error(m.mpeg));
            Display d;
            SDL_AudioSpec actual{};
            actual.freq = 44100;
            actual.format = AUDIO_S16SYS;
            actual.channels = 2;
            SMPEG_actualSpec(m.mpeg, &actual);
            SMPEG_enablevideo(m.mpeg, 1);
            SMPEG_setdisplay(m.mpeg, Display::callback, &d, d.mutex);
            SMPEG_play(m.mpeg);
            // Nobody pulls the sound: the pictures must not wait for it.
            while (d.count() < 3 && secondsSince(start) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Failing here means the pictures stalled behind sound that was never fetched.
            EXPECT_GE(d.count(), 3);
            if (stop_first) {
                SMPEG_stop(m.mpeg);
                EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(m.mpeg));
                std::vector<Uint8> block(4096, 0xAA);
                // The return value is left unchecked; what matters is that no leftover sound
                // reaches the hook after a stop.
                SMPEG_playAudio(m.mpeg, block.data(), 4096);
                EXPECT_EQ(std::vector<Uint8>(4096, 0), block);
            }
        }
        // The clock was started before the movie was made, so the 15 seconds also cover opening it
        // and the teardown at the brace above.
        EXPECT_LT(secondsSince(start), 15) << stop_first;
    }
}

// A damaged stream (found by the movie fuzz target) whose sound changes its
// layout part-way: frames the resampler was not set up for are passed over,
// not read as planes they do not have.
TEST(MpegMovie, SoundFramesOfAnotherLayoutArePassedOver)
{
    Movie m(fileBytes(VELMORA_SOURCE_DIR "/fuzz/seeds/fuzz_movie/audio_layout_change.mpg"));
    ASSERT_EQ(nullptr, SMPEG_error(m.mpeg));
    SDL_AudioSpec actual{};
    actual.freq = 48000;
    actual.format = AUDIO_S16SYS;
    actual.channels = 2;
    SMPEG_actualSpec(m.mpeg, &actual);
    SDL_mutex* mutex = SDL_CreateMutex();
    SMPEG_enablevideo(m.mpeg, 1);
    // The pictures are thrown away, but video stays on so that both halves of the stream are
    // decoded.
    SMPEG_setdisplay(m.mpeg, [](void*, SMPEG_Frame*) {}, nullptr, mutex);
    SMPEG_setpacing(m.mpeg, 0);
    SMPEG_play(m.mpeg);
    std::vector<Uint8> buffer(4096 + 16, 0xAA);
    // The loop ends on the status, not on a return of 0, and gives up after 10000 calls. What the
    // sound is like is not checked, only that no call writes past its 4096 bytes.
    for (int calls = 0; calls < 10000 && SMPEG_status(m.mpeg) == SMPEG_PLAYING; calls++) {
        SMPEG_playAudio(m.mpeg, buffer.data(), 4096);
        for (size_t i = 4096; i < buffer.size(); i++) ASSERT_EQ(0xAA, buffer[i]);
    }
    // The decoder was given this mutex and lives on until the end of the test, so playback has to
    // stop before the mutex is destroyed.
    SMPEG_stop(m.mpeg);
    SDL_DestroyMutex(mutex);
}
