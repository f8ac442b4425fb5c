// The registry and plug-in emulation files, addresses, achievements and the
// other small system commands, run in an engine without a window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "archive_writer.h"
#include "engine_fixture.h"
#include "steam.h"

namespace {

// A game whose script is the define section "define" (may be empty), then
// "*start" and body, ended by a click wait so that the run stops there.
struct Game : EngineFixture {
    explicit Game(const std::string& body, const std::string& define = "", int parts = 0,
                  const std::function<void(TempDir&)>& files = nullptr)
        : EngineFixture("*define\n" + define + "game\n*start\n" + body + "\nclick\n", parts, nullptr, files)
    {
    }
    int start() { return run("define"); }  // the define section goes on into *start
};

}  // namespace

TEST(Registry, LooksUpTheQuotedKeyFromItsSectionOn)
{
    // Longer than 65536 bytes, so a line buffer of 64 KiB would cut it.
    const std::string long_value(70000, 'v');
    // The section line must match to its end: with CR LF the CR spoils the match and the key is
    // not found, while the plug-in file tested further down accepts such a line. Once the section
    // is found, the following sections are searched as well.
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        std::string value;  // what $0 holds afterwards; "kept" when it keeps its value
        bool found;
    } cases[] = {
        {"plain", "[Game]\n\"Path\"=\"D:\\data\"\n", "Game", "Path", "D:\\data", true},
        {"blanks outside the quotes", "[Game]\n  \"Path\" = \"x y\" ; note\n", "Game", "Path", "x y", true},
        {"CR LF section line", "[Game]\r\n\"Path\"=\"D:\\data\"\r\n", "Game", "Path", "kept", false},
        {"value to the line end keeps the CR", "[Game]\n\"Path\"=\"abc\r\n", "Game", "Path", "abc\r", true},
        {"search runs into later sections", "[Game]\n\"A\"=\"1\"\n[Other]\n\"Path\"=\"there\"\n", "Game", "Path",
         "there", true},
        {"entries before the section are not read", "\"Path\"=\"early\"\n[Game]\n\"Path\"=\"late\"\n", "Game",
         "Path", "late", true},
        {"a key without a value is passed over", "[Game]\n\"Path\" missing\n\"Path\"=\"second\"\n", "Game", "Path",
         "second", true},
        {"keys compare byte for byte", "[Game]\n\"path\"=\"lower\"\n", "Game", "Path", "kept", false},
        {"missing key", "[Game]\n\"Other\"=\"1\"\n", "Game", "Path", "kept", false},
        {"missing section", "[Else]\n\"Path\"=\"1\"\n", "Game", "Path", "kept", false},
        {"no line feed at the end", "[Game]\n\"Path\"=\"last\"", "Game", "Path", "last", true},
        {"a long line is read whole", "[Game]\n\"Path\"=\"" + long_value + "\"\n", "Game", "Path", long_value, true},
    };
    for (const Case& c : cases) {
        // $0 is set first, so a failed lookup can be told from one that stored an empty string.
        Game g(std::string("mov $0,\"kept\"\ngetreg $0,\"") + c.section + "\",\"" + c.key + "\"");
        ASSERT_TRUE(g.loaded);
        // Written after the engine is loaded but before the script runs, since the file is read
        // when getreg asks for it.
        g.dir.write("reg.txt", c.file);
        g.e->registry_file = g.dir.at("reg.txt");
        g.start();
        EXPECT_EQ(g.str(0), c.value) << c.name;
        // A failed lookup only reports the section and key joined by a backslash, and $0 keeps its
        // value.
        EXPECT_EQ(g.err, c.found ? "" : std::string("Registry key ") + c.section + "\\" + c.key + " not found.\n")
            << c.name;
    }
}

TEST(Registry, FileIsLookedForInTheFirstGameFolderAndReportedWhenMissing)
{
    Game g("getreg $0,\"Game\",\"Path\"\ngetreg $1,\"Game\",\"Path\"");
    ASSERT_TRUE(g.loaded);
    g.dir.write("velmora-test-registry.txt", "[Game]\n\"Path\"=\"found\"\n");
    g.e->registry_file = "velmora-test-registry.txt";  // not in the working folder
    // Both getreg commands must find the file. $1 is not compared, but a failed second lookup
    // would leave a message in err.
    g.start();
    EXPECT_EQ(g.str(0), "found");
    EXPECT_EQ(g.err, "");

    Game missing("mov $0,\"kept\"\ngetreg $0,\"Game\",\"Path\"");
    missing.e->registry_file = "velmora-no-such-registry.txt";
    missing.start();
    EXPECT_EQ(missing.str(0), "kept");
    // A missing file gives this message alone, without a second one about the key.
    EXPECT_EQ(missing.err, "Cannot open file [velmora-no-such-registry.txt]\n");
}

