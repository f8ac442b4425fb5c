/*
 * Checks the ligature table and the text decoder against real font faces that cover different
 * characters. Tests fill the table `ligs` with built-in groups or single sequences, decode a text,
 * and compare the code points and byte lengths that come out; a few look into the table directly.
 * The table and the lookup pointer are globals, so the fixture resets both around every test. The
 * paths must be set before the font system starts, since it is handed them to work with.
 */
#include "ligatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DirPaths.h"
#include "Fontinfo.h"
#include "encoding.h"
#include "font.h"
#include "test_support.h"

namespace {


using Decoded = std::vector<std::pair<unsigned short, int>>;

// Faces in slots 0 (DejaVu Sans: every built-in ligature), 1 (DejaVu Sans
// Mono: "fi" and "fl" only of the f-ligatures) and 2 (IPA Gothic: none of
// them, nor U+2122).
class LigatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_.write("face0.ttf", fileBytes(sans_file));
        game_.write("face1.ttf", fileBytes(mono_file));
        game_.write("face2.ttf", fileBytes(gothic_file));
        testing::internal::CaptureStderr();
        paths_.add(game_.path().c_str());
        testing::internal::GetCapturedStderr();
        // Nulled first, so a pointer found later can only have been set by InitialiseFontSystem
        // and is not left from an earlier test.
        ligature_lookup = nullptr;
        InitialiseFontSystem(&paths_);
        ClearLigatures();
    }
    void TearDown() override
    {
        ClearLigatures();
        Fonts.init(nullptr);
        ligature_lookup = nullptr;
    }

    // Decodes the whole text with the face of the slot, as text drawing does.
    Decoded decode(const std::string& text, int slot)
    {
        Fontinfo fi;
        fi.font_style = slot;
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        Decoded out;
        for (const char* p = buf.data(); *p;) {
            int len = 0;
            const unsigned short cp = utf8_.DecodeWithLigatures(p, fi, len);
            // Measuring and decoding must agree at each position, so every text decoded in these
            // tests checks Charsz_impl as well.
            EXPECT_EQ(utf8_.Charsz_impl(p, &fi), len);
            // A length of zero would keep p in place and loop without end; stopping leaves a short
            // result that shows up in the caller's comparison.
            if (len <= 0) break;
            out.emplace_back(cp, len);
            p += len;
        }
        return out;
    }

    TempDir game_;
    DirPaths paths_;
    UTF8Encoding utf8_;
};

TEST_F(LigatureTest, StartingTheFontSystemInstallsTheLookup)
{
    EXPECT_EQ(ligature_lookup, &lookupLigature);
}

