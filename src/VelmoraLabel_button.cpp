// Buttons: the button map, the hover check that switches their images, the
// control strings of extended buttons, and the commands that define buttons
// and wait for one to be chosen.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "VelmoraLabel.h"
#include "wrapping.h"

namespace {

int ratio(int v) { return scriptToScreen(v); }

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14, and an empty
// rectangle contains nothing. The sums are made in 64 bits so a rectangle near the largest int
// does not wrap.
bool contains(const SDL_Rect& r, int x, int y)
{
    return x >= r.x && int64_t(x) < int64_t(r.x) + r.w && y >= r.y && int64_t(y) < int64_t(r.y) + r.h;
}

// A run of digits as a number, 0 when there is none; saturates instead of
// overflowing, so that a huge number only reaches past every table.
int readNumber(const char*& p)
{
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // v is at most INT_MAX before each step, so v * 10 plus a digit fits in 64 bits before it
        // is cut back.
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT_MAX);
        p++;
    }
    return int(v);
}

// lower has to be a lower case letter; the sum turns it into its upper case form.
bool isLetter(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

}  // namespace

// Only image and text buttons own their layers, so for other types the pointers are dropped
// without a delete. Clearing both pointers makes a second call harmless.
void VelmoraLabel::freeButtonLayers(ButtonElt& button)
{
    if (button.type == button_image || button.type == button_text) {
        delete button.anim[0];
        delete button.anim[1];
    }
    button.anim[0] = button.anim[1] = nullptr;
}

// Defining a number again replaces the old button. Its layers have to be freed before the reset,
// because the old type tells whether they are owned.
VelmoraLabel::ButtonElt& VelmoraLabel::newButton(int no, int type)
{
    ButtonElt& b = buttons[no];
    freeButtonLayers(b);
    b = ButtonElt();
    b.type = type;
    return b;
}

// Frees the owned layers before the entries that point to them go. The default control string goes
// too, so exbtn_d has to be given after the buttons are cleared.
void VelmoraLabel::deleteButtons()
{
    for (auto& entry : buttons) freeButtonLayers(entry.second);
    buttons.clear();
    exbtn_default_ctl = "";
}

// Entries can be erased without freeing layers, since sprite and extended buttons own none. erase
// returns the next entry, which keeps the loop valid.
void VelmoraLabel::buttonsRemoveSprite(int sprite_no)
{
    for (auto it = buttons.begin(); it != buttons.end();) {
        const ButtonElt& b = it->second;
        if ((b.type == button_sprite || b.type == button_exbtn) && b.sprite_no == sprite_no) it = buttons.erase(it);
        else ++it;
    }
}

// Falls back to the first button when the focused number no longer exists. With no buttons at all
// the result is end(), so it must be tested before use.
VelmoraLabel::ButtonMap::iterator VelmoraLabel::focusedButton()
{
    const auto it = buttons.find(focused_button);
    return it != buttons.end() ? it : buttons.begin();
}

// Also forgets the hover and the focus, which deleteButtons leaves alone.
void VelmoraLabel::resetButtons()
{
    deleteButtons();
    hover_button = 0;
    focused_button = no_focus;
}

void VelmoraLabel::drawButtons(SDL_Surface* dst, SDL_Rect& clip)
{
    for (auto& entry : buttons) {
        ButtonElt& b = entry.second;
        // show_flag 1 draws anim[0], 2 draws anim[1], and 0 draws nothing. The walk goes up
        // through the numbers, so higher ones are painted last, matching the reverse search in
        // mouseOverCheck.
        if (b.show_flag == 1 || b.show_flag == 2) drawTaggedSurface(dst, b.anim[b.show_flag - 1], clip);
    }
}

void VelmoraLabel::refreshMouseOverButton()
{
    // Makes a button under the pointer count as newly entered. Otherwise mouseOverCheck would
    // return early when the pointer had not moved to another button, and the hover look would not
    // be applied again.
    hover_button = 0;
    mouseOverCheck(mouse_x, mouse_y);
}