TEST(Plugins, SectionGivesTheStringAndNumberThatGetretReads)
{
    struct Case {
        const char* name;
        const char* file;
        const char* str;
        // Numbers beyond int stop at its limits: 99999999999 becomes 2147483647. The lowest int is
        // written as -2147483647 - 1 because 2147483648 itself does not fit in an int.
        int ret;
        const char* err;
    } cases[] = {
        {"quoted string, blanks around =", "[save]\nstr=\"abc\"\nret = 5\n", "abc", 5, ""},
        {"section line with blanks and CR", "  [save] \r\n\tstr = plain \r\nret=-7\r\n", "plain", -7, ""},
        {"next section ends it", "[save]\nstr=\"a\"\n[load]\nstr=\"b\"\nret=9\n", "a", 0, ""},
        {"indented next section ends it", "[save]\nret=1\n  [load]\nret=9\n", "", 1, ""},
        {"later lines overwrite, = in a value", "[save]\nstr=x\nstr=\"a=b\"\nret=1\nret=2\n", "a=b", 2, ""},
        {"lines without = and other keys", "[save]\njust text\nother=3\nret=4\n", "", 4, ""},
        {"a quote only at one end", "[save]\nstr=\"open\n", "open", 0, ""},
        {"ret not a number", "[save]\nret=many\n", "", 0, ""},
        {"ret beyond the integers", "[save]\nret=99999999999\n", "", 2147483647, ""},
        {"ret below the integers", "[save]\nret=-99999999999\n", "", -2147483647 - 1, ""},
        {"found section resets both", "[save]\n", "", 0, ""},
        {"missing section keeps both", "[load]\nstr=x\nret=3\n", "old", 77, "The DLL is not found in %s.\n"},
    };
    for (const Case& c : cases) {
        // Only the part before the slash names the section, so this call reads [save]. getret then
        // takes the string for a $ target and the number for a % target.
        Game g("exec_dll \"save/slot 3\"\ngetret $0\ngetret %0");
        ASSERT_TRUE(g.loaded);
        g.dir.write("dll.txt", c.file);
        g.e->dll_file = g.dir.at("dll.txt");
        // These starting values separate two results: a section that is found resets them to ""
        // and 0 even when it has no entries, while a missing one leaves "old" and 77.
        g.e->getret_str = "old";
        g.e->getret_int = 77;
        g.start();
        EXPECT_EQ(g.str(0), c.str) << c.name;
        EXPECT_EQ(g.num(0), c.ret) << c.name;
        CBString err;
        // Only the last case has a %s to fill with the file name. The other texts are empty and
        // ignore the argument.
        err.format(c.err, g.e->dll_file.c_str());
        EXPECT_EQ(g.err, std::string(err)) << c.name;
    }
}

TEST(Plugins, GetretFillsArrayElementsAndMissingFilesAreReported)
{
    Game g("exec_dll \"calc\"\ngetret ?0[2]\nexec_dll \"calc\"", "dim ?0[3]\n");
    ASSERT_TRUE(g.loaded);
    g.dir.write("velmora-test-dll.txt", "[calc]\nret=12\n");
    g.e->dll_file = "velmora-test-dll.txt";
    g.start();
    // getoffs takes a pointer to the indices and their number, here one for a one-dimensional
    // array.
    int index = 2;
    EXPECT_EQ(*g.e->script_h.array_variables.at(0).getoffs(&index, 1), 12);
    EXPECT_EQ(g.err, "");

    g.e->dll_file = "velmora-no-such-dll.txt";
    g.e->getret_int = 5;
    // Starting at the label leaves out the define section, so the array is not declared a second
    // time.
    g.run("start");
    EXPECT_EQ(g.e->getret_int, 5);
    // The script calls exec_dll twice, so the message is searched for in err instead of being
    // compared with the whole text.
    EXPECT_NE(g.err.find("Cannot open file [velmora-no-such-dll.txt]\n"), std::string::npos) << g.err;
}

