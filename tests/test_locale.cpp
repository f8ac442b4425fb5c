// The menus' locale strings, the slot-description formatter and the
// locale-aware number text, run by an engine object with the mono face.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"

namespace {

// Runs a script in an engine with the mono face and shortens the two calls these tests repeat:
// formatting a slot description and measuring a text. The default script sets no locale strings,
// so the built-in ones stay in force.
class LocaleScript : public EngineFixture {
public:
    explicit LocaleScript(const std::string& script = "*define\ngame\n*start\nend\n", bool cp932 = false)
        : EngineFixture(script, engine_face | (cp932 ? engine_cp932 : 0))
    {
        // Column widths are later compared with advance(), which measures with the sentence font,
        // so the current font has to be the same one.
        e->cur_font = &e->sentence_font;
    }
    std::string format(const std::string& fmt, const ScriptParser::SaveFileInfo& info)
    {
        CBString out;
        e->processMessage(out, fmt.c_str(), info, nullptr, nullptr, false);
        return out.c_str();
    }
    float advance(const std::string& s) { return e->sentence_font.StringAdvance(s.c_str()); }
};

// Slot 3, saved on Tuesday 5 March 2024 at 14:07:09.
ScriptParser::SaveFileInfo slot3()
{
    ScriptParser::SaveFileInfo info;
    info.valid = true;
    info.no = 3;
    info.year = 2024, info.month = 3, info.day = 5, info.wday = 2;
    info.hour = 14, info.minute = 7, info.second = 9;
    return info;
}

TEST(Locale, ConversionsFlagsAndWidths)
{
    LocaleScript s;
    s.e->slot_text = "Slot";
    // The day 5 shows the rules: %d pads to two places with zeros and %e with spaces, a flag
    // changes the padding and a number sets the width, giving "00005" by %05d, "05" by %0e and "5"
    // by %-d. A format that ends inside a conversion, such as "cut %12", adds nothing for it.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%H:%M:%S", "14:07:09"},
        {"%Y %y %m %d %e", "2024 24 03 05  5"},
        {"%k|%l|%I|%p", "14| 2|02|PM"},
        {"%_m|%_2m|%2m|%-d|%3d|%-m", " 3|03|03|5|005|3"},  // a width cancels the flag before it
        {"%05d|%0e|%_d", "00005|05| 5"},
        {"%a %b", "Tue Mar"},
        {"%6b|%-6b|%2b", "   Mar|   Mar|Mar"},  // names right-aligned; the width cancels the "-"
        {"%s%n", "Slot 3"},
        {"100%% %q%z!", "100% !"},  // unknown conversions add nothing
        {"cut %", "cut "},
        {"cut %_", "cut "},
        {"cut %12", "cut "},
        {"cut %O", "cut "},
    };
    for (const auto& c : cases) EXPECT_EQ(s.format(c.format, slot3()), c.expected) << c.format;
    // The asked width does not fit a 32-bit integer; it is held to 1000, which for the one-digit
    // day means 999 zeros and the 5.
    EXPECT_EQ(s.format("%5678901234567d", slot3()), std::string(999, '0') + "5");  // widths capped
}

TEST(Locale, HalfDaysTwelveHourClockAndNamesOutOfRange)
{
    LocaleScript s;
    // Hours 0 and 12 both show as 12 and differ only in AM and PM. A value out of range gives an
    // empty name while the format's spaces stay: hour 24, month 0 and weekday 7 make "12 12" and
    // three spaces.
    const struct {
        int hour, month, wday;
        const char* expected;  // "%I %l %p %b %a"
    } cases[] = {
        {0, 1, 0, "12 12 AM Jan Sun"},  {11, 12, 6, "11 11 AM Dec Sat"}, {12, 6, 3, "12 12 PM Jun Wed"},
        {13, 6, 3, "01  1 PM Jun Wed"}, {23, 6, 3, "11 11 PM Jun Wed"},  {24, 0, 7, "12 12   "},
        {-1, 13, -1, "-1 -1   "},
    };
    for (const auto& c : cases) {
        ScriptParser::SaveFileInfo info = slot3();
        info.hour = c.hour, info.month = c.month, info.wday = c.wday;
        EXPECT_EQ(s.format("%I %l %p %b %a", info), c.expected) << c.hour;
    }
}