// Runs in a fixed order when the hit changes: restore the button left, apply the default control
// string, then apply the button entered. 0 stands for no button, both in hit and in hover_button.
void VelmoraLabel::mouseOverCheck(int x, int y)
{
    hover_x = x;
    hover_y = y;
    // Higher numbers lie on top.
    int hit = 0;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        if (contains(it->second.select_rect, x, y)) {
            hit = it->first;
            break;
        }
    if (hit == hover_button) return;

    // Only the hover change is drawn now; what was dirty before waits.
    const DirtyRect saved = dirty_rect;
    dirty_rect.clear();

    SDL_Rect previous_rect = {0, 0, 0, 0};
    const auto previous = hover_button != 0 ? buttons.find(hover_button) : buttons.end();
    if (previous != buttons.end()) {
        ButtonElt& b = previous->second;
        // Puts the button left back to its resting look: a sprite or text button returns to cell
        // 0, while an image button shows anim[1] if it has one and otherwise disappears.
        b.show_flag = 0;
        if (b.type == button_sprite || b.type == button_exbtn) {
            if (b.sprite_no >= 0 && b.sprite_no < sprite_count) {
                AnimationInfo& sp = sprites[b.sprite_no];
                sp.visible_flag = true;
                sp.update_showing();
                sp.setCell(0);
            }
        } else if (b.type == button_text) {
            b.show_flag = 1;
            if (b.anim[0]) {
                b.anim[0]->visible_flag = true;
                b.anim[0]->update_showing();
                b.anim[0]->setCell(0);
            }
        } else if (b.anim[1]) {
            b.show_flag = 2;
        }
        previous_rect = b.image_rect;
        dirty_rect.add(b.image_rect);
    }
    // Applied on every hover change, also when the pointer goes straight from one button to
    // another. It comes before the string of the new button, which can therefore override it.
    if (!exbtn_default_ctl.empty()) {
        SDL_Rect none = {0, 0, 0, 0};
        decodeExbtnControl(exbtn_default_ctl, &previous_rect, &none);
    }

    const auto current = hit != 0 ? buttons.find(hit) : buttons.end();
    if (current != buttons.end()) {
        const CBString& voice = system_menu_mode != 0 ? menu_select_voices[2] : select_voices[1];
        if (!voice.empty()) playSound(voice, sound_chunk | sound_ogg, false, channel_wave);
        ButtonElt& b = current->second;
        if (b.type == button_sprite || b.type == button_exbtn) {
            if (b.sprite_no >= 0 && b.sprite_no < sprite_count) {
                AnimationInfo& sp = sprites[b.sprite_no];
                sp.setCell(1);
                sp.visible_flag = true;
                sp.update_showing();
            }
            if (b.type == button_exbtn) decodeExbtnControl(b.exbtn_ctl, &previous_rect, &b.image_rect);
        } else if (b.type == button_text) {
            b.show_flag = 1;
            if (b.anim[0]) {
                b.anim[0]->visible_flag = true;
                b.anim[0]->update_showing();
                b.anim[0]->setCell(1);
            }
        } else {
            b.show_flag = 1;
        }
        dirty_rect.add(b.image_rect);
        // Set only when a button is entered, so the focus stays on the last one after the pointer
        // moves off.
        focused_button = hit;
    }

    flush(refreshMode());
    // Brings back the areas that were waiting before this check, for a later flush to draw.
    dirty_rect = saved;
    hover_button = hit;
}

