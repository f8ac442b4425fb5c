// Layer record: life cycle, image management, cell stepping, the transform
// matrix and the conversion of decoded pictures into layer images.
#include "AnimationInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resize.h"
#include "sdl_memory.h"

unsigned int AnimationInfo::cpufuncs = 0;

// Scratch space of resizeSurface, shared by every layer (main thread only).
static unsigned char* resize_buffer = nullptr;
// Bytes held by resize_buffer. The two change together: resizeSurface grows them and
// resetResizeBuffer brings them back to 16.
static size_t resize_buffer_size = 0;

// Transformed coordinates far off any screen are kept within this range so
// that sums and differences of them cannot overflow.
static const int64_t coord_limit = int64_t(1) << 29;

// Takes 64 bits so that the value is still exact when it is limited. Two results differ by at most
// 2^30, which fits an int.
static int clampCoord(int64_t v)
{
    return int(std::min(std::max(v, -coord_limit), coord_limit));
}

// The pitch is in bytes, so the row is found on a byte pointer and cast afterwards. The surface
// must have 4-byte pixels.
static Uint32* pixelRow(SDL_Surface* s, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

// reset() reads use_count and image before anything here sets them, so both must already have
// their starting values when this body runs.
AnimationInfo::AnimationInfo()
{
    reset();
}

AnimationInfo::~AnimationInfo()
{
    reset();
}

// Waits for users of the layer to finish, then drops the image and restores defaults. It is not a
// full wipe: transparency_mode, cycle_kind and cell_durations, among others, keep their old
// values.
void AnimationInfo::reset()
{
    if (use_count > 0) {
        fprintf(stderr, "Resetting an AnimationInfo that's still in use! Don't worry, I noticed in time.\n");
        int polls = 0;
        // Sleeps about 1 ms per poll, so after roughly two seconds the count is forced to zero and
        // the reset goes ahead anyway. The image must not be freed before this loop ends.
        while (use_count > 0) {
            if (++polls > 2000) {
                fprintf(stderr, "AnimationInfo is deadlocked, expect trouble\n");
                use_count = 0;
                break;
            }
            SDL_Delay(1);
        }
    }
    remove();
    opacity = 256;
    draw_rect = {0, 0, 0, 0};
    unscaled_rect = {0, 0, 0, 0};
    absolute_position = true;
    visible_flag = false;
    when_flag = true;
    showing = false;
    blend_kind = blend_normal;
    when_mode = when_always;
    scale_x_percent = scale_y_percent = rotation_degrees = 0;
    glyph_width = glyph_height = glyph_pitch = -1;
    // The identity matrix in thousandths. The scales above are 0, not 100, so calcAffineMatrix
    // gives an all-zero matrix until they are set.
    transform[0] = 1000, transform[1] = 0, transform[2] = 0, transform[3] = 1000;
}

// Forgets what was parsed for the layer but leaves the image and tagged_name alone. With
// cell_count at 0, allocImage treats a new image as a single cell.
void AnimationInfo::removeTag()
{
    source_text = "";
    mask_name = "";
    cell_index = 0;
    cell_count = 0;
    time_left = 0;
    animated = false;
    fit_text_area = measure_by_drawing = process_text_tags = true;
    centre_on_x = false;
    cell_step = 1;
    fill_colour = rgb_t();
}

void AnimationInfo::remove()
{
    tagged_name = "";
    deleteImage();
    removeTag();
}

void AnimationInfo::deleteImage()
{
    // A shared image is reference counted: this drops our reference only.
    if (image) SDL_FreeSurface(image);
    // Cleared so that a second call, for instance from reset() in the destructor, does not release
    // the reference twice.
    image = nullptr;
}

// Copies field by field, so a field added to the class has to be added here or copies will lack
// it. image and image_borrowed are left to borrow and deepcopy, which differ just there.
void AnimationInfo::copyFields(const AnimationInfo& src)
{
    transparency_mode = src.transparency_mode;
    colour_key = src.colour_key;
    palette_index = src.palette_index;
    fill_colour = src.fill_colour;
    unscaled_rect = src.unscaled_rect;
    draw_rect = src.draw_rect;
    cell_count = src.cell_count;
    cell_index = src.cell_index;
    cell_step = src.cell_step;
    cell_durations = src.cell_durations;
    cell_colours = src.cell_colours;
    cycle_kind = src.cycle_kind;
    animated = src.animated;
    fit_text_area = src.fit_text_area;
    measure_by_drawing = src.measure_by_drawing;
    process_text_tags = src.process_text_tags;
    centre_on_x = src.centre_on_x;
    native_resolution = src.native_resolution;
    source_text = src.source_text;
    mask_name = src.mask_name;
    absolute_position = src.absolute_position;
    use_transform = src.use_transform;
    opacity = src.opacity;
    tagged_name = src.tagged_name;
    visible_flag = src.visible_flag;
    when_flag = src.when_flag;
    showing = src.showing;
    when_mode = src.when_mode;
    scale_x_percent = src.scale_x_percent;
    scale_y_percent = src.scale_y_percent;
    rotation_degrees = src.rotation_degrees;
    memcpy(transform, src.transform, sizeof transform);
    memcpy(inverse_transform, src.inverse_transform, sizeof inverse_transform);
    memcpy(corners, src.corners, sizeof corners);
    transform_bounds = src.transform_bounds;
    blend_kind = src.blend_kind;
    glyph_width = src.glyph_width;
    glyph_height = src.glyph_height;
    glyph_pitch = src.glyph_pitch;
    time_left = src.time_left;
    gauge_value = src.gauge_value;
    gauge_max = src.gauge_max;
    gauge_width = src.gauge_width;
    // Whoever is using the source is not using the copy, so the count starts afresh.
    use_count = 0;
}

// Makes this layer share the pixels of src: drawing into the shared surface shows in both layers.
void AnimationInfo::borrow(const AnimationInfo& src)
{
    // Without this test reset() would release the image and clear the fields about to be copied.
    if (&src == this) return;
    reset();
    copyFields(src);
    image = src.image;
    // This reference is the one deleteImage later gives back through SDL_FreeSurface.
    if (image) image->refcount++;
    image_borrowed = true;
}

// Gives this layer pixels of its own, except when src itself borrows its image; then the copy
// shares that same surface.
void AnimationInfo::deepcopy(const AnimationInfo& src)
{
    if (&src == this) return;
    if (src.image_borrowed) {
        borrow(src);
        return;
    }
    reset();
    copyFields(src);
    image_borrowed = false;
    if (src.image) {
        // Comes after copyFields because allocImage divides the width by the copied cell_count to
        // set draw_rect.
        allocImage(src.image->w, src.image->h);
        copySurface(src.image, nullptr);
    }
}

namespace {

// Makes a 32-bit surface over memory from the given allocator, which must return zeroed memory
// that SDL_free can release. Returns null for a negative or too large size and when an allocation
// fails.
SDL_Surface* zeroedSurface(int w, int h, void* (*zeroed)(size_t))
{
    if (w < 0 || h < 0) return nullptr;
    const Uint32 r = AnimationInfo::rmask, g = AnimationInfo::gmask, b = AnimationInfo::bmask,
                 a = AnimationInfo::amask;
    // With no pixels to hold, SDL makes the surface itself and the allocator is never asked for
    // zero bytes.
    if (w == 0 || h == 0) return SDL_CreateRGBSurface(0, w, h, 32, r, g, b, a);
    // SDL clears a new surface's pixels, touching every page of it. Memory
    // from calloc is zero already, and a large block stays untouched (and
    // out of the resident set) until something is drawn there.
    if (w > INT_MAX / 4 || size_t(h) > SIZE_MAX / (size_t(w) * 4)) return nullptr;
    // The test above keeps the pitch, w * 4, within an int and this product within size_t.
    void* pixels = zeroed(size_t(w) * 4 * size_t(h));
    if (!pixels) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, r, g, b, a);
    if (!s) {
        // The surface was not created, so nothing else owns the block yet.
        SDL_free(pixels);
        return nullptr;
    }
    // The surface owns them: SDL_FreeSurface frees pixels it did not get as
    // preallocated, with SDL_free.
    s->flags &= ~Uint32(SDL_PREALLOC);
    return s;
}

// Gives SDL_calloc the one-argument form zeroedSurface expects.
void* callocBlock(size_t size) { return SDL_calloc(1, size); }

}  // namespace

