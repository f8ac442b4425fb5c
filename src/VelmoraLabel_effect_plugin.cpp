// The transition plug-ins that the engine draws itself: cascade, whirl,
// wave and breakup, with the tables they are computed from.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "VelmoraLabel.h"

namespace {

// Draws four transitions frame by frame, each computed from effect_counter and the duration D.
// setEffect prepares first: it builds the sine, cosine and distance tables for whirl, the sine
// table for wave, and runs initBreakup for breakup; cascade needs no tables. doEffect then reaches
// the matching effect method through effectFrame for each frame. The methods read the "from" and
// "to" surfaces, some go through the work surface, and the result ends in composite_surface.
// Tables are built once and kept until resetEffectTables frees them, while cascade_lines_done,
// last_frame and the cell timers carry progress from one frame to the next.
inline Uint32* row32(SDL_Surface* s, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

const Uint32 opaque_black = 0xff000000u;
const int cell = VelmoraLabel::breakup_cell_size;
// Where a breaking piece flies, by its direction.
const int breakup_disp_x[8] = {-7, -7, -5, -4, -2, 1, 3, 5};
// effectBreakup multiplies these by the distance of a piece's timer from 40, so with a factor of 7
// a piece is 280 pixels away at timer 0 and in its place from 40 on.
const int breakup_disp_y[8] = {0, 2, 4, 6, 7, 7, 6, 5};

// Letter i of the parameters, or 0 past their end.
char letter(const char* params, size_t i) { return params && strlen(params) > i ? params[i] : 0; }

// Rounds up, so that a cell only partly on the screen still counts and the mask and the cell array
// cover the last pixels. Code that walks such cells has to cut them at the screen edge itself.
int cellsAcross(int pixels) { return (pixels + cell - 1) / cell; }

// Lines first ... last - 1 of dst become copies of line `line` of src; a
// line is a row (vertical) or a column. The line is taken before anything
// is written, so that it may lie among the lines it fills.
void fillLines(SDL_Surface* dst, int first, int last, SDL_Surface* src, int line, bool vertical, int W, int H)
{
    if (first >= last) return;
    if (vertical) {
        const std::vector<Uint32> copy(row32(src, line), row32(src, line) + W);
        for (int y = first; y < last; y++) memcpy(row32(dst, y), copy.data(), size_t(W) * 4);
    } else {
        // When src is dst and the column lies inside the filled range, it is overwritten with its
        // own value, so the rest of the row still gets the right colour.
        for (int y = 0; y < H; y++) std::fill(row32(dst, y) + first, row32(dst, y) + last, row32(src, y)[line]);
    }
}

// Lines first ... last - 1 of src copied to the same place of dst.
void copyLines(SDL_Surface* dst, SDL_Surface* src, int first, int last, bool vertical, int W, int H)
{
    if (first >= last) return;
    if (vertical) {
        for (int y = first; y < last; y++) memcpy(row32(dst, y), row32(src, y), size_t(W) * 4);
    } else {
        for (int y = 0; y < H; y++) memcpy(row32(dst, y) + first, row32(src, y) + first, size_t(last - first) * 4);
    }
}

// One row of the whirl: each pixel from the work picture, turned by the
// cosine and sine its distance gives. Built for AVX2 too where there is one.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void whirlRow(Uint32* d, const int* r, const int* turn_cos, const int* turn_sin, const unsigned char* pixels,
              size_t pitch, int y, int x0, int x1, int W, int H)
{
    // Coordinates are doubled and odd, which puts the centre of rotation between pixels without
    // fractions.
    const int ey = 2 * y - 2 * (H / 2) + 1;
    for (int x = x0; x < x1; x++) {
        const int ex = 2 * x - 2 * (W / 2) + 1;
        const int ct = turn_cos[r[x] & 255], st = turn_sin[r[x] & 255];
        // With no turn (cosine 16384, sine 0) this gives back x itself: for W = 640 and x = 319,
        // ex is -1 and 320 + (-1 - 1) / 2 = 319. Corners turned in from outside the picture are
        // clamped and repeat its edge pixels.
        const int sx = std::min(std::max(W / 2 + ((ex * ct - ey * st) / 16384 - 1) / 2, 0), W - 1);
        const int sy = std::min(std::max(H / 2 + ((ex * st + ey * ct) / 16384 - 1) / 2, 0), H - 1);
        d[x] = reinterpret_cast<const Uint32*>(pixels + size_t(sy) * pitch)[sx];
    }
}

// The drawing loops use screen-sized rows of 4-byte pixels without further checks, so each effect
// tests its surfaces here first and draws nothing when one is null, too small or of another depth.
bool holds(const SDL_Surface* s, int W, int H) { return s && s->w >= W && s->h >= H && s->format->BytesPerPixel == 4; }

}  // namespace

