// Story text: drawing characters into the text window, click waits, the
// window's opening and closing, and the backlog page rings.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "font.h"
#include "script_chars.h"

namespace {

using script_chars::isBlank;
using script_chars::isDigit;


bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#" and six hexadecimal digits.
bool isColourCode(const char* p)
{
    if (p[0] != '#') return false;
    // The loop ends at the first byte that is not a hexadecimal digit. The terminator is such a
    // byte, so a line that ends inside the code is not read past its end.
    for (int i = 1; i <= 6; i++)
        if (!isHexDigit(p[i])) return false;
    return true;
}

// Reads the digits at p (0 without any); p moves past them. A number too
// long for an int stays at the largest one.
int readDigits(const char*& p)
{
    long long v = 0;
    while (isDigit(*p)) {
        // v stops growing once it has reached INT_MAX, but p still passes over the remaining
        // digits. For "99999999999" v stops at 9999999999 after ten digits, the eleventh is
        // skipped and 2147483647 is returned. One more step from below INT_MAX fits easily in a
        // long long.
        if (v < INT_MAX) v = v * 10 + (*p - '0');
        p++;
    }
    return int(std::min<long long>(v, INT_MAX));
}

void skipBlanks(const char*& p) { p = script_chars::skipBlanks(p); }

// Punctuation after which a line must not break off the next word.
bool isOrphanPunctuation(unsigned short ch)
{
    // The second row holds the full-width forms of the same six characters, in the same order as
    // the ASCII row above it.
    switch (ch) {
    case '!': case ',': case '.': case ':': case ';': case '?':
    case 0xFF01: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The text at offset in the current token; an offset outside it is reported
// and taken as the nearest byte inside.
const char* VelmoraLabel::strBufAt(int offset)
{
    const CBString& text = script_h.string_buffer;
    const int length = text.length();
    // An offset equal to the length is accepted, because it points at the terminator and callers
    // test for that byte. With a token of 5 bytes, offset 5 passes, 9 becomes 4 and -1 becomes 0.
    if (offset < 0 || offset > length) {
        fprintf(stderr, "getStrBuf outside buffer (offs %d, len %u)\n", offset, unsigned(length));
        offset = offset < 0 || length == 0 ? 0 : length - 1;
    }
    return text.c_str() + offset;
}

// An offset outside the current token reads as 0, with a report.
char VelmoraLabel::strBufByteOutside(int offset)
{
    fprintf(stderr, "readStrBuf outside buffer (offs %d, len %u)\n", offset, unsigned(script_h.string_buffer.length()));
    return 0;
}

// read_lang is -1 when the text that follows belongs to both languages, otherwise 0 or 1 as
// langCommand sets it. Hidden text still runs through processText and is still recorded. It just
// draws nothing and leaves the pen alone.
bool VelmoraLabel::textIsShown() const { return read_lang == -1 || read_lang == shown_lang; }

// The ring index is the language number itself, so text for both languages is written to both
// rings, and text for one language leaves the other ring untouched.
bool VelmoraLabel::ringReceivesText(int ring) const { return read_lang == -1 || read_lang == ring; }

void VelmoraLabel::appendToPages(const char* bytes, int len)
{
    for (int r = 0; r < 2; r++)
        if (ringReceivesText(r) && current_text_pages[r]) current_text_pages[r]->contents.append(bytes, len);
}

bool VelmoraLabel::skippingText() const { return skip_active || page_skip_active || ctrl_keys_down != 0; }

// Runs one step of a text line and is called again for the same token until processText reports
// the end of the line. Before the first step it may hand over to the pretextgosub subroutine, then
// it makes sure the window is open.
int VelmoraLabel::textCommand()
{
    if (!pretextgosub_target.empty()) {
        bool run = text_line_state == 0;
        // State 1 means the subroutine has already run for this line. It runs again just when the
        // text at the offset opens with a tag bracket, so a line with several tags gets one call
        // for each, while plain text goes on to be drawn.
        if (text_line_state == 1) {
            const char* p = strBufAt(strbuf_offset);
            int len = 0;
            run = *p == '[' || (zenkakko_on && ScriptHandler::encoding().Decode_impl(p, len, nullptr) == 0x3010);
        }
        if (run) {
            gosubDoPretextgosub();
            text_line_state = 1;
            return cmd_continue;
        }
    }
    // A nonzero result means the window is still opening or has only just finished. The token
    // stays unprocessed then, and a later call finds text_display_state at 1, gets 0 here and goes
    // on to the text.
    const int entered = enterTextDisplayMode(true);
    if (entered != 0) return entered;
    text_line_state = 2;
    const int r = processText();
    // The comparison is exact on purpose: a bare cmd_continue is the end of the line, while the
    // same flag together with cmd_keep_token means more of the line is left and the indent has to
    // stay.
    if (r == cmd_continue) indent_count = 0;
    return r;
}

// Handles "!w" and "!d" with the number after them. processText passes click_ends as true for
// "!d", which a click may cut short and skipping drops altogether. "!w" keeps a shortened wait
// even while skipping.
int VelmoraLabel::textWait(bool click_ends)
{
    const int start = strbuf_offset;
    const char* p = strBufAt(start) + 2;
    const int n = readDigits(p);
    skipBlanks(p);
    // Characters drawn without delay have only been marked dirty so far. They are brought to the
    // screen here so that the reader sees them during the wait.
    flush(refreshMode());
    const bool skipping = skippingText();
    if (click_ends && skipping) {
        text_skip_request = 0;
        strbuf_offset = int(p - script_h.string_buffer.c_str());
        return cmd_continue | cmd_keep_token;
    }
    int time = n;
    // While skipping, a long "!w" is cut to a tenth and a short one to at most 10: 500 becomes 50,
    // 100 and 40 become 10, and 5 stays 5.
    if (!click_ends && skipping) time = n > 100 ? n / 10 : std::min(n, 10);
    text_skip_request = 0;
    wait_state_flags = click_ends ? (wait_click | wait_text) : wait_text;
    click_key_latch = false;
    startTimer(time);
    // The resume step passes over the control.
    strbuf_offset = start;
    return cmd_suspend | cmd_keep_token;
}

// Takes one step along the line: a control, a wait or a single character. The returned flags tell
// the caller what happened. Bare cmd_continue ends the line, with cmd_keep_token the rest of the
// line follows, and with cmd_suspend a wait may come first. strbuf_offset carries the position
// from one call to the next.
int VelmoraLabel::processText()
{
    // A pending resume offset replaces the current one a single time. Setting it back to -1 keeps
    // the next step from jumping to the same place again.
    if (strbuf_resume > 0) {
        strbuf_offset = strbuf_resume;
        strbuf_resume = -1;
    }
    if (debug_verbosity >= 2) fprintf(stderr, "processText: %d:'%s", strbuf_offset, strBufAt(strbuf_offset));

    // Flags left from the previous step mean that its wait is over. The offset still points at
    // whatever caused the wait, so this block moves past it before anything new is read. Without
    // that the same character or control would run again.
    if (wait_state_flags & (wait_click | wait_text)) {
        cursor_anim_flag = false;
        const char* p = strBufAt(strbuf_offset);
        const char* line = script_h.string_buffer.c_str();
        // An exclamation mark may be a wait control or an ordinary drawn character. With "!w500"
        // the letter, the digits and any blanks are passed, and with a plain "!" just the one
        // byte.
        if (*p == '!') {
            p++;
            if (*p == 'w' || *p == 'd') {
                p++;
                readDigits(p);
                skipBlanks(p);
            }
            strbuf_offset = int(p - line);
        } else if (clickstr_state == click_state_page) {
            // The page turns here, after the wait, and not in clickNewPage, so the full page stays
            // visible until the reader goes on. The flags are cleared first, or the next step
            // would take the new page's first character for one already handled.
            wait_state_flags = 0;
            if (*p) strbuf_offset = int(p - line) + std::max(1, ScriptHandler::encoding().Charsz_impl(p, &sentence_font));
            newPage(true);
            clickstr_state = click_state_none;
            return cmd_continue | cmd_keep_token;
        } else {
            // The length is taken as at least 1 so that a character without a usable size cannot
            // hold the line in place. At the terminator the offset stays where it is.
            if (*p) strbuf_offset = int(p - line) + std::max(1, ScriptHandler::encoding().Charsz_impl(p, &sentence_font));
            if (clickstr_state == click_state_line) clickstr_state = click_state_none;
        }
        wait_state_flags = 0;
    }

    const char first = strBufByte(strbuf_offset);
    if (first == '\n' || first == '\0') {
        indent_count = 0;
        text_skip_request = 0;
        return cmd_continue;
    }

    // Cleared at each step that reaches new text, so it is true at the end of a line just when the
    // last step was a "/" directly before the newline.
    line_continues = false;
    const char* p = strBufAt(strbuf_offset);
    const char c = *p;
    const bool shown = textIsShown();

    if (!shown) {
        // Hidden text passes over its controls instead of applying them.
        if (c == '!') {
            const char* q = p + 1;
            if (q[0] == 's' && q[1] == 'd') {
                q += 2;
            } else if (*q == 's' || *q == 'w' || *q == 'd') {
                q++;
                readDigits(q);
                skipBlanks(q);
            }
            if (q - p > 3) {
                strbuf_offset += int(q - p);
                return cmd_continue | cmd_keep_token;
            }
        } else if (isColourCode(p)) {
            strbuf_offset += 7;
            return cmd_continue | cmd_keep_token;
        }
    }

    // This test has to come before the one for "!s". Otherwise "!sd" would be read as a speed
    // without digits, which is 0. The value -1 stands for the speed chosen through text_speed_no,
    // looked up when a character is drawn.
    if (c == '!' && p[1] == 's' && p[2] == 'd') {
        sentence_font.char_speed = -1;
        strbuf_offset += 3;
        return cmd_continue | cmd_keep_token;
    }
    if (c == '!' && p[1] == 's') {
        const char* q = p + 2;
        const int speed = readDigits(q);
        skipBlanks(q);
        // Text drawn instantly so far must be seen before the slow text.
        if (!skippingText() && sentence_font.char_speed == 0 && speed != 0) flush(refreshMode());
        sentence_font.char_speed = speed;
        strbuf_offset += int(q - p);
        return cmd_continue | cmd_keep_token;
    }
    if (c == '!' && (p[1] == 'w' || p[1] == 'd')) return textWait(p[1] == 'd');
    if (isColourCode(p)) {
        sentence_font.text_colour = readColour(p);
        strbuf_offset += 7;
        return cmd_continue | cmd_keep_token;
    }
    // The offset moves onto the newline and the line ends with line_continues set. texecCommand
    // and puttextCommand then leave out their line break, and the next line of text follows
    // directly.
    if (c == '/' && p[1] == '\n') {
        line_continues = true;
        strbuf_offset += 1;
        return cmd_continue;
    }
    // The markers for a line wait and a page wait are passed with draw_char false, because they
    // are instructions and must not appear in the text.
    if (c == '@') return clickWait(false);
    if (c == '\\') return clickNewPage(false);
    // Takes the stop away from the next character: the state set here is used up further down,
    // where it replaces the check against the click characters.
    if (c == '_') {
        clickstr_state = click_state_no_stop;
        strbuf_offset += 1;
        return cmd_continue | cmd_keep_token;
    }

    if (clickstr_state == click_state_no_stop) {
        clickstr_state = click_state_none;
    } else if (script_h.checkClickstr(p, false) != 0) {
        // A click character normally waits on the same page. When there is no longer room for
        // click_line_limit lines the wait becomes a page wait, so the text after it starts on a
        // fresh page.
        if (sentence_font.isNoRoomForLines(click_line_limit)) return clickNewPage(true);
        return clickWait(true);
    }

    const bool delay = !skippingText() && text_skip_request == 0 && sentence_font.char_speed != 0 && shown;
    // The length returned by drawChar is dropped on purpose, as the offset must stay on this
    // character. After a delay the resume step above passes over it, and without one the caller
    // does, as the loop in puttextCommand shows.
    drawChar(p, &sentence_font, delay, true, composite_surface, &text_layer, nullptr);
    chars_since_click++;
    if (delay) {
        wait_state_flags = wait_text;
        // For a char_speed of 20 the phase lasts 20 at 100 percent, 10 at 200 percent and 40 at 50
        // percent. A speed of -1 picks an entry of text_speeds, with the index held between 0 and
        // 2.
        int speed = sentence_font.char_speed;
        if (speed == -1) speed = text_speeds[std::min(std::max(text_speed_no, 0), 2)];
        // A percentage of 0 or below would divide by zero: the speed stands as it is.
        const int64_t ms = text_speed_percent > 0 ? int64_t(speed) * 100 / text_speed_percent : speed;
        advancePhase(ms);
        return cmd_suspend | cmd_keep_token;
    }
    // The combination of continue and suspend marks a character drawn without delay. It differs
    // from the result for controls, where the offset has already been moved.
    wait_state_flags = 0;
    return cmd_continue | cmd_suspend | cmd_keep_token;
}

// Text subroutines take the place of a line wait; the frame resumes the
// line after the wait character.
int VelmoraLabel::callTextSubroutine(int reason)
{
    // The subroutine may save: from the last save point, not from inside this line.
    saveoffCommand("saveoff");
    // The reason is stored before the jump because texecCommand, run from the subroutine, decides
    // by it whether a line break or a page turn is due.
    textgosub_reason = reason;
    // The position after the wait character has to be worked out now: strbuf_offset is set to 0
    // below, when the line is left for the subroutine.
    const int after = strbuf_offset + std::max(1, ScriptHandler::encoding().Charsz_impl(strBufAt(strbuf_offset), &sentence_font));
    const size_t depth = nest_stack.size();
    gosubDoTextgosub();
    // The depth check makes sure that the top frame was pushed by this very call. Otherwise the
    // offset could be written into the frame of an outer subroutine.
    if (nest_stack.size() > depth && nest_stack.back().kind == nest_textgosub) nest_stack.back().to = after;
    indent_count = 0;
    text_line_state = 0;
    strbuf_offset = 0;
    return cmd_continue;
}

// Ends a stretch of text with a line wait. draw_char is true when the wait comes from an ordinary
// character in the click list, which still has to be drawn, and false for "@", which is one byte
// and is not shown.
int VelmoraLabel::clickWait(bool draw_char)
{
    const char* p = strBufAt(strbuf_offset);
    // Skipping drops the wait, but not when a text subroutine is set. That one still has to be
    // called, so this shortcut is left to scripts without it.
    if (skippingText() && textgosub_target.empty()) {
        clickstr_state = click_state_none;
        text_skip_request = 0;
        if (draw_char) {
            strbuf_offset += drawChar(p, &sentence_font, false, true, composite_surface, &text_layer, nullptr);
        } else {
            flush(refreshMode());
            strbuf_offset += 1;
        }
        chars_since_click = 0;
        return cmd_continue | cmd_keep_token;
    }
    if (textIsShown()) clickstr_state = click_state_line;
    bool must_flush = false;
    // With speed 0, or after a request to rush the text, characters were drawn without being shown
    // one by one. They need a flush before the wait, and the request ends with it.
    if (text_skip_request || sentence_font.char_speed == 0) {
        text_skip_request = 0;
        must_flush = true;
    }
    click_key_latch = false;
    if (draw_char) {
        drawChar(p, &sentence_font, false, true, composite_surface, &text_layer, nullptr);
        chars_since_click++;
        // The character that stops the text must be seen during the wait.
        must_flush = true;
    }
    if (must_flush) flush(refreshMode());
    // Reason 4 says that a newline follows the byte at the offset, 1 that more text does.
    // texecCommand adds a line break for 4 and does nothing for 1.
    if (!textgosub_target.empty()) return callTextSubroutine(strBufByte(strbuf_offset + 1) == '\n' ? 4 : 1);
    doClickEnd();
    return cmd_suspend | cmd_keep_token;
}

// Ends a page in one of three ways: an immediate turn while skipping, a wait for the reader, or a
// call of the text subroutine. In the first two the resume step in processText turns the page, in
// the third texecCommand does.
int VelmoraLabel::clickNewPage(bool draw_char)
{
    if (textIsShown()) clickstr_state = click_state_page;
    if (draw_char) {
        drawChar(strBufAt(strbuf_offset), &sentence_font, true, true, composite_surface, &text_layer, nullptr);
        chars_since_click++;
    }
    if (skippingText() || text_skip_request || sentence_font.char_speed == 0) flush(refreshMode());
    text_skip_request = 0;
    // page_skip_active is left out here, unlike in skippingText. Skipping to the end of the page
    // therefore stops at this wait, while the other two kinds of skipping run on.
    const bool fast = skip_active || ctrl_keys_down != 0;
    if (fast && textgosub_target.empty()) {
        // The page turns at once when the phase runs, without a cursor.
        wait_state_flags = wait_text;
        advancePhase(0);
        chars_since_click = 0;
        return cmd_suspend | cmd_keep_token;
    }
    if (!fast) {
        click_key_latch = false;
        if (textgosub_target.empty()) {
            doClickEnd();
            return cmd_suspend | cmd_keep_token;
        }
    }
    saveoffCommand("saveoff");
    // Reason 2 makes texecCommand call newPage. The return position is the script position after
    // this token, so nothing behind the page marker on this line is drawn afterwards.
    textgosub_reason = 2;
    gosubReal(textgosub_target, script_h.next_pos);
    indent_count = 0;
    text_line_state = 0;
    strbuf_offset = 0;
    return cmd_continue;
}

// Chooses how the wait ends: automatic advance comes first, then a fixed autoclick delay, and
// without either the text stands until there is input. Both kinds of timing are set up before the
// character count is cleared, since automatic advance may need that count.
void VelmoraLabel::doClickEnd()
{
    text_skip_request = 0;
    if (auto_advance_active) {
        startAutoAdvanceWait();
    } else if (autoclick_delay_ms > 0) {
        wait_state_flags = wait_text;
        startTimer(autoclick_delay_ms);
    } else {
        wait_state_flags = wait_menu_keys | wait_timer | wait_click;
        advancePhase(0);
    }
    cursor_anim_flag = true;
    chars_since_click = 0;
}

void VelmoraLabel::startAutoAdvanceWait()
{
    wait_state_flags = wait_menu_keys | wait_voice | wait_click;
    // A negative delay is a time per character. With -50 and 30 characters since the last click
    // the wait is 1500, while a delay of 2000 is used as it stands, however long the text was.
    const int64_t t =
        auto_advance_delay_ms < 0 ? -auto_advance_delay_ms * int64_t(chars_since_click) : auto_advance_delay_ms;
    startTimer(t);
}

RenderedGlyph VelmoraLabel::renderGlyph(Font* face, unsigned short ch, int size, float x_offset)
{
    if (!face) return RenderedGlyph();
    face->set_size(size);
    // The glyph is rendered in white, and the requested colour is applied when drawGlyph blends
    // it. One rendering routine thus serves the text and its shadow.
    const SDL_Color white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    last_glyph = face->render_glyph(ch, white, black, x_offset);
    return last_glyph;
}

void VelmoraLabel::drawGlyph(SDL_Surface* dst, Fontinfo* fi, SDL_Color& colour, unsigned short ch, float x, int y,
                             bool shadow, AnimationInfo* layer, SDL_Rect* clip, SDL_Rect& out_rect)
{
    const int size = fi->doSize();
    Font* face = fi->font();
    float min_x = 0, max_x = 0, height_plus_bearing = 0, bearing_y = 0;
    face->get_metrics(ch, &min_x, &max_x, &height_plus_bearing, &bearing_y);
    // The fraction of the horizontal position is rendered into the glyph and the whole part goes
    // into the rectangle. For min_x 1.25 and x 10.5 the sum is 11.75, so the glyph is rendered
    // with an offset of 0.75 and placed at 11.
    const RenderedGlyph g = renderGlyph(face, ch, size, (min_x + x) - std::floor(min_x + x));
    if (g.surface) {
        min_x = g.left;
        bearing_y = g.top;
    }
    out_rect.x = int(std::floor(min_x + x));
    // y is the top of the line. Adding the ascent gives the baseline, and the bearing leads back
    // up to the top of the glyph: y 100, ascent 20 and bearing 14.3 give 100 + 20 - 15 = 105.
    out_rect.y = y + face->ascent() - int(std::ceil(bearing_y));
    if (shadow) {
        out_rect.x += fi->right_to_left ? -shade_offset[0] : shade_offset[0];
        out_rect.y += shade_offset[1];
    }
    if (!g.surface) {
        // A character without an image, such as one the face cannot render, leaves an empty
        // rectangle, so the caller has a defined area to pass on.
        out_rect.w = out_rect.h = 0;
        return;
    }
    out_rect.w = g.surface->w;
    out_rect.h = g.surface->h;
    const rgb_t c = {colour.r, colour.g, colour.b};
    // For the text layer the glyph goes into the layer first, and the covered part of the layer is
    // then blended onto the surface. In the other branch the glyph is blended onto the layer and
    // the surface separately, and either may be absent.
    if (layer == &text_layer) {
        text_layer.blendText(g.surface, out_rect.x, out_rect.y, c, clip);
        if (dst) text_layer.blendOnSurface(dst, 0, 0, out_rect, 256);
    } else {
        if (layer) layer->blendText(g.surface, out_rect.x, out_rect.y, c, clip);
        if (dst) alphaBlendText(dst, out_rect, g.surface, colour, clip, false);
    }
}

// Decodes one character or inline code, draws it if its language is shown, moves the pen and
// returns the bytes used. Recording does not depend on drawing, so hidden text still reaches the
// page of its own language.
int VelmoraLabel::drawChar(const char* text, Fontinfo* fi, bool flush_now, bool record, SDL_Surface* dst,
                           AnimationInfo* layer, SDL_Rect* clip)
{
    int len = 0;
    const unsigned short ch = ScriptHandler::encoding().DecodeWithLigatures(text, *fi, len);
    // Bytes that cannot be decoded count as one, so loops that step by the returned length move
    // on. At the terminator the result is 0, which those loops take as the end.
    if (len <= 0) len = *text ? 1 : 0;
    const bool code = fi->processCode(text);

    if (!code && textIsShown()) {
        const float adv = fi->GlyphAdvance(ch);
        // A nonspacing mark sits on the glyph before it.
        if (isNonspacing(ch)) fi->advanceBy(-adv);
        // The line is broken before the position is worked out, so a glyph that no longer fits is
        // drawn at the start of the next line and not past the edge.
        if (fi->isNoRoomFor(adv)) fi->newLine();
        float x = float(screen_ratio1) * (float(fi->top_x) + fi->pen_x) / float(screen_ratio2);
        if (fi->right_to_left) x -= adv;
        const int y = screen_ratio1 * (fi->top_y + fi->pen_y) / screen_ratio2;

        SDL_Rect rect = {0, 0, 0, 0};
        // The shadow is drawn before the glyph. In the other order it would cover parts of the
        // character it belongs to.
        if (fi->shadow_on) {
            SDL_Color black = {0, 0, 0, 255};
            drawGlyph(dst, fi, black, ch, x, y, true, layer, clip, rect);
        }
        SDL_Color colour = {fi->text_colour.r, fi->text_colour.g, fi->text_colour.b, 255};
        drawGlyph(dst, fi, colour, ch, x, y, false, layer, clip, rect);
        fi->addShadeArea(rect, shade_offset);

        // Without flush_now the glyph's area is just noted, and many characters share one later
        // flush. With it, changes still pending are flushed first and the glyph's rectangle
        // follows.
        if (dst && dst == composite_surface && !flush_now) {
            SDL_Rect part = rect;
            if (!clip || AnimationInfo::doClipping(&part, clip) == 0) dirty_rect.add(part);
        } else if (flush_now) {
            if (dst && dst == composite_surface) flush(refreshMode());
            // Only this glyph's rectangle goes up, as it is.
            flushDirect(rect, 0);
        }
        fi->advanceBy(adv);
    }

    if (record && len > 0) {
        appendToPages(text, len);
        // A tilde is stored twice in the page, and restoreTextBuffer steps over both bytes when it
        // draws the page again. The two places have to be changed together.
        if (text[0] == '~') appendToPages("~", 1);
    }
    return len;
}

// Draws a whole string from the pen's position without recording it in the backlog. The pen stays
// at the end of the text afterwards, while the font's colour is put back. With neither surface nor
// layer it serves as a measurement, as in buildStringLayer.
void VelmoraLabel::drawString(const char* s, rgb_t colour, Fontinfo* fi, bool flush_now, SDL_Surface* dst,
                              SDL_Rect* out_rect, AnimationInfo* layer, bool skip_blanks)
{
    const float x0 = fi->pen_x;
    const int y0 = fi->pen_y;
    const rgb_t saved_colour = fi->text_colour;
    fi->text_colour = colour;
    float right = x0;
    int bottom = y0;
    const char marker = ScriptHandler::encoding().text_marker;
    for (const char* p = s; p && *p;) {
        // The marker is not drawn. Up to it blanks may be dropped, and from it onwards they are
        // part of the text and keep their width.
        if (*p == marker) {
            skip_blanks = false;
            p++;
            continue;
        }
        if (skip_blanks && isBlank(*p)) {
            p++;
            continue;
        }
        if (*p == '\n' || (*p == '\\' && fi->backslash_breaks)) {
            fi->newLine();
            p++;
        } else {
            const int len = drawChar(p, fi, false, false, dst, layer, nullptr);
            if (len <= 0) break;
            p += len;
        }
        // The furthest pen position of all lines is kept, so a short last line does not make the
        // reported rectangle narrower than a longer line above it.
        right = std::max(right, fi->pen_x);
        bottom = std::max(bottom, fi->pen_y + fi->line_space());
    }
    fi->text_colour = saved_colour;
    SDL_Rect r = {int(x0), y0, int(std::ceil(right - x0)), bottom - y0};
    fi->addShadeArea(r, shade_offset);
    if (flush_now) flush(text_refresh_flags, &r);
    if (out_rect) *out_rect = r;
}

void VelmoraLabel::restoreTextBuffer()
{
    text_layer.fill(0, 0, 0, 0);
    // The page is laid out with a copy of the font, so drawing it again leaves the pen, colour and
    // style for the next new character as they were.
    Fontinfo f = sentence_font;
    f.clear();
    const int ring = shown_lang == 1 ? 1 : 0;
    const TextBuffer* page = current_text_pages[ring];
    if (!page) return;
    const CBString& text = page->contents;
    const Encoding& enc = ScriptHandler::encoding();
    if (!text.empty()) {
        int len = 0;
        const unsigned short ch = enc.DecodeWithLigatures(text.c_str(), f, len);
        if (indent_chars.count(ch)) f.line_indent = f.GlyphAdvance(ch, 0);
    }
    // The shown page is drawn whatever language the text that follows is in.
    const int saved_lang = read_lang;
    read_lang = -1;
    for (const char* p = text.c_str(); *p;) {
        if (*p == '\n') {
            f.newLine();
            p++;
            continue;
        }
        // The surface is null because just the layer is rebuilt, and recording is off: appending
        // to the page while walking through it would change the text under p.
        const int len = drawChar(p, &f, false, false, nullptr, &text_layer, nullptr);
        if (len <= 0) break;
        // A recorded "~~" is one tilde.
        p += (p[0] == '~' && p[1] == '~') ? 2 : len;
    }
    read_lang = saved_lang;
}

// Opens the text window and returns 0 once it is open. Until then the caller passes the result on
// and is run again, so the opening effect can take many frames. The display state changes when the
// effect has finished, not when it starts.
int VelmoraLabel::enterTextDisplayMode(bool text)
{
    // Saves before a page's first text. newPage and clearCurrentTextBuffer set save_point_fresh
    // and it is cleared here, so later lines on the same page do not save again.
    if (text_line_state <= 1 && save_allowed && save_point_fresh && text && read_lang == 1) {
        saveSaveFile(-1);
        save_point_fresh = false;
    }
    text_leave_deferred = false;
    if (text_display_state == 1) return 0;
    if (transitionRunning()) {
        if (doEffect(window_effect, false) != cmd_continue) return cmd_suspend | cmd_restart;
    } else {
        dirty_rect.clear();
        dirty_rect.add(text_window_layer.draw_rect);
        refreshSurface(transition_to_surface, nullptr, text_refresh_flags);
        if (const int r = setEffect(window_effect, false, true); r != cmd_continue) return r;
    }
    text_display_state = 1;
    text_window_on = true;
    return cmd_continue | cmd_keep_token;
}

// Closes the window by the same repeated calls as the opening. Without force it puts the closing
// off while text is being skipped, and does nothing when erase_text_window_mode is 0. With force
// neither holds it back.
int VelmoraLabel::leaveTextDisplayMode(bool force)
{
    // A closing that has begun is finished even when skipping starts meanwhile.
    const bool closing = transitionRunning() && text_display_state == 1 && !text_leave_deferred;
    if (force) {
        text_leave_deferred = false;
    } else if (!closing) {
        if (skippingText()) {
            text_leave_deferred = true;
            return 0;
        }
        if (text_leave_deferred) return 0;
    }
    if (text_display_state == 0 || (!force && erase_text_window_mode == 0)) return 0;
    if (transitionRunning()) {
        if (doEffect(window_effect, false) != cmd_continue) return cmd_suspend | cmd_restart;
    } else {
        dirty_rect.add(text_window_layer.draw_rect);
        SDL_Rect box = dirty_rect.bounding_box;
        refreshSurface(textless_screen_surface, &box, refresh_normal);
        // The picture without text has to be copied to the effect's target before the next step
        // overwrites textless_screen_surface with the current composite.
        if (textless_screen_surface && transition_to_surface)
            SDL_BlitSurface(textless_screen_surface, nullptr, transition_to_surface, nullptr);
        if (composite_surface && textless_screen_surface)
            SDL_BlitSurface(composite_surface, nullptr, textless_screen_surface, nullptr);
        if (const int r = setEffect(window_effect, false, false); r != cmd_continue) return r;
    }
    text_display_state = 0;
    return cmd_continue | cmd_keep_token;
}

void VelmoraLabel::newPage(bool reset_indent)
{
    const bool shown = textIsShown();
    for (int r = 0; r < 2; r++) {
        if (!ringReceivesText(r)) continue;
        TextBuffer*& current = current_text_pages[r];
        // A page without text is used again instead of moving on, so several page turns in a row
        // do not fill the backlog with empty pages.
        if (current && !current->contents.empty()) {
            current = current->next;
            // The ring is full: the oldest page goes.
            if (current == start_text_pages[r]) start_text_pages[r] = start_text_pages[r]->next;
        }
        if (reset_indent) indent_count = 0;
        if (shown) sentence_font.clear();
        // The page reached may still hold old text from the last time round the ring, so it is
        // emptied before new text is appended.
        if (current) current->contents = "";
        chars_since_click = 0;
        save_point_fresh = true;
        if (shown) text_layer.fill(0, 0, 0, 0);
        live_text_pages[r] = current;
    }
    SDL_Rect window = text_window_layer.draw_rect;
    flush(refreshMode(), &window);
}

// Empties the current page in place. Unlike newPage it does not move along the ring, so the text
// is gone and cannot be read back, while older pages stay.
void VelmoraLabel::clearCurrentTextBuffer(int ring)
{
    if (ring < 0 || ring > 1) return;
    const bool shown = textIsShown();
    if (shown) sentence_font.clear();
    if (current_text_pages[ring]) current_text_pages[ring]->contents = "";
    chars_since_click = 0;
    save_point_fresh = true;
    if (shown) text_layer.fill(0, 0, 0, 0);
    live_text_pages[ring] = current_text_pages[ring];
}

void VelmoraLabel::clearAllCurrentTextBuffers()
{
    clearCurrentTextBuffer(0);
    clearCurrentTextBuffer(1);
}

void VelmoraLabel::loadCursor(int no, const char* tagged_name, int x, int y, bool absolute)
{
    if (no < 0 || no > 1) return;
    AnimationInfo& c = cursor_layers[no];
    c.reset();
    c.tagged_name = tagged_name ? tagged_name : "";
    c.draw_rect.x = x;
    c.draw_rect.y = y;
    parseTaggedString(&c);
    setupAnimationInfo(&c);
    if (file_log_on && !c.source_text.empty()) script_h.file_log.add(c.source_text);
    c.absolute_position = absolute;
    // A cursor whose image could not be set up is removed, so no empty layer is left marked as
    // visible.
    if (c.image) {
        c.visible_flag = true;
        c.update_showing();
    } else {
        c.remove();
    }
}

void VelmoraLabel::resetSentenceFont()
{
    Fontinfo::default_encoding = 0;
    sentence_font.reset();
    sentence_font.top_x = 21;
    sentence_font.top_y = 16;
    sentence_font.pitch_x = 0;
    sentence_font.pitch_y = 2;
    // The area holds 23 columns and 16 lines. The added 32 is the vertical pitch of 2 for each of
    // the 16 lines, so a size of 26 gives 598 by 448.
    sentence_font.area_width = sentence_font.size() * 23;
    sentence_font.area_height = sentence_font.size() * 16 + 32;
    sentence_font.char_speed = 20;
    sentence_font.window_colour.r = sentence_font.window_colour.g = sentence_font.window_colour.b = 153;
    text_window_layer.reset();
    text_window_layer.draw_rect = {0, 0, screen_w, screen_h};
}

// Looks at the character before the current offset and tells breakBeforeWord whether it is closing
// punctuation. The first five bytes of a line answer no without a look.
bool VelmoraLabel::check_orphan_control()
{
    if (strbuf_offset < 5) return false;
    const char* line = script_h.string_buffer.c_str();
    const char* at = strBufAt(strbuf_offset);
    const char* before = ScriptHandler::encoding().Previous(at, line);
    int len = 0;
    return isOrphanPunctuation(ScriptHandler::encoding().Decode_impl(before, len, nullptr));
}

void VelmoraLabel::shadowTextDisplay(SDL_Surface* dst, SDL_Rect& clip)
{
    if (!dst || !cur_font) return;
    if (!cur_font->window_transparent) {
        if (text_window_layer.image) drawTaggedSurface(dst, &text_window_layer, clip);
        return;
    }
    // The story window darkens its own rectangle, any other font the whole screen. The area is
    // then cut to the clip and to the surface, which keeps the row pointers below inside the pixel
    // memory.
    SDL_Rect r = cur_font == &sentence_font ? text_window_layer.draw_rect : SDL_Rect{0, 0, screen_w, screen_h};
    if (AnimationInfo::doClipping(&r, &clip) != 0) return;
    const SDL_Rect whole = {0, 0, dst->w, dst->h};
    if (AnimationInfo::doClipping(&r, &whole) != 0) return;
    if (dst->format->BytesPerPixel != 4) return;
    const Uint32 cr = cur_font->window_colour.r, cg = cur_font->window_colour.g, cb = cur_font->window_colour.b;
    SDL_LockSurface(dst);
    for (int y = r.y; y < r.y + r.h; y++) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(dst->pixels) + size_t(y) * dst->pitch) + r.x;
        for (int x = 0; x < r.w; x++) {
            const Uint32 p = row[x];
            // Each channel is scaled by the window colour over 256: 200 with a window value of 153
            // gives 30600 >> 8 = 119. A value of 255 leaves the picture almost unchanged and 0
            // makes it black.
            const Uint32 red = (((p >> 16) & 0xff) * cr) >> 8;
            const Uint32 grn = (((p >> 8) & 0xff) * cg) >> 8;
            const Uint32 blu = ((p & 0xff) * cb) >> 8;
            row[x] = red << 16 | grn << 8 | blu;
        }
    }
    SDL_UnlockSurface(dst);
}

void VelmoraLabel::newTextLine()
{
    // The break goes into the page as well as the font, so a page that is drawn again breaks at
    // the same place.
    appendToPages("\n", 1);
    sentence_font.newLine();
}

void VelmoraLabel::setPageIndent()
{
    if (sentence_font.pen_x != 0 || sentence_font.pen_y != 0) return;
    int len = 0;
    const unsigned short ch = ScriptHandler::encoding().DecodeWithLigatures(strBufAt(strbuf_offset), sentence_font, len);
    // A page that opens with an indent character indents its following lines.
    sentence_font.line_indent = indent_chars.count(ch) ? sentence_font.GlyphAdvance(ch, 0) : 0;
}

// Returns the byte length of the character at the offset. If that is a break character, it first
// measures the word behind it and starts a new line when the two do not fit, so words are not
// split at the edge.
int VelmoraLabel::breakBeforeWord()
{
    const Encoding& enc = ScriptHandler::encoding();
    // Codes met while measuring are applied to this copy. The width then follows their size
    // changes without touching the font that draws the text.
    Fontinfo f = sentence_font;
    const char* at = strBufAt(strbuf_offset);
    int len = 0;
    const unsigned short b = enc.DecodeWithLigatures(at, f, len);
    if (line_continues || !break_chars.count(b)) return len;

    const char* p = at + len;
    int next_len = 0;
    float width = f.GlyphAdvance(b, enc.DecodeWithLigatures(p, f, next_len));
    while (*p) {
        int l = 0;
        const unsigned short ch = enc.DecodeWithLigatures(p, f, l);
        if (l <= 0) break;
        if (ch >= 0x10 && ch <= 0x1F) {
            f.processCode(p);
            p += l;
            continue;
        }
        if (ch == '\n' || ch == '@' || ch == '\\' || break_chars.count(ch)) break;
        // Controls take no room.
        if (p[0] == '!' && (p[1] == 'd' || p[1] == 'w' || p[1] == 's') && isDigit(p[2])) {
            p += 2;
            readDigits(p);
            continue;
        }
        if (p[0] == '!' && p[1] == 's' && p[2] == 'd') {
            p += 3;
            continue;
        }
        if (isColourCode(p)) {
            p += 7;
            continue;
        }
        int after_len = 0;
        // The next character is passed along because the advance may depend on the pair. It is
        // measured but not consumed; the following round takes it as its own character.
        width += f.GlyphAdvance(ch, enc.DecodeWithLigatures(p + l, f, after_len));
        p += l;
    }
    // A word after closing punctuation needs room for at least four em.
    if (check_orphan_control()) width = std::max(width, 4 * f.em_width());
    if (width > 0 && f.isNoRoomFor(width)) newTextLine();
    return len;
}

// Builds the image of a text layer: it sets up a font, finds the size of one cell, allocates an
// image with all cells side by side and draws the text once per cell in that cell's colour. If no
// size or colour results, the old image is already gone and none replaces it.
void VelmoraLabel::buildStringLayer(AnimationInfo* anim, Fontinfo* fi)
{
    anim->deleteImage();
    anim->absolute_position = true;
    Fontinfo f = fi ? *fi : sentence_font;
    if (anim->process_text_tags) anim->source_text = parseTags(anim->source_text);
    const char* text = anim->source_text.c_str();

    if (anim->glyph_width >= 0) {
        // The layer's position is in screen pixels, the font works in script units. The ratio is
        // therefore applied the other way round than in drawChar.
        f.top_x = screen_ratio2 * anim->draw_rect.x / screen_ratio1;
        f.top_y = screen_ratio2 * anim->draw_rect.y / screen_ratio1;
        f.vertical_mode = false;
        f.right_to_left = false;
        f.clear();
        f.font_style = 0;
        f.font_size = anim->glyph_height;
        f.size_override = 0;
        if (anim->glyph_pitch >= 0) f.pitch_x = anim->glyph_pitch;
        if (anim->fit_text_area) {
            f.area_width = int(std::ceil(f.StringAdvance(text)));
            f.area_height = f.line_space();
        }
        if (anim->centre_on_x) {
            anim->draw_rect.x -= f.area_width / 2;
            // Centring has moved the layer to the left, so the font's origin has to be worked out
            // again from the new position.
            f.top_x = screen_ratio2 * anim->draw_rect.x / screen_ratio1;
        }
    }

    int w = 0, h = 0;
    if (anim->measure_by_drawing) {
        const int cell = anim->cell_index;
        const rgb_t colour = cell >= 0 && cell < int(anim->cell_colours.size()) ? anim->cell_colours[size_t(cell)]
                                                                                 : f.text_colour;
        SDL_Rect covered = {0, 0, 0, 0};
        // This pass has no surface and no layer: it moves the pen and yields the covered
        // rectangle, but draws nothing.
        drawString(text, colour, &f, false, nullptr, &covered, nullptr, anim->process_text_tags);
        w = covered.w;
        h = covered.h;
    } else {
        const SDL_Rect full = f.getFullArea(screen_ratio1, screen_ratio2);
        w = full.w;
        h = full.h;
    }
    // The caller's font receives the end position now, because the loop below resets the pen of
    // the copy for each cell.
    if (fi) fi->SetXY(f.pen_x, f.pen_y);

    // Without a colour there is no cell to draw: the layer stays empty.
    const int cells = std::min<int>(anim->cell_count, int(anim->cell_colours.size()));
    if (cells < 1 || w <= 0 || h <= 0) return;
    anim->allocImage(cells * w, h);
    if (!anim->image) return;
    anim->fill(0, 0, 0, 0);

    // Each cell's glyphs go to the cell's own columns: drawn as cell 0 with
    // the area moved right.
    const int saved_cell = anim->cell_index;
    anim->cell_index = 0;
    f.top_x = 0;
    f.top_y = 0;
    for (int i = 0; i < cells; i++) {
        f.clear();
        f.font_style = 0;
        drawString(text, anim->cell_colours[size_t(i)], &f, false, nullptr, nullptr, anim, anim->process_text_tags);
        // Moves the origin one cell to the right, in script units. With cells 40 pixels wide and
        // equal ratios, three cells start at 0, 40 and 80.
        f.top_x += screen_ratio2 * anim->draw_rect.w / screen_ratio1;
    }
    anim->cell_index = saved_cell;
}
