// Arbitrary image tags, rectangle descriptions, cell counts and sizes
// through the tag parser, the picture conversion, the resizer and the blends.
#include <cstdint>
#include <cstring>
#include <string>

#include "AnimationInfo.h"
#include "VelmoraLabel.h"
#include "process_exit.h"
#include "resize.h"

namespace {

struct Exited {};

VelmoraLabel& engine()
{
    static VelmoraLabel* e = [] {
        setExitHook([](int) { throw Exited(); });
        return new VelmoraLabel();
    }();
    return *e;
}

// Tags whose string-layer arguments go to the script's argument readers are
// left to the interpreter's own fuzzing: no script is loaded here.
bool usesScriptReaders(const std::string& tag)
{
    if (tag.empty() || tag[0] != ':') return false;
    size_t i = 1;
    while (i < tag.size() && tag[i] == ' ') i++;
    if (i < tag.size() && tag[i] == 'b') i++;
    return i < tag.size() && (tag[i] == 's' || tag[i] == 'S');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    const int src_w = 1 + data[0] % 40, src_h = 1 + data[1] % 20;
    const int dst_w = data[2] % 90, dst_h = data[3] % 45;
    const int mode = 1 + data[4] % 8, opacity = data[5] + (data[6] & 1);
    const int ratio = 1 + data[6] % 4;
    std::string tag(reinterpret_cast<const char*>(data + 8), size - 8);
    tag = tag.substr(0, tag.find('\0'));

    AnimationInfo layer;
    layer.tagged_name = tag.c_str();
    SDL_Surface* picture = nullptr;
    try {
        if (!usesScriptReaders(tag)) engine().parseTaggedString(&layer);
        if (!tag.empty() && tag[0] == '>') picture = engine().createRectangleSurface(tag.c_str());
    } catch (const Exited&) {
        // A malformed colour is a fatal script error: the exit is caught.
    }
    // Big rectangles are valid but only slow the search down.
    if (picture && int64_t(picture->w) * picture->h > 4096) {
        SDL_FreeSurface(picture);
        picture = nullptr;
    }
    if (!picture) {
        picture = AnimationInfo::allocSurface(src_w, src_h);
        if (!picture) return 0;
        for (int y = 0; y < src_h; y++)
            for (int x = 0; x < src_w; x++)
                reinterpret_cast<Uint32*>(static_cast<unsigned char*>(picture->pixels) + y * picture->pitch)[x] =
                    uint32_t(x * 2654435761u + y * 40503u + data[7]);
    }
    if (layer.cell_count == 0) layer.cell_count = 1 + data[7] % 50;
    layer.transparency_mode = mode;
    layer.setupImage(picture, picture, data[7] & 1, ratio, 1 + (data[7] >> 1) % 3);
    layer.setCell(data[7] % 7);

    SDL_Surface* dst = AnimationInfo::allocSurface(dst_w, dst_h);
    if (dst) {
        const SDL_Rect clip = {int8_t(data[0]), int8_t(data[1]), data[2], data[3]};
        layer.blendOnSurface(dst, int8_t(data[4]), int8_t(data[5]), clip, opacity);
        layer.draw_rect.x = int8_t(data[6]);
        layer.scale_x_percent = int8_t(data[2]) * 7;
        layer.scale_y_percent = int8_t(data[3]) * 5;
        layer.rotation_degrees = data[4] * 3;
        layer.calcAffineMatrix();
        layer.blendOnSurface2(dst, int8_t(data[5]), int8_t(data[6]), clip, opacity);
        AnimationInfo::resizeSurface(picture, dst, data[7] % 12);
        SDL_FreeSurface(dst);
    }
    SDL_FreeSurface(picture);
    return 0;
}