// A full circle is 256 steps and 1.0 is 16384, so entry 64 is 16384. Callers reduce an angle with
// & 255, which also wraps negative ones, and divide products by 16384.
void VelmoraLabel::buildSinTable()
{
    if (sin_table) return;
    sin_table = new int[256];
    for (int i = 0; i < 256; i++) sin_table[i] = int(sin(2 * M_PI * i / 256) * 16384);
}

void VelmoraLabel::buildCosTable()
{
    if (cos_table) return;
    cos_table = new int[256];
    for (int i = 0; i < 256; i++) cos_table[i] = int(cos(2 * M_PI * i / 256) * 16384);
}

// One entry per screen pixel, row by row, so the table fits only the screen size it was built for.
void VelmoraLabel::buildWhirlTable()
{
    if (whirl_table || screen_w <= 0 || screen_h <= 0) return;
    const int W = screen_w, H = screen_h;
    whirl_table = new int[size_t(W) * H];
    for (int y = 0; y < H; y++) {
        const int64_t a = y - H / 2;
        for (int x = 0; x < W; x++) {
            const int64_t b = x - W / 2;
            // Four times the distance of the pixel's centre from the screen's.
            const float sum = float(b * b + b + a * a + a);
            // Adding 0.5 completes the two squares (b + 0.5)² + (a + 0.5)². The pixel at W / 2, H
            // / 2 has a sum of 0 and gets int(4 × 0.707) = 2.
            whirl_table[size_t(y) * W + x] = int(4 * sqrt(sum + 0.5));
        }
    }
}

// Sixteen discs lie side by side in one sheet whose rows are 16 * cell bytes long, so form f
// starts at column f * cell. Its radius is f + 1 around a centre between pixels 11 and 12: form 0
// is just the four middle pixels.
void VelmoraLabel::buildBreakupCellforms()
{
    if (breakup_cellforms) return;
    breakup_cellforms = new unsigned char[16 * cell * cell];
    for (int row = 0; row < cell; row++)
        for (int form = 0; form < 16; form++)
            for (int col = 0; col < cell; col++) {
                const double dx = col - 11.5, dy = row - 11.5;
                breakup_cellforms[row * 16 * cell + form * cell + col] = dx * dx + dy * dy < (form + 1) * (form + 1);
            }
}

// The pointers must go back to null: the build functions take a non-null pointer as finished, and
// the effects take null as a reason to draw nothing. The breakup arrays and the distance table
// depend on the screen size and have to be rebuilt after it changes.
void VelmoraLabel::resetEffectTables()
{
    delete[] sin_table;
    delete[] cos_table;
    delete[] whirl_table;
    delete[] breakup_cells;
    delete[] breakup_mask;
    delete[] breakup_cellforms;
    sin_table = cos_table = whirl_table = nullptr;
    breakup_cells = nullptr;
    breakup_mask = breakup_cellforms = nullptr;
}

