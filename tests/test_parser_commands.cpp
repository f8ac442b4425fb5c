/*
 * Runs short scripts through the script parser and checks the resulting variables, parser fields,
 * messages and exit status. ScriptRun writes the script to a temporary folder, opens and resets a
 * parser on it, and lets go() feed it one token at a time until the script ends, a fatal error
 * exits or a token limit is reached. Most tests are tables of cases with a new ScriptRun for each,
 * so no variable or setting carries over. Settings a test wants to change are set on the parser
 * between construction and go().
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "ScriptParser.h"
#include "encoding.h"
#include "script_fixture.h"
#include "test_support.h"

namespace {

// Loads a script and runs it from "*define" with the parser's commands only,
// as the engine's run loop does: a skipped line ends at its line feed.
class ScriptRun {
public:
    // The folder is added to the archive paths before open(), which has to find the script there.
    // Loading output is captured and dropped, so out and err hold only what go() produces.
    explicit ScriptRun(const std::string& script, const char* name = "0.u") : owned(new ScriptParser), p(*owned)
    {
        if (std::string(name) == "0.txt") {  // CP932: the candidate picks the folder, the parts hold the text
            dir.write(name, "");
            dir.write("0.t", script);
        } else {
            dir.write(name, script);
        }
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        p.archive_paths.add(dir.path());
        p.script_h.save_path = dir.path() + "/";
        loaded = p.open(nullptr) == 0;
        // Remembers the global encoding as it stands after open(), because the destructor hands it
        // to releaseEngine together with the parser.
        encoding = file_encoding;
        p.reset();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    ~ScriptRun() { releaseEngine(owned, encoding); }
    // A copy would release the same encoding a second time.
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Runs to the end of the script (or up to `limit` tokens); returns the
    // exit status of a fatal error, or -1000 when the script ended.
    int go(const char* label = "define", int limit = 100000)
    {
        ExitTrap trap;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = -1000;
        try {
            // Inside the try, so that an exit while the label is looked up is also turned into a
            // status.
            p.setCurrentLabel(label);
            // The limit ends scripts that loop for ever; reaching it returns -1000, just like a
            // normal end.
            for (int i = 0; i < limit; i++) {
                p.readToken();
                // Both conditions are needed: the last word of a script can leave next_pos at the
                // terminator while it still has to be run.
                if (p.script_h.string_buffer.empty() && *p.script_h.next_pos == '\0') break;
                // After a break, tokens are read and dropped until a "next" turns up; that one
                // goes to parseLine, which closes the frame.
                if (p.for_break_pending && p.script_h.string_buffer != "next") continue;
                // Refreshed for each token, as the parser does not get its line number from
                // anywhere else in this loop.
                p.cur_line = p.script_h.getLineByAddress(p.script_h.current_pos, false);
                const int r = p.parseLine();
                // An unknown word is noted and the run goes on. The list grows over several go()
                // calls, while out and err are replaced by each.
                if (r == cmd_no_match) unmatched += std::string(p.script_h.string_buffer) + "|";
                if (r == cmd_skip_line) p.script_h.skipLine();
            }
        } catch (const ProcessExited& e) {
            status = e.status;
        }
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    }

    int num(int no) { return p.script_h.getVariableData(no).num; }
    std::string str(int no) { return std::string(p.script_h.getVariableData(no).str); }

    // Declaration order matters: p is bound to *owned and so must follow it, and dir comes first
    // so that the folder outlives the parser.
    TempDir dir;
    std::unique_ptr<ScriptParser> owned;
    ScriptParser& p;
    Encoding* encoding = nullptr;
    bool loaded = false;
    std::string out, err, unmatched;
};

}  // namespace

// Results wrap at 32 bits: 65536 * 65536 is 2^32, whose low 32 bits are 0, and INT_MAX plus 1
// gives INT_MIN. A zero divisor gives 0, and INT_MIN divided by -1 stays INT_MIN, both without
// ending the script.
TEST(ParserCommands, IntegerArithmetic)
{
    // Division truncates toward zero, so 7 / -2 is -3, and a remainder takes the sign of the
    // dividend. Sine, cosine and tangent take degrees and return thousandths with the fraction cut
    // off, which is why sin 30 is 499 and not 500. atoi stops at the first non-digit and clamps to
    // the int range. len counts bytes: two characters of three bytes each give 6. cmp treats bytes
    // as signed, so 0xE6 sorts before "a".
    struct Case {
        const char* line;
        int want;
    } cases[] = {
        {"mov %0, 7: div %0, -2", -3},
        {"mov %0, -7: mod %0, 2", -1},
        {"mov %0, 5: div %0, 0", 0},
        {"mov %0, 5: mod %0, 0", 0},
        {"mov %0, -2147483647 - 1: div %0, -1", INT_MIN},
        {"mov %0, -2147483647 - 1: mod %0, -1", 0},
        {"mov %0, 2147483647: add %0, 1", INT_MIN},
        {"mov %0, 2147483647: inc %0", INT_MIN},
        {"mov %0, -2147483647 - 1: dec %0", INT_MAX},
        {"mov %0, 65536: mul %0, 65536", 0},
        {"mov %0, 10: sub %0, 15", -5},
        {"sin %0, 30", 499},
        {"cos %0, 60", 500},
        {"sin %0, -30", -499},
        {"tan %0, 45", 999},
        {"atoi %0, \"12ab\"", 12},
        {"atoi %0, \"  -7\"", -7},
        {"atoi %0, \"x\"", 0},
        {"atoi %0, \"99999999999\"", 2147483647},
        {"atoi %0, \"-99999999999999999999\"", -2147483647 - 1},
        {"atoi %0, \"+2147483647\"", 2147483647},
        {"len %0, \"\xE6\x97\xA5\xE6\x9C\xAC\"", 6},
        {"cmp %0, \"abc\", \"abc\"", 0},
        {"cmp %0, \"a\", \"b\"", -1},
        {"cmp %0, \"b\", \"a\"", 1},
        {"cmp %0, \"\xE6\x97\xA5\", \"a\"", -1},
        {"cmp %0, \"ab\", \"abc\"", -1},
    };
    // The smallest int is written as -2147483647 - 1 in the scripts, since 2147483648 itself does
    // not fit an int.
    for (const Case& c : cases) {
        ScriptRun r(std::string("*define\n") + c.line + "\n");
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.go(), -1000) << c.line << "\n" << r.err;
        EXPECT_EQ(r.num(0), c.want) << c.line;
    }
}

TEST(ParserCommands, StringsAndMultipleValues)
{
    ScriptRun r("*define\n"
          "mov $0, \"abc\": add $0, \"def\"\n"
          "mid $1, \"0123456789\", -2, 5\n"
          "mid $2, \"0123456789\", 20, 3\n"
          "mid $3, \"0123456789\", 8, 5\n"
          "itoa $4, -12: itoa2 $5, -12\n"
          "mov5 %10, 1, 2, 3, 4, 5\n"
          "dim ?3[1]\n"
          "movl ?3, 8, 9\n"
          "dim ?4[2]\n"
          "movz ?4, 6\n"
          "mov %20, 1, 2\n");
    EXPECT_EQ(r.go(), -1000) << r.err;
    EXPECT_EQ(r.str(0), "abcdef");
    // Start -2 with length 5 covers positions -2 to 2, of which only 0, 1 and 2 exist.
    EXPECT_EQ(r.str(1), "012");
    // A start beyond the end gives an empty string, not an error.
    EXPECT_EQ(r.str(2), "");
    // Positions 8 to 12 are asked for and the text stops at 9.
    EXPECT_EQ(r.str(3), "89");
    EXPECT_EQ(r.str(4), "-12");
    EXPECT_EQ(r.str(5), "-12");  // full-width only in CP932 scripts
    for (int i = 0; i < 5; i++) EXPECT_EQ(r.num(10 + i), i + 1);
    // The number in dim is the highest index, so ?3[1] has two elements.
    EXPECT_EQ(r.p.script_h.array_variables[3].data, (std::vector<int>{8, 9}));
    // movz sets the elements it has no value for to zero; ?4[2] has three.
    EXPECT_EQ(r.p.script_h.array_variables[4].data, (std::vector<int>{6, 0, 0}));
    // The surplus value is reported but not fatal, and the first one is stored.
    EXPECT_EQ(r.num(20), 1);
    EXPECT_NE(r.err.find("Too many arguments to mov"), std::string::npos) << r.err;
}

TEST(ParserCommands, MovFatalErrors)
{
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"mov3 %0, 1, 2", "Not enough arguments to mov3"},
        {"mov3 $0, \"a\", \"b\", \"c\"", "mov3 is not valid with string variables (use mov)"},
        {"mov 5, 1", "Parse error at line 2: expected variable, found integer"},
        {"numalias 5", ""},
    };
    for (const Case& c : cases) {
        ScriptRun r(std::string("*define\n") + c.line + "\n");
        EXPECT_EQ(r.go(), -1) << c.line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << "\n" << r.err;
    }
}

TEST(ParserCommands, Cp932Quirks)
{
    ScriptRun r("*define\nnumalias velmora, 0\nmov %0, velmora\nitoa2 $0, -12\ndim ?1[3]\nmov3 ?1[0], 1, 2, 3\n",
          "0.txt");
    EXPECT_EQ(r.go(), -1000) << r.err;
    // In the CP932 script the word velmora reads as 1 in spite of the alias to 0. The same lines
    // in a 0.u script, run below, give the alias value.
    EXPECT_EQ(r.num(0), 1);
    EXPECT_EQ(r.str(0), "\x81\x7C\x82\x50\x82\x51");  // full-width minus, one, two
    // A portability warning only; the status above shows that the script ran to its end.
    EXPECT_NE(r.err.find("Zorander does not permit `mov3 ?1[0], ...': for portability, use `movl' or a series of "
                         "`mov' calls instead."),
              std::string::npos)
        << r.err;
    ScriptRun u("*define\nnumalias velmora, 0\nmov %0, velmora\n");
    u.go();
    EXPECT_EQ(u.num(0), 0);
}

TEST(ParserCommands, ForLoops)
{
    // The variable ends at the first value past the limit: 1 to 10 step 4 visits 1, 5 and 9 and
    // leaves 13. When the start is already past the limit, the body is skipped and the variable
    // keeps its start value.
    struct Case {
        const char* loop;
        const char* seen;
        int final_value;
    } cases[] = {
        {"for %0 = 1 to 3", "123", 4},
        {"for %0 = 5 to 3", "", 5},
        {"for %0 = 3 to 1 step -1", "321", 0},
        {"for %0 = 1 to 10 step 4", "159", 13},
    };
    for (const Case& c : cases) {
        // The body appends the loop variable to $0, so the string records which values were
        // visited and in what order.
        ScriptRun r(std::string("*define\n") + c.loop + "\nitoa $1, %0: add $0, $1\nnext\n");
        EXPECT_EQ(r.go(), -1000) << c.loop << "\n" << r.err;
        EXPECT_EQ(r.str(0), c.seen) << c.loop;
        EXPECT_EQ(r.num(0), c.final_value) << c.loop;
    }
}

TEST(ParserCommands, BreakAndZeroStep)
{
    ScriptRun r("*define\n"
                "for %0 = 1 to 5\n"
                "if %0 == 3 break\n"
                "inc %3\n"
                "next\n"
                "for %5 = 0 to 0 step 0\n"
                "inc %6\n"
                "if %6 == 4 break *out\n"
                "next\n"
                "*out\n"
                "mov %7, 1\n");
    EXPECT_EQ(r.go(), -1000) << r.err;
    // break leaves the variable as it was, without another step.
    EXPECT_EQ(r.num(0), 3);
    // Counted for 1 and 2 only, as the break comes before the inc on the third pass.
    EXPECT_EQ(r.num(3), 2);
    EXPECT_EQ(r.num(6), 4);  // a zero step runs until something leaves the loop
    EXPECT_EQ(r.num(7), 1);
    // Leaving by break *out removes the loop's frame as well; a plain goto would leave it on the
    // stack.
    EXPECT_TRUE(r.p.nest_stack.empty());

    // A pending break stops at the first "next", even an inner loop's, which
    // ends the outer frame.
    ScriptRun n("*define\n"
                "for %0 = 1 to 5\n"
                "break\n"
                "for %1 = 1 to 2\n"
                "inc %2\n"
                "next\n"
                "mov %4, 1\n");
    EXPECT_EQ(n.go(), -1000) << n.err;
    // The inner "for" is dropped along with its body, so it never pushes a frame, and its "next"
    // closes the outer loop.
    EXPECT_EQ(n.num(2), 0);
    EXPECT_EQ(n.num(4), 1);
    EXPECT_TRUE(n.p.nest_stack.empty());
    // If the flag stayed set, go() would drop every later word while looking for another "next".
    EXPECT_FALSE(n.p.for_break_pending);
}

TEST(ParserCommands, GosubReturnAndUserCommands)
{
    ScriptRun r("*define\n"
          "defsub addto\n"
          "gosub *sub1\n"
          "mov %1, 1\n"
          "gosub *sub2\n"
          "mov %2, 1\n"
          "*after\n"
          "addto %5, 3\n"
          "addto %6\n"
          "_gosub *sub1\n"
          "goto *end\n"
          "*sub1\n"
          "inc %0\n"
          "return\n"
          "*sub2\n"
          "return *after\n"
          "*addto\n"
          "getparam i%10, %11\n"
          "mov %12, %11\n"
          "return\n"
          "*end\n");
    EXPECT_EQ(r.go(), -1000) << r.err;
    // Once through gosub and once through the forced form _gosub.
    EXPECT_EQ(r.num(0), 2);
    EXPECT_EQ(r.num(1), 1);
    // The label replaces the return address, so the line after the second gosub is not run.
    EXPECT_EQ(r.num(2), 0);    // return *after left for the label
    EXPECT_EQ(r.num(10), 6);   // the caller's variable number, not its value
    EXPECT_EQ(r.num(11), 3);   // the second call gave one argument: %11 is not assigned again
    // Copied from %11 in the second call too, so it shows the value left there by the first.
    EXPECT_EQ(r.num(12), 3);
    // Each call frame is popped, including the one left through a label.
    EXPECT_TRUE(r.p.nest_stack.empty());
}

TEST(ParserCommands, FlowErrors)
{
    // The second row has a frame on the stack, but it belongs to a loop, so return still refuses
    // it. The last rows jump past the end and before the start of the script.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"return\n", "return: not in gosub"},
        {"for %0 = 1 to 2\nreturn\n", "return: not in gosub"},
        {"next\n", "next: not in for loop\n"},
        {"break\n", "break: not in for loop\n"},
        {"getparam %0\n", "getparam: not in a subroutine"},
        {"for %0 1 to 2\n", "for: no ="},
        {"for %0 = 1 till 2\n", "for: no `to'"},
        {"goto *nowhere\n", "Label \"nowhere\" is not found."},
        {"if %0 == 0 & %1 == 0 | %2 == 0 mov %3, 1\n", "if: using & and | at the same time is not supported."},
        {"skip 1000\n", "skip"},
        {"skip -1000\n", "skip"},
    };
    for (const Case& c : cases) {
        ScriptRun r(std::string("*define\n") + c.script);
        EXPECT_EQ(r.go(), -1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n" << r.err;
        // Messages come in two shapes: one has the position on a trailing line with the label
        // name, the other starts with the script line.
        EXPECT_TRUE(r.err.find("(*define line ") != std::string::npos || r.err.find("Script error (line ") == 0)
            << r.err;
    }
}

// A script that nests or grows a string without end stops with a message
// at a limit no game reaches, instead of taking all memory. The runs here
// lower the limits so that they stay quick.
TEST(ParserCommands, RunawayNestingAndStringsStopAtALimit)
{
    // The string starts at 8 bytes. Doubling 13 times gives 65536, which is still allowed, and the
    // next doubling is refused. With four copies a pass it grows 8, 32, 128 up to 32768, and the
    // step to 131072 is refused. The nesting rows stop with exactly 1000 frames because the one
    // beyond is never pushed, and goto pushes none.
    struct Case {
        const char* script;
        size_t frames;  // left on the nest stack
        const char* message;
    } cases[] = {
        {"*self\ngosub *self\n", 1000, "Error at line 3: too many nested calls; more than 1000 frames\n"},
        {"*loop\nfor %0 = 1 to 2\ngoto *loop\n", 1000, "Error at line 3: too many nested calls; more than 1000 frames\n"},
        {"mov $0, \"abcdefgh\"\n*loop\nadd $0, $0\ngoto *loop\n", 0,
         "Script error (line 4): string too long (more than 65536 bytes)\n"},
        {"mov $0, \"abcdefgh\"\n*loop\nmov $0, $0 + $0\ngoto *loop\n", 0,
         "Script error (line 4): string too long (more than 65536 bytes)\n"},
        {"mov $0, \"abcdefgh\"\n*loop\nmov $0, $0 + $0 + $0 + $0\nlen %0, $0\nif %0 < 0 goto *end\ngoto *loop\n*end\n", 0,
         "Script error (line 4): string too long (more than 65536 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun r(std::string("*define\n") + c.script);
        r.p.nest_limit = 1000;
        r.p.script_h.string_limit = 65536;
        // The token limit is a backstop: if a limit did not act, the run would end with -1000
        // instead of hanging.
        EXPECT_EQ(r.go("define", 10000), -1);
        // rfind with position 0 tests whether the text starts with the message.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.p.nest_stack.size(), c.frames);
        // The refused result is not stored, so the variable keeps a string within the limit.
        EXPECT_LE(r.p.script_h.getVariableData(0).str.length(), 65536);
        EXPECT_GE(r.num(0), 0);  // a length is never negative
    }
    // Deep enough for any real game.
    ScriptParser p;
    EXPECT_EQ(p.nest_limit, 1000000u);
    // 256 << 20 is 268435456 bytes, well below the largest int, so lengths up to the limit can be
    // held in an int.
    EXPECT_EQ(p.script_h.string_limit, 256 << 20);
}

TEST(ParserCommands, Conditions)
{
    // %1 is 2 and %2 is 5. Single and double forms of =, & and | mean the same. notif negates each
    // comparison, not the whole: for "%1 == 2 & %2 == 9" it tests 2 != 2 and 5 != 9, which is
    // false, while negating the whole would give true.
    struct Case {
        const char* cond;
        bool runs;
    } cases[] = {
        {"if %1 == 2", true},
        {"if %1 = 2", true},
        {"if %1 != 2", false},
        {"if %1 <> 3", true},
        {"if %1 >= 2", true},
        {"if %1 <= 1", false},
        {"if %1 < 3", true},
        {"if %1 > 3", false},
        {"if %1 == 2 && %2 == 5", true},
        {"if %1 == 2 & %2 == 4", false},
        {"if %1 == 9 | %2 == 5", true},
        {"if %1 == 9 || %2 == 9", false},
        {"notif %1 == 9 & %2 == 9", true},
        {"notif %1 == 2 & %2 == 9", false},
        {"if \"abc\" == \"abc\"", true},
        {"if \"ab\" < \"abc\"", true},
        {"if $0 == \"\"", true},
        {"if fchk \"pic.png\"", false},
        {"if LCHK \"*define\"", true},
        {"notif lchk \"*nolabel\"", true},
    };
    for (const Case& c : cases) {
        // %0 shows whether the rest of the line ran; %3 is set on the next line and must be
        // reached either way.
        ScriptRun r(std::string("*define\nmov %1, 2: mov %2, 5\n") + c.cond + " mov %0, 1\nmov %3, 1\n");
        EXPECT_EQ(r.go(), -1000) << c.cond << "\n" << r.err;
        EXPECT_EQ(r.num(0), c.runs ? 1 : 0) << c.cond;
        EXPECT_EQ(r.num(3), 1) << c.cond;  // only the rest of the line is skipped
    }
}

TEST(ParserCommands, SkipLines)
{
    ScriptRun r("*define\nskip 2\nmov %0, 1\nmov %1, 1\ninc %2\nskip -1\n");
    // skip -1 leads back to the inc line again and again, so the run is cut off after 40 tokens.
    EXPECT_EQ(r.go("define", 40), -1000) << r.err;
    EXPECT_EQ(r.num(0), 0);
    EXPECT_EQ(r.num(1), 1);
    EXPECT_GT(r.num(2), 1);  // skip -1 runs the line before again
}

TEST(ParserCommands, Dispatch)
{
    ScriptRun r("*define\n; a comment\n:\nmov %0, 1\nunknownword 5\n^text\n");
    EXPECT_EQ(r.go(), -1000) << r.err;
    EXPECT_EQ(r.num(0), 1);
    // A word the parser does not know is handed back as unmatched, and the script carries on.
    EXPECT_NE(r.unmatched.find("unknownword|"), std::string::npos) << r.unmatched;

    // A forced word runs the built-in even when a user command has its name.
    ScriptRun u("*define\ndefsub inc\ninc %0\n_inc %1\ngoto *end\n*inc\nmov %2, 7\nreturn\n*end\n");
    // The notice about the built-in command, checked below, is printed with debug output on.
    u.p.debug_verbosity = 1;
    EXPECT_EQ(u.go(), -1000) << u.err;
    // The plain inc went to the user's *inc, which sets %2 and leaves %0 alone.
    EXPECT_EQ(u.num(0), 0);
    EXPECT_EQ(u.num(1), 1);
    EXPECT_EQ(u.num(2), 7);
    EXPECT_NE(u.out.find("** executing builtin command 'inc' **\n"), std::string::npos);
    // The number of entries in the command table; adding or removing a command means changing it
    // here.
    EXPECT_EQ(func_lut.size(), 102u);

    // A word run as a built-in once and declared a user command later is
    // then called as the user command at the same place.
    ScriptRun later("*define\n"
                    "*again\n"
                    "inc %1\n"
                    "if %0 == 1 goto *done\n"
                    "defsub inc\n"
                    "mov %0, 1\n"
                    "goto *again\n"
                    "*inc\n"
                    "mov %2, 7\n"
                    "return\n"
                    "*done\n");
    EXPECT_EQ(later.go(), -1000) << later.err;
    // The first pass adds 1 with the built-in. On the second pass the same line calls *inc, so %1
    // stays at 1 and %2 becomes 7. A lookup remembered from the first pass must therefore not
    // survive the defsub.
    EXPECT_EQ(later.num(1), 1);
    EXPECT_EQ(later.num(2), 7);
}

TEST(ParserCommands, DefineSectionOnly)
{
    // The message can carry another name than the script used: linepage2 reports linepage, spi
    // reports soundpressplgin and automode reports mode_ext.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"linepage2 3", "Error at line 2: linepage: not in the define section\n"},
        {"spi \"x|y\"", "soundpressplgin: not in the define section"},
        {"automode", "mode_ext: not in the define section"},
        {"zenkakko", "zenkakko; not in the define section"},
        {"windowback", "windowback; not in the define section"},
        {"effectcut", "effectcut: not in the define section."},
        {"textgosub *a", "textgosub: not in the define section"},
        {"numalias a, 1", "numalias: not in the define section"},
        {"dim ?1[2]", "dim: not in the define section"},
        {"effect 5, 10, 100", "effect: not in the define section"},
    };
    for (const Case& c : cases) {
        ScriptRun r(std::string("*start\n") + c.line + "\n");
        // Takes the parser out of the define section. go() does not do this when it starts at
        // another label, and without it these commands would be accepted.
        r.p.script_mode = 0;
        EXPECT_EQ(r.go("start"), -1) << c.line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << "\n" << r.err;
    }
    // kidokuskip is allowed anywhere and switches both flags on.
    ScriptRun k("*start\nkidokuskip\n");
    k.p.script_mode = 0;
    EXPECT_EQ(k.go("start"), -1000) << k.err;
    EXPECT_TRUE(k.p.kidoku_skip_on);
    EXPECT_TRUE(k.p.kidoku_mode_on);
}

TEST(ParserCommands, DefineSettings)
{
    ScriptRun r("*define\n"
          "transmode Alpha\n"
          "transmode copy\n"
          "savedir \"first\"\n"
          "savedir \"second\"\n"
          "menusetwindow 20, 24, 1, 2, 1, 0, \"\"\n"
          "rmenu \"Save\", save, \"Odd\", nosuch\n"
          "lookbackcolor \"#FF8000\"\n"
          "selectcolor \"#010203\", \"#a0b0c0\"\n"
          "versionstr \"One\", \"Two\"\n"
          "defaultspeed 1, 2, 3\n"
          "effect 2, 10, 500\n"
          "effect 2, 1\n"
          "humanz 300\n"
          "shadedistance 3, 4\n"
          "useescspc\n");
    // Set before the run, because useescspc looks at it: with the shortcut forced, the command
    // leaves its flag off.
    r.p.button_shortcut_forced = true;
    EXPECT_EQ(r.go(), -1000) << r.err;
    // The later transmode wins, whereas for savedir the first one is kept.
    EXPECT_EQ(r.p.trans_mode, 3);
    EXPECT_EQ(std::string(r.p.save_dir), "first");
    EXPECT_EQ(r.p.menu_font.font_size, 24);
    EXPECT_EQ(r.p.menu_font.pitch_y, 2);
    EXPECT_TRUE(r.p.menu_font.bold_flag);
    EXPECT_FALSE(r.p.menu_font.shadow_on);
    EXPECT_EQ(r.p.menu_font.window_colour.g, 153);
    ASSERT_EQ(r.p.rmenu_items.size(), 2u);
    EXPECT_EQ(r.p.rmenu_items[0].system_call_no, 3);
    // An unknown system call name does not drop the menu entry; it stays in the list with -1.
    EXPECT_EQ(r.p.rmenu_items[1].system_call_no, -1);
    EXPECT_NE(r.out.find("Unsupported system call nosuch\n"), std::string::npos);
    EXPECT_EQ(r.p.lookback_rgb.r, 255);
    EXPECT_EQ(r.p.lookback_rgb.g, 128);
    EXPECT_EQ(r.p.lookback_rgb.b, 0);
    // The second colour of selectcolor is the one for the unselected state, here the blue part of
    // #a0b0c0.
    EXPECT_EQ(r.p.sentence_font.off_colour.b, 0xc0);
    EXPECT_EQ(std::string(r.p.version_text), "One\nTwo\n");
    EXPECT_EQ(r.p.text_speeds[2], 3);
    // Both definitions of effect 2 stay in the list; the second is added behind the first and does
    // not overwrite it.
    ASSERT_EQ(r.p.effect_defs.size(), 2u);
    EXPECT_EQ(r.p.effect_defs[0]->duration, 500);
    EXPECT_EQ(r.p.standing_z_border, 300);
    EXPECT_EQ(r.p.shade_offset[1], 4);
    EXPECT_FALSE(r.p.useescspc_on);

    ScriptRun z("*define\nhumanz 1000\nhumanz -1\n");
    EXPECT_EQ(z.go(), -1000) << z.err;
    // Neither 1000 nor -1 is stored. Both are reported and the script goes on.
    EXPECT_EQ(z.p.standing_z_border, 499);
    EXPECT_NE(z.err.find("index for humanz out of range: expected 0..999, got 1000"), std::string::npos) << z.err;
    EXPECT_NE(z.err.find("got -1"), std::string::npos) << z.err;

    // Done on the parser that has just run the script above, so the values below show that reset()
    // undoes its settings.
    r.p.reset();
    EXPECT_EQ(r.p.trans_mode, 2);
    EXPECT_TRUE(r.p.effect_defs.empty());
    EXPECT_EQ(std::string(r.p.save_menu_text), "Save");
    EXPECT_EQ(r.p.window_effect.effect_type, 1);
    EXPECT_EQ(r.p.menu_font.window_colour.r, 204);
}

// game allocates the backlog rings at once: a page count no game needs is
// refused when it is set, and the rings keep the size they had.
TEST(ParserCommands, AbsurdBacklogPageCountIsRefused)
{
    ScriptRun r("*define\nmaxkaisoupage 2000000000\n");
    EXPECT_EQ(r.go(), -1000);
    // Compared whole, so any extra message would fail the test. The command is refused without
    // ending the script.
    EXPECT_EQ(r.err, "Error at line 2: maxkaisoupage: too many pages; 2000000000 pages asked for, at most 100000; "
                     "the backlog keeps 17\n(*define line 1)\n");
    EXPECT_EQ(r.p.max_pages, 17);

    // The limit itself is still accepted, and without a message.
    ScriptRun most("*define\nmaxkaisoupage 100000\n");
    EXPECT_EQ(most.go(), -1000);
    EXPECT_EQ(most.err, "");
    EXPECT_EQ(most.p.max_pages, 100000);
}

TEST(ParserCommands, EffectsAndColours)
{
    // Number 1 cannot be defined and is fatal, while 2 is accepted in the settings test above.
    ScriptRun r("*define\neffect 1, 10\n");
    EXPECT_EQ(r.go(), -1);
    EXPECT_NE(r.err.find("Effect No. is out of range"), std::string::npos);

    // A colour needs the # and six hex digits, in either case. Too few digits or a wrong character
    // ends the script.
    struct Case {
        const char* text;
        bool ok;
    } colours[] = {{"#ff8000", true}, {"#FF8000", true}, {"ff8000", false}, {"#ff80", false}, {"#ff80zz", false}};
    for (const Case& c : colours) {
        ScriptRun k("*define\nlookbackcolor \"" + std::string(c.text) + "\"\n");
        EXPECT_EQ(k.go(), c.ok ? -1000 : -1) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(k.err.find("readColour: no preceeding #.") != std::string::npos ||
                        k.err.find("convHexToDec: not valid character for color.") != std::string::npos)
                << k.err;
        }
    }
}

TEST(ParserCommands, LinepageAddsTheWaitCharacter)
{
    ScriptRun r("*define\nlinepage\n^abc\n");
    // Three tokens are enough to run linepage, which changes how later text is read. The script is
    // then read again from the label without running anything, to look at the text token itself.
    r.go("define", 3);
    r.p.setCurrentLabel("define");
    r.p.readToken();  // linepage
    r.p.readToken();  // line end
    r.p.readToken();
    EXPECT_TRUE(r.p.script_h.isText());
    // The leading ^ is gone, and a backslash has been put between the text and its line feed.
    EXPECT_EQ(std::string(r.p.script_h.string_buffer), "abc\\\n");
}

// Loops run their simple integer statements from a decoded form; each such
// statement must give what its handler gives (a forced word always runs the
// handler), on the first pass and on the passes that reuse the form.
TEST(ParserCommands, DecodedStatementsMatchTheirHandlers)
{
    // Includes forms that are more than one plain operation, such as sums, trailing comments, a
    // second command on the line, out-of-range variables, overflow and zero divisors. These must
    // agree with the handler as well, whichever path they take.
    const char* statements[] = {
        "add %1, 3",
        "add %1,%2",
        "sub %1, %2",
        "mul %1, 2147483647",
        "div %1, 0",
        "mod %1, %3",
        "mod %1, 0",
        "mov %1, %2",
        "mov %1, 4294967295",
        "mov %1, 0x10",
        "mov %1, 3 mod 2",
        "inc %1",
        "dec %3",
        "add %1, 3 ; a comment",
        "add %1, 3 + 4",
        "add %1, 3: inc %2",
        "mov %5000, %1",
        "mov %1, %4097",  // past the plain table: through the handler, read nowhere else
        "mov %1, %100000000",
        "if %1 > %4097 inc %0",
        "add %4, 11",  // limited to 0..10: unchanged
        "inc %5",      // watched
        "if %1 > 100 mov %0, 1",
        "if %1 >= %2 mov %0, 1",
        "if %1 <= 7 inc %0",
        "if 3 < %1 inc %0",
        "if %1 = 7 inc %0",
        "if %1 == %2 inc %0",
        "if %1 <> 7 inc %0",
        "if %1 != 2 inc %0",
        "notif %1 == 7 inc %0",
        "if %1 == 7 & %2 == 2 inc %0",
        "if %1 == 8 | %2 == 2 inc %0",
        "if %1 == 7 modeword",
    };
    for (const char* statement : statements) {
        std::string results[2];
        for (int forced = 0; forced < 2; forced++) {
            // %4 is limited and %5 is watched before the loop starts, so these rules already apply
            // on the first pass. With %4 at 3, adding 11 would give 14, above its limit of 10.
            ScriptRun r(std::string("*define\nmov %1, 7: mov %2, 2: mov %3, -5: mov %4, 3\nintlimit 4, 0, 10\n"
                                    "watch_var %5\nfor %9 = 1 to 3\n") +
                        (forced ? "_" : "") + statement + "\nnext\n");
            EXPECT_EQ(r.go(), -1000) << statement << "\n" << r.err;
            for (int no : {0, 1, 2, 3, 4, 5, 5000}) results[forced] += std::to_string(r.num(no)) + " ";
            // Messages and unmatched words are compared too, so a warning must appear equally
            // often on both paths.
            results[forced] += "| " + r.err + "| " + r.unmatched;
        }
        // The two paths are compared with each other and not with fixed numbers, so a new
        // statement needs only a row in the list.
        EXPECT_EQ(results[0], results[1]) << statement;
    }
}
