// Region copies and the credits roll from the button image, read back from
// the upload surface (what the screen and a screenshot show) and the composite.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "pixel_test_support.h"

namespace {

const char* const script =
    ";mode320\n*define\ngame\n*start\nend\n"
    "*same\nblt 5, 5, 5, 5, 0, 0, 5, 5\nend\n"
    "*wide\nblt 0, 0, 20, 5, 0, 0, 10, 5\nend\n"
    "*mirror\nblt 20, 0, -10, 5, 0, 0, 10, 5\nend\n"
    "*empty\nblt 5, 5, 0, 5, 0, 0, 5, 5\nend\n"
    "*roll\nendroll 0, 0, 10, 10, 0, 0, 10, 10, 1, 10, 100\nsay \"rolled\"\nend\n"
    "*long\nendroll 0, 0, 10, 10, 0, 0, 10, 10, 1, 10, 100000\nsay \"rolled\"\nend\n"
    "*nostep\nendroll 0, 0, 10, 10, 0, 0, 10, 10, 0, 10, 100\nsay \"rolled\"\nend\n"
    "*scaled\nendroll 0, 0, 20, 10, 0, 0, 10, 10, 1, 10, 100000\nsay \"rolled\"\nend\n";

// An engine whose button image is w x h, pixel (x, y) = opaque y * 256 + x;
// columns below `clear_below` are fully transparent.
class Blt : public EngineFixture {
public:
    Blt(int w, int h, int clear_below = 0) : EngineFixture(script, engine_screen)
    {
        AnimationInfo& b = e->button_image_layer;
        b.cell_count = 1;
        b.allocImage(w, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pixelAt(b.image, x, y) = (x < clear_below ? 0 : 0xff000000u) | Uint32(y << 8 | x);
    }
    Uint32 shown(int x, int y) { return pixelAt(e->upload_surface, x, y); }
    Uint32 composed(int x, int y) { return pixelAt(e->composite_surface, x, y); }
};

// How long f takes, in milliseconds.
template <typename F>
int64_t timed(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

const std::string blt_message = "bltCommand used, but not updated to SDL2 properly\n";

}  // namespace

TEST(RegionCopy, SameSizeIsShownAtOnceOverTheScreen)
{
    Blt b(20, 20, 4);
    b.e->dirty_rect.add({0, 0, 4, 4});
    EXPECT_EQ(b.run("same"), 0);
    EXPECT_NE(b.err.find(blt_message), std::string::npos);
    // Doubled: source (0, 0, 10, 10) at (10, 10); its transparent columns leave the screen as it was.
    EXPECT_EQ(rgbAt(b.e->upload_surface, 14, 13), Uint32(3 << 8 | 4));
    EXPECT_EQ(rgbAt(b.e->upload_surface, 19, 19), Uint32(9 << 8 | 9));
    EXPECT_EQ(rgbAt(b.e->upload_surface, 11, 11), 0u);
    EXPECT_EQ(rgbAt(b.e->upload_surface, 20, 20), 0u);
    EXPECT_EQ(b.composed(14, 13), 0xff000000u) << "the layers' screen is not touched";
    EXPECT_EQ(b.e->dirty_rect.area, 0);
}

TEST(RegionCopy, ScaledAndMirroredCopiesGoThroughTheComposite)
{
    const struct Case {
        const char* label;
        int x, y;
        Uint32 expected;
    } cases[] = {
        // Twice as wide: each source column over two.
        {"wide", 0, 3, 0xff000000u | 3 << 8 | 0},
        {"wide", 1, 3, 0xff000000u | 3 << 8 | 0},
        {"wide", 5, 3, 0xff000000u | 3 << 8 | 2},
        {"wide", 39, 9, 0xff000000u | 9 << 8 | 19},
        // Mirrored into the columns before x 40; a source column past the image gives 0.
        {"mirror", 39, 0, 0xff000000u | 1},
        {"mirror", 21, 2, 0xff000000u | 2 << 8 | 19},
        {"mirror", 20, 2, 0},
        {"mirror", 40, 2, 0xff000000u},  // outside the copy
    };
    for (const Case& c : cases) {
        Blt b(20, 20);
        b.e->dirty_rect.clear();
        b.e->dirty_rect.add({100, 100, 4, 4});
        EXPECT_EQ(b.run(c.label), 0);
        EXPECT_EQ(b.composed(c.x, c.y), c.expected) << c.label << " at " << c.x << "," << c.y;
        EXPECT_EQ(b.shown(c.x, c.y), c.expected) << "uploaded as written";
        EXPECT_EQ(b.e->dirty_rect.area, 16) << "the pending changes stay";
    }
    // A zero size copies nothing, after the message.
    Blt b(20, 20);
    EXPECT_EQ(b.run("empty"), 0);
    EXPECT_NE(b.err.find(blt_message), std::string::npos);
    EXPECT_EQ(b.shown(10, 10), 0xff000000u);
}

TEST(CreditsRoll, RollsFrameByFrame)
{
    // Step 1, speed 10, total 100: 101 frames due 1 ms apart, the last
    // showing the source from row 202 (screen pixels).
    Blt b(20, 400);
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    const int64_t ms = timed([&] { EXPECT_EQ(b.run("roll"), 0); });
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_NE(b.out.find("\"rolled\""), std::string::npos);
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(b.shown(0, 0), 0xff000000u | 202 << 8);
    EXPECT_EQ(b.shown(19, 19), 0xff000000u | 221 << 8 | 19);
    EXPECT_EQ(b.shown(20, 0), 0xff000000u) << "only the region";
    EXPECT_EQ(b.composed(0, 0), 0xff000000u);
}

TEST(CreditsRoll, CloseRequestEndsTheRollAndTheGame)
{
    Blt b(20, 400);
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // 100001 frames would take 100 seconds.
    const int64_t ms = timed([&] { EXPECT_EQ(b.run("long"), 0); });
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_EQ(b.out.find("\"rolled\""), std::string::npos);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(b.shown(0, 0), 0xff000000u | 2 << 8) << "the frame in which it came";
}

TEST(CreditsRoll, StepZeroAndOtherSizesDoNotRoll)
{
    Blt b(20, 400);
    EXPECT_EQ(b.run("nostep"), 0);
    EXPECT_NE(b.out.find("\"rolled\""), std::string::npos);
    EXPECT_EQ(b.shown(0, 0), 0xff000000u);
    // Different sizes: one scaled copy, at once.
    Blt s(20, 400);
    const int64_t ms = timed([&] { EXPECT_EQ(s.run("scaled"), 0); });
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(s.composed(3, 5), 0xff000000u | 5 << 8 | 1);
    EXPECT_EQ(s.shown(3, 5), 0xff000000u | 5 << 8 | 1);
}
