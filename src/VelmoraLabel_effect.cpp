// Screen transitions: starting one, drawing its frames from the "from" and
// "to" images, and ending it with the "to" image in place.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VelmoraLabel.h"
#include "random.h"
#include "wrapping.h"

namespace {

inline Uint32* row32(SDL_Surface* s, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch));
}

// Scrolls, mosaics and the plug-ins draw every pixel of the screen.
bool drawsWholeScreen(int t)
{
    return (t >= VelmoraLabel::effect_scroll_left && t <= VelmoraLabel::effect_scroll_down) ||
           t == VelmoraLabel::effect_mosaic_out || t == VelmoraLabel::effect_mosaic_in ||
           t == VelmoraLabel::effect_dll;
}

bool isQuake(int t) { return t >= VelmoraLabel::effect_quake_y && t <= VelmoraLabel::effect_quake; }

bool isDrawn(int t) { return (t >= 2 && t <= 18) || t == VelmoraLabel::effect_dll || isQuake(t); }

// v × screen_ratio1 / screen_ratio2.
int ratio(int v) { return scriptToScreen(v); }

// v × p / d: progress arithmetic never overflows, whatever the duration.
int part(int64_t v, int p, int d) { return int(v * p / d); }

}  // namespace

// Plug-ins the engine draws itself, matched by the beginning of the name.
static const struct {
    const char* name;
    void (VelmoraLabel::*draw)(const char*, int);
} plugins[] = {
    {"cascade.dll", &VelmoraLabel::effectCascade},
    {"whirl.dll", &VelmoraLabel::effectWhirl},
    {"trvswave.dll", &VelmoraLabel::effectTrvswave},
    {"breakup.dll", &VelmoraLabel::effectBreakup},
};

static int pluginIndex(const CBString& dll)
{
    for (size_t i = 0; i < sizeof plugins / sizeof plugins[0]; i++)
        if (strncmp(dll.c_str(), plugins[i].name, strlen(plugins[i].name)) == 0) return int(i);
    return -1;
}

int VelmoraLabel::setEffect(Effect& e, bool make_to_image, bool update_textless)
{
    int t = e.effect_type;
    if (t == effect_none) return cmd_continue;
    if (effect_cut_on && skip_active) t = effect_instant;
    // An effect that draws the whole screen needs the whole "to" image, not
    // only the part inside the changed region.
    if (drawsWholeScreen(t)) dirty_rect.fill(screen_w, screen_h);
    SDL_Rect box = dirty_rect.bounding_box;
    if (update_textless) refreshSurface(textless_screen_surface, &box, refresh_normal);
    if (composite_surface && transition_from_surface)
        SDL_BlitSurface(composite_surface, nullptr, transition_from_surface, nullptr);
    if (make_to_image) {
        const int m = refreshMode();
        if (m == refresh_normal && update_textless) {
            if (textless_screen_surface && transition_to_surface) {
                SDL_Rect src = box, at = box;
                SDL_BlitSurface(textless_screen_surface, &src, transition_to_surface, &at);
            }
        } else {
            refreshSurface(transition_to_surface, t == effect_instant ? &box : nullptr, m);
        }
    }
    if ((t == effect_mask_fade || t == effect_mask_crossfade) && !e.anim.image && !e.anim.tagged_name.empty()) {
        parseTaggedString(&e.anim, true);
        setupAnimationInfo(&e.anim, nullptr);
    }
    dll.clear();
    params.clear();
    if (t == effect_dll) {
        dll = e.anim.tagged_name;
        if (debug_verbosity > 0) {
            printf("dll effect: Got dll/params '%s'\n", dll.c_str());
            fflush(stdout);
        }
        const char* slash = strchr(dll.c_str(), '/');
        if (slash) params = slash + 1;
        switch (pluginIndex(dll)) {
        case 1:
            buildSinTable();
            buildCosTable();
            buildWhirlTable();
            break;
        case 2: buildSinTable(); break;
        case 3: initBreakup(params.c_str()); break;
        default: break;
        }
    }
    effect_counter = 0;
    effect_first_frame = true;
    effect_prev_ticks = now();
    wait_state_flags = wait_stepped;
    advancePhase(0);
    return cmd_suspend | cmd_restart;
}

