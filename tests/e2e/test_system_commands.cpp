// The registry and plug-in files, and the system commands, in the real program.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

// Runs one script twice in the same folder, first with the default registry and plug-in files,
// then with both replaced by options. The script gathers results in variables and prints them in
// one say line.
TEST(SystemCommands, RegistryPluginFilesAndOptions)
{
    GameFolder g;
    // Equal bounds leave rnd2 only the value 3, so the output can be compared exactly.
    g.write("0.u",
            "*define\ngame\n*start\n"
            "getreg $0,\"Game\",\"Path\"\nexec_dll \"save/1\"\ngetret $1\ngetret %1\n"
            "fileexist %2,\"registry.txt\"\nfileexist %3,\"nothing.txt\"\nsplit \"a,b\",\",\",$2,$3\n"
            "rnd2 %4,3,3\ngetversion %5\ninput $6,\"Name\",\"Taro\",10,1\ncaption \"Title\"\n"
            "shell \"file:///etc/passwd\"\nsteamsetachieve \"END\"\n"
            "say $0,$1,%1,%2,%3,$2,$3,%4,%5,$6\nend\n");
    g.write("registry.txt", "[Game]\n\"Path\"=\"D:\\data\"\n");
    g.write("dll.txt", "[save]\nstr=\"abc\"\nret = 5\n");
    // Holds both sections, so one file can serve both options; its values differ from the
    // defaults, which exposes a read from the wrong file.
    g.write("other.txt", "[Game]\n\"Path\"=\"other\"\n[save]\nstr=\"other\"\nret=6\n");

    const struct {
        std::vector<std::string> args;
        // say doubles a backslash: D:\data in the registry is expected as D:\\data.
        const char* said;
    } cases[] = {
        {{}, "\"D:\\\\data\", \"abc\", \"5\", \"1\", \"0\", \"a\", \"b\", \"3\", \"281\", \"Taro\"\n"},
        {{"--registry", "other.txt", "--dll", "other.txt"},
         "\"other\", \"other\", \"6\", \"1\", \"0\", \"a\", \"b\", \"3\", \"281\", \"Taro\"\n"},
    };
    for (const auto& c : cases) {
        GameRun r = g.run(c.args);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("input: $6 is set to the default value, Taro\n") + c.said);
        // Both messages must be adjacent, and neither changes the exit status of 0.
        EXPECT_NE(r.err.find("\nshell: cannot open [file:///etc/passwd]\nNot setting achivement, no steam\n"),
                  std::string::npos)
            << r.err;
    }
}
