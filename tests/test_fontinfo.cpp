/*
 * Checks the text pen: where it starts, how glyphs, inline codes and line breaks move it, and
 * which areas result. The fixture writes two fonts into a temporary game folder, starts the font
 * system on it and prepares one Fontinfo, which the tests change directly or copy for a table row.
 * Expected positions follow from the fixture's area and the known glyph advances, while line
 * heights are compared with the spacing measured at the start. Encoding, ligatures, font table and
 * default style are globals, so TearDown resets them.
 */
#include "Fontinfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "DirPaths.h"
#include "encoding.h"
#include "font.h"
#include "ligatures.h"
#include "test_support.h"

namespace {


// DejaVu Sans Mono in every slot but the bold one (2), which has DejaVu Sans:
// every Mono glyph advances 15 px at 26 px and 31 px at 52 px; a Sans "M"
// advances 22 px at 26 px.
class FontinfoTest : public ::testing::Test {
protected:
    // The area set here is the base for many numbers below; its width of 598, for example, puts a
    // right-to-left pen at 500 at an indent of 98. The stderr capture drops whatever adding the
    // path prints.
    void SetUp() override
    {
        game_.write("default.ttf", fileBytes(mono_file));
        game_.write("face2.ttf", fileBytes(sans_file));
        testing::internal::CaptureStderr();
        paths_.add(game_.path().c_str());
        testing::internal::GetCapturedStderr();
        InitialiseFontSystem(&paths_);
        ClearLigatures();
        saved_encoding_ = file_encoding;
        file_encoding = &utf8_;
        fi_.top_x = 21;
        fi_.top_y = 16;
        fi_.area_width = 598;
        fi_.area_height = 448;
        // Measured at size 26 without an override. The exact height comes from the font, so the
        // tests compare with this value instead of a number.
        ls_ = fi_.line_space();
    }
    // file_encoding points at the member utf8_, so it has to be put back before the fixture is
    // destroyed. A new Fontinfo takes default_encoding as its style, and later tests count on 0.
    void TearDown() override
    {
        file_encoding = saved_encoding_;
        Fontinfo::default_encoding = 0;
        ClearLigatures();
        Fonts.init(nullptr);
        ligature_lookup = nullptr;
    }

    // Lays count capitals out as the text display does: wrap at the edge,
    // then advance.
    static void layOut(Fontinfo& fi, int count)
    {
        // The break is decided before the glyph is placed, so a full line keeps its pen near the
        // edge until another glyph comes. With width 100 and advance 15, six glyphs reach 90 and
        // the seventh, which would reach 105, goes to the next line.
        fi.clear();
        for (int i = 0; i < count; ++i) {
            const float adv = fi.GlyphAdvance('M');
            if (fi.isNoRoomFor(adv)) fi.newLine();
            fi.advanceBy(adv);
        }
    }

