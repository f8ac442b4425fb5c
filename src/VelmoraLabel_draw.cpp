// Drawing straight into the composite, bars, numbers and screenshots.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <string>

#include "VelmoraLabel.h"
#include "wrapping.h"
#include "encoding.h"
#include "file_replace.h"

namespace {

// Converts script coordinates to screen pixels. The command methods apply it while makeBar and
// makeNumber take finished pixel values, so a position must not be converted again there.
int ratio(int v) { return scriptToScreen(v); }

// Accepts a null surface, which is why drawfill and drawclear call it without a test of their own.
// The pixel is written as it is, so it must already be in the surface's format.
void fillSurface(SDL_Surface* s, Uint32 pixel)
{
    if (s) SDL_FillRect(s, nullptr, pixel);
}

// SDL writes the picture into memory; the file writer then puts it in place
// whole, so a killed process never leaves a torn picture. The BMP writer
// goes back to patch its header, so the memory is seekable.
struct MemoryFile {
    // The picture file as written so far. It grows in writeMemory and outlives the SDL stream,
    // whose close function does not touch it.
    std::string bytes;
    // Where the next write lands. Kept apart from the size because the writer moves back into
    // bytes it has already produced.
    size_t pos = 0;
};

// Valid only for streams made by memoryWriter, which stores the pointer that is cast back here.
MemoryFile& memoryOf(SDL_RWops* rw) { return *static_cast<MemoryFile*>(rw->hidden.unknown.data1); }

// Returns the number of items, not bytes, as SDL expects from a write function; a smaller number
// than count would mean failure.
size_t writeMemory(SDL_RWops* rw, const void* data, size_t size, size_t count)
{
    MemoryFile& m = memoryOf(rw);
    const size_t n = size * count;
    // Nothing to copy. Returning early also avoids indexing the string at a position that may lie
    // past its end.
    if (n == 0) return count;
    // Grows but never shrinks, so patching keeps what follows. With 60 bytes held and the position
    // at 2, a write of 4 replaces bytes 2 to 5 and the size stays 60. After a seek past the end,
    // resize fills the gap with zeros.
    if (m.pos + n > m.bytes.size()) m.bytes.resize(m.pos + n);
    memcpy(&m.bytes[m.pos], data, n);
    m.pos += n;
    return count;
}

// Moves the position without changing the data; the string grows only on a later write. A whence
// other than SET or CUR counts from the end: with 60 bytes, an offset of -4 gives 56.
Sint64 seekMemory(SDL_RWops* rw, Sint64 offset, int whence)
{
    MemoryFile& m = memoryOf(rw);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? Sint64(m.pos) : Sint64(m.bytes.size());
    // A target before the start is refused and the position stays where it was.
    if (base + offset < 0) return -1;
    m.pos = size_t(base + offset);
    return Sint64(m.pos);
}

// Wraps a MemoryFile as a write-only SDL stream, or returns null when SDL has no memory for it.
// The caller keeps ownership of the MemoryFile, which must live until the stream is closed.
SDL_RWops* memoryWriter(MemoryFile* out)
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->size = [](SDL_RWops* r) { return Sint64(memoryOf(r).bytes.size()); };
    rw->seek = seekMemory;
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = writeMemory;
    // Frees the stream object alone. The bytes stay with the caller, who needs them after SDL has
    // closed the stream.
    rw->close = [](SDL_RWops* r) {
        SDL_FreeRW(r);
        return 0;
    };
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = out;
    return rw;
}

}  // namespace