// The first letter picks the axis and the side, the second whether the new picture comes in ('i',
// or 'x' with a crossfade) or the old one goes out. One boundary line travels over the screen, and
// the lines on one side of it are all copies of it, like a smear.
void VelmoraLabel::effectCascade(const char* params, int D)
{
    const int W = screen_w, H = screen_h, p = effect_counter;
    SDL_Surface *from = transition_from_surface, *to = transition_to_surface;
    const char axis = letter(params, 0), mode = letter(params, 1);
    const bool vertical = axis == 'u' || axis == 'd';
    const bool side1 = axis == 'd' || axis == 'r';
    const bool in = mode == 'i' || mode == 'x', fade = mode == 'x';
    SDL_Surface* target = fade ? transition_work_surface : composite_surface;
    if (!holds(from, W, H) || !holds(to, W, H) || !holds(target, W, H) || !holds(composite_surface, W, H)) return;
    const int S = vertical ? H : W;
    if (S <= 0) return;
    // With S = 480, D = 1000 and p = 250 this is 120. For "di", rows 0 to 119 then show the new
    // picture and rows 120 to 479 repeat its row 120. When the old picture goes out, L is 360 and
    // the lines before it are not written, so the composite must still hold them.
    const int moved = int(int64_t(S) * p / D);
    const int L = in ? moved : S - moved;
    SDL_Surface* source = in ? to : from;
    // The target keeps the lines finished in earlier frames, so a new run has to start counting
    // from 0.
    if (p == 0) cascade_lines_done = 0;
    cascade_lines_done = std::min(std::max(cascade_lines_done, 0), S);
    // The boundary line; at the ends of the range the last line stands for it.
    const int boundary = std::min(side1 ? L : S - L, S - 1);

    // The old picture is smeared in its own surface, which is therefore spoilt after this effect;
    // setEffect fills it again from the composite. The boundary line is still intact when read,
    // because earlier frames overwrote only lines behind it.
    if (fade && L > 0) {
        if (side1) fillLines(from, 0, L, from, boundary, vertical, W, H);
        else fillLines(from, S - L, S, from, boundary, vertical, W, H);
    }
    if (side1) fillLines(target, L, S, source, boundary, vertical, W, H);
    else fillLines(target, 0, S - L, source, boundary, vertical, W, H);
    // Only the lines the boundary has passed since the last frame are copied; before that they
    // held the smear.
    if (in && L > 0) {
        if (side1) copyLines(target, source, cascade_lines_done, L, vertical, W, H);
        else copyLines(target, source, S - L, S - cascade_lines_done, vertical, W, H);
        cascade_lines_done = L;
    }
    if (fade)
        alphaMaskBlend(nullptr, 1, unsigned(int64_t(p) * 256 / D), &dirty_rect.bounding_box, nullptr,
                       transition_work_surface, nullptr);
}

// Crossfades into the work surface, then copies each row to the screen shifted sideways along a
// sine. The detour is needed because the shifted rows must be read from an unshifted picture.
void VelmoraLabel::effectTrvswave(const char*, int D)
{
    const int W = screen_w, H = screen_h, p = effect_counter;
    SDL_Surface *work = transition_work_surface, *dst = composite_surface;
    if (!sin_table || !holds(work, W, H) || !holds(dst, W, H)) return;
    alphaMaskBlend(nullptr, 1, unsigned(int64_t(p) * 256 / D), &dirty_rect.bounding_box, nullptr, nullptr, work);
    // q rises to half of D and falls back to 0, so the picture is straight at both ends. On the
    // way to the middle the amplitude grows from 0 to 9 pixels while the wavelength shrinks from
    // 256 rows to 32.
    const int64_t q = 2 * int64_t(p) < D ? p : int64_t(D) - p;
    const int amplitude = int(q * 18 / D);
    const int wavelength = int16_t(int(1 / (double(q) * 0.0546875 / D + 0.00390625)));
    if (wavelength == 0) return;
    for (int y = 0; y < H; y++) {
        const int angle = (256 * (y - H / 2)) / wavelength & 255;
        const int shift = int16_t(amplitude * sin_table[angle] / 16384);
        Uint32* d = row32(dst, y);
        const Uint32* s = row32(work, y);
        // The row moved right by shift; what it uncovers is black.
        const int x0 = std::min(std::max(shift, 0), W), x1 = std::max(std::min(W + shift, W), x0);
        std::fill(d, d + x0, opaque_black);
        if (x1 > x0) memcpy(d + x0, s + (x0 - shift), size_t(x1 - x0) * 4);
        std::fill(d + x1, d + W, opaque_black);
    }
}

// Crossfades into the work surface, then turns each pixel of it around the centre by an angle that
// depends on its distance. A first letter of 'r' reverses the turn.
void VelmoraLabel::effectWhirl(const char* params, int D)
{
    const int W = screen_w, H = screen_h, p = effect_counter;
    SDL_Surface *work = transition_work_surface, *dst = composite_surface;
    if (!sin_table || !cos_table || !whirl_table || !holds(work, W, H) || !holds(dst, W, H)) return;
    const int turn = letter(params, 0) == 'r' ? -1 : 1;
    // k runs through a quarter circle, 0 to 64, so c falls from 16384 to 0 while n rises from 0 to
    // 16384.
    const int k = int(int64_t(p) * 64 / D) & 255;
    const int c = cos_table[k], n = sin_table[k];
    alphaMaskBlend(nullptr, 1, unsigned(int64_t(p) * 256 / D), &dirty_rect.bounding_box, nullptr, nullptr, work);
    // The turn is largest half way and at the centre. It depends on the
    // distance only through its last 8 bits: its cosine and sine once per frame.
    const int m = ((c + n) * 128 - 2097152) / 16384;
    // Half way, c and n are 11585, m is 53 and base is 53 + 74 = 127, about half a turn. At the
    // end m is 0 and base is 256, a full turn, so the picture stands upright again.
    const int base = m + (16384 - c) / 64;
    int turn_cos[256], turn_sin[256];
    // The distance table counts four per pixel, so rings 64 pixels apart share an entry and turn
    // alike.
    for (int r = 0; r < 256; r++) {
        const int t = turn * (base + m * sin_table[r] / 16384) & 255;
        turn_cos[r] = cos_table[t];
        turn_sin[r] = sin_table[t];
    }
    const unsigned char* pixels = static_cast<const unsigned char*>(work->pixels);
    const size_t pitch = size_t(work->pitch);
    for (int y = 0; y < H; y++)
        whirlRow(row32(dst, y), whirl_table + size_t(y) * W, turn_cos, turn_sin, pixels, pitch, y, 0, W, W, H);
}

