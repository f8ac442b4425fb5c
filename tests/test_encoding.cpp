/*
 * Runs byte strings through the UTF-8 and CP932 encodings and compares the code points, byte
 * lengths, warnings and tag translations that come out. Most checks are table-driven: a loop names
 * the case in a trace, copies its text into a Text buffer and compares the results. decodeAll
 * joins the separate operations, requiring that decoding, sizing and counting agree on one text.
 * The fixture swaps process-wide state (the ligature lookup and the exit hook) around its tests
 * and puts file_encoding back, so a test may set these freely. The parseTags tests must set
 * file_encoding first, since parseTags takes its encoding from there.
 */
#include "encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "process_exit.h"

namespace {

// Decoding only passes the face on to the ligature lookup, so any non-null
// pointer serves as one.
const int face_storage = 0;
const Fontinfo* const face = reinterpret_cast<const Fontinfo*>(&face_storage);

// Stands in for the ligature table: "fi", two backquotes and a doubled em
// dash (a sequence that starts with a byte above 0x7F).
unsigned short fakeLigatures(const char* s, const Fontinfo* fi, int& len)
{
    // Also catches a lookup made when decoding without a face: the null would differ from face and
    // fail the running test, even if the decoded result happened to be right.
    EXPECT_EQ(fi, face) << "ligatures looked up without the face";
    // No entry is a prefix of another, so the first match is the only one and the order does not
    // matter. A longer sequence sharing its start with a shorter one would have to come first.
    static const std::pair<const char*, unsigned short> table[] = {
        {"\xE2\x80\x94\xE2\x80\x94", 0x2E3A}, {"fi", 0xFB01}, {"``", 0x201C}};
    for (const auto& l : table)
        if (strncmp(s, l.first, strlen(l.first)) == 0) {
            len = int(strlen(l.first));
            return l.second;
        }
    // Zero means no ligature starts here. len is left as it was, so a caller has to set the length
    // of the plain character itself.
    return 0;
}

// Carries the exit status from the hook to the test. A type of its own keeps the catch from taking
// an unrelated exception for an exit.
struct ExitCalled {
    int status;
};
// Throwing keeps the promise not to return and still leaves the process alive: the stack unwinds
// out of the code under test into the catch block of the test.
[[noreturn]] void throwOnExit(int status) { throw ExitCalled{status}; }

// The decoder must stay inside the text, so texts live in exactly sized heap
// buffers where the address sanitizer sees any read past the NUL.
class Text {
public:
    // Texts given as C strings end at their first NUL, so a case cannot hold one inside; the only
    // NUL is the terminator added here.
    explicit Text(const std::string& s) : buf_(s.begin(), s.end()) { buf_.push_back('\0'); }
    // Valid only while the Text lives, so the tests keep it in a named variable for as long as
    // they use the pointer.
    const char* get() const { return buf_.data(); }

private:
    std::vector<char> buf_;
};

// Makes unprintable texts readable in failure messages and comparisons: "\xE3\x81" becomes "E3 81
// " with a blank after each byte.
std::string hex(const std::string& s)
{
    std::string r;
    // Two digits, a blank and the NUL fill this exactly.
    char b[4];
    // The bytes must be unsigned: where char is signed, 0xE3 would be widened to a negative int
    // and print as FFFFFFE3, cut to fit the buffer.
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02X ", c);
        r += b;
    }
    return r;
}

// Steps through s by the lengths the decoder reports and returns each code point with its byte
// count. The counts add up to the length of s, so a case also fixes which bytes belong to which
// character. With a null fi the text is read without a face.
std::vector<std::pair<unsigned short, int>> decodeAll(const Encoding& enc, const std::string& s, const Fontinfo* fi)
{
    Text t(s);
    std::vector<std::pair<unsigned short, int>> out;
    for (const char* p = t.get(); *p;) {
        // An impossible length, so a decoder that forgets to set it fails the checks below instead
        // of passing with the value of the previous step.
        int len = -1;
        unsigned short cp = enc.Decode_impl(p, len, fi);
        EXPECT_EQ(enc.Charsz_impl(p, fi), len) << "size and decoding disagree at offset " << p - t.get();
        EXPECT_GT(len, 0);
        // The expectation above only records the failure and carries on; without this break a
        // length of 0 would repeat the same position for ever.
        if (len <= 0) break;
        out.emplace_back(cp, len);
        p += len;
    }
    EXPECT_EQ(enc.CharacterCount(t.get(), fi), int(out.size()));
    return out;
}

class EncodingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_encoding_ = file_encoding;
        ligature_lookup = fakeLigatures;
        setExitHook(throwOnExit);
    }
    // GoogleTest runs this after a failed assertion too. Only file_encoding gets its earlier value
    // back; the lookup and the exit hook go to null, whatever they were before SetUp.
    void TearDown() override
    {
        file_encoding = saved_encoding_;
        ligature_lookup = nullptr;
        setExitHook(nullptr);
    }

    UTF8Encoding utf8;
    CP932Encoding cp932;

private:
    Encoding* saved_encoding_ = nullptr;
};

// ---------------------------------------------------------------------------
// UTF-8

TEST_F(EncodingTest, Utf8DecodesOneCharacter)
{
    // The value is built from the payload bits of the bytes present: E3 81 82 gives 3 << 12 | 1 <<
    // 6 | 2 = 0x3042. When the text stops early, the missing bits stay zero, so E3 81 gives 0x3040
    // and C3 alone gives 3 << 6 = 0xC0. A leading non-joiner adds its three bytes to the length of
    // the character after it, hence 3 + 1 = 4 before "A".
    struct Case {
        const char* text;
        unsigned short cp;
        int len;
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE3\x81\x82", 0x3042, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x9F\x98\x80", 0xF600, 4},      // beyond the BMP: low 16 bits only
        {"\xE2\x80\x8C" "A", 0x41, 4},        // zero width non-joiner goes with the next character
        {"\xE2\x80\x8C\xE3\x81\x82", 0x3042, 6},
        {"\x10", 0x10, 1},                    // stand-alone inline code
        {"\x17\x05\xFF", 0x17, 3},            // inline code with its argument
        {"\x1E\x7F\x7F", 0x1E, 3},
        {"\x1F\x10", 0x1F, 2},
        {"|b", '|', 1},                       // the bar is plain text without a face
        {"fi", 'f', 1},                       // and so are ligatures
        // Truncated at the NUL: the value is what the bytes give, the length stops short.
        {"\xC3", 0xC0, 1},
        {"\xE3", 0x3000, 1},
        {"\xE3\x81", 0x3040, 2},
        {"\xF0", 0, 1},
        {"\xF0\x9F\x98", 0xF600, 3},
        {"\xE2\x80\x8C", 0, 3},
        // Cut off by the end of the line: a line feed is never a trail byte.
        {"\xC3\n", 0xC0, 1},
        {"\xE3\n", 0x3000, 1},
        {"\xE3\x81\n", 0x3040, 2},
        {"\xF0\x9F\n", 0xF000, 2},
        {"\x17", 0x17, 1},
        {"\x17\x05", 0x17, 2},
        {"\x1F", 0x1F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text));
        Text t(c.text);
        int len = -1;
        EXPECT_EQ(utf8.Decode_impl(t.get(), len, nullptr), c.cp);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(utf8.Charsz_impl(t.get(), nullptr), c.len);
    }
}

