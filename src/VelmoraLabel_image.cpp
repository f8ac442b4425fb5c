// Image tags, picture loading and decoding, rectangle pictures, and the
// placing of a layer for drawing.
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "BaseReader.h"
#include "VelmoraLabel.h"

// Turns an image tag string into a ready surface and draws it. parseTaggedString splits the tag
// into transparency, cells, timing and source text; setupAnimationInfo then hands text to
// buildStringLayer and other sources to loadImage. loadImage gets its pixels from a file or a
// painted rectangle, settles whether alpha counts, converts and scales. Sizes are checked against
// AnimationInfo::sizeAllowed from the file header where it can be read, and again after decoding.
// A tag has to be parsed before its layer is set up, since the setup reads the fields the parser
// fills in.
int VelmoraLabel::getNumberFromBuffer(const char** buf)
{
    int value = 0;
    while (**buf >= '0' && **buf <= '9') {
        const int digit = **buf - '0';
        // Absurdly long numbers stay at the largest int instead of wrapping.
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        (*buf)++;
    }
    return value;
}

// Reads the tag from left to right with one pointer: optional b, mode, optional cell part, then
// ";" and the source. ":a/4,100,0;pic.png" gives alpha_half, 4 cells of 100 each, cycle_kind 0,
// animated true and the source pic.png. A name without a leading colon is taken whole as the
// source.
void VelmoraLabel::parseTaggedString(AnimationInfo* anim, bool force_opaque)
{
    if (!anim || anim->tagged_name.empty()) return;
    anim->removeTag();
    anim->cell_count = 1;
    anim->cell_index = 0;
    anim->transparency_mode = force_opaque ? AnimationInfo::opaque : trans_mode;
    anim->native_resolution = false;

    // The name stays unchanged while we scan it, so its bytes stay valid.
    const char* buffer = anim->tagged_name.c_str();
    if (buffer[0] == ':') {
        buffer++;
        while (*buffer == ' ') buffer++;
        if (*buffer == 'b') {
            anim->native_resolution = true;
            buffer++;
        }
        const char mode = *buffer;
        const bool text_tag = mode == 's' || mode == 'S';
        if (mode == '!') {
            anim->transparency_mode = AnimationInfo::palette;
            buffer++;
            anim->palette_index = getNumberFromBuffer(&buffer);
        } else if (mode == '#') {
            anim->transparency_mode = AnimationInfo::key_colour;
            anim->colour_key = readColour(buffer);
            buffer += 7;
        } else if (text_tag) {
            anim->transparency_mode = AnimationInfo::text;
            anim->centre_on_x = mode == 'S';
            anim->cell_count = 0;
            buffer++;
            if (*buffer == '/') {
                // The caller may be between arguments of its own command.
                const int token_flags = script_h.token_flags;
                // The script reader is pointed at the tag itself, so the sizes may be anything
                // readIntValue accepts. The order is width, height, pitch; a missing height equals
                // the width and a missing pitch is 0.
                script_h.pushCurrent(buffer + 1);
                anim->glyph_width = script_h.readIntValue();
                anim->glyph_height = anim->glyph_width;
                anim->glyph_pitch = 0;
                if (script_h.hasMoreArgs()) {
                    anim->glyph_height = script_h.readIntValue();
                    if (script_h.hasMoreArgs()) {
                        anim->glyph_pitch = script_h.readIntValue();
                        if (script_h.hasMoreArgs()) script_h.readIntValue();
                    }
                }
                // Has to be fetched before popCurrent, while the reader still stands in the tag,
                // because the scan resumes from here.
                buffer = script_h.next_pos;
                script_h.popCurrent();
                script_h.token_flags = token_flags;
            } else {
                anim->glyph_width = anim->glyph_height =
                    sentence_font.size_override ? sentence_font.size_override : sentence_font.font_size;
                anim->glyph_pitch = sentence_font.pitch_x;
            }
            while (*buffer && *buffer != '#') buffer++;
            // "##" is a short form for two cells: white first, then the default rgb_t. It must be
            // tested before the single "#", which would try to read a colour from it.
            if (buffer[0] == '#' && buffer[1] == '#') {
                anim->cell_count = 2;
                anim->cell_colours.assign(2, rgb_t());
                anim->cell_colours[0] = rgb_t{255, 255, 255};
                buffer += 2;
            } else if (*buffer == '#') {
                anim->cell_colours.clear();
                while (*buffer == '#') {
                    anim->cell_colours.push_back(readColour(buffer));
                    buffer += 7;
                }
                anim->cell_count = int(anim->cell_colours.size());
            }
        } else {
            if (mode == 'a') anim->transparency_mode = AnimationInfo::alpha_half;
            else if (mode == 'c') anim->transparency_mode = AnimationInfo::opaque;
            else if (mode == 'l') anim->transparency_mode = AnimationInfo::key_top_left;
            else if (mode == 'r') anim->transparency_mode = AnimationInfo::key_top_right;
            else if (mode == 'm') {
                anim->transparency_mode = AnimationInfo::mask_image;
                const char* end = buffer + 1;
                while (*end && *end != ';' && *end != '\n') end++;
                // The mask name may hold "/": the scan goes on at its ";".
                if (*end == ';') {
                    // For ":mmask.bmp;pic.bmp" the pointer is on the first m and end is 9 further
                    // on, so 8 characters, mask.bmp, are copied. Leaving the pointer on the ";"
                    // skips the cell part, so such a tag keeps one cell.
                    anim->mask_name = CBString(buffer + 1, int(end - buffer - 1));
                    buffer = end;
                }
            }
        }
        if (!text_tag)
            while (*buffer && *buffer != '/' && *buffer != ';') buffer++;

        if (*buffer == '/') {
            buffer++;
            const int cells = getNumberFromBuffer(&buffer);
            if (cells == 0) {
                fprintf(stderr, "VelmoraLabel::parseTaggedString  The number of cells is 0\n");
                anim->cell_count = 0;
                return;
            }
            if (cells > AnimationInfo::max_cells) {
                fprintf(stderr, "VelmoraLabel::parseTaggedString  The number of cells is too large (%d)\n", cells);
                anim->cell_count = 0;
                return;
            }
            anim->cell_count = cells;
            anim->cell_durations.assign(size_t(cells), 0);
            if (*buffer) buffer++;
            if (*buffer == '<') {
                buffer++;
                // "/3,<100,200,300>,0" fills one duration per cell. The extra step passes the
                // comma or the closing ">", and the test for the end keeps a short list from
                // running beyond the string.
                for (int i = 0; i < cells; i++) {
                    anim->cell_durations[size_t(i)] = getNumberFromBuffer(&buffer);
                    if (*buffer) buffer++;
                }
            } else {
                anim->cell_durations.assign(size_t(cells), getNumberFromBuffer(&buffer));
            }
            while (*buffer && *buffer != ',') buffer++;
            if (*buffer == ',') buffer++;
            if (*buffer) {
                anim->cycle_kind = *buffer - '0';
                anim->animated = *buffer != '3';
            }
            while (*buffer && *buffer != ';') buffer++;
        }
        if (*buffer == ';') buffer++;
    }

    // A text source starting with "$" is evaluated right now, so the layer holds the string's
    // value at parse time and not a reference to the variable.
    if (anim->transparency_mode == AnimationInfo::text && *buffer == '$') {
        const int token_flags = script_h.token_flags;
        script_h.pushCurrent(buffer);
        anim->source_text = script_h.readStrValue();
        script_h.popCurrent();
        script_h.token_flags = token_flags;
    } else {
        anim->source_text = buffer;
    }
}

