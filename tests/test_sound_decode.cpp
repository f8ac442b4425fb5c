/*
 * Checks the sound helpers, from WAVE headers, format detection and volume arithmetic up to Ogg
 * Vorbis decoding. The decoding tests read an encoded fixture into memory, open it with a target
 * format, and then either turn it into one WAVE image or pull blocks through a MusicStruct until a
 * call gives 0. Loudness, pitch and sample counts are compared with the known tone, with
 * tolerances where encoding or resampling changes samples. The opened stream is given the
 * fixture's own buffer, so the tests keep that vector alive until closeOggVorbis. Damaged,
 * truncated and foreign input is made in memory from the same fixtures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound_decode.h"
#include "sound_test_support.h"

namespace {

// The path starts at the source folder, so the working folder does not matter. A file that cannot
// be opened gives an empty vector and no error, which is why callers check for emptiness or for a
// successful open.
std::vector<unsigned char> readFixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The top byte is cast before its shift because a value of 128 or more shifted by 24 does not fit
// a signed int. The bytes 24 00 00 00 (hex) give 36.
uint32_t get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Copies rather than casts, so p needs no alignment for int16_t. An odd last byte is dropped, and
// fewer than two bytes give an empty vector without touching p. The bytes are taken in the host's
// order, which has to be little-endian to match AUDIO_S16LSB.
std::vector<int16_t> samplesOf(const unsigned char* p, size_t bytes)
{
    std::vector<int16_t> s(bytes / 2);
    if (bytes >= 2) memcpy(s.data(), p, s.size() * 2);
    return s;
}

TEST(WaveHeader, FieldsAreLittleEndianAtTheirOffsets)
{
    struct Case {
        int channels, rate, bits;
        unsigned long length;
    };
    for (const Case& c : {Case{2, 44100, 16, 176400}, Case{1, 22050, 8, 7}, Case{1, 8000, 16, 0}}) {
        unsigned char h[wave_header_size];
        setupWaveHeader(h, c.channels, c.rate, c.bits, c.length);
        // Bytes in one frame: 2 channels of 16 bits make 4, so the byte rate at offset 28 is 44100
        // * 4 = 176400 for the first case.
        const unsigned block = unsigned(c.channels * c.bits / 8);
        EXPECT_EQ(0, memcmp(h, "RIFF", 4));
        // The RIFF length leaves out its own 8 leading bytes, so the 44-byte header adds 36:
        // 176400 becomes 176436, and an empty sound still gives 36.
        EXPECT_EQ(c.length + 36, get32(h + 4));
        EXPECT_EQ(0, memcmp(h + 8, "WAVEfmt ", 8));
        EXPECT_EQ(16u, get32(h + 16));
        EXPECT_EQ(1, get16(h + 20));
        EXPECT_EQ(c.channels, get16(h + 22));
        EXPECT_EQ(uint32_t(c.rate), get32(h + 24));
        EXPECT_EQ(c.rate * block, get32(h + 28));
        EXPECT_EQ(block, get16(h + 32));
        EXPECT_EQ(c.bits, get16(h + 34));
        EXPECT_EQ(0, memcmp(h + 36, "data", 4));
        EXPECT_EQ(c.length, get32(h + 40));
    }
}

TEST(ChunkLoader, AcceptsOnlyWaveAiffAndVoc)
{
    struct Case {
        const char* bytes;
        size_t length;
        bool accepted;
    };
// sizeof keeps the zero bytes inside the literals, where strlen would stop, and the - 1 drops only
// the terminator.
#define BYTES(s) s, sizeof(s) - 1
    const Case cases[] = {
        {BYTES("RIFF\x24\0\0\0WAVEfmt "), true},
        {BYTES("RIFF\x24\0\0\0RMIDdata"), false}, // MIDI wrapped in RIFF
        {BYTES("FORM\0\0\0\0AIFFCOMM"), true},
        {BYTES("FORM\0\0\0\0AIFCCOMM"), true},
        {BYTES("FORM\0\0\0\0XDIRINFO"), false},
        {BYTES("Creative Voice File\x1a\x1a\0"), true},
        {BYTES("Creative Voice"), false},
        {BYTES("OggS\0\x02\0\0\0\0\0\0"), false},
        {BYTES("ID3\x04\0\0\0\0\0\0\xff\xfb"), false},
        {BYTES("\xff\xfb\x90\x64\0\0\0\0\0\0\0\0"), false},
        {BYTES("MThd\0\0\0\x06\0\x01\0\x01"), false},
        {BYTES("RIFF"), false},
        {BYTES(""), false},
    };
#undef BYTES
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, chunkLoaderAccepts(reinterpret_cast<const unsigned char*>(c.bytes), c.length))
            << c.bytes;
    const unsigned char asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E};
    EXPECT_TRUE(startsWithAsfHeader(asf, sizeof(asf)));
    // The same bytes cut to three are too few to decide on, so the answer must be no.
    EXPECT_FALSE(startsWithAsfHeader(asf, 3));
}

TEST(Volume, ScalesToTheMixerAndClamps)
{
    struct Case {
        int volume;
        bool on;
        int mixer;
    };
    // The result is volume * 128 / 100 rounded down: 1 gives 1 (from 1.28) and 99 gives 126 (from
    // 126.72). Volumes outside 0 to 100 are clamped first, and switched-off sound gives 0 at any
    // volume.
    for (const Case& c : {Case{100, true, 128}, Case{50, true, 64}, Case{1, true, 1}, Case{99, true, 126},
                          Case{0, true, 0}, Case{-20, true, 0}, Case{250, true, 128}, Case{100, false, 0}})
        EXPECT_EQ(c.mixer, mixerVolume(c.volume, c.on)) << c.volume;

    struct SampleCase {
        int volume;
        int16_t in, out;
    };
    // Scaling rounds toward zero on both sides: 1001 at 50 gives 500 and -1001 gives -500, not
    // -501. The 150 case would overflow 16 bits if the volume were not clamped to 100 first.
    for (const SampleCase& c : {SampleCase{50, 1001, 500}, SampleCase{50, -1001, -500}, SampleCase{100, -32768, -32768},
                                SampleCase{150, 32767, 32767}, SampleCase{-5, 1234, 0}, SampleCase{0, -32768, 0}}) {
        int16_t s = c.in;
        // The length is in bytes, so 2 means a single sample.
        scaleSamples16(reinterpret_cast<unsigned char*>(&s), 2, c.volume);
        EXPECT_EQ(c.out, s) << c.volume << " " << c.in;
    }
}

struct OggFile {
    const char* name;
    int channels, rate;
};

class OggDecode : public ::testing::TestWithParam<OggFile> {};

TEST_P(OggDecode, WholeFileBecomesAWaveImageOfTheEncodedTone)
{
    const OggFile f = GetParam();
    std::vector<unsigned char> bytes = readFixture(f.name);
    ASSERT_FALSE(bytes.empty());
    int channels = 0, rate = 0;
    OVInfo* info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(f.channels, channels);
    EXPECT_EQ(f.rate, rate);
    // The fixtures last one second, so the length is one second of 16-bit frames: 44100 bytes for
    // the mono file and 176400 for the stereo one.
    EXPECT_EQ((long long)f.rate * f.channels * 2, info->pcm_bytes);

    size_t image_length = 0;
    unsigned char* image = decodeOggWaveImage(info, image_length);
    // The image is a buffer of its own: it stays valid after the stream is closed, and the caller
    // releases it with free.
    closeOggVorbis(info);
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(wave_header_size + size_t(f.rate) * size_t(f.channels) * 2, image_length);

    // The media layer's own WAVE reader agrees with the header.
    SDL_AudioSpec audio_spec;
    Uint8* pcm = nullptr;
    Uint32 pcm_length = 0;
    // The 1 makes SDL close the memory stream itself. The samples come back in a separate buffer,
    // so SDL_FreeWAV and the later free release different blocks.
    ASSERT_NE(nullptr, SDL_LoadWAV_RW(SDL_RWFromConstMem(image, int(image_length)), 1, &audio_spec, &pcm, &pcm_length));
    EXPECT_EQ(f.rate, audio_spec.freq);
    EXPECT_EQ(f.channels, audio_spec.channels);
    EXPECT_EQ(AUDIO_S16LSB, audio_spec.format);
    EXPECT_EQ(image_length - wave_header_size, pcm_length);
    SDL_FreeWAV(pcm);

    const std::vector<int16_t> s = samplesOf(image + wave_header_size, image_length - wave_header_size);
    // Vorbis is lossy, so samples cannot be compared one by one. Loudness within 10% and pitch
    // within 5 Hz still catch swapped bytes, a wrong rate or channels mixed up.
    EXPECT_NEAR(tone_rms, rms(s), tone_rms * 0.1);
    EXPECT_NEAR(440, pitchOf(s, f.channels, f.rate), 5);
    free(image);
}

TEST_P(OggDecode, StreamFillsEveryBlockInTheMixerFormatAndNeverPastIt)
{
    const OggFile f = GetParam();
    std::vector<unsigned char> bytes = readFixture(f.name);
    // In the list below, 3 - f.channels turns mono into stereo and stereo into mono.
    struct Target {
        int channels, rate;
    };
    // The same format, another channel count, and rates down and up, each in
    // blocks smaller and larger than what the converter holds (6 bytes: a
    // stereo buffer that ends inside a frame).
    for (const Target t : {Target{f.channels, f.rate}, Target{3 - f.channels, f.rate}, Target{2, 48000},
                           Target{1, 8000}, Target{2, 96000}}) {
        for (long block : {4L, 6L, 1000L, 16384L, 100000L}) {
            SCOPED_TRACE(std::to_string(t.channels) + " " + std::to_string(t.rate) + " " + std::to_string(block));
            int channels, rate;
            MusicStruct music;
            // Opened anew for each block size, because the loop below runs a stream to its end.
            music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, t.channels, t.rate);
            ASSERT_NE(nullptr, music.ogg_info);
            // These bytes behind the block are filled with 0xAA and checked after each call, so a
            // write past the requested length is noticed.
            const size_t guard = 64;
            std::vector<unsigned char> out(size_t(block) + guard, 0xAA);
            std::vector<int16_t> all;
            long n;
            int calls = 0;
            // The call limit stops a decoder that never reports its end. The longest regular run
            // stays below it: 96000 Hz stereo is 384000 bytes, or 96000 calls of 4 bytes.
            while ((n = decodeOggVorbis(&music, out.data(), block, true)) > 0 && calls++ < 200000) {
                ASSERT_LE(n, block);
                const std::vector<int16_t> s = samplesOf(out.data(), size_t(n));
                all.insert(all.end(), s.begin(), s.end());
                for (size_t i = size_t(block); i < out.size(); i++) ASSERT_EQ(0xAA, out[i]);
            }
            // After the end the hook keeps getting 0, and the block is silence.
            EXPECT_EQ(0, decodeOggVorbis(&music, out.data(), block, true));
            // The buffer still held audio from earlier calls, so zeros here prove that the final
            // call cleared it.
            for (long i = 0; i < block; i++) ASSERT_EQ(0, out[size_t(i)]);
            closeOggVorbis(music.ogg_info);

            const double expected = double(t.rate) * t.channels;
            // Changing only the channel count must give an exact number of samples. A resampler
            // may gain or lose some at the ends, so 3% is allowed: 96000 samples at 48000 Hz
            // stereo may be off by 2880.
            if (t.rate == f.rate)
                EXPECT_EQ(size_t(expected), all.size());
            else
                EXPECT_NEAR(expected, double(all.size()), expected * 0.03);
            EXPECT_NEAR(tone_rms, rms(all), tone_rms * 0.15);
            EXPECT_NEAR(440, pitchOf(all, t.channels, t.rate), 8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggDecode,
                         ::testing::Values(OggFile{"tone_mono_22050.ogg", 1, 22050},
                                           OggFile{"tone_stereo_44100.ogg", 2, 44100}));

TEST(OggStream, VolumeAndMuteScaleEachBlock)
{
    std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.ogg");
    // Decodes the whole file from a new stream at one setting, so the runs can be compared sample
    // by sample.
    auto decodeAt = [&](int volume, bool muted) {
        int channels, rate;
        MusicStruct music;
        music.volume = volume;
        music.muted = muted;
        music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
        std::vector<unsigned char> out(16384);
        std::vector<int16_t> all;
        long n;
        while ((n = decodeOggVorbis(&music, out.data(), long(out.size()), true)) > 0) {
            const std::vector<int16_t> s = samplesOf(out.data(), size_t(n));
            all.insert(all.end(), s.begin(), s.end());
        }
        closeOggVorbis(music.ogg_info);
        return all;
    };
    const std::vector<int16_t> full = decodeAt(100, false);
    ASSERT_FALSE(full.empty());
    for (int volume : {50, 7, 0, -30, 180}) {
        // -30 becomes 0 and 180 becomes 100, so the last run must equal the full one exactly.
        const int applied = clampVolume(volume);
        const std::vector<int16_t> scaled = decodeAt(volume, false);
        ASSERT_EQ(full.size(), scaled.size());
        // Integer division, rounding toward zero as in scaleSamples16: a sample of 1001 at volume
        // 7 becomes 7007 / 100 = 70.
        for (size_t i = 0; i < full.size(); i++) ASSERT_EQ(full[i] * applied / 100, scaled[i]) << volume << " at " << i;
    }
    // Muted music keeps running, silently.
    const std::vector<int16_t> muted = decodeAt(100, true);
    EXPECT_EQ(full.size(), muted.size());
    EXPECT_EQ(0, rms(muted));
}

TEST(OggStream, FollowsTheFormatObtainedAfterAReopen)
{
    std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.ogg");
    int channels, rate;
    MusicStruct music;
    music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
    ASSERT_NE(nullptr, music.ogg_info);
    // The file already has the target format, so no converter exists yet. The change of format
    // below therefore has to bring in the conversion by itself.
    EXPECT_EQ(nullptr, music.ogg_info->audio_stream);
    // The mixer came back at 22050 Hz mono instead of the stream's format.
    ASSERT_TRUE(setOggTargetFormat(music.ogg_info, AUDIO_S16LSB, 1, 22050));
    std::vector<unsigned char> out(4096);
    size_t total = 0;
    long n;
    while ((n = decodeOggVorbis(&music, out.data(), long(out.size()), true)) > 0) total += size_t(n);
    closeOggVorbis(music.ogg_info);
    // One second at 22050 Hz mono is 44100 bytes. Output left in the old format would give 176400.
    EXPECT_NEAR(22050.0 * 2, double(total), 22050 * 2 * 0.03);
}

TEST(OggStream, PlainReadsFillTheWholeBuffer)
{
    std::vector<unsigned char> bytes = readFixture("tone_mono_22050.ogg");
    int channels, rate;
    MusicStruct music;
    music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
    ASSERT_NE(nullptr, music.ogg_info);
    std::vector<unsigned char> out(100000);
    // With false as the last argument the file's own format comes out, not the stereo 44100 Hz
    // target: 22050 mono samples are 44100 bytes. One call gathers them all, though the buffer has
    // room for more.
    EXPECT_EQ(44100, decodeOggVorbis(&music, out.data(), long(out.size()), false));
    EXPECT_EQ(0, decodeOggVorbis(&music, out.data(), long(out.size()), false));
    closeOggVorbis(music.ogg_info);
    MusicStruct none;
    // Music without an open stream gives 0, just like music that has ended.
    EXPECT_EQ(0, decodeOggVorbis(&none, out.data(), long(out.size()), true));
}

TEST(OggOpen, RejectsWhatIsNotOggVorbis)
{
    std::vector<unsigned char> wave(wave_header_size + 400, 0);
    setupWaveHeader(wave.data(), 1, 8000, 16, 400);
    std::vector<unsigned char> truncated = readFixture("tone_stereo_44100.ogg");
    // Forty bytes keep the page mark at the front but end inside the first page, so recognising
    // the mark is not enough to accept a file.
    truncated.resize(40);
    const std::vector<std::vector<unsigned char>> cases = {
        wave, readFixture("tone_stereo_44100.mp3"), truncated, {'O', 'g', 'g', 'S'}};
    for (std::vector<unsigned char> bytes : cases) {
        int channels = -1, rate = -1;
        EXPECT_EQ(nullptr, openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100));
    }
    int channels, rate;
    EXPECT_EQ(nullptr, openOggVorbis(nullptr, 0, channels, rate, AUDIO_S16LSB, 2, 44100));
}

TEST(OggOpen, DamagedAudioStillGivesAWholeImage)
{
    std::vector<unsigned char> bytes = readFixture("tone_stereo_44100.ogg");
    // Garbage over the middle of the audio pages: decoding stops or skips
    // there, and the image is still complete and readable.
    for (size_t i = bytes.size() * 2 / 3; i < bytes.size() * 5 / 6; i++) bytes[i] = uint8_t(i * 131);
    int channels, rate;
    OVInfo* info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
    ASSERT_NE(nullptr, info);
    size_t image_length = 0;
    unsigned char* image = decodeOggWaveImage(info, image_length);
    closeOggVorbis(info);
    ASSERT_NE(nullptr, image);
    // Offset 40 holds the header's data length. It has to describe the buffer really returned,
    // even when decoding gave fewer samples than expected.
    EXPECT_EQ(wave_header_size + get32(image + 40), image_length);
    // Every byte is defined: the sum runs over all of it (sanitizers watch).
    unsigned long sum = 0;
    for (size_t i = 0; i < image_length; i++) sum += image[i];
    EXPECT_GT(sum, 0u);
    free(image);
}

// The page checksum of Ogg: CRC-32, polynomial 0x04c11db7, not reflected.
uint32_t oggCrc(const unsigned char* p, size_t n)
{
    // Starts at 0 and is not inverted at the end, unlike the CRC-32 of zip.
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= uint32_t(p[i]) << 24;
        // The highest bit goes first. A single byte 1 is shifted up to 0x80000000 after seven
        // rounds, and the eighth drops that bit and leaves 0x04c11db7.
        for (int b = 0; b < 8; b++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

TEST(OggOpen, LengthClaimedByTheLastPageIsBounded)
{
    std::vector<unsigned char> bytes = readFixture("tone_stereo_44100_3s.ogg");
    // The last page claims 2^40 frames; its checksum is made right again.
    size_t last = 0;
    // Runs on to the last match. Writing i + 4 on the left keeps the bound from wrapping below
    // zero for a file shorter than four bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (memcmp(&bytes[i], "OggS", 4) == 0) last = i;
    ASSERT_GT(last, 0u);
    const uint64_t granule = uint64_t(1) << 40;
    // The frame position is 8 bytes, lowest first, from offset 6 of the page. For 2^40 only the
    // byte at offset 11 becomes 1.
    for (int b = 0; b < 8; b++) bytes[last + 6 + size_t(b)] = uint8_t(granule >> (8 * b));
    // Ogg computes the checksum with its own field set to zero, so the old value is cleared first.
    // The last page reaches to the end of the file, which gives the length to sum over.
    memset(&bytes[last + 22], 0, 4);
    const uint32_t crc = oggCrc(&bytes[last], bytes.size() - last);
    for (int b = 0; b < 4; b++) bytes[last + 22 + size_t(b)] = uint8_t(crc >> (8 * b));

    int channels, rate;
    MusicStruct music;
    music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
    ASSERT_NE(nullptr, music.ogg_info);
    // The claim of 2^40 frames would mean 2^42 bytes. The limit allows at most 4096 stereo 16-bit
    // frames for each byte of the file.
    EXPECT_LE(music.ogg_info->pcm_bytes, (long long)bytes.size() * 4096 * 2 * 2);
    // The music itself still ends where the audio ends.
    std::vector<unsigned char> out(16384);
    size_t total = 0;
    long n;
    while ((n = decodeOggVorbis(&music, out.data(), long(out.size()), true)) > 0) total += size_t(n);
    closeOggVorbis(music.ogg_info);
    // Three seconds are 529200 bytes, and the result may differ by 4096 frames of 4 bytes.
    EXPECT_NEAR(3 * 176400.0, double(total), 4096 * 4);
}

TEST(OggCallbacks, SeekAndReadStayInsideTheData)
{
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    OVInfo info{};
    info.data = data;
    info.data_length = 10;
    unsigned char out[16] = {};
    EXPECT_EQ(0, oc_seek_func(&info, 7, SEEK_SET));
    // From position 7 only three of the ten bytes remain, so a request for 16 is cut to 3.
    EXPECT_EQ(3u, oc_read_func(out, 1, 16, &info));
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(0u, oc_read_func(out, 1, 16, &info));
    // Position 11 from here, and -1 in the next call, lie outside 0 to 10. Both seeks are refused
    // and leave the position at 10, as the tell shows. Position 10 itself is allowed and reads as
    // the end.
    EXPECT_EQ(-1, oc_seek_func(&info, 1, SEEK_END));
    EXPECT_EQ(-1, oc_seek_func(&info, -11, SEEK_CUR));
    EXPECT_EQ(10, oc_tell_func(&info));
    EXPECT_EQ(0, oc_seek_func(&info, -10, SEEK_END));
    EXPECT_EQ(0, oc_tell_func(&info));
    EXPECT_EQ(0, oc_seek_func(&info, 5, 99)); // unknown whence: start
    EXPECT_EQ(0, oc_tell_func(&info));
    // The data is an array on the stack, so closing must not try to free it.
    EXPECT_EQ(0, oc_close_func(&info));
}

} // namespace
