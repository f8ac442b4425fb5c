// Cell animation: each animated layer counts down its own cell time; the
// timer asks for the due steps and the delay until the next one.
#include <cmath>

#include "VelmoraLabel.h"

namespace {

// The cursor follows the story text pen unless it is placed absolutely.
SDL_Rect cursorRect(const AnimationInfo& a, const Fontinfo& f)
{
    SDL_Rect r = a.draw_rect;
    if (!a.absolute_position) {
        r.x += int(std::floor(screen_ratio1 * (f.top_x + f.pen_x) / screen_ratio2));
        r.y += int(screen_ratio1 * (f.top_y + f.pen_y) / screen_ratio2);
    }
    return r;
}

}  // namespace

int VelmoraLabel::estimateNextDuration(AnimationInfo* anim, SDL_Rect& rect, int shortest)
{
    int delay;
    if (anim->time_left > 0) {
        delay = anim->time_left;
    } else {
        // The cell entered shows for its own duration; a 0 ms cell would
        // step on every tick, so it counts as 1 ms.
        const bool changed = anim->proceedAnimation();
        if (anim->time_left < 1) anim->time_left = 1;
        delay = anim->time_left;
        if (changed) flushDirect(rect, refreshMode() | (cursor_anim_flag ? refresh_cursor : 0), true);
    }
    if (shortest == -1 || delay < shortest) shortest = delay;
    return shortest;
}

int VelmoraLabel::proceedAnimation()
{
    int shortest = -1;
    auto visit = [&](AnimationInfo& a) {
        if (!a.showing || !a.animated) return;
        SDL_Rect r = a.use_transform ? a.transform_bounds : a.draw_rect;
        shortest = estimateNextDuration(&a, r, shortest);
    };
    for (AnimationInfo& a : standing_layers) visit(a);
    for (int i = sprite_count - 1; i >= 0; i--) visit(sprites[i]);
    for (int i = sprite2_count - 1; i >= 0; i--) visit(sprites2[i]);
    if (textgosub_target.empty() && (clickstr_state == 1 || clickstr_state == 2)) {
        AnimationInfo& c = cursor_layers[clickstr_state - 1];
        if (c.showing && c.animated) {
            SDL_Rect r = cursorRect(c, sentence_font);
            shortest = estimateNextDuration(&c, r, shortest);
        }
    }
    return shortest == -1 ? 0 : shortest;
}

void VelmoraLabel::resetRemainingTime(int ms)
{
    auto pass = [ms](AnimationInfo& a) {
        if (a.showing && a.animated) a.time_left -= ms;
    };
    for (AnimationInfo& a : standing_layers) pass(a);
    for (int i = 0; i < sprite_count; i++) pass(sprites[i]);
    for (int i = 0; i < sprite2_count; i++) pass(sprites2[i]);
    if (textgosub_target.empty() && (clickstr_state == 1 || clickstr_state == 2))
        pass(cursor_layers[clickstr_state - 1]);
}

void VelmoraLabel::stopAnimation(int click_state)
{
    if (!(wait_state_flags & wait_timer)) return;
    wait_state_flags &= ~wait_timer;
    pending_wait_ms = -1;
    if (!textgosub_target.empty() || (click_state != 1 && click_state != 2)) return;
    AnimationInfo& c = cursor_layers[click_state - 1];
    if (!c.image) return;
    SDL_Rect r = cursorRect(c, sentence_font);
    flushDirect(r, refreshMode(), true);
}
