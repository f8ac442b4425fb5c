// Arbitrary bytes as sound data. The first byte chooses what the rest is:
//   0-1: an Ogg Vorbis effect decoded whole into a WAVE image
//   2-3: Ogg Vorbis music through the hook, to the format in the next byte
//   4-5: MP3 music through the hook, to the format in the next byte
//   else: the format tests that route data to the chunk loader, MP3 or MIDI
// The hook's buffer has a guard after it that must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mpeg_decoder.h"
#include "sound_decode.h"

namespace {

const int block_bytes = 4096;
const size_t guard = 64;

// A mixer format from one byte: rate and channel count.
void formatOf(uint8_t b, int& rate, int& channels)
{
    static const int rates[8] = {8000, 11025, 22050, 32000, 44100, 48000, 37000, 96000};
    rate = rates[b & 7];
    channels = (b & 8) ? 2 : 1;
}

void checkGuard(const std::vector<unsigned char>& out)
{
    for (size_t i = block_bytes; i < out.size(); i++)
        if (out[i] != 0xAA) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int mode = data[0] >> 1;
    int rate, channels;
    formatOf(data[1], rate, channels);
    std::vector<unsigned char> bytes(data + 2, data + size);
    std::vector<unsigned char> out(block_bytes + guard, 0xAA);
    if (mode == 0) {
        int c, r;
        OVInfo* info = openOggVorbis(bytes.data(), long(bytes.size()), c, r, AUDIO_S16LSB, 2, 44100);
        if (!info) return 0;
        size_t length = 0;
        unsigned char* image = decodeOggWaveImage(info, length);
        closeOggVorbis(info);
        free(image);
    } else if (mode == 1) {
        int c, r;
        MusicStruct music;
        music.volume = 70;
        music.ogg_info = openOggVorbis(bytes.data(), long(bytes.size()), c, r, AUDIO_S16LSB, channels, rate);
        if (!music.ogg_info) return 0;
        for (int calls = 0; calls < 2000 && decodeOggVorbis(&music, out.data(), block_bytes, true) > 0; calls++)
            checkGuard(out);
        closeOggVorbis(music.ogg_info);
    } else if (mode == 2) {
        SMPEG* mpeg = SMPEG_new_rwops(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), nullptr, 1, 0);
        SDL_AudioSpec audio_spec{};
        audio_spec.freq = rate;
        audio_spec.channels = Uint8(channels);
        audio_spec.format = AUDIO_S16SYS;
        SMPEG_actualSpec(mpeg, &audio_spec);
        SMPEG_setvolume(mpeg, 70);
        SMPEG_play(mpeg);
        for (int calls = 0; calls < 2000 && SMPEG_playAudio(mpeg, out.data(), block_bytes) > 0; calls++)
            checkGuard(out);
        SMPEG_delete(mpeg);
    } else {
        volatile bool sink = chunkLoaderAccepts(bytes.data(), bytes.size());
        sink = isMpegAudio(bytes.data(), bytes.size());
        sink = startsWithAsfHeader(bytes.data(), bytes.size());
        (void)sink;
    }
    return 0;
}
