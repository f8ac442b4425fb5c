// Pixel routines of layers: blending a cell onto a surface (straight and
// through the transform), compositing glyphs, and the byte-row filters.
// Hot loops are written branch-free over whole rows so that they vectorise.
#include <algorithm>
#include <cstring>

#include "AnimationInfo.h"

// The row loops are built for AVX2 as well where the processor has it.
#if defined(__x86_64__)
#define PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define PIXEL_LOOP
#endif

static inline Uint32* rowOf(SDL_Surface* s, int y)
{
    // Pitch counts bytes, so the row offset is added to a byte pointer before the cast to pixels.
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

// ((255 - e) * d + e * s) >> 8 on the three colour channels; alpha byte 0.
static inline Uint32 mixPixel(Uint32 d, Uint32 s, Uint32 e)
{
    // e must be 0 ... 255, or ie wraps around. Red and blue share one multiplication: a weighted
    // sum is at most 255 * 255 = 65025, which fits 16 bits, so blue can't carry into red. With d
    // 0, s 200 and e 128 a channel becomes 25600 >> 8 = 100. At e 255 a source of 255 comes out as
    // 254, so an exact copy has to take s itself.
    const Uint32 ie = 255 - e;
    const Uint32 rb = ((ie * (d & 0x00ff00ff) + e * (s & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    const Uint32 g = ((ie * (d & 0x0000ff00) + e * (s & 0x0000ff00)) >> 8) & 0x0000ff00;
    return rb | g;
}

PIXEL_LOOP static void blendRow(Uint32* dst, const Uint32* src, int opacity, int n)
{
    if (opacity >= 256) {
        for (int i = 0; i < n; i++) {
            const Uint32 s = src[i], d = dst[i], a = s >> 24;
            // The mix is worked out even where it isn't used, which keeps the loop free of
            // branches. Alpha 255 and 0 pick s or d whole, since the shift by 8 would lose a
            // level.
            const Uint32 mixed = mixPixel(d, s, a);
            dst[i] = a == 255 ? s : a == 0 ? d : mixed;
        }
    } else {
        const Uint32 op = Uint32(std::max(opacity, 0));
        for (int i = 0; i < n; i++) {
            const Uint32 s = src[i], d = dst[i], a = s >> 24;
            const Uint32 mixed = mixPixel(d, s, (op * a) >> 8);
            dst[i] = a == 0 ? d : mixed;
        }
    }
}

void AnimationInfo::imageFilterBlend(Uint32* dst, const Uint32* src, int opacity, int n)
{
    blendRow(dst, src, opacity, n);
}

void AnimationInfo::imageFilterAddTo(unsigned char* dst, const unsigned char* src, int n)
{
    for (int i = 0; i < n; i++) {
        // n counts bytes, not pixels, so whole pixels passed in have their alpha added too. The
        // int sum is capped: 200 + 100 stores 255.
        const int v = dst[i] + src[i];
        dst[i] = (unsigned char)(v > 255 ? 255 : v);
    }
}

void AnimationInfo::imageFilterSubFrom(unsigned char* dst, const unsigned char* src, int n)
{
    for (int i = 0; i < n; i++) {
        const int v = dst[i] - src[i];
        dst[i] = (unsigned char)(v < 0 ? 0 : v);
    }
}

void AnimationInfo::imageFilterMean(const unsigned char* a, const unsigned char* b, unsigned char* out, int n)
{
    for (int i = 0; i < n; i++) out[i] = (unsigned char)((a[i] + b[i]) >> 1);
}

PIXEL_LOOP static void crossfadeRow(Uint32* dst, const Uint32* from, const Uint32* to, Uint32 e, int n)
{
    for (int i = 0; i < n; i++) dst[i] = mixPixel(from[i], to[i], e);
}

void AnimationInfo::imageFilterCrossfade(Uint32* dst, const Uint32* from, const Uint32* to, Uint32 e, int n)
{
    crossfadeRow(dst, from, to, e, n);
}

PIXEL_LOOP static void maskFadeRow(Uint32* dst, const Uint32* from, const Uint32* to, const Uint32* mask,
                                   unsigned value, bool soft, int n)
{
    const int v = int(value);
    for (int i = 0; i < n; i++) {
        // Signed arithmetic lets a mask byte above value give a negative d, which means weight 0.
        // With value 300 and mask 100, d is 200: the soft fade weighs to by 200, the hard one by
        // 255. A soft fade needs value 510 before a mask byte of 255 reaches full weight.
        const int d = v - int(mask[i] & 0xff);
        const Uint32 e = d <= 0 ? 0 : !soft || d >= 255 ? 255 : Uint32(d);
        dst[i] = mixPixel(from[i], to[i], e);
    }
}

void AnimationInfo::imageFilterMaskFade(Uint32* dst, const Uint32* from, const Uint32* to, const Uint32* mask,
                                        unsigned value, bool soft, int n)
{
    maskFadeRow(dst, from, to, mask, value, soft, n);
}

// Adds or subtracts (s * e) >> 8 per colour channel with saturation; alpha 0.
static inline Uint32 addPixel(Uint32 d, Uint32 s, Uint32 e, bool subtract)
{
    Uint32 out = 0;
    // Stopping before bit 24 leaves alpha 0. With d 200, s 100 and e 128 the source counts 50: 250
    // when added, 150 when subtracted.
    for (int shift = 0; shift < 24; shift += 8) {
        const int dc = int((d >> shift) & 0xff), sc = int((((s >> shift) & 0xff) * e) >> 8);
        int v = subtract ? dc - sc : dc + sc;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= Uint32(v) << shift;
    }
    return out;
}

// The part of the cell the image really holds: columns from its first
// column, never past the image's right edge or bottom.
static void cellExtent(const AnimationInfo& layer, int first_col, int* w, int* h)
{
    *w = std::max(0, std::min(layer.draw_rect.w, layer.image->w - first_col));
    *h = std::max(0, std::min(layer.draw_rect.h, layer.image->h));
}

// False means that nothing of clip lies on dst, and the callers then draw nothing.
static bool clipToSurface(const SDL_Rect& clip, const SDL_Surface* dst, SDL_Rect* out)
{
    *out = clip;
    const SDL_Rect whole = {0, 0, dst->w, dst->h};
    return AnimationInfo::doClipping(out, &whole) == 0;
}

void AnimationInfo::blendOnSurface(SDL_Surface* dst, int x, int y, const SDL_Rect& clip, int opacity)
{
    if (!image || !dst || cell_count <= 0 || dst->format->BytesPerPixel != 4 || opacity <= 0) return;
    if (opacity > 256) opacity = 256;
    // Multiplying before dividing spreads uneven widths: 101 columns in 3 cells put cell 2 at 202
    // / 3 = 67, where 33 * 2 would give 66.
    const int first = int(int64_t(image->w) * cell_index / cell_count);
    int cell_w, cell_h;
    cellExtent(*this, first, &cell_w, &cell_h);
    SDL_Rect area = {x, y, cell_w, cell_h}, limit, off;
    if (!clipToSurface(clip, dst, &limit)) return;
    // off takes what was cut from the cell's left and top, so that reading the image starts where
    // the visible part starts.
    if (doClipping(&area, &limit, &off) != 0) return;

    // From here to the matching decrement the surfaces are locked and the count is raised; an
    // early return in between would leave both that way.
    use_count++;
    SDL_LockSurface(dst);
    SDL_LockSurface(image);
    const bool straight = transparency_mode == opaque && opacity == 256;
    for (int j = 0; j < area.h; j++) {
        Uint32* d = rowOf(dst, area.y + j) + area.x;
        Uint32* s = rowOf(image, off.y + j) + first + off.x;
        const int n = area.w;
        if (blend_kind == blend_add || blend_kind == blend_subtract) {
            const bool sub = blend_kind == blend_subtract;
            if (straight) {
                if (sub) imageFilterSubFrom(reinterpret_cast<unsigned char*>(d), reinterpret_cast<unsigned char*>(s), n * 4);
                else imageFilterAddTo(reinterpret_cast<unsigned char*>(d), reinterpret_cast<unsigned char*>(s), n * 4);
            } else {
                for (int i = 0; i < n; i++) d[i] = addPixel(d[i], s[i], (Uint32(opacity) * (s[i] >> 24)) >> 8, sub);
            }
        } else if (straight) {
            // The copied pixels of an opaque layer become opaque in its own image too.
            for (int i = 0; i < n; i++) {
                s[i] |= amask;
                d[i] = s[i];
            }
        } else {
            imageFilterBlend(d, s, opacity, n);
        }
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(dst);
    use_count--;
}

// Walks the destination, not the source, so enlarging leaves no holes: each row of
// transform_bounds is narrowed to the span between the corners, and its pixels are traced back
// into the cell through inverse_transform. Those three are only read here, so they must already be
// worked out for this cx, cy.
void AnimationInfo::blendOnSurface2(SDL_Surface* dst, int cx, int cy, const SDL_Rect& clip, int opacity)
{
    if (!image || !dst || cell_count <= 0 || dst->format->BytesPerPixel != 4 || opacity <= 0) return;
    if (scale_x_percent == 0 || scale_y_percent == 0) return;
    if (opacity > 256) opacity = 256;
    SDL_Rect area = transform_bounds, limit;
    if (!clipToSurface(clip, dst, &limit)) return;
    if (doClipping(&area, &limit) != 0) return;
    const int first = int(int64_t(image->w) * cell_index / cell_count);
    int cell_w, cell_h;
    cellExtent(*this, first, &cell_w, &cell_h);
    if (cell_w <= 0 || cell_h <= 0) return;
    const int64_t half_w = draw_rect.w / 2, half_h = draw_rect.h / 2;
    const int64_t i00 = inverse_transform[0], i01 = inverse_transform[1];
    const int64_t i10 = inverse_transform[2], i11 = inverse_transform[3];

    use_count++;
    SDL_LockSurface(dst);
    SDL_LockSurface(image);
    const bool straight = transparency_mode == opaque && opacity == 256;
    for (int y = area.y; y < area.y + area.h; y++) {
        int64_t left = area.x, right = int64_t(area.x) + area.w - 1;
        for (int k = 0; k < 4; k++) {
            const int64_t x0 = corners[k][0], y0 = corners[k][1];
            const int64_t x1 = corners[(k + 1) % 4][0], y1 = corners[(k + 1) % 4][1];
            // Edges running down the screen bound the row on the left, edges running up on the
            // right, so the corners of an unrotated layer must go top left, bottom left, bottom
            // right, top right. A level edge gives no bound and would divide by zero. Edges that
            // don't reach row y may stay in: the extended side of a convex shape doesn't cut into
            // it.
            if (y0 == y1) continue;
            const int64_t ex = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
            if (y1 > y0) left = std::max(left, ex);
            else right = std::min(right, ex);
        }
        Uint32* d = rowOf(dst, y);
        const int64_t dy = int64_t(y) - cy;
        for (int64_t x = left; x <= right; x++) {
            const int64_t dx = x - cx;
            // The matrix is in thousandths: at double size i00 is 500, so 10 columns right of cx
            // reads 5 columns right of the cell's middle.
            const int64_t sx = i01 * dy / 1000 + half_w + i00 * dx / 1000;
            const int64_t sy = i11 * dy / 1000 + half_h + i10 * dx / 1000;
            // Rounding at the borders can land outside the cell, and a column past cell_w could
            // belong to the neighbouring cell.
            if (sx < 0 || sy < 0 || sx >= cell_w || sy >= cell_h) continue;
            Uint32& s = rowOf(image, int(sy))[first + sx];
            Uint32& p = d[x];
            const Uint32 a = s >> 24;
            if (blend_kind == blend_add || blend_kind == blend_subtract) {
                const bool sub = blend_kind == blend_subtract;
                unsigned char* pb = reinterpret_cast<unsigned char*>(&p);
                const unsigned char* sb = reinterpret_cast<const unsigned char*>(&s);
                if (straight && sub) imageFilterSubFrom(pb, sb, 4);
                else if (straight) imageFilterAddTo(pb, sb, 4);
                else p = addPixel(p, s, (Uint32(opacity) * a) >> 8, sub);
            } else if (straight) {
                s |= amask;
                p = s;
            } else if (a == 255 && opacity == 256) {
                p = s;
            } else if (a != 0) {
                p = mixPixel(p, s, (Uint32(opacity) * a) >> 8);
            }
        }
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(dst);
    use_count--;
}

void AnimationInfo::blendText(SDL_Surface* glyph, int x, int y, const rgb_t& colour, const SDL_Rect* clip, bool rotate)
{
    if (!image || !glyph || glyph->format->BytesPerPixel != 1) return;
    const int out_w = rotate ? glyph->h : glyph->w, out_h = rotate ? glyph->w : glyph->h;
    const int first = cell_count > 0 ? int(int64_t(image->w) * cell_index / cell_count) : 0;
    SDL_Rect area = {x, y, out_w, out_h}, off = {0, 0, out_w, out_h};
    if (clip) {
        SDL_Rect part;
        if (doClipping(&area, clip, &part) != 0) return;
        off = part;
    }
    // Then to the image, in image columns.
    area.x += first;
    const SDL_Rect whole = {0, 0, image->w, image->h};
    SDL_Rect part;
    if (doClipping(&area, &whole, &part) != 0) return;
    // The second clipping measures from what the first one left, so the offsets add up: 3 columns
    // cut by clip and 2 by the image start at glyph column 5.
    off.x += part.x, off.y += part.y;

    const Uint32 col_rb = (Uint32(colour.r) << 16) | colour.b, col_g = Uint32(colour.g) << 8;
    SDL_LockSurface(glyph);
    SDL_LockSurface(image);
    const unsigned char* gp = static_cast<const unsigned char*>(glyph->pixels);
    for (int j = 0; j < area.h; j++) {
        Uint32* d = rowOf(image, area.y + j) + area.x;
        const int oy = off.y + j;
        for (int i = 0; i < area.w; i++) {
            const int ox = off.x + i;
            // Rotation is a quarter turn clockwise: output column 0 reads the glyph's bottom row,
            // output row 0 its left column.
            const Uint32 g = rotate ? gp[size_t(glyph->h - 1 - ox) * glyph->pitch + oy] : gp[size_t(oy) * glyph->pitch + ox];
            if (g == 0) continue;
            const Uint32 p = d[i], a = p >> 24;
            // na is the joint alpha and at least 1, so the divisions below are defined. As the
            // layer isn't premultiplied, the sums weighted by e and g are divided by na again; e +
            // g can't exceed na, so the quotients need no clamp. White with g 128 on opaque black
            // gives na 255, e 126 and channels of 255 * 128 / 255 = 128.
            const Uint32 na = 255 - (((255 - a) * (255 - g)) >> 8);
            const Uint32 e = (a * (255 - g)) >> 8;
            const Uint32 rb = (p & 0x00ff00ff) * e + col_rb * g;
            const Uint32 gg = ((p & 0x0000ff00) >> 8) * e + (col_g >> 8) * g;
            const Uint32 r = (rb >> 16) / na, b = (rb & 0xffff) / na, gr = gg / na;
            d[i] = (na << 24) | (r << 16) | (gr << 8) | b;
        }
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(glyph);
}