TEST(Locale, LocaleDigitsSpacesAndNumbers)
{
    LocaleScript s(
        "*define\n"
        "localestring digits, \"０\", \"１\", \"２\", \"３\", \"４\", \"５\", \"６\", \"７\", \"８\", \"９\"\n"
        "localestring message_space, \"_\"\n"
        "game\n*start\nend\n");
    s.run("define");
    // "O" picks the locale's digits, with their own zero as padding: %Od gives "０５" while %d keeps
    // "05". Padding by spaces uses message_space, so %3On is "__３".
    EXPECT_EQ(s.format("%Od|%d|%e|%Oe|%3On", slot3()), "０５|05|_5|_５|__３");
    EXPECT_EQ(s.format("a b", slot3()), "a_b");
    const struct {
        int no, width;
        bool zero, digits;
        const char* expected;
    } numbers[] = {
        {7, 3, false, false, "__7"},  {7, 3, true, true, "００７"}, {-5, 1, false, false, "0"},
        {-42, 5, false, true, "__-４２"}, {12345, 3, false, false, "123"}, {0, 0, false, true, "０"},
    };
    // The width counts characters, not bytes: -42 in width 5 is two spaces, the minus and two
    // full-width digits. It also cuts, so 12345 in width 3 keeps its first three digits.
    for (const auto& n : numbers)
        EXPECT_EQ(std::string(s.e->stringFromInteger(n.no, n.width, n.zero, n.digits)), n.expected) << n.no;
}

TEST(Locale, DefaultsAndLocalestringKeys)
{
    LocaleScript utf8(
        "*define\n"
        "localestring message_yes, \"Oui\"\n"
        "localestring message_end_confirm, \"Quitter ?\"\n"
        "localestring months, \"j\", \"f\", \"m\", \"a\", \"m\", \"j\", \"j\", \"a\", \"s\", \"o\", \"n\", \"d\"\n"
        "localestring am_pm, \"matin\", \"soir\"\n"
        "localestring days, \"di\", \"lu\", \"ma\", \"me\", \"je\", \"ve\", \"sa\"\n"
        "localestring \"message_no\", \"x\"\n"
        "localestring nosuchkey, \"x\"\n"
        "say \"after\"\n"
        "game\n*start\nend\n");
    EXPECT_EQ(std::string(utf8.e->locale.message_save_exist), "^%b %d%i %k:%i%M");
    EXPECT_EQ(std::string(utf8.e->locale.message_save_label), "^%s%n");
    utf8.run("define");
    EXPECT_EQ(std::string(utf8.e->locale.message_yes), "Oui");
    EXPECT_EQ(std::string(utf8.e->locale.message_end_confirm), "^Quitter ?");
    EXPECT_EQ(std::string(utf8.e->locale.message_no), "No");
    // March is the third name in its list, weekday 2 the third counted from Sunday, and 14 hours
    // falls in the second half of the day.
    EXPECT_EQ(utf8.format("%b %a %p", slot3()), "m ma soir");
    EXPECT_NE(utf8.err.find("localestring: improper var \"message_no\" (should be bareword)\n"), std::string::npos)
        << utf8.err;
    EXPECT_NE(utf8.err.find("localestring: unrecognized var 'nosuchkey'\n"), std::string::npos) << utf8.err;
    // The two bad keys only print a message; the script goes on to its say line.
    EXPECT_EQ(utf8.out, "\"after\"\n");

    LocaleScript cp932("*define\ngame\n*start\nend\n", true);
    EXPECT_EQ(std::string(cp932.e->locale.message_save_exist), "`Date %_m/%d    Time %_H:%M");
    EXPECT_EQ(std::string(cp932.e->locale.message_reset_confirm), "`Return to Title Menu?");
    EXPECT_EQ(cp932.format("Date %_m/%d    Time %_H:%M", slot3()), "Date  3/05    Time 14:07");
}

