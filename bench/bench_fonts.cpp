// Characters laid out and rendered per second, the way story text is drawn:
// decode with ligatures, measure, wrap, take the glyph's metrics, render the
// shadow and the body, advance. Each face runs with and without the glyph
// and advance cache.
#include <benchmark/benchmark.h>

#include <cmath>

#include "DirPaths.h"
#include "Fontinfo.h"
#include "encoding.h"
#include "font.h"
#include "ligatures.h"

namespace {

// Measures text throughput by walking a passage one decoded character at a time through the layout
// and glyph calls. The timed loop in layOutAndRender steps by the byte length drawOne returns,
// while the Fontinfo carries the pen from one character to the next. The font system, the encoding
// and the glyph_cache switch are shared by the whole process, so setUp has to come before any
// drawing.
const char* const english =
    "``It was the best of times, it was the worst of times,'' she read aloud -- and then, "
    "after a pause, she turned the page. The lamp flickered; outside, the rain went on and on. "
    "Nobody in the house could say quite when the letters had first begun to arrive. ";
// "その日、彼女は古い手紙を読み返した。雨は朝から降り続いていた。「いつから届き始めたのか、誰も知らない」と彼は言った。"
const char* const japanese =
    "\xe3\x81\x9d\xe3\x81\xae\xe6\x97\xa5\xe3\x80\x81\xe5\xbd\xbc\xe5\xa5\xb3\xe3\x81\xaf\xe5\x8f\xa4"
    "\xe3\x81\x84\xe6\x89\x8b\xe7\xb4\x99\xe3\x82\x92\xe8\xaa\xad\xe3\x81\xbf\xe8\xbf\x94\xe3\x81\x97"
    "\xe3\x81\x9f\xe3\x80\x82\xe9\x9b\xa8\xe3\x81\xaf\xe6\x9c\x9d\xe3\x81\x8b\xe3\x82\x89\xe9\x99\x8d"
    "\xe3\x82\x8a\xe7\xb6\x9a\xe3\x81\x84\xe3\x81\xa6\xe3\x81\x84\xe3\x81\x9f\xe3\x80\x82\xe3\x80\x8c"
    "\xe3\x81\x84\xe3\x81\xa4\xe3\x81\x8b\xe3\x82\x89\xe5\xb1\x8a\xe3\x81\x8d\xe5\xa7\x8b\xe3\x82\x81"
    "\xe3\x81\x9f\xe3\x81\xae\xe3\x81\x8b\xe3\x80\x81\xe8\xaa\xb0\xe3\x82\x82\xe7\x9f\xa5\xe3\x82\x89"
    "\xe3\x81\xaa\xe3\x81\x84\xe3\x80\x8d\xe3\x81\xa8\xe5\xbd\xbc\xe3\x81\xaf\xe8\xa8\x80\xe3\x81\xa3"
    "\xe3\x81\x9f\xe3\x80\x82";

UTF8Encoding utf8;
DirPaths* folders = nullptr;

// The folders pointer doubles as the "already done" mark, so repeated calls from later benchmarks
// return at once. The slots mapped here, 0 and 1, are the ones the registrations at the end pass
// as font_style.
void setUp()
{
    if (folders) return;
    folders = new DirPaths(CBString("/usr/share/fonts/truetype/dejavu:/usr/share/fonts/opentype/ipafont-gothic"));
    InitialiseFontSystem(folders);
    MapFont(0, "DejaVuSans.ttf");
    MapFont(1, "ipag.ttf");
    file_encoding = &utf8;
    ClearLigatures();
    DefaultLigatures(9);
}

// One character as the text display draws it; returns its byte length.
int drawOne(Fontinfo& fi, const char* p)
{
    int len = 0;
    const unsigned short ch = utf8.DecodeWithLigatures(p, fi, len);
    // A code that processCode handles draws no glyph, yet its length is still returned so that the
    // caller moves past it.
    if (fi.processCode(p)) return len;
    const float adv = fi.GlyphAdvance(ch);
    if (fi.isNoRoomFor(adv)) {
        fi.newLine();
        // Going back to the top keeps endlessly repeated text inside the area, however long the
        // benchmark runs.
        if (fi.pen_y + fi.line_space() > fi.area_height) fi.SetXY(0, 0);  // a new page
    }
    const int size = fi.doSize();
    Font* face = fi.font();
    float min_x = 0, bearing_y = 0;
    face->get_metrics(ch, &min_x, nullptr, nullptr, &bearing_y);
    const float x = float(fi.top_x) + fi.pen_x;
    const float left = min_x + x;
    face->set_size(size);
    const SDL_Color white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    // Only the fraction of the pixel position is passed: left = 52.75 gives 0.75. floor rounds
    // down, so a negative left also yields a fraction from 0 up to 1.
    RenderedGlyph shadow = face->render_glyph(ch, white, black, left - std::floor(left));
    RenderedGlyph body = face->render_glyph(ch, white, black, left - std::floor(left));
    benchmark::DoNotOptimize(shadow.surface);
    benchmark::DoNotOptimize(body.surface);
    fi.advanceBy(adv);
    return len;
}

void layOutAndRender(benchmark::State& state, int slot, int size, const char* text, bool cached)
{
    setUp();
    glyph_cache = cached;
    Fontinfo fi;
    fi.font_style = slot;
    fi.font_size = size;
    fi.top_x = 42;
    fi.top_y = 32;
    fi.area_width = 1196;
    fi.area_height = 896;
    fi.clear();
    fi.font_style = slot;
    int64_t chars = 0;
    for (auto _ : state) {
        // The pen is not reset between passes, so the same text can wrap at different places each
        // time. A zero length from drawOne would keep this loop from ending.
        for (const char* p = text; *p;) {
            p += drawOne(fi, p);
            ++chars;
        }
    }
    // Puts the process-wide switch back on after an uncached run.
    glyph_cache = true;
    state.counters["chars_per_s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(layOutAndRender, dejavu_sans_26_cached, 0, 26, english, true);
BENCHMARK_CAPTURE(layOutAndRender, dejavu_sans_26_uncached, 0, 26, english, false);
BENCHMARK_CAPTURE(layOutAndRender, ipa_gothic_52_cached, 1, 52, japanese, true);
BENCHMARK_CAPTURE(layOutAndRender, ipa_gothic_52_uncached, 1, 52, japanese, false);