// Keeps a scaled copy of upload_surface in screenshot_surface for savescreenshot to write later. A
// buffer that already has the right size and format is used again.
int VelmoraLabel::getscreenshotCommand(const CBString&)
{
    int w = script_h.readIntValue();
    int h = script_h.readIntValue();
    // A size of zero or less becomes 1, so there is at least one pixel to scale into.
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    // The blank stand-in of savescreenshot has the layer format: replaced too.
    if (screenshot_surface &&
        (screenshot_surface->w != w || screenshot_surface->h != h || screenshot_surface->format->Amask != 0)) {
        SDL_FreeSurface(screenshot_surface);
        screenshot_surface = nullptr;
    }
    // Zero masks at 32 bits let SDL choose a layout without alpha. That gives an Amask of 0, the
    // mark by which the test above recognises its own buffers.
    if (!screenshot_surface) screenshot_surface = SDL_CreateRGBSurface(0, w, h, 32, 0, 0, 0, 0);
    if (!screenshot_surface || !upload_surface || !one_pixel_surface) return cmd_continue;
    // The scaling works on a temporary copy in the format of one_pixel_surface, and upload_surface
    // itself is left alone. If the conversion fails, the buffer keeps what it held.
    SDL_Surface* copy = SDL_ConvertSurface(upload_surface, one_pixel_surface->format, 0);
    if (copy) {
        AnimationInfo::resizeSurface(copy, screenshot_surface, 1);
        SDL_FreeSurface(copy);
    }
    return cmd_continue;
}

// Checks the name, makes the folder, builds the BMP in memory and then has replaceFile put it on
// disk. Each failure prints a message and returns cmd_continue, so the script goes on without the
// picture. The buffer is kept and can be saved again under another name.
int VelmoraLabel::savescreenshotCommand(const CBString& cmd)
{
    CBString name = script_h.readStrValue();
    const char* dot = strrchr(name.c_str(), '.');
    // Without a dot the whole name serves as the extension, so "shot" is turned down as SHOT.
    CBString ext = dot ? dot + 1 : name.c_str();
    CBString upper;
    // The cast matters for names with bytes above 127: toupper is undefined for negative values
    // other than EOF.
    for (int i = 0; i < ext.length(); i++) upper += char(toupper((unsigned char)ext[i]));
    if (upper != "BMP") {
        printf("%s: %s files are not supported.\n", cmd.c_str(), upper.c_str());
        return cmd_continue;
    }

    // Folder separators of the script's kind become "/"; a two-byte
    // character whose second byte looks like one is left alone.
    CBString rel;
    for (const char* p = name.c_str(); *p;) {
        // Without a file encoding each byte is taken as a character of its own.
        const int n = file_encoding ? file_encoding->Charsz_impl(p, nullptr) : 1;
        if (n <= 1) {
            rel += *p == '\\' ? '/' : *p;
            p++;
        } else {
            // Also stops at the terminator, in case the name ends in the middle of a character.
            for (int i = 0; i < n && *p; i++) rel += *p++;
        }
    }
    // The file must stay inside the save folder.
    bool escapes = rel[0] == '/';
    // Looks for ".." as a whole path part: "a/../b" and ".." match, "a..b" does not. It runs on
    // the converted name, so backslashes count as separators. Each index is read only after the
    // byte before it proved to be a dot, so the scan does not pass the terminator.
    for (int i = 0; i < rel.length() && !escapes; i++)
        if (rel[i] == '.' && rel[i + 1] == '.' && (i == 0 || rel[i - 1] == '/') &&
            (rel[i + 2] == '/' || rel[i + 2] == '\0'))
            escapes = true;
    if (escapes) {
        printf("%s: refusing to write outside the save folder: %s\n", cmd.c_str(), name.c_str());
        return cmd_continue;
    }

    CBString path = script_h.save_path + rel;
    const char* slash = strrchr(path.c_str(), '/');
    if (slash && slash > path.c_str()) {
        CBString folder = path;
        folder.trunc(int(slash - path.c_str()));
        // Makes the last folder only: for "save/a/b.bmp" that is "save/a", and "save" must exist.
        // The result is not looked at, since the folder is usually there already and that counts
        // as an error for mkdir.
        mkdir(folder.c_str(), 0755);
    }

    if (!screenshot_surface) {
        printf("savescreenshot: no screenshot buffer, creating a blank 1x1 surface.\n");
        // The blank stays in screenshot_surface, so later saves use it as well until getscreenshot
        // or deletescreenshot replaces or drops it.
        screenshot_surface = AnimationInfo::allocSurface(1, 1);
        if (!screenshot_surface) return cmd_continue;
    }
    MemoryFile picture;
    SDL_RWops* memory = memoryWriter(&picture);
    // The final 1 tells SDL to close the stream in any case, so it is not closed here, not even
    // after a failure.
    if (!memory || SDL_SaveBMP_RW(screenshot_surface, memory, 1) != 0) {
        printf("%s: cannot write %s: %s\n", cmd.c_str(), path.c_str(), SDL_GetError());
        return cmd_continue;
    }
    // A result of -1 is reported as a file that could not be opened. Any other nonzero result
    // counts as a failed write, with the reason taken from errno.
    const int written = replaceFile(path, picture.bytes.data(), picture.bytes.size(), nullptr, nullptr, true);
    if (written == -1)
        printf("%s: cannot open %s for writing\n", cmd.c_str(), path.c_str());
    else if (written != 0)
        printf("%s: cannot write %s: %s\n", cmd.c_str(), path.c_str(), strerror(errno));
    return cmd_continue;
}

