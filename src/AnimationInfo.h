// One drawable layer: an ARGB image holding its cells side by side, and the
// ways of putting the current cell onto another surface.
#ifndef VELMORA_ANIMATIONINFO_H
#define VELMORA_ANIMATIONINFO_H

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "CBString.h"

struct rgb_t {
    unsigned char r = 0, g = 0, b = 0;
};

class AnimationInfo {
public:
    enum TransparencyMode {
        alpha_half = 1,
        key_top_left = 2,
        opaque = 3,
        text = 4,
        key_colour = 5,
        palette = 6,
        key_top_right = 7,
        mask_image = 8
    };
    enum CycleKind { cycle_wrap = 0, cycle_stop = 1, cycle_bounce = 2, cycle_still = 3 };
    enum BlendKind { blend_normal = 0, blend_add = 1, blend_subtract = 2 };
    enum WhenMode { when_always = 0, when_auto = 1, when_manual = 2 };

    // Layer pixel format: 32-bit ARGB, not premultiplied.
    static const Uint32 rmask = 0x00ff0000, gmask = 0x0000ff00, bmask = 0x000000ff, amask = 0xff000000;
    // Most cells one tag may ask for; more is refused as broken input.
    static const int max_cells = 16384;
    // Largest picture a file or a description may give, after enlargement.
    static const int max_side = 16384;
    static const int64_t max_area = int64_t(16384) * 4096;
    static bool sizeAllowed(int64_t w, int64_t h) { return w <= max_side && h <= max_side && w * h <= max_area; }

    bool image_borrowed = false;
    int transparency_mode = key_top_left;
    rgb_t colour_key;
    int palette_index = 0;
    rgb_t fill_colour;
    SDL_Rect unscaled_rect = {0, 0, 0, 0};
    SDL_Rect draw_rect = {0, 0, 0, 0};
    int cell_count = 0;
    int cell_index = 0;
    int cell_step = 1;
    std::vector<int> cell_durations;
    std::vector<rgb_t> cell_colours;
    int cycle_kind = cycle_wrap;
    bool animated = false;
    bool fit_text_area = true;
    bool measure_by_drawing = true;
    bool process_text_tags = true;
    bool centre_on_x = false;
    bool native_resolution = false;
    CBString source_text;
    CBString mask_name;
    bool absolute_position = true;
    bool use_transform = false;
    int opacity = 256;
    CBString tagged_name;
    SDL_Surface* image = nullptr;
    bool visible_flag = false;
    bool when_flag = true;
    bool showing = false;
    int when_mode = when_always;
    int scale_x_percent = 0;
    int scale_y_percent = 0;
    int rotation_degrees = 0;
    int transform[4] = {1000, 0, 0, 1000};
    int inverse_transform[4] = {0, 0, 0, 0};
    int corners[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    SDL_Rect transform_bounds = {0, 0, 0, 0};
    int blend_kind = blend_normal;
    int glyph_width = -1;
    int glyph_height = -1;
    int glyph_pitch = -1;
    int time_left = 0;
    int gauge_value = 0;
    int gauge_max = 0;
    int gauge_width = 0;
    int use_count = 0;

    AnimationInfo();
    ~AnimationInfo();
    // No implicit copies: a copy sharing the image could outlive it. Use
    // deepcopy for an independent layer and borrow for a shared image.
    AnimationInfo(const AnimationInfo&) = delete;
    AnimationInfo& operator=(const AnimationInfo&) = delete;

    void reset();
    void remove();
    void removeTag();
    void deleteImage();
    // This layer becomes src with its own copy of src's pixels (a borrowed
    // src gives a borrowed result).
    void deepcopy(const AnimationInfo& src);
    // This layer becomes src sharing src's image. The image is reference
    // counted, so it stays valid for as long as either layer holds it.
    void borrow(const AnimationInfo& src);

    static SDL_Surface* allocSurface(int w, int h);
    // For a surface whose every pixel is written once it is made (the
    // screen's own, a decoded picture, a layer built from one): large ones
    // go on huge pages, which only pays where every page is touched.
    static SDL_Surface* allocWholeSurface(int w, int h);
    void allocImage(int w, int h, bool drawn_whole = false);
    void copySurface(SDL_Surface* src, const SDL_Rect* src_rect, const SDL_Rect* dst_pos = nullptr);
    void fill(Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void setCell(int cell);
    bool update_showing();
    bool proceedAnimation();
    int getPixelAlpha(int x, int y) const;
    SDL_Point findOpaquePoint(const SDL_Rect* rect = nullptr) const;
    static int doClipping(SDL_Rect* dst, const SDL_Rect* clip, SDL_Rect* out = nullptr);
    static void setCpufuncs(unsigned int flags) { cpufuncs = flags; }
    static unsigned int getCpufuncs() { return cpufuncs; }

    void calcAffineMatrix();
    void blendOnSurface(SDL_Surface* dst, int x, int y, const SDL_Rect& clip, int opacity);
    void blendOnSurface2(SDL_Surface* dst, int cx, int cy, const SDL_Rect& clip, int opacity);
    // glyph: 8-bit coverage surface; clip (may be null) in the layer's coordinates.
    void blendText(SDL_Surface* glyph, int x, int y, const rgb_t& colour, const SDL_Rect* clip, bool rotate = false);
    void setupImage(SDL_Surface* picture, SDL_Surface* mask, bool has_alpha, int ratio_num = 1, int ratio_den = 1);
    // False when it could not scale (no scratch space or wrong formats).
    static bool resizeSurface(SDL_Surface* src, SDL_Surface* dst, int cells);
    static void resetResizeBuffer();

    // One row of n pixels: src over dst with src's alpha and the opacity.
    static void imageFilterBlend(Uint32* dst, const Uint32* src, int opacity, int n);
    static void imageFilterAddTo(unsigned char* dst, const unsigned char* src, int n);
    static void imageFilterSubFrom(unsigned char* dst, const unsigned char* src, int n);
    static void imageFilterMean(const unsigned char* a, const unsigned char* b, unsigned char* out, int n);
    // One row of a transition: from and to mixed by e (0 ... 255) into dst,
    // alpha 0; or by the weight each mask pixel's blue byte gives against
    // value: all or nothing (hard) or a ramp 255 values wide.
    static void imageFilterCrossfade(Uint32* dst, const Uint32* from, const Uint32* to, Uint32 e, int n);
    static void imageFilterMaskFade(Uint32* dst, const Uint32* from, const Uint32* to, const Uint32* mask,
                                    unsigned value, bool soft, int n);

private:
    static unsigned int cpufuncs;
    // First column of the current cell in the image.
    int cellOffset() const;
    void copyFields(const AnimationInfo& src);
};

#endif
