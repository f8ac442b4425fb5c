// One transition frame on a 1280 x 960 screen: the crossfade, the masked
// fade, the whirl and the breakup, each beside memcpy of a full screen.
#include <benchmark/benchmark.h>

#include <vector>

#include "VelmoraLabel.h"
#include "screen_engine.h"

namespace {

const int screen_w = 1280, screen_h = 960;

Uint32* row(SDL_Surface* s, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

// Two different pictures and a screen to draw the frames into.
struct Screens : ScreenEngine {
    ScriptParser::Effect effect;
    Screens() : ScreenEngine(screen_w, screen_h)
    {
        for (SDL_Surface** s : transitionSurfaces()) {
            *s = AnimationInfo::allocSurface(screen_w, screen_h);
            SDL_SetSurfaceBlendMode(*s, SDL_BLENDMODE_NONE);
        }
        for (int y = 0; y < screen_h; y++)
            for (int x = 0; x < screen_w; x++) {
                row(e->transition_from_surface, y)[x] = 0xff000000u | Uint32(x * 2654435761u >> 8 & 0xffffff);
                row(e->transition_to_surface, y)[x] = 0xff000000u | Uint32((x + y) * 40503u & 0xffffff);
            }
        e->dirty_rect.fill(screen_w, screen_h);
    }
    ~Screens()
    {
        for (SDL_Surface** s : transitionSurfaces()) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
    }
    std::vector<SDL_Surface**> transitionSurfaces()
    {
        return {&e->transition_from_surface, &e->transition_to_surface, &e->transition_work_surface};
    }
    // The frame at p of d, with the checks that it drew: false when not.
    bool frame(int type, int p, int d)
    {
        e->effect_counter = p;
        row(e->composite_surface, screen_h / 2)[screen_w / 2 + 1] = 0x12345678;
        e->effectFrame(effect, type, p, d);
        return row(e->composite_surface, screen_h / 2)[screen_w / 2 + 1] != 0x12345678;
    }
};

void run(benchmark::State& state, Screens& s, int type, const int (&progress)[2], int d)
{
    int i = 0;
    for (auto _ : state) {
        if (!s.frame(type, progress[i], d)) {
            state.SkipWithError("the frame drew nothing");
            break;
        }
        i ^= 1;
        benchmark::DoNotOptimize(s.e->composite_surface->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        benchmark::Counter(double(state.iterations()) * screen_w * screen_h, benchmark::Counter::kIsRate);
}

void BM_Crossfade(benchmark::State& state)
{
    Screens s;
    run(state, s, VelmoraLabel::effect_crossfade, {400, 600}, 1000);
}
BENCHMARK(BM_Crossfade)->Unit(benchmark::kMicrosecond);

void BM_MaskedFade(benchmark::State& state)
{
    Screens s;
    // A 64 x 64 tile of a ramp, as a mask picture would give.
    AnimationInfo& mask = s.effect.anim;
    mask.cell_count = 1;
    mask.allocImage(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) row(mask.image, y)[x] = 0xff000000u | Uint32((x + y) * 2);
    run(state, s, VelmoraLabel::effect_mask_crossfade, {400, 600}, 1000);
}
BENCHMARK(BM_MaskedFade)->Unit(benchmark::kMicrosecond);

void BM_Whirl(benchmark::State& state)
{
    Screens s;
    s.e->dll = "whirl.dll";
    s.e->buildSinTable();
    s.e->buildCosTable();
    s.e->buildWhirlTable();
    run(state, s, VelmoraLabel::effect_dll, {400, 600}, 1000);
}
BENCHMARK(BM_Whirl)->Unit(benchmark::kMicrosecond);

void BM_Breakup(benchmark::State& state)
{
    Screens s;
    s.e->dll = "breakup.dll";
    s.e->initBreakup("");
    // Two frames a step apart in turn, a third of the way through: pieces
    // whole, breaking and flying at once.
    const int d = s.e->tot_frames * 10;
    run(state, s, VelmoraLabel::effect_dll, {d / 3, d / 3 + 10}, d);
}
BENCHMARK(BM_Breakup)->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreen(benchmark::State& state) { memcpyScreen(state, screen_w, screen_h); }
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