SDL_Surface* AnimationInfo::allocSurface(int w, int h) { return zeroedSurface(w, h, callocBlock); }

// For images about to be written in full, as in setupImage, where leaving pages untouched gains
// nothing.
SDL_Surface* AnimationInfo::allocWholeSurface(int w, int h) { return zeroedSurface(w, h, sdlCallocWhole); }

// Keeps a surface that already has the right size, with its old pixels, so a caller that does not
// overwrite all of it must clear it. image is null afterwards if allocation failed. draw_rect gets
// the size of one cell: 300 wide with 3 cells gives 100.
void AnimationInfo::allocImage(int w, int h, bool drawn_whole)
{
    if (!image || image->w != w || image->h != h) {
        deleteImage();
        image = drawn_whole ? allocWholeSurface(w, h) : allocSurface(w, h);
        image_borrowed = false;
    }
    absolute_position = true;
    draw_rect.w = cell_count > 0 ? w / cell_count : w;
    draw_rect.h = h;
}

// Copies pixels unblended, alpha included, clipped to both surfaces. Without src_rect the whole
// source is taken; of dst_pos only x and y count.
void AnimationInfo::copySurface(SDL_Surface* src, const SDL_Rect* src_rect, const SDL_Rect* dst_pos)
{
    if (!image || !src || src->format->BytesPerPixel != 4) return;
    int sx = 0, sy = 0, w = src->w, h = src->h;
    if (src_rect) sx = src_rect->x, sy = src_rect->y, w = src_rect->w, h = src_rect->h;
    if (sx >= src->w || sy >= src->h) return;
    int dx = dst_pos ? dst_pos->x : 0, dy = dst_pos ? dst_pos->y : 0;
    // Cutting the source's left or top edge shifts the target by the same amount: sx -5, w 20, dx
    // 0 becomes sx 0, w 15, dx 5. This goes before the target clipping below, which in turn moves
    // sx and sy forward.
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    w = std::min({w, src->w - sx, image->w - dx});
    h = std::min({h, src->h - sy, image->h - dy});
    // The shifts above can push the start past the other surface, which shows up here as a zero or
    // negative size.
    if (w <= 0 || h <= 0) return;

    SDL_LockSurface(src);
    // src may be the layer's own image; it is then locked and unlocked just once.
    if (src != image) SDL_LockSurface(image);
    for (int i = 0; i < h; i++)
        memmove(pixelRow(image, dy + i) + dx, pixelRow(src, sy + i) + sx, size_t(w) * 4);
    if (src != image) SDL_UnlockSurface(image);
    SDL_UnlockSurface(src);
}

