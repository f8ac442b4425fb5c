// Script commands of the story text window: its geometry and background,
// speed and visibility, writing direction, the two text languages, the
// backlog pages, the click cursors, the pen position and the queries that
// copy text state into variables.
#include <climits>
#include <cmath>
#include <cstdio>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "wrapping.h"

namespace {

// v × screen_ratio1 / screen_ratio2 as a fraction, truncated and kept in range.
int scaled(double v)
{
    // The calculation runs in double and is limited before the cast, since converting a value
    // outside the range of int is undefined. With a ratio of 1 to 2, 641 gives 320.5 and becomes
    // 320.
    const double r = v * double(screen_ratio1) / double(screen_ratio2);
    if (r >= double(INT_MAX)) return INT_MAX;
    if (r <= double(INT_MIN)) return INT_MIN;
    return int(r);
}

// The inline code of one tag built from a format and a number.
CBString tagCode(const char* fmt, int value)
{
    // The formats used in this file are one character and a number. The longest result, such as
    // "x-2147483648", has 12 characters and fits with its terminator.
    char tag[24];
    snprintf(tag, sizeof tag, fmt, value);
    int len = 0;
    return ScriptHandler::encoding().TranslateTag(tag, len);
}

// The page n pages before the current one of a ring, or null when the
// backlog does not reach back that far. The walk never takes more steps
// than the ring has pages, whatever n is.
ScriptParser::TextBuffer* pageBefore(const VelmoraLabel& e, int ring, int n)
{
    ScriptParser::TextBuffer* p = e.current_text_pages[ring];
    const ScriptParser::TextBuffer* start = e.start_text_pages[ring];
    if (!p) return nullptr;
    const int limit = e.max_pages < 1 ? 1 : e.max_pages;
    for (int i = 0; i < n; i++) {
        // The oldest page is the last one that can be reached: from there another step back gives
        // null. With n at 0 or below the loop does not run and the current page is returned.
        if (p == start || i >= limit || !p->previous) return nullptr;
        p = p->previous;
    }
    return p;
}

// Colour windows are "#" followed by the colour.
bool isColourWindow(const CBString& s) { return s.length() > 0 && s[0] == '#'; }

}  // namespace

// Applies a window definition to the font and the background layer. The definition is already in
// script units, so font values are copied, while the window rectangle is converted to screen
// pixels. Pages and display state are left to the callers.
void VelmoraLabel::DoSetwindow(WindowDef& def)
{
    sentence_font.top_x = def.left;
    sentence_font.top_y = def.top;
    sentence_font.area_width = def.width;
    sentence_font.area_height = def.height;
    sentence_font.font_size = def.font_size;
    sentence_font.size_override = 0;
    sentence_font.pitch_x = def.pitch_x;
    sentence_font.pitch_y = def.pitch_y;
    sentence_font.char_speed = def.wait;
    sentence_font.bold_flag = def.bold != 0;
    sentence_font.shadow_on = def.shadow != 0;

    SDL_Rect& rect = text_window_layer.draw_rect;
    // The old rectangle is marked before it changes. Otherwise the area of a larger or moved
    // window would not be repainted when the new one is shown.
    dirty_rect.add(rect);
    if (isColourWindow(def.window)) {
        sentence_font.window_transparent = true;
        sentence_font.window_colour = readColour(def.window.c_str());
        rect.x = scaled(def.win_left);
        rect.y = scaled(def.win_top);
        // Right and bottom are the last columns and rows inside the window, hence the 1: from 0 to
        // 639 the width is 640 before scaling.
        rect.w = scaled(double(def.win_right) - def.win_left + 1);
        rect.h = scaled(double(def.win_bottom) - def.win_top + 1);
    } else {
        sentence_font.window_transparent = false;
        text_window_layer.tagged_name = def.window;
        parseTaggedString(&text_window_layer);
        setupAnimationInfo(&text_window_layer);
        rect.x = scaled(def.win_left);
        rect.y = scaled(def.win_top);
        // With an image the size comes from the layer's setup. Without one the rectangle is made
        // empty, so no old size is left behind.
        if (!text_window_layer.image) rect.w = rect.h = 0;
        sentence_font.window_colour.r = sentence_font.window_colour.g = sentence_font.window_colour.b = 255;
    }
}

