// The extension text and font commands in the real program: a named
// window, measures, a centred line, a ligature and the refusals, read back
// by say and standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "font.h"
#include "harness.h"

TEST(TextExtensionRun, WindowMeasuresAndCentring)
{
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    g.copyFont("face2.ttf", "opentype/ipafont-gothic/ipag.ttf");
    g.write("0.u",
            "*define\ngame\n*start\n"
            "h_defwindow \"main\", 100, 50, 300, 400, 20, 0, 4, 0, 0, 0, \"#202020\", 0, 0, 639, 479\n"
            "h_usewindow \"main\"\n"
            "gettextextent %0, \"^abc\"\nh_textextent %1, \"abc\", 10, 30, 2\n"
            "gettextheight %2, \"one\", \"two\"\n"
            "h_fontstyle \"b\"\ngettextextent %3, \"\xe3\x81\x82\"\nh_fontstyle \"\"\n"
            "h_centreline \"abcd\"\ngetcursorpos %4, %5\n"
            "say %0, %1, %2, %3, %4, %5\n"
            "h_speedpercent 0\nh_speedpercent 50\nh_rendering \"odd\", \"integer\"\nh_ligate \"<<\", 171\n"
            "^<<\ngettext $0\nsay $0\nend\n");
    const GameRun r = g.run({});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;

    FontInitialise();
    Font mono("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", nullptr);
    Font gothic("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", nullptr);
    mono.set_size(20);
    const float a20 = mono.advance('a');
    const int skip20 = mono.lineskip();
    mono.set_size(30);
    const float a30 = mono.advance('a');
    gothic.set_size(20);
    const float kana = gothic.advance(0x3042);
    // The pen centres the text on the 1280 px screen; the cursor position is halved.
    const int x = int(std::floor((1280 * 0.5 - 4 * a20 * 0.5) * 0.5));
    const auto n = [](double v) { return "\"" + std::to_string(int(std::ceil(v))) + "\""; };
    const std::string want = n(3 * a20) + ", " + n(3 * (a30 + 2)) + ", " + n(2 * skip20 + 4) + ", " + n(kana) +
                             ", " + n(x) + ", \"25\"\n";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out << r.err;
    // The ligature is recorded as typed.
    EXPECT_NE(r.out.find("\"<<\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Warning: h_speedpercent 0: the percentage must be above 0; it stays 100\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Unknown hinting mode `odd'\n"), std::string::npos) << r.err;
}
