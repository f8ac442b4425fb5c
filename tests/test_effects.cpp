// Transition frames drawn at fixed progress on small screens whose "from"
// and "to" pictures name every pixel's picture, column and row; then the
// whole run of a transition through setEffect and doEffect on a clock the
// test moves.
#include <gtest/gtest.h>

#include <string>

#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "pixel_test_support.h"

namespace {

// The pixel of picture 0 ("from") or 1 ("to") at (x, y): its own address.
Uint32 P(int picture, int x, int y) { return 0xff000000u | Uint32(picture) << 22 | Uint32(y) << 11 | Uint32(x); }

int64_t fake_now = 0;
Uint64 fake_clock() { return Uint64(fake_now); }

// An engine with a w x h screen: "from" and "to" patterned, the composite
// showing "from", the whole screen changed.
class Frames : public EngineFixture {
public:
    Frames(int w, int h) : EngineFixture(";mode320\n*define\ngame\n*start\nend\n", engine_screen, fake_clock)
    {
        fake_now = 0;
        e->screen_w = (unsigned short)w;
        e->screen_h = (unsigned short)h;
        for (SDL_Surface** s : surfaces()) {
            SDL_FreeSurface(*s);
            *s = screenSurface(w, h);
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                pixelAt(e->transition_from_surface, x, y) = P(0, x, y);
                pixelAt(e->composite_surface, x, y) = P(0, x, y);
                pixelAt(e->transition_to_surface, x, y) = P(1, x, y);
            }
        e->dirty_rect.clear();
        e->dirty_rect.fill(w, h);
    }
    // One frame of type t at p ms of d, with plug-in name or mask name `image`.
    void frame(int t, int p, int d, const std::string& image = "")
    {
        effect.effect_type = t;
        effect.anim.tagged_name = image.c_str();
        e->dll = image.c_str();
        const size_t slash = image.find('/');
        e->params = slash == std::string::npos ? "" : image.substr(slash + 1).c_str();
        e->effect_counter = p;
        e->effectFrame(effect, t, p, d);
    }
    Uint32 at(int x, int y) { return pixelAt(e->composite_surface, x, y); }
    // Column x of row 0 shows picture `picture` (either place of it).
    bool fromPicture(int x, int picture) { return (at(x, 0) >> 22 & 1) == Uint32(picture); }
    ScriptParser::Effect effect;
};

}  // namespace

TEST(EffectFrames, ShuttersAndCurtainsCoverTheirStrips)
{
    // Which columns of a 1280-wide screen show the new picture, by the column's place.
    const struct Case {
        const char* what;
        int type, p, d;
        bool (*shows_new)(int x);
    } cases[] = {
        // 80 strips of 16: half way, each shows 8 pixels at its left...
        {"shutter left", 2, 500, 1000, [](int x) { return x % 16 < 8; }},
        // ... or 8 pixels ending one pixel left of its band's right edge.
        {"shutter right", 3, 500, 1000, [](int x) { return x % 16 >= 7 && x % 16 <= 14; }},
        {"shutter at its start", 2, 0, 1000, [](int) { return false; }},
        // Strips of 24, each 24 - 576 i / 1280 wide half way: the first three
        // whole, then one pixel less; strip 53 is the single column 1272.
        {"curtain left", 6, 500, 1000,
         [](int x) { return x < 72 || (x >= 72 && x < 95) || x == 1272 || (x >= 1248 && x < 1248 + 1); }},
        // From the right, capped at 24: strips 0 to 2 whole, strip 3 at 1185 ... 1207,
        // strip 4 at 1161 ... 1183.
        {"curtain right", 7, 500, 1000, [](int x) { return x >= 1161 && x != 1184; }},
    };
    for (const Case& c : cases) {
        Frames f(1280, 2);
        f.frame(c.type, c.p, c.d);
        // The columns named by each case's rule; others keep the old picture.
        for (int x : {0, 7, 8, 15, 16, 23, 24, 71, 72, 94, 95, 1160, 1161, 1183, 1184, 1185, 1207, 1208, 1248, 1255,
                      1256, 1271, 1272, 1273, 1279}) {
            if (c.type == 6 && x >= 96 && x < 1248) continue;  // only the strips the rule names
            if (c.type == 7 && x < 1160) continue;
            EXPECT_EQ(f.fromPicture(x, 1), c.shows_new(x)) << c.what << " at x " << x;
        }
        // Every drawn pixel comes from the same place of its picture.
        for (int x = 0; x < 1280; x++) ASSERT_EQ(f.at(x, 1) & 0x3fffff, P(0, x, 1) & 0x3fffff) << c.what << " " << x;
    }
}

