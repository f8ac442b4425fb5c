// Graphics commands checked through the screenshot the game itself saves:
// a 640x480 game, where sprite positions are the script's values doubled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bmp_reader.h"
#include "harness.h"

namespace {

// Runs the commands after a blue background and saves a full-size screenshot.
Bmp shot(const std::string& commands, GameRun* out = nullptr)
{
    // The commands are pasted between the background and "print 1" with nothing added, so they
    // must end in a newline or their last line would run into the print.
    GameFolder g;
    g.write("0.u", ";mode320\n*define\ngame\n*start\nbg \"#0000ff\", 1\n" + commands +
                       "print 1\ngetscreenshot 640, 480\nsavescreenshot \"s.bmp\"\nend\n");
    GameRun r = g.run({});
    // EXPECT is used because an ASSERT macro returns without a value, which a function returning a
    // Bmp cannot do. A failed run therefore still goes on to the screenshot.
    EXPECT_EQ(r.status, 0) << r.err;
    if (out) *out = r;
    // When the game died before saving, Bmp gets an empty string instead of a read of a missing
    // file, and the width checks in the callers then report it.
    return Bmp(g.exists("mysav/s.bmp") ? g.read("mysav/s.bmp") : std::string());
}

// Colours are 0xRRGGBB, as Bmp::at is compared with them. Blue is also the background that shot()
// paints, so in the tests below it mostly means that nothing was drawn there.
const uint32_t blue = 0x0000ff, red = 0xff0000, green = 0x00ff00;

TEST(Graphics, SpritePositionsAreDoubled)
{
    // Script position (10, 10) becomes screen pixel (20, 20), so (19, 19) is the last background
    // pixel before the corner and (20, 20) the first red one.
    Bmp b = shot("lsp 1, \":c;>20,20,#ff0000\", 10, 10\n");
    ASSERT_EQ(b.w, 640);
    EXPECT_EQ(b.h, 480);
    EXPECT_EQ(b.bits, 24);
    EXPECT_EQ(b.at(19, 19), blue);
    EXPECT_EQ(b.at(20, 20), red);
    EXPECT_EQ(b.at(0, 0), blue);
}

TEST(Graphics, SpriteCommandsOnTheScreen)
{
    // Each row is a game of its own, so no sprite, bar or effect carries over from one row to the
    // next. Rows that repeat the same commands probe the two sides of an edge, or a place the
    // sprite has left and the one it went to.
    const struct {
        // In this mode pictures are enlarged along with their positions: a 20 x 20 sprite covers
        // 40 x 40 pixels. At (10, 10) it fills 20 to 59, which is why the gradation rows read 20
        // as the top and 59 as the bottom. An lsp2 sprite centred on (200, 200) fills 180 to 219
        // at scale 100 and 160 to 239 at scale 200, so pixel 175 tells the two scales apart.
        const char* commands;
        // Screen pixels, after any doubling. After msp by 5 the sprite starts at (10 + 5) * 2 =
        // 30, so 29 is still blue. Bars are not doubled: 10 + 200 * 50 / 100 = 110, making 109 the
        // last filled column. A 100 x 100 standing picture becomes 200 wide around the centre 320,
        // columns 220 to 419, with its top at row 480 - 200 = 280. The 400 x 10 background becomes
        // 800 x 20, so its two halves meet at column 320 and its top is row (480 - 20) / 2 = 230.
        int x, y;
        // The exact colour expected. Inverting 0x0000ff gives 0xffff00. With monocro, blue becomes
        // one brightness that scales the tint: 0x53 for the full red channel, about half of it,
        // 0x2a, for the 0x80 green channel, and 0 for the absent blue one. A black result after
        // drawclear or beside a small background shows that the blue underneath is gone, not
        // merely uncovered.
        uint32_t colour;
    } cases[] = {
        // moved relative and absolute
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nmsp 1, 5, 5\n", 29, 29, blue},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nmsp 1, 5, 5\n", 30, 30, red},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\namsp 1, 100, 100\n", 200, 200, red},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\namsp 1, 100, 100\n", 25, 25, blue},
        // hidden, shown, cleared
        {"lsph 1, \":c;>20,20,#ff0000\", 10, 10\n", 25, 25, blue},
        {"lsph 1, \":c;>20,20,#ff0000\", 10, 10\nvsp 1, 1\n", 25, 25, red},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nvsp 0, 5, 0\n", 25, 25, blue},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\ncsp 1\n", 25, 25, blue},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\ncsp -1\n", 25, 25, blue},
        // lower numbers lie on top
        {"lsp 2, \":c;>20,20,#00ff00\", 10, 10\nlsp 1, \":c;>20,20,#ff0000\", 10, 10\n", 25, 25, red},
        // opacity 0 hides; opacity stored as given and clamped where applied
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10, 0\n", 25, 25, blue},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10, 300\n", 25, 25, red},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nmsp 1, -300\n", 25, 25, blue},
        // humanz: sprite above the border lies under the standing picture
        {"ld c, \":c;>1280,960,#00ff00\", 1\nlsp 600, \":c;>20,20,#ff0000\", 10, 10\n", 25, 25, green},
        {"ld c, \":c;>1280,960,#00ff00\", 1\nlsp 400, \":c;>20,20,#ff0000\", 10, 10\n", 25, 25, red},
        {"ld c, \":c;>1280,960,#00ff00\", 1\ncl c, 1\n", 25, 25, blue},
        {"ld c, \":c;>1280,960,#00ff00\", 1\nbg black, 1\n", 25, 25, 0},
        // bars: value 50 of 100 over 200 pixels from (10, 10)
        {"bar 0, 50, 10, 10, 200, 20, 100, \"#ff0000\"\n", 109, 15, red},
        {"bar 0, 50, 10, 10, 200, 20, 100, \"#ff0000\"\n", 110, 15, blue},
        {"bar 0, 50, 10, 10, 200, 20, 0, \"#ff0000\"\n", 15, 15, blue},
        {"bar 0, 50, 10, 10, 200, 20, 100, \"#ff0000\"\nbarclear\n", 15, 15, blue},
        {"nega 1\n", 5, 5, 0xffff00},
        {"monocro \"#ff8000\"\n", 5, 5, 0x532a00},
        {"monocro \"#ff8000\"\nmonocro off\n", 5, 5, blue},
        // cells: two bands of an enlarged 40 x 20 rectangle
        {"lsp 1, \":c/2,0,3;>40,20,#ff0000#00ff00\", 10, 10\n", 25, 25, red},
        {"lsp 1, \":c/2,0,3;>40,20,#ff0000#00ff00\", 10, 10\ncell 1, 1\n", 25, 25, green},
        // standing pictures: centred on their quarter, bottom on the underline
        {"ld c, \":c;>100,100,#ff0000\", 1\n", 220, 470, red},
        {"ld c, \":c;>100,100,#ff0000\", 1\n", 219, 470, blue},
        {"ld c, \":c;>100,100,#ff0000\", 1\n", 419, 280, red},
        {"ld c, \":c;>100,100,#ff0000\", 1\n", 420, 280, blue},
        {"ld c, \":c;>100,100,#ff0000\", 1\n", 220, 279, blue},
        {"ld c, \":c;>100,100,#ff0000\", 1\ntal c, 0, 1\n", 220, 470, blue},
        {"ld l, \":c;>1280,960,#00ff00\", 1\nld r, \":c;>1280,960,#ff0000\", 1\n", 25, 25, red},
        {"ld l, \":c;>1280,960,#00ff00\", 1\nld r, \":c;>1280,960,#ff0000\", 1\nhumanorder \"lr\", 1\n", 25, 25,
         green},
        // direct drawing shows only with draw
        {"drawfill 255, 0, 0\n", 25, 25, blue},
        {"drawfill 255, 0, 0\ndraw\n", 25, 25, red},
        {"lsph 1, \":c;>20,20,#00ff00\", 0, 0\ndrawclear\ndrawsp 1, 0, 256, 100, 50\ndraw\n", 200, 100, green},
        {"lsph 1, \":c;>20,20,#00ff00\", 0, 0\ndrawclear\ndrawsp 1, 0, 256, 100, 50\ndraw\n", 199, 100, 0},
        {"bg white, 0\nrepaint\n", 25, 25, 0xffffff},
        // key pixels recoloured top to bottom
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nsp_rgb_gradation 1, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255\n", 25, 20,
         green},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nsp_rgb_gradation 1, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255\n", 25, 59,
         blue},
        {"lsp 1, \":c;>20,20,#ff0000\", 10, 10\nsp_rgb_gradation 1, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255\n", 25, 20,
         red},
        // a picture wider than the screen shows its middle; centred vertically on black
        {"bg \":c;>400,10,#ff0000#00ff00\", 1\n", 319, 240, red},
        {"bg \":c;>400,10,#ff0000#00ff00\", 1\n", 320, 240, green},
        {"bg \":c;>400,10,#ff0000#00ff00\", 1\n", 320, 229, 0},
        {"bg \":c;>400,10,#ff0000#00ff00\", 1\n", 320, 230, green},
        // the second set is drawn centred through its transform
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 100, 100, 0\n", 200, 200, red},
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 100, 100, 0\n", 175, 175, blue},
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 200, 200, 0\n", 175, 175, red},
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 100, 100, 0\nmsp2 3, 50, 0, 0, 0, 0\n", 300, 200, red},
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 100, 100, 0\nmsp2 3, 50, 0, 0, 0, 0\n", 200, 200, blue},
        {"lsp2 3, \":c;>20,20,#ff0000\", 100, 100, 100, 100, 0\ncsp2 3\n", 200, 200, blue},
    };
    for (const auto& c : cases) {
        Bmp b = shot(c.commands);
        // Without a full-size picture no pixel can be judged, so this stops the whole table, while
        // a wrong pixel below lets the remaining rows run. The commands are printed because all
        // rows share these two lines.
        ASSERT_EQ(b.w, 640) << c.commands;
        EXPECT_EQ(b.at(c.x, c.y), c.colour) << c.commands;
    }
}

