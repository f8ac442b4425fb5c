// The text window, language and backlog commands, run by an engine object
// that never opens SDL's video. The faces are DejaVu Sans Mono.
#include <gtest/gtest.h>

#include <string>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "engine_fixture.h"
#include "font.h"

namespace {

// Runs one script per test, a label at a time, and lets the test look into the engine between
// runs. State such as the pen, the pages and the language carries over from run to run, so the
// order of the run calls in a test is part of the test.
class TextScript : public EngineFixture {
public:
    explicit TextScript(const std::string& script, bool cp932 = false)
        : EngineFixture(script, engine_face | (cp932 ? engine_cp932 : 0))
    {
    }

    int run(const char* label)
    {
        e->wait_state_flags = 0;  // as the click that ended the last run would leave it
        return EngineFixture::run(label);
    }
    // Ring 0 holds the text that langen selects and ring 1 that of langjp. The pointer goes into
    // the engine's own array, so k has to stay below max_pages.
    ScriptParser::TextBuffer* page(int ring, int k) { return &e->text_pages[ring][k]; }
    // Puts text in the first pages of a ring and makes page `current` the current one.
    void fillRing(int ring, int pages, int current)
    {
        // Only contents and the start and current pointers are set. The links between the pages
        // stay as the engine made them, and pages from index `pages` on keep what they held.
        for (int k = 0; k < pages; k++) page(ring, k)->contents = "page" + std::to_string(k) + "\nline";
        e->start_text_pages[ring] = page(ring, 0);
        e->current_text_pages[ring] = page(ring, current);
    }
    // Gives a pointer into the engine's live script buffer, so it can be compared with the
    // engine's own script positions. The first match counts, so the needle must not occur earlier
    // in the script, for instance in a command's arguments.
    const char* at(const std::string& needle) const
    {
        const std::string s(e->script_h.script_buffer, size_t(e->script_h.script_length));
        const size_t pos = s.find(needle);
        EXPECT_NE(pos, std::string::npos) << needle;
        return e->script_h.script_buffer + pos;
    }
};

// The line skip of the mono face at a size.
int lineskipAt(int size)
{
    // The size is set on the face the engine shares, and it stays set after the call. Asking the
    // face itself keeps the expected line heights free of fixed pixel numbers.
    Font* f = Fonts.font(0);
    f->set_size(size);
    return f->lineskip();
}

// The inline code of one text tag.
std::string code(const std::string& tag)
{
    // The expected backlog text is built with the translator itself, so the tests pin which tags
    // are recorded and in what order, not the bytes they turn into.
    static const UTF8Encoding utf8;
    int len = 0;
    return std::string(utf8.TranslateTag(tag.c_str(), len));
}

}  // namespace