TEST(SystemCommands, SplitCutsAtEveryDelimiter)
{
    // Targets beyond the last piece are cleared, not left alone: "a;b" cut at ";" has two pieces,
    // so $2 becomes "". Number targets read the leading digits, so -12x gives -12, and stop at the
    // limits of int.
    struct Case {
        const char* args;
        std::vector<std::string> strings;  // $0, $1, $2
        int number;                        // %0, the last target
    } cases[] = {
        {"\"a,,b\",\",\",$0,$1,$2,%0", {"a", "", "b"}, 0},
        {"\"1,2,3,42\",\",\",$0,$1,$2,%0", {"1", "2", "3"}, 42},
        {"\",x,\",\",\",$0,$1,$2,%0", {"", "x", ""}, 0},
        {"\"a;b\",\";.\",$0,$1,$2,%0", {"a", "b", ""}, 0},  // the delimiter's first character only
        {"\"abc\",\"\",$0,$1,$2,%0", {"a", "b", "c"}, 0},   // an empty delimiter cuts bytes
        {"\"7\",\",\",%0", {"", "", ""}, 7},
        {"\"\",\",\",$0,$1,$2,%0", {"", "", ""}, 0},
        {"\"-12x,99999999999\",\",\",%1,%0", {"", "", ""}, 2147483647},
    };
    for (const Case& c : cases) {
        // The old values show that split itself wrote each "" and 0.
        Game g(std::string("mov $0,\"old\":mov $1,\"old\":mov $2,\"old\":mov %0,5\nsplit ") + c.args);
        ASSERT_TRUE(g.loaded);
        g.start();
        // Cases that do not name $0 leave the strings at "old". Their string columns only fill the
        // table and are not compared.
        const bool strings = std::string(c.args).find("$0") != std::string::npos;
        for (int i = 0; i < 3 && strings; i++) EXPECT_EQ(g.str(i), c.strings[size_t(i)]) << c.args << " $" << i;
        EXPECT_EQ(g.num(0), c.number) << c.args;
        EXPECT_EQ(g.err, "") << c.args;
    }
    // splitstring has to cut and convert in the same way as split.
    Game g("splitstring \"-12x,3\",\",\",%1,%2");
    g.start();
    EXPECT_EQ(g.num(1), -12);
    EXPECT_EQ(g.num(2), 3);
}

TEST(SystemCommands, SplitInCp932StepsByCharacters)
{
    // 0x83 0x5c is one character whose trail byte is a backslash.
    Game g("split \"\x83\x5c\\x\",\"\\\",$0,$1", "", engine_cp932);
    ASSERT_TRUE(g.loaded);
    g.start();
    // Cutting byte by byte would take the trail byte 0x5c for the delimiter and leave only 0x83 in
    // $0.
    EXPECT_EQ(g.str(0), "\x83\x5c");
    EXPECT_EQ(g.str(1), "x");
}

TEST(SystemCommands, RandomNumbersStayInTheirRanges)
{
    // Every draw counts in ?0 (ranges 0..5) or ?1 (-3..3 shifted by 3); an
    // index outside the array ends the script with an error.
    Game g("for %1 = 1 to 600\nrnd %0,6\ninc ?0[%0]\nrnd2 %0,-3,3\ninc ?1[%0 + 3]\nnext\n"
           "rnd %2,1\nrnd %3,0\nrnd2 %4,5,5",
           "dim ?0[5]\ndim ?1[6]\n");
    ASSERT_TRUE(g.loaded);
    // The run has to get as far as the closing click. A draw outside its range would index past an
    // array and end the script earlier.
    EXPECT_EQ(g.start(), -1000) << g.err;
    for (int a = 0; a < 2; a++) {
        int total = 0;
        // dim gives the highest index, not the count: ?0[5] has six elements and ?1[6] has seven.
        for (int i = 0; i < (a ? 7 : 6); i++) {
            const int n = *g.e->script_h.array_variables.at(a).getoffs(&i, 1);
            // The limit of 30 lies so far below the expected counts that chance alone will hardly
            // ever fail the test, while a value that is never or rarely drawn does.
            EXPECT_GT(n, 30) << "?" << a << "[" << i << "]";  // about 100 or 86 each
            total += n;
        }
        EXPECT_EQ(total, 600);
    }
    // A range of 1 leaves only 0, and a range of 0 must give 0 as well instead of dividing by
    // zero. With equal bounds rnd2 returns that bound.
    EXPECT_EQ(g.num(2), 0);
    EXPECT_EQ(g.num(3), 0);
    EXPECT_EQ(g.num(4), 5);
}