// Builds the pixels for a tag parsed earlier. info only matters for text layers; a mask is loaded
// with the same native_resolution as its picture, so both get the same scale.
void VelmoraLabel::setupAnimationInfo(AnimationInfo* anim, Fontinfo* info)
{
    if (!anim) return;
    if (anim->transparency_mode == AnimationInfo::text) {
        buildStringLayer(anim, info);
        return;
    }
    bool has_alpha = false;
    SDL_Surface* picture = loadImage(anim->source_text, &has_alpha, anim->native_resolution);
    if (!picture) {
        anim->deleteImage();
        return;
    }
    SDL_Surface* mask = nullptr;
    if (anim->transparency_mode == AnimationInfo::mask_image)
        mask = loadImage(anim->mask_name, nullptr, anim->native_resolution);
    // Both surfaces still belong to this method and are freed right after, so setupImage must not
    // hold on to them. A mask that fails to load arrives as null, the same as for modes that use
    // none.
    anim->setupImage(picture, mask, has_alpha, 1, 1);
    SDL_FreeSurface(picture);
    if (mask) SDL_FreeSurface(mask);
}

void VelmoraLabel::drawTaggedSurface(SDL_Surface* dst, AnimationInfo* anim, SDL_Rect& clip)
{
    if (!anim) return;
    int x = anim->draw_rect.x, y = anim->draw_rect.y;
    if (!anim->absolute_position) {
        x += int(std::floor(screen_ratio1 * (sentence_font.top_x + sentence_font.pen_x) / screen_ratio2));
        y += screen_ratio1 * (sentence_font.top_y + sentence_font.pen_y) / screen_ratio2;
    }
    if (anim->use_transform) anim->blendOnSurface2(dst, x, y, clip, anim->opacity);
    else anim->blendOnSurface(dst, x, y, clip, anim->opacity);
}