TEST(TextCommands, SetwindowGeometry)
{
    // In the third case a column takes 2 x 12 for the glyph and 2 x 2 for the already doubled
    // pitch, 28 in all, so ten columns make 280. The font size is 2 x 20 = 40. The window's right
    // edge counts as inside: from 5 to 104 gives 2 x 104 - 2 x 5 + 1 = 199.
    const struct Case {
        const char* args;
        SDL_Rect area;
        int font_size, pitch_x, pitch_y, speed;
        bool bold, shadow, colour_window;
        SDL_Rect window;
    } cases[] = {
        // Pitches are doubled, the glyph size is not, in the area's size.
        {"8,16,20,23,26,26,0,2,20,0,1,\"#808080\",0,0,639,479", {16, 32, 1040, 1380}, 52, 0, 4, 20, false, true, true,
         {0, 0, 1279, 959}},
        {"8,16,20,23,26,26,2,2,20,0,1,\"#808080\",0,0,639,479", {16, 32, 1200, 1380}, 52, 4, 4, 20, false, true, true,
         {0, 0, 1279, 959}},
        // The larger of the font sizes; a window rectangle given by its corners.
        {"0,0,10,2,12,20,1,0,-1,1,0,\"#000000\",5,6,104,55", {0, 0, 280, 80}, 40, 2, 0, -1, true, false, true,
         {10, 12, 199, 99}},
        // A picture window without corners: only its place is given.
        {"1,2,3,4,10,10,0,0,0,0,0,\"nowindow.png\",7,9", {2, 4, 60, 80}, 20, 0, 0, 0, false, false, false,
         {14, 18, 0, 0}},
    };
    for (const Case& c : cases) {
        // Running "define" goes through game into *start and halts at its click, which leaves a
        // started engine. The command under test then runs from its own label up to the next
        // click.
        TextScript s(std::string("*define\ngame\n*start\nclick\n*w\nsetwindow ") + c.args + "\nclick\n");
        ASSERT_TRUE(s.loaded);
        s.run("define");
        // These three are made nonzero so that the zeros expected at the end show a reset by
        // setwindow and not merely the starting values.
        s.e->indent_count = 3;
        s.e->text_line_state = 2;
        s.e->text_display_state = 1;
        s.run("w");
        const Fontinfo& f = s.e->sentence_font;
        SCOPED_TRACE(c.args);
        EXPECT_EQ(f.top_x, c.area.x);
        EXPECT_EQ(f.top_y, c.area.y);
        EXPECT_EQ(f.area_width, c.area.w);
        EXPECT_EQ(f.area_height, c.area.h);
        EXPECT_EQ(f.font_size, c.font_size);
        EXPECT_EQ(f.pitch_x, c.pitch_x);
        EXPECT_EQ(f.pitch_y, c.pitch_y);
        EXPECT_EQ(f.char_speed, c.speed);
        EXPECT_EQ(f.bold_flag, c.bold);
        EXPECT_EQ(f.shadow_on, c.shadow);
        EXPECT_EQ(f.window_transparent, c.colour_window);
        const SDL_Rect& w = s.e->text_window_layer.draw_rect;
        EXPECT_EQ(w.x, c.window.x);
        EXPECT_EQ(w.y, c.window.y);
        EXPECT_EQ(w.w, c.window.w);
        EXPECT_EQ(w.h, c.window.h);
        EXPECT_EQ(s.e->indent_count, 0);
        EXPECT_EQ(s.e->text_line_state, 0);
        EXPECT_EQ(s.e->text_display_state, 0);
    }
}

