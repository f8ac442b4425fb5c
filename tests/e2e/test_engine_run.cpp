// The engine runs a script from its define section to its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "harness.h"

namespace {

const char* const steamless_start[] = {
    "Unable to initialize steam; cloud and achievements won't work",
    "Adding: .",
    "Adding: ..",
    "Unable to get steam's save path; falling back to relative save path.",
    "Adding: mysav/",
    "Adding: ./:../",
};

// The four bytes of v, lowest first: 0x1001 becomes 01 10 00 00. Callers cast negative values to
// uint32_t, so -20 is stored in two's complement.
std::string le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xff);
    return s;
}

// The sixteen settings fields in file order.
std::string envdata(int fullscreen, int volume_on, int speed, const std::string& font, int voice, int se, int music,
                    int kidoku, const std::string& savedir, int marker_pre, int marker, uint32_t flags)
{
    std::string s = le32(uint32_t(fullscreen)) + le32(uint32_t(volume_on)) + le32(uint32_t(speed)) + le32(0) + font;
    s += '\0';
    s += le32(0) + std::string(1, '\0') + le32(uint32_t(voice)) + le32(uint32_t(se)) + le32(uint32_t(music));
    s += le32(uint32_t(kidoku)) + le32(0) + savedir + std::string(1, '\0');
    // A marker_pre of 0 leaves the field out altogether instead of storing a zero, which makes the
    // file four bytes shorter. That is how the "marker without 1000" case below is built.
    if (marker_pre != 0) s += le32(uint32_t(marker_pre));
    return s + le32(uint32_t(marker)) + le32(flags);
}

// V sits in the lowest byte, so le32 writes the letters to the file in reading order.
const int velm = int('V' | 'E' << 8 | 'L' << 16 | 'M' << 24);

// The global variables from 200 to 4095, all 0 and "" but one.
std::string globalSav(int no, int value)
{
    std::string s;
    // Each variable takes five bytes, its number and then the terminator of an empty string, so
    // the 3896 variables make 19480 bytes.
    for (int i = 200; i < 4096; i++) s += le32(uint32_t(i == no ? value : 0)) + std::string(1, '\0');
    return s;
}

}  // namespace

TEST(EngineRun, MinimalGameRunsToItsEnd)
{
    GameFolder g;
    // After C++ unescaping the script holds one backslash in back\slash. The expected output holds
    // two, because say escapes it, and it also puts the number 42 in quotes.
    g.write("0.u", ";mode320\n*define\ngame\n*start\nsay \"hello\", 42\nsay \"back\\slash\", \"line\"\nend\n");
    GameRun r = g.run({});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"hello\", \"42\"\n\"back\\\\slash\", \"line\"\n");
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 7u) << r.err;
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(err[i], steamless_start[i]);
    // The dummy driver has no controller; SDL's reason follows.
    EXPECT_EQ(err[6].rfind("Couldn't initialize SDL gamecontroller: ", 0), 0u) << err[6];
    EXPECT_TRUE(g.exists("mysav/envdata"));
}

TEST(EngineRun, EndOfScriptQuitsAndWritesSettings)
{
    GameFolder g;
    g.write("0.u", "*define\ngame\n*start\nsay 1\n*more\nsay 2\n");
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"1\"\n\"2\"\n");  // labels fall through
    const auto err = lines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), " ***** End *****");
    // Defaults: sound on, speed 1, "Sans", full volumes, read-text mode on, the marker and the flags.
    EXPECT_EQ(g.read("mysav/envdata"), envdata(0, 1, 1, "Sans", 0, 0, 0, 1, "", 1000, velm, 0x1001));
    EXPECT_FALSE(g.exists("mysav/envdata.tmpfile"));
}

// Each case stores a settings file, runs a script that ends at once and compares the file written
// on exit. Speeds 7 and -1 come back as 1, while 0 and 2 survive; an empty font becomes "Sans". A
// wrong marker or a cut file brings back the flags 0x1001. The extreme volumes fit a field holding
// 100 minus the volume: 100 - INT32_MIN saturates at INT32_MAX, and 100 - INT32_MAX is INT32_MIN +
// 101.
TEST(EngineRun, SettingsFileIsReadBack)
{
    struct Case {
        const char* what;
        std::string stored, rewritten;
    } cases[] = {
        {"values kept", envdata(1, 0, 2, "Serif", 30, 100, 0, 0, "", 1000, velm, 0x1),
         envdata(0, 0, 2, "Serif", 30, 100, 0, 0, "", 1000, velm, 0x1)},
        {"marker without 1000", envdata(0, 1, 0, "F", 0, 0, 0, 1, "", 0, velm, 0x20),
         envdata(0, 1, 0, "F", 0, 0, 0, 1, "", 1000, velm, 0x20)},
        {"wrong marker, bad speed, empty font", envdata(0, 1, 7, "", -20, 0, 0, 1, "", 1000, 1234, 0x20),
         envdata(0, 1, 1, "Sans", -20, 0, 0, 1, "", 1000, velm, 0x1001)},
        {"volumes far out of range", envdata(0, 1, -1, "F", INT32_MIN, INT32_MAX, 0, 1, "", 1000, velm, 0x1001),
         envdata(0, 1, 1, "F", INT32_MIN + 101, INT32_MAX, 0, 1, "", 1000, velm, 0x1001)},
        {"cut after the first field", le32(1), envdata(0, 0, 0, "Sans", 0, 0, 0, 0, "", 1000, velm, 0x1001)},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's rewritten settings from reaching the next.
        GameFolder g;
        g.write("0.u", "*define\ngame\n*start\nend\n");
        g.write("mysav/envdata", c.stored);
        GameRun r = g.run({});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(g.read("mysav/envdata"), c.rewritten) << c.what;
    }
}