// True when every pixel of the ARGB surface is fully opaque.
static bool allOpaque(SDL_Surface* s)
{
    for (int y = 0; y < s->h; y++) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < s->w; x++)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

static bool anyColour(SDL_Surface* s, Uint32 rgb)
{
    for (int y = 0; y < s->h; y++) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < s->w; x++)
            if ((row[x] & 0xffffff) == rgb) return true;
    }
    return false;
}

// Returns a new surface the caller must free, or null on failure. If has_alpha is given, it first
// receives an answer from the decoded format, which png_mask_mode may then overrule or have
// checked against the pixels.
SDL_Surface* VelmoraLabel::loadImage(const CBString& name, bool* has_alpha, bool native)
{
    if (name.empty()) return nullptr;
    const int scale = native ? 1 : 2;
    SDL_Surface* decoded = name[0] == '>' ? createRectangleSurface(name) : createSurfaceFromFile(name, nullptr, scale);
    if (!decoded) return nullptr;
    // Formats whose header is not read beforehand are checked once decoded,
    // before the enlarged copy is made.
    if (!AnimationInfo::sizeAllowed(int64_t(decoded->w) * scale, int64_t(decoded->h) * scale)) {
        fprintf(stderr, " *** can't load file [%s]: picture too large (%dx%d) ***\n", name.c_str(), decoded->w,
                decoded->h);
        SDL_FreeSurface(decoded);
        return nullptr;
    }

    bool prealloc_kind = false, no_palette = false;
    if (has_alpha) {
        *has_alpha = decoded->format->Amask != 0;
        // Flags and palette must be read now, since the decoded surface is freed after the
        // conversion. A surface without an alpha mask but with SDL_PREALLOC counts as possibly
        // having alpha until the tests below.
        if (!*has_alpha && (decoded->flags & SDL_PREALLOC)) {
            *has_alpha = true;
            prealloc_kind = true;
            no_palette = decoded->format->palette == nullptr;
        }
    }

    SDL_Surface* converted = nullptr;
    if (one_pixel_surface) {
        // The pixel tests further down read alpha from the top byte, so one_pixel_surface has to
        // have that layout, as ARGB8888 does.
        converted = SDL_ConvertSurface(decoded, one_pixel_surface->format, 0);
    } else {
        SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
        if (format) converted = SDL_ConvertSurface(decoded, format, 0);
        SDL_FreeFormat(format);
    }
    SDL_FreeSurface(decoded);
    if (!converted) return nullptr;

    if (has_alpha && *has_alpha) {
        // Mode 2 ignores alpha altogether, mode 0 decides by the pixels, and other values keep the
        // answer taken from the format.
        if (png_mask_mode == 2) {
            *has_alpha = false;
        } else if (png_mask_mode == 0 && converted->w > 0 && converted->h > 0) {
            SDL_LockSurface(converted);
            // A first pixel that is not fully opaque already proves that alpha is in use, so the
            // full scan is spared. Otherwise the whole picture is examined, and one that is opaque
            // everywhere is reported as having no alpha.
            const Uint32 first = *static_cast<const Uint32*>(converted->pixels);
            if ((first >> 24) == 0xff) {
                *has_alpha = !allOpaque(converted);
                // A fully opaque picture of the preallocated kind without a palette still counts
                // as having alpha if the colour 0x000001 occurs in it, unless the first pixel
                // itself has that colour.
                if (!*has_alpha && prealloc_kind && no_palette && (first & 0xffffff) != 0x000001)
                    *has_alpha = anyColour(converted, 0x000001);
            }
            SDL_UnlockSurface(converted);
        }
    }

    // Zero-filled already.
    SDL_Surface* result = AnimationInfo::allocWholeSurface(converted->w * scale, converted->h * scale);
    if (result) SDL_BlitScaled(converted, nullptr, result, nullptr);
    SDL_FreeSurface(converted);
    return result;
}