void AnimationInfo::fill(Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    if (!image) return;
    // Alpha in the top byte, then red, green and blue, the layout getPixelAlpha and setupImage
    // also work with.
    const Uint32 pixel = (Uint32(a) << 24) | (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    SDL_LockSurface(image);
    for (int y = 0; y < image->h; y++) {
        Uint32* row = pixelRow(image, y);
        // Rows that already hold the colour are left alone: clearing a mostly
        // clear layer then touches only the rows drawn on, and pages never
        // drawn on stay out of the resident set.
        int x = 0;
        while (x < image->w && row[x] == pixel) x++;
        // From the first differing pixel on, the rest of the row is written without comparing.
        for (; x < image->w; x++) row[x] = pixel;
    }
    SDL_UnlockSurface(image);
}

// Out-of-range cells go to the nearest end: with 4 cells, 9 becomes 3 and -1 becomes 0. With no
// cells the index is 0.
void AnimationInfo::setCell(int cell)
{
    if (cell < 0) cell = 0;
    else if (cell >= cell_count) cell = std::max(cell_count - 1, 0);
    cell_index = cell;
}

// Recomputes showing from its two conditions and returns true only if it flipped.
bool AnimationInfo::update_showing()
{
    const bool was = showing;
    showing = visible_flag && when_flag;
    return was != showing;
}

// Moves one step on and returns whether the cell changed. With 3 cells, cycle_wrap runs 0, 1, 2,
// 0; cycle_stop stays on 2 and reports no change; the back-and-forth case runs 0, 1, 2, 1, 0, 1.
bool AnimationInfo::proceedAnimation()
{
    bool changed = false;
    if (cycle_kind != cycle_still && cell_count >= 2) {
        cell_index += cell_step;
        changed = true;
    }
    // Stepping back from cell 0 goes to 1, since 0 was the cell just left.
    if (cell_index < 0) {
        cell_index = 1;
        cell_step = 1;
    }
    if (cell_index >= cell_count) {
        if (cycle_kind == cycle_stop) {
            cell_index = std::max(cell_count - 1, 0);
            changed = false;
        } else if (cycle_kind == cycle_wrap) {
            cell_index = 0;
        } else {
            // Likewise at the far end: the last cell was just left, so the turn goes to the one
            // before it. The max keeps the index at 0 when there are fewer than two cells.
            cell_index = std::max(cell_count - 2, 0);
            cell_step = -1;
        }
    }
    // The index is not negative by now, so the cast holds. A cell without a listed duration gets
    // 0.
    time_left = cell_index < int(cell_durations.size()) ? cell_durations[size_t(cell_index)] : 0;
    return changed;
}

// Multiplies before dividing, in 64 bits, so that rounding does not add up over cells: a 100-pixel
// image with 3 cells starts them at 0, 33 and 66.
int AnimationInfo::cellOffset() const
{
    if (!image || cell_count <= 0) return 0;
    return int(int64_t(image->w) * cell_index / cell_count);
}

// x counts from the left edge of the current cell. A point outside the image, or a layer without
// one, reads as fully transparent.
int AnimationInfo::getPixelAlpha(int x, int y) const
{
    if (!image) return 0;
    const int px = cellOffset() + x;
    if (x < 0 || y < 0 || px >= image->w || y >= image->h) return 0;
    return pixelRow(image, y)[px] >> 24;
}

// Scans row by row for a point that is opaque in all cells. Failing that, it returns the first
// point opaque in cell 0, or {0, 0} if there is none.
SDL_Point AnimationInfo::findOpaquePoint(const SDL_Rect* rect) const
{
    SDL_Point first = {0, 0};
    if (!image || cell_count <= 0) return first;
    const int cell_w = std::min(draw_rect.w, image->w / cell_count);
    int x0 = 0, y0 = 0, x1 = cell_w, y1 = image->h;
    if (rect) {
        x0 = std::max(rect->x, 0), y0 = std::max(rect->y, 0);
        x1 = std::min(rect->w, cell_w), y1 = std::min(rect->h, image->h);
    }
    bool found = false;
    for (int y = y0; y < y1; y++) {
        const Uint32* row = pixelRow(image, y);
        for (int x = x0; x < x1; x++) {
            // Alpha of 15 or less counts as transparent, here and for the other cells below.
            if ((row[x] >> 24) <= 15) continue;
            if (!found) first = {x, y}, found = true;
            bool all = true;
            // Cell starts are computed as in cellOffset, so the same x means the same place in the
            // cell.
            for (int c = 1; c < cell_count && all; c++)
                all = (row[int64_t(image->w) * c / cell_count + x] >> 24) > 15;
            if (all) return {x, y};
        }
    }
    return first;
}

// Cuts dst down to its overlap with clip. out receives where that part lies inside the old dst:
// {-10, 0, 50, 20} clipped to {0, 0, 640, 480} gives dst {0, 0, 40, 20} and out {10, 0, 40, 20}.
// Returns -1 without overlap; dst is then unchanged and only x and y of out are set.
int AnimationInfo::doClipping(SDL_Rect* dst, const SDL_Rect* clip, SDL_Rect* out)
{
    if (out) out->x = out->y = 0;
    if (!dst || !clip) return -1;
    // Right and bottom edges are taken in 64 bits, as x + w may not fit an int.
    const int64_t dx1 = int64_t(dst->x) + dst->w, dy1 = int64_t(dst->y) + dst->h;
    const int64_t cx1 = int64_t(clip->x) + clip->w, cy1 = int64_t(clip->y) + clip->h;
    if (dst->x >= cx1 || clip->x >= dx1 || dst->y >= cy1 || clip->y >= dy1) return -1;
    const int x = std::max(dst->x, clip->x), y = std::max(dst->y, clip->y);
    const int64_t w = std::min(dx1, cx1) - x, h = std::min(dy1, cy1) - y;
    // Catches an empty dst or clip lying inside the other, which passes the test above.
    if (w <= 0 || h <= 0) return -1;
    // Has to run before dst is overwritten, since the offsets are measured from its old corner.
    if (out) out->x = x - dst->x, out->y = y - dst->y, out->w = int(w), out->h = int(h);
    *dst = {x, y, int(w), int(h)};
    return 0;
}

// Works out the matrix, its inverse, the four corners and their bounding box from scale, rotation
// and draw_rect, so it must be called again when one of these changes. Matrix entries are in
// thousandths.
void AnimationInfo::calcAffineMatrix()
{
    int64_t c = 1000, s = 0;
    if (rotation_degrees != 0) {
        const double theta = rotation_degrees * M_PI / 180.0;
        // The angle is negated because y grows downwards on screen, so positive degrees turn
        // counterclockwise. At 90 degrees and 100 percent the matrix is {0, 1000, -1000, 0}.
        c = int64_t(cos(-theta) * 1000);
        s = int64_t(sin(-theta) * 1000);
    }
    const int64_t sx = scale_x_percent, sy = scale_y_percent;
    const int64_t m[4] = {c * sx / 100, -s * sy / 100, s * sx / 100, c * sy / 100};
    for (int i = 0; i < 4; i++) transform[i] = clampCoord(m[i]);

    // Here draw_rect.x and y are the centre of the layer, and corners lie half a size away from
    // it. Their order is top left, bottom left, bottom right, top right before rotation.
    const int64_t hw = draw_rect.w / 2, hh = draw_rect.h / 2;
    int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (int k = 0; k < 4; k++) {
        int64_t u = k < 2 ? -hw : hw;
        int64_t v = (k == 0 || k == 3) ? -hh : hh;
        // A negative scale mirrors the matrix; flipping the corner as well cancels that, so
        // corners keep their order on screen.
        if (sx < 0) u = -u;
        if (sy < 0) v = -v;
        corners[k][0] = clampCoord((u * transform[0] + v * transform[1]) / 1000 + draw_rect.x);
        corners[k][1] = clampCoord((u * transform[2] + v * transform[3]) / 1000 + draw_rect.y);
        if (k == 0 || corners[k][0] < min_x) min_x = corners[k][0];
        if (k == 0 || corners[k][0] > max_x) max_x = corners[k][0];
        if (k == 0 || corners[k][1] < min_y) min_y = corners[k][1];
        if (k == 0 || corners[k][1] > max_y) max_y = corners[k][1];
    }
    // The extremes are inclusive, hence the + 1: a 100x50 layer centred on 200,100 at 100 percent
    // spans 150 to 250 and is 101 wide.
    transform_bounds = {int(min_x), int(min_y), int(max_x - min_x + 1), int(max_y - min_y + 1)};

    // The determinant comes from the two scales alone, as rotation does not change it. With scales
    // 200 and 100, r is 20000 and inverse_transform[0] is 1000 * 10000 / 20000 = 500. At a zero
    // scale there is no inverse, and the previous one is kept.
    const int64_t r = sx * sy;
    if (r != 0) {
        inverse_transform[0] = clampCoord(int64_t(transform[3]) * 10000 / r);
        inverse_transform[1] = clampCoord(int64_t(transform[1]) * -10000 / r);
        inverse_transform[2] = clampCoord(int64_t(transform[2]) * -10000 / r);
        inverse_transform[3] = clampCoord(int64_t(transform[0]) * 10000 / r);
    }
}

// Builds the layer image from a decoded picture: converts it, derives alpha according to
// transparency_mode, then scales by ratio_num / ratio_den. cell_count must be set beforehand.
// picture and mask still belong to the caller; only the converted copies are freed here. A null
// picture changes nothing, while a later failure leaves the layer without an image.
void AnimationInfo::setupImage(SDL_Surface* picture, SDL_Surface* mask, bool has_alpha, int ratio_num, int ratio_den)
{
    if (!picture) return;
    // A copy also when the picture is our own image, which may be replaced.
    SDL_Surface* converted = nullptr;
    if (picture->format->format != SDL_PIXELFORMAT_ARGB8888 || picture == image) {
        converted = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!converted) {
            deleteImage();
            return;
        }
        picture = converted;
    }
    SDL_Surface* mask_conv = nullptr;
    // If this conversion fails, mask becomes null and the picture is handled as having none.
    if (mask && (mask->format->format != SDL_PIXELFORMAT_ARGB8888 || mask == image)) {
        mask_conv = SDL_ConvertSurfaceFormat(mask, SDL_PIXELFORMAT_ARGB8888, 0);
        mask = mask_conv;
    }
    // An empty mask would make the modulo operations below divide by zero.
    if (mask && (mask->w <= 0 || mask->h <= 0)) mask = nullptr;

    // In this mode the left half of a source cell is colour and the right half its transparency,
    // so the result is half as wide: 400 pixels in 2 cells become 2 cells of 100. A picture with
    // alpha of its own is not split.
    const bool halves = transparency_mode == alpha_half && !has_alpha;
    int cell_w = cell_count > 0 ? picture->w / cell_count : 0;
    if (halves) cell_w /= 2;
    const int w = cell_w * std::max(cell_count, 0), h = picture->h;
    // Also stops a cell_count of zero, by which the code below divides.
    if (cell_w <= 0 || h <= 0) {
        fprintf(stderr, " *** image '%s' (%dx%d) cannot hold %d cells ***\n", source_text.c_str(), picture->w,
                picture->h, cell_count);
        deleteImage();
        if (converted) SDL_FreeSurface(converted);
        if (mask_conv) SDL_FreeSurface(mask_conv);
        return;
    }
    // Passes true because the loop below writes all pixels of the image.
    allocImage(w, h, true);
    // Remains the size before scaling; the resize at the end changes draw_rect only.
    unscaled_rect.w = w;
    unscaled_rect.h = h;
    if (!image) {
        if (converted) SDL_FreeSurface(converted);
        if (mask_conv) SDL_FreeSurface(mask_conv);
        return;
    }

    SDL_LockSurface(picture);
    if (mask) SDL_LockSurface(mask);
    SDL_LockSurface(image);
    const int src_cell_w = picture->w / cell_count;
    // Key colours come from the corners of the first row and are compared without alpha.
    const Uint32 key_tl = pixelRow(picture, 0)[0] & 0xffffff;
    const Uint32 key_tr = pixelRow(picture, 0)[picture->w - 1] & 0xffffff;
    const Uint32 key_given = (Uint32(colour_key.r) << 16) | (Uint32(colour_key.g) << 8) | colour_key.b;
    for (int y = 0; y < h; y++) {
        const Uint32* src = pixelRow(picture, y);
        Uint32* dst = pixelRow(image, y);
        if (halves) {
            for (int c = 0; c < cell_count; c++) {
                const Uint32* s = src + size_t(c) * src_cell_w;
                Uint32* d = dst + size_t(c) * cell_w;
                // The low byte of the right half is inverted: white, 255, gives alpha 0 and black
                // gives 255.
                for (int x = 0; x < cell_w; x++)
                    d[x] = (s[x] & 0xffffff) | (Uint32(255 - (s[x + cell_w] & 0xff)) << 24);
            }
        } else if (transparency_mode == mask_image) {
            // This mode without a mask yields an opaque image.
            if (!mask) {
                for (int x = 0; x < w; x++) dst[x] = src[x] | amask;
                continue;
            }
            const Uint32* m = pixelRow(mask, y % mask->h);
            // The mask restarts at its column 0 in each cell and repeats if smaller, so a mask one
            // cell wide serves them all.
            for (int c = 0; c < cell_count; c++) {
                const Uint32* s = src + size_t(c) * cell_w;
                Uint32* d = dst + size_t(c) * cell_w;
                for (int x = 0; x < cell_w; x++) {
                    const Uint32 inv = 255 - (m[x % mask->w] & 0xff);
                    // The picture's own alpha is scaled by the mask. The shift divides by 256, so
                    // 255 with a black mask gives 65025 >> 8 = 254.
                    const Uint32 a = has_alpha ? ((s[x] >> 24) * inv) >> 8 : inv;
                    d[x] = (s[x] & 0xffffff) | (a << 24);
                }
            }
        } else if (has_alpha || transparency_mode == text) {
            memcpy(dst, src, size_t(w) * 4);
        } else if (transparency_mode == key_top_left || transparency_mode == key_colour ||
                   transparency_mode == key_top_right) {
            const Uint32 key = transparency_mode == key_top_left ? key_tl
                             : transparency_mode == key_colour ? key_given
                                                               : key_tr;
            for (int x = 0; x < w; x++) {
                const Uint32 p = src[x] & 0xffffff;
                dst[x] = p == key ? 0x00888888 : p | amask;
            }
        } else {
            for (int x = 0; x < w; x++) dst[x] = src[x] | amask;
        }
    }
    SDL_UnlockSurface(image);
    if (mask) SDL_UnlockSurface(mask);
    SDL_UnlockSurface(picture);
    if (converted) SDL_FreeSurface(converted);
    if (mask_conv) SDL_FreeSurface(mask_conv);

    if (ratio_num == ratio_den || ratio_den == 0) return;
    int64_t num = ratio_num;
    // Scales one cell and multiplies, so the width stays divisible by cell_count: 3 cells of 33 at
    // 1/2 become 3 of 16, 48 in all, not 49.
    int64_t new_cell_w = num * cell_w / ratio_den;
    int64_t new_w = int64_t(cell_count) * std::max<int64_t>(new_cell_w, 1);
    int64_t new_h = std::max<int64_t>(num * h / ratio_den, 1);
    if (new_w >= 16384) {
        fprintf(stderr, " *** image '%s' is too wide to resize to (%lld,%lld); ", source_text.c_str(),
                (long long)new_w, (long long)new_h);
        // Picks the largest whole numerator that keeps the width within 16384, and the height
        // follows the same ratio. At 200/100 a single cell 10000 wide gets 163, so 16300 pixels.
        num = int64_t(ratio_den) * 16384 / w;
        new_cell_w = num * cell_w / ratio_den;
        new_w = int64_t(cell_count) * std::max<int64_t>(new_cell_w, 1);
        new_h = std::max<int64_t>(num * h / ratio_den, 1);
        fprintf(stderr, "resizing to (%lld,%lld) instead *** \n", (long long)new_w, (long long)new_h);
    }
    if (new_h > INT_MAX / 4) {
        deleteImage();
        return;
    }
    SDL_Surface* scaled = allocSurface(int(new_w), int(new_h));
    if (!scaled) {
        deleteImage();
        return;
    }
    // Scaling comes after the alpha step, so key colours were matched against unscaled pixels.
    const bool scaled_ok = resizeSurface(image, scaled, cell_count);
    // Dropped on failure too, so no image of the wrong size is left behind.
    deleteImage();
    if (!scaled_ok) {
        SDL_FreeSurface(scaled);
        return;
    }
    image = scaled;
    image_borrowed = false;
    draw_rect.w = int(new_w / cell_count);
    draw_rect.h = int(new_h);
}