// Must run after the "from" and "to" surfaces are filled, since the mask is their difference. The
// mode bits have to be set before buildBreakupMask, which chooses the window by them.
void VelmoraLabel::initBreakup(const char* params)
{
    buildBreakupCellforms();
    breakup_mode = 0;
    if (letter(params, 0) == 'l') breakup_mode |= 1;
    if (letter(params, 1) == 'l') breakup_mode |= 2;
    const char third = letter(params, 2);
    if (third >= 'A' && third <= 'Z') breakup_mode |= 8;
    if (third == 'p' || third == 'P') breakup_mode |= 4;
    // Sized for the whole screen, so any window the mask yields fits and the array can be reused
    // by the next run.
    if (!breakup_cells) breakup_cells = new BreakupCell[size_t(cellsAcross(screen_w)) * cellsAcross(screen_h)]();
    buildBreakupMask();

    // Diagonal by diagonal from the starting corner: top right, moved to
    // the left by bit 2 and to the bottom by bit 1.
    const int first_col = breakup_window[0], first_row = breakup_window[1];
    const int cols = breakup_window[2], rows = breakup_window[3];
    int k = 0;
    for (int i = 0; i < cols + rows - 1; i++) {
        // The limits keep both u and v inside the window. With 3 columns and 2 rows the diagonals
        // hold 1, 2, 2 and 1 cells, 6 in all, which matches n_cells.
        for (int v = std::max(0, i - cols + 1); v <= std::min(i, rows - 1); v++) {
            const int u = i - v;
            BreakupCell& c = breakup_cells[k];
            c.column = first_col + ((breakup_mode & 2) ? u : cols - 1 - u);
            c.row = first_row + ((breakup_mode & 1) ? rows - 1 - v : v);
            c.direction = (k + 1) % 8;
            // Timers rise for pieces that come in and fall for pieces that fly off. 44 or more is
            // a whole piece in place and below 0 is not drawn, so diagonal i starts i frames after
            // the first one.
            c.timer = (breakup_mode & 4) ? -i : i + 44;
            c.form = 0;
            k++;
        }
    }
    last_frame = 0;
}

// Marks the pixels that differ between the two pictures and derives from them the window of cells,
// their number and the number of frames. Without usable surfaces or any difference the window
// stays empty, and no cell is set up or drawn.
void VelmoraLabel::buildBreakupMask()
{
    const int W = screen_w, H = screen_h;
    const int mask_w = cellsAcross(W) * cell, mask_h = cellsAcross(H) * cell;
    if (!breakup_mask) breakup_mask = new unsigned char[size_t(mask_w) * mask_h];
    memset(breakup_mask, 0, size_t(mask_w) * mask_h);
    breakup_window[0] = breakup_window[1] = breakup_window[2] = breakup_window[3] = 0;
    n_cells = 0;
    tot_frames = 45;
    SDL_Surface *from = transition_from_surface, *to = transition_to_surface;
    if (!holds(from, W, H) || !holds(to, W, H)) return;

    int c0 = W, c1 = -1, r0 = H, r1 = -1;
    for (int y = 0; y < H; y++) {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(row32(from, y));
        const unsigned char* b = reinterpret_cast<const unsigned char*>(row32(to, y));
        unsigned char* m = breakup_mask + size_t(y) * mask_w;
        bool any = false;
        for (int x = 0; x < W; x++) {
            bool differs = false;
            // A difference of up to 8 in each byte counts as equal, so slight colour noise does
            // not break off.
            for (int ch = 0; ch < 4; ch++) differs |= std::abs(a[4 * x + ch] - b[4 * x + ch]) > 8;
            m[x] = differs;
            if (differs) {
                c0 = std::min(c0, x);
                c1 = std::max(c1, x);
                any = true;
            }
        }
        if (any) {
            r0 = std::min(r0, y);
            r1 = y;
        }
    }
    // Nothing differs: no piece to break.
    if (r1 < 0) return;
    // The window is stretched from the changed area to the screen edges at the starting corner, so
    // the diagonals begin in that corner even if the change lies far from it.
    const int first_col = (breakup_mode & 2) ? 0 : c0 / cell;
    const int last_col = (breakup_mode & 2) ? c1 / cell : (W - 1) / cell;
    const int first_row = (breakup_mode & 1) ? r0 / cell : 0;
    const int last_row = (breakup_mode & 1) ? (H - 1) / cell : r1 / cell;
    breakup_window[0] = first_col;
    breakup_window[1] = first_row;
    breakup_window[2] = last_col - first_col + 1;
    breakup_window[3] = last_row - first_row + 1;
    n_cells = breakup_window[2] * breakup_window[3];
    // The last diagonal is cols + rows - 2 and needs 44 more steps to finish, so this leaves a few
    // frames to spare.
    tot_frames = breakup_window[2] + breakup_window[3] + 45;
}