TEST_F(LigatureTest, DecodingFallsBackToWhatTheFaceHas)
{
    struct Case {
        const char* what;
        // A bit mask: 1 for quotes, 2 for dashes, marks and spaces, 4 for f-ligatures, 8 for hash
        // escapes. The value 9 is 1 + 8.
        int groups;
        std::string text;
        int slot;
        // Each pair is a code point and the bytes it used up. A splitter is counted with the
        // character after it: in "f|i" the i has length 2, and with the three-byte joiner U+200C
        // it has length 4.
        Decoded expected;
    } cases[] = {
        {"quotes", 9, "``Hi''", 0, {{0x201C, 2}, {'H', 1}, {'i', 1}, {0x201D, 2}}},
        {"single quotes", 1, "`a'", 2, {{0x2018, 1}, {'a', 1}, {0x2019, 1}}},
        {"ffi with every f-ligature", 4, "ffi", 0, {{0xFB03, 3}}},
        {"ffi without U+FB03 and U+FB00", 4, "ffi", 1, {{'f', 1}, {0xFB01, 2}}},
        {"ffl without U+FB04 and U+FB00", 4, "ffl", 1, {{'f', 1}, {0xFB02, 2}}},
        {"no f-ligatures at all", 4, "ffi", 2, {{'f', 1}, {'f', 1}, {'i', 1}}},
        {"ff then a letter", 4, "ffx", 0, {{0xFB00, 2}, {'x', 1}}},
        {"dashes, longest first", 2, "a---b--c", 0, {{'a', 1}, {0x2014, 3}, {'b', 1}, {0x2013, 2}, {'c', 1}}},
        {"trade mark shown", 2, "(tm)", 0, {{0x2122, 4}}},
        {"trade mark missing", 2, "(tm)", 2, {{'(', 1}, {'t', 1}, {'m', 1}, {')', 1}}},
        {"daggers and ellipsis", 2, "+++...", 0, {{0x2021, 3}, {0x2026, 3}}},
        {"escaped click wait", 8, "#@", 2, {{'@', 2}}},
        {"escaped hash then hash", 8, "###", 0, {{'#', 2}, {'#', 1}}},
        {"escaped backquote is no quote", 9, "#``", 0, {{'`', 2}, {0x2018, 1}}},
        {"a bar splits a ligature", 4, "f|i", 0, {{'f', 1}, {'i', 2}}},
        {"a joiner splits a ligature", 4, "f\xE2\x80\x8Ci", 0, {{'f', 1}, {'i', 4}}},
        {"ligature at the very end", 1, "a''", 0, {{'a', 1}, {0x201D, 2}}},
        {"none loaded", 0, "``", 0, {{'`', 1}, {'`', 1}}},
    };
    for (const Case& c : cases) {
        ClearLigatures();
        DefaultLigatures(c.groups);
        // Worked case: "ffi" on the mono face finds neither U+FB03 nor U+FB00 and yields a plain
        // f; decoding goes on at "fi", which gives U+FB01 with length 2.
        EXPECT_EQ(decode(c.text, c.slot), c.expected) << c.what;
    }
}

TEST_F(LigatureTest, BuiltinGroups)
{
    const struct {
        int group;
        const char* seq;
        unsigned short cp;
    } table[] = {
        {1, "`", 0x2018},   {1, "``", 0x201C},  {1, "'", 0x2019},   {1, "''", 0x201D},  {2, "...", 0x2026},
        {2, "--", 0x2013},  {2, "---", 0x2014}, {2, "(c)", 0x00A9}, {2, "(r)", 0x00AE}, {2, "(tm)", 0x2122},
        {2, "++", 0x2020},  {2, "+++", 0x2021}, {2, "**", 0x2022},  {2, "%_", 0x00A0},  {2, "%.", 0x2009},
        {2, "%-", 0x2011},  {4, "ff", 0xFB00},  {4, "fi", 0xFB01},  {4, "fl", 0xFB02},  {4, "ffi", 0xFB03},
        {4, "ffl", 0xFB04}, {8, "#@", '@'},     {8, "#/", '/'},     {8, "#\\", '\\'},   {8, "#_", '_'},
        {8, "#^", '^'},     {8, "#`", '`'},     {8, "#!", '!'},     {8, "##", '#'},
    };
    // A reset leaves exactly the quotes and the escapes.
    DefaultLigatures(9);
    for (const auto& l : table) {
        const ligatures* n = ligs.find(l.seq, nullptr);
        const bool loaded = l.group == 1 || l.group == 8;
        if (!loaded) {
            // Anything found is a shorter quote sequence inside it, never its own.
            EXPECT_TRUE(!n || n->match_length < int(strlen(l.seq))) << l.seq;
            continue;
        }
        ASSERT_NE(n, nullptr) << l.seq;
        EXPECT_EQ(n->code_point, l.cp) << l.seq;
        // The length tells a full match from a prefix: "``" must report 2, since a match on "`"
        // alone would report 1.
        EXPECT_EQ(n->match_length, int(strlen(l.seq))) << l.seq;
    }
    // 15 is 1 + 2 + 4 + 8, all four groups. The code points in the table all differ, so comparing
    // them is enough to rule out a prefix match.
    DefaultLigatures(15);
    for (const auto& l : table) {
        const ligatures* n = ligs.find(l.seq, nullptr);
        ASSERT_NE(n, nullptr) << l.seq;
        EXPECT_EQ(n->code_point, l.cp) << l.seq;
    }
}