TEST(EngineRun, GameResetAndDefinereset)
{
    GameFolder g;
    // The timer ends this script, as it keeps running across both resets. In the first pass %5 is
    // below 4000, so the script waits 4100 ms, sets %300 to 99 and starts over from the define
    // section. In the second pass %5 is past 4000 and end is reached. The 99 never shows, because
    // the file still holds 7.
    g.write("0.u",
            "*define\nglobalon\nsay \"define\", %300, %10\nmov %10, 5\ngame\n"
            "*start\ninc %10\ninc %300\nsay \"start\", %10, %300\n"
            "if %300 == 8 reset\n"
            "gettimer %5\nif %5 < 4000 wait 4100 : mov %300, 99 : definereset\n"
            "end\n");
    g.write("mysav/global.sav", globalSav(300, 7));
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    // game clears %10 (below the border) but keeps %300; reset keeps the
    // globals in memory; definereset reads them from the file again.
    const std::string pass =
        "Read global variables file\n\"define\", \"7\", \"0\"\n\"start\", \"1\", \"8\"\n\"start\", \"1\", \"9\"\n";
    EXPECT_EQ(r.out, pass + pass);
    // The second pass counts from 7 to 8 and, after reset, to 9, which is saved at the end. %10
    // lies below 200 and so has no place in the file.
    EXPECT_EQ(g.read("mysav/global.sav"), globalSav(300, 9));
}

TEST(EngineRun, UnknownCommandsAreSkipped)
{
    GameFolder g;
    g.write("0.u",
            "*define\ngame\n*start\nfoo 1, \"two\"\nsay \"a\"\nsay \"b\"\n"
            "v\nv12\nsay \"c\"\nend\n");
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"a\"\n\"b\"\n\"c\"\n");
    EXPECT_NE(r.err.find("Error at line 4: unknown command [foo]\n(*start line 1)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unknown command [v]\n"), std::string::npos) << r.err;
    // With digits attached, v12 is a command that looks for wav/12, so it fails over the missing
    // file and not as an unknown command like the bare v.
    EXPECT_NE(r.err.find("Error at line 8: wav/12 not found\n"), std::string::npos) << r.err;
}

