/*
 * Loads typefaces through FreeType, measures and renders their characters, and keeps the results
 * for reuse. Fonts.font() searches for a slot's face on first request, and the Font made there
 * keeps the face's bytes alive while FreeType reads from them. advance() and get_metrics() go
 * through glyphMetrics(), drawing goes through render_glyph(), and each route has its own cache.
 * The hinting and rendering globals are read on each call, so a change takes effect without
 * reloading a face. InitialiseFontSystem() has to run before the first font() call.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "BaseReader.h"
#include "DirPaths.h"
#include "ScriptHandler.h"
#include "encoding.h"
#include "ligatures.h"
#include "process_exit.h"

int hinting = 0;
bool lightrender = false;
bool subpixel = false;
bool glyph_cache = true;

FontsStruct Fonts;

static FT_Library freetype = nullptr;
// Indexed by hintingIndex(): 0 none, 1 light, 2 the face's default hinting.
static const FT_Int32 load_modes[3] = {FT_LOAD_NO_HINTING, FT_LOAD_TARGET_LIGHT, FT_LOAD_DEFAULT};

namespace {

// What one glyph load tells, in 26.6 units.
struct GlyphMetrics {
    FT_Pos advance, bearing_x, bearing_y, width, height;
};

struct CachedGlyph {
    SDL_Surface* surface;  // holds one reference
    float left, top;
    SDL_Color fg, bg;      // the palette it was made with
};

// Bounds on what one face keeps; past them the cache starts afresh (glyphs
// still in use keep their own references).
const size_t max_cached_glyph_bytes = size_t(32) << 20;
const size_t max_cached_metrics = size_t(1) << 18;

// Values outside 0 to 2 count as 0. This keeps the load_modes index in bounds and lets the setting
// fit in two bits of the cache keys.
int hintingIndex()
{
    return hinting >= 0 && hinting <= 2 ? hinting : 0;
}

}  // namespace

// FreeType does not copy the bytes behind face_args and attach_args, so the buffers must outlive
// the face.
struct FontInternals {
    FT_Open_Args face_args;
    FT_Open_Args attach_args;
    FT_Face face = nullptr;
    int last_error = 0;
    int current_size = 0;
    bool owns_buffers = false;

    // By (size, character, hinting).
    std::unordered_map<uint64_t, GlyphMetrics> metrics;
    // By (size, character, hinting, render mode, sub-pixel offset).
    std::unordered_map<uint64_t, CachedGlyph> glyphs;
    size_t glyph_bytes = 0;

    // Gives up only the cache's own references: SDL frees a surface when its count reaches zero,
    // so a RenderedGlyph still held elsewhere stays valid.
    void clearGlyphs()
    {
        for (auto& g : glyphs) SDL_FreeSurface(g.second.surface);
        glyphs.clear();
        glyph_bytes = 0;
    }

    void load(unsigned short ch)
    {
        // Index 0 (the missing-glyph box) loads like any other glyph.
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        last_error = FT_Load_Glyph(face, index, load_modes[hintingIndex()] | FT_LOAD_NO_BITMAP);
    }

    GlyphMetrics glyphMetrics(unsigned short ch)
    {
        // Bits 0-15 hold the character, 16-31 the size (at most 2048) and 32-33 the hinting.
        // Character 65 at size 26 with hinting 1 gives 65 + 26 * 65536 + 2^32 = 4296671297.
        const uint64_t key = uint64_t(ch) | uint64_t(current_size) << 16 | uint64_t(hintingIndex()) << 32;
        if (glyph_cache) {
            auto it = metrics.find(key);
            if (it != metrics.end()) return it->second;
        }
        load(ch);
        // The slot's metrics are read whatever the load gave.
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        const GlyphMetrics r = {m.horiAdvance, m.horiBearingX, m.horiBearingY, m.width, m.height};
        // A failed load is not stored, so the next request for the character tries again.
        if (glyph_cache && last_error == 0) {
            if (metrics.size() >= max_cached_metrics) metrics.clear();
            metrics.emplace(key, r);
        }
        return r;
    }
};

namespace {

// Each palette entry is a linear blend in integers: with bg.r 0 and fg.r 200, entry 128 gets 128 *
// 200 / 255 = 100. The difference may be negative: from 255 down to 0, entry 128 gets 255 - 128 =
// 127. The caller owns the one reference of the result.
SDL_Surface* newGlyphSurface(int w, int h, SDL_Color fg, SDL_Color bg)
{
    SDL_Surface* s = SDL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
    if (!s) return nullptr;
    // A ramp from bg (entry 0) to fg (entry 255); the entries' alpha stays.
    SDL_Palette* pal = s->format->palette;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].r = Uint8(bg.r + (i * (fg.r - bg.r)) / 255);
        colours[i].g = Uint8(bg.g + (i * (fg.g - bg.g)) / 255);
        colours[i].b = Uint8(bg.b + (i * (fg.b - bg.b)) / 255);
        colours[i].a = pal->colors[i].a;
    }
    SDL_SetPaletteColors(pal, colours, 0, 256);
    return s;
}

// Alpha is left out because newGlyphSurface() takes only red, green and blue from the two colours.
bool sameColour(SDL_Color a, SDL_Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whole-file read for a face or metrics file found a moment before.
unsigned char* readWholeFile(const char* path, unsigned long& length)
{
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* buf = nullptr;
    long n = -1;
    if (fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (n >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        buf = new (std::nothrow) unsigned char[size_t(n) + 1];
        if (buf && fread(buf, 1, size_t(n), f) != size_t(n)) {
            delete[] buf;
            buf = nullptr;
        }
    }
    fclose(f);
    // Has meaning only with a non-null result; after a failed seek or tell it holds -1 converted
    // to unsigned.
    length = (unsigned long)n;
    return buf;
}

[[noreturn]] void failedRead()
{
    fputs("ERROR: This should never happen.\n", stderr);
    exitProcess(1);
}

// Opens the face over the bytes; on failure frees what it was given to own.
FontInternals* openFace(const unsigned char* data, unsigned long length, const unsigned char* metrics,
                        unsigned long metrics_length, bool owns)
{
    FontInternals* in = new FontInternals;
    memset(&in->face_args, 0, sizeof in->face_args);
    in->face_args.flags = FT_OPEN_MEMORY;
    in->face_args.memory_base = data;
    in->face_args.memory_size = FT_Long(length);
    memset(&in->attach_args, 0, sizeof in->attach_args);
    in->attach_args.flags = FT_OPEN_MEMORY;
    in->attach_args.memory_base = metrics;
    in->attach_args.memory_size = metrics ? FT_Long(metrics_length) : 0;
    // Zero lies below the smallest size set_size() accepts, so its first call is never skipped as
    // "unchanged".
    in->current_size = 0;
    in->owns_buffers = owns;
    if (FT_Open_Face(freetype, &in->face_args, 0, &in->face) != 0) {
        if (owns) {
            delete[] data;
            delete[] metrics;
        }
        delete in;
        fputs("ERROR: Failed to open face.\n", stderr);
        exitProcess(1);
    }
    // Metrics files only add to a face; one that does not fit is ignored.
    if (metrics) FT_Attach_Stream(in->face, &in->attach_args);
    return in;
}

// "Can be opened for reading" as a file: a folder of that name is no face.
bool fileReadable(const CBString& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    const bool ok = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
    fclose(f);
    return ok;
}

// Bytes of a resource through the current reader; null when it has none.
unsigned char* readResource(const CBString& name, unsigned long& length)
{
    // An empty resource counts as missing. The buffer comes from new[] because the Font that takes
    // it over releases it with delete[].
    BaseReader* reader = ScriptHandler::cBR;
    if (!reader || name.empty()) return nullptr;
    const size_t n = reader->getFileLength(name);
    if (n == 0) return nullptr;
    unsigned char* buf = new (std::nothrow) unsigned char[n];
    if (!buf) return nullptr;
    const size_t got = reader->getFile(name, buf, n);
    if (got == 0) {
        delete[] buf;
        return nullptr;
    }
    length = (unsigned long)got;
    return buf;
}

// The consequence only completes the warning; acting on it is up to the caller: font() falls back
// to slot 0, while MapFont() and MapMetrics() return without a change.
bool validSlot(int slot, const char* consequence)
{
    if (slot >= 0 && slot <= FontsStruct::max_slot) return true;
    fprintf(stderr, "Warning: face slot %d is outside 0 to %d, %s\n", slot, FontsStruct::max_slot, consequence);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Library

void FontInitialise()
{
    // A repeated call keeps the library already open; after a failure the pointer stays null and a
    // later call tries again.
    if (!freetype && FT_Init_FreeType(&freetype) != 0) freetype = nullptr;
}

void FontFinished()
{
    if (freetype) FT_Done_FreeType(freetype);
    freetype = nullptr;
}

InternalResource* getResource(const char*)
{
    return nullptr;
}

// ---------------------------------------------------------------------------
// Font

Font::Font(const char* face_path, const char* metrics_path)
{
    unsigned long length = 0, metrics_length = 0;
    unsigned char* data = readWholeFile(face_path, length);
    if (!data) failedRead();
    unsigned char* metrics = nullptr;
    if (metrics_path) {
        metrics = readWholeFile(metrics_path, metrics_length);
        // A metrics path that was given but cannot be read ends the program, whereas one that is
        // read but does not fit the face is ignored in openFace().
        if (!metrics) {
            delete[] data;
            failedRead();
        }
    }
    internals = openFace(data, length, metrics, metrics_length, true);
}

Font::Font(const unsigned char* data, unsigned long length, const unsigned char* metrics, unsigned long metrics_length)
    : internals(openFace(data, length, metrics, metrics ? metrics_length : 0, true))
{
}

Font::Font(const InternalResource* face, const InternalResource* metrics)
    : internals(openFace(face->buffer, face->size, metrics ? metrics->buffer : nullptr, metrics ? metrics->size : 0,
                         false))
{
}

Font::~Font()
{
    internals->clearGlyphs();
    // The face has to be closed before its buffers are deleted, since FreeType may still read from
    // them until then.
    FT_Done_Face(internals->face);
    if (internals->owns_buffers) {
        delete[] static_cast<const unsigned char*>(internals->face_args.memory_base);
        delete[] static_cast<const unsigned char*>(internals->attach_args.memory_base);
    }
    delete internals;
}

void Font::set_size(int pixels)
{
    // Sizes come from text tags (up to 16383) and commands: keep them within
    // what a glyph can sensibly be. FreeType itself takes nothing below 1.
    if (pixels > max_size) pixels = max_size;
    if (pixels < 1) pixels = 1;
    if (pixels == internals->current_size) return;
    // Cached glyphs and metrics stay, because the size is part of their keys; going back to an
    // earlier size finds them again.
    internals->current_size = pixels;
    // The size is in 26.6 units, so 26 pixels become 1664. A zero width means the same as the
    // height, and zero resolutions mean 72 dpi, where one point is one pixel.
    FT_Set_Char_Size(internals->face, 0, FT_F26Dot6(pixels) * 64, 0, 0);
}

float Font::advance(unsigned short ch)
{
    // Without sub-pixel positioning the pen moves by whole pixels: an advance of 650 units is
    // 10.16 pixels and gives 10.
    const float a = float(internals->glyphMetrics(ch).advance) / 64.0f;
    return subpixel ? a : std::floor(a);
}

int Font::ascent()
{
    const FT_Face f = internals->face;
    // FT_MulFix scales font units to 26.6 pixels, and adding 63 before the division rounds up:
    // 1537 gives 25, while 1536 gives exactly 24.
    return int((FT_MulFix(f->ascender, f->size->metrics.y_scale) + 63) / 64);
}

int Font::lineskip()
{
    const FT_Face f = internals->face;
    return int((FT_MulFix(f->height, f->size->metrics.y_scale) + 63) / 64);
}

void Font::get_metrics(unsigned short ch, float* min_x, float* max_x, float* height_plus_bearing, float* bearing_y)
{
    // In whole-pixel mode the bearings are rounded down first and the far edges are built from the
    // rounded values, then rounded up. A bearing_x of -10 units becomes -1, and a width of 600
    // units (9.375) then gives max_x = ceil(8.375) = 9. Any of the output pointers may be null.
    const GlyphMetrics m = internals->glyphMetrics(ch);
    float bx = float(m.bearing_x) / 64.0f;
    float by = float(m.bearing_y) / 64.0f;
    if (!subpixel) {
        bx = std::floor(bx);
        by = std::floor(by);
    }
    float right = float(m.width) / 64.0f + bx;
    float bottom = float(m.height) / 64.0f + by;
    if (!subpixel) {
        right = std::ceil(right);
        bottom = std::ceil(bottom);
    }
    if (min_x) *min_x = bx;
    if (max_x) *max_x = right;
    if (height_plus_bearing) *height_plus_bearing = bottom;
    if (bearing_y) *bearing_y = by;
}

float Font::kerning(unsigned short left, unsigned short right)
{
    const FT_Face f = internals->face;
    // Starts at zero so that a failed lookup means no kerning. Unfitted values keep their
    // fractions, and rounding down makes a delta of -32 units (-0.5) a full -1.
    FT_Vector delta = {0, 0};
    FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_UNFITTED, &delta);
    const float k = float(delta.x) / 64.0f;
    return subpixel ? k : std::floor(k);
}

// Returns a glyph without a surface on any failure. A surface found in or added to the cache is
// shared with it, so callers must not write to the pixels or the palette.
RenderedGlyph Font::render_glyph(unsigned short ch, SDL_Color fg, SDL_Color bg, float x_offset)
{
    RenderedGlyph g;
    FontInternals* in = internals;
    // The fractional pen position, so that the glyph comes out already shifted.
    const FT_Pos dx = subpixel ? FT_Pos(x_offset * 64) : 0;

    // Only shifts within one pixel are cached, as the key has six bits for them: an x_offset of
    // 0.25 gives dx 16. Other offsets are still rendered, just not kept. Above the fields that
    // glyphMetrics() uses, the render mode takes bit 34 and dx bits 35-40.
    const bool cacheable = glyph_cache && dx >= 0 && dx < 64;
    const uint64_t key = uint64_t(ch) | uint64_t(in->current_size) << 16 | uint64_t(hintingIndex()) << 32 |
                         uint64_t(lightrender) << 34 | uint64_t(dx) << 35;
    if (cacheable) {
        auto it = in->glyphs.find(key);
        if (it != in->glyphs.end()) {
            const CachedGlyph& c = it->second;
            g.left = c.left;
            g.top = c.top;
            if (sameColour(c.fg, fg) && sameColour(c.bg, bg)) {
                g.surface = c.surface;
                // This reference belongs to the returned glyph, whose destructor releases it; the
                // cache keeps its own.
                ++g.surface->refcount;
                return g;
            }
            // Other colours: the same coverage under another palette.
            SDL_Surface* s = newGlyphSurface(c.surface->w, c.surface->h, fg, bg);
            if (!s) {
                g.left = g.top = 0;
                return g;
            }
            for (int r = 0; r < s->h; ++r)
                memcpy(static_cast<Uint8*>(s->pixels) + r * s->pitch,
                       static_cast<const Uint8*>(c.surface->pixels) + r * c.surface->pitch, size_t(s->w));
            // The recoloured copy is not stored, so the entry keeps the colours it was first made
            // with and other colours cost a copy on each request.
            g.surface = s;
            return g;
        }
    }

    FT_Vector delta = {dx, 0};
    // The transform stays on the face after this call, which does not disturb glyphMetrics(): it
    // moves the outline but leaves the slot's metrics as they are. Each render sets it anew, even
    // for a zero shift.
    FT_Set_Transform(in->face, nullptr, &delta);
    in->load(ch);
    if (in->last_error != 0) return g;
    FT_GlyphSlot slot = in->face->glyph;
    if (FT_Render_Glyph(slot, lightrender ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    // A glyph without pixels, such as a space, passes the format check below whatever its mode and
    // goes on to get an empty surface.
    const int w = int(bm.width), h = int(bm.rows);
    // Only 8-bit coverage is copied; nothing else comes from these modes.
    if (w > 0 && h > 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;

    SDL_Surface* s = newGlyphSurface(w, h, fg, bg);
    if (!s) return g;
    SDL_LockSurface(s);
    // The distance between rows in either direction. With 3 rows and a pitch of -8, row 0 is read
    // from byte 16 and row 2 from byte 0.
    const int step = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int r = 0; r < h; ++r) {
        // A negative pitch means the rows are stored bottom first.
        const unsigned char* src = bm.buffer + size_t(bm.pitch < 0 ? h - 1 - r : r) * size_t(step);
        memcpy(static_cast<Uint8*>(s->pixels) + r * s->pitch, src, size_t(w));
    }
    SDL_UnlockSurface(s);
    g.surface = s;
    g.left = float(slot->bitmap_left);
    g.top = float(slot->bitmap_top);

    if (cacheable) {
        const size_t bytes = size_t(s->pitch) * size_t(h) + sizeof(SDL_Surface);
        // Clearing comes before the new surface is added, so the glyph just rendered is not
        // dropped with the old ones.
        if (in->glyph_bytes + bytes > max_cached_glyph_bytes) in->clearGlyphs();
        // The second reference, for the cache; the first belongs to g.
        ++s->refcount;
        in->glyphs.emplace(key, CachedGlyph{s, g.left, g.top, fg, bg});
        in->glyph_bytes += bytes;
    }
    return g;
}

bool Font::has_char(unsigned short ch) const
{
    // FreeType gives index 0 for a character the face does not map.
    return FT_Get_Char_Index(internals->face, ch) != 0;
}

// ---------------------------------------------------------------------------
// Face slots

FontsStruct::~FontsStruct()
{
    // Faces go first: releasing the library closes its remaining faces, and a later ~Font would
    // then close a face that is already gone.
    for (Font*& f : fonts) {
        delete f;
        f = nullptr;
    }
    // Only the table that was set up releases the library.
    if (initialised) FontFinished();
}

void FontsStruct::init(DirPaths* paths)
{
    initialised = true;
    search_paths = paths;
    default_face_name = "default.ttf";
    // Names given earlier through MapFont() are overwritten here, while metrics names are kept.
    for (int i = 0; i < slot_count; ++i) {
        // A second start must not leak the faces of the first.
        delete fonts[i];
        fonts[i] = nullptr;
        face_names[i].format("face%d.ttf", i);
    }
}

namespace {

// Steps 1 and 2 of the search: a loose face file, with its metrics file
// beside it when there is one.
Font* looseFace(const CBString& dir, const CBString& face_name, const CBString& metrics_name)
{
    // The parts are joined as they are, so dir must be empty or end in a slash. A metrics file
    // that is not beside the face is simply left out.
    const CBString path = dir + face_name;
    if (!fileReadable(path)) return nullptr;
    const CBString metrics = dir + metrics_name;
    const bool with_metrics = !metrics_name.empty() && fileReadable(metrics);
    return new Font(path.c_str(), with_metrics ? metrics.c_str() : nullptr);
}

}  // namespace

Font* FontsStruct::font(int slot)
{
    if (!initialised) {
        fputs("ERROR: fonts struct not initialised\n", stderr);
        exitProcess(1);
    }
    if (!validSlot(slot, "slot 0 used")) slot = 0;
    if (fonts[slot]) return fonts[slot];

    const CBString& name = face_names[slot];
    const CBString& metrics_name = metrics_names[slot];
    Font* f = nullptr;
    const int folders = search_paths ? search_paths->get_num_paths() : 0;
    // All steps run for one folder before the next folder is tried, so a default face in the first
    // folder is taken ahead of the named face in the second. With no folders nothing is tried, not
    // even the reader, and the missing face is fatal.
    for (int i = 0; i < folders && !f; ++i) {
        const CBString dir = search_paths->get_path(i);
        f = looseFace(dir, name, metrics_name);
        if (!f) f = looseFace(dir + "fonts/", name, metrics_name);
        if (!f) {
            unsigned long length = 0;
            if (unsigned char* data = readResource(name, length)) {
                unsigned long metrics_length = 0;
                unsigned char* metrics = metrics_name.empty() ? nullptr : readResource(metrics_name, metrics_length);
                // The new Font takes over both buffers, so neither is freed here.
                f = new Font(data, length, metrics, metrics_length);
            }
        }
        if (!f) {
            if (const InternalResource* r = getResource(name.c_str()))
                f = new Font(r, metrics_name.empty() ? nullptr : getResource(metrics_name.c_str()));
        }
        if (!f && fileReadable(dir + default_face_name)) f = new Font((dir + default_face_name).c_str(), nullptr);
    }
    if (!f) {
        fprintf(stderr, "Error: failed to open font %s\n", name.c_str());
        exitProcess(1);
    }
    // A newly opened face has no character size yet, and the scaled metrics behind ascent() and
    // advance() need one.
    f->set_size(26);
    fonts[slot] = f;
    return f;
}

void InitialiseFontSystem(DirPaths* paths)
{
    FontInitialise();
    Fonts.init(paths);
    ligature_lookup = lookupLigature;
}

void MapFont(int slot, const CBString& file)
{
    if (!validSlot(slot, "ignored")) return;
    Fonts.face_names[slot] = file;
    // Pointers that font() returned earlier for this slot are invalid from here on; callers have
    // to ask for the face again.
    delete Fonts.fonts[slot];
    Fonts.fonts[slot] = nullptr;
}

void MapMetrics(int slot, const CBString& file)
{
    if (!validSlot(slot, "ignored")) return;
    // A face already loaded in the slot carries on without these metrics; a MapFont() call after
    // this one forces the reload that picks them up.
    Fonts.metrics_names[slot] = file;
}
