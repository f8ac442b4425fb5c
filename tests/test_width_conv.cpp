/*
 * Checks the conversion between half-width and full-width characters in both directions, first
 * with UTF-8 text and finally with CP932. The converters read the global file_encoding, so the
 * fixture installs its own encoding before each test and puts the previous one back afterwards.
 */
#include "width_conv.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding.h"

namespace {

// The global points at a member of the fixture, so TearDown must restore it before the object is
// destroyed. This also undoes a switch to cp932_ made inside a test.
class WidthConvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = file_encoding;
        file_encoding = &utf8_;
    }
    void TearDown() override { file_encoding = saved_; }

    CBString utf8(unsigned short cp) const { return utf8_.Encode(cp); }

private:
    UTF8Encoding utf8_;

protected:
    CP932Encoding cp932_;

private:
    Encoding* saved_ = nullptr;
};

struct Case {
    const char* from;
    const char* to;
};

TEST_F(WidthConvTest, HanToZen)
{
    // ASCII moves by a fixed distance of 0xFEE0, as in U+0041 to U+FF21. The blank needs its own
    // case, since the same step would give U+FF00 instead of U+3000.
    const Case cases[] = {
        {"A1 ", "\xEF\xBC\xA1\xEF\xBC\x91\xE3\x80\x80"},  // U+FF21 U+FF11 U+3000
        {"!~", "\xEF\xBC\x81\xEF\xBD\x9E"},               // ends of the ASCII range
        {"\xEF\xBE\x8A\xEF\xBE\x9F", "\xE3\x83\x8F\xE3\x82\x9C"},  // U+FF8A U+FF9F -> U+30CF U+309C
        {"\xEF\xBD\xA5\xEF\xBD\xA6\xEF\xBD\xB0\xEF\xBE\x9D", "\xE3\x83\xBB\xE3\x83\xB2\xE3\x83\xBC\xE3\x83\xB3"},
        {"\xEF\xBD\xA1\xEF\xBD\xA4", "\xEF\xBD\xA1\xEF\xBD\xA4"},  // U+FF61..U+FF64 stay
        {"\xE3\x81\x82", "\xE3\x81\x82"},
        {"\t\n\x10\x17\x05\xFF\x1F\x10", "\t\n\x10\x17\x05\xFF\x1F\x10"},  // control bytes and inline codes
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(hantozen(c.from), c.to);
    }
}

TEST_F(WidthConvTest, ZenToHan)
{
    // U+FF5E is the last full-width ASCII form; applying the same distance to U+FF5F would yield
    // the control character 0x7F.
    const Case cases[] = {
        {"\xEF\xBC\xA1\xEF\xBC\x91\xE3\x80\x80", "A1 "},
        {"\xE3\x83\x8F\xE3\x82\x9C", "\xEF\xBE\x8A\xEF\xBE\x9F"},
        {"\xE3\x83\x91", "\xE3\x83\x91"},            // U+30D1 would need two characters
        {"\xE3\x83\xAE\xE3\x83\xB4", "\xE3\x83\xAE\xE3\x83\xB4"},  // U+30EE, U+30F4: none
        {"\xE3\x82\x99", "\xE3\x82\x99"},            // combining mark, outside the range
        {"\xEF\xBD\x9F", "\xEF\xBD\x9F"},            // U+FF5F, past the full-width ASCII
        {"A\t\x17\x05\xFF", "A\t\x17\x05\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(zentohan(c.from), c.to);
    }
}

TEST_F(WidthConvTest, TablesAreInverse)
{
    for (unsigned short cp = 0xFF65; cp <= 0xFF9F; ++cp) {
        SCOPED_TRACE(cp);
        const CBString full = hantozen(utf8(cp));
        // Without this check, a converter that returned its input unchanged would pass the round
        // trip below.
        EXPECT_NE(full, utf8(cp));
        EXPECT_EQ(zentohan(full), utf8(cp));
    }
    int converted = 0;
    for (unsigned short cp = 0x309B; cp <= 0x30FC; ++cp) {
        SCOPED_TRACE(cp);
        const CBString half = zentohan(utf8(cp));
        // Characters without a single half-width counterpart come back unchanged and are not
        // counted.
        if (half == utf8(cp)) continue;
        ++converted;
        EXPECT_EQ(hantozen(half), utf8(cp));
    }
    // U+FF65 to U+FF9F spans 0x3B = 59 characters, so an equal count here shows that the two
    // mappings cover each other completely.
    EXPECT_EQ(converted, 59);
}

TEST_F(WidthConvTest, UsesTheScriptEncoding)
{
    file_encoding = &cp932_;
    EXPECT_EQ(hantozen("A \xB1"), "\x82\x60\x81\x40\x83\x41");
    EXPECT_EQ(zentohan("\x82\x60\x81\x40\x83\x41"), "A \xB1");
    // The pair 0x82 0xA0 is one character with no wider form, and the lone 0x80 passes through
    // untouched.
    EXPECT_EQ(hantozen("\x82\xA0\x80"), "\x82\xA0\x80");
}

}  // namespace