// Broken bytes are reported and passed over. "-d" arms the run loop's guard,
// so a loop that makes no progress ends the run instead of hanging it.
TEST(EngineRun, BrokenBytesNeverStopTheScript)
{
    // The first three strings need an explicit length, or they would stop at the embedded NUL.
    // Each length also counts the literal's own terminator, so another NUL follows the last line
    // feed. In the last case the literal is split after \xDA because the digit 1 would otherwise
    // join the hex escape.
    const std::string cases[] = {
        std::string("say \"a\0b\"\nsay \"after\"\nend\n", 27),
        std::string("pr\0int 1\nsay \"after\"\nend\n", 26),
        std::string("^a\0b^\nsay \"after\"\nend\n", 23),
        "say \"after\"\n\xE3",  // a lead byte at the very end, with no line feed
        "say \"after\"\n\xC3",
        "say \"after\"\n\xE3\x81",
        "say \"after\"\nrsp 2, \xDA" "1\nrsp 2, \xDA" "1\n",  // skipping after a multibyte character takes the line feed
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        GameFolder g;
        g.copyFont("default.ttf");
        g.write("0.u", ";mode320\n*define\ngame\n*start\nautoclick 1\n" + body);
        GameRun r = g.run({"-d"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Likely infinite loop"), std::string::npos) << r.err;
        // In the first three cases this shows that the script got past the broken line. In the
        // others "after" is printed before the broken bytes, so there the status and the guard
        // check above carry the test.
        EXPECT_NE(r.out.find("\"after\"\n"), std::string::npos);
    }
}

TEST(EngineRun, TextInTheDefineSectionIsFatal)
{
    GameFolder g;
    g.write("0.u", "*define\n^Hello@\ngame\n*start\nend\n");
    GameRun r = g.run({});
    // A fatal script error exits with 255, which cannot be confused with the harness's own 250 and
    // 251.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error at line 2: text cannot be displayed in define section.\n"), std::string::npos)
        << r.err;
}

TEST(EngineRun, DebugTraceForcedCommandAndLoopGuard)
{
    GameFolder g;
    g.write("0.u", "*define\ngame\n*start\n_say \"x\"\n*loop\ngoto *loop\n");
    GameRun r = g.run({"-d"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("*****  executeLabel start:1/2:0:0 [_say] *****\n"
                         "** executing builtin command 'say' **\n\"x\"\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Likely infinite loop detected."), std::string::npos) << r.err;
    // One trace line per step: the guard fires on the 33rd step at the same place.
    size_t loop_lines = 0;
    for (const auto& l : lines(r.out))
        if (l == "*****  executeLabel loop:1/3:0:0 [goto] *****") loop_lines++;
    EXPECT_EQ(loop_lines, 32u) << r.out;

    // Without -d there is no guard; a wait lets the test stop such a script.
    GameRun quiet = g.run({}, 1500);
    // The same endless loop now runs until the harness kills it at 1500 ms, which shows that the
    // guard depends on -d.
    EXPECT_TRUE(quiet.timed_out);
}

TEST(EngineRun, AudioFailureIsReportedAndTheGameGoesOn)
{
    GameFolder g;
    g.write("0.u", "*define\ngame\n*start\nsay \"on\"\nend\n");
    // These variables override the harness's dummy audio driver. SDL's disk driver writes sound to
    // a file, and the folder named here does not exist, so opening the device fails.
    GameRun r = g.run({}, 20000, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/nonexistent/dir/audio.raw"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"on\"\n");
    EXPECT_NE(r.err.find("Couldn't open audio device!\n  reason: ["), std::string::npos) << r.err;
}

TEST(EngineRun, WaitsAndTimers)
{
    GameFolder g;
    // The timer already stands at 200 or more when waittimer 50 runs, so that wait must return at
    // once, as must the negative wait and delay. The real waits add up to about 600 ms, far below
    // the 5000 ms limit checked at the end.
    g.write("0.u",
            "*define\ngame\n*start\nresettimer\nwait 300\ngettimer %1\nif %1 >= 300 say \"waited\"\n"
            "resettimer\nwaittimer 200\ngettimer %2\nif %2 >= 200 say \"timer\"\n"
            "waittimer 50\nwait -5\ndelay 100\ndelay -1\nsay \"past\"\n"
            "trap \"nolabel\"\ntrap *x\nisskip %3\nisfull %4\nsay %3, %4\nend\n");
    const auto start = std::chrono::steady_clock::now();
    GameRun r = g.run({});
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    // Five lines mean that only one of the two trap commands prints a message to standard output.
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(out[0], "\"waited\"");
    EXPECT_EQ(out[1], "\"timer\"");
    EXPECT_EQ(out[2], "\"past\"");
    EXPECT_EQ(out[3].rfind("trap: [", 0), 0u) << out[3];
    EXPECT_NE(out[3].find("] is not supported"), std::string::npos) << out[3];
    EXPECT_EQ(out[4], "\"0\", \"0\"");
    EXPECT_LT(ms, 5000);  // a time already passed does not turn into a huge wait
}

TEST(EngineRun, TerminationSignalIsACloseRequest)
{
    GameFolder g;
    g.write("0.u", "*define\ngame\n*start\nsay \"waiting\"\nwait 20000\nend\n");
    // The test forks for itself because GameFolder::run blocks until the program has ended and
    // gives no process id to signal. The output file lies beside the folder, so it has to be
    // removed separately.
    const std::string out_path = g.path() + ".out";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(g.path().c_str()) != 0) _exit(250);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(250);
        execl(VELMORA_BIN, VELMORA_BIN, (char*)nullptr);
        _exit(251);
    }
    // Wait until the script runs: SDL, which turns the signal into a close request, is up by then.
    auto said = [&] {
        std::ifstream f(out_path);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return text.find("\"waiting\"") != std::string::npos;
    };
    // Polls for up to about 10 seconds. It relies on the program flushing what say prints, since
    // output to a file is otherwise held back until the buffer fills.
    for (int i = 0; i < 1000 && !said(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    int status = 0;
    // The program gets about 5 seconds to leave, well short of the script's 20-second wait, so a
    // timely exit comes from the signal and not from the script ending.
    for (int i = 0; i < 500; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 499) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "no exit after SIGTERM";
        }
    }
    std::remove(out_path.c_str());
    // A process killed by SIGTERM's default action would fail here. A normal exit with status 0
    // and saved settings shows that the program shut down in its usual way.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(g.exists("mysav/envdata"));
}
