#include "SubtitleDefs.h"

#include <algorithm>

// At one time a line's end goes before the next line's start, so that lines
// of one style back to back do not clear each other.
static bool sublessthan(const Subtitle& a, const Subtitle& b)
{
    return a.time < b.time || (a.time == b.time && a.text.empty() && !b.text.empty());
}

void SubtitleDefs::add(int style, float time, const CBString& text)
{
    Subtitle s;
    s.style_no = style;
    s.time = time;
    s.text = text;
    subtitles.push_back(s);
    sorted = false;
}

void SubtitleDefs::define(int style, rgb_t colour, int y, int alpha)
{
    if (style < 0 || style > max_style) return;
    if (size_t(style) >= defs.size()) defs.resize(size_t(style) + 1);
    defs[size_t(style)].colour = colour;
    defs[size_t(style)].y = y;
    defs[size_t(style)].alpha = alpha;
}

void SubtitleDefs::sort()
{
    std::stable_sort(subtitles.begin(), subtitles.end(), sublessthan);
    sorted = true;
}

float SubtitleDefs::next()
{
    if (!sorted) sort();
    return subtitles.empty() ? -1 : subtitles.front().time;
}

Subtitle SubtitleDefs::pop()
{
    if (!sorted) sort();
    Subtitle s;
    if (subtitles.empty()) return s;
    s = subtitles.front();
    subtitles.pop_front();
    return s;
}

SubAndTexture::~SubAndTexture()
{
    if (texture) SDL_DestroyTexture(texture);
    delete anim;
}