// A length of 0 does not move a loop that steps by it, so such a loop must test for null or for
// the value 0 itself.
TEST_F(EncodingTest, Utf8NullTextIsEmpty)
{
    int len = -1;
    EXPECT_EQ(utf8.Decode_impl(nullptr, len, face), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(utf8.Charsz_impl(nullptr, face), 0);
    EXPECT_EQ(utf8.CharacterCount(nullptr, face), 0);
}

TEST_F(EncodingTest, Utf8StrayContinuationByteWarnsAndTakesTwoBytes)
{
    // The literal is in two pieces because "A" is a hex digit and would otherwise be read as part
    // of the escape. It is no trail byte either, yet it is consumed together with the stray byte.
    Text t("\x80" "A rest");
    int len = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(utf8.Decode_impl(t.get(), len, nullptr), 0xF041);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: UTF8Encoding::Decode called on incomplete character (string: \x80" "A rest)\n");
    EXPECT_EQ(len, 2);

    // Sizing prints a warning of its own with other words, so each call is captured separately.
    testing::internal::CaptureStderr();
    EXPECT_EQ(utf8.Charsz_impl(t.get(), nullptr), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: NextCharSize called on incomplete character\n");

    // The warning shows at most 128 bytes of the text.
    Text long_text("\xBF" + std::string(300, 'a'));
    // The limit counts the stray byte: it and 127 of the 300 letters are shown.
    testing::internal::CaptureStderr();
    utf8.Decode_impl(long_text.get(), len, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: UTF8Encoding::Decode called on incomplete character (string: \xBF" + std::string(127, 'a') +
                  ")\n");
}

TEST_F(EncodingTest, Utf8DecodesTextsWithAndWithoutFace)
{
    using Seq = std::vector<std::pair<unsigned short, int>>;
    // A dropped bar is counted with the character after it: "a|b" is one byte and then two, and
    // "|fi" is 1 + 2 = 3. In "x|" the bar is followed only by the NUL, so the result is value 0
    // with length 1; a length of 2 would carry the caller past the terminator.
    struct Case {
        const char* text;
        bool with_face;
        Seq expected;
    } cases[] = {
        {"fi", true, {{0xFB01, 2}}},
        {"fi", false, {{'f', 1}, {'i', 1}}},
        {"``Hi", true, {{0x201C, 2}, {'H', 1}, {'i', 1}}},
        {"\xE2\x80\x94\xE2\x80\x94", true, {{0x2E3A, 6}}},
        {"\xE2\x80\x94\xE2\x80\x94", false, {{0x2014, 3}, {0x2014, 3}}},
        // A single bar is dropped and splits ligatures; a doubled one shows a bar.
        {"a|b", true, {{'a', 1}, {'b', 2}}},
        {"a||b", true, {{'a', 1}, {'|', 2}, {'b', 1}}},
        {"f|i", true, {{'f', 1}, {'i', 2}}},
        {"|fi", true, {{0xFB01, 3}}},
        {"a|b", false, {{'a', 1}, {'|', 1}, {'b', 1}}},
        {"x|", true, {{'x', 1}, {0, 1}}},  // a bar at the end stops at the NUL
        // The non-joiner is never a character of its own and keeps "fi" apart.
        {"f\xE2\x80\x8Ci", true, {{'f', 1}, {'i', 4}}},
        {"\xE2\x80\x8C" "fi", true, {{0xFB01, 5}}},
        {"\x14" "fi\x17\x01\x01", true, {{0x14, 1}, {0xFB01, 2}, {0x17, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text) + (c.with_face ? "with face" : "without face"));
        EXPECT_EQ(decodeAll(utf8, c.text, c.with_face ? face : nullptr), c.expected);
    }
}

TEST_F(EncodingTest, DecodeWithLigaturesUsesTheFace)
{
    // This entry point takes the face by reference, so unlike Decode_impl it cannot be asked to go
    // without one.
    Text t("fi");
    int len = 0;
    EXPECT_EQ(utf8.DecodeWithLigatures(t.get(), *face, len), 0xFB01);
    EXPECT_EQ(len, 2);

    // With no lookup installed a face alone yields no ligatures, and the letters are decoded
    // singly. SetUp installs the lookup again for the next test.
    ligature_lookup = nullptr;
    EXPECT_EQ(utf8.DecodeWithLigatures(t.get(), *face, len), 'f');
    EXPECT_EQ(len, 1);
}

TEST_F(EncodingTest, Utf8Encodes)
{
    // The cases sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800. A
    // 16-bit code point never needs more than three bytes.
    struct Case {
        unsigned short cp;
        const char* bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x3042, "\xE3\x81\x82"},
        {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        // Filled with "x" so that the string comparison succeeds only if Encode writes the NUL
        // itself. Four bytes hold the longest result and its terminator; the returned count leaves
        // the NUL out.
        char out[4] = {'x', 'x', 'x', 'x'};
        const int n = utf8.Encode(c.cp, out);
        EXPECT_EQ(n, int(strlen(c.bytes)));
        EXPECT_STREQ(out, c.bytes);
        EXPECT_EQ(utf8.Encode(c.cp), c.bytes);

        int len = 0;
        EXPECT_EQ(utf8.Decode_impl(out, len, nullptr), c.cp);
        EXPECT_EQ(len, n);
    }
}

TEST_F(EncodingTest, Utf8PreviousStepsBackOneCharacter)
{
    // Going back is not the reverse of decoding for inline codes: decoding takes 0x17 and its two
    // arguments as three bytes, while one step back from the end of "a\x17\x05\x01" moves from 4
    // to 3 only.
    struct Case {
        const char* text;
        int pos;
        int expected;
    } cases[] = {
        {"a\xC3\xA9", 3, 1},
        {"a\xC3\xA9", 1, 0},
        {"\xC3\xA9", 1, 0},                  // one byte past the start: the start
        {"abc", 0, 0},
        {"\xE3\x81\x82\xE3\x81\x84", 6, 3},
        {"\xE3\x81\x82\xE3\x81\x84", 3, 0},
        {"\x80\x80\x80", 3, 0},              // never before the start
        {"a\x17\x05\x01", 4, 3},             // inline-code arguments are single bytes here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text) + "at " + std::to_string(c.pos));
        Text t(c.text);
        EXPECT_EQ(utf8.Previous(t.get() + c.pos, t.get()) - t.get(), c.expected);
    }
    Text t("abc");
    // A null position yields the start of the text, not null.
    EXPECT_EQ(utf8.Previous(nullptr, t.get()), t.get());
}

// ---------------------------------------------------------------------------
// CP932

TEST_F(EncodingTest, Cp932DecodesOneCharacter)
{
    // A first byte without a table, such as 0xF0, takes one byte even when another follows. A lead
    // byte takes its follower whether or not the pair is mapped, so value 0 may come with length 1
    // or 2, and callers must advance by the length. Inline codes have no arguments here: 0x17 is a
    // single byte.
    struct Case {
        const char* text;
        unsigned short cp;
        int len;
    } cases[] = {
        {"\x82\xA0", 0x3042, 2},
        {"\x81\x5C", 0x2015, 2},
        {"\x81\x60", 0xFF5E, 2},
        {"\xFA\x40", 0x2170, 2},
        {"\xED\x40", 0x7E8A, 2},
        {"\x82\x20", 0, 2},      // bad trail byte: the pair is still one character
        {"\xB1", 0xFF71, 1},
        {"A", 0x41, 1},
        {"~", 0x7E, 1},
        {"\x7F", 0x7F, 1},
        {"\x80", 0, 1},
        {"\xA0", 0, 1},
        {"\xFD", 0, 1},
        {"\xF0\x40", 0, 1},      // user-defined rows are not mapped
        {"\x82", 0, 1},          // lead byte cut off by the NUL
        {"\x82\n", 0, 1},        // or by the end of the line
        {"\x17\x05\xFF", 0x17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text));
        Text t(c.text);
        int len = -1;
        // Decoding gets a face and sizing gets none, yet the lengths must match: in this encoding
        // the face plays no part.
        EXPECT_EQ(cp932.Decode_impl(t.get(), len, face), c.cp);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(cp932.Charsz_impl(t.get(), nullptr), c.len);
    }
}

TEST_F(EncodingTest, Cp932SizeAgreesWithDecodingForEveryFirstByte)
{
    // Starts at 1 because 0 is the terminator and not a character.
    for (int b = 1; b < 256; ++b) {
        for (const char trail : {'\x40', '\0'}) {
            SCOPED_TRACE(b);
            const char text[3] = {char(b), trail, '\0'};
            int len = 0;
            cp932.Decode_impl(text, len, nullptr);
            EXPECT_EQ(cp932.Charsz_impl(text, nullptr), len);
            // A first byte with a table is a lead byte and takes two bytes, unless the NUL
            // follows: 0x82 0x40 has length 2, 0x82 alone has length 1.
            EXPECT_EQ(len, fmcp932_tbl[b].table && trail ? 2 : 1);
        }
    }
}

TEST_F(EncodingTest, Cp932IgnoresLigaturesAndBars)
{
    using Seq = std::vector<std::pair<unsigned short, int>>;
    EXPECT_EQ(decodeAll(cp932, "fi|x", face), (Seq{{'f', 1}, {'i', 1}, {'|', 1}, {'x', 1}}));
}

TEST_F(EncodingTest, Cp932Encodes)
{
    // A character that cannot be encoded gives length 0 and an empty string, so the buffer is
    // terminated in that case too. Code point 0 gives the same result, and a caller cannot tell
    // the two apart.
    struct Case {
        unsigned short cp;
        const char* bytes;
    } cases[] = {
        {0x3042, "\x82\xA0"},
        {0xFF71, "\xB1"},
        {0x41, "A"},
        {0x2170, "\xFA\x40"},
        {0xFFE2, "\x81\xCA"},
        {0x00A5, ""},   // no code of its own
        {0x0000, ""},
        {0xE000, ""},   // no table for the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        char out[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(cp932.Encode(c.cp, out), int(strlen(c.bytes)));
        EXPECT_STREQ(out, c.bytes);
        EXPECT_EQ(cp932.Encode(c.cp), c.bytes);
    }
}

TEST_F(EncodingTest, Cp932PreviousWalksFromTheStart)
{
    // Trail bytes share values with lead bytes, so looking back from a position cannot tell where
    // a character begins. For 81 82 82 A0 the walk goes 0, 2, 4, and the last start before 4 is 2.
    // The cost therefore grows with the distance from the start.
    struct Case {
        const char* text;
        int pos;
        int expected;
    } cases[] = {
        {"a\x82\xA0" "b", 3, 1},
        {"a\x82\xA0" "b", 4, 3},
        {"a\x82\xA0" "b", 2, 1},          // inside a character: its start
        {"\x81\x82\x82\xA0", 4, 2},       // 0x82 is a trail byte first, then a lead byte
        {"ab", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text) + "at " + std::to_string(c.pos));
        Text t(c.text);
        EXPECT_EQ(cp932.Previous(t.get() + c.pos, t.get()) - t.get(), c.expected);
    }
}

TEST_F(EncodingTest, NamesMarkersAndCharacterCounts)
{
    EXPECT_EQ(utf8.which(), "utf8");
    EXPECT_EQ(utf8.text_marker, '^');
    EXPECT_TRUE(utf8.has_tags);
    EXPECT_EQ(cp932.which(), "cp932");
    EXPECT_EQ(cp932.text_marker, '`');
    EXPECT_FALSE(cp932.has_tags);

    // The inline code counts as one character together with its arguments: a, the three-byte kana,
    // the code and b make 4.
    EXPECT_EQ(utf8.CharacterCount("a\xE3\x81\x82\x17\x01\x01" "b", nullptr), 4);
    EXPECT_EQ(utf8.CharacterCount("a|fi", face), 2);
    EXPECT_EQ(cp932.CharacterCount("a\x82\xA0\xB1\x7F", nullptr), 4);
    EXPECT_EQ(cp932.CharacterCount("", nullptr), 0);
}

// ---------------------------------------------------------------------------
// Tags

TEST_F(EncodingTest, ParseTagsTranslatesTagGroups)
{
    // Arguments are stored as two 7-bit groups, low group first, with 0xFF standing for a zero
    // group because a NUL would end the string. For "x+10" the value is 8192 + 10 = 8202 = 64 *
    // 128 + 10, giving 0A 40; for "y5" it is 05 FF. Relative values are kept around 8192, and for
    // the size tags the sign is reversed: "+4" is stored as 8188. A full group of 127 is 0x7F, so
    // it stays distinct from zero.
    struct Case {
        const char* text;
        const char* expected;
        const char* warnings;
    } cases[] = {
        {"~~", "~", ""},
        {"a~~b", "a~b", ""},
        {"a~", "a~", ""},                              // a last "~" is kept
        {"~b i~", "\x14\x12", ""},                      // blanks between tags are skipped
        {"~dritbfs~", "\x10\x11\x12\x13\x14\x15\x16", ""},
        {"~n~x~u~", "\x1F\x10x\x1F\x11", ""},
        {"~x+10y5~", "\x1A\x0A\x40\x1D\x05\xFF", ""},   // 8202, then 5
        {"~x-3~", "\x1A\x7D\x3F", ""},                  // 8189
        {"~y+0~", "\x1C\xFF\x40", ""},                  // 8192
        {"~x20~", "\x1B\x14\xFF", ""},
        {"~=0~", "\x17\xFF\xFF", ""},
        {"~=~", "\x17\xFF\xFF", ""},                    // no digits: 0
        {"~=16383~", "\x17\x7F\x7F", ""},
        {"~=16384~", "\x17\xFF\xFF", ""},               // 14 bits wrap
        {"~+4~", "\x18\x7C\x3F", ""},                   // 8188: 4 smaller
        {"~-4~", "\x18\x04\x40", ""},                   // 8196: 4 larger
        {"~%50~", "\x19\x32\xFF", ""},
        {"~c5~", "\x1E\x05\xFF", ""},
        {"~=12b~", "\x17\x0C\xFF\x14", ""},
        {"^~i~x^", "^\x12x^", ""},
        {"~i~\xE3\x81\x82", "\x12\xE3\x81\x82", ""},
        {"~q~z", "z", "Warning: unknown tag ~q~\n"},
    };
    file_encoding = &utf8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        const CBString r = parseTags(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
        EXPECT_EQ(hex(r.str()), hex(c.expected));
    }
}

TEST_F(EncodingTest, ParseTagsLeavesCp932TextAlone)
{
    file_encoding = &cp932;
    // The last text has a tag group without its closing tilde, which would end the program under
    // UTF-8; here it is returned as it stands.
    for (const char* text : {"~b~", "~~", "\x82\xA0~=1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseTags(text), text);
    }
}

TEST_F(EncodingTest, UnclosedTagGroupIsFatal)
{
    file_encoding = &utf8;
    for (const char* text : {"~b", "abc~=12", "~x+"}) {
        SCOPED_TRACE(text);
        // Stays -1 if parseTags returns normally, so a missing exit fails the status check.
        int status = -1;
        testing::internal::CaptureStderr();
        // The exception must be caught before the captured output is read; if it escaped, the test
        // would end with stderr still redirected.
        try {
            parseTags(text);
        } catch (const ExitCalled& e) {
            status = e.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: non-matching ~tags~\n");
        EXPECT_EQ(status, 1);
    }
}

TEST_F(EncodingTest, TranslateTagReportsWhatItConsumed)
{
    // The text begins after the opening tilde, and the length covers one tag: its letter, sign and
    // digits, as in "x+10y" with 1 + 1 + 2 = 4. A blank is consumed as a tag of its own, and the
    // closing tilde is not counted.
    struct Case {
        const char* text;
        int len;
    } cases[] = {
        {"b i", 1}, {" b", 1}, {"x+10y", 4}, {"y-7~", 3}, {"x5", 2}, {"=123a", 4}, {"%", 1}, {"n~", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int len = 0;
        utf8.TranslateTag(c.text, len);
        EXPECT_EQ(len, c.len);
    }
}

TEST_F(EncodingTest, InlineArgumentsRoundTripWithoutNul)
{
    // These values lie where a 7-bit group fills or becomes zero: 127 fills the low group, 128
    // leaves it zero and puts 1 in the high one, and 16383 fills both.
    for (int v : {0, 1, 127, 128, 129, 8191, 8192, 16383}) {
        SCOPED_TRACE(v);
        const std::string digits = "=" + std::to_string(v);
        // Enters as the one byte of "=" and leaves with the digits added: 4 for "=127".
        int len = 1;
        const CBString code = set_int(0x17, digits.c_str(), len, 1, 0);
        EXPECT_EQ(len, int(digits.size()));
        ASSERT_EQ(code.length(), 3);
        EXPECT_EQ(code[0], '\x17');
        EXPECT_NE(code[1], '\0');
        EXPECT_NE(code[2], '\0');
        EXPECT_EQ(get_int(code), v);
    }
    // Relative arguments: the offset 8192 is added to +N and taken from -N.
    int len = 2;
    // The number is found without the help of len, which is not reset between these calls. The
    // fourth argument is the sign applied to the number and the fifth the offset: 8192 + 100 here,
    // 8192 - 100 in the next call.
    EXPECT_EQ(get_int(set_int(0x1A, "+100", len, 1, 8192)), 8292);
    EXPECT_EQ(get_int(set_int(0x1A, "-100", len, -1, 8192)), 8092);
    // 8192 - 9000 is -808, which 14 bits hold as 16384 - 808 = 15576.
    EXPECT_EQ(get_int(set_int(0x1A, "-9000", len, -1, 8192)), 16384 - 808);  // wraps
}

TEST_F(EncodingTest, SetStyleAppliesStyleLetters)
{
    const char* misuse = "Warning: tag ~%c~ cannot be used in this context\n";
    // The style is a set of bits: "i" toggles 1, "b" toggles 2 and "s" toggles 4, while "r", "t"
    // and "f" clear those same bits and "d" clears them all. So "r" on 3 leaves 2, and on 2
    // changes nothing. A letter that draws a warning leaves the style as it was.
    struct Case {
        int style;
        char tag;
        int expected;
        const char* warning;  // printf format with the letter, or null
    } cases[] = {
        {7, 'd', 0, nullptr}, {3, 'r', 2, nullptr}, {2, 'r', 2, nullptr}, {0, 'i', 1, nullptr},
        {1, 'i', 0, nullptr}, {3, 't', 1, nullptr}, {0, 'b', 2, nullptr}, {2, 'b', 0, nullptr},
        {5, 'f', 1, nullptr}, {0, 's', 4, nullptr}, {4, 's', 0, nullptr}, {5, ' ', 5, nullptr},
        {5, '*', 5, misuse},  {5, '+', 5, misuse},  {5, '-', 5, misuse},  {5, '/', 5, misuse},
        {5, 'n', 5, misuse},  {5, 'u', 5, misuse},  {5, 'x', 5, misuse},  {5, 'y', 5, misuse},
        {5, 'c', 5, "Warning: unknown tag ~%c~\n"}, {5, 'q', 5, "Warning: unknown tag ~%c~\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.tag));
        int style = c.style;
        testing::internal::CaptureStderr();
        utf8.SetStyle(style, c.tag);
        // Stays empty for letters without a warning, so the comparison also proves that nothing
        // was printed.
        std::string expected;
        if (c.warning) {
            char buf[80];
            snprintf(buf, sizeof buf, c.warning, c.tag);
            expected = buf;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        EXPECT_EQ(style, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Character classes

TEST(CharacterClasses, NonspacingMarks)
{
    struct Case {
        unsigned short ch;
        bool expected;
    } cases[] = {
        {0x0301, true},  {0x0300, true},  {0x036F, true},  {0x02FF, false}, {0x0370, false},
        {0x05C7, true},  {0x05C6, false}, {0x0900, false}, {0x0901, true},  {0x20DD, false},
        {0x3099, true},  {0x309B, false}, {0xFE26, true},  {0xFE27, false}, {0x0041, false},
        {0x0000, false}, {0xFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isNonspacing(c.ch), c.expected) << std::hex << c.ch;

    // The cases above test single points; these totals over all 16-bit values notice an entry
    // added, dropped, split or merged elsewhere in the table. They must be updated whenever the
    // table changes its size on purpose.
    int points = 0, ranges = 0;
    // The counter is an int because an unsigned short would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (int ch = 0; ch <= 0xFFFF; ++ch)
        if (isNonspacing((unsigned short)ch)) {
            ++points;
            // A range is counted at its first point, the one whose predecessor is not a mark.
            // Testing for 0 first keeps the predecessor from wrapping round to 0xFFFF.
            if (ch == 0 || !isNonspacing((unsigned short)(ch - 1))) ++ranges;
        }
    EXPECT_EQ(points, 756);
    EXPECT_EQ(ranges, 145);
}

TEST(CharacterClasses, SpaceSeparators)
{
    for (unsigned short ch : {0x0020, 0x00A0, 0x1680, 0x180E, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(isSpace(ch)) << std::hex << ch;
    // Tab, line feed and the zero width space 0x200B are not spaces here, so code that wants to
    // skip them has to test for them separately.
    for (unsigned short ch : {0x0009, 0x000A, 0x001F, 0x0021, 0x1FFF, 0x200B, 0x2060, 0xFEFF})
        EXPECT_FALSE(isSpace(ch)) << std::hex << ch;
}

}  // namespace
