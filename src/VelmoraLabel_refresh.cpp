// Screen composition from the layers, dirty-rectangle flushing and the
// whole-screen colour filters.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VelmoraLabel.h"

namespace {

// Composes the screen from its layers and passes the changed rectangles on to the upload surface
// and the texture. Control runs from flush, which picks a given rectangle or those gathered in
// dirty_rect, through flushDirect to refreshSurface, which draws from the background up, and then
// to uploadRect, which copies the result out. refreshSprite only records a rectangle, so its
// change shows at a later flush. The filters and blends clip first and then walk 32-bit rows
// through row32 while their surfaces are locked.
inline Uint32* row32(SDL_Surface* s, int y)
{
    // The pitch counts bytes and may exceed four times the width, so the step down is taken on a
    // byte pointer before the cast.
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

// r cut to the w x h area; false when nothing is left.
bool clipToArea(SDL_Rect& r, int w, int h)
{
    int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    // Right and bottom edges are summed in 64 bits because x + w may not fit an int. In a 640 x
    // 480 area {-10, 5, 30, 10} gives x1 = 0 and x2 = 20, hence {0, 5, 20, 10}.
    int x2 = int(std::min<int64_t>(int64_t(r.x) + r.w, w)), y2 = int(std::min<int64_t>(int64_t(r.y) + r.h, h));
    // A zero or negative size ends here too, and r then keeps its old value.
    if (x2 <= x1 || y2 <= y1) return false;
    r = {x1, y1, x2 - x1, y2 - y1};
    return true;
}

}  // namespace

// shadowTextDisplay, the window background, lives with the story text.


void VelmoraLabel::makeNegaSurface(SDL_Surface* s, SDL_Rect& r)
{
    // The cut is made on a copy, so the caller's r stays as it was for the layers drawn after the
    // filter.
    SDL_Rect c = r;
    if (!s || !clipToArea(c, s->w, s->h)) return;
    // With only the colour bits in the mask, the XOR inverts each channel and keeps alpha: under
    // the mask 0x00ffffff, 0xff102030 becomes 0xffefdfcf. A second pass restores the pixel.
    const Uint32 mask = s->format->Rmask | s->format->Gmask | s->format->Bmask;
    SDL_LockSurface(s);
    for (int y = c.y; y < c.y + c.h; y++) {
        Uint32* p = row32(s, y) + c.x;
        for (int x = 0; x < c.w; x++) p[x] ^= mask;
    }
    SDL_UnlockSurface(s);
}

void VelmoraLabel::makeMonochromeSurface(SDL_Surface* s, SDL_Rect& r)
{
    SDL_Rect c = r;
    if (!s || !clipToArea(c, s->w, s->h)) return;
    SDL_LockSurface(s);
    for (int y = c.y; y < c.y + c.h; y++) {
        Uint32* p = row32(s, y) + c.x;
        for (int x = 0; x < c.w; x++) {
            const Uint32 v = p[x];
            // The weights add up to 256, so the shift yields a plain average that stays within 0
            // to 255 as a table index. Pure red gives 85 * 255 >> 8 = 84.
            const unsigned lum = (85 * ((v >> 16) & 0xff) + 86 * ((v >> 8) & 0xff) + 85 * (v & 0xff)) >> 8;
            const unsigned char* t = mono_tint_table[lum];
            p[x] = (Uint32(t[0]) << 16) | (Uint32(t[1]) << 8) | t[2];
        }
    }
    SDL_UnlockSurface(s);
}

// Paints back to front, each layer covering the ones before it. Sprites numbered above the border
// go behind the standing layers, the others in front. windowback_on moves the filters, sprites2
// and the text below those front sprites, which then cover the text window and escape the filters.
void VelmoraLabel::refreshSurface(SDL_Surface* dst, SDL_Rect* clip, int mode)
{
    if (mode == 0 || !dst) return;
    SDL_Rect r = {0, 0, dst->w, dst->h};
    if (clip && !clipToArea(r = *clip, dst->w, dst->h)) return;

    if (bg_layer.image) {
        // SDL_BlitSurface writes the clipped result back into the target rectangle, so it gets
        // copies and r stays whole for the layers above.
        SDL_Rect src = r, to = r;
        SDL_BlitSurface(bg_layer.image, &src, dst, &to);
    } else {
        const rgb_t c = bg_layer.fill_colour;
        SDL_FillRect(dst, &r, 0xff000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b);
    }

    const bool reduced = (mode & refresh_reduced) != 0;
    // The border is a script value: kept inside the table here.
    int border = std::min(std::max(standing_z_border, -1), sprite_count - 1);
    int upper_border = border;
    // A reduced composition leaves out sprites 0 to 9. With border 5 the back run stops at 10 and
    // the front run, from 5 down to 10, is empty; with border 24 the runs cover everything down to
    // 25 and then 24 to 10.
    if (reduced && upper_border < 10) upper_border = 9;
    const int lowest = reduced ? 10 : 0;

    // Counts downwards, so a lower number ends up on top. A start below the end draws nothing,
    // which is how an empty side of the border is handled.
    auto drawSprites = [&](AnimationInfo* set, int from, int to) {
        for (int i = from; i >= to; i--)
            if (set[i].image && set[i].showing) drawTaggedSurface(dst, &set[i], r);
    };
    // The order matters: mode 1 inverts first and leaves the tint's own colours intact, while mode
    // 2 inverts the tinted result.
    auto filters = [&]() {
        if (negative_mode == 1) makeNegaSurface(dst, r);
        if (mono_tint_on) makeMonochromeSurface(dst, r);
        if (negative_mode == 2) makeNegaSurface(dst, r);
    };
    auto textLayers = [&]() {
        if (mode & refresh_shadow) shadowTextDisplay(dst, r);
        if (mode & refresh_text) text_layer.blendOnSurface(dst, 0, 0, r, 256);
    };

    if (!all_sprites_hidden) drawSprites(sprites, sprite_count - 1, upper_border + 1);
    // The standing layer named by human_order[0] is drawn last and so lies on top; entries outside
    // 0 to 2 stand for no layer.
    for (int i = 2; i >= 0; i--) {
        const int h = human_order[i];
        if (h >= 0 && h < 3 && standing_layers[h].image) drawTaggedSurface(dst, &standing_layers[h], r);
    }
    if (windowback_on) {
        filters();
        if (!all_sprites2_hidden) drawSprites(sprites2, sprite2_count - 1, 0);
        textLayers();
    }
    if (!all_sprites_hidden) drawSprites(sprites, border, lowest);
    if (!windowback_on) {
        if (!all_sprites2_hidden) drawSprites(sprites2, sprite2_count - 1, 0);
        filters();
    }
    if (!reduced) {
        for (AnimationInfo* a : bar_layers)
            if (a && a->image) drawTaggedSurface(dst, a, r);
        for (AnimationInfo* a : prnum_layers)
            if (a && a->image) drawTaggedSurface(dst, a, r);
    }
    if (!windowback_on) textLayers();
    if ((mode & refresh_cursor) && textgosub_target.empty() && (clickstr_state == 1 || clickstr_state == 2)) {
        AnimationInfo& c = cursor_layers[clickstr_state - 1];
        if (c.image) drawTaggedSurface(dst, &c, r);
    }
    drawButtons(dst, r);
}

void VelmoraLabel::uploadRect(const SDL_Rect& rect)
{
    if (!composite_surface || !upload_surface) return;
    SDL_Rect r = rect;
    // The clip must come before the pixel pointer below is formed, as that arithmetic checks no
    // bounds.
    if (!clipToArea(r, upload_surface->w, upload_surface->h)) return;
    SDL_Rect src = r, to = r;
    SDL_BlitSurface(composite_surface, &src, upload_surface, &to);
    // Set before the texture test, so a change is noted even while there is no texture.
    needs_present = true;
    if (!screen_texture) return;
    // Only the changed rectangle goes to the texture.
    const unsigned char* pixels =
        static_cast<const unsigned char*>(upload_surface->pixels) + size_t(r.y) * upload_surface->pitch + size_t(r.x) * 4;
    // The pointer stands at the rectangle's first pixel and the full pitch leads from row to row.
    // With a pitch of 2560, x = 10 and y = 2 start 2 * 2560 + 40 = 5160 bytes in.
    if (SDL_UpdateTexture(screen_texture, &r, pixels, upload_surface->pitch) != 0)
        fprintf(stderr, "Error updating texture: %s\n", SDL_GetError());
}

void VelmoraLabel::flushDirect(SDL_Rect& rect, int mode, bool update_texture)
{
    refreshSurface(composite_surface, &rect, mode);
    if (update_texture) uploadRect(rect);
}

// A direct flush draws rect, or the whole screen for null, without adding it to dirty_rect.
// Otherwise rect joins the gathered ones, which stay for the next flush when clear_dirty is false.
void VelmoraLabel::flush(int mode, SDL_Rect* rect, bool clear_dirty, bool direct)
{
    if (direct) {
        SDL_Rect r = rect ? *rect : SDL_Rect{0, 0, screen_w, screen_h};
        flushDirect(r, mode);
    } else {
        if (rect) dirty_rect.add(*rect);
        if (dirty_rect.area < 1) {
            if (clear_dirty) dirty_rect.clear();
            return;
        }
        const SDL_Rect& box = dirty_rect.bounding_box;
        // If the area is 200 for two 10 x 10 rectangles in a 100 x 100 box, drawing them singly
        // saves 9800 pixels. Once the area reaches that of the box, one pass over the box does it.
        if (dirty_rect.area < int64_t(box.w) * box.h) {
            // Separate rectangles: each alone, never the box or the screen.
            for (int i = 0; i < dirty_rect.count(); i++) {
                SDL_Rect r = dirty_rect.rect(i);
                flushDirect(r, mode);
            }
        } else {
            SDL_Rect r = box;
            flushDirect(r, mode);
        }
    }
    if (clear_dirty) dirty_rect.clear();
}

void VelmoraLabel::createBackground()
{
    bg_layer.cell_count = 1;
    bg_layer.transparency_mode = AnimationInfo::opaque;
    bg_layer.draw_rect = {0, 0, screen_w, screen_h};
    bg_layer.absolute_position = true;

    // A plain colour keeps no pixels: the composition fills with it, so no
    // full-screen buffer is allocated and touched for it at every reset and
    // every colour background.
    const CBString& name = bg_layer.source_text;
    bool plain = true;
    if (name == "white") bg_layer.fill_colour = {255, 255, 255};
    else if (name == "black") bg_layer.fill_colour = {0, 0, 0};
    else if (!name.empty() && name[0] == '#') bg_layer.fill_colour = readColour(name.c_str());
    else bg_layer.fill_colour = {0, 0, 0}, plain = false;
    if (plain) {
        // refreshSurface prefers an image to the colour, so an old picture left here would hide
        // the new fill.
        bg_layer.deleteImage();
        return;
    }

    bg_layer.allocImage(screen_w, screen_h, true);
    if (!bg_layer.image) return;
    // Black stays visible as bars round a smaller picture, and over the whole screen when no
    // picture loads.
    bg_layer.fill(0, 0, 0, 255);
    AnimationInfo picture;
    picture.tagged_name = name;
    parseTaggedString(&picture, true);
    picture.transparency_mode = AnimationInfo::opaque;
    setupAnimationInfo(&picture);
    if (picture.image) {
        SDL_Rect src = {0, 0, picture.image->w, picture.image->h};
        SDL_Rect at = {0, 0, 0, 0};
        // A larger picture is cropped to its middle, a smaller one centred. On an 800 wide screen,
        // 1000 gives src.x = 100 and width 800; 600 gives at.x = 100.
        if (src.w > screen_w) src.x = (src.w - screen_w) / 2, src.w = screen_w;
        else at.x = (screen_w - src.w) / 2;
        if (src.h > screen_h) src.y = (src.h - screen_h) / 2, src.h = screen_h;
        else at.y = (screen_h - src.h) / 2;
        bg_layer.copySurface(picture.image, &src, &at);
    }
    // The picture's own alpha must not let stale pixels show through.
    SDL_Surface* s = bg_layer.image;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; y++) {
        Uint32* p = row32(s, y);
        for (int x = 0; x < s->w; x++) p[x] |= 0xff000000u;
    }
    SDL_UnlockSurface(s);
}