TEST(SystemCommands, TablegotoJumpsToTheNthLabel)
{
    // tablegoto counts labels from 0 and tablegoto1 from 1. An index outside the list, negative
    // ones included, is no error: the script goes on with the next command, which says "none". The
    // debug form also reports its choice, but stays silent when it has no labels at all.
    struct Case {
        const char* command;
        const char* said;
        const char* err;
    } cases[] = {
        {"tablegoto 1,*a,*b,*c", "\"b\"\n", ""},
        {"tablegoto1 2,*a,*b,*c", "\"b\"\n", ""},
        {"tablegoto 0,*a", "\"a\"\n", ""},
        {"tablegoto 5,*a", "\"none\"\n", ""},
        {"tablegoto -1,*a,*b", "\"none\"\n", ""},
        {"tablegoto1 0,*a,*b", "\"none\"\n", ""},
        {"mov %0,2:tablegoto %0,*a,*b,*c", "\"c\"\n", ""},
        {"debugtablegoto 2,*a,*b,*c", "\"c\"\n", "tablegoto 2 -> c\n"},
        {"debugtablegoto 3,*a,*b,*c", "\"none\"\n", "tablegoto 3 -> FAIL\n"},
        {"debugtablegoto 0", "\"none\"\n", ""},
    };
    for (const Case& c : cases) {
        // Each label ends in its own click, so a jump prints exactly one word and does not run on
        // into the label after it.
        EngineFixture g(std::string("*define\ngame\n*start\n") + c.command +
                        "\nsay \"none\"\nclick\n*a\nsay \"a\"\nclick\n*b\nsay \"b\"\nclick\n*c\nsay \"c\"\nclick\n");
        ASSERT_TRUE(g.loaded);
        g.run("start");
        EXPECT_EQ(g.out, c.said) << c.command;
        EXPECT_EQ(g.err, c.err) << c.command;
    }
}

TEST(SystemCommands, JumpfSkipsToTheNextTildeSeparator)
{
    // Each case except the first puts a "~" that is not a separator before the real one. Landing
    // on it would run the say command and print "skipped".
    struct Case {
        const char* name;
        std::string skipped;  // lines between jumpf and the "~" that must not run
        int parts;
    } cases[] = {
        {"plain", "say \"skipped\"\n", 0},
        {"a tag in modern text", "^~b~bold~i~^\nsay \"skipped\"\n", 0},
        {"a quoted tilde", "mov $0,\"a~b\"\nsay \"skipped\"\n", 0},
        {"a comment", "; a ~ here\nsay \"skipped\"\n", 0},
        {"a CP932 trail byte 0x7e", "\x81\x7e\x81\x7e\nsay \"skipped\"\n", engine_cp932},
        {"old text with a tilde", "\xe3\x81\x82~\xe3\x81\x84\nsay \"skipped\"\n", 0},
    };
    for (const Case& c : cases) {
        EngineFixture g("*define\ngame\n*start\nsay \"before\"\njumpf\n" + c.skipped +
                            "~\nsay \"after\"\nclick\n*second\nsay \"second\"\nclick\n",
                        c.parts);
        ASSERT_TRUE(g.loaded) << c.name;
        g.run("start");
        EXPECT_EQ(g.out, "\"before\"\n\"after\"\n") << c.name;
        // The "~" was found within *start, so the current label must not have moved on to *second.
        EXPECT_EQ(std::string(g.e->cur_label.name), "start") << c.name;
    }
}

TEST(SystemCommands, JumpfAcrossLabelsAndToTheEnd)
{
    // Labels fall through as usual from where jumpf landed.
    EngineFixture g("*define\ngame\n*start\njumpf\nsay \"skipped\"\n*second\nsay \"skipped\": ~ say \"after\"\n"
                    "*third\nsay \"third\"\nclick\n");
    ASSERT_TRUE(g.loaded);
    g.run("start");
    // The target is in the middle of a line in *second. What precedes it on that line is skipped
    // too, and the run then falls through into *third.
    EXPECT_EQ(g.out, "\"after\"\n\"third\"\n");
    EXPECT_EQ(std::string(g.e->cur_label.name), "third");

    EngineFixture to_end("*define\ngame\n*start\njumpf\nsay \"skipped\"\n*second\nsay \"skipped\"\n");
    ASSERT_TRUE(to_end.loaded);
    // Without any "~" ahead, jumpf goes to the end of the script and the run finishes with 0. The
    // rest of *start and all of *second are left out.
    EXPECT_EQ(to_end.run("start"), 0);
    EXPECT_EQ(to_end.out, "");
    EXPECT_EQ(to_end.err, " ***** End *****\n");
}