TEST_F(LigatureTest, AddDeleteAndClear)
{
    DefaultLigatures(4);
    DeleteLigature("ff");
    EXPECT_EQ(decode("ffi", 0), (Decoded{{0xFB03, 3}})) << "a longer sequence outlives its prefix";
    EXPECT_EQ(decode("ff", 0), (Decoded{{'f', 1}, {'f', 1}}));
    DeleteLigature("fz");  // absent: nothing happens
    DeleteLigature("");
    EXPECT_EQ(decode("fl", 0), (Decoded{{0xFB02, 2}}));

    // Removing every ligature under "f" prunes the branch.
    for (const char* s : {"ffi", "ffl", "fi", "fl"}) DeleteLigature(s);
    EXPECT_TRUE(ligs.children.empty());

    AddLigature("<3", 0x2665);
    EXPECT_EQ(decode("<3<", 0), (Decoded{{0x2665, 2}, {'<', 1}}));
    // A longer sequence whose character the face lacks gives way to a shorter one.
    AddLigature("<3!", 0x2122);
    EXPECT_EQ(decode("<3!", 0), (Decoded{{0x2122, 3}}));
    EXPECT_EQ(decode("<3!", 2), (Decoded{{0x2665, 2}, {'!', 1}}));
    DeleteLigature("<3!");
    AddLigature("<3", 0x2122);  // replaces
    EXPECT_EQ(decode("<3", 2), (Decoded{{'<', 1}, {'3', 1}})) << "the gothic face lacks U+2122";
    EXPECT_EQ(decode("<3", 0), (Decoded{{0x2122, 2}}));

    // Sequences may start with any byte, UTF-8 lead bytes too.
    AddLigature("\xC2\xAB\xC2\xAB", 0x2665);
    // The first two pairs of bytes match; the third pair alone is no sequence and decodes as the
    // ordinary character U+00AB of two bytes.
    EXPECT_EQ(decode("\xC2\xAB\xC2\xAB\xC2\xAB", 0), (Decoded{{0x2665, 4}, {0xAB, 2}}));

    testing::internal::CaptureStderr();
    AddLigature("", 0x2665);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: empty ligature sequence ignored\n");
    // The root node is where an empty sequence would end, so its code point has to stay 0.
    EXPECT_EQ(ligs.code_point, 0);

    ClearLigatures();
    EXPECT_TRUE(ligs.children.empty());
    EXPECT_EQ(decode("<3", 0), (Decoded{{'<', 1}, {'3', 1}}));
}

TEST_F(LigatureTest, LongSequencesNeedNoDeepRecursion)
{
    // At this length, a walk that recursed once per byte would need 200000 nested calls and could
    // run out of stack.
    const std::string seq(200000, 'q');
    AddLigature(seq.c_str(), 0x2665);
    AddLigature("qq", 0x2020);
    std::string text = seq + "q";
    EXPECT_EQ(decode(text, 0), (Decoded{{0x2665, int(seq.size())}, {'q', 1}}));
    // The text begins like the long sequence but ends after three bytes, so the search has to
    // settle for "qq", the longest complete one.
    EXPECT_EQ(decode("qqq", 0), (Decoded{{0x2020, 2}, {'q', 1}}));
    DeleteLigature(seq.c_str());
    EXPECT_EQ(decode("qqq", 0), (Decoded{{0x2020, 2}, {'q', 1}}));
    AddLigature(seq.c_str(), 0x2665);
    ClearLigatures();  // and the table's destructor walks it the same way
}

}  // namespace
