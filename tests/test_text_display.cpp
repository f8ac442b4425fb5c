// Story text on an engine without a window: a game folder written by the
// test with DejaVu Sans Mono as its face, screen surfaces of the game's size,
// and a clock that stands still, so every delay is the due tick of a phase.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "engine_fixture.h"
#include "font.h"
#include "pixel_test_support.h"

namespace {

Uint64 still_clock() { return 0; }

// The script starts with "click" in *start, so that a test can set the
// engine up before the text runs; resume() then goes on.
class TextEngine : public EngineFixture {
public:
    explicit TextEngine(const std::string& define, const std::string& start,
                        const std::function<void(TempDir&)>& files = nullptr)
        : EngineFixture(";mode320\n*define\n" + define + "game\n*start\nclick\n" + start + "\nend\n",
                        engine_face | engine_screen, still_clock, files)
    {
        // Up to the click at the top of *start.
        run([&] {
            e->setCurrentLabel("define");
            e->readToken();
            e->executeLabel();
            settle();
        });
    }

    // Runs f, adding what it printed to out and err; status is that of the
    // last run that ended the process.
    template <typename F>
    void run(F f)
    {
        const Outcome o = ::run(f);
        if (o.exited) status = o.status;
        out += o.out;
        err += o.err;
    }

    // The phase the engine asked for runs: a delay or timed wait is over,
    // or a click ended the click wait (the input side stops the cursor
    // timer and asks for the phase).
    void resume()
    {
        e->wait_state_flags &= ~wait_timer;
        e->phase_due = false;
        run([&] {
            e->executeLabel();
            settle();
        });
    }

    std::string page(int ring = 0) const
    {
        const ScriptParser::TextBuffer* p = e->current_text_pages[ring];
        return p ? std::string(p->contents.c_str(), size_t(p->contents.length())) : "<none>";
    }
    std::string previousPage(int ring = 0) const
    {
        const ScriptParser::TextBuffer* p = e->current_text_pages[ring]->previous;
        return std::string(p->contents.c_str(), size_t(p->contents.length()));
    }
    int64_t delay() const { return e->phase_due ? e->phase_due_tick : -1; }
    int advance() const { return int(e->sentence_font.GlyphAdvance('M')); }

