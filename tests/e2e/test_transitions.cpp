// Transitions in the real program: every effect ends on exactly the new
// picture, and transitions, quakes, the blank pause and the window's own
// effect take their time (measured by the game's own timer, as ranges).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_reader.h"
#include "harness.h"

namespace {

const char* const header = ";mode320\n*define\n";

// The numbers a game printed with say, in order.
std::vector<int> saidNumbers(const std::string& out)
{
    std::vector<int> v;
    for (const std::string& l : lines(out))
        if (l.size() > 2 && l[0] == '"') v.push_back(std::stoi(l.substr(1)));
    return v;
}

}  // namespace

TEST(Transitions, EveryEffectEndsOnTheNewPicture)
{
    // Each step changes the background (or a standing picture) through one
    // effect and saves a screenshot; the colours alternate.
    const char* const effects[] = {
        "2, 60",  "3, 60",  "4, 60",  "5, 60",  "6, 60",  "7, 60",  "8, 60",
        "9, 60",  "10, 60", "11, 60", "12, 60", "13, 60", "14, 60", "16, 60",
        "17, 60", "15, 60, \":c;>16,16,#808080\"", "18, 60, \":c;>16,16,#808080\"", "18, 60",
        "25, 60", "99, 60, \"cascade.dll/ri\"", "99, 60, \"cascade.dll/ux\"", "99, 60, \"whirl.dll/r\"",
        "99, 60, \"trvswave.dll\"", "99, 60, \"breakup.dll\"", "99, 60, \"breakup.dll/llp\"",
        "99, 60, \"unknown.dll\"", "99, 60", "2, 0", "10, -3",
    };
    std::string script = std::string(header) + "game\n*start\nbg \"#0000ff\", 1\n";
    int n = 0;
    for (const char* e : effects) {
        script += std::string("bg \"") + (n % 2 ? "#0000ff" : "#ff0000") + "\", " + e + "\n";
        script += "getscreenshot 640, 480\nsavescreenshot \"s" + std::to_string(n++) + ".bmp\"\n";
    }
    // A standing picture through a shutter, a quake that leaves the screen as it was.
    script += "ld c, \":c;>200,200,#00ff00\", 2, 120\nquake 3, 60\nquakex 3, 60\nquakey 3, 60\n"
              "getscreenshot 640, 480\nsavescreenshot \"last.bmp\"\nend\n";
    GameFolder g;
    g.write("0.u", script);
    GameRun r = g.run({}, 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < n; i++) {
        Bmp b(g.read("mysav/s" + std::to_string(i) + ".bmp"));
        ASSERT_EQ(b.w, 640) << effects[i];
        const uint32_t want = i % 2 ? 0x0000ff : 0xff0000;
        for (int y : {0, 1, 239, 240, 478, 479})
            for (int x : {0, 1, 15, 16, 319, 320, 638, 639}) ASSERT_EQ(b.at(x, y), want) << effects[i] << " " << x << "," << y;
    }
    Bmp b(g.read("mysav/last.bmp"));
    ASSERT_EQ(b.w, 640);
    EXPECT_EQ(b.at(320, 470), 0x00ff00u);
    EXPECT_EQ(b.at(0, 0), (n - 1) % 2 ? 0x0000ffu : 0xff0000u);
    // The messages for effects the engine does not draw, once each.
    const std::string notDrawn = "is not implemented. Crossfade is substituted for that.\n";
    EXPECT_NE(r.out.find("effect No. 25 " + notDrawn), std::string::npos);
    EXPECT_NE(r.out.find("Effect 99, DLL emulation not found: unknown.dll\neffect No. 99 " + notDrawn),
              std::string::npos);
    EXPECT_NE(r.out.find("effect No. 99, but no DLL name supplied.\neffect No. 99 " + notDrawn), std::string::npos);
    EXPECT_EQ(r.out.find("effect No. 25 " + notDrawn), r.out.rfind("effect No. 25 " + notDrawn));
}

TEST(Transitions, DurationsPausesAndTheWindowEffect)
{
    GameFolder g;
    g.copyFont("default.ttf");
    g.write("0.u", std::string(header) +
                       "effectblank 250\nwindoweffect 10, 300\ngame\n*start\n"
                       "resettimer\nbg \"#ff0000\", 10, 300\ngettimer %1\nsay %1\n"    // fade and blank pause
                       "resettimer\nbg \"#00ff00\", 1\ngettimer %1\nsay %1\n"         // instant: no pause
                       "resettimer\nquake 5, 10\ngettimer %1\nsay %1\n"              // 20 ms and a pause
                       "resettimer\n^Hello\ngettimer %1\nsay %1\n"                     // the window opens
                       "resettimer\nbg black, 1\ngettimer %1\nsay %1\n"                // and closes
                       "end\n");
    GameRun r = g.run({}, 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> ms = saidNumbers(r.out);
    ASSERT_EQ(ms.size(), 5u) << r.out;
    EXPECT_GE(ms[0], 300 + 250);
    EXPECT_LT(ms[0], 5000);
    EXPECT_LT(ms[1], 250);
    EXPECT_GE(ms[2], 20 + 250);
    EXPECT_LT(ms[2], 5000);
    EXPECT_GE(ms[3], 300);
    EXPECT_LT(ms[3], 5000);
    EXPECT_GE(ms[4], 300);
    EXPECT_LT(ms[4], 5000);
}