TEST(EffectFrames, VerticalShuttersAndCurtains)
{
    Frames f(2, 960);
    f.frame(4, 250, 1000);  // strips of 16 rows, 4 rows each
    EXPECT_EQ(f.at(0, 3), P(1, 0, 3));
    EXPECT_EQ(f.at(0, 4), P(0, 0, 4));
    EXPECT_EQ(f.at(1, 948), P(0, 1, 948));
    Frames g(2, 960);
    g.frame(5, 250, 1000);  // the last 4 rows before each band's last row
    EXPECT_EQ(g.at(0, 10), P(0, 0, 10));
    EXPECT_EQ(g.at(0, 11), P(1, 0, 11));
    EXPECT_EQ(g.at(0, 14), P(1, 0, 14));
    EXPECT_EQ(g.at(0, 15), P(0, 0, 15));
    Frames h(2, 960);
    h.frame(9, 500, 1000);  // from the bottom: the last 24 rows are the first strip
    EXPECT_EQ(h.at(0, 936), P(1, 0, 936));
    EXPECT_EQ(h.at(0, 935), P(1, 0, 935));  // strip 1, also whole
    EXPECT_EQ(h.at(0, 0), P(0, 0, 0));
}

TEST(EffectFrames, ScrollsMoveBothPictures)
{
    const struct Case {
        int type, x_or_y;
        Uint32 expected;  // at p = D / 2 on a 1280 x 960 screen
    } cases[] = {
        // Left: the old picture's left half moves right; the new one's columns 639 ... 1278 enter.
        {11, 640, P(0, 0, 0)},
        {11, 1279, P(0, 639, 0)},
        {11, 0, P(1, 639, 0)},
        {11, 639, P(1, 1278, 0)},
        // Right: the old picture's right half moves left; the new one's first 640 columns enter from 639.
        {12, 0, P(0, 640, 0)},
        {12, 638, P(0, 1278, 0)},
        {12, 639, P(1, 0, 0)},
        {12, 1278, P(1, 639, 0)},
        // Up and down, by rows.
        {13, 480, P(0, 0, 0)},
        {13, 0, P(1, 0, 479)},
        {14, 0, P(0, 0, 480)},
        {14, 479, P(1, 0, 0)},
    };
    for (const Case& c : cases) {
        const bool across = c.type <= 12;
        Frames f(across ? 1280 : 2, across ? 2 : 960);
        f.frame(c.type, 500, 1000);
        EXPECT_EQ(across ? f.at(c.x_or_y, 0) : f.at(0, c.x_or_y), c.expected) << c.type << " at " << c.x_or_y;
    }
    // A skip ends a scroll at its first frame with the whole width moved:
    // the new picture's source starts left of its surface and is cut there.
    Frames f(1280, 2);
    f.frame(11, 1, 1);
    EXPECT_EQ(f.at(1, 0), P(1, 0, 0));
    EXPECT_EQ(f.at(1279, 1), P(1, 1278, 1));
}

TEST(EffectFrames, MosaicBlocksFromTheBottomLeft)
{
    const struct Case {
        int type, p;  // of D = 600
        int x, y;
        Uint32 expected;
    } cases[] = {
        // The old picture at the start: 5-pixel blocks, each its bottom-left pixel;
        // the rows are laid from the bottom (199) up.
        {16, 0, 3, 198, P(0, 0, 199)},
        {16, 0, 7, 194, P(0, 5, 194)},
        {16, 0, 7, 193, P(0, 5, 194)},
        // Later, larger blocks: level 5 - 5 = 0, 160 pixels.
        {16, 599, 200, 10, P(0, 160, 39)},
        // The new picture at the start: 160-pixel blocks; the top row of blocks is cut.
        {17, 0, 10, 10, P(1, 0, 39)},
        {17, 0, 200, 100, P(1, 160, 199)},
        // Near the end, 5-pixel blocks again.
        {17, 599, 12, 3, P(1, 10, 4)},
    };
    for (const Case& c : cases) {
        Frames f(320, 200);
        f.frame(c.type, c.p, 600);
        EXPECT_EQ(f.at(c.x, c.y), c.expected) << c.type << " p " << c.p << " at " << c.x << "," << c.y;
    }
}

