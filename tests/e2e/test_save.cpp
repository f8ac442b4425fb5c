// Saved games end to end: the real program saves in one run and loads in
// the next, and meets missing, newer and foreign files with its messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bmp_reader.h"
#include "harness.h"
#include "sound_test_support.h"

namespace {

// Looks at both channels alike. Each sample is widened to int before abs, since the magnitude of
// -32768 does not fit in 16 bits.
int loudest(const std::string& pcm)
{
    int p = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t v;
        memcpy(&v, pcm.data() + i, 2);
        p = std::max(p, std::abs(int(v)));
    }
    return p;
}

// The first run saves inside a subroutine called from a loop, with music,
// a half-transparent sprite and two backlog pages; the second loads it.
const char* const round_trip_script =
    ";mode320\n"
    "*define\n"
    "loadgosub *reloaded\n"
    "dim ?1[3]\n"
    "game\n"
    "*start\n"
    "savefileexist %50, 1\n"
    "if %50 == 1 goto *second\n"
    "mov %1, 42: mov $2, \"hello\": mov ?1[2], 99\n"
    "bg black, 0\n"
    "lsp 3, \":c;>40,40,#ff0000\", 10, 10, 128\n"
    "bgm \"m.wav\"\n"
    "autoclick 1\n"
    "textspeed 0\n"
    "^Page one.\\\n"
    "^Page two.\\\n"
    "for %3 = 1 to 3\n"
    "gosub *sub\n"
    "next\n"
    "say \"first run\", %3\n"
    "end\n"
    "*sub\n"
    "if %3 == 2 savegame 1\n"
    "return\n"
    "*second\n"
    "loadgame 1\n"
    "say \"not reached\"\n"
    "end\n"
    "*reloaded\n"
    "getlog $10, 1: getlog $11, 2\n"
    "say \"reloaded\", %1, $2, ?1[2], %3, $11, $10\n"
    "wait 1200\n"
    "getscreenshot 640, 480\n"
    "savescreenshot \"shot.bmp\"\n"
    "return\n";

}  // namespace

