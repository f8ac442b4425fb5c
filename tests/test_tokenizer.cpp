#include <gtest/gtest.h>

#include <string>

#include "script_fixture.h"

namespace {

enum { TG = 1, LP = 2, CP = 4, NOMARK = 8, CLICK = 16 };

struct TokenCase {
    const char* script;  // the loader adds a line feed
    int mode;            // TG textgosub, LP linepage, CP a CP932 script, NOMARK no_kidoku, CLICK clickstr
    const char* token;
    int next;  // offset of next_pos
    bool text;
    int flags;  // token_flags
};

// "\xE3\x81\x82" is a full-width character (3 bytes in UTF-8); "\x82\xA0" the same in CP932.
#define A "\xE3\x81\x82"
#define I "\xE3\x81\x84"
#define MARU "\xE3\x80\x82"

const TokenCase token_cases[] = {
    {"; note", 0, "; note\n", 6, false, 0},
    {"1 " A, 0, "1 " A "\n", 6, true, 0},       // a blank keeps the byte count even
    {"12 " A, 0, "12" A "\n", 7, true, 0},      // not after two digits
    {A " \t" I, 0, A I "\n", 9, true, 0},       // the older form drops blanks
    {"  \t1", 0, "1\n", 5, true, 0},
    {"1^a^", 0, "1 ", 1, true, 0},              // the marker starts the next token
    {"^a b^", 0, "a b\n", 6, true, 0},
    {"^`\xE2\x80\x8C`^", 0, "`\xE2\x80\x8C`\n", 8, true, 0},  // the non-joiner stays between the two
    {"^\xE2\x80\x8C^", 0, "\xE2\x80\x8C\n", 6, true, 0},
    {"^^ ^b^", 0, "", 2, true, 0},
    {"^a~~b^", 0, "a~b\n", 7, true, 0},
    {"^a~i~b^", 0, "a\x12" "b\n", 8, true, 0},
    {"^a@b\\^", 0, "a@b\\\n", 7, true, 0},
    {"^abc@def^", 0, "abc@def\n", 10, true, 0},
    {"^abc@def^", TG, "abc@", 5, true, 0},
    {"^abc^", TG, "abc", 4, true, 0},           // the closing marker begins the next token
    {A I, TG, A I "\n", 7, true, 0},
    {A I, TG | LP, A I, 6, true, 0},            // the line feed stays a token of its own
    {A I, LP, A I "\n", 7, true, 0},
    {A "@" I, TG, A "@", 4, true, 0},
    {A "_@" I, TG, A "_@" I "\n", 9, true, 0},  // "_" keeps a wait character in the text
    {A MARU I, TG | CLICK, A MARU, 6, true, 0},
    {A MARU MARU I, TG | CLICK, A MARU MARU, 9, true, 0},
    {A MARU I, CLICK, A MARU I "\n", 10, true, 0},
    {"^{%5}x{y}^", 0, "42x{y}\n", 11, true, 0},
    {"^{$1}{$2}^", 0, "hiStr\n", 11, true, 0},
    {A "$2%5?7[0]", 0, A "Str420\n", 13, true, 0},
    {A "$2%5", NOMARK, A "Str42\n", 7, true, 0},  // the line feed is not consumed
    {"`a~~b`", CP, "a~~b\n", 7, true, 0},
    {"\x82\xA0" "1 \x82\xA0", CP, "\x82\xA0" "1 \x82\xA0\n", 7, true, 0},
    {"GoTo *x", 0, "goto", 5, false, 0},
    {"_Gosub", 0, "_gosub", 6, false, 0},
    {"mov,%1", 0, "mov", 4, false, 1},
    {"mov \t, %1", 0, "mov", 7, false, 1},
    {"*Start, x", 0, "*start", 8, false, 1},
    {":x", 0, ":", 1, false, 0},
    {"~x", 0, "~", 1, false, 0},
    {"", 0, "\n", 1, false, 0},
    {":x", NOMARK, ":", 0, false, 0},
};

}  // namespace

TEST(Tokenizer, FirstTokenOfALine)
{
    for (const TokenCase& c : token_cases) {
        SCOPED_TRACE(c.script);
        LoadedScript s(c.script, (c.mode & CP) != 0);
        ScriptHandler& h = *s;
        h.setNumVariable(5, 42);
        h.getVariableData(1).str = "^hi";
        h.getVariableData(2).str = "Str";
        h.enableTextgosub(c.mode & TG);
        h.setLinepage(c.mode & LP);
        if (c.mode & CLICK) h.setClickstr(MARU);
        h.setCurrent(h.script_buffer);
        const std::string token = h.readToken(c.mode & NOMARK);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(s.offset(h.next_pos), c.next);
        EXPECT_EQ(h.isText(), c.text);
        EXPECT_EQ(h.token_flags, c.flags);
        EXPECT_EQ(h.current_pos, h.script_buffer);
    }
}

TEST(Tokenizer, CommentLeavesItsLineFeedAsTheNextToken)
{
    LoadedScript s("; c\nx");
    s->setCurrent(s->script_buffer);
    EXPECT_EQ(std::string(s->readToken(false)), "; c\n");
    EXPECT_EQ(std::string(s->readToken(false)), "\n");
    EXPECT_EQ(std::string(s->readToken(false)), "x");
}

