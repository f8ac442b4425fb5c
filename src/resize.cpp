// Image resizer: a box pre-filter when shrinking, then bilinear sampling in
// eighths of a pixel, cell by cell. Integer arithmetic only; the scratch
// accumulators are kept across calls (main thread only).
#include "resize.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The row loops are built for AVX2 as well where the processor has it.
#if defined(__x86_64__)
#define PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define PIXEL_LOOP
#endif

// Scratch buffers grow when a call needs more and never shrink, so later calls of the same size or
// smaller allocate nothing. Old contents survive between calls; whoever uses a buffer must reset
// or overwrite its part first.
static std::vector<int64_t> pixel_accum;  // running column sums of the box rows
static int pixel_accum_num = 0;           // rows in those sums
static std::vector<int64_t> tmp_acc;      // sliding horizontal box, one per byte channel
static int tmp_acc_num = 0;               // pixels in the horizontal box
// One source row after vertical mixing. The two weights add up to 8, so an entry is at most 255 *
// 8 = 2040 and fits 16 bits.
static std::vector<uint16_t> vertical_row;
// For each destination column: the left and right source samples and the weight of the right one
// in eighths. resizeImage fills them before any row function reads them.
static std::vector<int> x_left, x_right, x_frac;
// Four-byte pixels: horizontally mixed source rows, eight times too large,
// two 16-bit lanes per word (bytes 0 and 2, bytes 1 and 3); two rows kept.
static std::vector<uint32_t> mixed_rows[2][2];

// Writes to tmp the mean of an mx by my window around every source pixel. Both directions use
// sliding sums, so the work per pixel does not grow with the window. The window is cut at the top
// and bottom of the picture and at the sides of its cell.
static void boxFilter(unsigned char* tmp, int tmp_pitch, const unsigned char* src, int src_w, int src_h,
                      int src_pitch, int bpp, int mx, int my, int cell_w)
{
    const size_t row_bytes = size_t(src_w) * bpp;
    if (pixel_accum.size() < row_bytes) pixel_accum.resize(row_bytes);
    if (tmp_acc.size() < size_t(bpp)) tmp_acc.resize(size_t(bpp));
    std::fill(pixel_accum.begin(), pixel_accum.begin() + std::ptrdiff_t(row_bytes), 0);
    pixel_accum_num = 0;
    int top = 0, bottom = -1;  // rows [top, bottom] are in the column sums

    for (int y = 0; y < src_h; y++) {
        // The window holds my rows, my / 2 of them above y. With my = 4, row 10 averages rows 8 to
        // 11, while row 0 has only rows 0 and 1 left after clipping.
        const int want_top = std::max(y - my / 2, 0);
        const int want_bottom = std::min(y - my / 2 + my - 1, src_h - 1);
        // Both edges only move down, so a source row is added once and subtracted at most once.
        // Counting the rows along with the sums keeps the divisor right where the window is
        // clipped.
        while (bottom < want_bottom) {
            const unsigned char* r = src + size_t(++bottom) * src_pitch;
            for (size_t k = 0; k < row_bytes; k++) pixel_accum[k] += r[k];
            pixel_accum_num++;
        }
        while (top < want_top) {
            const unsigned char* r = src + size_t(top++) * src_pitch;
            for (size_t k = 0; k < row_bytes; k++) pixel_accum[k] -= r[k];
            pixel_accum_num--;
        }

        unsigned char* out = tmp + size_t(y) * tmp_pitch;
        // Each cell starts with an empty box, which keeps neighbouring cells' colours out. If
        // src_w is no multiple of cell_w, the columns left over form a narrower last cell: width
        // 10 with cell_w 3 gives cells at 0, 3, 6 and 9.
        for (int lo = 0; lo < src_w; lo += cell_w) {
            const int hi = std::min(lo + cell_w, src_w);
            std::fill(tmp_acc.begin(), tmp_acc.begin() + bpp, 0);
            tmp_acc_num = 0;
            int left = lo, right = lo - 1;  // columns [left, right] in the box
            for (int x = lo; x < hi; x++) {
                const int want_left = std::max(x - mx / 2, lo);
                const int want_right = std::min(x - mx / 2 + mx - 1, hi - 1);
                while (right < want_right) {
                    right++;
                    for (int c = 0; c < bpp; c++) tmp_acc[size_t(c)] += pixel_accum[size_t(right) * bpp + c];
                    tmp_acc_num++;
                }
                while (left < want_left) {
                    for (int c = 0; c < bpp; c++) tmp_acc[size_t(c)] -= pixel_accum[size_t(left) * bpp + c];
                    left++;
                    tmp_acc_num--;
                }
                // The real number of pixels in the clipped box, not mx * my; otherwise the borders
                // would turn dark.
                const int64_t count = int64_t(tmp_acc_num) * pixel_accum_num;
                for (int c = 0; c < bpp; c++)
                    out[size_t(x) * bpp + c] = (unsigned char)(count > 0 ? tmp_acc[size_t(c)] / count : 0);
            }
        }
    }
}