// Reads a string of commands whose letters work in either case: c takes a sprite or a range, p a
// sprite and an optional cell, m a sprite and a position, s a channel and a sound name in
// brackets. "C1-3P5,1M7,100,50" passes sprites 1 to 3 to refreshSprite with false, passes 5 with
// true and cell 1, and moves 7 to 100, 50 in script units. Other characters are skipped one at a
// time.
void VelmoraLabel::decodeExbtnControl(const CBString& ctl, SDL_Rect* check1, SDL_Rect* check2)
{
    const char* p = ctl.c_str();
    while (*p) {
        const char c = *p;
        if (isLetter(c, 'c')) {
            p++;
            const int from = readNumber(p);
            int to = from;
            if (*p == '-') {
                p++;
                to = readNumber(p);
            }
            // Numbers are never negative here; the last is kept to the table.
            for (int k = from; k <= std::min(to, sprite_count - 1); k++) refreshSprite(k, false, -1, nullptr, nullptr);
        } else if (isLetter(c, 'p')) {
            p++;
            const int no = readNumber(p);
            // Without a comma the sprite gets cell 0: "P5" means the same as "P5,0".
            int cell = 0;
            if (*p == ',') {
                p++;
                cell = readNumber(p);
            }
            refreshSprite(no, true, cell, check1, check2);
        } else if (isLetter(c, 'm')) {
            p++;
            const int no = readNumber(p);
            // A command cut short is dropped, and reading goes on where it stopped. p has already
            // moved past the letter, so the loop cannot get stuck.
            if (*p != ',') continue;
            p++;
            const int x = ratio(readNumber(p));
            // A number beyond the table gives null instead of stopping, so the coordinates are
            // still read and are not taken for further commands.
            AnimationInfo* sp = no < sprite_count ? &sprites[no] : nullptr;
            if (*p != ',') {
                if (sp) sp->draw_rect.x = x;
                continue;
            }
            p++;
            const int y = ratio(readNumber(p));
            if (!sp) continue;
            // Both the old and the new place are marked, or the sprite would remain visible where
            // it was.
            dirty_rect.add(sp->draw_rect);
            sp->draw_rect.x = x;
            sp->draw_rect.y = y;
            dirty_rect.add(sp->draw_rect);
            sp->visible_flag = true;
            sp->update_showing();
        } else if (isLetter(c, 's')) {
            p++;
            const int channel = std::min(readNumber(p), int(channel_se_last));
            if (*p != ',') continue;
            p++;
            if (*p != '(') continue;
            p++;
            const char* start = p;
            while (*p && *p != ')') p++;
            // The name ends at the closing bracket, or at the end of the string if there is none.
            const CBString name(start, int(p - start));
            if (*p == ')') p++;
            playSound(name, sound_chunk | sound_ogg, false, channel);
        } else {
            p++;
        }
    }
}

// An empty name just drops the current image and counts as success; false is returned only when a
// named image could not be made.
bool VelmoraLabel::loadButtonImage(const CBString& name)
{
    button_image_layer.remove();
    if (name.empty()) return true;
    button_image_layer.tagged_name = name;
    parseTaggedString(&button_image_layer, true);
    setupAnimationInfo(&button_image_layer);
    SDL_Surface* s = button_image_layer.image;
    if (!s) return false;
    // Sets the alpha bits of each pixel, so the image is fully opaque whatever its tags or file
    // gave.
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; y++) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < s->w; x++) row[x] |= AnimationInfo::amask;
    }
    SDL_UnlockSurface(s);
    return true;
}

int VelmoraLabel::btndefCommand(const CBString&)
{
    const Expression e = script_h.readStrExpr();
    // The bare word clear skips the load, so the present button image stays and only the buttons
    // go. An empty string, by contrast, removes the image as well.
    if (!e.is_bareword("clear")) {
        const CBString name = e.as_string();
        if (!loadButtonImage(name)) {
            btntime_ms = 0;
            fprintf(stderr, "Could not create button: %s not found\n", name.c_str());
            fflush(stderr);
        }
    }
    deleteButtons();
    clicked_button = 0;
    disableGetButtonFlag();
    return cmd_continue;
}

