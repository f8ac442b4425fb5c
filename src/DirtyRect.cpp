/*
 * Collects changed rectangles: add cuts each off at the left and top edges, grows the overall box,
 * then widens one stored rectangle or stores a new one. The running area must change with each
 * replacement or push to stay the sum of the stored areas, until fill sets it to the whole screen.
 */
#include "DirtyRect.h"

static int64_t areaOf(const SDL_Rect& r) { return int64_t(r.w) * int64_t(r.h); }

SDL_Rect DirtyRect::calcBoundingBox(SDL_Rect r, const SDL_Rect& box)
{
    if (box.w <= 0 || box.h <= 0) return r;
    if (r.w <= 0 || r.h <= 0) return box;
    // In 64 bits: the far edges of large rectangles must not overflow.
    const int64_t x1 = r.x < box.x ? r.x : box.x;
    const int64_t y1 = r.y < box.y ? r.y : box.y;
    const int64_t rx2 = int64_t(r.x) + r.w, bx2 = int64_t(box.x) + box.w;
    const int64_t ry2 = int64_t(r.y) + r.h, by2 = int64_t(box.y) + box.h;
    const int64_t x2 = rx2 > bx2 ? rx2 : bx2;
    const int64_t y2 = ry2 > by2 ? ry2 : by2;
    const int64_t w = x2 - x1, h = y2 - y1;
    SDL_Rect u;
    u.x = int(x1);
    u.y = int(y1);
    u.w = int(w > INT32_MAX ? INT32_MAX : w);
    u.h = int(h > INT32_MAX ? INT32_MAX : h);
    return u;
}

void DirtyRect::add(SDL_Rect r)
{
    if (r.w <= 0 || r.h <= 0) return;
    if (r.x < 0) {
        if (r.w < -int64_t(r.x)) return;
        r.w += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        if (r.h < -int64_t(r.y)) return;
        r.h += r.y;
        r.y = 0;
    }
    if (r.w == 0 || r.h == 0) return;

    bounding_box = calcBoundingBox(r, bounding_box);

    size_t best = 0;
    int64_t best_area = -1;
    for (size_t i = 0; i < rects.size(); i++) {
        const int64_t u = areaOf(calcBoundingBox(r, rects[i]));
        if (best_area < 0 || u < best_area) {
            best = i;
            best_area = u;
        }
    }
    // Two 10 x 10 rectangles side by side have a union of 200, not below 100 + 100, so both stay;
    // overlapping by half, the union is 150 and they merge. best_area is still -1 for an empty
    // list, where rects[best] must not be read.
    if (best_area >= 0 && (best_area < areaOf(rects[best]) + areaOf(r) || rects.size() >= size_t(max_rects))) {
        area -= areaOf(rects[best]);
        rects[best] = calcBoundingBox(r, rects[best]);
        area += best_area;
        return;
    }
    rects.push_back(r);
    area += areaOf(r);
}

void DirtyRect::clear()
{
    area = 0;
    rects.clear();
    bounding_box = SDL_Rect{0, 0, 0, 0};
}

void DirtyRect::fill(int w, int h)
{
    area = int64_t(w) * int64_t(h);
    bounding_box = SDL_Rect{0, 0, w, h};
}
