// Story text through the real program: a 640x480 game with DejaVu Sans Mono,
// click waits ended by autoclick, and the screenshots the game saves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bmp_reader.h"
#include "harness.h"

namespace {

const uint32_t white = 0xffffff, window_grey = 0x989898;  // white under the default window colour
const char* const block = "\xe2\x96\x88";                   // U+2588 FULL BLOCK

std::string game(const std::string& start)
{
    return ";mode320\n*define\ngame\n*start\nautoclick 1\nbg white, 1\n" + start + "\nend\n";
}

std::string shot(const char* name)
{
    return std::string("getscreenshot 640, 480\nsavescreenshot \"") + name + "\"\n";
}

TEST(Text, WindowGlyphAndShadowOnScreen)
{
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    g.write("0.u", game(std::string("^!s0") + block + block + "@\n" + shot("a.bmp") + "^" + block + "\\\n" +
                        shot("b.bmp") + "bg white, 1\n" + shot("c.bmp")));
    const GameRun r = g.run({});
    ASSERT_EQ(r.status, 0) << r.err;

    // Two blocks from the area's corner (21, 16), 15 px each, with their
    // shadow one pixel right and down; the window tints the rest.
    const Bmp a(g.read("mysav/a.bmp"));
    ASSERT_EQ(a.w, 640);
    EXPECT_EQ(a.at(22, 25), white);
    EXPECT_EQ(a.at(40, 25), white);
    EXPECT_EQ(a.at(50, 25), white);
    EXPECT_LT(a.at(21 + 30 + 1, 25) & 0xff, 0x20u) << "shadow";
    EXPECT_EQ(a.at(21 + 30 + 3, 25), window_grey);
    EXPECT_EQ(a.at(19, 25), window_grey);
    EXPECT_EQ(a.at(30, 13), window_grey);
    EXPECT_EQ(a.at(300, 300), window_grey);

    // After the page wait the window is empty but still shown.
    const Bmp b(g.read("mysav/b.bmp"));
    EXPECT_EQ(b.at(22, 25), window_grey);
    EXPECT_EQ(b.at(22, 60), window_grey);

    // A picture command closes the window.
    const Bmp c(g.read("mysav/c.bmp"));
    EXPECT_EQ(c.at(22, 25), white);
    EXPECT_EQ(c.at(300, 300), white);
}

TEST(Text, ClickingThroughPagesAtSpeed)
{
    // The default speed, 20 ms a character: every wait ends and the script
    // reaches its end.
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    g.write("0.u", game("say \"one\"\n^Hello@World\\\nsay \"two\"\n^Second page!w10 done.@\nsay \"three\""));
    const GameRun r = g.run({});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t one = r.out.find("\"one\""), two = r.out.find("\"two\""), three = r.out.find("\"three\"");
    ASSERT_NE(three, std::string::npos) << r.out;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
}

TEST(Text, TextInTheDefineSectionIsFatal)
{
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    g.write("0.u", ";mode320\n*define\n^Too early\ngame\n*start\nend\n");
    const GameRun r = g.run({});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("text cannot be displayed in define section."), std::string::npos) << r.err;
}

}  // namespace
