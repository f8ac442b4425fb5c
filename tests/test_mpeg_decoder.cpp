/*
 * Checks the SMPEG decoder layer on sound held in memory: which bytes count as MPEG audio, what
 * comes out in the mixer's format, how volume scales it and what the hook gets when nothing plays.
 * A fixture is read whole, wrapped in an SDL memory stream and given to a decoder, which playToEnd
 * drains until a call returns 0. That stream reads the caller's vector in place, so the vector has
 * to outlive the decoder. A return of 0 stands for the end or an error; a stopped or silenced
 * decoder still returns the full block length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mpeg_decoder.h"
#include "sound_test_support.h"

namespace {

// A file that cannot be opened gives an empty vector rather than a failure here, so a test that
// depends on the bytes has to check for that itself.
std::vector<unsigned char> readFixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An ID3v2.4 tag of body bytes in front of the data.
std::vector<unsigned char> withId3(const std::vector<unsigned char>& data, size_t body)
{
    // The size goes into four bytes of seven bits each, high bit clear, and leaves out the ten
    // header bytes. A body of 3000 is 23 * 128 + 56, so the last four bytes are 0, 0, 23, 56.
    std::vector<unsigned char> out = {'I', 'D', '3', 4, 0, 0, uint8_t(body >> 21 & 0x7f), uint8_t(body >> 14 & 0x7f),
                                      uint8_t(body >> 7 & 0x7f), uint8_t(body & 0x7f)};
    out.resize(out.size() + body, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A decoder over a memory stream of bytes; the stream is closed with it.
SMPEG* openBytes(const std::vector<unsigned char>& bytes)
{
    // The 1 hands the stream over to the decoder, so callers only call SMPEG_delete. SDL makes no
    // stream for zero bytes, so an empty vector reaches the decoder as a null source.
    return SMPEG_new_rwops(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), nullptr, 1, 0);
}

struct Decoded {
    // Channels are interleaved, so one frame takes as many entries as there are channels.
    std::vector<int16_t> samples;
    int calls_after_end = 0;
};

// Plays the decoder to its end in blocks of block bytes, as the music hook does.
Decoded playToEnd(SMPEG* mpeg, int block)
{
    Decoded d;
    const size_t guard = 32;
    // The bytes past the block keep their 0xAA unless the decoder writes beyond the length it was
    // given; they are checked after each call.
    std::vector<Uint8> buffer(size_t(block) + guard, 0xAA);
    SMPEG_play(mpeg);
    // The bound keeps a decoder that never reports its end from hanging the test.
    for (int calls = 0; calls < 100000; calls++) {
        const int n = SMPEG_playAudio(mpeg, buffer.data(), block);
        EXPECT_LE(n, block);
        for (size_t i = size_t(block); i < buffer.size(); i++) EXPECT_EQ(0xAA, buffer[i]);
        if (n == 0) break;
        const size_t first = d.samples.size();
        d.samples.resize(first + size_t(n) / 2);
        memcpy(d.samples.data() + first, buffer.data(), size_t(n) / 2 * 2);
    }
    return d;
}

TEST(MpegSniff, OnlyMpegAudioFramesPass)
{
    const std::vector<unsigned char> mp3 = readFixture("tone_stereo_44100.mp3");
    ASSERT_FALSE(mp3.empty());
    // 0x55 has no two neighbouring bits set, so the junk cannot look like a frame sync and the
    // sniffer has to search past all 1000 bytes.
    std::vector<unsigned char> junk_then_mp3(1000, 0x55);
    junk_then_mp3.insert(junk_then_mp3.end(), mp3.begin(), mp3.end());
    // The explicit length of 26 is needed because the text holds NUL bytes, at the first of which
    // a plain literal would end.
    const std::string midi("MThd\0\0\0\x06\0\x01\0\x01\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0", 26);
    // Noise with a frame sync word every hundred bytes or so.
    std::vector<unsigned char> lone_syncs(6000);
    uint32_t seed = 12345;
    // A fixed seed gives the same noise on every run. The top eight bits are taken because the low
    // bits of such a generator repeat after short periods.
    for (unsigned char& b : lone_syncs) b = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    // The step is worked out after the body has put 0xFF at i, and 255 % 20 is 15, so the planted
    // pairs sit 105 bytes apart: 0, 105, 210 and so on.
    for (size_t i = 0; i + 1 < lone_syncs.size(); i += 90 + lone_syncs[i] % 20) {
        lone_syncs[i] = 0xFF;
        lone_syncs[i + 1] = 0xFB;
    }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool mpeg;
    };
    const Case cases[] = {
        {"mp3", mp3, true},
        {"mono mp3", readFixture("tone_mono_22050.mp3"), true},
        {"id3 tag first", withId3(mp3, 3000), true},
        {"junk first", junk_then_mp3, true},
        {"midi", std::vector<unsigned char>(midi.begin(), midi.end()), false},
        {"ogg", readFixture("tone_stereo_44100.ogg"), false},
        {"scattered sync bytes", lone_syncs, false},
        {"id3 tag only", withId3({}, 20), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mpeg, isMpegAudio(c.bytes.data(), c.bytes.size())) << c.what;
        SMPEG* mpeg = openBytes(c.bytes);
        // Opening has to agree with the sniffer on every case, so both are held to the same flag.
        EXPECT_EQ(c.mpeg, SMPEG_error(mpeg) == nullptr) << c.what;
        SMPEG_delete(mpeg);
    }
    // Even a null source gives a handle that can be asked for its error and has to be deleted.
    SMPEG* none = SMPEG_new_rwops(nullptr, nullptr, 0, 0);
    EXPECT_NE(nullptr, SMPEG_error(none));
    EXPECT_EQ(SMPEG_ERROR, SMPEG_status(none));
    SMPEG_delete(none);
}

struct Mp3Case {
    const char* name;
    int channels, rate;     // of the file
    int out_channels, out_rate; // the mixer's
};

class MpegDecode : public ::testing::TestWithParam<Mp3Case> {};

TEST_P(MpegDecode, GivesTheEncodedToneInTheMixerFormat)
{
    const Mp3Case c = GetParam();
    const std::vector<unsigned char> bytes = readFixture(c.name);
    SMPEG_Info info;
    SMPEG* mpeg = SMPEG_new_rwops(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), &info, 1, 0);
    ASSERT_EQ(nullptr, SMPEG_error(mpeg));
    EXPECT_EQ(1, info.has_audio);
    EXPECT_NEAR(1.0, info.total_time, 0.1);

    SDL_AudioSpec wanted{};
    ASSERT_EQ(1, SMPEG_wantedSpec(mpeg, &wanted));
    EXPECT_EQ(c.rate, wanted.freq);
    EXPECT_EQ(c.channels, wanted.channels);
    EXPECT_EQ(AUDIO_S16SYS, wanted.format);

    SDL_AudioSpec actual{};
    actual.freq = c.out_rate;
    actual.channels = Uint8(c.out_channels);
    actual.format = AUDIO_S16SYS;
    SMPEG_enableaudio(mpeg, 0);
    SMPEG_actualSpec(mpeg, &actual);
    SMPEG_enableaudio(mpeg, 1);
    ASSERT_EQ(nullptr, SMPEG_error(mpeg));
    EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(mpeg));

    const Decoded d = playToEnd(mpeg, 16384);
    EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(mpeg));
    // One second, and at most the encoder's delay and padding more.
    const double frames = double(d.samples.size()) / c.out_channels;
    EXPECT_GT(frames, c.out_rate * 0.99);
    EXPECT_LT(frames, c.out_rate * 1.08);
    EXPECT_NEAR(tone_rms, rms(d.samples), tone_rms * 0.15);
    EXPECT_NEAR(440, pitchOf(d.samples, c.out_channels, c.out_rate), 440 * 0.08);
    SMPEG_getinfo(mpeg, &info);
    // The clock counts the frames handed to the hook at the mixer's rate, not the file's, so it
    // matches the samples collected here.
    EXPECT_NEAR(frames / c.out_rate, info.current_time, 1e-6);

    // After the end the hook gets 0 on every call, and silence.
    std::vector<Uint8> block(4096, 0xAA);
    // The block starts as 0xAA, so the zeros below show that the call cleared it although it
    // returned 0.
    EXPECT_EQ(0, SMPEG_playAudio(mpeg, block.data(), int(block.size())));
    EXPECT_EQ(std::vector<Uint8>(4096, 0), block);
    SMPEG_delete(mpeg);
}

// The rows cover an unchanged format in stereo and mono, mono spread to stereo at twice the rate,
// stereo folded to mono, and 37000, whose ratio to 44100 is the awkward 370 to 441.
INSTANTIATE_TEST_SUITE_P(Fixtures, MpegDecode,
                         ::testing::Values(Mp3Case{"tone_stereo_44100.mp3", 2, 44100, 2, 44100},
                                           Mp3Case{"tone_mono_22050.mp3", 1, 22050, 1, 22050},
                                           Mp3Case{"tone_mono_22050.mp3", 1, 22050, 2, 44100},
                                           Mp3Case{"tone_stereo_44100.mp3", 2, 44100, 1, 48000},
                                           Mp3Case{"tone_stereo_44100.mp3", 2, 44100, 2, 37000}));

TEST(MpegPlayback, VolumeScalesSamplesAndIsClamped)
{
    const std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.mp3");
    auto decodeAt = [&](int volume) {
        SMPEG* mpeg = openBytes(bytes);
        SMPEG_setvolume(mpeg, volume);
        const Decoded d = playToEnd(mpeg, 4096);
        SMPEG_delete(mpeg);
        return d.samples;
    };
    const std::vector<int16_t> full = decodeAt(100);
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(full, decodeAt(250));
    for (int volume : {50, 3, 0, -8}) {
        const std::vector<int16_t> scaled = decodeAt(volume);
        const int applied = volume < 0 ? 0 : volume;
        ASSERT_EQ(full.size(), scaled.size());
        // Scaling is integer and rounds toward zero: -101 at volume 50 is -5050 / 100 = -50, not
        // -51. The comparison is exact, so a rounding change fails here.
        for (size_t i = 0; i < full.size(); i++) ASSERT_EQ(full[i] * applied / 100, scaled[i]) << volume << " at " << i;
    }
}

TEST(MpegPlayback, StoppedOrSilencedIsNotTheEnd)
{
    const std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.mp3");
    SMPEG* mpeg = openBytes(bytes);
    std::vector<Uint8> block(4096, 0xAA);
    // Before play and after stop the hook gets silence, not an end to report.
    EXPECT_EQ(4096, SMPEG_playAudio(mpeg, block.data(), 4096));
    EXPECT_EQ(std::vector<Uint8>(4096, 0), block);
    SMPEG_play(mpeg);
    EXPECT_EQ(SMPEG_PLAYING, SMPEG_status(mpeg));
    EXPECT_EQ(4096, SMPEG_playAudio(mpeg, block.data(), 4096));
    EXPECT_NE(std::vector<Uint8>(4096, 0), block);
    // Audio is switched off while the decoder plays on. A 0 from the next call would look like the
    // end to a loop such as playToEnd.
    SMPEG_enableaudio(mpeg, 0);
    EXPECT_EQ(4096, SMPEG_playAudio(mpeg, block.data(), 4096));
    EXPECT_EQ(std::vector<Uint8>(4096, 0), block);
    SMPEG_enableaudio(mpeg, 1);
    SMPEG_stop(mpeg);
    EXPECT_EQ(SMPEG_STOPPED, SMPEG_status(mpeg));
    EXPECT_EQ(4096, SMPEG_playAudio(mpeg, block.data(), 4096));
    EXPECT_EQ(std::vector<Uint8>(4096, 0), block);
    SMPEG_delete(mpeg);
}

TEST(MpegPlayback, UnsupportedMixerFormatIsAnError)
{
    const std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.mp3");
    SMPEG* mpeg = openBytes(bytes);
    SDL_AudioSpec actual{};
    actual.freq = 44100;
    actual.channels = 2;
    actual.format = AUDIO_F32SYS;
    SMPEG_actualSpec(mpeg, &actual);
    EXPECT_NE(nullptr, SMPEG_error(mpeg));
    // Playing after the refused format must not clear the error: the hook still gets 0, with the
    // block silenced.
    SMPEG_play(mpeg);
    std::vector<Uint8> block(64, 0xAA);
    EXPECT_EQ(0, SMPEG_playAudio(mpeg, block.data(), 64));
    EXPECT_EQ(std::vector<Uint8>(64, 0), block);
    SMPEG_delete(mpeg);
}

} // namespace