bool AnimationInfo::resizeSurface(SDL_Surface* src, SDL_Surface* dst, int cells)
{
    if (!src || !dst || src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4) return false;
    if (src->w <= 0 || src->h <= 0) return false;
    // Room for the source rows plus one more and 4 bytes: 100x50 needs 100 * 51 * 4 + 4 = 20404.
    const size_t need = size_t(src->w) * (size_t(src->h) + 1) * 4 + 4;
    if (resize_buffer_size < need) {
        // When realloc fails the old block is still valid, so pointer and size are left as they
        // were.
        unsigned char* grown = static_cast<unsigned char*>(realloc(resize_buffer, need));
        if (!grown) return false;
        resize_buffer = grown;
        resize_buffer_size = need;
    }
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    resizeImage(static_cast<unsigned char*>(dst->pixels), dst->w, dst->h, dst->pitch,
                static_cast<const unsigned char*>(src->pixels), src->w, src->h, src->pitch, 4, resize_buffer,
                src->w * 4, cells);
    SDL_UnlockSurface(src);
    SDL_UnlockSurface(dst);
    return true;
}

// Gives back the memory a large resize left behind; a size of 16 means that is already done. If
// malloc fails the size becomes 0, and the next resize allocates from a null pointer.
void AnimationInfo::resetResizeBuffer()
{
    if (resize_buffer_size == 16) return;
    free(resize_buffer);
    resize_buffer = static_cast<unsigned char*>(malloc(16));
    resize_buffer_size = resize_buffer ? 16 : 0;
}
