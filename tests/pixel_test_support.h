// ARGB surfaces with known pixels, and readers of the pixels the engine drew.
#ifndef VELMORA_PIXEL_TEST_SUPPORT_H
#define VELMORA_PIXEL_TEST_SUPPORT_H

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>

#include "AnimationInfo.h"

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

inline Uint32& pixelAt(SDL_Surface* s, int x, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * s->pitch)[x];
}

// 0xRRGGBB of a pixel.
inline Uint32 rgbAt(SDL_Surface* s, int x, int y) { return pixelAt(s, x, y) & 0xffffff; }

// Bounding box of the pixels of s equal to rgb; w 0 when there are none.
inline SDL_Rect boxOf(SDL_Surface* s, Uint32 rgb, const SDL_Rect& within)
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = within.y; y < within.y + within.h; y++)
        for (int x = within.x; x < within.x + within.w; x++)
            if (rgbAt(s, x, y) == rgb) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// How many pixels of s have any alpha.
inline int countAlpha(SDL_Surface* s)
{
    int n = 0;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            if (pixelAt(s, x, y) >> 24) n++;
    return n;
}

// An opaque black surface that blits replace, as the engine's screen surfaces are.
inline SDL_Surface* screenSurface(int w, int h)
{
    SDL_Surface* s = AnimationInfo::allocSurface(w, h);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_FillRect(s, nullptr, 0xff000000u);
    return s;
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