TEST(Graphics, ScreenshotFiles)
{
    GameFolder g;
    // The order matters: blank.bmp is saved before any getscreenshot, so there is no buffer yet,
    // while one.bmp comes from a requested size of 0 x 0, raised to 1 x 1. The four bad names come
    // last, and the script must still reach its end with status 0.
    g.write("0.u",
            ";mode320\n*define\ngame\n*start\nsavescreenshot \"blank.bmp\"\nbg white, 1\ngetscreenshot 0, 0\n"
            "savescreenshot \"one.bmp\"\ngetscreenshot 64, 48\nsavescreenshot2 \"sub\\small.BMP\"\n"
            "savescreenshot \"pic.png\"\nsavescreenshot \"../out.bmp\"\nsavescreenshot \"/tmp/abs.bmp\"\n"
            "savescreenshot \"missing/deeper/x.bmp\"\nend\n");
    GameRun r = g.run({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("savescreenshot: no screenshot buffer, creating a blank 1x1 surface.\n"), std::string::npos);
    EXPECT_NE(r.out.find("savescreenshot: PNG files are not supported.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("refusing to write outside the save folder: ../out.bmp"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("refusing to write outside the save folder: /tmp/abs.bmp"), std::string::npos) << r.out;
    // A single folder in the name, as in sub\small.BMP, ends up created with the backslash taken
    // as a separator, but missing/deeper is two levels down and the file cannot be opened.
    EXPECT_NE(r.out.find("cannot open"), std::string::npos) << r.out;
    // Seen from mysav, "../out.bmp" would land at the top of the game folder, so that is where its
    // absence is checked.
    EXPECT_FALSE(g.exists("out.bmp"));
    EXPECT_FALSE(g.exists("mysav/pic.png"));

    Bmp blank(g.read("mysav/blank.bmp"));
    EXPECT_EQ(blank.w, 1);
    EXPECT_EQ(blank.h, 1);
    Bmp one(g.read("mysav/one.bmp"));
    EXPECT_EQ(one.w, 1);
    EXPECT_EQ(one.bits, 24);
    // White can only come from the printed background, which sets this 1 x 1 picture apart from
    // the blank surface of the same size.
    EXPECT_EQ(one.at(0, 0), 0xffffffu);
    Bmp small(g.read("mysav/sub/small.BMP"));
    EXPECT_EQ(small.w, 64);
    EXPECT_EQ(small.h, 48);
    EXPECT_EQ(small.at(30, 20), 0xffffffu);
}

TEST(Graphics, SpriteRangeErrorsDoNothing)
{
    GameRun r;
    // Every number is the first one past its range, 1000 for 0..999 and 256 for 0..255. shot()
    // also checks for status 0, so these errors must not end the script.
    Bmp b = shot("lsp 1000, \":c;>20,20,#ff0000\", 10, 10\nvsp_when manual, 0, 1000\nvsp2_when sometimes, 1\n"
                 "lsp2 256, \":c;>20,20,#ff0000\", 10, 10, 100, 100, 0\n",
                 &r);
    // This pixel would be red if lsp 1000 had been drawn.
    EXPECT_EQ(b.at(25, 25), blue);
    EXPECT_NE(r.err.find("index for lsp out of range: expected 0..999, got 1000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("index for vsp_when out of range: expected 0..999, got 1000"), std::string::npos);
    EXPECT_NE(r.err.find("index for lsp2 out of range: expected 0..255, got 256"), std::string::npos);
    EXPECT_NE(r.err.find("Expected `auto', `manual', or `always' after vsp2_when, found `sometimes'"),
              std::string::npos);
}

}  // namespace
