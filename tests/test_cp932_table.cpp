/*
 * Checks the tables that convert between code page 932 and 16-bit Unicode, against the generator
 * that writes them and against each other. Small helpers look a code or a character up, with 0
 * standing for no mapping, and the tests walk the tables through them. Since several codes can
 * stand for one character, decoding and encoding are not exact inverses, and a ranking of the
 * codes decides which one encoding must return.
 */
#include "encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Lists only lead bytes that have characters behind them. 0xF0, for example, is left out, so
// 0xF040 decodes to 0.
bool isLead(int b)
{
    return (b >= 0x81 && b <= 0x84) || (b >= 0x87 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) ||
           b == 0xED || b == 0xEE || (b >= 0xFA && b <= 0xFC);
}

// A lead byte on its own is half a character and gives 0. Above 255 the high byte picks the block
// and the low byte the entry.
unsigned short decode(int code)
{
    if (code < 256) return fmcp932_tbl[code].table ? 0 : fmcp932_tbl[code].value;
    const unsigned short* t = fmcp932_tbl[code >> 8].table;
    return t ? t[code & 0xFF] : 0;
}

// For 0x3042, block 0x30 and entry 0x42 give 0x82A0. A character whose block is missing gives 0.
int encode(unsigned short cp)
{
    const unsigned short* t = tocp932_tbl[cp >> 8];
    return t ? t[cp & 0xFF] : 0;
}

// Which of several codes of one character encoding picks: lower wins.
int preference(int code)
{
    // 0x7E8A shows the ranking: 0xED40 has rank 4 and 0xFA5C rank 3, so the higher code wins.
    const int lead = code >> 8;
    if (lead == 0) return 0;
    if (lead == 0x87) return 2;               // NEC row 13
    if (lead >= 0xFA) return 3;               // IBM extensions
    if (lead == 0xED || lead == 0xEE) return 4;  // their NEC-selected copies
    return 1;                                 // JIS rows
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps line ends as they are on Windows, so byte positions and sizes match the
    // file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Cp932Table, GeneratorReproducesTheCommittedTable)
{
    const std::string out = testing::TempDir() + "cp932_table_regenerated.cpp";
    const std::string cmd = std::string("\"") + VELMORA_GEN_CP932 + "\" \"" + out + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string fresh = readFile(out);
    const std::string committed = readFile(std::string(VELMORA_SOURCE_DIR) + "/src/cp932_table.cpp");
    std::remove(out.c_str());
    // readFile returns an empty string for a missing file, so without this two missing files would
    // compare as equal.
    ASSERT_FALSE(committed.empty());
    // Not EXPECT_EQ: a 200 KB diff helps nobody; the first difference does.
    size_t i = 0;
    while (i < fresh.size() && i < committed.size() && fresh[i] == committed[i]) ++i;
    // By now i is the first differing byte, or the shorter length if one text is the start of the
    // other.
    EXPECT_TRUE(fresh == committed) << "regenerated table differs from src/cp932_table.cpp at byte " << i
                                    << " (sizes " << fresh.size() << " and " << committed.size() << ")";
}

TEST(Cp932Table, LeadBytesAndSingleBytes)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(fmcp932_tbl[b].table != nullptr, isLead(b));
        if (isLead(b)) continue;
        unsigned short expected = 0;
        if (b < 0x80) expected = (unsigned short)b;
        // Half-width katakana run in step with the bytes: 0xA1 gives 0xFF61 and 0xDF gives 0xFF9F.
        if (b >= 0xA1 && b <= 0xDF) expected = (unsigned short)(0xFF61 + b - 0xA1);
        EXPECT_EQ(fmcp932_tbl[b].value, expected);
        if (expected) {
            EXPECT_EQ(encode(expected), b);
        }
    }
}

TEST(Cp932Table, TwoByteCodes)
{
    int count = 0;
    for (int lead = 0; lead < 256; ++lead) {
        if (!fmcp932_tbl[lead].table) continue;
        for (int trail = 0; trail < 256; ++trail) {
            if (!fmcp932_tbl[lead].table[trail]) continue;
            ++count;
            // 0x7F is not a trail byte, hence the gap between the two ranges.
            EXPECT_TRUE((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))
                << std::hex << lead << " " << trail;
        }
    }
    // The total catches lost or extra entries that lie within the valid ranges and so pass the
    // check above.
    EXPECT_EQ(count, 7724);

    struct {
        int code;
        unsigned short cp;
    } samples[] = {{0x82A0, 0x3042}, {0x815C, 0x2015}, {0x8160, 0xFF5E}, {0x8740, 0x2460},
                   {0xED40, 0x7E8A}, {0xFA5C, 0x7E8A}, {0xFC4B, 0x9ED1}, {0xF040, 0}};
    for (auto& s : samples) EXPECT_EQ(decode(s.code), s.cp) << std::hex << s.code;
}

TEST(Cp932Table, EncodingPrefersTheStandardCodes)
{
    struct {
        unsigned short cp;
        int code;
    } samples[] = {{0xFFE2, 0x81CA}, {0x2252, 0x81E0}, {0x2170, 0xFA40}, {0x7E8A, 0xFA5C},
                   {0x2160, 0x8754}, {0x3042, 0x82A0}, {0x00A5, 0}, {0x203E, 0}};
    for (auto& s : samples) EXPECT_EQ(encode(s.cp), s.code) << std::hex << s.cp;

    // Every code encodes back to itself unless its character has a code
    // that comes first in the preference order.
    for (int code = 0x8100; code <= 0xFCFF; ++code) {
        const unsigned short cp = decode(code);
        if (!cp) continue;
        const int chosen = encode(cp);
        // Also fails when encode finds nothing, since 0 does not decode to cp.
        ASSERT_EQ(decode(chosen), cp) << std::hex << code;
        if (chosen != code) {
            // Within one rank the lower code must win.
            EXPECT_TRUE(preference(chosen) < preference(code) ||
                        (preference(chosen) == preference(code) && chosen < code))
                << std::hex << code << " encodes as " << chosen;
        }
    }
}

TEST(Cp932Table, EncodeTableHoldsOnlyCodesThatDecodeBack)
{
    for (int hi = 0; hi < 256; ++hi) {
        const unsigned short* t = tocp932_tbl[hi];
        if (!t) continue;
        bool any = false;
        for (int lo = 0; lo < 256; ++lo) {
            if (!t[lo]) continue;
            any = true;
            EXPECT_EQ(decode(t[lo]), hi << 8 | lo) << std::hex << (hi << 8 | lo);
        }
        // A block without entries should be a null pointer, not a table of zeros.
        EXPECT_TRUE(any) << "empty block " << hi;
    }
}

}  // namespace
