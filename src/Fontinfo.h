// A text area's layout state: face (by style) and size, the area on the
// screen, the pen inside it, writing direction, pitches, colours, shadow and
// speed. Plain data: copied freely to measure without side effects.
#ifndef VELMORA_FONTINFO_H
#define VELMORA_FONTINFO_H

#include <SDL.h>

#include "AnimationInfo.h"  // rgb_t

class Font;

class Fontinfo {
public:
    // Style that text starts in, for every window (face slot bits).
    static int default_encoding;

    Fontinfo();

    // Per-window defaults; area, pitches, speed and the colours of window
    // and choices stay.
    void reset();
    // New page: the pen to the start of the area for the writing mode.
    void clear();

    // The face of the current style.
    Font* font() const;
    int size() const { return size_override ? size_override : font_size; }
    // Sets the current size on the current face and returns it.
    int doSize() const;

    void SetXY(float x = -1, int y = -1);
    float em_width() const;
    int line_space() const;
    float GlyphAdvance(unsigned short ch, unsigned short next = 0) const;
    // Applies the inline code at p; false when p starts none.
    bool processCode(const char* p);
    float StringAdvance(const char* s);

    void newLine();
    void setLineArea(int length);
    bool isNoRoomFor(float advance) const;
    bool isNoRoomForLines(int n) const;
    bool isLineEmpty() const;
    void advanceBy(float advance);

    SDL_Rect getFullArea(int ratio1, int ratio2) const;
    SDL_Rect calcUpdatedArea(float start_x, int start_y, int ratio1, int ratio2) const;
    // Grows rect over the shadow drawn at offset (shade[0], shade[1]).
    void addShadeArea(SDL_Rect& rect, const int* shade) const;

    float line_indent = 0;
    float pen_x = 0;
    int pen_y = 0;
    int font_size = 26;
    int size_override = 0;
    bool vertical_mode = false;
    bool right_to_left = false;
    rgb_t text_colour;
    rgb_t on_colour, off_colour, nofile_colour;
    int top_x = 0, top_y = 0, area_width = 0, area_height = 0;
    int pitch_x = 0, pitch_y = 0;
    int char_speed = -1;
    bool bold_flag = true;
    bool shadow_on = true;
    bool window_transparent = true;
    bool backslash_breaks = false;
    rgb_t window_colour;
    int font_style = 0;
};

#endif
