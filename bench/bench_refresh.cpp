// Screen composition: a full recompose of a 1280 x 960 screen with a
// background, three alpha sprites and the text window, against one
// character-sized dirty rectangle, each beside memcpy of a full screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VelmoraLabel.h"
#include "screen_engine.h"

namespace {

const int screen_w = 1280, screen_h = 960;

void alphaLayer(AnimationInfo& a, int x, int y, int w, int h)
{
    a.cell_count = 1;
    a.transparency_mode = AnimationInfo::alpha_half;
    a.allocImage(w, h);
    for (int j = 0; j < h; j++) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(a.image->pixels) + j * a.image->pitch);
        for (int i = 0; i < w; i++) row[i] = Uint32((i + j) & 0xff) << 24 | Uint32(i * 2654435761u >> 8 & 0xffffff);
    }
    a.draw_rect.x = x;
    a.draw_rect.y = y;
    a.visible_flag = true;
    a.update_showing();
}

struct Scene : ScreenEngine {
    Scene() : ScreenEngine(screen_w, screen_h)
    {
        alphaLayer(e->sprites[10], 100, 200, 400, 700);
        alphaLayer(e->sprites[11], 450, 150, 400, 750);
        alphaLayer(e->sprites[12], 800, 220, 400, 700);
        alphaLayer(e->text_layer, 0, 0, screen_w, screen_h);
        e->text_display_state = 1;
        e->text_refresh_flags = 13;
    }
};

void BM_FullRecompose(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        s.e->dirty_rect.fill(screen_w, screen_h);
        s.e->flush(s.e->refreshMode());
        benchmark::DoNotOptimize(s.e->upload_surface->pixels);
    }
}
BENCHMARK(BM_FullRecompose)->Unit(benchmark::kMicrosecond);

void BM_CharacterRect(benchmark::State& state)
{
    Scene s;
    SDL_Rect glyph = {520, 640, 32, 32};  // one character where sprites and the window overlap
    for (auto _ : state) {
        s.e->flush(s.e->refreshMode(), &glyph);
        benchmark::DoNotOptimize(s.e->upload_surface->pixels);
    }
}
BENCHMARK(BM_CharacterRect)->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreen(benchmark::State& state) { memcpyScreen(state, screen_w, screen_h); }
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