int VelmoraLabel::deletescreenshotCommand(const CBString&)
{
    if (screenshot_surface) SDL_FreeSurface(screenshot_surface);
    // Must be null after the free, because getscreenshot and savescreenshot decide by this pointer
    // whether a buffer exists.
    screenshot_surface = nullptr;
    return cmd_continue;
}

// The arguments are read in separate steps because C++ leaves the order of evaluation inside a
// call open. They are all read before the number is tested, so the script position is past the
// statement even when the bar is refused.
int VelmoraLabel::barCommand(const CBString& cmd)
{
    const int no = script_h.readIntValue();
    const int value = script_h.readIntValue();
    const int x = script_h.readIntValue(), y = script_h.readIntValue();
    const int w = script_h.readIntValue(), h = script_h.readIntValue();
    const int max = script_h.readIntValue();
    const CBString colour = script_h.readStrValue();
    if (!indexInRange(cmd, no, 99)) return cmd_continue;
    makeBar(no, value, ratio(x), ratio(y), ratio(w), ratio(h), max, readColour(colour.c_str()));
    return cmd_continue;
}

// Builds or rebuilds bar number no, from 0 to 99, as a filled rectangle of width * value / max
// pixels. A width of 200, a value of 30 and a max of 120 give 50. The value is not held to max:
// 150 of 100 draws 300 pixels.
void VelmoraLabel::makeBar(int no, int value, int x, int y, int width, int height, int max, rgb_t colour)
{
    if (no < 0 || no > 99) return;
    // A reference to the slot, so the new object below is stored in bar_layers directly.
    AnimationInfo*& bar = bar_layers[no];
    if (bar) {
        // Marked before draw_rect is overwritten; otherwise the old bar's area would not be
        // redrawn.
        dirty_rect.add(bar->draw_rect);
        bar->remove();
    } else {
        bar = new AnimationInfo;
    }
    bar->transparency_mode = AnimationInfo::opaque;
    bar->cell_count = 1;
    bar->setCell(0);
    bar->gauge_value = value;
    bar->draw_rect.x = x;
    bar->draw_rect.y = y;
    bar->gauge_width = width;
    bar->draw_rect.h = height;
    bar->gauge_max = max;
    bar->fill_colour = colour;
    // A maximum of 0 has no gauge to draw.
    if (bar->gauge_width <= 0 || max == 0) return;
    // In 64 bits because the product can leave the int range: 1000 * 3000000 is 3000000000. The
    // division rounds toward zero, so a small value such as 1 of 1000 at width 200 gives 0 and no
    // picture.
    const int64_t w = int64_t(bar->gauge_width) * value / max;
    if (w <= 0 || bar->draw_rect.h <= 0) return;
    // Capped like any picture, so that no value asks for a huge surface.
    bar->draw_rect.w = int(std::min<int64_t>(w, AnimationInfo::max_side));
    bar->draw_rect.h = int(std::min<int64_t>({int64_t(bar->draw_rect.h), int64_t(AnimationInfo::max_side),
                                              AnimationInfo::max_area / bar->draw_rect.w}));
    bar->allocImage(bar->draw_rect.w, bar->draw_rect.h);
    bar->fill(bar->fill_colour.r, bar->fill_colour.g, bar->fill_colour.b, 255);
    dirty_rect.add(bar->draw_rect);
}