    TempDir game_;
    DirPaths paths_;
    UTF8Encoding utf8_;
    Encoding* saved_encoding_ = nullptr;
    Fontinfo fi_;
    int ls_ = 0;
};

TEST_F(FontinfoTest, ConstructorAndReset)
{
    // Both the constructor and reset() copy this into font_style, hence the 3 here and the 2
    // further down.
    Fontinfo::default_encoding = 3;
    Fontinfo fi;
    EXPECT_EQ(fi.font_size, 26);
    EXPECT_EQ(fi.size_override, 0);
    EXPECT_EQ(fi.font_style, 3);
    EXPECT_TRUE(fi.shadow_on && fi.bold_flag && fi.window_transparent);
    EXPECT_FALSE(fi.backslash_breaks || fi.vertical_mode || fi.right_to_left);
    EXPECT_EQ(fi.text_colour.r + fi.text_colour.g + fi.text_colour.b, 765);
    EXPECT_EQ(fi.off_colour.g, 170);
    EXPECT_EQ(fi.nofile_colour.b, 153);

    // Reset leaves the area, pitches, speed and colours of window and choices.
    fi.area_width = 300;
    fi.pitch_x = 4;
    fi.char_speed = 7;
    fi.on_colour.r = 1;
    fi.window_colour.g = 9;
    fi.pen_x = 50;
    fi.pen_y = 60;
    fi.line_indent = 5;
    fi.size_override = 40;
    fi.right_to_left = true;
    fi.shadow_on = false;
    fi.text_colour.g = 0;
    Fontinfo::default_encoding = 2;
    fi.reset();
    EXPECT_EQ(fi.area_width, 300);
    EXPECT_EQ(fi.pitch_x, 4);
    EXPECT_EQ(fi.char_speed, 7);
    EXPECT_EQ(fi.on_colour.r, 1);
    EXPECT_EQ(fi.window_colour.g, 9);
    EXPECT_EQ(fi.pen_x, 0);
    EXPECT_EQ(fi.pen_y, 0);
    EXPECT_EQ(fi.line_indent, 0);
    EXPECT_EQ(fi.size_override, 0);
    EXPECT_FALSE(fi.right_to_left);
    EXPECT_TRUE(fi.shadow_on);
    EXPECT_EQ(fi.text_colour.g, 255);
    EXPECT_EQ(fi.font_style, 2);
}

// Each row turns a tag into control bytes with parseTags, runs processCode on a copy of fi_ and
// compares one field. The style rows work on bits: ~r~ clears 1 (7 to 6), ~t~ clears 2 (7 to 5)
// and ~f~ clears 4 (7 to 3). ~b~ toggles 2, taking 7 to 5 here and 0 to 2 in StringAdvance. ~%50~
// halves the size of 26 to 13.
TEST_F(FontinfoTest, InlineCodes)
{
    struct Case {
        const char* tag;
        void (*setup)(Fontinfo&);
        // Integer fields are converted to float so that one column serves them all; the values
        // used are exact in float, so EXPECT_EQ can compare them.
        float (*field)(const Fontinfo&);
        float expected;
    } cases[] = {
        {"~+4~", [](Fontinfo&) {}, [](const Fontinfo& f) { return float(f.size_override); }, 22},
        {"~-4~", [](Fontinfo&) {}, [](const Fontinfo& f) { return float(f.size_override); }, 30},
        {"~+4~", [](Fontinfo& f) { f.size_override = 40; }, [](const Fontinfo& f) { return float(f.size_override); },
         36},
        {"~%50~", [](Fontinfo&) {}, [](const Fontinfo& f) { return float(f.size_override); }, 13},
        {"~=30~", [](Fontinfo&) {}, [](const Fontinfo& f) { return float(f.size_override); }, 30},
        {"~=0~", [](Fontinfo& f) { f.size_override = 40; }, [](const Fontinfo& f) { return float(f.size_override); },
         0},
        {"~x+10~", [](Fontinfo& f) { f.pen_x = 5.5f; }, [](const Fontinfo& f) { return f.pen_x; }, 15.5f},
        {"~x-10~", [](Fontinfo& f) { f.pen_x = 5.5f; }, [](const Fontinfo& f) { return f.pen_x; }, -4.5f},
        {"~x7~", [](Fontinfo& f) { f.pen_x = 5.5f; }, [](const Fontinfo& f) { return f.pen_x; }, 7},
        {"~y+3~", [](Fontinfo& f) { f.pen_y = 20; }, [](const Fontinfo& f) { return float(f.pen_y); }, 23},
        {"~y-30~", [](Fontinfo& f) { f.pen_y = 20; }, [](const Fontinfo& f) { return float(f.pen_y); }, -10},
        {"~y9~", [](Fontinfo& f) { f.pen_y = 20; }, [](const Fontinfo& f) { return float(f.pen_y); }, 9},
        {"~d~", [](Fontinfo& f) { f.font_style = 7; }, [](const Fontinfo& f) { return float(f.font_style); }, 0},
        {"~r~", [](Fontinfo& f) { f.font_style = 7; }, [](const Fontinfo& f) { return float(f.font_style); }, 6},
        {"~i~", [](Fontinfo& f) { f.font_style = 6; }, [](const Fontinfo& f) { return float(f.font_style); }, 7},
        {"~t~", [](Fontinfo& f) { f.font_style = 7; }, [](const Fontinfo& f) { return float(f.font_style); }, 5},
        {"~b~", [](Fontinfo& f) { f.font_style = 7; }, [](const Fontinfo& f) { return float(f.font_style); }, 5},
        {"~f~", [](Fontinfo& f) { f.font_style = 7; }, [](const Fontinfo& f) { return float(f.font_style); }, 3},
        {"~s~", [](Fontinfo& f) { f.font_style = 3; }, [](const Fontinfo& f) { return float(f.font_style); }, 7},
        {"~c5~", [](Fontinfo&) {}, [](const Fontinfo& f) { return float(f.font_style); }, 5},
        {"~n~", [](Fontinfo& f) { f.pen_x = 40; }, [](const Fontinfo& f) { return f.line_indent; }, 40},
        {"~n~",
         [](Fontinfo& f) {
             // The indent counts from the side where lines start: 598 - 500 = 98.
             f.right_to_left = true;
             f.pen_x = 500;
         },
         [](const Fontinfo& f) { return f.line_indent; }, 98},
        {"~n~",
         [](Fontinfo& f) {
             // Vertical lines run downwards, so the indent is taken from pen_y and the 500 in
             // pen_x must have no effect.
             f.vertical_mode = true;
             f.pen_x = 500;
             f.pen_y = 60;
         },
         [](const Fontinfo& f) { return f.line_indent; }, 60},
        {"~u~", [](Fontinfo& f) { f.line_indent = 40; }, [](const Fontinfo& f) { return f.line_indent; }, 0},
    };
    for (const Case& c : cases) {
        Fontinfo fi = fi_;
        c.setup(fi);
        const CBString code = parseTags(c.tag);
        EXPECT_TRUE(fi.processCode(code.c_str())) << c.tag;
        EXPECT_EQ(c.field(fi), c.expected) << c.tag;
    }
    // processCode returns false for text it does not take as a code: a letter, the byte just below
    // the range that starts at 0x10, 0x1F with a byte after it, and the empty string.
    for (const char* text : {"a", "\x0F", "\x1F\x12", ""}) EXPECT_FALSE(fi_.processCode(text)) << text;
}

// A refused slot still counts as handled, so processCode returns true and the style stays.
// Starting from 2 tells an ignored code from one that falls back to slot 0.
TEST_F(FontinfoTest, FaceSlotsOutsideTheTableAreRefused)
{
    fi_.font_style = 2;
    const CBString code = parseTags("~c9~");
    // Capturing starts after parseTags, so the exact match covers just what processCode prints.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fi_.processCode(code.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: face slot 9 is outside 0 to 7, ignored\n");
    EXPECT_EQ(fi_.font_style, 2);
}

TEST_F(FontinfoTest, CodesCutOffByTheEndOfTheText)
{
    // Exactly sized buffers: the sanitizer sees any read past the NUL.
    std::vector<char> cut = {'\x17', '\0'};
    // Starting from 40 makes the change visible: a size code without its argument counts as 0 and
    // clears the override, as ~=0~ does.
    fi_.size_override = 40;
    EXPECT_TRUE(fi_.processCode(cut.data()));
    EXPECT_EQ(fi_.size_override, 0);
    std::vector<char> half = {'\x17', '\x05', '\0'};
    EXPECT_TRUE(fi_.processCode(half.data()));
    EXPECT_EQ(fi_.size_override, 5);
    std::vector<char> selector = {'\x1F', '\0'};
    EXPECT_FALSE(fi_.processCode(selector.data()));
}

// StringAdvance applies the codes while it adds up the glyphs, then leaves pen, style and size as
// they were. So M~b~M is 15 + 22 = 37, M~x+10~M is 15 + 10 + 15 = 40 and M~=52~M is 15 + 31 = 46.
// Pitch counts for each glyph: 3 * (15 + 2) = 51.
TEST_F(FontinfoTest, StringAdvance)
{
    struct Case {
        const char* what;
        const char* text;
        int pitch;
        bool rtl;
        bool vertical;
        int groups;
        float expected;
    } cases[] = {
        {"plain", "abc", 0, false, false, 0, 45},
        {"with pitch", "abc", 2, false, false, 0, 51},
        {"bold face after the tag", "M~b~M", 0, false, false, 0, 37},
        {"pen moved by a code", "M~x+10~M", 0, false, false, 0, 40},
        {"size changed by a code", "M~=52~M", 0, false, false, 0, 46},
        {"right to left is negative", "abc", 0, true, false, 0, -45},
        {"vertical measures along x", "abc", 0, false, true, 0, 45},
        {"a ligature is one glyph", "fi", 0, false, false, 4, 15},
        {"no ligature: two glyphs", "fi", 0, false, false, 0, 30},
        {"empty", "", 3, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Ligatures are global, and the row that joins fi is followed by one that expects the same
        // text as two glyphs.
        ClearLigatures();
        DefaultLigatures(c.groups);
        Fontinfo fi = fi_;
        fi.pitch_x = c.pitch;
        fi.right_to_left = c.rtl;
        fi.vertical_mode = c.vertical;
        // A start away from zero shows that the result is a distance and that the pen is put back,
        // not merely cleared.
        fi.pen_x = 12.5f;
        fi.pen_y = 7;
        const CBString text = parseTags(c.text);
        EXPECT_EQ(fi.StringAdvance(text.c_str()), c.expected) << c.what;
        EXPECT_EQ(fi.pen_x, 12.5f) << c.what;
        EXPECT_EQ(fi.pen_y, 7) << c.what;
        EXPECT_EQ(fi.font_style, 0) << c.what;
        EXPECT_EQ(fi.size_override, 0) << c.what;
    }
}

// em_width and line_space give the font's own measures, while GlyphAdvance includes pitch_x: 15
// against 20 here. Code that sums glyph advances must not add the pitch again.
TEST_F(FontinfoTest, MeasuresLeaveOutPitchesAndCodes)
{
    fi_.pitch_x = 5;
    fi_.pitch_y = 4;
    EXPECT_EQ(fi_.em_width(), 15);
    EXPECT_EQ(fi_.GlyphAdvance('M'), 20);
    // Control bytes get no pitch either; otherwise a tag inside a line would push the text after
    // it by 5.
    for (unsigned short code = 0x10; code <= 0x1F; ++code) EXPECT_EQ(fi_.GlyphAdvance(code), 0) << code;
    EXPECT_EQ(fi_.line_space(), ls_);
    EXPECT_GT(ls_, 26);
    fi_.size_override = 52;
    EXPECT_EQ(fi_.doSize(), 52);
    EXPECT_EQ(fi_.em_width(), 31);
    EXPECT_GT(fi_.line_space(), ls_);
    fi_.font_style = 2;
    EXPECT_EQ(fi_.font(), Fonts.font(2));
}

TEST_F(FontinfoTest, LineBreaks)
{
    struct Case {
        const char* what;
        bool rtl, vertical;
        int width, height, pitch_x, pitch_y;
        int count;
        float pen_x;
        int lines_down;  // horizontal: pen_y in lines of (line skip + pitch_y)
        int pen_y;       // vertical
    } cases[] = {
        {"six to a line", false, false, 100, 500, 0, 0, 13, 15, 2, 0},
        {"a glyph that just fits", false, false, 100, 500, 5, 0, 6, 20, 1, 0},
        {"line pitch", false, false, 100, 500, 0, 4, 7, 15, 1, 0},
        {"right to left", true, false, 100, 500, 0, 0, 7, 85, 1, 0},
        {"vertical columns", false, true, 600, 100, 4, 0, 7, 540, 0, 38},  // glyphs advance 15 + 4
    };
    for (const Case& c : cases) {
        Fontinfo fi = fi_;
        fi.right_to_left = c.rtl;
        fi.vertical_mode = c.vertical;
        fi.area_width = c.width;
        fi.area_height = c.height;
        fi.pitch_x = c.pitch_x;
        fi.pitch_y = c.pitch_y;
        layOut(fi, c.count);
        EXPECT_EQ(fi.pen_x, c.pen_x) << c.what;
        EXPECT_EQ(fi.pen_y, c.vertical ? c.pen_y : c.lines_down * (ls_ + c.pitch_y)) << c.what;
    }
}

TEST_F(FontinfoTest, ClearAndNewLineByWritingMode)
{
    Fontinfo::default_encoding = 4;
    fi_.area_width = 600;
    fi_.pitch_x = 4;
    fi_.vertical_mode = true;
    fi_.line_indent = 12.7f;
    fi_.size_override = 0;
    // Vertical text starts in the rightmost column, at 600 - 26 - 4 = 570. The clear also drops
    // the indent and takes the default style again.
    fi_.clear();
    EXPECT_EQ(fi_.pen_x, 570);
    EXPECT_EQ(fi_.pen_y, 0);
    EXPECT_EQ(fi_.line_indent, 0);
    EXPECT_EQ(fi_.font_style, 4);
    fi_.line_indent = 12.7f;
    // The next column lies one size plus pitch_x to the left, 570 - 30 = 540, and starts at the
    // indent cut to whole pixels, 12 from 12.7.
    fi_.newLine();
    EXPECT_EQ(fi_.pen_x, 540);
    EXPECT_EQ(fi_.pen_y, 12);

    // The pen starts by the size in force before the clear.
    fi_.size_override = 40;
    // 600 - 40 - 4 = 556, where the size left after the clear would give 570.
    fi_.clear();
    EXPECT_EQ(fi_.pen_x, 556);
    EXPECT_EQ(fi_.size_override, 0);

    fi_.vertical_mode = false;
    fi_.right_to_left = true;
    fi_.clear();
    EXPECT_EQ(fi_.pen_x, 600);
    EXPECT_EQ(fi_.pen_y, 0);
    EXPECT_FALSE(fi_.isNoRoomFor(20));
    // Right to left, the room is what remains left of the pen: 20 px still fit at 20 but not at
    // 19.5.
    fi_.pen_x = 20;
    EXPECT_FALSE(fi_.isNoRoomFor(20));
    fi_.pen_x = 19.5f;
    EXPECT_TRUE(fi_.isNoRoomFor(20));
    fi_.line_indent = 30;
    fi_.pen_y = 10;
    fi_.newLine();
    EXPECT_EQ(fi_.pen_x, 570);
    EXPECT_EQ(fi_.pen_y, 10 + ls_ + fi_.pitch_y);

    fi_.right_to_left = false;
    fi_.pen_x = 100;
    fi_.pen_y = 3;
    fi_.clear();
    EXPECT_EQ(fi_.pen_x, 0);
    EXPECT_EQ(fi_.pen_y, 0);
}

// A line takes its spacing plus the pitch. INT_MAX lines must be refused as well, although that
// many line heights do not fit an int.
TEST_F(FontinfoTest, RoomForLines)
{
    fi_.pitch_y = 2;
    fi_.area_height = 3 * (ls_ + 2);
    fi_.pen_y = 0;
    EXPECT_FALSE(fi_.isNoRoomForLines(3));
    EXPECT_TRUE(fi_.isNoRoomForLines(4));
    EXPECT_TRUE(fi_.isNoRoomForLines(INT_MAX));

    fi_.vertical_mode = true;
    fi_.pitch_x = 4;
    // Columns of 26 + 4 = 30 px go left from 570, so 19 of them end exactly at 0 and a twentieth
    // would lie outside.
    fi_.pen_x = 570;
    EXPECT_FALSE(fi_.isNoRoomForLines(19));
    EXPECT_TRUE(fi_.isNoRoomForLines(20));
    EXPECT_TRUE(fi_.isNoRoomForLines(INT_MAX));
}

// A line is empty while the pen stands at the indent of 30, counted from the left, from the right
// (598 - 30 = 568) or from the top. Half a pixel beyond already counts as text, so the pen must
// not be rounded before comparing.
TEST_F(FontinfoTest, LineEmptyAtTheIndent)
{
    struct Case {
        bool rtl, vertical;
        float pen_x;
        int pen_y;
        bool empty;
    } cases[] = {
        {false, false, 30, 0, true},  {false, false, 30.5f, 0, false}, {true, false, 568, 0, true},
        {true, false, 567.5f, 0, false}, {false, true, 0, 30, true},   {false, true, 0, 31, false},
    };
    for (const Case& c : cases) {
        Fontinfo fi = fi_;
        fi.line_indent = 30;
        fi.right_to_left = c.rtl;
        fi.vertical_mode = c.vertical;
        fi.pen_x = c.pen_x;
        fi.pen_y = c.pen_y;
        EXPECT_EQ(fi.isLineEmpty(), c.empty) << c.rtl << c.vertical << " " << c.pen_x << "," << c.pen_y;
    }
}

TEST_F(FontinfoTest, PenMoves)
{
    fi_.pen_x = 3.25f;
    fi_.pen_y = 4;
    // A negative x leaves pen_x alone, and an omitted y leaves pen_y alone.
    fi_.SetXY(-1, 5);
    EXPECT_EQ(fi_.pen_x, 3.25f);
    EXPECT_EQ(fi_.pen_y, 5);
    fi_.SetXY(8.5f);
    EXPECT_EQ(fi_.pen_x, 8.5f);
    EXPECT_EQ(fi_.pen_y, 5);

    fi_.advanceBy(1.5f);
    EXPECT_EQ(fi_.pen_x, 10);
    fi_.right_to_left = true;
    fi_.advanceBy(2.25f);
    EXPECT_EQ(fi_.pen_x, 7.75f);
    // right_to_left is still set, so this also shows that vertical mode takes precedence: the pen
    // goes down, 10 + 15.7 is cut to 25, and pen_x stays.
    fi_.vertical_mode = true;
    fi_.pen_y = 10;
    fi_.advanceBy(15.7f);
    EXPECT_EQ(fi_.pen_y, 25) << "vertical pens keep whole pixels";
    EXPECT_EQ(fi_.pen_x, 7.75f);
}

// The given length runs along the line. The other side is one line space in horizontal text and
// the size in force, 40, in vertical text.
TEST_F(FontinfoTest, LineArea)
{
    fi_.setLineArea(300);
    EXPECT_EQ(fi_.area_width, 300);
    EXPECT_EQ(fi_.area_height, ls_);
    fi_.vertical_mode = true;
    fi_.size_override = 40;
    fi_.setLineArea(300);
    EXPECT_EQ(fi_.area_width, 40);
    EXPECT_EQ(fi_.area_height, 300);
}

// getFullArea scales by its first argument over its second and cuts fractions: 16 / 3 gives 5 and
// 598 / 3 gives 199.
TEST_F(FontinfoTest, Areas)
{
    const SDL_Rect full2 = fi_.getFullArea(2, 1);
    EXPECT_EQ(full2.x, 42);
    EXPECT_EQ(full2.y, 32);
    EXPECT_EQ(full2.w, 1196);
    EXPECT_EQ(full2.h, 896);
    const SDL_Rect full3 = fi_.getFullArea(1, 3);
    EXPECT_EQ(full3.x, 7);
    EXPECT_EQ(full3.y, 5);
    EXPECT_EQ(full3.w, 199);
    EXPECT_EQ(full3.h, 149);

    fi_.pen_x = 40.2f;
    fi_.pen_y = 0;
    // With the pen still on the starting line, the area reaches from the start to the pen: 21 +
    // 10.5 is cut to 31, and the 29.7 px between them give a width of 30.
    SDL_Rect same = fi_.calcUpdatedArea(10.5f, 0, 1, 1);
    EXPECT_EQ(same.x, 31);
    EXPECT_EQ(same.w, 30);
    EXPECT_EQ(same.y, 16);
    EXPECT_EQ(same.h, ls_);
    fi_.pen_y = ls_ + 2;
    // After a line change the start column no longer bounds the text, so the full width is taken.
    // The height reaches the bottom of the pen's line, (ls_ + 2) + ls_, doubled by the scale.
    SDL_Rect wrapped = fi_.calcUpdatedArea(10.5f, 0, 2, 1);
    EXPECT_EQ(wrapped.x, 42);
    EXPECT_EQ(wrapped.w, 1196);
    EXPECT_EQ(wrapped.y, 32);
    EXPECT_EQ(wrapped.h, 2 * (2 * ls_ + 2));
}

// A positive offset extends the rectangle right or down. A negative one also moves the origin: -2
// takes x from 10 to 8 and the width from 100 to 102. With shadows off the offsets are ignored.
TEST_F(FontinfoTest, ShadeArea)
{
    struct Case {
        int shade[2];
        bool on;
        SDL_Rect expected;
    } cases[] = {
        {{1, 1}, true, {10, 10, 101, 21}},
        {{-2, 3}, true, {8, 10, 102, 23}},
        {{0, 0}, true, {10, 10, 100, 20}},
        {{3, -1}, false, {10, 10, 100, 20}},
    };
    for (const Case& c : cases) {
        fi_.shadow_on = c.on;
        SDL_Rect r = {10, 10, 100, 20};
        fi_.addShadeArea(r, c.shade);
        EXPECT_EQ(r.x, c.expected.x) << c.shade[0] << "," << c.shade[1];
        EXPECT_EQ(r.y, c.expected.y) << c.shade[0] << "," << c.shade[1];
        EXPECT_EQ(r.w, c.expected.w) << c.shade[0] << "," << c.shade[1];
        EXPECT_EQ(r.h, c.expected.h) << c.shade[0] << "," << c.shade[1];
    }
}

}  // namespace