namespace {

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
int le16(const unsigned char* p) { return p[1] << 8 | p[0]; }

// The size a picture's header claims, read without decoding it, for the
// formats games use; false when the format is not one of them or the header
// is cut short (the decoder then finds out for itself).
bool claimedSize(const unsigned char* b, size_t n, int64_t& w, int64_t& h)
{
    if (n >= 24 && memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(b + 12, "IHDR", 4) == 0) {
        w = be32(b + 16), h = be32(b + 20);
        return true;
    }
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        if (le32(b + 14) == 12) {  // the old 12-byte header with 16-bit sizes
            w = le16(b + 18), h = le16(b + 20);
        } else {
            w = int32_t(le32(b + 18)), h = int32_t(le32(b + 22));
            if (w < 0) w = -w;
            if (h < 0) h = -h;  // a negative height is a top-down picture
        }
        return true;
    }
    if (n >= 10 && (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0)) {
        w = le16(b + 6), h = le16(b + 8);
        return true;
    }
    if (n >= 4 && b[0] == 0xff && b[1] == 0xd8) {
        // JPEG: walk the segments to the first start of frame.
        size_t i = 2;
        while (i + 9 <= n && b[i] == 0xff) {
            const unsigned char m = b[i + 1];
            // These markers begin a frame header; c4, c8 and cc lie in the same range but carry no
            // frame size.
            if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
                h = b[i + 5] << 8 | b[i + 6], w = b[i + 7] << 8 | b[i + 8];
                return true;
            }
            // The segment length includes its own two bytes but not the two marker bytes. A
            // segment at offset 2 with length 16 therefore puts the next marker at 2 + 2 + 16 =
            // 20.
            i += 2 + size_t(b[i + 2] << 8 | b[i + 3]);
        }
        return false;
    }
    if (n >= 30 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WEBP", 4) == 0) {
        if (memcmp(b + 12, "VP8X", 4) == 0) {
            w = 1 + int64_t(b[24] | b[25] << 8 | b[26] << 16), h = 1 + int64_t(b[27] | b[28] << 8 | b[29] << 16);
            return true;
        }
        if (memcmp(b + 12, "VP8L", 4) == 0) {
            // Two 14-bit fields, each holding its size less one: a low field of 799 means a width
            // of 800.
            const uint32_t bits = le32(b + 21);
            w = 1 + int64_t(bits & 0x3fff), h = 1 + int64_t((bits >> 14) & 0x3fff);
            return true;
        }
        if (memcmp(b + 12, "VP8 ", 4) == 0) {
            w = le16(b + 26) & 0x3fff, h = le16(b + 28) & 0x3fff;
            return true;
        }
        return false;
    }
    if (n >= 12 && memcmp(b, "qoif", 4) == 0) {
        w = be32(b + 4), h = be32(b + 8);
        return true;
    }
    return false;
}

}  // namespace

// The lookback arrows and click cursors may be missing without a word.
static bool isQuietName(const CBString& name)
{
    static const char* const quiet[] = {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp",
                                        "doffcur.bmp", "cursor0.bmp", "cursor1.bmp"};
    for (const char* q : quiet)
        if (name == q) return true;
    return false;
}

