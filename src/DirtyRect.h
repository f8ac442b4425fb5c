// The screen rectangles that must be recomposed before the next upload.
#ifndef VELMORA_DIRTYRECT_H
#define VELMORA_DIRTYRECT_H

#include <SDL.h>

#include <cstdint>
#include <vector>

class DirtyRect {
public:
    DirtyRect() { rects.reserve(10); }

    // Merges r into the stored rectangle whose union with it grows least,
    // when that union is smaller than the two areas together or the list is
    // full; else stores it.
    void add(SDL_Rect r);
    // A page of text drawn without a flush adds a rectangle per word; a
    // bounded list keeps each addition, and so the page, linear.
    static constexpr int max_rects = 64;
    void clear();
    // The whole screen: the bounding box and area of w x h; stored rectangles stay.
    void fill(int w, int h);
    // The union box of r and box (either alone when the other is empty).
    static SDL_Rect calcBoundingBox(SDL_Rect r, const SDL_Rect& box);

    int count() const { return int(rects.size()); }
    const SDL_Rect& rect(int i) const { return rects[size_t(i)]; }

    // Sum of the stored areas (overlaps count once per rectangle); 64-bit so
    // that large rectangles cannot overflow it.
    int64_t area = 0;
    SDL_Rect bounding_box = {0, 0, 0, 0};

private:
    std::vector<SDL_Rect> rects;
};

#endif