// Gives a colour-only background a real image filled with its fill_colour; from then on
// refreshSurface blits it instead of filling.
void VelmoraLabel::giveBackgroundPixels()
{
    if (bg_layer.image || screen_w <= 0 || screen_h <= 0) return;
    bg_layer.allocImage(screen_w, screen_h, true);
    bg_layer.fill(bg_layer.fill_colour.r, bg_layer.fill_colour.g, bg_layer.fill_colour.b, 255);
}

// A negative cell keeps the current one. The check rectangles force a redraw of a sprite they
// touch even when neither its visibility nor its cell changes.
void VelmoraLabel::refreshSprite(int no, bool visible, int cell, SDL_Rect* check1, SDL_Rect* check2)
{
    if (no < 0 || no >= sprite_count) return;
    AnimationInfo& sp = sprites[no];
    if (sp.tagged_name.empty() && !(sp.transparency_mode == AnimationInfo::text && !sp.source_text.empty())) return;
    const bool touches1 = check1 && AnimationInfo::doClipping(check1, &sp.draw_rect) == 0;
    const bool touches2 = check2 && AnimationInfo::doClipping(check2, &sp.draw_rect) == 0;
    if (visible == sp.showing && (cell < 0 || cell == sp.cell_index) && !touches1 && !touches2) return;
    if (cell >= 0) sp.setCell(cell);
    sp.visible_flag = visible;
    sp.update_showing();
    // Added when hiding as well, since the area the sprite leaves must be composed again without
    // it.
    dirty_rect.add(sp.draw_rect);
}