// Reads the arguments in script order and hands them on as one definition. Each read moves the
// script position, so the order of these lines is part of the command's format.
void VelmoraLabel::setwindowCore()
{
    WindowDef def;
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    const int chars = script_h.readIntValue();
    const int lines = script_h.readIntValue();
    const int w = script_h.readIntValue();
    const int h = script_h.readIntValue();
    const int px = script_h.readIntValue();
    const int py = script_h.readIntValue();
    // Positions are doubled in 64 bits and brought back to int by wrap, so a huge script value
    // does not overflow a signed int on the way.
    def.left = wrap(2 * int64_t(x));
    def.top = wrap(2 * int64_t(y));
    def.font_size = wrap(2 * int64_t(w > h ? w : h));
    def.pitch_x = wrap(2 * int64_t(px));
    def.pitch_y = wrap(2 * int64_t(py));
    def.wait = script_h.readIntValue();
    def.bold = script_h.readIntValue();
    def.shadow = script_h.readIntValue();
    def.window = script_h.readStrValue();
    def.win_left = wrap(2 * int64_t(script_h.readIntValue()));
    def.win_top = wrap(2 * int64_t(script_h.readIntValue()));
    // The right and bottom edges are optional and are read just when more arguments follow. A
    // window given by an image can do without them.
    if (script_h.hasMoreArgs()) {
        def.win_right = wrap(2 * int64_t(script_h.readIntValue()));
        def.win_bottom = wrap(2 * int64_t(script_h.readIntValue()));
    }
    // The glyph size stays undoubled here while the pitches are doubled.
    def.width = wrapMul(int64_t(w) + def.pitch_x, 2 * int64_t(chars));
    // With h 24, a script pitch of 3 and 3 lines, pitch_y is 6 and the height (24 + 6) * 2 * 3 =
    // 180.
    def.height = wrapMul(int64_t(h) + def.pitch_y, 2 * int64_t(lines));
    DoSetwindow(def);
}

// Starts the window afresh after its definition has changed. Either just the current page is
// emptied or the whole backlog goes. The display state of 0 makes the next text open the window
// again.
void VelmoraLabel::restartTextWindow(bool keep_older_pages)
{
    if (keep_older_pages)
        clearAllCurrentTextBuffers();
    else
        lookbackflushCommand("lookbackflush");
    indent_count = 0;
    text_line_state = 0;
    text_display_state = 0;
    flush(refreshMode(), &text_window_layer.draw_rect);
}

int VelmoraLabel::setwindowCommand(const CBString&)
{
    setwindowCore();
    restartTextWindow(false);
    return cmd_continue;
}

// Changes the window as setwindow does, but keeps the pages, the indent and the state of the line,
// so text already recorded survives.
int VelmoraLabel::setwindow3Command(const CBString&)
{
    setwindowCore();
    text_display_state = 0;
    flush(refreshMode(), &text_window_layer.draw_rect);
    return cmd_continue;
}

// Replaces the background alone: position and size of the text area, font and speed stay. The
// whole screen is redrawn, since a new image may cover a different area from the old one.
int VelmoraLabel::setwindow2Command(const CBString&)
{
    const CBString window = script_h.readStrValue();
    if (isColourWindow(window)) {
        sentence_font.window_transparent = true;
        sentence_font.window_colour = readColour(window.c_str());
    } else {
        sentence_font.window_transparent = false;
        text_window_layer.tagged_name = window;
        parseTaggedString(&text_window_layer);
        setupAnimationInfo(&text_window_layer);
    }
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
    return cmd_continue;
}

int VelmoraLabel::textspeedCommand(const CBString&)
{
    sentence_font.char_speed = script_h.readIntValue();
    return cmd_continue;
}

int VelmoraLabel::gettextspeedCommand(const CBString&)
{
    script_h.readIntExpr().mutate(sentence_font.char_speed);
    return cmd_continue;
}

int VelmoraLabel::textshowCommand(const CBString&)
{
    text_refresh_flags = refresh_normal | refresh_shadow | refresh_text;
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
    return cmd_continue;
}

int VelmoraLabel::texthideCommand(const CBString&)
{
    // Leaves out the text flag alone, so window and pictures stay visible. The pages are not
    // touched, and textshowCommand brings the text back.
    text_refresh_flags = refresh_normal | refresh_shadow;
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
    return cmd_continue;
}

int VelmoraLabel::textonCommand(const CBString&)
{
    // While the window is opening, the nonzero result is passed on and the command comes round
    // again. The lines after it run once the window is open.
    if (const int r = enterTextDisplayMode(true)) return r;
    text_window_on = true;
    return cmd_continue;
}