TEST(SavedGames, SavedInOneRunAndLoadedInTheNext)
{
    // Both runs share this folder. The script asks savefileexist which run it is in: without a
    // save it plays and saves, with one it jumps to *second and loads.
    GameFolder g;
    g.copyFont("default.ttf");
    g.write("m.wav", waveFile(0.5));
    g.write("0.u", round_trip_script);
    const GameRun first = g.run({});
    ASSERT_EQ(first.status, 0) << first.err;
    // The for loop leaves %3 one past its limit, so 4 is printed after passes 1 to 3.
    EXPECT_EQ(lines(first.out), std::vector<std::string>({"\"first run\", \"4\""}));
    ASSERT_TRUE(g.exists("mysav/save1.dat"));
    // The game also writes a second copy under mysav/sav, which does not exist here. The failure
    // is only noted and the run still ends with status 0.
    EXPECT_NE(first.err.find("can't open save file sav/save1.dat for writing (not an error)\n"), std::string::npos)
        << first.err;

    // Only this run is captured, and its script path never calls bgm, so any music in out.raw was
    // started by loading the save.
    const GameRun second =
        g.run({}, 20000, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", g.path() + "/out.raw"}});
    // The save was made inside *sub on the second pass, so the reloaded %3 is 2. After *reloaded
    // returns, the loop finishes and prints 4 again, and the line after loadgame is never reached.
    // getlog 1 fetches the newest page and 2 the one before, so printing $11 ahead of $10 gives
    // the pages in reading order.
    ASSERT_EQ(second.status, 0) << second.err;
    // The load subroutine runs first, then the loop goes on from the save.
    EXPECT_EQ(lines(second.out),
              std::vector<std::string>({"\"reloaded\", \"42\", \"hello\", \"99\", \"2\", \"Page one.\", \"Page two.\"",
                                        "\"first run\", \"4\""}));
    // The looping music plays again.
    EXPECT_GT(loudest(g.read("out.raw")), 4000);
    // The sprite is back at half opacity over the black background.
    const Bmp shot(g.read("mysav/shot.bmp"));
    ASSERT_EQ(shot.w, 640);
    EXPECT_EQ(shot.at(19, 19), 0x000000u);
    // Opacity 128 of 255 over black leaves about 128 of the red. The tolerance of 2 allows for
    // rounding in the blend, while green and blue must be exactly 0. The sprite starts at pixel
    // 20, so (19, 19) above is still background.
    const uint32_t c = shot.at(30, 30);
    EXPECT_NEAR(int(c >> 16), 128, 2) << std::hex << c;
    EXPECT_EQ(c & 0xffff, 0u);
}

TEST(SavedGames, BadSlotsAndFilesAreReported)
{
    GameFolder g;
    // With this folder present the second copy of the save can be written, unlike in the test
    // above.
    g.mkdir("mysav/sav");
    // A save starts with five bytes, "VLM" and two version numbers, here 2 and 7, one step past
    // the 2.6 that the message names. The zeros only give the file a body.
    g.write("mysav/save2.dat", std::string("VLM\x02\x07", 5) + std::string(64, '\0'));
    g.write("mysav/save3.dat", "this is no saved game");
    // The month read by savetime is reduced to a flag, %11, so the expected output does not depend
    // on the date. Before the save %2 stays 0. The three failed loads fall through to "still
    // here", but savegame -1 ends the run.
    g.write("0.u",
            "*define\ngame\n*start\n"
            "savefileexist %1, 1: savetime 1, %2, %3, %4, %5\n"
            "savegame 1\n"
            "savefileexist %6, 1: savetime 1, %7, %8, %9, %10\n"
            "if %7 >= 1 & %7 <= 12 mov %11, 1\n"
            "say %1, %2, %6, %11\n"
            "loadgame 5\nloadgame 2\nloadgame 3\n"
            "say \"still here\"\n"
            "savegame -1\n"
            "say \"not reached\"\n"
            "end\n");
    const GameRun r = g.run({});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(lines(r.out), std::vector<std::string>({"\"0\", \"0\", \"1\", \"1\"", "\"still here\""}));
    // The three messages are matched as one string, which also proves their order and that nothing
    // is printed between them.
    EXPECT_NE(r.err.find("can't open save file save5.dat\n"
                         "Save file is newer than 2.6, please use the latest Velmora.\n"
                         "Old Wendmark save files are not supported. Please use Wendmark to finish your game, or "
                         "start over.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("savegame: the specified number is less than 0."), std::string::npos) << r.err;
    // The copy without the header, beside the file.
    const std::string file = g.read("mysav/save1.dat");
    // The copy begins right after the five header bytes, so the rest must match byte for byte.
    EXPECT_EQ(g.read("mysav/sav/save1.dat"), file.substr(5));
    EXPECT_EQ(file.substr(file.size() - 3), "\"\"*");
}

TEST(SavedGames, TheDemoSavesAndLoadsAgain)
{
    GameFolder g;
    g.copyFont("default.ttf");
    for (const char* name : {"bgm.ogg", "chime.wav"}) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        g.write(name, bytes.str());
    }
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/demo/0.u", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Unattended and quick: no delays, clicks made by the engine, a short final wait.
    std::string script = text.str();
    // Changes only the first occurrence, and fails when the demo no longer holds the text, so an
    // edit to the demo cannot silently leave a delay or a choice in place.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = script.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        script.replace(at, from.size(), to);
    };
    replace("*define\n", "*define\ndefaultspeed 0, 0, 0\n");
    replace("*start\n", "*start\nautoclick 1\ntextspeed 0\n");
    replace("wait 4000", "wait 100");
    // The choice is replaced by its first answer, 0, which the script later prints as "chosen".
    replace("selnum %1, \"On to the rest of the demo\", \"Straight to the end\"", "mov %1, 0");
    g.write("0.u", script);
    const GameRun r = g.run({});
    ASSERT_EQ(r.status, 0) << r.err;
    // Lines starting with "waited" are left out so that the rest can be compared exactly.
    std::vector<std::string> says;
    for (const std::string& line : lines(r.out))
        if (line.rfind("\"waited\"", 0) != 0) says.push_back(line);
    // The "saved in slot 1" line comes twice because loading resumes at the save and runs the
    // lines after it again.
    EXPECT_EQ(says, std::vector<std::string>({"\"Velmora demo: the script runs\"", "\"chosen\", \"0\"", "\"saved in slot 1\"",
                                              "\"loading slot 1\"", "\"loaded: the game goes on from the save\"",
                                              "\"saved in slot 1\"", "\"the end\""}));
    EXPECT_TRUE(g.exists("mysav/save1.dat"));
}
