// The hover check that runs on every merged pointer motion during a button
// wait, with 200 picture buttons on a 640 x 480 screen.
// BM_MouseOverCheck_Unchanged: the pointer moves within button 1, the last
// one the hit test from the top number down reaches: no recomposition.
// BM_MouseOverCheck_HoverChange: the pointer goes between buttons 1 and 2:
// each event turns one button off and one on and recomposes both.
#include <benchmark/benchmark.h>

#include "VelmoraLabel.h"
#include "screen_engine.h"

namespace {

const int screen_w = 640, screen_h = 480, button_count = 200;

struct ButtonScene : ScreenEngine {
    ButtonScene() : ScreenEngine(screen_w, screen_h)
    {
        // 20 columns of 10 rows, 32 x 48 each.
        for (int i = 0; i < button_count; i++) {
            VelmoraLabel::ButtonElt& b = e->newButton(i + 1, VelmoraLabel::button_image);
            const SDL_Rect r = {(i % 20) * 32, (i / 20) * 48, 32, 48};
            b.select_rect = b.image_rect = r;
            AnimationInfo* a = new AnimationInfo;
            a->transparency_mode = AnimationInfo::opaque;
            a->cell_count = 1;
            a->allocImage(r.w, r.h);
            a->fill(200, 100, 50, 255);
            a->draw_rect.x = r.x;
            a->draw_rect.y = r.y;
            b.anim[0] = a;
        }
        e->wait_state_flags = wait_button;
    }
};

void BM_MouseOverCheck_Unchanged(benchmark::State& state)
{
    ButtonScene s;
    s.e->mouseOverCheck(5, 5);
    // A pixel the hover would redraw tells whether anything was composed.
    Uint32* probe = static_cast<Uint32*>(s.e->composite_surface->pixels) + 6;
    *probe = 0x12345678;
    int64_t events = 0;
    for (auto _ : state) {
        s.e->mouseOverCheck(int(events & 7) + 5, 10);
        events++;
    }
    if (s.e->hover_button != 1 || *probe != 0x12345678) state.SkipWithError("the hover changed or was redrawn");
    state.counters["events"] = benchmark::Counter(double(events));
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_MouseOverCheck_Unchanged);

void BM_MouseOverCheck_HoverChange(benchmark::State& state)
{
    ButtonScene s;
    int64_t events = 0;
    for (auto _ : state) {
        s.e->mouseOverCheck((events & 1) ? 40 : 5, 10);
        events++;
    }
    const int expected = (events & 1) ? 1 : 2;
    if (events > 0 && s.e->hover_button != expected) state.SkipWithError("the hover did not follow the pointer");
    state.counters["events"] = benchmark::Counter(double(events));
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_MouseOverCheck_HoverChange);

}  // namespace