TEST(SystemCommands, JumpbReturnsToTheLastTildePassed)
{
    Game g("jumpb\nmov %0,0\n~\ninc %0\nif %0 < 3 jumpb\nsay \"done\",%0");
    ASSERT_TRUE(g.loaded);
    // %0 becomes 1 and 2, jumping back each time, and at 3 the condition fails. The mov stands
    // before the "~", so the jumps do not reset the counter.
    g.start();
    EXPECT_EQ(g.out, "\"done\", \"3\"\n");  // the first jumpb, before any "~", did nothing
    EXPECT_EQ(g.err, "");
}

TEST(SystemCommands, InputSetsTheDefaultTextAndSaysSo)
{
    // Both the form with five arguments and the one with nine are accepted. The run does not wait
    // for typing.
    Game g("input $3,\"Your name?\",\"Taro\",10,1\ninput $4,\"Town\",\"Edo\",10,1,0,0,0,0\nsay $3");
    ASSERT_TRUE(g.loaded);
    g.start();
    EXPECT_EQ(g.out,
              "input: $3 is set to the default value, Taro\ninput: $4 is set to the default value, Edo\n\"Taro\"\n");
    EXPECT_EQ(g.str(4), "Edo");
    EXPECT_EQ(g.err, "");
}

TEST(SystemCommands, FileexistSeesLooseFilesArchiveEntriesAndSaves)
{
    // Builds the game folder: loose files with and without content, two saves, and an archive with
    // one filled and one empty entry.
    const auto files = [](TempDir& d) {
        d.write("pic.bmp", "BM");
        d.write("empty.txt", "");
        d.write("sub/deep.txt", "x");
        d.write("save1.dat", std::string(100, 's'));
        d.write("save2.dat", "");
        testarc::Item item;
        // Stored with a backslash and in lower case. The cases ask for it with either separator
        // and in capitals.
        item.name = "data\\inner.txt";
        item.data = "inside";
        testarc::Item empty_item;
        empty_item.name = "hollow.txt";
        d.write("game.sar", testarc::writeArchive(archive_sar, {item, empty_item}));
    };
    // Existing means having content: an empty loose file, archive entry or save counts as missing.
    struct Case {
        const char* name;
        int exists;
    } cases[] = {
        {"pic.bmp", 1},        {"PIC.BMP", 1},    {"empty.txt", 0},      {"missing.txt", 0},
        {"sub\\deep.txt", 1},  {"sub/deep.txt", 1}, {"data/inner.txt", 1}, {"DATA\\INNER.TXT", 1},
        {"hollow.txt", 0},     {"save1.dat", 1},  {"save2.dat", 0},
    };
    std::string body;
    // Each case has its own variable, from %10 for the first to %20 for the eleventh, so one run
    // answers them all. The 7 put in beforehand shows that a 0 was really written.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        body += "mov %" + std::to_string(10 + i) + ",7\nfileexist %" + std::to_string(10 + i) + ",\"" +
                cases[i].name + "\"\n";
    // The archive is opened in the define section, before the first fileexist runs.
    Game g(body, "arc \"game.sar\"\n", 0, files);
    ASSERT_TRUE(g.loaded);
    g.start();
    EXPECT_EQ(g.err, "");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(g.num(10 + int(i)), cases[i].exists) << cases[i].name;
}

TEST(SystemCommands, GetversionGives281)
{
    Game g("mov %0,1\ngetversion %0");
    ASSERT_TRUE(g.loaded);
    g.start();
    EXPECT_EQ(g.num(0), 281);
}