int VelmoraLabel::barclearCommand(const CBString&)
{
    // The loop variable is a reference so that the null written below reaches the array; a copy
    // would leave a dangling pointer there.
    for (AnimationInfo*& bar : bar_layers) {
        if (!bar) continue;
        // The rectangle lives in the bar, so it has to be noted before the delete.
        dirty_rect.add(bar->draw_rect);
        delete bar;
        bar = nullptr;
    }
    return cmd_continue;
}

// The other draw commands only change composite_surface and mark nothing dirty. This one hands the
// whole screen to flushDirect, and since that covers every area, the collected dirty rectangle can
// be emptied.
int VelmoraLabel::drawCommand(const CBString&)
{
    SDL_Rect r = {0, 0, screen_w, screen_h};
    flushDirect(r, 0, true);
    dirty_rect.clear();
    return cmd_continue;
}

int VelmoraLabel::drawfillCommand(const CBString&)
{
    // Keeps the low 8 bits: 256 becomes 0 and -1 becomes 255.
    const int r = script_h.readIntValue() & 0xff;
    const int g = script_h.readIntValue() & 0xff;
    const int b = script_h.readIntValue() & 0xff;
    // Packs opaque alpha, red, green and blue from the top byte down: 255, 128, 0 gives
    // 0xffff8000.
    fillSurface(composite_surface, 0xff000000u | Uint32(r) << 16 | Uint32(g) << 8 | Uint32(b));
    return cmd_continue;
}

int VelmoraLabel::drawclearCommand(const CBString&)
{
    fillSurface(composite_surface, 0xff000000u);
    return cmd_continue;
}

int VelmoraLabel::drawbgCommand(const CBString&)
{
    if (!composite_surface) return cmd_continue;
    // Called before the background's picture is used, as bgcopy and drawbg2 also do.
    giveBackgroundPixels();
    SDL_Rect clip = {0, 0, composite_surface->w, composite_surface->h};
    bg_layer.blendOnSurface(composite_surface, bg_layer.draw_rect.x, bg_layer.draw_rect.y, clip, 256);
    return cmd_continue;
}

int VelmoraLabel::drawtextCommand(const CBString&)
{
    if (!composite_surface) return cmd_continue;
    SDL_Rect clip = {0, 0, composite_surface->w, composite_surface->h};
    text_layer.blendOnSurface(composite_surface, 0, 0, clip, 256);
    return cmd_continue;
}

// Draws one cell of a sprite into the composite at a given place. The position goes straight to
// the blend and is not stored in the sprite, unlike in drawsp2.
int VelmoraLabel::drawspCommand(const CBString& cmd)
{
    const int no = script_h.readIntValue();
    const int cell = script_h.readIntValue();
    const int alpha = script_h.readIntValue();
    const int x = wrapMul(ratio(script_h.readIntValue()), 2);
    const int y = wrapMul(ratio(script_h.readIntValue()), 2);
    if (!spriteInRange(cmd, no, false) || !composite_surface) return cmd_continue;
    AnimationInfo& sp = sprites[no];
    // The cell is switched just for this drawing and put back afterwards, so the sprite's own
    // display is not changed by it.
    const int old = sp.cell_index;
    sp.setCell(cell);
    SDL_Rect clip = {0, 0, composite_surface->w, composite_surface->h};
    sp.blendOnSurface(composite_surface, x, y, clip, alpha);
    sp.setCell(old);
    return cmd_continue;
}