// One destination row from the vertically mixed source row.
template <int BPP>
static void horizontalRow(unsigned char* out, const uint16_t* v, int dst_w)
{
    const int* xl = x_left.data();
    const int* xr = x_right.data();
    const int* fr = x_frac.data();
    // Vertical and horizontal weights each add up to 8, so a full sum is 64 times the pixel value
    // and the shift by 6 undoes it: 255 * 64 = 16320, and 16320 >> 6 = 255.
    for (int j = 0; j < dst_w; j++) {
        const uint16_t* a = v + xl[j];
        const uint16_t* b = v + xr[j];
        const int w1 = fr[j], w0 = 8 - w1;
        for (int c = 0; c < BPP; c++) out[j * BPP + c] = (unsigned char)((a[c] * w0 + b[c] * w1) >> 6);
    }
}

// The arithmetic of horizontalRow with the pixel size known only at run time; it serves the sizes
// other than 3 and 4 bytes.
static void horizontalRowAny(unsigned char* out, const uint16_t* v, int dst_w, int bpp)
{
    for (int j = 0; j < dst_w; j++) {
        const uint16_t* a = v + x_left[size_t(j)];
        const uint16_t* b = v + x_right[size_t(j)];
        const int w1 = x_frac[size_t(j)], w0 = 8 - w1;
        for (int c = 0; c < bpp; c++) out[j * bpp + c] = (unsigned char)((a[c] * w0 + b[c] * w1) >> 6);
    }
}

// Four-byte pixel loads from byte buffers of any alignment.
typedef uint32_t __attribute__((may_alias, aligned(1))) loose_u32;

// One source row mixed horizontally into lanes (bytes 0 and 2 in lo, 1 and 3 in hi).
PIXEL_LOOP static void mixRow4(uint32_t* __restrict lo, uint32_t* __restrict hi, const unsigned char* row,
                               const int* __restrict xl, const int* __restrict xr, const int* __restrict fr,
                               int dst_w)
{
    // Indexed in whole pixels, so xl and xr must hold pixel indices here and not byte offsets.
    const loose_u32* px = reinterpret_cast<const loose_u32*>(row);
    for (int j = 0; j < dst_w; j++) {
        const uint32_t a = px[xl[j]], b = px[xr[j]];
        const uint32_t w1 = uint32_t(fr[j]), w0 = 8 - w1;
        // Two bytes are weighted in one multiplication. A lane reaches at most 255 * 8 = 2040, so
        // nothing carries into the lane above it.
        lo[j] = (a & 0x00ff00ff) * w0 + (b & 0x00ff00ff) * w1;
        hi[j] = ((a >> 8) & 0x00ff00ff) * w0 + ((b >> 8) & 0x00ff00ff) * w1;
    }
}

// Destination row from two mixed rows; each lane sum stays below 2^14.
PIXEL_LOOP static void blendRows4(unsigned char* __restrict out, const uint32_t* __restrict lo0,
                                  const uint32_t* __restrict hi0, const uint32_t* __restrict lo1,
                                  const uint32_t* __restrict hi1, uint32_t w0, uint32_t w1, int dst_w)
{
    for (int j = 0; j < dst_w; j++) {
        // The shift also pushes low bits of the upper lane into the top of the lower one; the mask
        // removes them.
        const uint32_t lo = ((lo0[j] * w0 + lo1[j] * w1) >> 6) & 0x00ff00ff;
        const uint32_t hi = ((hi0[j] * w0 + hi1[j] * w1) >> 6) & 0x00ff00ff;
        reinterpret_cast<loose_u32*>(out)[j] = lo | (hi << 8);
    }
}