void VelmoraLabel::alphaMaskBlend(SDL_Surface* mask, int kind, unsigned value, SDL_Rect* clip, SDL_Surface* from,
                                  SDL_Surface* to, SDL_Surface* dst)
{
    if (!from) from = transition_from_surface;
    if (!to) to = transition_to_surface;
    if (!dst) dst = composite_surface;
    if (!from || !to || !dst) return;
    SDL_Rect r = {0, 0, screen_w, screen_h};
    if (clip && !clipToArea(r = *clip, screen_w, screen_h)) return;
    // All three must hold the rectangle.
    for (SDL_Surface* s : {from, to, dst})
        if (s->w < r.x + r.w || s->h < r.y + r.h || s->format->BytesPerPixel != 4) return;
    // Any other kind, or a mask that is missing, empty or not 32-bit, falls back to the plain
    // crossfade.
    const bool masked = mask && mask->w > 0 && mask->h > 0 && mask->format->BytesPerPixel == 4 && (kind == 3 || kind == 4);
    SDL_LockSurface(from);
    SDL_LockSurface(to);
    SDL_LockSurface(dst);
    if (masked) SDL_LockSurface(mask);
    for (int y = r.y; y < r.y + r.h; y++) {
        const Uint32* f = row32(from, y) + r.x;
        const Uint32* t = row32(to, y) + r.x;
        Uint32* d = row32(dst, y) + r.x;
        if (!masked) {
            AnimationInfo::imageFilterCrossfade(d, f, t, value & 255, r.w);
            continue;
        }
        // The mask is tiled from the screen's origin: a run of its row at a time.
        const Uint32* m = row32(mask, y % mask->h);
        for (int x = 0; x < r.w;) {
            const int at = (r.x + x) % mask->w;
            // Each run ends at the mask's right edge. With a mask 100 wide, r.x = 250 and r.w =
            // 120, the first run takes 50 pixels from column 50, the second 70 from column 0.
            const int n = std::min(r.w - x, mask->w - at);
            AnimationInfo::imageFilterMaskFade(d + x, f + x, t + x, m + at, value, kind == 4, n);
            x += n;
        }
    }
    if (masked) SDL_UnlockSurface(mask);
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(to);
    SDL_UnlockSurface(from);
}