TEST(SystemCommands, CaptionSetsTheWindowTitleInUtf8)
{
    // The dummy driver creates windows without a display. SDL reads the variable when video
    // starts, so it has to be set before that.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    struct Case {
        const char* text;  // in the script's encoding
        int parts;
        const char* title;
    } cases[] = {
        {"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 1", 0, "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 1"},
        {"\x83\x65\x83\x58\x83\x67 1", engine_cp932, "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 1"},
        {"\xb1\xb2", engine_cp932, "\xef\xbd\xb1\xef\xbd\xb2"},  // half-width katakana
    };
    for (const Case& c : cases) {
        Game g(std::string("caption \"") + c.text + "\"", "", c.parts);
        ASSERT_TRUE(g.loaded);
        g.e->app_window = SDL_CreateWindow("Velmora", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(g.e->app_window, nullptr) << SDL_GetError();
        // caption changes only the title of the real window. The engine's own window_title must
        // still hold this value afterwards.
        g.e->window_title = "kept";
        g.start();
        EXPECT_STREQ(SDL_GetWindowTitle(g.e->app_window), c.title);
        EXPECT_EQ(std::string(g.e->window_title), "kept");
        SDL_DestroyWindow(g.e->app_window);
        // The engine outlives the window until the end of the round, so it must not keep a pointer
        // to a destroyed one.
        g.e->app_window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {
// The opener receives nothing but the address, so the recorded addresses are kept outside the
// test. The test clears the list before using it.
std::vector<std::string> opened;
bool recordAddress(const char* address)
{
    opened.push_back(address);
    return true;
}
bool refuseAddress(const char*) { return false; }
}  // namespace

TEST(SystemCommands, ShellHandsTheAddressToTheOpener)
{
    opened.clear();
    // The address comes once as a literal and once from a variable. Its ? and & have to arrive
    // unchanged.
    Game g("shell \"https://example.org/?a=1&b=2\"\nmov $0,\"mailto:someone@example.org\"\nshell $0");
    ASSERT_TRUE(g.loaded);
    g.e->address_opener = recordAddress;
    g.start();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/?a=1&b=2", "mailto:someone@example.org"}));
    EXPECT_EQ(g.err, "");

    Game refused("shell \"file:///etc/passwd\"\nsay \"goes on\"");
    refused.e->address_opener = refuseAddress;
    refused.start();
    // When the opener returns false the address is reported and the script continues with the next
    // command.
    EXPECT_EQ(refused.err, "shell: cannot open [file:///etc/passwd]\n");
    EXPECT_EQ(refused.out, "\"goes on\"\n");
}

namespace {
// Stands in for the store: it records each name it is offered, whether or not it accepts it, and
// counts the calls to StoreStats.
struct FakeStats : ISteamUserStats {
    bool accept = true;
    std::vector<std::string> set;
    int stored = 0;
    bool SetAchievement(const char* name) override
    {
        set.push_back(name);
        return accept;
    }
    // The comma counts the call and then returns true, so storing always succeeds here.
    bool StoreStats() override { return ++stored, true; }
};
}  // namespace

TEST(SystemCommands, AchievementsNeedTheStore)
{
    Game g("steamsetachieve \"FIRST_END\"\nsay \"goes on\"");
    ASSERT_TRUE(g.loaded);
    g.start();
    // Without a store the command leaves only this message, and the script goes on.
    EXPECT_EQ(g.err, "Not setting achivement, no steam\n");
    EXPECT_EQ(g.out, "\"goes on\"\n");

    FakeStats stats;
    // unlockAchievement is called directly here, outside any run of the engine, so its message is
    // captured from stderr itself.
    testing::internal::CaptureStderr();
    unlockAchievement(&stats, "FIRST_END");
    stats.accept = false;
    unlockAchievement(&stats, "BAD");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error setting achievement BAD\n");
    EXPECT_EQ(stats.set, (std::vector<std::string>{"FIRST_END", "BAD"}));
    // SetAchievement was called twice but StoreStats once, because the refused name stops before
    // storing.
    EXPECT_EQ(stats.stored, 1);  // stored only after an accepted one
}

TEST(SystemCommands, SpstrRunsAControlStringAtOnce)
{
    // lsph loads both sprites hidden, and P1P2 shows them. In the second string C1 hides sprite 1
    // again, P2,1 shows sprite 2 with cell 1, and M2,50,60 moves it.
    Game g("lsph 1, \":c/2,0,3;>20,10,#ff0000#00ff00\", 20, 10\nlsph 2, \":c/2,0,3;>20,10,#ff0000#00ff00\", 40, 10\n"
           "spstr \"P1P2\"\nmov $0,\"C1P2,1M2,50,60\"\nspstr $0",
           "", engine_face | engine_screen);
    ASSERT_TRUE(g.loaded);
    g.start();
    EXPECT_EQ(g.err, "");
    const AnimationInfo& one = g.e->sprites[1];
    const AnimationInfo& two = g.e->sprites[2];
    EXPECT_FALSE(one.visible_flag);
    EXPECT_TRUE(two.visible_flag);
    EXPECT_EQ(two.cell_index, 1);
    // The move is absolute: sprite 2 started at 40,10 and ends at 50,60, where an offset would
    // have given 90,70.
    EXPECT_EQ(two.draw_rect.x, 50);
    EXPECT_EQ(two.draw_rect.y, 60);
}