int VelmoraLabel::doEffect(Effect& e, bool clear_dirty)
{
    // Frames come faster than the clock ticks: the counter may still be 0 at the second.
    const bool first = effect_first_frame;
    effect_first_frame = false;
    const int duration = e.duration;
    if (ctrl_keys_down || text_skip_request) {
        effect_counter = 1;
        e.duration = 1;
    }
    const int64_t t_now = now();
    effect_start_ticks = t_now;
    effect_frame_delta = int(std::min<int64_t>(std::max<int64_t>(t_now - effect_prev_ticks, 0), INT32_MAX));
    effect_prev_ticks = t_now;

    int t = e.effect_type;
    if (effect_cut_on && skip_active) t = effect_instant;
    if (first && t != effect_none && t != effect_instant) {
        bool substituted = !isDrawn(t);
        if (t == effect_dll && dll.empty()) {
            printf("effect No. %d, but no DLL name supplied.\n", t);
            substituted = true;
        } else if (t == effect_dll && pluginIndex(dll) < 0) {
            printf("Effect %d, DLL emulation not found: %s\n", t, dll.c_str());
            substituted = true;
        }
        if (substituted) printf("effect No. %d is not implemented. Crossfade is substituted for that.\n", t);
        fflush(stdout);
    }
    const int d = e.duration;
    // Nothing is divided by a duration of 0 or less, and an amplitude of 0
    // or less shakes nothing: both end at the first frame.
    const bool ends_now = d <= 0 || (isQuake(t) && e.no <= 0);
    if (!ends_now && t != effect_none && t != effect_instant) {
        effectFrame(e, t, effect_counter, d);
        // Every quarter swing gets a frame; never a step of 0, which would stall.
        if (t == effect_quake_y || t == effect_quake_x)
            effect_frame_delta = std::min(effect_frame_delta, std::max(d / 4 / e.no, 1));
    }
    effect_counter = wrap(int64_t(effect_counter) + effect_frame_delta);

    if (!ends_now && effect_counter < d && t != effect_instant) {
        flush(0, nullptr, false, false);
        e.duration = duration;
        return cmd_suspend | cmd_restart;
    }
    SDL_Rect box = dirty_rect.bounding_box;
    drawEffect(&box, &box, transition_to_surface);
    flush(0, nullptr, clear_dirty, false);
    if (t == effect_instant) effect_counter = 0;
    e.duration = duration;
    wait_state_flags = 0;
    return cmd_continue;
}

int VelmoraLabel::quakeOffset(int p, int d, int a)
{
    const double k = 12.0 * screen_ratio1 / screen_ratio2;
    const double v = double(d - p) * (k * sin(double(p) * 2 * M_PI * a / d) * a) / d;
    // Truncated toward zero, then to 16 bits, as the offset always was.
    const double clamped = std::min(std::max(v, double(INT32_MIN)), double(INT32_MAX));
    return int16_t(int(clamped));
}