void VelmoraLabel::alphaBlendText(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* glyph, SDL_Color& colour,
                                  SDL_Rect* clip, bool rotate)
{
    if (!dst || !glyph || glyph->format->BytesPerPixel != 1 || dst->format->BytesPerPixel != 4) return;
    SDL_Rect r = rect;
    if (clip && AnimationInfo::doClipping(&r, clip) != 0) return;
    if (!clipToArea(r, dst->w, dst->h)) return;
    // The glyph's own extent along the output axes.
    const int gw = rotate ? glyph->h : glyph->w, gh = rotate ? glyph->w : glyph->h;
    // What clipping cut off on the left and top must be skipped in the glyph too: rect.x = -3
    // leaves r.x = 0 and starts at glyph column 3.
    const int ox = r.x - rect.x, oy = r.y - rect.y;
    r.w = std::min(r.w, gw - ox);
    r.h = std::min(r.h, gh - oy);
    if (r.w <= 0 || r.h <= 0) return;
    SDL_LockSurface(dst);
    SDL_LockSurface(glyph);
    const unsigned char* gp = static_cast<const unsigned char*>(glyph->pixels);
    for (int j = 0; j < r.h; j++) {
        Uint32* d = row32(dst, r.y + j) + r.x;
        for (int i = 0; i < r.w; i++) {
            // Turned a quarter clockwise, output column col reads glyph row h - 1 - col, so the
            // glyph's bottom row becomes the left column.
            const int col = ox + i, row = oy + j;
            const unsigned g =
                rotate ? gp[size_t(glyph->h - 1 - col) * glyph->pitch + size_t(row)] : gp[size_t(row) * glyph->pitch + size_t(col)];
            if (g == 0) continue;
            const Uint32 p = d[i];
            // The two weights add up to 255, so the sum shifted by 8 stays within a byte. Coverage
            // 128 of a 255 channel over black gives 128 * 255 >> 8 = 127.
            const Uint32 red = ((255 - g) * ((p >> 16) & 0xff) + g * colour.r) >> 8;
            const Uint32 grn = ((255 - g) * ((p >> 8) & 0xff) + g * colour.g) >> 8;
            const Uint32 blu = ((255 - g) * (p & 0xff) + g * colour.b) >> 8;
            d[i] = red << 16 | grn << 8 | blu;
        }
    }
    SDL_UnlockSurface(glyph);
    SDL_UnlockSurface(dst);
}
