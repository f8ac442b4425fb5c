/*
 * Moves a text pen through a rectangular area and measures glyphs for it in three writing modes:
 * left to right, right to left, and vertical columns that follow each other leftwards. Inline
 * codes in the text change style, size, pen or indent when they are met, and measuring a string
 * runs through them before the pen, size and style are put back. A face keeps the size last set on
 * it, so the measuring methods set the current size before they ask the face for numbers. Callers
 * test for room and start new lines themselves; nothing here wraps text.
 */
#include "Fontinfo.h"

#include <cmath>
#include <cstdio>

#include "encoding.h"
#include "font.h"

int Fontinfo::default_encoding = 0;

namespace {

void setColour(rgb_t& c, unsigned char r, unsigned char g, unsigned char b)
{
    c.r = r;
    c.g = g;
    c.b = b;
}

}  // namespace

Fontinfo::Fontinfo()
{
    setColour(on_colour, 255, 255, 255);
    setColour(off_colour, 170, 170, 170);
    setColour(nofile_colour, 85, 85, 153);
    reset();
}

void Fontinfo::reset()
{
    line_indent = 0;
    pen_x = 0;
    pen_y = 0;
    size_override = 0;
    font_size = 26;
    vertical_mode = false;
    right_to_left = false;
    setColour(text_colour, 255, 255, 255);
    bold_flag = true;
    shadow_on = true;
    window_transparent = true;
    backslash_breaks = false;
    // Read at this moment: a later change of default_encoding reaches this object at its next
    // reset or clear.
    font_style = default_encoding;
}

void Fontinfo::clear()
{
    if (vertical_mode) {
        // The first column starts one size and one pitch in from the right edge: area_width 400,
        // size 26 and pitch_x 2 give 372.
        pen_x = float(area_width - size() - pitch_x);
        pen_y = 0;
    } else if (right_to_left) {
        pen_x = float(area_width);
        pen_y = 0;
    } else {
        pen_x = 0;
        pen_y = 0;
    }
    line_indent = 0;
    font_style = default_encoding;
    size_override = 0;
}

Font* Fontinfo::font() const
{
    return Fonts.font(font_style);
}

int Fontinfo::doSize() const
{
    const int s = size();
    font()->set_size(s);
    return s;
}

void Fontinfo::SetXY(float x, int y)
{
    // -1 means leave this coordinate alone, so the pen cannot be put at exactly -1 from here.
    if (x != -1) pen_x = x;
    if (y != -1) pen_y = y;
}

float Fontinfo::em_width() const
{
    doSize();
    return font()->advance('M');
}

int Fontinfo::line_space() const
{
    doSize();
    return font()->lineskip();
}

float Fontinfo::GlyphAdvance(unsigned short ch, unsigned short) const
{
    // Inline codes take no width and no pitch either.
    if (ch >= 0x10 && ch <= 0x1F) return 0;
    doSize();
    return font()->advance(ch) + float(pitch_x);
}

bool Fontinfo::processCode(const char* p)
{
    if (!p) return false;
    const unsigned char c = static_cast<unsigned char>(p[0]);
    if (c < 0x10 || c > 0x1F) return false;
    if (c == 0x1F) {
        if (p[1] == 0x10) {
            // The indent is a distance from the edge where lines begin. In right-to-left text with
            // area_width 400, a pen at 380 gives 20, which newLine turns back into 380.
            line_indent = vertical_mode ? float(pen_y) : right_to_left ? float(area_width) - pen_x : pen_x;
            return true;
        }
        if (p[1] == 0x11) {
            line_indent = 0;
            return true;
        }
        return false;
    }
    // A code cut off by the end of the text takes its missing bytes as 0.
    int v = 0;
    if (c >= 0x17) {
        // p[2] is read only when p[1] is not the terminator, so a cut-off code does not read past
        // the text.
        char arg[3] = {p[0], p[1], p[1] ? p[2] : '\0'};
        v = get_int(arg);
    }
    switch (c) {
    case 0x10: font_style = 0; break;
    // Bits are cleared by one code and flipped by the next: style 3 becomes 2 here, and 0x12 then
    // makes it 3 again.
    case 0x11: font_style &= ~1; break;
    case 0x12: font_style ^= 1; break;
    case 0x13: font_style &= ~2; break;
    case 0x14: font_style ^= 2; break;
    case 0x15: font_style &= ~4; break;
    case 0x16: font_style ^= 4; break;
    // 0 brings back font_size, because size() takes a zero override as none.
    case 0x17: size_override = v; break;
    // Relative values are stored with 8192 added, so that they can be negative: 8190 makes size 26
    // into 24.
    case 0x18: size_override = size() + v - 8192; break;
    // A percentage of font_size, not of the current size, so repeated codes do not add up: 50
    // gives 13 from 26 each time.
    case 0x19: size_override = v * font_size / 100; break;
    case 0x1A: pen_x += float(v - 8192); break;
    case 0x1B: pen_x = float(v); break;
    case 0x1C: pen_y += v - 8192; break;
    case 0x1D: pen_y = v; break;
    case 0x1E:
        // Only eight face slots exist.
        if (v > FontsStruct::max_slot)
            fprintf(stderr, "Warning: face slot %d is outside 0 to %d, ignored\n", v, FontsStruct::max_slot);
        else
            font_style = v;
        break;
    }
    return true;
}

