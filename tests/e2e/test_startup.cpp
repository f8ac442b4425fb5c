/*
 * Runs the real program with different options and game folders and checks its exit status, its
 * two output streams and the files it leaves behind. Each test builds a fresh GameFolder, so
 * nothing is shared except the expected version line. Messages compared at position 0 must open
 * the stream, while the others may stand anywhere in it. A script holding little more than *define
 * is enough for a clean exit with status 0, whereas a missing or unreadable script ends with 255.
 */
#include <gtest/gtest.h>

#include "ScriptHandler.h"
#include "harness.h"

static const std::string version_line = "Velmora version 20160615 '' (Zrnd 2.81)\n";

TEST(Startup, HelpVersionAndUnknownOptions)
{
    GameFolder g;
    // Help comes first and ends the program at once, so --fullscreen has no effect and standard
    // error stays empty.
    GameRun help = g.run({"-h", "--fullscreen"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, version_line.size()), version_line);
    const auto out = lines(help.out);
    // An ASSERT, because the lines below index up to out[16].
    ASSERT_EQ(out.size(), 17u);
    EXPECT_EQ(out[1], "Usage: velmora [option ...] [root path]");
    EXPECT_EQ(out[5], "  -s, --save path\tset the path to use for saved games(default: platform-dependent)");
    EXPECT_EQ(out[16], "  -v, --version\t\tshow the version information and exit");
    EXPECT_EQ(help.err, "");

    GameRun version = g.run({"-v"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(lines(version.out).size(), 5u);
    EXPECT_EQ(version.out.substr(0, version_line.size()), version_line);

    // Unknown options are reported and start-up goes on (here to the missing script).
    GameRun unknown = g.run({"--bogus"});
    EXPECT_EQ(unknown.out.find(" unknown option --bogus\n"), 0u);
    EXPECT_EQ(unknown.status, 255);
    EXPECT_TRUE(g.files().empty());  // nothing written before the script is found
}

TEST(Startup, MissingScript)
{
    GameFolder g;
    GameRun r = g.run({});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 255);
    // Position 0 makes this the very start of standard error: the two folders searched, in order,
    // and then the error.
    EXPECT_EQ(r.err.find("Unable to initialize steam; cloud and achievements won't work\n"
                         "Adding: .\nAdding: ..\n"
                         "** Error ** Missing Game Data\n"
                         "Error (Larkspur mod): The script file '0.utf' is missing from the game directory. "),
              0u)
        << r.err;

    GameRun named = g.run({"--script", "story.u"});
    EXPECT_EQ(named.status, 255);
    EXPECT_NE(named.err.find("Can't find script named `story.u'\n"), std::string::npos);
}

TEST(Startup, ScrambledScriptWithoutKey)
{
    GameFolder g;
    // The file's name alone selects the scrambled format, and the missing --key-exe is reported
    // whatever the content is.
    g.write("zscript.___", "anything");
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Script error (line 1): readScriptSub: the EXE file must be specified with --key-exe "
                         "option.\n(String buffer: [])\n"),
              std::string::npos)
        << r.err;
}

TEST(Startup, OptionFileAndDefaultSaveFolder)
{
    GameFolder g;
    g.write("game/0.u", ";mode320\n*define\n");
    // Options are written without dashes, one to a line, and the comment and the blank line are
    // skipped. The root gains a trailing slash, as the output shows.
    g.write("vlm.cfg", "# options\n\nroot=game\ndebug\n");
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Reading command-line options from 'vlm.cfg'\narchive_path: game/\n"), 0u) << r.out;
    // Without the store the save folder is mysav/ in the working folder, searched first.
    EXPECT_NE(r.err.find("Unable to get steam's save path; falling back to relative save path.\n"
                         "Adding: mysav/\nAdding: game/\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(g.exists("mysav"));
}

TEST(Startup, SaveOptionAndBareFolder)
{
    GameFolder g;
    g.write("story/0.u", "*define\n");
    g.mkdir("saves");
    GameRun r = g.run({"-s", "saves", "story"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "archive_path: story/\n");
    // With -s given, the default folder is neither looked up nor created.
    EXPECT_EQ(r.err.find("Unable to get steam"), std::string::npos);
    EXPECT_FALSE(g.exists("mysav"));
}

TEST(Startup, UncreatableSaveFolder)
{
    GameFolder g;
    g.write("0.u", "*define\n");
    // A plain file holds the name the save folder needs, so the folder cannot be made. This ends
    // with status 1, not the 255 of script errors, and the file must survive untouched.
    g.write("mysav", "a file in the way");
    GameRun r = g.run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Warning, unable to create directory: mysav/\n"), std::string::npos) << r.err;
    EXPECT_EQ(g.read("mysav"), "a file in the way");
}

TEST(Startup, KeyTableScriptLoadsWithItsKeyFile)
{
    // The key file's first run of 256 distinct bytes is the reversed byte order,
    // so the table maps b to 255 - b; the script is stored as the inverse.
    std::string key = "MZ header";
    // No run of 256 distinct bytes can begin inside the header, since each of its letters turns up
    // again in the descending bytes. The table is therefore read from 255 down to 0.
    for (int i = 255; i >= 0; i--) key += char(i);
    const std::string plain = ";mode320\n*define\n";
    std::string stored;
    // Loading undoes this in reverse: 255 minus the stored byte gives back c ^ scramble_xor, and a
    // second xor gives c. The cast keeps a negative char from being sign-extended.
    for (char c : plain) stored += char(255 - ((unsigned char)c ^ ScriptHandler::scramble_xor));

    GameFolder g;
    g.write("zscript.___", stored);
    g.write("game.exe", key);
    GameRun with_key = g.run({"--key-exe", "game.exe"});
    EXPECT_EQ(with_key.status, 0) << with_key.err;
    EXPECT_EQ(with_key.err.find("Script error"), std::string::npos) << with_key.err;

    // A key file that cannot be opened gives its own message and then the same error as giving no
    // key at all.
    GameRun missing_key = g.run({"--key-exe", "nothing.exe"});
    EXPECT_EQ(missing_key.status, 255);
    EXPECT_NE(missing_key.err.find("createKeyTable: can't open EXE file nothing.exe\n"), std::string::npos);
    EXPECT_NE(missing_key.err.find("readScriptSub: the EXE file must be specified"), std::string::npos);
}