int VelmoraLabel::textoffCommand(const CBString&)
{
    // The picture without text is brought up to date before the closing effect uses it. The
    // closing is forced, so neither skipping nor erase_text_window_mode can hold it back.
    refreshSurface(textless_screen_surface, nullptr, refresh_normal);
    if (const int r = leaveTextDisplayMode(true)) return r;
    text_window_on = false;
    return cmd_continue;
}

int VelmoraLabel::textclearCommand(const CBString&)
{
    // Passing false keeps indent_count, in contrast to the page turns in processText and
    // texecCommand.
    newPage(false);
    return cmd_continue;
}

// Finishes, from within the text subroutine, what the wait before it left open. Reason 4 gets the
// line break unless the line is empty or ends in "/", reason 2 gets the page turn, and for other
// reasons the text simply goes on.
int VelmoraLabel::texecCommand(const CBString&)
{
    if (textgosub_reason == 4) {
        if (!sentence_font.isLineEmpty() && !line_continues) {
            indent_count = 0;
            text_line_state = 0;
            appendToPages("\n", 1);
            if (textIsShown()) sentence_font.newLine();
        }
    } else if (textgosub_reason == 2) {
        newPage(true);
        clickstr_state = click_state_none;
    }
    return cmd_continue;
}

int VelmoraLabel::tateyokoCommand(const CBString&)
{
    // Vertical and right-to-left writing exclude each other, so this command and bidirectCommand
    // each switch the other off, even when their own argument is 0.
    sentence_font.vertical_mode = script_h.readIntValue() != 0;
    sentence_font.right_to_left = false;
    sentence_font.clear();
    return cmd_continue;
}

int VelmoraLabel::bidirectCommand(const CBString&)
{
    sentence_font.right_to_left = script_h.readIntValue() != 0;
    sentence_font.vertical_mode = false;
    sentence_font.clear();
    return cmd_continue;
}

int VelmoraLabel::langCommand(const CBString& cmd)
{
    // 0 and 1 also serve as the index of the page ring that receives the text. Any other name of
    // the command gives -1, which writes to both rings.
    read_lang = cmd == "langen" ? 0 : cmd == "langjp" ? 1 : -1;
    return cmd_continue;
}

int VelmoraLabel::getreadlangCommand(const CBString&)
{
    script_h.readIntExpr().mutate(read_lang);
    return cmd_continue;
}

int VelmoraLabel::showlangCommand(const CBString& cmd)
{
    shown_lang = cmd == "showlangjp" ? 1 : 0;
    // The layer still holds text in the other language and is wiped. The pages of both languages
    // are kept, and the new language's page is not drawn here.
    text_layer.fill(0, 0, 0, 0);
    flush(refreshMode(), &text_window_layer.draw_rect);
    return cmd_continue;
}

int VelmoraLabel::lookbackflushCommand(const CBString&)
{
    for (int r = 0; r < 2; r++) {
        if (!ringReceivesText(r) || !current_text_pages[r]) continue;
        TextBuffer* p = current_text_pages[r]->next;
        // The walk starts after the current page and takes max_pages - 1 steps: in a ring of 10 it
        // empties the other 9, and clearCurrentTextBuffer does the last one.
        for (int i = 0; i < max_pages - 1 && p; i++, p = p->next) p->contents.clear();
        clearCurrentTextBuffer(r);
        // With start and current on the same page there is no history left, and pageBefore returns
        // null for any step back.
        start_text_pages[r] = current_text_pages[r];
    }
    return cmd_continue;
}

int VelmoraLabel::lookbackbuttonCommand(const CBString&)
{
    for (AnimationInfo& a : lookback_button_layers) {
        a.tagged_name = script_h.readStrValue();
        parseTaggedString(&a);
        setupAnimationInfo(&a);
    }
    return cmd_continue;
}

int VelmoraLabel::setcursorCommand(const CBString& cmd)
{
    // All four arguments are read before the number is checked, so a rejected cursor still leaves
    // the script position behind the whole command.
    const int no = script_h.readIntValue();
    const CBString image = script_h.readStrValue();
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    // Only the line-wait and the page-wait cursor exist.
    if (!indexInRange(cmd, no, 1)) return cmd_continue;
    loadCursor(no, image.c_str(), scriptToScreen(x),
               scriptToScreen(y), cmd == "abssetcursor");
    return cmd_continue;
}