// Makes the picture in upload_surface the new background: first into the composite, then from
// there into bg_layer, which becomes a single opaque cell at the top left corner.
int VelmoraLabel::bgcopyCommand(const CBString&)
{
    if (!upload_surface || !composite_surface) return cmd_continue;
    SDL_BlitSurface(upload_surface, nullptr, composite_surface, nullptr);
    fprintf(stderr, "Likely not-updated command used bgcopyCommand\n");
    bg_layer.cell_count = 1;
    bg_layer.transparency_mode = AnimationInfo::opaque;
    bg_layer.draw_rect.x = bg_layer.draw_rect.y = 0;
    giveBackgroundPixels();
    bg_layer.copySurface(composite_surface, nullptr);
    // The copy is a screen picture: opaque everywhere.
    if (bg_layer.image) {
        SDL_Surface* s = bg_layer.image;
        for (int yy = 0; yy < s->h; yy++) {
            // Rows are found by pitch, which counts bytes and may exceed the visible width, so the
            // offset is added before the cast to 32-bit pixels.
            Uint32* p = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(yy) * s->pitch);
            // Sets the alpha byte and leaves the colour alone: 0x00123456 becomes 0xff123456.
            for (int xx = 0; xx < s->w; xx++) p[xx] |= 0xff000000u;
        }
    }
    return cmd_continue;
}

// Like drawsp with scaling and rotation, but position, scale and angle are written into the sprite
// and stay there. Only the cell is restored.
int VelmoraLabel::drawsp2Command(const CBString& cmd)
{
    const int no = script_h.readIntValue();
    const int cell = script_h.readIntValue();
    const int alpha = script_h.readIntValue();
    const int x = wrapMul(ratio(script_h.readIntValue()), 2);
    const int y = wrapMul(ratio(script_h.readIntValue()), 2);
    const int sx = script_h.readIntValue(), sy = script_h.readIntValue(), rot = script_h.readIntValue();
    if (!spriteInRange(cmd, no, false) || !composite_surface) return cmd_continue;
    AnimationInfo& sp = sprites[no];
    sp.draw_rect.x = x;
    sp.draw_rect.y = y;
    sp.scale_x_percent = sx;
    sp.scale_y_percent = sy;
    sp.rotation_degrees = rot;
    // Has to follow the new scale and angle, and come before the blend that uses the matrix.
    sp.calcAffineMatrix();
    const int old = sp.cell_index;
    sp.setCell(cell);
    SDL_Rect clip = {0, 0, screen_w, screen_h};
    sp.blendOnSurface2(composite_surface, x, y, clip, alpha);
    sp.setCell(old);
    return cmd_continue;
}

// Takes the four matrix entries from the script instead of working them out from scale and angle.
// Entries are in thousandths, so 1000 stands for 1. The inverse is worked out here because
// calcAffineMatrix is not called.
int VelmoraLabel::drawsp3Command(const CBString& cmd)
{
    const int no = script_h.readIntValue();
    const int cell = script_h.readIntValue();
    const int alpha = script_h.readIntValue();
    const int x = wrapMul(ratio(script_h.readIntValue()), 2);
    const int y = wrapMul(ratio(script_h.readIntValue()), 2);
    int m[4];
    for (int& v : m) v = script_h.readIntValue();
    if (!spriteInRange(cmd, no, false) || !composite_surface) return cmd_continue;
    AnimationInfo& sp = sprites[no];
    const int old = sp.cell_index;
    sp.setCell(cell);
    for (int i = 0; i < 4; i++) sp.transform[i] = m[i];
    // 64 bits: the script's matrix entries may be large.
    const int64_t det = int64_t(m[3]) * m[0] - int64_t(m[1]) * m[2];
    // Below 1000 in size the determinant divided by 1000 would be 0, and the divisions that follow
    // would fail.
    if (det <= -1000 || det >= 1000) {
        const int64_t t = det / 1000;
        // Swaps the diagonal, negates the other two and divides by the determinant, all in
        // thousandths. For 2000, 0, 0, 2000 the determinant is 4000000, t is 4000 and the diagonal
        // becomes 2000 * 1000 / 4000 = 500, one half.
        const int64_t inv[4] = {int64_t(m[3]) * 1000 / t, int64_t(m[1]) * -1000 / t, int64_t(m[2]) * -1000 / t,
                                int64_t(m[0]) * 1000 / t};
        // Held to the int range before the cast. Entries 1, 1, 2999000, 3000000 give t = 1 and a
        // first value of 3000000000, which is cut to INT32_MAX.
        for (int i = 0; i < 4; i++) sp.inverse_transform[i] = int(std::max<int64_t>(std::min<int64_t>(inv[i], INT32_MAX), INT32_MIN));
    }
    SDL_Rect clip = {0, 0, screen_w, screen_h};
    sp.blendOnSurface2(composite_surface, x, y, clip, alpha);
    sp.setCell(old);
    return cmd_continue;
}

