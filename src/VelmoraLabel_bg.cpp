// Background, standing pictures and the whole-screen filters.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "VelmoraLabel.h"
#include "wrapping.h"

namespace {

// The standing picture a position word names: l, c, r; -1 for anything else.
int standingIndex(const CBString& word)
{
    // Only one-letter words match, in either case: "L" gives 0, while "left" has length 4 and
    // gives -1.
    if (word.length() != 1) return -1;
    switch (tolower((unsigned char)word[0])) {
    case 'l': return 0;
    case 'c': return 1;
    case 'r': return 2;
    default: return -1;
    }
}

// b has to be written in lower case, because only the characters of a are folded.
bool equalsIgnoringCase(const CBString& a, const char* b)
{
    int i = 0;
    for (; b[i]; i++)
        if (tolower((unsigned char)a[i]) != b[i]) return false;
    // Without this length check a longer word would pass: "whitest" agrees with all five letters
    // of "white", but i is 5 and the length is 7.
    return i == a.length();
}

}  // namespace

// The command can be entered again while its own transition runs. The name is therefore read on
// each pass, but the layers are rebuilt only when no transition is running. A nonzero result from
// leaveTextDisplayMode goes back before any argument is read.
int VelmoraLabel::bgCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode(erase_text_window_mode != 0)) return r;
    CBString name = script_h.readStrValue();
    if (equalsIgnoringCase(name, "white")) name = "white";
    else if (equalsIgnoringCase(name, "black")) name = "black";
    else bg_layer.source_text = name;
    // This must come before the layers are touched, or each pass of a running transition would
    // load the background again.
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    for (AnimationInfo& a : standing_layers) a.remove();
    bg_layer.remove();
    // Needed after the branch above too: "white" and "black" did not store their name there, and
    // createBackground runs next.
    bg_layer.source_text = name;
    createBackground();
    dirty_rect.fill(screen_w, screen_h);
    return setEffect(parseEffect(true), true, true);
}

// Follows the same two-pass order as bgCommand: read the arguments, carry on a running transition,
// otherwise change the layer and start the effect.
int VelmoraLabel::ldCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int index = standingIndex(script_h.readStrValue());
    CBString image;
    if (index >= 0) image = script_h.readStrValue();
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    if (index >= 0) {
        AnimationInfo& a = standing_layers[index];
        // The area of the old picture is marked before the new one is loaded, so the old one is
        // redrawn away even where the new one is smaller.
        dirty_rect.add(a.draw_rect);
        a.tagged_name = image;
        parseTaggedString(&a, false);
        setupAnimationInfo(&a, nullptr);
        if (a.image) {
            // Centres the picture on a quarter line of the screen. On a 640 wide screen a 200 wide
            // picture gets x 60 for l (160 - 100), 220 for c and 380 for r.
            a.draw_rect.x = (index + 1) * screen_w / 4 - a.draw_rect.w / 2;
            // Puts the bottom row of the picture exactly on underline_y: with underline_y 479 and
            // a height of 400, y is 80 and the rows run from 80 to 479.
            a.draw_rect.y = underline_y + 1 - a.image->h;
            a.visible_flag = true;
            a.update_showing();
            dirty_rect.add(a.draw_rect);
        }
    }
    return setEffect(parseEffect(true), true, true);
}

int VelmoraLabel::clCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const CBString pos = script_h.readStrValue();
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    // Only the first letter counts, so "left" works here although ldCommand does not accept it. A
    // letter other than l, c, r or a removes nothing, yet the effect still runs.
    const char c = char(tolower((unsigned char)pos[0]));
    for (int i = 0; i < 3; i++) {
        if (c != "lcr"[i] && c != 'a') continue;
        // Marked before remove, while draw_rect still describes the picture.
        dirty_rect.add(standing_layers[i].draw_rect);
        standing_layers[i].remove();
    }
    return setEffect(parseEffect(true), true, true);
}

// Changes no layer itself; it shows with an effect whatever earlier commands left dirty.
int VelmoraLabel::printCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    return setEffect(parseEffect(true), true, true);
}