// The path is: an optional box filter into tmp, the column tables, bilinear sampling by one of two
// routes, then the corner pixels. Null buffers or sizes of zero or less return with dst untouched.
void resizeImage(unsigned char* dst, int dst_w, int dst_h, int dst_pitch, const unsigned char* src, int src_w,
                 int src_h, int src_pitch, int bytes_per_pixel, unsigned char* tmp, int tmp_pitch, int cells)
{
    if (dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0 || bytes_per_pixel <= 0) return;
    if (!dst || !src) return;
    const int bpp = bytes_per_pixel;
    // Keeps cell_w at 1 or more, which the remainder by cell_w and the cell loop in boxFilter
    // depend on.
    cells = std::min(std::max(cells, 1), src_w);
    const int cell_w = src_w / cells;
    const size_t row_bytes = size_t(src_w) * bpp;

    const unsigned char* sample = src;
    int sample_pitch = src_pitch;
    // Whole shrink factors, rounded down: 800 to 300 gives 2, while 800 to 500 gives 1 and needs
    // no averaging.
    const int mx = std::max(src_w / dst_w, 1), my = std::max(src_h / dst_h, 1);
    // Without a usable tmp, or with pixels of one or two bytes, sampling reads src directly and
    // the filter is left out.
    if (bpp >= 3 && (mx >= 2 || my >= 2) && tmp && size_t(tmp_pitch) >= row_bytes) {
        boxFilter(tmp, tmp_pitch, src, src_w, src_h, src_pitch, bpp, mx, my, cell_w);
        sample = tmp;
        sample_pitch = tmp_pitch;
    }

    // The three tables grow together, so the size of x_left speaks for all of them.
    if (x_left.size() < size_t(dst_w)) {
        x_left.resize(size_t(dst_w));
        x_right.resize(size_t(dst_w));
        x_frac.resize(size_t(dst_w));
    }
    for (int j = 0; j < dst_w; j++) {
        // Source position in eighths of a pixel. For src_w 100, dst_w 30 and j 7 it is 5600 / 30 =
        // 186, that is pixel 23 with 2 eighths of the next one. As j stays below dst_w, the pixel
        // is always inside the row.
        const int64_t x8 = int64_t(src_w) * 8 * j / dst_w;
        const int x = int(x8 >> 3);
        // The right neighbour only within the same cell and the row.
        const int right = (x + 1 < src_w && (x + 1) % cell_w != 0) ? x + 1 : x;
        // Pixel indices for four-byte pixels, byte offsets otherwise.
        x_left[size_t(j)] = bpp == 4 ? x : x * bpp;
        x_right[size_t(j)] = bpp == 4 ? right : right * bpp;
        x_frac[size_t(j)] = int(x8 & 7);
    }
    const size_t out_bytes = size_t(dst_w) * bpp;
    if (bpp == 4) {
        // Horizontal first, once per source row, then the vertical step over
        // whole rows; the sums are those of the per-byte formula.
        int cached[2] = {-1, -1};
        // These rows may still hold another picture. The -1 entries in cached make sure none of it
        // is reused in this call.
        for (auto& r : mixed_rows)
            for (auto& lane : r)
                if (lane.size() < size_t(dst_w)) lane.resize(size_t(dst_w));
        // Mixed row of source row y; the slot holding row keep stays.
        auto mixed = [&](int y, int keep) -> int {
            // When enlarging, many destination rows share the same source rows, which are then
            // mixed only once.
            for (int k = 0; k < 2; k++)
                if (cached[k] == y) return k;
            // Source rows are asked for in rising order, so the lower number is the older one.
            // With rows 5 and 6 held and 6 and 7 wanted, 6 is found and 7 replaces 5.
            int k = cached[0] <= cached[1] ? 0 : 1;
            // The second call for a destination row must not overwrite the slot the first one has
            // just returned.
            if (cached[k] == keep) k = 1 - k;
            mixRow4(mixed_rows[k][0].data(), mixed_rows[k][1].data(), sample + size_t(y) * sample_pitch,
                    x_left.data(), x_right.data(), x_frac.data(), dst_w);
            cached[k] = y;
            return k;
        };
        for (int i = 0; i < dst_h; i++) {
            // The same eighths as for columns: 10 rows into 4 puts row 3 at 240 / 4 = 60, so
            // source rows 7 and 8 count half each.
            const int64_t y8 = int64_t(src_h) * 8 * i / dst_h;
            const int y = int(y8 >> 3), fy = int(y8 & 7);
            // The last source row has no row below and is mixed with itself.
            const int below = y < src_h - 1 ? y + 1 : y;
            const int k0 = mixed(y, below);
            const int k1 = mixed(below, y);
            unsigned char* out = dst + size_t(i) * dst_pitch;
            blendRows4(out, mixed_rows[k0][0].data(), mixed_rows[k0][1].data(), mixed_rows[k1][0].data(),
                       mixed_rows[k1][1].data(), uint32_t(8 - fy), uint32_t(fy), dst_w);
            // Clears the padding between the end of the pixels and the pitch.
            if (size_t(dst_pitch) > out_bytes) memset(out + out_bytes, 0, size_t(dst_pitch) - out_bytes);
        }
    } else {
        if (vertical_row.size() < row_bytes) vertical_row.resize(row_bytes);
        uint16_t* v = vertical_row.data();
        for (int i = 0; i < dst_h; i++) {
            const int64_t y8 = int64_t(src_h) * 8 * i / dst_h;
            const int y = int(y8 >> 3), fy = int(y8 & 7);
            const int below = y < src_h - 1 ? y + 1 : y;
            const unsigned char* r0 = sample + size_t(y) * sample_pitch;
            const unsigned char* r1 = sample + size_t(below) * sample_pitch;
            const uint16_t w0 = uint16_t(8 - fy), w1 = uint16_t(fy);
            // Here the vertical step comes first, over the full source width; the horizontal step
            // then picks its columns from v.
            for (size_t k = 0; k < row_bytes; k++) v[k] = uint16_t(r0[k] * w0 + r1[k] * w1);

            unsigned char* out = dst + size_t(i) * dst_pitch;
            if (bpp == 3) horizontalRow<3>(out, v, dst_w);
            else horizontalRowAny(out, v, dst_w, bpp);
            if (size_t(dst_pitch) > out_bytes) memset(out + out_bytes, 0, size_t(dst_pitch) - out_bytes);
        }
    }

    // Every cell keeps its four corner pixels exactly.
    const int dst_cell_w = dst_w / cells;
    // With fewer destination columns than cells, a cell has no column of its own and there are no
    // corners to place.
    if (dst_cell_w <= 0) return;
    // The corners come from src, not from the filtered copy. For src_w 200, dst_w 100 and 2 cells,
    // cell 1 copies columns 100 and 199 to 50 and 99. In a destination cell one pixel wide the
    // right corner is written last and stays.
    for (int c = 0; c < cells; c++) {
        const int sx[2] = {c * cell_w, c * cell_w + cell_w - 1};
        const int dx[2] = {c * dst_cell_w, c * dst_cell_w + dst_cell_w - 1};
        const int sy[2] = {0, src_h - 1}, dy[2] = {0, dst_h - 1};
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++)
                memcpy(dst + size_t(dy[a]) * dst_pitch + size_t(dx[b]) * bpp,
                       src + size_t(sy[a]) * src_pitch + size_t(sx[b]) * bpp, size_t(bpp));
    }
}