int VelmoraLabel::btnCommand(const CBString&)
{
    const int no = script_h.readIntValue();
    const int x = ratio(script_h.readIntValue());
    const int y = ratio(script_h.readIntValue());
    const int w = ratio(script_h.readIntValue());
    const int h = ratio(script_h.readIntValue());
    const int sx = ratio(script_h.readIntValue());
    const int sy = ratio(script_h.readIntValue());

    ButtonElt& b = newButton(no, button_image);
    // Both start at the full size, but only image_rect is cut below; select_rect keeps the whole
    // area. With a source 300 wide, sx 250 and w 100, the picture is 50 wide while 100 remain
    // clickable.
    b.select_rect = b.image_rect = {x, y, w, h};
    SDL_Surface* source = button_image_layer.image;
    if (source) {
        // Cut to what the picture holds from the source point.
        if (int64_t(sx) + w > source->w) b.image_rect.w = std::max(source->w - sx, 0);
        if (int64_t(sy) + h > source->h) b.image_rect.h = std::max(source->h - sy, 0);
    }
    const int lw = b.image_rect.w, lh = b.image_rect.h;
    // The button is already in the map here, so one without a drawable area still reacts to the
    // pointer; it just has no layer.
    if (lw <= 0 || lh <= 0 || lw > AnimationInfo::max_side || lh > AnimationInfo::max_side ||
        int64_t(lw) * lh > AnimationInfo::max_area)
        return cmd_continue;
    AnimationInfo* layer = new AnimationInfo;
    layer->transparency_mode = AnimationInfo::opaque;
    layer->cell_count = 1;
    layer->allocImage(lw, lh);
    layer->draw_rect.x = x;
    layer->draw_rect.y = y;
    if (layer->image) {
        // Filled with opaque black first, so the button has defined pixels even when no button
        // image is loaded.
        layer->fill(0, 0, 0, 0xff);
        if (source) {
            const SDL_Rect from = {sx, sy, lw, lh};
            layer->copySurface(source, &from);
        }
    }
    // The button now owns the layer, and freeButtonLayers deletes it through the type
    // button_image.
    b.anim[0] = layer;
    return cmd_continue;
}

// sprite_no must be inside the sprite table; both callers check this. The button takes the
// sprite's rectangle as it is now, and only if the sprite has an image or is text.
VelmoraLabel::ButtonElt& VelmoraLabel::newSpriteButton(int no, int type, int sprite_no)
{
    ButtonElt& e = newButton(no, type);
    e.sprite_no = sprite_no;
    AnimationInfo& sp = sprites[sprite_no];
    if (sp.image || sp.transparency_mode == AnimationInfo::text) {
        e.select_rect = e.image_rect = sp.draw_rect;
        sp.visible_flag = true;
        if (sp.update_showing()) dirty_rect.add(sp.draw_rect);
    }
    return e;
}

int VelmoraLabel::spbtnCommand(const CBString& cmd)
{
    const int a = script_h.readIntValue();
    const int b = script_h.readIntValue();
    // Two arguments mean one sprite and its button number; three mean a first and a last sprite
    // and the first button number.
    int first = a, last = a, first_button = b;
    if (script_h.hasMoreArgs()) {
        last = b;
        first_button = script_h.readIntValue();
    }
    const int cells_needed = cmd == "cellcheckspbtn" ? 2 : 1;
    // Only sprites of the table; a number that would pass the largest
    // integer ends the run.
    for (int s = std::max(first, 0); s <= std::min(last, sprite_count - 1); s++) {
        // Counted from first as given, not from the clamped start: first -2 with first_button 5
        // gives sprite 0 the number 7.
        const int64_t no = int64_t(first_button) + (int64_t(s) - first);
        if (no > INT_MAX || no < INT_MIN) break;
        AnimationInfo& sp = sprites[s];
        // A skipped sprite still uses up its number. For sprites 10 to 12 from button 100, leaving
        // out 11 gives buttons 100 and 102.
        if (sp.cell_count < cells_needed) continue;
        newSpriteButton(int(no), button_sprite, s);
    }
    return cmd_continue;
}

int VelmoraLabel::exbtnCommand(const CBString& cmd)
{
    if (cmd == "exbtn_d") {
        exbtn_default_ctl = script_h.readStrValue();
        return cmd_continue;
    }
    const int s = script_h.readIntValue();
    const int no = script_h.readIntValue();
    const CBString ctl = script_h.readStrValue();
    // All arguments have been read by now, so a sprite outside the table is ignored without
    // upsetting the script position.
    if (s < 0 || s >= sprite_count) return cmd_continue;
    AnimationInfo& sp = sprites[s];
    if (sp.cell_count < (cmd == "cellcheckexbtn" ? 2 : 1)) return cmd_continue;
    newSpriteButton(no, button_exbtn, s).exbtn_ctl = ctl;
    return cmd_continue;
}