TEST(EffectFrames, FadesAndMasks)
{
    // Old black, new white: half way the crossfade gives 127.
    Frames f(4, 1);
    SDL_FillRect(f.e->transition_from_surface, nullptr, 0xff000000u);
    SDL_FillRect(f.e->transition_to_surface, nullptr, 0xffffffffu);
    for (int type : {10, 25, 99}) {
        f.frame(type, 500, 1000, type == 99 ? "unknown.dll" : "");
        EXPECT_EQ(rgbAt(f.e->composite_surface, 0, 0), 0x7f7f7fu) << type;
    }
    // Through a mask of blue 0 and 200: the hard fade shows the new picture
    // where the mask is below the progress, the soft one ramps.
    SurfacePtr mask = makeSurface(2, 1, {0xff000000u, 0xff0000c8u});
    f.effect.anim.image = mask.get();
    f.effect.anim.image_borrowed = true;
    f.e->effectFrame(f.effect, 15, 400, 1000);
    EXPECT_EQ(rgbAt(f.e->composite_surface, 0, 0), 0xfefefeu);
    EXPECT_EQ(rgbAt(f.e->composite_surface, 1, 0), 0u);
    f.e->effectFrame(f.effect, 18, 400, 1000);  // value 204
    EXPECT_EQ(rgbAt(f.e->composite_surface, 0, 0), 0xcbcbcbu);
    EXPECT_EQ(rgbAt(f.e->composite_surface, 1, 0), 0x030303u);
    f.effect.anim.image = nullptr;
    // Without its mask the soft fade is a plain crossfade, not one that fades in twice.
    f.e->effectFrame(f.effect, 18, 750, 1000);
    EXPECT_EQ(rgbAt(f.e->composite_surface, 0, 0), 0xbfbfbfu);
}

TEST(EffectFrames, QuakesShakeTheNewPicture)
{
    // Amplitude 4 over 16 ms: swings of at most 12 × 4 pixels, dying away.
    int largest = 0;
    for (int p = 0; p < 16; p++) largest = std::max(largest, std::abs(VelmoraLabel::quakeOffset(p, 16, 4)));
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, 48);
    EXPECT_EQ(VelmoraLabel::quakeOffset(0, 16, 4), 0);
    // A huge amplitude gives some 16-bit offset, not undefined arithmetic.
    VelmoraLabel::quakeOffset(3, 16, 2000000000);

    Frames f(200, 200);
    const int o = VelmoraLabel::quakeOffset(1, 16, 4);
    ASSERT_GT(o, 0);
    f.effect.no = 4;
    f.frame(100, 1, 16);
    EXPECT_EQ(f.at(0, o), P(1, 0, 0));
    EXPECT_EQ(f.at(0, o - 1), 0xff000000u);  // uncovered: black
    f.frame(101, 1, 16);
    EXPECT_EQ(f.at(o, 5), P(1, 0, 5));
    EXPECT_EQ(f.at(o - 1, 5), 0xff000000u);
}

TEST(PluginTables, TrigonometryDistancesAndCellForms)
{
    Frames f(640, 480);
    VelmoraLabel& e = *f.e;
    e.buildSinTable();
    e.buildCosTable();
    e.buildWhirlTable();
    e.buildBreakupCellforms();
    EXPECT_EQ(e.sin_table[64], 16384);
    EXPECT_EQ(e.cos_table[128], -16384);
    EXPECT_EQ(e.sin_table[0], 0);
    EXPECT_EQ(e.cos_table[0], 16384);
    EXPECT_EQ(e.whirl_table[240 * 640 + 320], 2);  // the pixel right of and below the centre
    EXPECT_EQ(e.whirl_table[0], int(4 * sqrt(double(float(320 * 320 - 320 + 240 * 240 - 240)) + 0.5)));
    auto covered = [&](int form) {
        std::vector<std::pair<int, int>> pixels;
        for (int row = 0; row < 24; row++)
            for (int col = 0; col < 24; col++)
                if (e.breakup_cellforms[row * 384 + form * 24 + col]) pixels.push_back({row, col});
        return pixels;
    };
    EXPECT_EQ(covered(0), (std::vector<std::pair<int, int>>{{11, 11}, {11, 12}, {12, 11}, {12, 12}}));
    const auto all_but_corners = covered(15);
    EXPECT_EQ(all_but_corners.size(), 576u - 4u);
    EXPECT_EQ(std::count(all_but_corners.begin(), all_but_corners.end(), std::make_pair(0, 0)), 0);
    EXPECT_EQ(std::count(all_but_corners.begin(), all_but_corners.end(), std::make_pair(0, 1)), 1);
    // The engine reset frees them all.
    e.reset();
    EXPECT_EQ(e.sin_table, nullptr);
    EXPECT_EQ(e.whirl_table, nullptr);
    EXPECT_EQ(e.breakup_cellforms, nullptr);
}

