// Story text drawing on a 1280 x 960 screen with DejaVu Sans Mono at 26 px:
// a page of 20 lines of 40 characters with shadow, drawn without delay and
// shown by one flush; and one character drawn with a delay, which uploads
// its own rectangle only (the counters say how many pixels changed).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "DirPaths.h"
#include "VelmoraLabel.h"
#include "encoding.h"
#include "font.h"

namespace {

const int screen_w = 1280, screen_h = 960;
const char* const mono_face = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct TextScene {
    VelmoraLabel* e = new VelmoraLabel;
    UTF8Encoding utf8;
    DirPaths paths;
    std::string dir;

    TextScene()
    {
        char templ[] = "/tmp/velmora-bench-XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        std::filesystem::copy_file(mono_face, dir + "/default.ttf", std::filesystem::copy_options::overwrite_existing);
        paths.add(dir.c_str());
        InitialiseFontSystem(&paths);
        file_encoding = &utf8;

        e->screen_w = screen_w;
        e->screen_h = screen_h;
        for (SDL_Surface** s : {&e->composite_surface, &e->upload_surface}) {
            *s = AnimationInfo::allocSurface(screen_w, screen_h);
            SDL_SetSurfaceBlendMode(*s, SDL_BLENDMODE_NONE);
        }
        e->bg_layer.source_text = "#336699";
        e->createBackground();
        e->text_layer.cell_count = 1;
        e->text_layer.allocImage(screen_w, screen_h);
        e->text_layer.fill(0, 0, 0, 0);
        e->resetSentenceFont();
        e->sentence_font.area_width = 40 * 16;
        e->sentence_font.char_speed = 0;
        e->text_display_state = 1;
        e->cur_font = &e->sentence_font;
    }
    ~TextScene()
    {
        SDL_FreeSurface(e->composite_surface);
        SDL_FreeSurface(e->upload_surface);
        e->composite_surface = e->upload_surface = nullptr;
        delete e;
        file_encoding = nullptr;
        Fonts.init(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const char* const line40 = "The quick brown fox jumps over lazy dogs";  // 40 characters

void BM_TextPageSpeedZero(benchmark::State& state)
{
    TextScene s;
    VelmoraLabel& e = *s.e;
    for (auto _ : state) {
        e.sentence_font.clear();
        e.text_layer.fill(0, 0, 0, 0);
        for (int line = 0; line < 20; line++) {
            for (const char* p = line40; *p;)
                p += e.drawChar(p, &e.sentence_font, false, true, e.composite_surface, &e.text_layer, nullptr);
            e.sentence_font.newLine();
        }
        // The click wait shows what was drawn.
        e.flush(e.refreshMode());
        benchmark::DoNotOptimize(e.upload_surface->pixels);
    }
    state.counters["characters"] = 800;
}
BENCHMARK(BM_TextPageSpeedZero)->Unit(benchmark::kMillisecond);

void BM_DelayedCharacter(benchmark::State& state)
{
    TextScene s;
    VelmoraLabel& e = *s.e;
    for (auto _ : state) {
        e.sentence_font.clear();
        e.drawChar("W", &e.sentence_font, true, true, e.composite_surface, &e.text_layer, nullptr);
        benchmark::DoNotOptimize(e.upload_surface->pixels);
    }
    // One more, on an upload surface painted with a marker: only the glyph's
    // rectangle (body and shadow) may have changed.
    const Uint32 marker = 0xff010203;
    SDL_FillRect(e.upload_surface, nullptr, marker);
    e.sentence_font.clear();
    e.sentence_font.pen_x = 100;
    e.drawChar("W", &e.sentence_font, true, true, e.composite_surface, &e.text_layer, nullptr);
    int changed = 0, x0 = screen_w, y0 = screen_h, x1 = -1, y1 = -1;
    for (int y = 0; y < screen_h; y++) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(e.upload_surface->pixels) + y * e.upload_surface->pitch);
        for (int x = 0; x < screen_w; x++)
            if (row[x] != marker) {
                changed++;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    }
    state.counters["uploaded_px"] = changed;
    state.counters["uploaded_box_w"] = x1 - x0 + 1;
    state.counters["uploaded_box_h"] = y1 - y0 + 1;
    state.counters["screen_px"] = double(screen_w) * screen_h;
}
BENCHMARK(BM_DelayedCharacter)->Unit(benchmark::kMicrosecond);

// A page of 20,000 words at speed 0 that keeps filling without a new page:
// every word adds its own screen rectangle before the one flush, so the
// time per word must not grow with the words before it. The lines wrap in
// the window, and the pen goes back to its top when the window is full.
void BM_TextPage20000Words(benchmark::State& state)
{
    TextScene s;
    VelmoraLabel& e = *s.e;
    const char* const word = "words ";
    int64_t drawn = 0;
    for (auto _ : state) {
        e.sentence_font.clear();
        e.text_layer.fill(0, 0, 0, 0);
        e.dirty_rect.clear();
        for (int w = 0; w < 20000; w++) {
            if (e.sentence_font.isNoRoomFor(6 * e.sentence_font.em_width())) {
                e.sentence_font.newLine();
                if (e.sentence_font.isNoRoomForLines(1)) e.sentence_font.clear();
            }
            for (const char* p = word; *p; drawn++)
                p += e.drawChar(p, &e.sentence_font, false, true, e.composite_surface, &e.text_layer, nullptr);
        }
        if (e.dirty_rect.count() > DirtyRect::max_rects || e.dirty_rect.area == 0) {
            state.SkipWithError("the page's rectangles were not kept bounded");
            break;
        }
        e.flush(e.refreshMode());
        benchmark::DoNotOptimize(e.upload_surface->pixels);
    }
    state.counters["words"] = 20000;
    state.counters["characters_drawn"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TextPage20000Words)->Unit(benchmark::kMillisecond);

}  // namespace
