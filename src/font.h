// Typefaces over FreeType: one Font per face opened from bytes in memory,
// and the eight face slots of the global Fonts, loaded on first use.
#ifndef VELMORA_FONT_H
#define VELMORA_FONT_H

#include <SDL.h>

#include "CBString.h"

class DirPaths;

// How glyphs are hinted (0 none, 1 light, 2 full), rendered and positioned,
// for every face; set by the rendering command.
extern int hinting;
extern bool lightrender;
extern bool subpixel;
// Glyph renderings and metrics are kept per face and reused; off, every
// request goes to FreeType (for measuring what the cache saves).
extern bool glyph_cache;

void FontInitialise();
void FontFinished();

struct FontInternals;

// A built-in resource. None exist; the lookup is kept for the face search.
struct InternalResource {
    const char* name;
    const unsigned char* buffer;
    unsigned long size;
};
InternalResource* getResource(const char* name);

// One rendered glyph: 8-bit coverage surface (palette from bg to fg), with the
// bitmap's offsets from the pen: left, and top above the baseline. Copies
// share the surface through its reference count. No surface: nothing to draw.
struct RenderedGlyph {
    SDL_Surface* surface = nullptr;
    float left = 0;
    float top = 0;

    RenderedGlyph() = default;
    RenderedGlyph(const RenderedGlyph& o) : surface(o.surface), left(o.left), top(o.top)
    {
        if (surface) ++surface->refcount;
    }
    RenderedGlyph& operator=(const RenderedGlyph& o)
    {
        if (o.surface) ++o.surface->refcount;
        if (surface) SDL_FreeSurface(surface);
        surface = o.surface;
        left = o.left;
        top = o.top;
        return *this;
    }
    ~RenderedGlyph()
    {
        if (surface) SDL_FreeSurface(surface);
    }
};

class Font {
public:
    // Largest pixel size a face is set to: far beyond any screen of the
    // engine (1600x1200), small enough that a glyph stays a few megabytes.
    static constexpr int max_size = 2048;

    // Reads both files whole; metrics_path may be null.
    Font(const char* face_path, const char* metrics_path);
    // Takes over the buffers (new[]); metrics may be null with length 0.
    Font(const unsigned char* data, unsigned long length, const unsigned char* metrics, unsigned long metrics_length);
    // Built-in bytes, not owned; metrics may be null.
    Font(const InternalResource* face, const InternalResource* metrics);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    void set_size(int pixels);
    float advance(unsigned short ch);
    int ascent();
    int lineskip();
    void get_metrics(unsigned short ch, float* min_x, float* max_x, float* height_plus_bearing, float* bearing_y);
    float kerning(unsigned short left, unsigned short right);
    RenderedGlyph render_glyph(unsigned short ch, SDL_Color fg, SDL_Color bg, float x_offset);
    bool has_char(unsigned short ch) const;

    FontInternals* internals;
};

class FontsStruct {
public:
    static constexpr int slot_count = 8;
    static constexpr int max_slot = slot_count - 1;

    FontsStruct() = default;
    ~FontsStruct();
    FontsStruct(const FontsStruct&) = delete;
    FontsStruct& operator=(const FontsStruct&) = delete;

    void init(DirPaths* paths);
    // The slot's face, loaded on first use; a missing face is fatal.
    Font* font(int slot);

    bool initialised = false;
    DirPaths* search_paths = nullptr;  // not owned
    CBString default_face_name;
    CBString face_names[slot_count];
    CBString metrics_names[slot_count];
    Font* fonts[slot_count] = {};
};

extern FontsStruct Fonts;

// Starts FreeType, sets the folders faces are looked for in and installs the
// ligature lookup into the decoder. Faces are opened later, on first use.
void InitialiseFontSystem(DirPaths* paths);
// Gives a slot another face file; a loaded face is dropped and reloaded on
// its next use.
void MapFont(int slot, const CBString& file);
// Gives a slot a metrics file, used from the next load of the slot.
void MapMetrics(int slot, const CBString& file);

#endif