// Channels are averaged by their place in the pixel, with no conversion between formats, so dst
// receives the channel order of src.
void downscale4x(SDL_Surface* src, const SDL_Rect* src_rect, SDL_Surface* dst, const SDL_Point* dst_pos)
{
    if (!src || !dst || src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4) return;
    SDL_Rect r = src_rect ? *src_rect : SDL_Rect{0, 0, src->w, src->h};
    const SDL_Rect whole = {0, 0, src->w, src->h};
    SDL_Rect cut;
    // Only whole blocks inside the source count: a cut rectangle 10 pixels wide gives 2 blocks and
    // its last 2 columns are dropped.
    if (!SDL_IntersectRect(&r, &whole, &cut)) return;
    if (cut.w < 4 || cut.h < 4) return;
    const int px = dst_pos ? dst_pos->x : 0, py = dst_pos ? dst_pos->y : 0;
    // SDL asks for this lock before the pixels of some surfaces are touched, so no return may slip
    // in before the unlocks below.
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    for (int by = 0; by < cut.h / 4; by++) {
        const int oy = py + by;
        // Blocks that fall outside dst are skipped singly, so a negative or overhanging position
        // still draws the visible part.
        if (oy < 0 || oy >= dst->h) continue;
        Uint32* out = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(dst->pixels) + size_t(oy) * dst->pitch);
        for (int bx = 0; bx < cut.w / 4; bx++) {
            const int ox = px + bx;
            if (ox < 0 || ox >= dst->w) continue;
            Uint32 sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; j++) {
                const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(src->pixels) +
                                                                    size_t(cut.y + by * 4 + j) * src->pitch);
                for (int i = 0; i < 4; i++) {
                    const Uint32 p = row[cut.x + bx * 4 + i];
                    for (int c = 0; c < 4; c++) sum[c] += (p >> (c * 8)) & 0xff;
                }
            }
            // Sixteen bytes add up to at most 4080, and 4080 >> 4 = 255, so each mean fits its
            // byte without masking.
            out[ox] = (sum[0] >> 4) | ((sum[1] >> 4) << 8) | ((sum[2] >> 4) << 16) | ((sum[3] >> 4) << 24);
        }
    }
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
}