int VelmoraLabel::erasetextwindowCommand(const CBString&)
{
    // A value of 0 keeps the window open whenever leaveTextDisplayMode is called without force.
    erase_text_window_mode = script_h.readIntValue();
    dirty_rect.add(text_window_layer.draw_rect);
    return cmd_continue;
}

int VelmoraLabel::indentCommand(const CBString&)
{
    indent_count = script_h.readIntValue();
    fputs(" warning: [indent] command is broken\n", stderr);
    return cmd_continue;
}

int VelmoraLabel::getcursorposCommand(const CBString&)
{
    Expression x = script_h.readIntExpr();
    Expression y = script_h.readIntExpr();
    // Halving undoes the doubling in setwindowCore, so scripts get their own units. An origin of
    // 20 and a pen at 31.5 give 25.75, which is rounded down to 25.
    const double px = std::floor((double(sentence_font.top_x) + sentence_font.pen_x) * 0.5);
    x.mutate(px >= double(INT_MAX) ? INT_MAX : px <= double(INT_MIN) ? INT_MIN : int(px));
    y.mutate(int((int64_t(sentence_font.top_y) + sentence_font.pen_y) / 2));
    return cmd_continue;
}

int VelmoraLabel::gettextCommand(const CBString&)
{
    Expression target = script_h.readStrExpr();
    CBString text;
    // The shown language decides which ring is read, not the one being written. Line breaks are
    // taken out of the text, while getlogCommand hands the page over with them.
    if (const TextBuffer* page = current_text_pages[shown_lang == 1 ? 1 : 0]) {
        const CBString& c = page->contents;
        for (int i = 0; i < c.length(); i++)
            if (c[i] != '\n') text += c[i];
    }
    target.mutate(text);
    return cmd_continue;
}

int VelmoraLabel::getlogCommand(const CBString&)
{
    Expression target = script_h.readStrExpr();
    const int n = script_h.readIntValue();
    const TextBuffer* page = pageBefore(*this, shown_lang == 1 ? 1 : 0, n);
    // A page further back than the backlog reaches gives an empty string. checkpageCommand lets a
    // script tell that case from a page that is really empty.
    target.mutate(page ? page->contents : CBString());
    return cmd_continue;
}

int VelmoraLabel::checkpageCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    const int n = script_h.readIntValue();
    target.mutate(n <= 0 || pageBefore(*this, shown_lang == 1 ? 1 : 0, n) ? 1 : 0);
    return cmd_continue;
}

// Takes a position in character cells and turns it into pen units. With size 26 and a pitch of 2,
// column 3 lies at 3 * 28 = 84.
int VelmoraLabel::locateCommand(const CBString&)
{
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    // -1 keeps that coordinate, as SetXY does for its own -1.
    const float pen_x = x == -1 ? -1.0f : float(wrapMul(x, int64_t(sentence_font.size()) + sentence_font.pitch_x));
    const int pen_y = y == -1 ? -1 : wrapMul(y, int64_t(sentence_font.line_space()) + sentence_font.pitch_y);
    sentence_font.SetXY(pen_x, pen_y);
    return cmd_continue;
}

// Takes the pen position directly, without cells, and writes it into the page as inline codes, so
// a page that is drawn again puts the following text in the same place.
int VelmoraLabel::plocateCommand(const CBString&)
{
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    sentence_font.SetXY(float(x), y);
    // A kept coordinate is not recorded: "x-1" would move the redrawn text.
    CBString codes;
    if (x != -1) codes += tagCode("x%d", x);
    if (y != -1) codes += tagCode("y%d", y);
    appendToPages(codes.c_str(), codes.length());
    return cmd_continue;
}

int VelmoraLabel::brCommand(const CBString& cmd)
{
    if (const int r = enterTextDisplayMode(true)) return r;
    // br2 names its height as a percentage of the font size, and the plain command uses 50 or 100
    // depending on the script's encoding. At size 26, 50 percent is a gap of 13.
    const int percent = cmd == "br2" ? script_h.readIntValue() : script_h.utf8_script ? 50 : 100;
    const int gap = wrap(int64_t(percent) * sentence_font.font_size / 100);
    const int saved = sentence_font.size_override;
    // The override lasts for this one line break, which makes the empty line as high as the gap.
    // The earlier value is put back straight away so that the text after it keeps its size.
    sentence_font.size_override = gap;
    sentence_font.newLine();
    sentence_font.size_override = saved;
    // The page receives the same three steps as codes: set the gap, break the line, restore the
    // size. Drawing the page again then gives the same spacing.
    const CBString codes = tagCode("=%d", gap) + "\n" + tagCode("=%d", saved);
    appendToPages(codes.c_str(), codes.length());
    return cmd_continue;
}