TEST(PluginEffects, CascadeSmearsFromItsBoundary)
{
    const struct Case {
        const char* params;
        int p;
        int at;  // column (horizontal) or row (vertical)
        Uint32 expected;
    } cases[] = {
        // "ri" half way: the new picture's left half, then its column 640 repeated.
        {"ri", 500, 0, P(1, 0, 0)},
        {"ri", 500, 639, P(1, 639, 0)},
        {"ri", 500, 1279, P(1, 640, 0)},
        // In from the other side: the clean part grows from the right.
        {"li", 500, 640, P(1, 640, 0)},
        {"li", 500, 0, P(1, 640, 0)},
        // Out: the old picture overrun by its own boundary column.
        {"l", 250, 0, P(0, 320, 0)},
        {"l", 250, 320, P(0, 320, 0)},
        {"l", 250, 321, P(0, 321, 0)},
        {"r", 250, 960, P(0, 960, 0)},
        {"r", 250, 1279, P(0, 960, 0)},
        {"r", 250, 0, P(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Frames f(1280, 2);
        f.frame(99, 0, 1000, std::string("cascade.dll/") + c.params);
        f.frame(99, c.p, 1000, std::string("cascade.dll/") + c.params);
        EXPECT_EQ(f.at(c.at, 0), c.expected) << c.params << " at " << c.at;
    }
    // Vertical, in from the bottom: rows 480 on are the new picture, above them its row 480.
    Frames f(2, 960);
    f.frame(99, 0, 1000, "cascade.dll/ui");
    f.frame(99, 500, 1000, "cascade.dll/ui");
    EXPECT_EQ(f.at(0, 0), P(1, 0, 480));
    EXPECT_EQ(f.at(1, 700), P(1, 1, 700));
    // With the crossfade the smeared pictures are mixed: nothing of the patterns stays exact.
    Frames g(64, 4);
    g.frame(99, 0, 1000, "cascade.dll/dx");
    g.frame(99, 500, 1000, "cascade.dll/dx");
    EXPECT_NE(g.at(10, 3), P(0, 10, 3));
}

TEST(PluginEffects, WaveAndWhirl)
{
    // The wave half way: amplitude 9, wavelength factor 32. Row H/2 keeps its
    // place; row H/2 + 8 is a quarter wave on and moves right by 9 pixels.
    Frames f(64, 64);
    f.e->buildSinTable();
    f.frame(99, 500, 1000, "trvswave.dll");
    SDL_Surface* work = f.e->transition_work_surface;
    for (int x = 0; x < 64; x++) EXPECT_EQ(f.at(x, 32), pixelAt(work, x, 32)) << x;
    EXPECT_EQ(f.at(9, 40), pixelAt(work, 0, 40));
    EXPECT_EQ(f.at(63, 40), pixelAt(work, 54, 40));
    EXPECT_EQ(f.at(8, 40), 0xff000000u);
    EXPECT_EQ(f.at(0, 24), pixelAt(work, 9, 24));  // a quarter wave back: to the left
    EXPECT_EQ(f.at(63, 24), 0xff000000u);

    // The whirl: at its start every pixel is the crossfade's; half way a
    // pixel right of the centre takes its colour from above it, or with "r"
    // from below it. Rows are told apart by their blue channel.
    for (const char* params : {"", "r"}) {
        Frames w(64, 64);
        VelmoraLabel& e = *w.e;
        for (SDL_Surface* s : {e.transition_from_surface, e.transition_to_surface})
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++) pixelAt(s, x, y) = 0xff000000u | Uint32(y * 4);
        e.buildSinTable();
        e.buildCosTable();
        e.buildWhirlTable();
        const std::string name = std::string("whirl.dll/") + params;
        w.frame(99, 0, 1000, name);
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 5) ASSERT_EQ(w.at(x, y), pixelAt(e.transition_work_surface, x, y));
        w.frame(99, 500, 1000, name);
        const Uint32 centre_row = pixelAt(e.transition_work_surface, 52, 32) & 0xff;
        const Uint32 seen = w.at(52, 32) & 0xff;
        if (*params) EXPECT_GT(seen, centre_row);
        else EXPECT_LT(seen, centre_row);
    }
}

