// The extension text and font commands, run by an engine object that never
// opens SDL's video. The default face is DejaVu Sans Mono; IPA Gothic is
// copied in where a test maps it to a slot.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "engine_fixture.h"
#include "font.h"
#include "ligatures.h"

namespace {

// Each script starts with a click in *start; a test then runs its labels.
class ExtensionScript : public EngineFixture {
public:
    explicit ExtensionScript(const std::string& labels, const std::function<void(TempDir&)>& files = nullptr)
        : EngineFixture("*define\ngame\n*start\nclick\n" + labels, engine_face, nullptr, files)
    {
        EXPECT_TRUE(loaded);
        run("define");
    }
    ~ExtensionScript()
    {
        // Globals that outlive the engine.
        hinting = 0;
        subpixel = false;
        lightrender = false;
        Fontinfo::default_encoding = 0;
    }
    int run(const char* label)
    {
        e->wait_state_flags = 0;  // as the click that ended the last run would leave it
        return EngineFixture::run(label);
    }
    ScriptParser::TextBuffer* page(int ring, int k) { return &e->text_pages[ring][k]; }
    // Decodes s with ligatures at the sentence font; len is its byte count.
    unsigned short decode(const char* s, int& len) const
    {
        return file_encoding->DecodeWithLigatures(s, e->sentence_font, len);
    }
};

// A face's advance and line skip at a size, measured on its own.
struct Measure {
    float advance;
    int lineskip;
};
Measure measure(const char* file, int size, unsigned short ch)
{
    Font f(file, nullptr);
    f.set_size(size);
    return {f.advance(ch), f.lineskip()};
}

}  // namespace