TEST(Tokenizer, BadCharactersAreSkippedOrReported)
{
    struct Case {
        const char* script;
        int length;
        const char* token;
        const char* err;
    } cases[] = {
        {"&go", 3, "go", "readToken: skip unknown heading character & (26)\n"},
        {"& ;c", 4, ";c\n", "readToken: skip unknown heading character & (26)\n"},
        {"\0y", 2, "y", "readToken: skip NUL byte in the script\n"},
        {"^ab~i", 5, "ab\x12\n", "Warning (line 1): text tag group without closing ~\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LoadedScript s(std::string(c.script, size_t(c.length)));
        s->setCurrent(s->script_buffer);
        std::string token;
        Outcome o = run([&] { token = s->readToken(false); });
        EXPECT_FALSE(o.exited);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(o.err, c.err);
    }

    // The end of a text of its own is an empty token that stays put.
    LoadedScript s("x");
    const char* text = "";
    s->setCurrent(text);
    EXPECT_EQ(std::string(s->readToken(false)), "");
    EXPECT_EQ(s->next_pos, text);
}

TEST(Tokenizer, UnclosedInterpolationIsFatal)
{
    LoadedScript s("*a\n^x{%5^\n");
    s->setCurrent(s.at(s.find("^x")));
    Outcome o = run([&] { s->readToken(false); });
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.err, "Script error (line 2): interpolation missing }\n(String buffer: [x])\n");
}

TEST(Tokenizer, SkipToken)
{
    struct Case {
        const char* script;
        int current;  // current_pos after the blanks
        int next;
        int ret;
    } cases[] = {
        {"mov %1, 2 : add %1, 3", 0, 10, ':'},
        {"mov $1, \"a:b;c\" ; note", 0, 16, ';'},
        {A "x:y;z", 0, 9, '\n'},  // after a full-width character the whole line, and past its end
        {"   ", 3, 3, '\n'},
        {"  \"a" A "\":b", 2, 8, ':'},  // a full-width character inside quotes does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LoadedScript s(c.script);
        s->setCurrent(s->script_buffer);
        EXPECT_EQ(s->skipToken(), c.ret);
        EXPECT_EQ(s.offset(s->current_pos), c.current);
        EXPECT_EQ(s.offset(s->next_pos), c.next);
    }
}

TEST(Tokenizer, CompareString)
{
    struct Case {
        const char* script;
        const char* word;
        bool match;
    } cases[] = {
        {"  TO 5", "to", true}, {"tomato", "to", true}, {"t", "to", false},
        {"\tStep", "step", true}, {"x", "", true},   {"to", "tox", false},
    };
    for (const Case& c : cases) {
        LoadedScript s(c.script);
        s->setCurrent(s->script_buffer);
        EXPECT_EQ(s->compareString(c.word), c.match) << c.script << " " << c.word;
        EXPECT_NE(*s->next_pos, ' ');  // blanks are passed, the word is not
        EXPECT_NE(*s->next_pos, '\t');
    }
}

TEST(Tokenizer, ClickStopCharacters)
{
    LoadedScript s("x");
    ScriptHandler& h = *s;
    h.setClickstr("^" MARU "!");  // the marker is not a click-stop character
    EXPECT_EQ(h.clickstr_chars.size(), 2u);
    EXPECT_EQ(h.clickstr_chars.count('^'), 0u);
    struct Case {
        const char* text;
        bool recursive;
        int len;
    } cases[] = {
        {"@", false, 1}, {"\\x", false, 1}, {MARU "a", false, 3}, {MARU MARU, false, 0}, {MARU MARU, true, 3},
        {MARU "@", false, 0}, {"!a", false, 1}, {"a", false, 0},   {"", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(h.checkClickstr(c.text, c.recursive), c.len) << c.text;
    h.setClickstr("");
    EXPECT_TRUE(h.clickstr_chars.empty());
}

TEST(Tokenizer, WarningFormat)
{
    LoadedScript s("a\nb");
    s->current_pos = s.at(2);
    Outcome o = run([&] { s->errorWarning("careful"); });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(o.err, "Warning (line 2): careful\n");
}

// What the run loop does with a word no table knows: report it and skip its
// statement. Over bytes that are skipped with a report (a NUL inside a line,
// an unknown heading character) every token must start after the one before,
// so that the script always reaches its end.
TEST(Tokenizer, SkippedBytesNeverLeadBack)
{
    const std::string cases[] = {
        std::string("say \"a\0b\"\nsay \"after\"", 21),
        std::string("pr\0int 1\nsay \"after\"", 20),
        std::string("^a\0b^\nsay \"after\"", 17),
        std::string(A "\0" I "\nsay \"after\"", 19),
        std::string("x &y\nsay \"after\"", 16),
    };
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        LoadedScript s(script);
        ScriptHandler& h = *s;
        h.setCurrent(h.script_buffer);
        const char* end = h.script_buffer + h.script_length;
        const char* last = nullptr;
        std::string words;
        Outcome o = run([&] {
            for (int steps = 0; steps < 100 && h.next_pos < end; steps++) {
                h.readToken(false);
                ASSERT_TRUE(last == nullptr || h.current_pos > last) << "token " << steps << " leads back";
                last = h.current_pos;
                const std::string t = h.string_buffer.c_str();
                if (!h.isText() && !t.empty() && t[0] >= 'a' && t[0] <= 'z') {
                    words += t + " ";
                    h.skipToken();
                }
            }
        });
        EXPECT_FALSE(o.exited);
        EXPECT_EQ(h.next_pos, end);
        EXPECT_NE(words.find("say"), std::string::npos) << words;  // the statement after was reached
    }
}