TEST(TextCommands, WindowColoursAndBackground)
{
    TextScript s(
        "*define\ngame\n*start\nclick\n"
        "*a\nsetwindow 0,0,10,2,12,12,0,0,0,0,0,\"#1a2B3c\",0,0,99,99\nclick\n"
        "*b\nsetwindow2 \"#ff0080\"\nclick\n"
        "*c\nsetwindow2 \"missing.bmp\"\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    s.run("a");
    // A reference and not a copy: the checks after the runs of b and c read the values those runs
    // left.
    const Fontinfo& f = s.e->sentence_font;
    EXPECT_TRUE(f.window_transparent);
    EXPECT_EQ(f.window_colour.r, 0x1a);
    EXPECT_EQ(f.window_colour.g, 0x2b);
    EXPECT_EQ(f.window_colour.b, 0x3c);
    s.run("b");
    EXPECT_TRUE(f.window_transparent);
    EXPECT_EQ(f.window_colour.r, 0xff);
    EXPECT_EQ(f.window_colour.b, 0x80);
    // setwindow2 changes only the background, never the rectangle.
    EXPECT_EQ(s.e->text_window_layer.draw_rect.w, 199);
    s.run("c");
    EXPECT_FALSE(f.window_transparent);
    // The name is stored as the script gave it, and the colour flag goes off because the string is
    // not a colour.
    EXPECT_EQ(std::string(s.e->text_window_layer.tagged_name), "missing.bmp");
    EXPECT_EQ(s.e->text_window_layer.draw_rect.w, 199);
}

TEST(TextCommands, SetwindowEmptiesTheBacklogSetwindow3KeepsIt)
{
    // The text begins with a blank and without a command name, so that setwindow and setwindow3
    // get exactly the same arguments and differ in the backlog alone.
    const std::string window = " 8,16,20,23,13,13,0,2,0,0,0,\"#808080\",0,0,639,479\nclick\n";
    TextScript s("*define\ngame\n*start\nclick\n*w\nsetwindow" + window + "*w3\nsetwindow3" + window +
                 "*en\nlangen\nsetwindow" + window);
    ASSERT_TRUE(s.loaded);
    s.run("define");
    const int pages = s.e->max_pages;

    s.fillRing(0, 5, 4);
    s.fillRing(1, 5, 4);
    s.run("w3");
    for (int ring = 0; ring < 2; ring++) {
        EXPECT_EQ(s.e->start_text_pages[ring], s.page(ring, 0));
        EXPECT_EQ(s.e->current_text_pages[ring], s.page(ring, 4));
        EXPECT_EQ(std::string(s.page(ring, 2)->contents), "page2\nline");
    }

    // The current page stays where it is and the start page moves up to it, from 0 to 4. The
    // backlog is then one page long, and that page is empty too.
    s.run("w");
    for (int ring = 0; ring < 2; ring++) {
        EXPECT_EQ(s.e->current_text_pages[ring], s.page(ring, 4));
        EXPECT_EQ(s.e->start_text_pages[ring], s.page(ring, 4));
        // Goes over the whole ring, so pages that were never filled are checked along with the
        // five that were.
        for (int k = 0; k < pages; k++) EXPECT_TRUE(s.page(ring, k)->contents.empty()) << ring << " " << k;
    }

    // Only the rings that receive text are emptied.
    s.fillRing(0, 3, 2);
    s.fillRing(1, 3, 2);
    // langen comes first in this label, so text goes to ring 0 alone. In the earlier runs both
    // rings were receiving.
    s.run("en");
    EXPECT_EQ(s.e->start_text_pages[0], s.page(0, 2));
    EXPECT_TRUE(s.page(0, 1)->contents.empty());
    EXPECT_EQ(s.e->start_text_pages[1], s.page(1, 0));
    EXPECT_EQ(std::string(s.page(1, 1)->contents), "page1\nline");
}

TEST(TextCommands, GetlogAndCheckpage)
{
    // n counts pages back from the current one: with page 3 current, n = 2 reads page 1. A
    // negative n acts like 0. With two pages, n = 2 would need a page before the start page, so
    // the log is empty and checkpage gives 0.
    const struct Case {
        int filled, current;  // pages with text and the current one, ring 0
        int n;
        const char* log;  // what getlog gives
        int page;         // what checkpage gives
    } cases[] = {
        // A fresh backlog: the current page only.
        {1, 0, 0, "page0\nline", 1},
        {1, 0, 1, "", 0},
        {1, 0, -4, "page0\nline", 1},
        // After one page turn.
        {2, 1, 1, "page0\nline", 1},
        {2, 1, 2, "", 0},
        {4, 3, 3, "page0\nline", 1},
        {4, 3, 2, "page1\nline", 1},
        // The walk stops at the start page, however far it is asked to go.
        {4, 3, 2147483647, "", 0},
    };
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.n);
        TextScript s("*define\ngame\n*start\nclick\n*q\ngetlog $3, " + n + "\ncheckpage %4, " + n + "\nclick\n");
        ASSERT_TRUE(s.loaded);
        s.run("define");
        s.fillRing(0, c.filled, c.current);
        // Text in the ring that is not shown; it would turn up in the log if the wrong ring were
        // read.
        s.page(1, 0)->contents = "other";
        // Old values in both variables, so that an empty string or a 0 afterwards proves that the
        // command wrote it.
        s.e->script_h.getVariableData(3).str = "old";
        s.e->script_h.getVariableData(4).num = 7;
        s.run("q");
        EXPECT_EQ(s.str(3), c.log) << c.filled << " " << c.n;
        EXPECT_EQ(s.num(4), c.page) << c.filled << " " << c.n;
    }
}