// Runs in two passes. The first shows the buttons, starts the timers and suspends; the restarted
// command then finds wait_button set, stores clicked_button in the result variable and clears the
// wait.
int VelmoraLabel::btnwaitCommand(const CBString& cmd)
{
    const bool text_wait = cmd == "textbtnwait";
    if ((cmd == "btnwait" || cmd == "btnwait2") && erase_text_window_mode > 0) text_display_state = 0;
    Expression result = script_h.readIntExpr();
    const bool skipping = skip_active || (page_skip_active && clickstr_state == 1) || ctrl_keys_down != 0;

    // Under skipping, textbtnwait ends already on its first pass and reports 0 instead of
    // suspending.
    if ((wait_state_flags & wait_button) || (text_wait && skipping)) {
        btnwait_elapsed_ms = now() - int64_t(btnwait_start_ticks);
        btntime_ms = 0;  // a time-out holds for one wait
        chars_since_click = 0;
        if (text_wait && skipping) clicked_button = 0;
        result.mutate(clicked_button);
        // Only plain btnwait with a positive result deletes the buttons; the other forms keep them
        // for the next wait.
        if (cmd == "btnwait" && clicked_button > 0) deleteButtons();
        wait_state_flags = 0;
        disableGetButtonFlag();
        for (auto& entry : buttons) entry.second.show_flag = 0;
        return cmd_continue;
    }

    focused_button = buttons.empty() ? no_focus : buttons.begin()->first;
    setSkipMode(false);
    if (!exbtn_default_ctl.empty()) {
        SDL_Rect screen = {0, 0, screen_w, screen_h};
        decodeExbtnControl(exbtn_default_ctl, &screen, nullptr);
    }
    // Sets the resting look: text buttons show anim[0], image buttons show anim[1] if they have
    // one, and sprite buttons stay at 0 because they are drawn as sprites.
    for (auto& entry : buttons) {
        ButtonElt& b = entry.second;
        b.show_flag = 0;
        if (b.type == button_text) b.show_flag = 1;
        else if (b.type != button_sprite && b.type != button_exbtn && b.anim[1]) b.show_flag = 2;
        if (b.show_flag) dirty_rect.add(b.image_rect);
    }
    flush(refreshMode());
    // An assignment, which drops any older wait flags; the flags added below have to come after
    // it.
    wait_state_flags = wait_button;
    // Comes after the flush, so the hover look of a button already under the pointer is drawn over
    // the resting state.
    refreshMouseOverButton();
    if (btntime_ms > 0) {
        if (btntime2_on) wait_state_flags |= wait_voice;
        startTimer(btntime_ms);
    }
    btnwait_start_ticks = uint64_t(now());
    if (text_wait) {
        wait_state_flags |= wait_text_keys;
        if (btntime_ms == 0) {
            // A negative delay counts per character: -30 with 40 characters since the last click
            // waits 1200 ms. The autoclick delay is used only when auto advance is off.
            if (auto_advance_active) {
                wait_state_flags |= wait_text_keys | wait_voice;
                startTimer(auto_advance_delay_ms >= 0 ? auto_advance_delay_ms
                                                      : -auto_advance_delay_ms * chars_since_click);
            } else if (autoclick_delay_ms > 0) {
                startTimer(autoclick_delay_ms);
            }
        }
    }
    // The heartbeat steps animations while the wait runs.
    if (!(wait_state_flags & wait_timer)) {
        wait_state_flags |= wait_timer;
        advancePhase(0);
    }
    // The restart flag makes this command run again after the wait, which leads into the branch
    // that stores the result.
    return cmd_suspend | cmd_restart;
}

int VelmoraLabel::btntimeCommand(const CBString& cmd)
{
    // Only a value above 0 starts the time-out in btnwaitCommand.
    btntime_ms = script_h.readIntValue();
    btntime2_on = cmd == "btntime2";
    return cmd_continue;
}

int VelmoraLabel::btndownCommand(const CBString&)
{
    // Any value other than 1 turns the reports off.
    report_press_events = script_h.readIntValue() == 1;
    return cmd_continue;
}

int VelmoraLabel::spclclkCommand(const CBString&)
{
    // Has no effect while button_shortcut_forced is set.
    if (!button_shortcut_forced) spclclk = true;
    return cmd_continue;
}