float Fontinfo::StringAdvance(const char* s)
{
    const float saved_x = pen_x;
    const int saved_y = pen_y, saved_size = size_override, saved_style = font_style;
    const Encoding& enc = scriptEncoding();
    for (const char* p = s; p && *p;) {
        int len = 0;
        const unsigned short ch = enc.DecodeWithLigatures(p, *this, len);
        // Codes take effect during the walk, so the glyphs after them are measured in the new
        // style and size.
        if (!processCode(p)) {
            const float adv = GlyphAdvance(ch);
            if (right_to_left)
                pen_x -= adv;
            else
                pen_x += adv;
        }
        // A length of 0 would keep p in place and the loop would not end.
        if (len <= 0) break;
        p += len;
    }
    const float width = pen_x - saved_x;
    pen_x = saved_x;
    pen_y = saved_y;
    size_override = saved_size;
    font_style = saved_style;
    return width;
}

void Fontinfo::newLine()
{
    const int s = doSize();
    if (vertical_mode) {
        pen_x -= float(s + pitch_x);
        pen_y = int(line_indent);
    } else {
        pen_x = right_to_left ? float(area_width) - line_indent : line_indent;
        // The lineskip is that of the current style and size, which doSize has just set on the
        // face.
        pen_y += font()->lineskip() + pitch_y;
    }
}

void Fontinfo::setLineArea(int length)
{
    const int s = doSize();
    if (vertical_mode) {
        area_width = s;
        area_height = length;
    } else {
        area_width = length;
        area_height = font()->lineskip();
    }
}

bool Fontinfo::isNoRoomFor(float advance) const
{
    // Text that ends exactly on the border still fits.
    if (vertical_mode) return float(pen_y) + advance > float(area_height);
    if (right_to_left) return pen_x - advance < 0;
    return pen_x + advance > float(area_width);
}

bool Fontinfo::isNoRoomForLines(int n) const
{
    // 64-bit: the line count comes from a script setting.
    if (vertical_mode) return double(pen_x) - double(n) * double(size() + pitch_x) < 0;
    doSize();
    const long long step = (long long)font()->lineskip() + pitch_y;
    // n counts from the pen's own line: at pen_y 60 with a step of 30, one line just fits a height
    // of 90 and two do not.
    return (long long)pen_y + (long long)n * step > (long long)area_height;
}

bool Fontinfo::isLineEmpty() const
{
    // Judged by the pen alone: a code that moves it back to the indent makes the line count as
    // empty again.
    if (vertical_mode) return float(pen_y) <= line_indent;
    if (right_to_left) return pen_x >= float(area_width) - line_indent;
    return pen_x <= line_indent;
}

void Fontinfo::advanceBy(float advance)
{
    // pen_y is an int, so a fraction is cut at each step: 10 plus 12.7 gives 22.
    if (vertical_mode)
        pen_y = int(float(pen_y) + advance);
    else if (right_to_left)
        pen_x -= advance;
    else
        pen_x += advance;
}

SDL_Rect Fontinfo::getFullArea(int ratio1, int ratio2) const
{
    SDL_Rect r;
    // Multiplied before dividing, as 2 / 3 alone would be 0 in integers: 15 becomes 10. ratio2
    // must not be 0.
    r.x = ratio1 * top_x / ratio2;
    r.y = ratio1 * top_y / ratio2;
    r.w = ratio1 * area_width / ratio2;
    r.h = ratio1 * area_height / ratio2;
    return r;
}

SDL_Rect Fontinfo::calcUpdatedArea(float start_x, int start_y, int ratio1, int ratio2) const
{
    SDL_Rect r;
    if (pen_y == start_y) {
        r.x = top_x + int(std::floor(start_x));
        r.w = int(std::ceil(pen_x - start_x));
    } else {
        // Once the pen is on another line, the text may have touched the whole width.
        r.x = top_x;
        r.w = area_width;
    }
    r.y = top_y + start_y;
    doSize();
    r.h = pen_y + font()->lineskip() - start_y;
    r.x = r.x * ratio1 / ratio2;
    r.y = r.y * ratio1 / ratio2;
    r.w = r.w * ratio1 / ratio2;
    r.h = r.h * ratio1 / ratio2;
    return r;
}

void Fontinfo::addShadeArea(SDL_Rect& rect, const int* shade) const
{
    if (!shadow_on) return;
    if (shade[0] < 1) {
        // A negative offset moves the near edge and keeps the far one: x 10, w 50 and shade -2
        // give x 8, w 52.
        rect.x += shade[0];
        rect.w -= shade[0];
    } else {
        rect.w += shade[0];
    }
    if (shade[1] < 1) {
        rect.y += shade[1];
        rect.h -= shade[1];
    } else {
        rect.h += shade[1];
    }
}