TEST(PluginEffects, BreakupWindowAndCells)
{
    // A change confined to x 30 ... 99, y 30 ... 49 of a 240 x 96 screen (10 x 4 cells).
    auto changed = [](Frames& f) {
        SDL_FillRect(f.e->transition_from_surface, nullptr, 0xff000000u);
        SDL_FillRect(f.e->transition_to_surface, nullptr, 0xff000000u);
        SDL_Rect r = {30, 30, 70, 20};
        SDL_FillRect(f.e->transition_to_surface, &r, 0xffffffffu);
    };
    const struct Case {
        const char* params;
        int window[4];
        int first_column, first_row;  // of the first cell assigned
    } cases[] = {
        // From the change's first column to the right edge, from the top to its last row.
        {"", {1, 0, 9, 3}, 9, 0},
        // "l": rows from the change's first row to the bottom; the start moves to the bottom.
        {"l", {1, 1, 9, 3}, 9, 3},
        // "ll": columns from the left edge to the change's last one; the start at the bottom left.
        {"ll", {0, 1, 5, 3}, 0, 3},
        {"llp", {0, 1, 5, 3}, 0, 3},
    };
    for (const Case& c : cases) {
        Frames f(240, 96);
        changed(f);
        f.e->initBreakup(c.params);
        EXPECT_EQ(std::vector<int>(f.e->breakup_window, f.e->breakup_window + 4),
                  std::vector<int>(c.window, c.window + 4))
            << c.params;
        EXPECT_EQ(f.e->n_cells, c.window[2] * c.window[3]);
        EXPECT_EQ(f.e->tot_frames, c.window[2] + c.window[3] + 45);
        const VelmoraLabel::BreakupCell& first = f.e->breakup_cells[0];
        EXPECT_EQ(first.column, c.first_column) << c.params;
        EXPECT_EQ(first.row, c.first_row) << c.params;
        EXPECT_EQ(first.direction, 1);
        EXPECT_EQ(f.e->breakup_cells[1].direction, 2);
        EXPECT_EQ(first.timer, std::string(c.params) == "llp" ? 0 : 44);
    }

    // Frame 2 of the default breakup: the first cell's timer is at 42, so it
    // is drawn in place through form 13, a disc of radius 14 that leaves the
    // cell's corners to the picture behind (the new one).
    Frames f(240, 96);
    changed(f);
    SDL_FillRect(f.e->transition_from_surface, nullptr, 0xff0000ffu);  // everything differs
    f.e->initBreakup("");
    const int D = f.e->tot_frames * 10;
    f.e->effect_counter = 0;
    f.e->effectBreakup("", D);
    f.e->effect_counter = 20;
    f.e->effectBreakup("", D);
    const VelmoraLabel::BreakupCell& c = f.e->breakup_cells[0];
    EXPECT_EQ(c.timer, 42);
    EXPECT_EQ(c.form, 13);
    const int X = c.column * 24, Y = c.row * 24;
    EXPECT_EQ(rgbAt(f.e->composite_surface, X + 12, Y + 12), 0x0000ffu);  // the old piece
    EXPECT_EQ(rgbAt(f.e->composite_surface, X, Y), 0u);                  // its corner: the new picture
    // By the last frame every piece has gone.
    f.e->effect_counter = D - 1;
    f.e->effectBreakup("", D);
    EXPECT_EQ(boxOf(f.e->composite_surface, 0x0000ff, {0, 0, 240, 96}).w, 0);

    // Nothing differs: an empty window, and no piece is drawn.
    Frames same(240, 96);
    SDL_BlitSurface(same.e->transition_from_surface, nullptr, same.e->transition_to_surface, nullptr);
    SDL_FillRect(same.e->composite_surface, nullptr, 0xff000000u);
    same.e->initBreakup("");
    EXPECT_EQ(same.e->n_cells, 0);
    EXPECT_EQ(same.e->breakup_window[2], 0);
    same.e->effect_counter = 100;
    same.e->effectBreakup("", 450);
    EXPECT_EQ(same.at(5, 5), P(0, 5, 5));
}