int VelmoraLabel::drawbg2Command(const CBString&)
{
    const int x = ratio(script_h.readIntValue());
    const int y = ratio(script_h.readIntValue());
    // Scale and angle go into bg_layer as they are read, and so stay changed even when there is no
    // composite to draw on.
    bg_layer.scale_x_percent = script_h.readIntValue();
    bg_layer.scale_y_percent = script_h.readIntValue();
    bg_layer.rotation_degrees = script_h.readIntValue();
    if (!composite_surface) return cmd_continue;
    giveBackgroundPixels();
    bg_layer.draw_rect.x = x;
    bg_layer.draw_rect.y = y;
    bg_layer.calcAffineMatrix();
    SDL_Rect clip = {0, 0, screen_w, screen_h};
    bg_layer.blendOnSurface2(composite_surface, x, y, clip, 256);
    return cmd_continue;
}

int VelmoraLabel::prnumCommand(const CBString& cmd)
{
    // A nonzero result is passed up before any argument is read, so a restart can take the
    // statement from its beginning.
    if (const int r = leaveTextDisplayMode()) return r;
    const int no = script_h.readIntValue();
    const int value = script_h.readIntValue();
    const int x = script_h.readIntValue(), y = script_h.readIntValue();
    const int w = script_h.readIntValue(), h = script_h.readIntValue();
    const CBString colour = script_h.readStrValue();
    if (!indexInRange(cmd, no, 99)) return cmd_continue;
    // Only the position is converted to screen pixels; the glyph size is handed on as the script
    // gave it.
    makeNumber(no, value, ratio(x), ratio(y), w, h, readColour(colour.c_str()));
    return cmd_continue;
}

// Replaces number display no, from 0 to 99, with a new text layer. Unlike makeBar it deletes the
// old object instead of using it again, so no setting carries over.
void VelmoraLabel::makeNumber(int no, int value, int x, int y, int glyph_width, int glyph_height, rgb_t colour)
{
    if (no < 0 || no > 99) return;
    AnimationInfo*& num = prnum_layers[no];
    if (num) {
        dirty_rect.add(num->draw_rect);
        delete num;
    }
    num = new AnimationInfo;
    num->transparency_mode = AnimationInfo::text;
    num->cell_count = 1;
    num->setCell(0);
    num->cell_colours.assign(1, colour);
    num->gauge_value = value;
    num->draw_rect.x = x;
    num->draw_rect.y = y;
    num->glyph_width = glyph_width;
    num->glyph_height = glyph_height;
    // Three characters wide, padded with the locale's space.
    num->source_text = stringFromInteger(value, 3, false, false);
    // Comes after the text, glyph size and colour are set, since it prepares the picture from
    // them. The new area is marked afterwards because only x and y of the rectangle were filled in
    // above.
    setupAnimationInfo(num, nullptr);
    dirty_rect.add(num->draw_rect);
}

int VelmoraLabel::prnumclearCommand(const CBString&)
{
    // As in prnum, nothing is cleared until text display mode has been left.
    if (const int r = leaveTextDisplayMode()) return r;
    for (AnimationInfo*& num : prnum_layers) {
        if (!num) continue;
        dirty_rect.add(num->draw_rect);
        delete num;
        num = nullptr;
    }
    return cmd_continue;
}