// Fetches the file's bytes through the reader and decodes them into a surface the caller must
// free, or returns null. scale only serves the size check; nothing is enlarged here.
SDL_Surface* VelmoraLabel::createSurfaceFromFile(const CBString& name, int* location, int scale)
{
    BaseReader* reader = ScriptHandler::cBR;
    size_t length = reader ? reader->getFileLength(name) : 0;
    CBString read_name = name;
    bool from_save_folder = false;
    if (length == 0) {
        // The save folder is the second place to look. The file is opened here only to learn its
        // length; the bytes come through the reader later, which is why a missing reader means
        // failure even when the file exists.
        CBString path = script_h.save_path + name;
        for (int i = 0; i < path.length(); i++)
            if (path[i] == '\\') path.at(i) = '/';
        FILE* fp = fopen(path.c_str(), "rb");
        if (fp) {
            if (fseek(fp, 0, SEEK_END) == 0) {
                const long end = ftell(fp);
                if (end > 0) length = size_t(end);
            }
            fclose(fp);
        }
        if (length == 0 || !reader) {
            if (!isQuietName(name)) fprintf(stderr, " *** can't find file [%s] ***\n", name.c_str());
            return nullptr;
        }
        read_name = path;
        from_save_folder = true;
    }
    if (file_log_on) script_h.file_log.add(name);

    unsigned char* buffer = new (std::nothrow) unsigned char[length];
    if (!buffer) {
        fprintf(stderr, " *** can't load file [%s]: %s ***\n", name.c_str(), "out of memory");
        return nullptr;
    }
    const size_t got = reader->getFile(read_name, buffer, length, location);
    if (from_save_folder && got != length) fprintf(stderr, "Warning: error reading from %s\n", read_name.c_str());

    // A size no game needs is refused before the decoder allocates for it.
    int64_t claimed_w = 0, claimed_h = 0;
    if (claimedSize(buffer, got, claimed_w, claimed_h) &&
        !AnimationInfo::sizeAllowed(claimed_w * scale, claimed_h * scale)) {
        fprintf(stderr, " *** can't load file [%s]: picture too large (%lldx%lld) ***\n", name.c_str(),
                (long long)claimed_w, (long long)claimed_h);
        delete[] buffer;
        return nullptr;
    }
    // Only the bytes really read are decoded.
    SDL_RWops* rw = got > 0 ? SDL_RWFromConstMem(buffer, int(std::min<size_t>(got, INT_MAX))) : nullptr;
    // The 0 keeps IMG_Load_RW from closing the stream, which is needed again for the JPEG retry
    // and is closed further down.
    SDL_Surface* surface = rw ? IMG_Load_RW(rw, 0) : nullptr;
    if (!rw) SDL_SetError("no bytes could be read");
    if (!surface && rw) {
        const int dot = name.reversefind('.');
        CBString ext = dot >= 0 ? name.midstr(dot + 1, name.length()) : CBString();
        ext.tolower();
        if (ext == "jpg") {
            fprintf(stderr, " *** force-loading a JPEG image [%s]\n", name.c_str());
            SDL_RWseek(rw, 0, RW_SEEK_SET);
            surface = IMG_LoadJPG_RW(rw);
        }
    }
    // The stream reads from buffer without copying it, so it is closed before the memory is
    // released.
    if (rw) SDL_RWclose(rw);
    delete[] buffer;
    if (!surface) fprintf(stderr, " *** can't load file [%s]: %s ***\n", name.c_str(), IMG_GetError());
    return surface;
}

// Reads the digits of a width or height up to its ","; other characters are
// ignored, a line feed or the end stops it.
static int rectangleNumber(const char** p)
{
    int value = 0;
    while (**p && **p != ',' && **p != '\n') {
        if (**p >= '0' && **p <= '9') {
            const int digit = **p - '0';
            value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        }
        (*p)++;
    }
    // Stepping over the comma lets the next call begin at the next number. The height needs its
    // comma too: in ">64,32#102030" the colour's digits would join it and give 32102030.
    if (**p == ',') (*p)++;
    return value;
}

// Paints a name like ">640,480,#ff0000#0000ff" as vertical bands, one per colour from left to
// right. The caller frees the surface. A width or height of 0 yields null without a message, and a
// name without colours leaves the picture transparent.
SDL_Surface* VelmoraLabel::createRectangleSurface(const CBString& name)
{
    const char* p = name.c_str();
    if (*p == '>') p++;
    const int w = rectangleNumber(&p);
    const int h = rectangleNumber(&p);
    std::vector<rgb_t> colours;
    while (*p == ' ' || *p == '\t') p++;
    while (*p == '#') {
        colours.push_back(readColour(p));
        p += 7;
        while (*p == ' ' || *p == '\t') p++;
    }
    if (w <= 0 || h <= 0) return nullptr;
    // Sizes no screen needs are broken input, not a request for gigabytes.
    if (!AnimationInfo::sizeAllowed(w, h)) {
        fprintf(stderr, " *** rectangle [%s] is too large (%d,%d) ***\n", name.c_str(), w, h);
        return nullptr;
    }
    SDL_Surface* surface = AnimationInfo::allocSurface(w, h);
    if (!surface) return nullptr;
    SDL_FillRect(surface, nullptr, 0);
    const int64_t n = int64_t(colours.size());
    for (int64_t j = 0; j < n; j++) {
        // Edges are computed from the total width, so the bands join without gaps: with w 100 and
        // three colours they are 0-33, 33-66 and 66-100. With more colours than pixels some bands
        // get width 0. The product is 64-bit to avoid overflow.
        const int x0 = int(j * w / n), x1 = j + 1 == n ? w : int((j + 1) * w / n);
        SDL_Rect band = {x0, 0, x1 - x0, h};
        const rgb_t& c = colours[size_t(j)];
        SDL_FillRect(surface, &band, 0xff000000u | (Uint32(c.r) << 16) | (Uint32(c.g) << 8) | c.b);
    }
    return surface;
}