TEST(TextCommands, QueriesReadTheShownLanguage)
{
    TextScript s("*define\ngame\n*start\nclick\n*q\ngettext $1\ngetlog $2, 0\nclick\n*jp\nshowlangjp\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    s.page(0, 0)->contents = "He\nllo~~\x1b\x05\xff";
    s.page(1, 0)->contents = "ring\none";
    s.run("q");
    // Line feeds go; inline codes and doubled tildes stay.
    EXPECT_EQ(s.str(1), "Hello~~\x1b\x05\xff");
    EXPECT_EQ(s.str(2), "He\nllo~~\x1b\x05\xff");
    s.run("jp");
    EXPECT_EQ(s.e->shown_lang, 1);
    s.run("q");
    EXPECT_EQ(s.str(1), "ringone");
}

TEST(TextCommands, LanguageSpeedAndWindowSettings)
{
    TextScript s(
        "*define\ngame\n*start\nclick\n"
        "*a\nlangen\ngetreadlang %1\nlangjp\ngetreadlang %2\nlangall\ngetreadlang %3\n"
        "textspeed 35\ngettextspeed %4\nerasetextwindow 0\ntexthide\nclick\n"
        "*b\nshowlangjp\nshowlangen\ntextshow\nindent 4\nclick\n*on\ntexton\nclick\n*off\ntextoff\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    s.run("a");
    // The numbers for the reading language are 0 for langen, 1 for langjp and -1 for langall,
    // which means both rings.
    EXPECT_EQ(s.num(1), 0);
    EXPECT_EQ(s.num(2), 1);
    EXPECT_EQ(s.num(3), -1);
    EXPECT_EQ(s.e->read_lang, -1);
    EXPECT_EQ(s.num(4), 35);
    EXPECT_EQ(s.e->erase_text_window_mode, 0);
    EXPECT_EQ(s.e->text_refresh_flags, 5);
    s.run("b");
    // Label b shows Japanese first and English second, so the last command decides.
    EXPECT_EQ(s.e->shown_lang, 0);
    // textshow adds 8 to the 5 that texthide left; the other bits stay.
    EXPECT_EQ(s.e->text_refresh_flags, 13);
    // The indent is stored even though the command prints the warning checked next.
    EXPECT_EQ(s.e->indent_count, 4);
    EXPECT_NE(s.err.find(" warning: [indent] command is broken\n"), std::string::npos) << s.err;

    s.run("on");
    EXPECT_EQ(s.e->text_display_state, 1);
    EXPECT_TRUE(s.e->text_window_on);
    s.run("off");
    EXPECT_EQ(s.e->text_display_state, 0);
    EXPECT_FALSE(s.e->text_window_on);
}

TEST(TextCommands, WritingDirectionPutsThePen)
{
    TextScript s("*define\ngame\n*start\nclick\n*v\ntateyoko 1\nclick\n*r\nbidirect 1\nclick\n*h\ntateyoko 0\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    Fontinfo& f = s.e->sentence_font;
    // A pen away from the origin, so that each change of direction has to move it.
    f.pen_x = 40;
    f.pen_y = 90;
    s.run("v");
    EXPECT_TRUE(f.vertical_mode);
    EXPECT_FALSE(f.right_to_left);
    // The top right of the area, one column in.
    EXPECT_EQ(f.pen_x, float(f.area_width - f.size() - f.pitch_x));
    EXPECT_EQ(f.pen_y, 0);
    s.run("r");
    EXPECT_TRUE(f.right_to_left);
    EXPECT_FALSE(f.vertical_mode);
    EXPECT_EQ(f.pen_x, float(f.area_width));
    // tateyoko 0 ends right-to-left writing as well, although bidirect had turned it on.
    s.run("h");
    EXPECT_FALSE(f.right_to_left);
    EXPECT_FALSE(f.vertical_mode);
    EXPECT_EQ(f.pen_x, 0.0f);
}

TEST(TextCommands, LocateAndPlocateMoveThePen)
{
    TextScript s(
        "*define\ngame\n*start\nclick\n"
        "*cells\nlocate 2, 3\nclick\n*line\nlocate -1, 1\nclick\n*column\nlocate 4, -1\nclick\n"
        "*px\nplocate 100, 50\nclick\n*py\nh_locate -1, 40\nclick\n*pos\ngetcursorpos %1, %2\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    Fontinfo& f = s.e->sentence_font;
    // locate counts in cells: a column is the glyph size plus the pitch, a row the line skip plus
    // the pitch. A coordinate of -1 keeps the pen where it is on that axis.
    const int line = lineskipAt(f.size()) + f.pitch_y;
    const float cell = float(f.size() + f.pitch_x);

    s.run("cells");
    EXPECT_EQ(f.pen_x, 2 * cell);
    EXPECT_EQ(f.pen_y, 3 * line);
    s.run("line");
    EXPECT_EQ(f.pen_x, 2 * cell);
    EXPECT_EQ(f.pen_y, line);
    s.run("column");
    EXPECT_EQ(f.pen_x, 4 * cell);
    EXPECT_EQ(f.pen_y, line);
    // locate records nothing in the backlog.
    EXPECT_TRUE(s.page(0, 0)->contents.empty());

    s.run("px");
    // plocate takes pixels of the pen's own scale, so 100 is not doubled here, whereas
    // getcursorpos halves what it reports.
    EXPECT_EQ(f.pen_x, 100.0f);
    EXPECT_EQ(f.pen_y, 50);
    const CBString codes = s.page(0, 0)->contents;
    EXPECT_EQ(std::string(codes), code("x100") + code("y50"));
    EXPECT_EQ(std::string(s.page(1, 0)->contents), std::string(codes));
    s.run("py");
    EXPECT_EQ(f.pen_x, 100.0f);
    EXPECT_EQ(f.pen_y, 40);
    // A kept coordinate is not recorded.
    EXPECT_EQ(std::string(s.page(0, 0)->contents), code("x100") + code("y50") + code("y40"));

    // The pen on the undoubled screen: x rounded down, y divided.
    f.pen_x = 10.5f;
    f.pen_y = 31;
    s.run("pos");
    // Twice the pen's x is 21, so the sum stays whole and is divided by 4 once. With top_x at 16
    // that is (32 + 21) / 4 = 13.
    EXPECT_EQ(s.num(1), (f.top_x * 2 + 21) / 4);
    EXPECT_EQ(s.num(2), (f.top_y + 31) / 2);
}

TEST(TextCommands, ShortLineBreaks)
{
    // br takes half the font size in a UTF-8 script, 26 / 2 = 13, and the full size in a cp932
    // one. br2 takes a percentage: 200 gives 52.
    const struct Case {
        bool cp932;  // the script's encoding
        const char* command;
        int gap;  // at font size 26
    } cases[] = {
        {false, "br", 13},
        {true, "br", 26},
        {false, "br2 200", 52},
        {false, "br2 0", 0},
    };
    for (const Case& c : cases) {
        TextScript s(std::string("*define\ngame\n*start\nclick\n*b\n") + c.command + "\nclick\n", c.cp932);
        ASSERT_TRUE(s.loaded);
        s.run("define");
        Fontinfo& f = s.e->sentence_font;
        ASSERT_EQ(f.font_size, 26);
        f.pen_x = 60;
        f.pen_y = 10;
        s.run("b");
        SCOPED_TRACE(std::string(c.cp932 ? "cp932 " : "utf8 ") + c.command);
        EXPECT_EQ(f.pen_x, 0.0f);
        // A gap of 0 sets no size of its own, so the line is as high as at the normal size of 26.
        EXPECT_EQ(f.pen_y, 10 + lineskipAt(c.gap > 0 ? c.gap : 26) + f.pitch_y);
        EXPECT_EQ(f.size_override, 0);
        // The size tag goes before the line feed and "=0" after it, so a replay of the page gives
        // the same short line and then returns to the normal size.
        const std::string want = code("=" + std::to_string(c.gap)) + "\n" + code("=0");
        EXPECT_EQ(std::string(s.page(0, 0)->contents), want);
        EXPECT_EQ(std::string(s.page(1, 0)->contents), want);
    }
}

TEST(TextCommands, TexecEndsTheLineLeftByATextSubroutine)
{
    TextScript s("*define\ngame\n*start\nclick\n*x\ntexec\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    Fontinfo& f = s.e->sentence_font;
    s.page(0, 0)->contents = "Hi";
    // Reason 4 is a click wait at the end of a line and 1 a wait inside a line. texec breaks the
    // line only for the first, and only when the pen has left the line start.
    s.e->textgosub_reason = 4;
    s.e->indent_count = 2;
    s.e->text_line_state = 2;
    f.pen_x = 30;
    s.run("x");
    EXPECT_EQ(std::string(s.page(0, 0)->contents), "Hi\n");
    EXPECT_EQ(f.pen_x, 0.0f);
    EXPECT_EQ(f.pen_y, lineskipAt(f.size()) + f.pitch_y);
    EXPECT_EQ(s.e->indent_count, 0);
    EXPECT_EQ(s.e->text_line_state, 0);

    // At the line start, or for a wait inside a line, nothing more happens.
    s.run("x");
    s.e->textgosub_reason = 1;
    f.pen_x = 30;
    s.run("x");
    EXPECT_EQ(std::string(s.page(0, 0)->contents), "Hi\n");
    EXPECT_EQ(f.pen_x, 30.0f);
}

TEST(TextCommands, GettagReadsTheSpeakerTag)
{
    const struct Case {
        const char* line;
        const char* args;
        const char* values[3];  // what the variables hold, as text
        const char* rest;       // where the text goes on
        bool zenkakko;
    } cases[] = {
        {"[Alice/voice01]Hello", "$1, $2", {"Alice", "voice01", nullptr}, "Hello", false},
        {" \t[Bob]  Hi there", "$1, $2", {"Bob", "", nullptr}, "Hi there", false},
        {"No tag here", "$1, %2", {"", "0", nullptr}, "No tag here", false},
        {"[Carol/12/x]Yes", "$1, %2, $3", {"Carol", "12", "x"}, "Yes", false},
        // Values that run out leave the rest of the tag in the text.
        {"[Dan/a/b]Go", "$1, $2", {"Dan", "a", nullptr}, "b]Go", false},
        {"\xe3\x80\x90" "Eve/v]2\xe3\x80\x91Ok", "$1, $2", {"Eve", "v]2", nullptr}, "Ok", true},
    };
    for (const Case& c : cases) {
        // The tagged line stands under a label of its own after the click, so it is never run as
        // text; gettag reaches it only through the frame pushed below.
        TextScript s(std::string("*define\ngame\n*start\nclick\n*g\ngettag ") + c.args + "\nclick\n*text\n" + c.line +
                     "\n");
        ASSERT_TRUE(s.loaded);
        s.run("define");
        s.e->zenkakko_on = c.zenkakko;
        for (int v = 1; v <= 3; v++) s.e->script_h.getVariableData(v).str = "old";
        // Stands in for the call of a text subroutine: the frame's return position is the start of
        // the text line, and gettag reads the tag from there.
        s.e->nest_stack.emplace_back(s.e->script_h, ScriptParser::nest_textgosub, s.at(c.line));
        EXPECT_EQ(s.run("g"), -1000) << s.err;
        SCOPED_TRACE(c.line);
        EXPECT_EQ(s.str(1), c.values[0]);
        const bool int_second = std::string(c.args).find('%') != std::string::npos;
        // A missing value becomes an empty string in a string variable and 0 in a number variable;
        // both are compared as text.
        EXPECT_EQ(int_second ? std::to_string(s.num(2)) : s.str(2), c.values[1]);
        if (c.values[2]) {
            EXPECT_EQ(s.str(3), c.values[2]);
        }
        ASSERT_EQ(s.e->nest_stack.size(), 1u);
        // gettag leaves the frame in place and moves its return position past the tag and the
        // blanks after it. Without a tag the position stays at the start of the line.
        EXPECT_EQ(s.e->nest_stack.back().return_pos, s.at(c.rest));
    }
}

TEST(TextCommands, BadArgumentsAreRefused)
{
    TextScript s(
        "*define\ngame\n*start\nclick\n*g\ngettag $1\nclick\n*sub\ngosub *g\n"
        "*c\nsetcursor 2, \"c.bmp\", 0, 0\nabssetcursor -1, \"c.bmp\", 0, 0\nsay \"on\"\nclick\n"
        "*huge\nsetwindow 2147483647,-2147483648,2147483647,2147483647,2147483647,-2147483648,2147483647,"
        "2147483647,0,0,0,\"#000000\",2147483647,-2147483648,-2147483648,2147483647\n"
        "locate 2147483647, 2147483647\nplocate -2147483648, 2147483647\nbr2 2147483647\n"
        "getcursorpos %1, %2\nsay \"on\"\nclick\n");
    ASSERT_TRUE(s.loaded);
    s.run("define");
    EXPECT_EQ(s.run("g"), -1);
    EXPECT_NE(s.err.find("gettag: not in a subroutine, e.g. pretextgosub"), std::string::npos) << s.err;
    // A plain subroutine frame is not a text subroutine.
    EXPECT_EQ(s.run("sub"), -1);
    EXPECT_NE(s.err.find("gettag: not in a subroutine, e.g. pretextgosub"), std::string::npos) << s.err;

    // A bad cursor number is only reported: both commands are passed over and the script goes on
    // to print "on", unlike gettag, which ends the run with -1.
    EXPECT_EQ(s.run("c"), -1000);
    EXPECT_EQ(s.out, "\"on\"\n");
    EXPECT_NE(s.err.find("index for setcursor out of range: expected 0..1, got 2"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("index for abssetcursor out of range: expected 0..1, got -1"), std::string::npos) << s.err;

    // Values at the ends of the integer range wrap and go on.
    EXPECT_EQ(s.run("huge"), -1000);
    EXPECT_EQ(s.out, "\"on\"\n");
    EXPECT_EQ(s.e->sentence_font.font_size, -2);  // 2 x 2147483647, wrapped
}
