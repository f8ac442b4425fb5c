// Region copies from the button image straight to the screen, and the
// scrolling credits roll with its own frame loop.
#include <algorithm>
#include <cstdio>

#include "VelmoraLabel.h"
#include "wrapping.h"

namespace {

// A script position or size: × screen_ratio1 / screen_ratio2, then doubled.
int screenValue(int v) { return wrapMul(scriptToScreen(v), 2); }

// The pitch counts bytes, so the row offset is added before the cast to pixels. y must lie inside
// the surface, which must have 4 bytes per pixel.
inline Uint32* row32(SDL_Surface* s, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

}  // namespace

// Sends the whole upload surface to the texture. A failed update is only reported, and the
// rerender still takes place.
void VelmoraLabel::presentUploadSurface()
{
    if (screen_texture && upload_surface &&
        SDL_UpdateTexture(screen_texture, nullptr, upload_surface->pixels, upload_surface->pitch) != 0)
        fprintf(stderr, "Error updating texture: %s\n", SDL_GetError());
    rerender();
}

// Scales by nearest pixel: the target area is clipped first, then each remaining target pixel is
// traced back to its source pixel. It writes to the composite surface, unlike the unscaled path in
// bltCommand.
void VelmoraLabel::bltScaled(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    SDL_Surface* src = button_image_layer.image;
    SDL_Surface* dst = composite_surface;
    // dw and dh are divisors below, so zero has to be turned away here.
    if (!src || !dst || dw == 0 || dh == 0 || src->format->BytesPerPixel != 4) return;
    // A negative size mirrors the copy: it then covers the pixels before dx, dy.
    const int64_t x0 = std::max<int64_t>(0, dw < 0 ? int64_t(dx) + dw : dx);
    // With dx 100 and dw -40 the range is 60 up to but not including 100.
    const int64_t x1 = std::min<int64_t>(std::min(int(screen_w), dst->w), dw < 0 ? dx : int64_t(dx) + dw);
    const int64_t y0 = std::max<int64_t>(0, dh < 0 ? int64_t(dy) + dh : dy);
    const int64_t y1 = std::min<int64_t>(std::min(int(screen_h), dst->h), dh < 0 ? dy : int64_t(dy) + dh);
    if (x1 <= x0 || y1 <= y0) return;
    for (int64_t y = y0; y < y1; y++) {
        // With sy 10, sh 100, dy 0 and dh 200, row 50 reads source row 10 + 50 * 100 / 200 = 35. y
        // is 64 bits wide, which keeps the product from overflowing an int.
        const int64_t from_y = sy + (y - dy) * sh / dh;
        const bool row_inside = from_y >= 0 && from_y < src->h;
        const Uint32* s = row_inside ? row32(src, int(from_y)) : nullptr;
        Uint32* d = row32(dst, int(y));
        for (int64_t x = x0; x < x1; x++) {
            const int64_t from_x = sx + (x - dx) * sw / dw;
            // Pixels that map outside the source are written as 0 rather than left as they were.
            d[x] = s && from_x >= 0 && from_x < src->w ? s[from_x] : 0;
        }
    }
    SDL_Rect r = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    flushDirect(r, 0, true);
}

int VelmoraLabel::bltCommand(const CBString&)
{
    int v[8];
    for (int& value : v) value = script_h.readIntValue();
    fprintf(stderr, "bltCommand used, but not updated to SDL2 properly\n");
    // Checked only after all eight values are read, so the script position is past them whichever
    // way the command ends.
    if (!button_image_layer.image || v[2] == 0 || v[3] == 0 || v[6] == 0 || v[7] == 0) return cmd_continue;
    for (int& value : v) value = screenValue(value);
    const int dx = v[0], dy = v[1], dw = v[2], dh = v[3], sx = v[4], sy = v[5], sw = v[6], sh = v[7];
    // Equal positive sizes need no scaling and take a plain blit; different or negative sizes go
    // through bltScaled.
    if (dw == sw && dw > 0 && dh == sh && dh > 0) {
        // Shown at once and over what is there; the next flush of the area replaces it.
        if (!upload_surface) return cmd_continue;
        // SDL takes the size from src and ignores the width and height of the target rectangle,
        // hence the zeros.
        SDL_Rect src = {sx, sy, dw, dh}, at = {dx, dy, 0, 0};
        SDL_BlitSurface(button_image_layer.image, &src, upload_surface, &at);
        presentUploadSurface();
        dirty_rect.clear();
        return cmd_continue;
    }
    bltScaled(dx, dy, dw, dh, sx, sy, sw, sh);
    return cmd_continue;
}

int VelmoraLabel::endrollCommand(const CBString&)
{
    int v[8];
    for (int& value : v) value = script_h.readIntValue();
    const int step = script_h.readIntValue();
    const int speed = script_h.readIntValue();
    const int total = script_h.readIntValue();
    // A step of 0 gives no number of frames: nothing is rolled.
    if (step == 0) return cmd_continue;
    // The loop below runs steps + 1 times: total 480 with step 2 gives 240 steps and 241 frames.
    // Opposite signs can give a negative count, which rolls nothing.
    const int64_t steps = int64_t(total) / step;
    if (!button_image_layer.image || v[2] == 0 || v[3] == 0 || v[6] == 0 || v[7] == 0) return cmd_continue;
    for (int& value : v) value = screenValue(value);
    const int dx = v[0], dy = v[1], dw = v[2], dh = v[3], sx = v[4], sy = v[5], sw = v[6], sh = v[7];
    // Areas of different size are not rolled; they get a single scaled copy.
    if (!(dw == sw && dw > 0 && dh == sh && dh > 0)) {
        bltScaled(dx, dy, dw, dh, sx, sy, sw, sh);
        return cmd_continue;
    }

    const int64_t start = now();
    if (steps < 0 || !upload_surface) return cmd_continue;
    // frame_time is in tenths of a millisecond: speed 100 with step 2 gives 200, which is 20 ms a
    // frame, and each frame moves the source down 4 rows.
    const int frame_time = wrapMul(speed, step), frame_rows = wrapMul(2, step);
    int64_t elapsed = 0;
    int offset = 0;
    bool quitting = false;
    for (int64_t k = 0; k <= steps && !quitting; k++) {
        // The engine's own loop is not running: the roll takes the events.
        SDL_Event event;
        // Keys and clicks not handled here are taken off the queue and dropped, so they cannot cut
        // the roll short; only a quit event does.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                quitting = true;
            } else if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_RESIZED ||
                                                         event.window.event == SDL_WINDOWEVENT_MAXIMIZED)) {
                // After a resize or maximise, one waiting mouse press is pulled from the queue and
                // thrown away, so it does not act as a click later.
                SDL_PumpEvents();
                SDL_Event press;
                SDL_PeepEvents(&press, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN);
            } else if (event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_f) {
                if (fullscreen_on) menu_windowCommand("menu_window");
                else menu_fullCommand("menu_full");
                flush(refreshMode(), nullptr, false, true);
            } else if (event.type >= SDL_USEREVENT && event.type != SDL_USEREVENT + phase_tick) {
                // Finished chunks are freed and a two-part piece goes on to its loop.
                flushEventSub(event);
            }
        }
        elapsed += frame_time;
        // Added before the blit, so the first frame already shows the source moved by one step.
        offset = wrap(int64_t(offset) + frame_rows);
        SDL_Rect src = {sx, wrap(int64_t(sy) + offset), dw, dh}, at = {dx, dy, 0, 0};
        SDL_BlitSurface(button_image_layer.image, &src, upload_surface, &at);
        presentUploadSurface();
        // Each frame is timed from the start of the roll, not from the previous frame. At 20 ms a
        // frame the third is due 60 ms after start; a late frame skips its wait and the next ones
        // catch up.
        const int64_t wait = start + elapsed / 10 - now();
        if (wait > 0) SDL_Delay(Uint32(std::min<int64_t>(wait, INT32_MAX)));
    }
    // The quit is acted on only after the loop, once the current frame has been shown.
    if (quitting) endCommand("end");
    return cmd_continue;
}