    int status = -1000;
};

const int click_wait_flags = wait_menu_keys | wait_timer | wait_click;

TEST(TextDisplay, ClickWaitThenPageWait)
{
    TextEngine t("", "^!s0Hello@World\\\n^Next");
    ASSERT_TRUE(t.loaded);
    t.resume();
    EXPECT_EQ(t.e->text_display_state, 1);
    EXPECT_EQ(t.page(), "Hello");
    EXPECT_EQ(t.page(1), "Hello");
    EXPECT_EQ(t.e->clickstr_state, 1);
    EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
    EXPECT_TRUE(t.e->cursor_anim_flag);
    // Instant text is on the screen (the uploaded picture) during the wait.
    const SDL_Rect area = {21, 16, 5 * t.advance(), 30};
    EXPECT_GT(boxOf(t.e->upload_surface, 0xffffff, area).w, 4 * t.advance());
    EXPECT_FLOAT_EQ(t.e->sentence_font.pen_x, float(5 * t.advance()));

    t.resume();
    EXPECT_EQ(t.page(), "HelloWorld");
    EXPECT_EQ(t.e->clickstr_state, 2);
    EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
    EXPECT_EQ(t.e->sentence_font.pen_y, 0) << "World stays on Hello's line";
    EXPECT_FLOAT_EQ(t.e->sentence_font.pen_x, float(10 * t.advance()));

    // The click turns the page of both rings and empties the window.
    t.resume();
    EXPECT_EQ(t.e->clickstr_state, 0);
    EXPECT_EQ(t.previousPage(0), "HelloWorld");
    EXPECT_EQ(t.previousPage(1), "HelloWorld");
    EXPECT_EQ(t.page(), "Next\n");
    EXPECT_EQ(t.e->live_text_pages[0], t.e->current_text_pages[0]);
    EXPECT_EQ(t.status, 0) << t.err;
}

TEST(TextDisplay, CharacterDelaysFollowSpeedAndPercentage)
{
    struct Case {
        const char* what;
        int char_speed, percent, speed_no;
        int64_t expected;
    } cases[] = {
        {"speed 20 at 50 percent", 20, 50, 1, 40},
        {"speed 20 at 100 percent", 20, 100, 1, 20},
        {"the table's middle speed", -1, 100, 1, 20},
        {"the table's slow speed at 200 percent", -1, 200, 0, 20},
        {"a percentage of 0 does not divide", 20, 0, 1, 20},
        {"a negative percentage does not divide", 20, -5, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextEngine t("", "^ab!s0cd@");
        t.e->sentence_font.char_speed = c.char_speed;
        t.e->text_speed_percent = c.percent;
        t.e->text_speed_no = c.speed_no;
        t.resume();
        EXPECT_EQ(t.page(), "a");
        EXPECT_EQ(t.e->wait_state_flags, wait_text);
        EXPECT_EQ(t.delay(), c.expected);
        t.resume();
        EXPECT_EQ(t.page(), "ab");
        EXPECT_EQ(t.delay(), c.expected);
        // !s0 makes the rest instant, up to the click wait.
        t.resume();
        EXPECT_EQ(t.page(), "abcd");
        EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
    }
}

TEST(TextDisplay, DelayedCharacterUploadsOnlyItsRectangle)
{
    TextEngine t("", "^ab@");
    t.resume();  // "a", and the window, are on the screen
    const Uint32 marker = 0xff123456;
    SDL_FillRect(t.e->upload_surface, nullptr, marker);
    t.resume();  // "b" with its delay
    ASSERT_EQ(t.page(), "ab");
    const SDL_Rect changed = boxOf(t.e->upload_surface, 0xffffff, {0, 0, t.e->screen_w, t.e->screen_h});
    int outside = 0, inside = 0;
    for (int y = 0; y < t.e->screen_h; y++)
        for (int x = 0; x < t.e->screen_w; x++) {
            const bool in_b = x >= 21 + t.advance() - 2 && x < 21 + 2 * t.advance() + 3 && y >= 16 && y < 16 + 40;
            const bool untouched = (rgbAt(t.e->upload_surface, x, y) | 0xff000000) == marker;
            if (!in_b && !untouched) outside++;
            if (in_b && !untouched) inside++;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    EXPECT_GE(changed.x, 21 + t.advance() - 2);
}

TEST(TextDisplay, TimedWaitsInText)
{
    struct Case {
        const char* text;
        bool skipping;
        int64_t wait;  // -1: no wait
        int flags;
    } cases[] = {
        {"^!w250x", false, 250, wait_text | wait_timer},
        {"^!w250x", true, 25, wait_text | wait_timer},
        {"^!w100x", true, 10, wait_text | wait_timer},
        {"^!w7x", true, 7, wait_text | wait_timer},
        {"^!w  x", false, 0, wait_text | wait_timer},
        {"^!d500x", false, 500, wait_click | wait_text | wait_timer},
        {"^!d500x", true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.skipping ? " skipping" : ""));
        TextEngine t("", std::string(c.text) + "\nsay \"after\"\nclick");
        t.e->sentence_font.char_speed = 0;
        t.e->skip_active = c.skipping;
        t.resume();
        if (c.wait < 0) {
            EXPECT_EQ(t.page(), "x\n");
            EXPECT_NE(t.out.find("after"), std::string::npos);
            continue;
        }
        EXPECT_EQ(t.page(), "");
        EXPECT_EQ(t.e->wait_state_flags, c.flags);
        EXPECT_EQ(t.delay(), c.wait);
        // The resume step passes over the control and its blanks.
        t.resume();
        EXPECT_EQ(t.page(), "x\n");
        EXPECT_NE(t.out.find("after"), std::string::npos);
    }
}

TEST(TextDisplay, InlineControls)
{
    struct Case {
        const char* text;
        const char* page;
    } cases[] = {
        {"^#FF0000red#FFFFFFwhite@", "redwhite"},
        {"^#12345x@", "#12345x"},
        {"^!s0a!s0b!s0c@", "abc"},
        {"^50!%@", "50!%"},
        {"^a/b@", "a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextEngine t("", c.text);
        t.e->sentence_font.char_speed = 0;
        t.resume();
        EXPECT_EQ(t.page(), c.page);
        EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
    }

    // Colours: the first three letters red, the rest white.
    TextEngine t("", "^#FF0000red#FFFFFFwhite@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    const int a = t.advance();
    SDL_Rect red = boxOf(t.e->composite_surface, 0xff0000, {0, 0, t.e->screen_w, t.e->screen_h});
    SDL_Rect white = boxOf(t.e->composite_surface, 0xffffff, {0, 0, t.e->screen_w, t.e->screen_h});
    EXPECT_GE(red.x, 21);
    EXPECT_LE(red.x + red.w, 21 + 3 * a + 1);
    EXPECT_GE(white.x, 21 + 3 * a - 1);
    EXPECT_LE(white.x + white.w, 21 + 8 * a + 1);
    EXPECT_EQ(t.e->sentence_font.text_colour.g, 255);
}

TEST(TextDisplay, LineEndsAndContinuation)
{
    TextEngine t("", "^ab/\n^cd\n^ef@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    EXPECT_EQ(t.page(), "abcd\nef");
    EXPECT_EQ(t.e->sentence_font.pen_y, t.e->sentence_font.line_space() + t.e->sentence_font.pitch_y);
    EXPECT_FLOAT_EQ(t.e->sentence_font.pen_x, float(2 * t.advance()));
}

TEST(TextDisplay, ClickStopCharactersAndNoStop)
{
    TextEngine t("clickstr \".\", 0\n", "^a.b_.c@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    EXPECT_EQ(t.page(), "a.");
    EXPECT_EQ(t.e->clickstr_state, 1);
    EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
    // The stop character is visible during the wait.
    const int a = t.advance();
    EXPECT_GT(boxOf(t.e->upload_surface, 0xffffff, {21 + a, 16, a, 40}).w, 0);
    t.resume();
    EXPECT_EQ(t.page(), "a.b.c");
    EXPECT_EQ(t.e->clickstr_state, 1);
}

TEST(TextDisplay, ClickStopWithoutRoomTurnsThePage)
{
    TextEngine t("clickstr \".\", 3\n", "^a.b");
    t.e->sentence_font.char_speed = 0;
    const int step = t.e->sentence_font.line_space() + t.e->sentence_font.pitch_y;
    // Room for two more lines only.
    t.e->sentence_font.area_height = 3 * step;
    t.e->sentence_font.pen_y = step;
    t.resume();
    EXPECT_EQ(t.e->clickstr_state, 2);
    EXPECT_EQ(t.page(), "a.");
    t.resume();
    EXPECT_EQ(t.previousPage(), "a.");
    EXPECT_EQ(t.page(), "b\n");
}

TEST(TextDisplay, HiddenTextIsRecordedNotDrawn)
{
    TextEngine t("", "^ab#FF0000c!w1000d@");
    t.e->read_lang = 1;
    t.e->shown_lang = 0;
    const int before = countAlpha(t.e->text_layer.image);
    t.resume();
    // No delay, the colour code and the long wait passed over.
    EXPECT_EQ(t.page(1), "abcd");
    EXPECT_EQ(t.page(0), "");
    EXPECT_EQ(countAlpha(t.e->text_layer.image), before);
    EXPECT_EQ(t.e->sentence_font.text_colour.g, 255);
    EXPECT_EQ(t.e->clickstr_state, 0);
    EXPECT_EQ(t.e->wait_state_flags, click_wait_flags);
}

TEST(TextDisplay, WordsThatDoNotFitMoveToTheNextLine)
{
    const int per_line = 39;  // 598 px of 15 px glyphs
    struct Case {
        std::string text;
        bool breaks;
    } cases[] = {
        // 36 letters, a blank and a word of seven letters: 660 px.
        {std::string(36, 'a') + " bbbbbbb", true},
        {std::string(30, 'a') + " bbbbbbb", false},
        // After a comma the word counts as at least four em wide.
        {std::string(34, 'a') + ", b", true},
        {std::string(35, 'a') + " b", false},
        // A colour code adds no width.
        {std::string(30, 'a') + " #FF0000bbbbbbb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextEngine t("", "^" + c.text + "@");
        t.e->sentence_font.char_speed = 0;
        ASSERT_EQ(t.advance(), 15);
        ASSERT_EQ(t.e->sentence_font.area_width / t.advance(), per_line);
        t.resume();
        std::string expected = c.text;
        const size_t colour = expected.find('#');
        if (colour != std::string::npos) expected.erase(colour, 7);
        if (c.breaks) expected.insert(expected.rfind(' ') + 1, "\n");
        EXPECT_EQ(t.page(), expected);
        EXPECT_EQ(t.e->sentence_font.pen_y > 0, c.breaks);
    }
}

TEST(TextDisplay, IndentCharacterAtThePageStart)
{
    TextEngine t("", "^(" + std::string(45, 'a') + "@");
    t.e->indent_chars.insert('(');
    t.e->sentence_font.char_speed = 0;
    t.resume();
    EXPECT_FLOAT_EQ(t.e->sentence_font.line_indent, float(t.advance()));
    // The wrapped line starts after the indent.
    EXPECT_FLOAT_EQ(t.e->sentence_font.pen_x, float(t.advance() * (1 + 46 - 39)));
}

TEST(TextDisplay, TextSubroutines)
{
    struct Case {
        const char* text;
        int reason;
        const char* page_after;
    } cases[] = {
        // The text after a wait in a line carries its marker again.
        {"^ab@^cd@", 1, "abcd"},
        {"^ab@\n^cd@", 4, "abcd"},
        {"^ab\\\n^cd@", 2, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextEngine t("textgosub *tg\n", std::string(c.text) + "\nend\n*tg\nsay \"tg\"\nclick\nreturn");
        t.e->sentence_font.char_speed = 0;
        t.resume();
        EXPECT_EQ(t.e->textgosub_reason, c.reason);
        EXPECT_NE(t.out.find("tg"), std::string::npos);
        // The subroutine waits at its click; then returns into the text.
        t.resume();
        EXPECT_EQ(t.page(), c.page_after) << t.out << t.err;
    }
}

TEST(TextDisplay, PretextSubroutineRunsOncePerLine)
{
    TextEngine t("pretextgosub *pre\n", "^ab@\n^cd@\nend\n*pre\nsay \"pre\"\nreturn");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    EXPECT_EQ(t.out, "\"pre\"\n");
    EXPECT_EQ(t.page(), "ab");
    t.resume();
    EXPECT_EQ(t.out, "\"pre\"\n\"pre\"\n");
    EXPECT_EQ(t.page(), "ab\ncd");
}

TEST(TextDisplay, SkippingPassesWaits)
{
    TextEngine t("", "^ab@cd\\\n^ef@");
    t.e->skip_active = true;
    t.resume();
    // The page wait turns at once when its phase runs.
    EXPECT_EQ(t.page(), "abcd");
    EXPECT_EQ(t.e->wait_state_flags, wait_text);
    EXPECT_EQ(t.delay(), 0);
    t.resume();
    EXPECT_EQ(t.previousPage(), "abcd");
    EXPECT_EQ(t.page(), "ef\n");
}

TEST(TextDisplay, GlyphAndShadowPositions)
{
    // U+2588 FULL BLOCK fills its cell: white body, black shadow one pixel
    // right and down, the window colour around it.
    TextEngine t("", "bg white, 1\n^\xe2\x96\x88@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    SDL_Surface* s = t.e->upload_surface;
    const SDL_Rect area = {0, 0, 120, 80};
    const SDL_Rect body = boxOf(s, 0xffffff, area);
    ASSERT_GT(body.w, 8);
    ASSERT_GT(body.h, 20);
    EXPECT_GE(body.x, 21);
    EXPECT_LE(body.x, 22);
    EXPECT_LE(body.y, 16 + 4);
    EXPECT_NEAR(body.w, t.advance(), 1);
    const Uint32 window = 0x989898;  // white under the window colour: 255 * 153 / 256
    // The shadow shows one pixel to the right of and below the body.
    const int right = body.x + body.w, bottom = body.y + body.h;
    EXPECT_LT(rgbAt(s, right + 1, body.y + 5) & 0xff, 0x20u);
    EXPECT_LT(rgbAt(s, body.x + 5, bottom + 1) & 0xff, 0x80u);
    EXPECT_EQ(rgbAt(s, right + 3, body.y + 5), window);
    EXPECT_EQ(rgbAt(s, body.x + 5, bottom + 3), window);
    EXPECT_EQ(rgbAt(s, body.x - 3, body.y + 5), window);
    EXPECT_EQ(rgbAt(s, body.x + 5, body.y - 3), window);
    EXPECT_EQ(rgbAt(s, 300, 300), 0x989898u);
}

TEST(TextDisplay, WindowBackgroundTintsThePicture)
{
    TextEngine t("", "bg \"#C86432\", 1\n^x@");
    t.e->sentence_font.window_colour = rgb_t{128, 255, 0};
    t.e->text_window_layer.draw_rect = {100, 100, 50, 50};
    t.resume();
    t.e->refreshSurface(t.e->composite_surface, nullptr, t.e->text_refresh_flags);
    EXPECT_EQ(rgbAt(t.e->composite_surface, 120, 120), 0x646300u);
    EXPECT_EQ(rgbAt(t.e->composite_surface, 99, 120), 0xc86432u);
    EXPECT_EQ(rgbAt(t.e->composite_surface, 150, 120), 0xc86432u);
}

TEST(TextDisplay, PictureCommandsCloseTheWindow)
{
    struct Case {
        int erase_mode;
        bool skipping;
        int state_after;
    } cases[] = {{1, false, 0}, {0, false, 1}, {1, true, 1}};
    for (const Case& c : cases) {
        TextEngine t("", "^x@\nlsp 1, \":c;>10,10,#ff0000\", 0, 0\nsay \"sprite\"\nclick");
        t.e->sentence_font.char_speed = 0;
        t.resume();
        ASSERT_EQ(t.e->text_display_state, 1);
        t.e->erase_text_window_mode = c.erase_mode;
        t.e->skip_active = c.skipping;
        t.resume();
        EXPECT_EQ(t.e->text_display_state, c.state_after);
        EXPECT_EQ(t.e->text_leave_deferred, c.skipping);
        EXPECT_NE(t.out.find("sprite"), std::string::npos);
        EXPECT_NE(t.e->sprites[1].image, nullptr) << "the command still runs";
    }
}

TEST(TextDisplay, RestoreRedrawsTheShownPage)
{
    TextEngine t("", "^ab~~c@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    EXPECT_EQ(t.page(), "ab~~c") << "a tilde is recorded twice";
    SDL_Surface* layer = t.e->text_layer.image;
    const std::string before(static_cast<char*>(layer->pixels), size_t(layer->pitch) * layer->h);
    t.e->text_layer.fill(0, 0, 0, 0);
    t.e->read_lang = 1;  // the text that follows is hidden; the shown page is still drawn
    t.e->restoreTextBuffer();
    const std::string after(static_cast<char*>(layer->pixels), size_t(layer->pitch) * layer->h);
    EXPECT_TRUE(before == after);
}

TEST(TextDisplay, OffsetsOutsideTheLineAreClamped)
{
    TextEngine t("", "^abc@");
    t.e->sentence_font.char_speed = 0;
    t.resume();
    t.e->wait_state_flags = 0;
    t.e->strbuf_offset = 1000;
    int r = 0;
    t.run([&] { r = t.e->processText(); });
    EXPECT_EQ(r, 2);
    EXPECT_NE(t.err.find("readStrBuf outside buffer (offs 1000, len "), std::string::npos) << t.err;
    t.err.clear();
    t.e->strbuf_offset = -3;
    t.run([&] { t.e->breakBeforeWord(); });
    EXPECT_NE(t.err.find("getStrBuf outside buffer (offs -3, len "), std::string::npos) << t.err;
}

TEST(TextDisplay, CursorAtThePenDuringTheWait)
{
    // Three 10 x 10 cells, green with a magenta key pixel at the top left.
    auto cursor = [](TempDir& d) {
        SDL_Surface* s = SDL_CreateRGBSurface(0, 30, 10, 32, 0xff0000, 0xff00, 0xff, 0);
        SDL_FillRect(s, nullptr, 0x00ff00);
        const SDL_Rect key = {0, 0, 1, 1};
        SDL_FillRect(s, &key, 0xff00ff);
        SDL_SaveBMP(s, d.at("cursor0.bmp").c_str());
        SDL_FreeSurface(s);
    };
    TextEngine t("", "^ab@", cursor);
    t.e->sentence_font.char_speed = 0;
    t.resume();
    AnimationInfo& c = t.e->cursor_layers[0];
    ASSERT_NE(c.image, nullptr);
    EXPECT_TRUE(c.showing);
    EXPECT_TRUE(c.animated);
    ASSERT_EQ(t.e->wait_state_flags, click_wait_flags);
    // The waiting phase steps the cursor: it appears after "ab", doubled.
    t.run([&] { t.e->timerEvent(); });
    const int x = 21 + 2 * t.advance();
    const SDL_Rect box = boxOf(t.e->upload_surface, 0x00ff00, {0, 0, t.e->screen_w, t.e->screen_h});
    EXPECT_EQ(box.x, x);
    EXPECT_EQ(box.y, 16);
    EXPECT_EQ(box.w, c.draw_rect.w);
}

TEST(TextDisplay, RightToLeftAndNonspacingMarks)
{
    TextEngine rtl("", "^ab@");
    rtl.e->sentence_font.char_speed = 0;
    rtl.e->sentence_font.right_to_left = true;
    rtl.e->sentence_font.clear();
    rtl.resume();
    const int a = rtl.advance(), right = 21 + rtl.e->sentence_font.area_width;
    EXPECT_FLOAT_EQ(rtl.e->sentence_font.pen_x, float(rtl.e->sentence_font.area_width - 2 * a));
    const SDL_Rect glyphs = boxOf(rtl.e->upload_surface, 0xffffff, {0, 0, rtl.e->screen_w, 60});
    EXPECT_GE(glyphs.x, right - 2 * a - 1);
    EXPECT_LE(glyphs.x + glyphs.w, right + 1);

    // e and a combining acute accent: one advance.
    TextEngine mark("", "^e\xcc\x81x@");
    mark.e->sentence_font.char_speed = 0;
    mark.resume();
    EXPECT_FLOAT_EQ(mark.e->sentence_font.pen_x, float(2 * mark.advance()));
    EXPECT_EQ(mark.page(), "e\xcc\x81x");
}

TEST(TextDisplay, StringLayers)
{
    TextEngine t("", "lsp 3, \":s/20,20,0;#FF0000#0000FFHi\", 10, 10\nlsp 4, \":s;Hi\", 10, 50\nclick");
    t.resume();
    AnimationInfo& a = t.e->sprites[3];
    ASSERT_NE(a.image, nullptr);
    EXPECT_EQ(a.cell_count, 2);
    EXPECT_EQ(a.image->w, 2 * a.draw_rect.w);
    EXPECT_GE(a.draw_rect.w, 2 * 10);
    const SDL_Rect cell0 = {0, 0, a.draw_rect.w, a.image->h};
    const SDL_Rect cell1 = {a.draw_rect.w, 0, a.draw_rect.w, a.image->h};
    EXPECT_GT(boxOf(a.image, 0xff0000, cell0).w, 0);
    EXPECT_EQ(boxOf(a.image, 0x0000ff, cell0).w, 0);
    EXPECT_GT(boxOf(a.image, 0x0000ff, cell1).w, 0);
    // No colour: no cell to draw, and no division by the count.
    EXPECT_EQ(t.e->sprites[4].image, nullptr);
}

}  // namespace