// The whole run of a transition on the test's clock.
TEST(Transitions, RunOverTheirDurationAndEndWithTheNewPicture)
{
    const struct Case {
        const char* what;
        int type, duration, no;
        int ctrl;
        bool cut_and_skip;
        int frames;       // results of 20 before the end, 10 ms apart
        bool blank_next;  // the counter is left non-zero: the blank pause follows
    } cases[] = {
        {"crossfade", 10, 100, 0, 0, false, 10, true},
        {"duration 0 ends at once", 10, 0, 0, 0, false, 0, false},
        {"negative duration", 2, -5, 0, 0, false, 0, false},
        {"Ctrl ends a long fade", 10, 5000, 0, 1, false, 0, true},
        {"effectcut while skipping", 10, 5000, 0, 0, true, 0, false},
        {"quake without amplitude", 100, 400, 0, 0, false, 0, false},
        {"quake of negative amplitude", 102, 400, -3, 0, false, 0, false},
        // Frames 10 ms apart count 5 ms each: a quarter swing each.
        {"quake", 101, 40, 2, 0, false, 8, true},
    };
    for (const Case& c : cases) {
        Frames f(16, 8);
        VelmoraLabel& e = *f.e;
        e.ctrl_keys_down = c.ctrl;
        e.effect_cut_on = e.skip_active = c.cut_and_skip;
        ScriptParser::Effect& effect = f.effect;
        effect.effect_type = c.type;
        effect.duration = c.duration;
        effect.no = c.no;
        ASSERT_EQ(e.setEffect(effect, false, false), 20) << c.what;
        EXPECT_EQ(e.wait_state_flags, int(wait_stepped));
        int frames = 0;
        int r;
        while ((r = e.doEffect(effect, true)) == 20 && frames < 1000) {
            frames++;
            fake_now += 10;
        }
        EXPECT_EQ(r, 2) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(e.wait_state_flags, 0) << c.what;
        EXPECT_EQ(e.effect_counter != 0, c.blank_next) << c.what;
        EXPECT_EQ(effect.duration, c.duration) << "the duration is the effect's again";
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++) ASSERT_EQ(f.at(x, y), P(1, x, y)) << c.what;
        EXPECT_EQ(e.dirty_rect.area, 0);
    }
}

TEST(Transitions, InstantRedrawComposesOnlyTheChangedPart)
{
    Frames f(16, 8);
    VelmoraLabel& e = *f.e;
    e.bg_layer.source_text = "#00ff00";
    e.createBackground();
    e.dirty_rect.clear();
    e.dirty_rect.add({2, 2, 4, 4});
    f.effect.effect_type = 1;
    ASSERT_EQ(e.setEffect(f.effect, true, true), 20);
    EXPECT_EQ(e.doEffect(f.effect, true), 2);
    EXPECT_EQ(rgbAt(e.composite_surface, 3, 3), 0x00ff00u);
    EXPECT_EQ(f.at(7, 7), P(0, 7, 7));
    EXPECT_EQ(e.effect_counter, 0) << "no blank pause follows";
    // Effect 0 starts nothing.
    f.effect.effect_type = 0;
    EXPECT_EQ(e.setEffect(f.effect, true, true), 2);
    EXPECT_EQ(e.wait_state_flags, 0);
}

TEST(Transitions, MessagesForEffectsNotDrawn)
{
    const struct Case {
        int type;
        const char* image;
        const char* printed;
    } cases[] = {
        {25, "", "effect No. 25 is not implemented. Crossfade is substituted for that.\n"},
        {99, "nothing.dll",
         "Effect 99, DLL emulation not found: nothing.dll\n"
         "effect No. 99 is not implemented. Crossfade is substituted for that.\n"},
        {99, "",
         "effect No. 99, but no DLL name supplied.\n"
         "effect No. 99 is not implemented. Crossfade is substituted for that.\n"},
        {99, "breakup.dll/lp", ""},
        {18, "", ""},
    };
    for (const Case& c : cases) {
        Frames f(16, 8);
        f.effect.effect_type = c.type;
        f.effect.duration = 100;
        f.effect.anim.tagged_name = c.image;
        testing::internal::CaptureStdout();
        f.e->setEffect(f.effect, false, false);
        // Printed once, at the first frame, however many frames fall in the same tick.
        for (int i = 0; i < 3; i++) f.e->doEffect(f.effect, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.type << " " << c.image;
    }
}
