// Timed subtitles of a movie: the styles of a subtitle file and its entries,
// taken in time order while the movie plays.
#ifndef VELMORA_SUBTITLEDEFS_H
#define VELMORA_SUBTITLEDEFS_H

#include <SDL.h>

#include <deque>
#include <vector>

#include "AnimationInfo.h"
#include "CBString.h"

struct Subtitle {
    int style_no = 0;
    float time = 0;  // seconds from the start of the movie
    CBString text;   // empty: the style's line is cleared
};

class SubtitleDefs {
public:
    struct Def {
        rgb_t colour;
        int y = 0;  // screen pixels
        int alpha = 0;
    };
    // Style numbers above this are refused: the styles are a table.
    static const int max_style = 255;

    void add(int style, float time, const CBString& text);
    void define(int style, rgb_t colour, int y, int alpha);
    void sort();
    // Time of the earliest entry left, or -1 when none is.
    float next();
    Subtitle pop();
    size_t numdefs() const { return defs.size(); }
    bool empty() const { return subtitles.empty(); }

    std::vector<Def> defs;
    std::deque<Subtitle> subtitles;
    bool sorted = true;
};

// One subtitle style's picture on screen while a movie plays.
struct SubAndTexture {
    AnimationInfo* anim = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Rect rect = {0, 0, 0, 0};  // the layer's rectangle, within the texture
    ~SubAndTexture();
};

#endif
