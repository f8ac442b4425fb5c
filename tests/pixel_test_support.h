// Tiny ARGB surfaces with known pixels for the layer and image tests.
#ifndef VELMORA_PIXEL_TEST_SUPPORT_H
#define VELMORA_PIXEL_TEST_SUPPORT_H

#include <SDL.h>

#include <initializer_list>
#include <memory>

#include "AnimationInfo.h"

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

inline Uint32& pixelAt(SDL_Surface* s, int x, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + y * s->pitch)[x];
}

// A w x h layer-format surface filled row by row from pixels (the rest 0).
inline SurfacePtr makeSurface(int w, int h, std::initializer_list<Uint32> pixels = {})
{
    SurfacePtr s(AnimationInfo::allocSurface(w, h));
    int i = 0;
    for (Uint32 p : pixels) {
        if (i >= w * h) break;
        pixelAt(s.get(), i % w, i / w) = p;
        i++;
    }
    return s;
}

inline SurfacePtr filledSurface(int w, int h, Uint32 pixel)
{
    SurfacePtr s(AnimationInfo::allocSurface(w, h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) pixelAt(s.get(), x, y) = pixel;
    return s;
}

#endif
