/*
 * Drives the option parser with made-up command lines and one option file, then checks the engine
 * fields, the script name, the exit status and the printed text. The parse() helper turns a list
 * of words into argc and argv, records both output streams, and turns an exit into a plain status
 * that a test can compare. Options write straight into the engine passed in, so a test that wants
 * default values starts with a new one. A few tests reuse an engine on purpose, to see what a
 * second run changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "options.h"
#include "test_support.h"

namespace {

struct Parsed {
    std::string out, err;
    int exit_status = -1000;  // -1000: did not exit
    CBString script;
};

// Takes args by value because argv needs writable characters that live as long as the call.
// Whatever was stored before an exit stays in the engine and in the returned script name.
Parsed parse(VelmoraLabel& engine, std::vector<std::string> args)
{
    // The program name goes in before argv is filled; inserting later could move the strings and
    // leave the pointers dangling.
    args.insert(args.begin(), "velmora");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    Parsed p;
    ExitTrap trap;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        parseOptions(int(argv.size()), argv.data(), engine, p.script);
    } catch (const ProcessExited& e) {
        p.exit_status = e.status;
    }
    // Fetched after the catch so that both captures end on an exit too. GoogleTest permits one
    // capture per stream at a time, so an open one would break the next parse().
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

}  // namespace

TEST(Options, SettersStoreTheirValues)
{
    VelmoraLabel e;
    Parsed p = parse(e, {"-d", "--debug", "--registry", "reg.txt", "--dll", "d.txt", "-s", "saves", "--script",
                         "a.txt", "--use-app-icons", "--fullscreen", "--window", "--gameid", "My Game",
                         "--force-button-shortcut", "--enable-wheeldown-advance", "--disable-rescale", "--edit",
                         "--key-exe", "game.exe", "--force-png-alpha"});
    EXPECT_EQ(p.exit_status, -1000);
    EXPECT_EQ(p.out, "");
    // Short and long form each raise the level by one, so -d plus --debug gives 2.
    EXPECT_EQ(e.debug_verbosity, 2);
    EXPECT_EQ(std::string(e.registry_file), "reg.txt");
    EXPECT_EQ(std::string(e.dll_file), "d.txt");
    // The parser appends the slash itself: "saves" becomes "saves/".
    EXPECT_EQ(std::string(e.script_h.save_path), "saves/");
    EXPECT_EQ(std::string(p.script), "a.txt");
    EXPECT_TRUE(e.use_app_icons);
    EXPECT_TRUE(e.fullscreen_on);
    EXPECT_TRUE(e.window_mode_forced);
    EXPECT_EQ(std::string(e.game_id_option), "My Game");
    EXPECT_TRUE(e.button_shortcut_forced);
    EXPECT_TRUE(e.wheel_down_advance);
    EXPECT_TRUE(e.rescale_disabled);
    EXPECT_TRUE(e.edit_enabled);
    EXPECT_EQ(std::string(e.key_exe_file), "game.exe");
    EXPECT_EQ(e.png_mask_mode, 1);

    // Runs on the same engine, so this mask mode has to replace the 1 stored above.
    parse(e, {"--force-png-zscmask", "-s", "saves/"});
    EXPECT_EQ(e.png_mask_mode, 2);
    // The slash is added even when the value already ends in one.
    EXPECT_EQ(std::string(e.script_h.save_path), "saves//");
}

TEST(Options, NumericValues)
{
    // Widths from 1 to 159 are raised to 160, larger ones are kept, and zero or less becomes 0.
    // The offset is read from the leading digits, so "12ab" gives 12 and "x" gives 0, and a
    // negative offset becomes 0.
    struct Case {
        const char* width;
        int preferred;
        const char* zsa;
        int zsa_offset;
    } cases[] = {
        {"100", 160, "-5", 0}, {"0", 0, "0", 0}, {"161", 161, "7", 7}, {"-3", 0, "x", 0}, {"1", 160, "12ab", 12},
    };
    for (const Case& c : cases) {
        VelmoraLabel e;
        parse(e, {"--window-width", c.width, "--zsa-offset", c.zsa});
        EXPECT_EQ(e.preferred_width, c.preferred) << c.width;
        EXPECT_EQ(e.zsa_offset, c.zsa_offset) << c.zsa;
    }
}

TEST(Options, RootReplacesAndPrints)
{
    VelmoraLabel e;
    Parsed p = parse(e, {"-r", "a", "--root", "b"});
    // Only the last root remains, although each one was announced on both streams while it was
    // handled.
    EXPECT_EQ(std::string(e.archive_paths.get_all_paths()), "b/");
    EXPECT_EQ(p.out, "archive_path: a/\narchive_path: b/\n");
    EXPECT_EQ(p.err, "Adding: a\nAdding: b\n");
}

TEST(Options, UnknownOptionsAndMissingValues)
{
    VelmoraLabel e;
    // Unknown options are reported on stdout and a missing value on stderr. Neither stops the run,
    // so --fullscreen between them still takes effect.
    Parsed p = parse(e, {"--nope", "-x", "--fullscreen", "--script"});
    EXPECT_EQ(p.exit_status, -1000);
    EXPECT_EQ(p.out, " unknown option --nope\n unknown option -x\n");
    EXPECT_TRUE(e.fullscreen_on);
    EXPECT_EQ(std::string(p.script), "");
    EXPECT_EQ(p.err, " option --script needs a value; ignored\n");
}

TEST(Options, ValueIsTakenWhateverItLooksLike)
{
    VelmoraLabel e;
    // The word after --script is consumed as its value and is not looked at again as an option.
    Parsed p = parse(e, {"--script", "--fullscreen"});
    EXPECT_EQ(std::string(p.script), "--fullscreen");
    EXPECT_FALSE(e.fullscreen_on);
}

TEST(Options, HelpAndVersionExitAtOnce)
{
    VelmoraLabel e;
    Parsed h = parse(e, {"-h", "--fullscreen"});
    EXPECT_EQ(h.exit_status, 0);
    // The exit happens while -h is handled, so the option after it is not reached.
    EXPECT_FALSE(e.fullscreen_on);
    const std::string version = "Velmora version 20160615 '' (Zrnd 2.81)\n";
    // Help prints the same version banner first, and the usage follows it.
    ASSERT_EQ(h.out.substr(0, version.size()), version);
    EXPECT_NE(h.out.find("\nUsage: velmora [option ...] [root path]\n      --registry file\tset a registry file\n"),
              std::string::npos);
    EXPECT_NE(h.out.find("\n  -v, --version\t\tshow the version information and exit\n"), std::string::npos);

    Parsed v = parse(e, {"--version"});
    EXPECT_EQ(v.exit_status, 0);
    EXPECT_EQ(v.out.substr(0, version.size()), version);
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 5);
}

TEST(Options, BareArguments)
{
    TempDir dir;
    const std::string game = dir.at("story");
    // Only the folder is created. The cases below that name 0.txt work without such a file on
    // disk.
    std::filesystem::create_directories(game);

    {  // an existing folder
        VelmoraLabel e;
        Parsed p = parse(e, {game});
        EXPECT_EQ(std::string(e.archive_paths.get_all_paths()), game + "/");
        EXPECT_EQ(std::string(p.script), "");
    }
    {  // a path to a script: folder and name
        VelmoraLabel e;
        Parsed p = parse(e, {game + "/0.txt"});
        EXPECT_EQ(std::string(e.archive_paths.get_all_paths()), game + "/");
        EXPECT_EQ(std::string(p.script), "0.txt");
    }
    {  // a plain name is the script
        VelmoraLabel e;
        Parsed p = parse(e, {"0.txt"});
        EXPECT_EQ(e.archive_paths.get_num_paths(), 0);
        EXPECT_EQ(std::string(p.script), "0.txt");
    }
    {  // folder set first: the argument is the script; a second one prints the usage
        VelmoraLabel e;
        // With -r given, the first bare word fills the script name. The second has no place left,
        // so the usage is printed and the exit status is 0, with the first name kept.
        Parsed p = parse(e, {"-r", game, "0.txt", "again.txt"});
        EXPECT_EQ(std::string(p.script), "0.txt");
        EXPECT_EQ(p.exit_status, 0);
        EXPECT_NE(p.out.find("Usage: velmora"), std::string::npos);
    }
    {  // a script name given twice
        VelmoraLabel e;
        // --script has already filled the name, so the bare word counts as the second one.
        Parsed p = parse(e, {"--script", "a.txt", "b.txt"});
        EXPECT_EQ(p.exit_status, 0);
        EXPECT_NE(p.out.find("Usage: velmora"), std::string::npos);
    }
}

TEST(Options, OptionFile)
{
    TempDir dir;
    // Covers a comment, a blank line, a CR LF ending and a last line without a line feed. Each
    // name gets "--" put before it, so the short form "d" turns into the unknown "--d".
    dir.write("vlm.cfg",
              "# a comment\n\nfullscreen\r\nroot=" + dir.at("games") + "\nd\ndebug\nscript = a.txt\ngameid=a=b\nsave");
    VelmoraLabel e;
    CBString script;
    ExitTrap trap;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    parseOptionFile(dir.at("vlm.cfg").c_str(), e, script);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(e.fullscreen_on);
    // Only "debug" counts here; the "d" line was rejected.
    EXPECT_EQ(e.debug_verbosity, 1);
    EXPECT_EQ(std::string(e.archive_paths.get_all_paths()), dir.at("games") + "/");
    // The line is split at its first equals sign, so the value may contain more of them.
    EXPECT_EQ(std::string(e.game_id_option), "a=b");
    // "script " is no option; " a.txt" then stands alone as the script name
    EXPECT_EQ(std::string(script), " a.txt");
    EXPECT_EQ(out, "Reading command-line options from '" + dir.at("vlm.cfg") + "'\narchive_path: " + dir.at("games") +
                       "/\n unknown option --d\n unknown option --script \n");
    EXPECT_NE(err.find(" option --save needs a value; ignored\n"), std::string::npos);

    // A file that does not open is skipped silently; an empty one is still announced.
    testing::internal::CaptureStdout();
    parseOptionFile(dir.at("missing.cfg").c_str(), e, script);
    dir.write("empty.cfg", "# nothing\n");
    parseOptionFile(dir.at("empty.cfg").c_str(), e, script);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading command-line options from '" + dir.at("empty.cfg") + "'\n");
}
