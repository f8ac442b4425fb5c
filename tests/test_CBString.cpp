/*
 * Checks CBString's ordering, clipped substrings, searching and in-place editing. The ordering and
 * substring tests run tables of independent cases, while the editing test carries one string
 * through a chain of changes, so each expectation there depends on the edits before it.
 */
#include <gtest/gtest.h>

#include "CBString.h"

TEST(CBString, ScriptOrderIsSignedBytesWithPrefixFirst)
{
    struct Case {
        CBString a, b;
        int sign;
    } cases[] = {
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"abc", "abc", 0},
        {CBString("\x80"), "a", -1},  // 0x80 is negative as a signed char
        {"z", CBString("\xff"), 1},
        {CBString("a\0b", 3), CBString("a\0c", 3), -1},  // bytes after a NUL count
    };
    for (const Case& c : cases) {
        const int r = CBString::compare(c.a, c.b);
        // Only the sign of compare is fixed, not its size, so the result is reduced to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.c_str() << " vs " << c.b.c_str();
        EXPECT_EQ(c.a < c.b, c.sign < 0);
    }
}

TEST(CBString, MidstrClipsLikeTheScriptCommand)
{
    const CBString s("abcdef");
    struct Case {
        int pos, len;
        const char* want;
    } cases[] = {{0, 3, "abc"}, {2, 100, "cdef"}, {-2, 4, "ab"}, {-10, 4, ""}, {6, 1, ""},
                 {3, 0, ""},    {3, -1, ""},      {5, 1, "f"}};
    // A negative start uses up length: -2 with length 4 covers positions -2 to 1 and leaves "ab".
    for (const Case& c : cases) EXPECT_EQ(std::string(s.midstr(c.pos, c.len)), c.want) << c.pos << "," << c.len;
}

TEST(CBString, EditingAndSearching)
{
    CBString s("Path/To/File");
    EXPECT_EQ(s.find('/'), 4);
    EXPECT_EQ(s.reversefind('/'), 7);
    EXPECT_EQ(s.find(CBString("To")), 5);
    EXPECT_EQ(s.find('x'), -1);
    EXPECT_TRUE(s.startsWith("Path"));
    EXPECT_TRUE(s.endsWith("File"));
    EXPECT_FALSE(s.endsWith("LongerThanTheStringItself"));
    s.toupper();
    EXPECT_EQ(std::string(s), "PATH/TO/FILE");
    s.findreplace("/", "\\");
    EXPECT_EQ(std::string(s), "PATH\\TO\\FILE");
    s.trunc(4);
    // From "PATH" this makes "*PATH", and removing one character at 1 gives "*ATH".
    s.insertChr(0, '*');
    s.remove(1, 1);
    EXPECT_EQ(std::string(s), "*ATH");
    EXPECT_EQ(s[10], '\0');
    CBString f;
    f.format("%d:%s", 42, "x");
    f.formata("%0300d", 7);
    EXPECT_EQ(f.length(), 4 + 300);
    EXPECT_EQ(std::string(f.midstr(0, 4)), "42:x");
}