// The slot lines of a menu: a measuring pass over every slot, then a drawing
// pass that pads each column to its widest entry, so columns end together.
TEST(Locale, ColumnsLineUpAcrossSlots)
{
    LocaleScript s;
    const float a = s.advance("x");
    // If all widths were 0, the width comparisons below would hold without showing anything.
    ASSERT_GT(a, 0.0f);
    ScriptParser::SaveFileInfo wide = slot3(), narrow = slot3();
    wide.hour = 14, wide.month = 12;  // "Dec 05| 14:|07"
    narrow.hour = 9;
    // "%i" closes a column, so this format has two columns and leaves the minutes after the last
    // stop unpadded.
    const CBString fmt = "%b %-d%i %k:%i%M";  // "Mar 5|  9:|07" is narrower in its first column
    std::vector<float> widths;
    int count = 0;
    CBString out;
    // The measuring pass keeps the widest entry of each column in widths, so every slot must be
    // measured before the first is drawn.
    s.e->processMessage(out, fmt, wide, &widths, &count, true);
    s.e->processMessage(out, fmt, narrow, &widths, &count, true);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_FLOAT_EQ(widths[0], s.advance("Dec 5"));
    EXPECT_FLOAT_EQ(widths[1], s.advance(" 14:"));

    const float w_wide = s.e->processMessage(out, fmt, wide, &widths, &count, false);
    EXPECT_EQ(std::string(out), "Dec 5 14:07");
    const float w_narrow = s.e->processMessage(out, fmt, narrow, &widths, &count, false);
    // No padding in the first column: "Mar 5" is as wide as "Dec 5"; the hour
    // column is as wide either way.
    EXPECT_EQ(std::string(out), "Mar 5  9:07");
    // processMessage returns the width of the whole line; equal values mean that the minutes end
    // at the same place.
    EXPECT_FLOAT_EQ(w_wide, w_narrow);

    ScriptParser::SaveFileInfo short_month = slot3();
    short_month.month = 0;  // no name: the first column is padded by a pen move
    s.e->processMessage(out, fmt, short_month, &widths, &count, false);
    char tag[32];
    // The text " 5" falls short of "Dec 5" by three characters; the gap, cut to whole pixels,
    // becomes one "~x+N~" move ahead of the text.
    snprintf(tag, sizeof tag, "~x+%d~", int(s.advance("Dec 5") - s.advance(" 5")));
    EXPECT_EQ(std::string(out), tag + std::string(" 5 14:07"));  // columns are right-aligned

    // Six stops: widths recorded for the first five only; the sixth adds no padding.
    std::vector<float> six;
    s.e->processMessage(out, "a%ib%ic%id%ie%if%ig", slot3(), &six, &count, true);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(six.size(), 5u);
    s.e->processMessage(out, "a%ib%ic%id%ie%if%ig", slot3(), &six, &count, false);
    EXPECT_EQ(std::string(out), "abcdefg");
}

TEST(Locale, Cp932ColumnsPadWithSpacesAndEmptySpaceNeverDivides)
{
    LocaleScript s("*define\ngame\n*start\nend\n", true);
    std::vector<float> widths;
    int count = 0;
    CBString out;
    ScriptParser::SaveFileInfo two = slot3(), one = slot3();
    two.day = 25;
    s.e->processMessage(out, "%-d%iX", two, &widths, &count, true);
    // Day 25 has set a width of two digits, and in the mono face the missing digit is as wide as
    // one space.
    s.e->processMessage(out, "%-d%iX", one, &widths, &count, false);
    EXPECT_EQ(std::string(out), " 5X");
    s.e->locale.message_space = "";
    s.e->processMessage(out, "%-d%iX", one, &widths, &count, false);
    EXPECT_EQ(std::string(out), "5X");
}

TEST(Locale, PrnumPadsWithTheLocaleSpace)
{
    LocaleScript s("*define\nlocalestring message_space, \"_\"\ngame\n*start\nprnum 0, 7, 0, 0, 20, 20, \"#ffffff\"\n"
                   "end\n");
    s.run("define");
    s.run("start");
    ASSERT_NE(s.e->prnum_layers[0], nullptr);
    // The 7 is filled to three places with the space string from the define section, which is why
    // define runs before start.
    EXPECT_EQ(std::string(s.e->prnum_layers[0]->source_text), "__7");
}

}  // namespace
