// Story text shown by the real program and read back through the text
// queries, with DejaVu Sans Mono as the face.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font.h"
#include "harness.h"

namespace {

const char* const mono_face = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct MonoMetrics {
    float advance = 0;
    int lineskip = 0;
};

// The face's advance and line skip at a size, as the engine lays text out.
MonoMetrics monoAt(int size)
{
    FontInitialise();
    Font f(mono_face, nullptr);
    f.set_size(size);
    MonoMetrics m;
    m.advance = f.advance('H');
    m.lineskip = f.lineskip();
    return m;
}

// The program's say lines.
std::vector<std::string> sayLines(const std::string& out)
{
    std::vector<std::string> said;
    for (const std::string& l : lines(out))
        if (!l.empty() && l[0] == '"') said.push_back(l);
    return said;
}

std::string quoted(const std::vector<std::string>& values)
{
    std::string s;
    for (const std::string& v : values) s += (s.empty() ? "\"" : ", \"") + v + "\"";
    return s;
}

}  // namespace

TEST(TextCommandsRun, StoryTextIsReadBack)
{
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    // A 26 px face with no pitches in a window at (16, 32), text without delay.
    g.write("0.u",
            "*define\npretextgosub *pre\ngame\n"
            "*pre\ngettag $5, $6\nreturn\n"
            "*start\nsetwindow 8,16,20,23,13,13,0,0,0,0,0,\"#404040\",0,0,639,479\n"
            "^Hello/\ngetcursorpos %0, %1\nsay %0, %1\n"
            "^World\ngettext $0\ngetcursorpos %0, %1\nsay $0, %0, %1\n"
            "textclear\n^Page two/\n"
            "checkpage %2, 1\ngetlog $1, 1\ngetlog $3, 2\ncheckpage %4, 2\nsay %2, $1, $3, %4\n"
            "puttext \"^Put\"\ngettext $0\nsay $0\n"
            "textclear\n[Alice/voice01]^Hello again/\ngettext $0\nsay $5, $6, $0\n"
            // Without a marker the rest of the line is text too, not a command word.
            "textclear\n[Bob/voice02]Hi/\ngettext $0\nsay $5, $6, $0\n"
            "end\n");
    const GameRun r = g.run({});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;

    const MonoMetrics m = monoAt(26);
    const int x_after_hello = int(std::floor((16 + 5 * m.advance) * 0.5));
    const std::vector<std::string> want = {
        quoted({std::to_string(x_after_hello), "16"}),
        // The line end moved the pen to the next line.
        quoted({"HelloWorld", "8", std::to_string((32 + m.lineskip) / 2)}),
        // One page turned: one page back is the first page, two are not there.
        quoted({"1", "HelloWorld\\n", "", "0"}),
        quoted({"Page twoPut"}),
        // The speaker tag is read and the text shown starts after it.
        quoted({"Alice", "voice01", "Hello again"}),
        quoted({"Bob", "voice02", "Hi"}),
    };
    EXPECT_EQ(sayLines(r.out), want) << r.out << r.err;
}

TEST(TextCommandsRun, PuttextWaitsAndGoesOn)
{
    GameFolder g;
    g.copyFont("default.ttf", "truetype/dejavu/DejaVuSansMono.ttf");
    // Characters drawn with a delay and a click wait that autoclick ends:
    // the command runs again after each wait and goes on where it stopped.
    g.write("0.u",
            "*define\ngame\n*start\nsetwindow 8,16,20,23,13,13,0,0,0,0,0,\"#404040\",0,0,639,479\n"
            "autoclick 1\ntextspeed 1\nputtext \"^Sl@ow\"\ngettext $0\nsay $0\n"
            "puttext \"\"\nputtext \"^\"\ngettext $0\nsay $0\nsay \"after\"\nend\n");
    const GameRun r = g.run({});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sayLines(r.out), (std::vector<std::string>{"\"Slow\"", "\"Slow\"", "\"after\""})) << r.out << r.err;
}