TEST(TextExtension, TextExtent)
{
    const struct Case {
        const char* args;
        const char* face;  // the face of slot 0
        int size, pitch;   // what the text is measured at
        unsigned short ch;
        int count;
    } cases[] = {
        {"\"abc\"", mono_file, 26, 0, 'a', 3},
        // A leading text marker is not measured.
        {"\"^abcd\"", mono_file, 26, 0, 'a', 4},
        // The larger of the two sizes, and the pitch given.
        {"\"abc\", 20, 24, 0", mono_file, 24, 0, 'a', 3},
        {"\"abc\", 30, 12, 3", mono_file, 30, 3, 'a', 3},
        {"\"\xe3\x81\x82\xe3\x81\x84\", 13, 13, 0", gothic_file, 13, 0, 0x3042, 2},
        {"\"\", 20, 20, 5", mono_file, 20, 5, 'a', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string face = c.face;
        ExtensionScript s(std::string("*m\ngettextextent %1, ") + c.args + "\nh_textextent %2, " + c.args + "\nclick\n",
                          [&](TempDir& d) {
                              if (face != mono_file) d.write("face0.ttf", fileBytes(face));
                          });
        s.e->script_h.getVariableData(1).num = -7;
        EXPECT_EQ(s.run("m"), -1000) << s.err;
        const int want = int(std::ceil(c.count * (measure(c.face, c.size, c.ch).advance + c.pitch)));
        EXPECT_EQ(s.num(1), want);
        EXPECT_EQ(s.num(2), want);
        // The sentence font is not changed.
        EXPECT_EQ(s.e->sentence_font.font_size, 26);
        EXPECT_EQ(s.e->sentence_font.pitch_x, 0);
    }
}

TEST(TextExtension, HintingAndPositioningChangeWidths)
{
    ExtensionScript s(
        "*none\nh_rendering \"none\", \"float\"\ngettextextent %1, \"aaaaaaaaaa\"\nclick\n"
        "*full\nh_rendering \"full\", \"float\", \"light\"\ngettextextent %2, \"aaaaaaaaaa\"\nclick\n"
        "*light\nh_rendering \"light\", \"integer\"\ngettextextent %3, \"aaaaaaaaaa\"\nclick\n"
        "*plain\nh_rendering \"none\", \"integer\"\nclick\n");
    Font& f = *Fonts.font(0);
    f.set_size(26);

    s.run("none");
    EXPECT_EQ(hinting, 0);
    EXPECT_TRUE(subpixel);
    EXPECT_FALSE(lightrender);
    const float unhinted = f.advance('a');
    ASSERT_NE(unhinted, std::floor(unhinted)) << "the face needs a fractional advance here";
    EXPECT_EQ(s.num(1), int(std::ceil(10 * unhinted)));

    s.run("full");
    EXPECT_EQ(hinting, 2);
    EXPECT_TRUE(lightrender);
    f.set_size(26);
    const float hinted = f.advance('a');
    EXPECT_EQ(s.num(2), int(std::ceil(10 * hinted)));
    EXPECT_NE(s.num(2), s.num(1));

    // Light hinting renders lightly unless a third word says otherwise.
    s.run("light");
    EXPECT_EQ(hinting, 1);
    EXPECT_FALSE(subpixel);
    EXPECT_TRUE(lightrender);
    EXPECT_EQ(s.num(3) % 10, 0) << "whole-pixel advances";

    s.run("plain");
    EXPECT_EQ(hinting, 0);
    EXPECT_FALSE(subpixel);
    EXPECT_FALSE(lightrender);
}

TEST(TextExtension, TextHeight)
{
    const std::string a36 = std::string(36, 'a'), b39 = std::string(39, 'b');
    const struct Case {
        std::string args;
        int lines;
        const char* define;  // run first, on the same font
    } cases[] = {
        {"\"abc\"", 1, ""},
        {"\"^abc\", \"def\", \"\"", 3, ""},
        // A word that does not fit moves to the next line, with its blank:
        // 40 characters there do not fit either, so the word breaks again.
        {"\"" + a36 + " " + std::string(38, 'b') + "\"", 2, ""},
        {"\"" + a36 + " " + b39 + "\"", 3, ""},
        // A word wider than the line breaks where the line ends.
        {"\"" + std::string(100, 'a') + "\"", 3, ""},
        {"\"" + std::string(39, 'a') + "\", \"" + std::string(40, 'a') + "\"", 3, ""},
        // Colour codes and speed and wait controls take no room.
        {"\"#ff0000" + std::string(39, 'a') + "\"", 1, ""},
        {"\"!w100!d5!sd!s20" + std::string(39, 'a') + "\"", 1, ""},
        {"\"!x" + std::string(38, 'a') + "\"", 2, ""},
        // Escapes are characters.
        {"\"##" + std::string(38, 'a') + "\"", 1, ""},
        {"\"#!#!" + std::string(38, 'a') + "\"", 2, ""},
        // The hyphen is a break point only in the basic set.
        {"\"" + a36 + "-" + b39 + "\"", 2, ""},
        {"\"" + a36 + "-" + b39 + "\"", 3, "h_breakstr basic\n"},
        // Without any width every character goes to a new line, as drawn.
        {"\"ab c\"", 5, "h_defwindow \"z\", 0, 0, 0, 99, 26, 0, 2, 0, 0, 0, \"#000000\", 0, 0\nh_usewindow \"z\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define + c.args);
        ExtensionScript s("*h\n" + std::string(c.define) + "gettextheight %1, " + c.args + "\nh_textheight %2, " +
                          c.args + "\nclick\n");
        EXPECT_EQ(s.run("h"), -1000) << s.err;
        const Fontinfo& f = s.e->sentence_font;
        if (c.define[0] == '\0') {
            ASSERT_EQ(f.area_width, 598);  // 39 characters of 15 px
        }
        const int skip = measure(mono_file, 26, 'a').lineskip;
        EXPECT_EQ(s.num(1), (c.lines - 1) * (skip + f.pitch_y) + skip);
        EXPECT_EQ(s.num(2), s.num(1));
    }
}

TEST(TextExtension, TextHeightErrors)
{
    ExtensionScript s("*none\ngettextheight %1\nsay %1\nclick\n*ditch\nh_textheight %1, \"ab\\cd\"\nclick\n");
    s.e->script_h.getVariableData(1).num = 9;
    EXPECT_EQ(s.run("none"), -1000);
    EXPECT_NE(s.err.find("h_textheight: no strings"), std::string::npos) << s.err;
    EXPECT_EQ(s.out, "\"0\"\n");
    EXPECT_EQ(s.run("ditch"), -1);
    EXPECT_NE(s.err.find("h_textheight: ditch the \\"), std::string::npos) << s.err;
}

TEST(TextExtension, NamedWindows)
{
    ExtensionScript s(
        "*def\nh_defwindow \"one\", 10, 20, 300, 200, 20, 1, 2, 0, 1, 0, \"#102030\", 5, 6, 105, 56\n"
        "pdefwindow \"two\", 30, 40, 500, 100, 32, 0, 0, 15, 0, 1, \"#ffffff\", 1, 2\nclick\n"
        "*one\nh_usewindow \"one\"\nclick\n*two\npusewindow3 \"two\"\nclick\n"
        "*redef\nh_defwindow \"one\", 11, 20, 300, 200, 20, 1, 2, 0, 1, 0, \"#102030\", 5, 6, 105, 56\nclick\n"
        "*never\nh_usewindow3 \"never\"\nclick\n");
    Fontinfo& f = s.e->sentence_font;
    const auto fill = [&] {
        for (int ring = 0; ring < 2; ring++) {
            for (int k = 0; k < 3; k++) s.page(ring, k)->contents = "page" + std::to_string(k);
            s.e->start_text_pages[ring] = s.page(ring, 0);
            s.e->current_text_pages[ring] = s.page(ring, 2);
        }
        s.e->indent_count = 3;
        s.e->text_line_state = 2;
        s.e->text_display_state = 1;
        f.pen_x = 50;
    };
    const auto after_use = [&] {
        EXPECT_EQ(s.e->indent_count, 0);
        EXPECT_EQ(s.e->text_line_state, 0);
        EXPECT_EQ(s.e->text_display_state, 0);
        EXPECT_EQ(f.pen_x, 0.0f);
        for (int ring = 0; ring < 2; ring++) EXPECT_TRUE(s.page(ring, 2)->contents.empty());
    };
    s.run("def");
    // Defining applies nothing.
    EXPECT_EQ(f.top_x, 21);
    ASSERT_EQ(s.e->window_defs.size(), 2u);

    fill();
    s.run("one");
    EXPECT_EQ(f.top_x, 10);
    EXPECT_EQ(f.top_y, 20);
    EXPECT_EQ(f.area_width, 300);
    EXPECT_EQ(f.area_height, 200);
    EXPECT_EQ(f.font_size, 20);
    EXPECT_EQ(f.pitch_x, 1);
    EXPECT_EQ(f.pitch_y, 2);
    EXPECT_EQ(f.char_speed, 0);
    EXPECT_TRUE(f.bold_flag);
    EXPECT_FALSE(f.shadow_on);
    EXPECT_TRUE(f.window_transparent);
    EXPECT_EQ(f.window_colour.g, 0x20);
    // Pixels as given: nothing is doubled.
    const SDL_Rect& w = s.e->text_window_layer.draw_rect;
    EXPECT_EQ(w.x, 5);
    EXPECT_EQ(w.y, 6);
    EXPECT_EQ(w.w, 101);
    EXPECT_EQ(w.h, 51);
    after_use();
    // The whole backlog goes.
    for (int ring = 0; ring < 2; ring++) {
        EXPECT_TRUE(s.page(ring, 1)->contents.empty());
        EXPECT_EQ(s.e->start_text_pages[ring], s.page(ring, 2));
    }

    fill();
    s.run("two");
    EXPECT_EQ(f.top_x, 30);
    EXPECT_EQ(f.area_width, 500);
    EXPECT_EQ(f.font_size, 32);
    EXPECT_EQ(f.char_speed, 15);
    EXPECT_TRUE(f.shadow_on);
    EXPECT_EQ(w.w, 0);  // no corners given: right and bottom are 0
    after_use();
    // Only the current pages go.
    for (int ring = 0; ring < 2; ring++) {
        EXPECT_EQ(std::string(s.page(ring, 1)->contents), "page1");
        EXPECT_EQ(s.e->start_text_pages[ring], s.page(ring, 0));
    }

    // A definition given again replaces the old one; applying it again
    // gives the new values.
    s.run("redef");
    EXPECT_EQ(s.e->window_defs.size(), 2u);
    s.run("one");
    EXPECT_EQ(f.top_x, 11);
    EXPECT_EQ(f.font_size, 20);

    // A name never defined applies an all-zero definition.
    s.run("never");
    EXPECT_EQ(s.e->window_defs.size(), 3u);
    EXPECT_EQ(f.top_x, 0);
    EXPECT_EQ(f.area_width, 0);
    EXPECT_EQ(f.font_size, 0);
    EXPECT_FALSE(f.window_transparent);
    EXPECT_EQ(w.w, 0);
    EXPECT_EQ(w.h, 0);
}

TEST(TextExtension, CentredLineByCursorPosition)
{
    const struct Case {
        const char* text;
        int chars;  // of 15 px
    } cases[] = {{"\"abcd\"", 4}, {"\"^abc\"", 3}, {"\"\"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExtensionScript s(std::string("*c\nh_centreline ") + c.text + "\ngetcursorpos %1, %2\npcenterline " + c.text +
                          "\ngetcursorpos %3, %4\nclick\n");
        s.e->sentence_font.pen_y = 64;
        s.run("c");
        // The screen is 1280 wide; the pen is relative to the area at x 21.
        EXPECT_FLOAT_EQ(s.e->sentence_font.pen_x, 640.0f - c.chars * 7.5f - 21.0f);
        EXPECT_EQ(s.num(1), int(std::floor((640.0 - c.chars * 7.5) * 0.5)));
        EXPECT_EQ(s.num(2), (16 + 64) / 2);
        EXPECT_EQ(s.num(3), s.num(1));
        EXPECT_EQ(s.num(4), s.num(2));
    }
}

TEST(TextExtension, CharacterSets)
{
    using Set = std::set<unsigned short>;
    const Set basic_indent = {0x28, 0x2014, 0x2018, 0x201C, 0x300C, 0x300E, 0xFF08, 0xFF5E, 0xFF62};
    const Set basic_break = {0x20, 0x2D, 0x2013, 0x2014};
    const struct Case {
        const char* command;
        bool indent;  // the set the command replaces
        Set chars;
    } cases[] = {
        {"h_indentstr basic", true, basic_indent},
        {"pindentstr basic", true, basic_indent},
        {"h_breakstr basic", false, basic_break},
        {"pbreakstr BASIC", false, basic_break},
        // Texts give their characters, without ligatures or a text marker.
        {"h_indentstr \"^(\xe3\x80\x8c``\"", true, {0x28, 0x300C, 0x60}},
        {"h_breakstr \"/-\"", false, {0x2F, 0x2D}},
        {"h_breakstr \"\"", false, {}},
        // Only the bareword is the basic set.
        {"h_breakstr \"basic\"", false, {'b', 'a', 's', 'i', 'c'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ExtensionScript s(std::string("*c\n") + c.command + "\nclick\n");
        // What the engine's reset leaves.
        EXPECT_EQ(s.e->indent_chars, Set{});
        EXPECT_EQ(s.e->break_chars, Set{0x20});
        s.e->indent_chars = {'x'};
        s.e->break_chars = {'y'};
        s.run("c");
        EXPECT_EQ(c.indent ? s.e->indent_chars : s.e->break_chars, c.chars);
        EXPECT_EQ(c.indent ? s.e->break_chars : s.e->indent_chars, c.indent ? Set{'y'} : Set{'x'});
    }
}

TEST(TextExtension, FontStyle)
{
    const struct Case {
        const char* letters;
        int style;
        const char* warning;
    } cases[] = {
        {"bi", 3, nullptr},
        {"c5", 5, nullptr},
        {"sb", 6, nullptr},
        {"^bis", 7, nullptr},
        {"b i", 3, nullptr},
        {"bx", 2, "Warning: tag ~x~ cannot be used in this context\n"},
        {"bq", 2, "Warning: unknown tag ~q~\n"},
        // "c" takes the character after it, a slot or not.
        {"c9i", 1, nullptr},
        {"ic", 1, nullptr},
        // A text marker ends the letters.
        {"b^i", 2, nullptr},
        {"sbd", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        ExtensionScript s(std::string("*f\nh_fontstyle \"") + c.letters + "\"\nclick\n*clear\ntextclear\nclick\n");
        s.run("f");
        EXPECT_EQ(s.e->sentence_font.font_style, c.style);
        EXPECT_EQ(Fontinfo::default_encoding, c.style);
        if (c.warning) {
            EXPECT_NE(s.err.find(c.warning), std::string::npos) << s.err;
        } else {
            EXPECT_EQ(s.err, "");
        }
        // A page cleared later starts in the style.
        s.e->sentence_font.font_style = 0;
        s.run("clear");
        EXPECT_EQ(s.e->sentence_font.font_style, c.style);
    }
}

TEST(TextExtension, RenderingAndLigatureWarnings)
{
    const struct Case {
        const char* command;
        const char* warning;
        int hinting;  // from 1
        bool subpixel;  // from true
    } cases[] = {
        {"h_rendering \"strong\", \"integer\"", "Unknown hinting mode `strong'\n", 1, false},
        {"prendering \"Light\", \"float\"", "Unknown hinting mode `Light'\n", 1, true},
        {"h_rendering \"full\", \"sideways\"", "Unknown positioning mode `sideways'\n", 2, true},
        {"h_ligate fancy", "Unknown ligature set `fancy'\n", 1, true},
        {"pligate \"<<\", *start", "Unknown character `*start'\n", 1, true},
        {"h_ligate \"<<\", \"\"", "Unknown character `\"\"'\n", 1, true},
        {"h_ligate \"<<\", 65536", "Unknown character `65536'\n", 1, true},
        {"h_ligate \"<<\"", "h_ligate: no character given for `<<'\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ExtensionScript s(std::string("*w\n") + c.command + "\nclick\n");
        hinting = 1;
        subpixel = true;
        EXPECT_EQ(s.run("w"), -1000);
        EXPECT_EQ(s.err, c.warning);
        EXPECT_EQ(hinting, c.hinting);
        EXPECT_EQ(subpixel, c.subpixel);
        // The ligature table is as the reset left it.
        int len = 0;
        EXPECT_EQ(s.decode("<<", len), '<');
        EXPECT_EQ(s.decode("``", len), 0x201C);
    }
}

TEST(TextExtension, LigatureTable)
{
    ExtensionScript s(
        "*add\nh_ligate \"<<\", 171\npligate \"->\", \"\xe2\x86\x92x\"\nmov %5, 8230\nh_ligate \"..\", %5\nclick\n"
        "*remove\nh_ligate \"<<\", REMOVE\nclick\n*none\nh_ligate none\nclick\n*default\nh_ligate default\nclick\n"
        "*punct\nh_ligate punctuation\nclick\n*all\npligate all\nclick\n");
    const struct Step {
        const char* label;  // nullptr: no command, only the checks
        const char* text;
        unsigned short ch;
        int len;
    } steps[] = {
        // The engine's reset gives the quotes and the escapes.
        {nullptr, "``", 0x201C, 2},
        {nullptr, "#@", '@', 2},
        {"add", "<<", 0xAB, 2},
        {nullptr, "->", 0x2192, 2},
        {nullptr, "..", 0x2026, 2},
        {"remove", "<<", '<', 1},
        {nullptr, "->", 0x2192, 2},
        {"none", "``", '`', 1},
        {nullptr, "->", '-', 1},
        {"default", "``", 0x201C, 2},
        {nullptr, "...", '.', 1},
        {"punct", "...", 0x2026, 3},
        {nullptr, "``", 0x201C, 2},
        {"none", "...", '.', 1},
        {"all", "...", 0x2026, 3},
        {nullptr, "##", '#', 2},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.label ? st.label : "") + " " + st.text);
        if (st.label) {
            EXPECT_EQ(s.run(st.label), -1000);
            EXPECT_EQ(s.err, "");
        }
        int len = 0;
        EXPECT_EQ(s.decode(st.text, len), st.ch);
        EXPECT_EQ(len, st.len);
    }
}

TEST(TextExtension, SpeedPercent)
{
    const struct Case {
        const char* command;
        int percent;
        const char* warning;
    } cases[] = {
        {"h_speedpercent 50", 50, nullptr},
        {"pspeedpercent 200", 200, nullptr},
        // Refused: delays are divided by it.
        {"h_speedpercent 0", 100, "Warning: h_speedpercent 0: the percentage must be above 0; it stays 100\n"},
        {"pspeedpercent -5", 100, "Warning: pspeedpercent -5: the percentage must be above 0; it stays 100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ExtensionScript s(std::string("*p\n") + c.command + "\nclick\n");
        s.run("p");
        EXPECT_EQ(s.e->text_speed_percent, c.percent);
        EXPECT_EQ(s.err, c.warning ? c.warning : "");
    }
}

TEST(TextExtension, MapFont)
{
    ExtensionScript s(
        "*map\nh_mapfont 1, \"gothic.ttf\"\npmapfont 2, \"other.ttf\", \"other.afm\"\nclick\n"
        "*measure\nh_fontstyle \"i\"\ngettextextent %1, \"\xe3\x81\x82\"\nclick\n"
        "*bad\nh_mapfont 8, \"x.ttf\", \"x.afm\"\npmapfont -1, \"y.ttf\"\nclick\n",
        [](TempDir& d) { d.write("gothic.ttf", fileBytes(gothic_file)); });
    Fonts.font(1);
    s.run("map");
    EXPECT_EQ(std::string(Fonts.face_names[1]), "gothic.ttf");
    EXPECT_EQ(std::string(Fonts.face_names[2]), "other.ttf");
    EXPECT_EQ(std::string(Fonts.metrics_names[2]), "other.afm");
    EXPECT_EQ(Fonts.fonts[1], nullptr) << "the old face of the slot goes";

    // Style 1 is slot 1: the text is measured with IPA Gothic.
    s.run("measure");
    EXPECT_EQ(s.num(1), int(std::ceil(measure(gothic_file, 26, 0x3042).advance)));
    EXPECT_EQ(s.num(1), 26);

    // Slots outside the table are refused, each with one warning.
    s.run("bad");
    EXPECT_EQ(s.err,
              "Warning: face slot 8 is outside 0 to 7, ignored\n"
              "Warning: face slot -1 is outside 0 to 7, ignored\n");
    EXPECT_EQ(std::string(Fonts.face_names[7]), "face7.ttf");
    EXPECT_EQ(std::string(Fonts.face_names[0]), "face0.ttf");
    EXPECT_EQ(std::string(Fonts.metrics_names[7]), "");
    Fonts.metrics_names[2] = "";  // the table outlives the engine
}