// Feeds a string value through processText as if it were a line of story text. When a step has to
// wait, the command is run again later and builds the same line anew, and strbuf_offset, which is
// not reset until the end, tells where to go on.
int VelmoraLabel::puttextCommand(const CBString& cmd)
{
    if (const int r = enterTextDisplayMode(false)) return r;
    const CBString s = script_h.readStrValue();
    const Encoding& enc = ScriptHandler::encoding();
    CBString& line = script_h.string_buffer;
    line = s.length() > 0 && s[0] == enc.text_marker ? s.midstr(1, s.length() - 1) : s;
    // processText recognises the end of the text by the newline, and the check after the loop
    // looks for it to decide on a line break.
    line += '\n';

    int r;
    for (;;) {
        r = processText();
        if ((r & cmd_continue) && (r & cmd_suspend)) {
            // Drawn without delay: the offset still points at the character.
            int len = 0;
            if (strbuf_offset >= 0 && strbuf_offset < line.length())
                enc.DecodeWithLigatures(line.c_str() + strbuf_offset, sentence_font, len);
            // Moves on by at least one byte, so a character that cannot be decoded does not keep
            // the loop running on the spot.
            strbuf_offset += len > 0 ? len : 1;
            continue;
        }
        if (r == (cmd_continue | cmd_keep_token)) continue;
        break;
    }
    if (r == cmd_continue) {
        if (strbuf_offset >= 0 && strbuf_offset < line.length() && line[strbuf_offset] == '\n' &&
            !sentence_font.isLineEmpty() && !line_continues)
            newTextLine();
        strbuf_offset = 0;
        // The run loop looks at the token again: an empty line left in it
        // would count as the end of a script line.
        line = cmd;
        return cmd_continue;
    }
    // The token must not be kept, because it now holds the string and not the command. The restart
    // flag brings the command itself back after the wait.
    return (r & ~cmd_keep_token) | cmd_restart;
}

// Reads the tag that stands at the return position of the current text subroutine and shares its
// fields, separated by "/", among the variables given. For "[name/5]" a string and a number
// variable receive "name" and 5.
int VelmoraLabel::gettagCommand(const CBString&)
{
    if (nest_stack.empty() || nest_stack.back().kind != nest_textgosub)
        errorAndExit("gettag: not in a subroutine, e.g. pretextgosub");

    const Encoding& enc = ScriptHandler::encoding();
    const char* p = nest_stack.back().return_pos;
    while (*p == ' ' || *p == '\t') p++;
    int len = 0;
    bool tag = false;
    if (*p == '[') {
        p++;
        tag = true;
    } else if (zenkakko_on && *p && enc.Decode_impl(p, len, nullptr) == 0x3010) {
        p += len;
        tag = true;
    }

    // Turns false when a field is not followed by "/". The variables still to come are then set to
    // an empty string or 0, so none keeps a value from an earlier tag.
    bool values = tag;
    bool more = true;
    while (more) {
        Expression target = script_h.readExpr();
        more = script_h.hasMoreArgs();
        if (target.type == Expression::expr_string) {
            CBString text;
            while (values && *p && *p != '\n' && *p != '/') {
                const unsigned short ch = enc.Decode_impl(p, len, nullptr);
                if (zenkakko_on ? ch == 0x3011 : ch == ']') break;
                // Whole characters are copied, so the second byte of a double-byte character is
                // not mistaken for a separator or a closing bracket.
                text.append(p, len > 0 ? len : 1);
                p += len > 0 ? len : 1;
            }
            target.mutate(text);
        } else {
            target.mutate(values ? script_h.parseInt(&p) : 0);
        }
        if (values) {
            if (*p == '/')
                p++;
            else
                values = false;
        }
    }

    if (tag) {
        if (zenkakko_on) {
            if (*p && enc.Decode_impl(p, len, nullptr) == 0x3011) p += len;
        } else if (*p == ']') {
            p++;
        }
        while (*p == ' ' || *p == '\t') p++;
    }
    // The text resumes after the tag and the blanks behind it, so the tag is not drawn as part of
    // the story. Without a tag just the leading blanks are passed.
    nest_stack.back().return_pos = p;
    return cmd_continue;
}