int VelmoraLabel::talCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int index = standingIndex(script_h.readStrValue());
    const int opacity = index >= 0 ? script_h.readIntValue() : 0;
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    if (index >= 0) {
        // The range is 0 to 256 inclusive, not 255: 300 is stored as 256 and -5 as 0.
        standing_layers[index].opacity = std::min(std::max(opacity, 0), 256);
        dirty_rect.add(standing_layers[index].draw_rect);
    }
    return setEffect(parseEffect(true), true, true);
}

int VelmoraLabel::humanorderCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    // The three spaces guarantee that order[0] to order[2] exist: "lr" is read as l, r, space and
    // gives 0, 2, -1.
    const CBString order = script_h.readStrValue() + "   ";
    if (transitionRunning()) return doEffect(parseEffect(false), true);
    for (int i = 0; i < 3; i++) {
        const char c = order[i];
        human_order[i] = c == 'l' ? 0 : c == 'c' ? 1 : c == 'r' ? 2 : -1;
        // All three areas are marked, since a new order can change what overlaps even where no
        // picture moved.
        dirty_rect.add(standing_layers[i].draw_rect);
    }
    return setEffect(parseEffect(true), true, true);
}

// Nothing is drawn here; the whole screen is only marked, so the new mode shows at the next flush.
int VelmoraLabel::negaCommand(const CBString&)
{
    negative_mode = script_h.readIntValue();
    dirty_rect.fill(screen_w, screen_h);
    return cmd_continue;
}

int VelmoraLabel::monocroCommand(const CBString&)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const CBString text = script_h.readStrValue();
    if (equalsIgnoringCase(text, "off")) {
        mono_tint_on = false;
    } else {
        mono_tint_on = true;
        mono_tint_color = readColour(text.c_str());
        // Precomputes the tint for each brightness, so that pixels need only a lookup. A tint
        // component of 128 at brightness 200 gives 25600 >> 8 = 100.
        for (int i = 0; i < 256; i++) {
            mono_tint_table[i][0] = (unsigned char)((mono_tint_color.r * i) >> 8);
            mono_tint_table[i][1] = (unsigned char)((mono_tint_color.g * i) >> 8);
            mono_tint_table[i][2] = (unsigned char)((mono_tint_color.b * i) >> 8);
        }
    }
    dirty_rect.fill(screen_w, screen_h);
    return cmd_continue;
}

int VelmoraLabel::repaintCommand(const CBString&)
{
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode(), nullptr, true, false);
    return cmd_continue;
}

// Takes one integer variable per standing layer, in the order l, c, r, and sets it to 1 only for a
// layer that is showing and has a source text.
int VelmoraLabel::tachistateCommand(const CBString&)
{
    for (AnimationInfo& a : standing_layers)
        script_h.readIntExpr().mutate(a.showing && !a.source_text.empty() ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::ofscopyCommand(const CBString&)
{
    fprintf(stderr, "Non-upgraded command, help\n");
    if (upload_surface && composite_surface) SDL_BlitSurface(upload_surface, nullptr, composite_surface, nullptr);
    return cmd_continue;
}

int VelmoraLabel::quakeCommand(const CBString& cmd)
{
    scratch_effect.effect_type = cmd == "quakey" ? effect_quake_y : cmd == "quakex" ? effect_quake_x : effect_quake;
    scratch_effect.no = script_h.readIntValue();
    scratch_effect.duration = script_h.readIntValue();
    // Every quarter swing lasts at least a millisecond.
    const int least = wrapMul(scratch_effect.no, 4);
    // With no = 5 the least duration is 20, so a requested 12 becomes 20.
    if (scratch_effect.duration < least) scratch_effect.duration = least;
    // Once the shake runs, skipping ends it at its next frame.
    if (transitionRunning()) return doEffect(scratch_effect, true);
    // The shake moves the screen as it is; skipping drops it.
    dirty_rect.fill(screen_w, screen_h);
    // Copied only after the running check above, so it happens once, when the shake starts.
    if (composite_surface && transition_to_surface)
        SDL_BlitSurface(composite_surface, nullptr, transition_to_surface, nullptr);
    if (ctrl_keys_down || text_skip_request) {
        wait_state_flags = 0;
        return cmd_continue;
    }
    return setEffect(scratch_effect, false, true);
}
