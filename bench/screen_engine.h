// An engine with screen surfaces of its own and a plain background, and no
// window: what the composition benchmarks draw on.
#ifndef VELMORA_BENCH_SCREEN_ENGINE_H
#define VELMORA_BENCH_SCREEN_ENGINE_H

#include "VelmoraLabel.h"

struct ScreenEngine {
    VelmoraLabel* e = new VelmoraLabel;
    ScreenEngine(int w, int h)
    {
        e->screen_w = w;
        e->screen_h = h;
        e->composite_surface = AnimationInfo::allocSurface(w, h);
        e->upload_surface = AnimationInfo::allocSurface(w, h);
        SDL_SetSurfaceBlendMode(e->composite_surface, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceBlendMode(e->upload_surface, SDL_BLENDMODE_NONE);
        e->bg_layer.source_text = "#336699";
        e->createBackground();
    }
    ~ScreenEngine()
    {
        e->deleteButtons();
        SDL_FreeSurface(e->composite_surface);
        SDL_FreeSurface(e->upload_surface);
        e->composite_surface = e->upload_surface = nullptr;
        delete e;
    }
    ScreenEngine(const ScreenEngine&) = delete;
    ScreenEngine& operator=(const ScreenEngine&) = delete;
};

#endif