void VelmoraLabel::effectBreakup(const char*, int D)
{
    const int W = screen_w, H = screen_h;
    SDL_Surface *from = transition_from_surface, *to = transition_to_surface, *dst = composite_surface;
    if (!breakup_cells || !breakup_mask || !breakup_cellforms || !holds(from, W, H) || !holds(to, W, H) ||
        !holds(dst, W, H))
        return;
    const int frame = int(int64_t(effect_counter) * tot_frames / D);
    // The timers move by whole frames. When none has passed, the composite already shows the right
    // picture; this also leaves it untouched at frame 0.
    if (frame == last_frame) return;
    const bool coming = (breakup_mode & 4) != 0;
    const int step = coming ? frame - last_frame : last_frame - frame;
    last_frame = frame;
    // The picture behind, then the other one's pieces over it.
    SDL_Surface* behind = coming ? from : to;
    SDL_Surface* pieces = coming ? to : from;
    for (int y = 0; y < H; y++) memcpy(row32(dst, y), row32(behind, y), size_t(W) * 4);

    const bool upper = (breakup_mode & 8) != 0;
    // The signs mirror the flight to suit the starting corner. With no mode bits ex is 1 and ey is
    // -1: a piece of direction 1 at timer 30 is drawn 70 pixels to the right and 20 up, towards
    // the top right.
    const int d = upper != coming ? 1 : -1;
    const int ex = (breakup_mode & 2) ? d : -d, ey = (breakup_mode & 1) ? -d : d;
    const int mask_w = cellsAcross(W) * cell;
    for (int k = 0; k < n_cells; k++) {
        BreakupCell& c = breakup_cells[k];
        c.timer += step;
        const int h = c.timer;
        if (h < 0) continue;
        const unsigned char* form = nullptr;
        int dx = 0, dy = 0;
        if (h < 44) {
            // The disc grows with the timer: form 0 below 20, forms 1 to 10 from 20 to 39 while
            // still flying, and forms 11 to 14 from 40 to 43 in place. From 44 on no disc cuts the
            // piece.
            c.form = h >= 40 ? h - 29 : h < 20 ? 0 : h / 2 - 9;
            form = breakup_cellforms + c.form * cell;
            if (h < 40) {
                dx = ex * breakup_disp_x[c.direction] * (h - 40);
                dy = ey * breakup_disp_y[c.direction] * (40 - h);
            }
        }
        const int X = c.column * cell, Y = c.row * cell;
        for (int j = 0; j < cell; j++) {
            const int sy = Y + j, ty = sy + dy;
            if (sy >= H || ty < 0 || ty >= H) continue;
            const unsigned char* m = breakup_mask + size_t(sy) * mask_w + X;
            const Uint32* s = row32(pieces, sy) + X;
            Uint32* t = row32(dst, ty);
            for (int i = 0; i < cell; i++) {
                const int tx = X + i + dx;
                // Mask and disc are tested at the pixel's home position, not where it lands, so
                // only changed pixels fly; both positions must be on the screen.
                if (X + i >= W || !m[i] || (form && !form[j * 16 * cell + i]) || tx < 0 || tx >= W) continue;
                t[tx] = s[i];
            }
        }
    }
}
