// Arbitrary bytes as an MPEG movie, decoded as fast as it goes: every picture
// handed over must be as large as its size says, and the sound pulled
// through the hook must stay inside the hook's buffer. The mixer format
// comes from the input's length, so a plain movie is a seed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mpeg_decoder.h"

namespace {

const int block_bytes = 4096;
const size_t guard = 64;

struct Display {
    SDL_mutex* mutex = SDL_CreateMutex();
    ~Display() { SDL_DestroyMutex(mutex); }
    static void callback(void*, SMPEG_Frame* f)
    {
        if (f->image_width <= 0 || f->image_height <= 0 || f->image_width > 4096 || f->image_height > 4096) abort();
        const size_t chroma = (size_t(f->image_width + 1) / 2) * (size_t(f->image_height + 1) / 2);
        // The last byte of the V and U planes is readable.
        volatile unsigned char last = f->image[size_t(f->image_width) * f->image_height + 2 * chroma - 1];
        (void)last;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int rates[4] = {11025, 22050, 44100, 48000};
    SDL_RWops* src = SDL_RWFromConstMem(data, int(size));
    SMPEG* mpeg = SMPEG_new_rwops(src, nullptr, 0, 0);
    if (!SMPEG_error(mpeg)) {
        Display display;
        SDL_AudioSpec mixer{};
        mixer.freq = rates[size & 3];
        mixer.channels = Uint8((size & 4) ? 2 : 1);
        mixer.format = AUDIO_S16SYS;
        SMPEG_actualSpec(mpeg, &mixer);
        SMPEG_enablevideo(mpeg, 1);
        SMPEG_setdisplay(mpeg, Display::callback, nullptr, display.mutex);
        SMPEG_setpacing(mpeg, 0);
        SMPEG_play(mpeg);
        std::vector<Uint8> out(block_bytes + guard, 0xAA);
        for (int calls = 0; calls < 100000 && SMPEG_status(mpeg) == SMPEG_PLAYING; calls++) {
            SMPEG_playAudio(mpeg, out.data(), block_bytes);
            for (size_t i = block_bytes; i < out.size(); i++)
                if (out[i] != 0xAA) abort();
        }
        SMPEG_stop(mpeg);
    }
    SMPEG_delete(mpeg);
    if (src) SDL_RWclose(src);
    return 0;
}
