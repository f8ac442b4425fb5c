// An engine with screen surfaces of its own and a plain background, and no
// window: what the composition benchmarks draw on.
#ifndef VELMORA_BENCH_SCREEN_ENGINE_H
#define VELMORA_BENCH_SCREEN_ENGINE_H

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

// The yardstick printed beside the frame costs: memcpy of a whole w x h screen.
inline void memcpyScreen(benchmark::State& state, int w, int h)
{
    std::vector<Uint32> a(size_t(w) * h, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * a.size(), benchmark::Counter::kIsRate);
}

#endif