void VelmoraLabel::effectFrame(Effect& e, int t, int p, int d)
{
    const int W = screen_w, H = screen_h;
    SDL_Surface* to = transition_to_surface;
    switch (t) {
    case effect_shutter_left:
    case effect_shutter_right:
    case effect_shutter_top:
    case effect_shutter_bottom: {
        const int g = ratio(16);
        if (g <= 0) break;
        const int h = part(g, p, d);
        const bool across = t == effect_shutter_left || t == effect_shutter_right;
        const int n = (across ? W : H) / g;
        for (int i = 0; i < n; i++) {
            // Left and top strips grow from their band's start; right and
            // bottom ones end a pixel before their band's end.
            const int at = t == effect_shutter_left || t == effect_shutter_top ? g * i : g * (i + 1) - h - 1;
            SDL_Rect r = across ? SDL_Rect{at, 0, h, H} : SDL_Rect{0, at, W, h};
            drawEffect(&r, &r, to);
        }
        break;
    }
    case effect_curtain_left:
    case effect_curtain_right:
    case effect_curtain_top:
    case effect_curtain_bottom: {
        const int g = ratio(24);
        if (g <= 0) break;
        const int G = int(int64_t(g) * p * 2 / d);
        const bool across = t == effect_curtain_left || t == effect_curtain_right;
        const int S = across ? W : H;
        if (S <= 0) break;
        for (int i = 0; i <= S / g; i++) {
            int w = G - g * g * i / S;
            if (w < 0) continue;
            SDL_Rect r;
            switch (t) {
            case effect_curtain_left: r = {g * i, 0, w, H}; break;
            case effect_curtain_right:
                w = std::min(w, g);
                r = {W - g * i - w, 0, w, H};
                break;
            case effect_curtain_top: r = {0, g * i, W, w}; break;
            default: r = {0, H - w - g * i, W, w}; break;
            }
            drawEffect(&r, &r, to);
        }
        break;
    }
    case effect_scroll_left:
    case effect_scroll_right:
    case effect_scroll_up:
    case effect_scroll_down: {
        const bool across = t == effect_scroll_left || t == effect_scroll_right;
        const int S = across ? W : H;
        const int n = part(S, p, d);
        // Offsets along the scroll: where the old picture's piece comes from
        // and goes, and where the new picture's piece comes from and goes.
        int from_src, from_dst, to_src, to_dst;
        if (t == effect_scroll_left || t == effect_scroll_up) {
            from_src = 0, from_dst = n, to_src = S - n - 1, to_dst = 0;
        } else {
            from_src = n, from_dst = 0, to_src = 0, to_dst = S - n - 1;
        }
        auto piece = [&](int src_at, int dst_at, int len, SDL_Surface* s) {
            SDL_Rect src = across ? SDL_Rect{src_at, 0, len, H} : SDL_Rect{0, src_at, W, len};
            SDL_Rect dst = across ? SDL_Rect{dst_at, 0, len, H} : SDL_Rect{0, dst_at, W, len};
            drawEffect(&dst, &src, s);
        };
        piece(from_src, from_dst, S - n, transition_from_surface);
        piece(to_src, to_dst, n, to);
        break;
    }
    case effect_mask_fade: alphaMaskBlend(e.anim.image, 3, unsigned(part(256, p, d)), &dirty_rect.bounding_box); break;
    case effect_mask_crossfade:
        // Without its mask the soft ramp's double range would fade in twice.
        if (e.anim.image) alphaMaskBlend(e.anim.image, 4, unsigned(part(512, p, d)), &dirty_rect.bounding_box);
        else alphaMaskBlend(nullptr, 1, unsigned(part(256, p, d)), &dirty_rect.bounding_box);
        break;
    case effect_mosaic_out: generateMosaic(transition_from_surface, 5 - part(6, p, d)); break;
    case effect_mosaic_in: generateMosaic(to, part(6, p, d)); break;
    case effect_dll: {
        const int i = pluginIndex(dll);
        if (i >= 0) (this->*plugins[i].draw)(params.c_str(), d);
        else alphaMaskBlend(nullptr, 1, unsigned(part(256, p, d)), &dirty_rect.bounding_box);
        break;
    }
    case effect_quake_y:
    case effect_quake_x:
    case effect_quake: {
        const int a = e.no;
        int ox = 0, oy = 0;
        if (t == effect_quake) {
            ox = wrapMul(wrapMul(a, get_rnd(-1, 1)), 2);
            oy = wrapMul(wrapMul(a, get_rnd(-1, 1)), 2);
        } else {
            (t == effect_quake_y ? oy : ox) = quakeOffset(p, d, a);
        }
        // Black where the shaken picture leaves the screen; only inside the
        // changed region, so that the rest of the composite stays as it is.
        SDL_Rect box = dirty_rect.bounding_box;
        if (composite_surface) SDL_FillRect(composite_surface, &box, 0xff000000u);
        SDL_Rect dst = {ox, oy, W, H}, src = {0, 0, W, H};
        drawEffect(&dst, &src, to);
        break;
    }
    default: alphaMaskBlend(nullptr, 1, unsigned(part(256, p, d)), &dirty_rect.bounding_box); break;
    }
}

void VelmoraLabel::drawEffect(SDL_Rect* dst, SDL_Rect* src, SDL_Surface* surface)
{
    if (!dst || !src || !surface || !composite_surface) return;
    const SDL_Rect screen = {0, 0, composite_surface->w, composite_surface->h};
    SDL_Rect limit = dirty_rect.bounding_box, d = *dst, cut;
    if (AnimationInfo::doClipping(&limit, &screen) != 0) return;
    if (AnimationInfo::doClipping(&d, &limit, &cut) != 0) return;
    // The source moves with the cut destination, and is cut to its own surface.
    SDL_Rect s = {src->x + cut.x, src->y + cut.y, d.w, d.h};
    const SDL_Rect whole = {0, 0, surface->w, surface->h};
    if (AnimationInfo::doClipping(&s, &whole, &cut) != 0) return;
    d = {d.x + cut.x, d.y + cut.y, s.w, s.h};
    for (int y = 0; y < s.h; y++)
        memcpy(row32(composite_surface, d.y + y) + d.x, row32(surface, s.y + y) + s.x, size_t(s.w) * 4);
}

void VelmoraLabel::generateMosaic(SDL_Surface* src, int level)
{
    SDL_Surface* dst = composite_surface;
    if (!src || !dst) return;
    const int W = std::min({int(screen_w), src->w, dst->w}), H = std::min({int(screen_h), src->h, dst->h});
    // Blocks of 160 down to 5 pixels; a frame past the end keeps them at least one pixel.
    const int size = level >= 1 ? 160 >> std::min(level, 7) : 160;
    std::vector<Uint32> row(size_t(std::max(W, 0)));
    // Block rows from the bottom edge up, each block the colour of its bottom-left pixel.
    for (int bottom = H - 1; bottom >= 0; bottom -= size) {
        const int top = std::max(0, bottom - size + 1);
        const Uint32* s = row32(src, bottom);
        for (int left = 0; left < W; left += size) std::fill_n(row.begin() + left, std::min(size, W - left), s[left]);
        for (int y = top; y <= bottom; y++) memcpy(row32(dst, y), row.data(), size_t(W) * 4);
    }
}
