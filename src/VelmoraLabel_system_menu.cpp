// The engine's own screens: the right-click menu, the save and load menus,
// the yes/no questions, the backlog viewer, window erase, skip and auto mode.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "VelmoraLabel.h"
#include "encoding.h"

namespace {

// Menu positions are in script coordinates; the screen size is not.
int toScript(int v) { return int(int64_t(v) * screen_ratio2 / screen_ratio1); }

// The vertical step of a menu line. Areas are sized with it, so a change here moves every menu as
// well as the yes and no answers.
int menuLine(const Fontinfo& f) { return f.line_space() + f.pitch_y; }

bool scriptIsCp932() { return strcmp(ScriptHandler::encoding().name, "cp932") == 0; }

void showSprite(AnimationInfo& sp, bool visible, DirtyRect& dirty)
{
    // The flag has to be set before update_showing, whose result decides whether the sprite's area
    // is redrawn.
    sp.visible_flag = visible;
    if (sp.update_showing()) dirty.add(sp.draw_rect);
}

}  // namespace

void VelmoraLabel::playMenuVoice(int no)
{
    // no is not checked here. The screens pass 0, 1, 3, 5 and 6, so the table must reach at least
    // index 6. An entry without a name stays silent.
    const CBString& voice = menu_select_voices[no];
    if (!voice.empty()) playSound(voice, sound_chunk | sound_ogg, false, channel_wave);
}

// Moves the story's buttons, links, wait state and mouse position into the saved_ members, to be
// put back by leaveSystemCall. There is one set of these, so entering twice without leaving would
// replace the story's state with a menu's.
void VelmoraLabel::enterSystemCall()
{
    // Whatever an earlier call left sheltered is no one's any more.
    for (auto& entry : saved_buttons) freeButtonLayers(entry.second);
    // A moved-from container has no guaranteed content, so it is cleared before the menus add
    // their own buttons.
    saved_buttons = std::move(buttons);
    buttons.clear();
    // The story's default control string must not run over the menu lines.
    saved_exbtn_default_ctl = exbtn_default_ctl;
    exbtn_default_ctl = "";
    saved_focused_button = focused_button;
    focused_button = no_focus;
    saved_select_links = std::move(select_links);
    select_links.clear();
    saved_wait_state = wait_state_flags;
    saved_mouse_x = hover_x;
    saved_mouse_y = hover_y;
    // With no wait_button set, a screen's handler takes its first pass and draws. It sets the flag
    // when done, and so knows that its next pass brings an answer.
    wait_state_flags = 0;
    in_system_call = true;
    yesno_caller = 0;
    saved_text_display_state = text_display_state;
    text_display_state = 1;
    saved_cursor_anim_flag = cursor_anim_flag;
    cursor_anim_flag = false;
}

// Ends the system call. With restore the story goes on exactly where it was; without it, after a
// reset or a load, the sheltered state is thrown away because it belongs to a game that is gone.
void VelmoraLabel::leaveSystemCall(bool restore)
{
    cur_font = &sentence_font;
    text_display_state = saved_text_display_state;
    system_menu_mode = 0;
    in_system_call = false;
    yesno_caller = 0;
    click_key_latch = false;
    if (restore) {
        // The backlog viewer moves the current page, so both languages go back to their live page
        // before the text is redrawn.
        for (int i = 0; i < 2; i++) current_text_pages[i] = live_text_pages[i];
        restoreTextBuffer();
        // The menu's buttons must go before the story's are moved in, or deleteButtons would
        // remove the story's instead.
        deleteButtons();
        buttons = std::move(saved_buttons);
        // Emptied so that the next enterSystemCall, which frees the layers of whatever is left
        // here, does not touch those now owned by the story's buttons.
        saved_buttons.clear();
        exbtn_default_ctl = saved_exbtn_default_ctl;
        focused_button = saved_focused_button;
        select_links = std::move(saved_select_links);
        saved_select_links.clear();
        wait_state_flags = saved_wait_state;
        cursor_anim_flag = saved_cursor_anim_flag;
        // If the story was waiting for a button, the pointer returns to where it was. mouse_x and
        // mouse_y are set directly as well, ahead of the hover refresh below.
        if (wait_state_flags & wait_button) {
            warpMouse(saved_mouse_x, saved_mouse_y);
            mouse_x = saved_mouse_x;
            mouse_y = saved_mouse_y;
        }
    } else {
        resetSystemMenus();
    }
    // Menus may have drawn anywhere, so the whole screen is redrawn.
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
    refreshMouseOverButton();
    advancePhase(0);
}

// Drops the sheltered state without restoring it. The layers have to be freed before the buttons
// that hold them are cleared.
void VelmoraLabel::resetSystemMenus()
{
    for (auto& entry : saved_buttons) freeButtonLayers(entry.second);
    saved_buttons.clear();
    saved_exbtn_default_ctl = "";
    saved_focused_button = no_focus;
    saved_select_links.clear();
    yesno_caller = 0;
    yesno_slot = 0;
}

void VelmoraLabel::executeSystemCall()
{
    dirty_rect.fill(screen_w, screen_h);
    // Sheltering happens once per system call. On later passes the live members hold the menu's
    // state, and saving again would overwrite the story's.
    if (!in_system_call) enterSystemCall();
    switch (system_menu_mode) {
    case syscall_skip: executeSystemSkip(); break;
    case syscall_reset: executeSystemReset(); break;
    case syscall_save: executeSystemSave(); break;
    case syscall_load: executeSystemLoad(); break;
    case syscall_lookback: executeSystemLookback(); break;
    case syscall_windowerase: executeWindowErase(); break;
    case syscall_rmenu: executeSystemMenu(); break;
    case syscall_yesno: executeSystemYesNo(); break;
    case syscall_automode: executeSystemAutomode(); break;
    case syscall_end: executeSystemEnd(); break;
    default: leaveSystemCall(true); break;
    }
}

void VelmoraLabel::executeSystemSkip()
{
    // The change below goes into saved_wait_state because leaveSystemCall copies that over
    // wait_state_flags; a change to the live flags would be lost.
    setSkipMode(true);
    // A click wait then ends at once instead of waiting out its timer.
    if (!(saved_wait_state & wait_button)) saved_wait_state &= ~wait_timer;
    leaveSystemCall(true);
}

// Just asks; the reset itself follows in executeSystemYesNo after a yes.
void VelmoraLabel::executeSystemReset() { askYesNo(syscall_reset); }

void VelmoraLabel::executeSystemEnd() { askYesNo(syscall_end); }

void VelmoraLabel::askYesNo(int call)
{
    // A second request after a "no" goes back to the story.
    if (yesno_caller == call) {
        leaveSystemCall(true);
        return;
    }
    // yesno_caller tells the question which text to show and what a yes does. It also marks that
    // the question was put, which the test above relies on when a "no" leads back here.
    yesno_caller = call;
    system_menu_mode = syscall_yesno;
    advancePhase(0);
}

void VelmoraLabel::executeSystemAutomode()
{
    setAutoMode(true);
    printf("systemcall_automode: change to automode\n");
    fflush(stdout);
    // A story click wait goes on as auto mode's, which ends by itself;
    // restored as it was, it would wait for a click all the same.
    const int story = wait_menu_keys | wait_click;
    // Both story bits must be set: a wait with wait_click alone does not qualify, nor does one
    // that also waits for a button or for text.
    const bool story_click =
        (saved_wait_state & story) == story && !(saved_wait_state & (wait_button | wait_text));
    leaveSystemCall(true);
    // Has to follow leaveSystemCall, which writes the saved wait state over the flags.
    if (story_click) startAutoAdvanceWait();
}

// Runs in two passes: the first builds the slot menu, the second takes the click. Button numbers
// are slot numbers, 0 means that nothing was chosen yet, and a negative number cancels.
void VelmoraLabel::executeSystemSave()
{
    cur_font = &menu_font;
    if (!(wait_state_flags & wait_button)) {
        system_menu_mode = syscall_save;
        createSaveLoadMenu(true);
        return;
    }
    if (clicked_button == 0) return;
    // Cleared so that the question's first pass draws instead of taking this click as its answer.
    wait_state_flags = 0;
    deleteButtons();
    // clicked_button is still needed after deleteButtons, here and for the slot below, so
    // deleteButtons must leave it alone.
    if (clicked_button < 1) {
        leaveSystemCall(true);
        return;
    }
    // Any slot may be saved to, empty or not.
    yesno_slot = clicked_button;
    yesno_caller = syscall_save;
    system_menu_mode = syscall_yesno;
    advancePhase(0);
}

void VelmoraLabel::executeSystemLoad()
{
    cur_font = &menu_font;
    if (!(wait_state_flags & wait_button)) {
        system_menu_mode = syscall_load;
        createSaveLoadMenu(false);
        return;
    }
    if (clicked_button == 0) return;
    if (clicked_button < 0) {
        deleteButtons();
        leaveSystemCall(true);
        return;
    }
    SaveFileInfo info;
    // The slot is checked before the buttons are deleted, so that the menu can stay up as it is
    // for an empty one.
    searchSaveFile(info, clicked_button);
    if (!info.valid) {
        // An empty slot has nothing to load: the menu stays.
        wait_state_flags = wait_button;
        refreshMouseOverButton();
        return;
    }
    // The question's first pass must not take this click for its answer.
    wait_state_flags = 0;
    deleteButtons();
    yesno_slot = clicked_button;
    yesno_caller = syscall_load;
    system_menu_mode = syscall_yesno;
    advancePhase(0);
}

void VelmoraLabel::executeSystemYesNo()
{
    cur_font = &menu_font;
    // On the answer pass button 1 is yes. Everything else apart from 0, a cancel included, counts
    // as no.
    if (wait_state_flags & wait_button) {
        if (clicked_button == 0) return;
        wait_state_flags = 0;
        deleteButtons();
        if (clicked_button != 1) {
            playMenuVoice(6);
            // A "no" goes back to the caller: the save and load menus are built again, while for
            // end askYesNo recognises its own call and leaves. For reset leaveSystemCall comes at
            // once, and it must follow this line because it sets the mode to 0.
            system_menu_mode = yesno_caller;
            if (yesno_caller == syscall_reset) leaveSystemCall(true);
            advancePhase(0);
            return;
        }
        playMenuVoice(5);
        switch (yesno_caller) {
        case syscall_reset:
            resetCommand("reset");
            readToken();
            // leaveSystemCall(false) does not write wait_state_flags, so the value set here is the
            // one the restarted script begins with.
            wait_state_flags = 0;
            leaveSystemCall(false);
            break;
        case syscall_save:
            saveSaveFile(yesno_slot);
            leaveSystemCall(true);
            break;
        case syscall_load:
            cur_font = &sentence_font;
            if (loadSaveFile(yesno_slot) != 0) {
                // After a failed load the story's state is still sheltered, and wait_state_flags
                // is already 0, so the load menu is drawn afresh and can be cancelled as usual.
                system_menu_mode = syscall_load;
                advancePhase(0);
                break;
            }
            // The loaded game brings its own window state.
            saved_text_display_state = 0;
            leaveSystemCall(false);
            afterLoad();
            readToken();
            break;
        // There is no break: if endCommand returns, control runs into the default and the story
        // resumes.
        case syscall_end: endCommand("end");
        default: leaveSystemCall(true); break;
        }
        return;
    }

    text_layer.fill(0, 0, 0, 0);
    CBString message;
    if (yesno_caller == syscall_save || yesno_caller == syscall_load) {
        SaveFileInfo info;
        // The slot is looked up again because the menu's own list of slots was local to
        // createSaveLoadMenu.
        searchSaveFile(info, yesno_slot);
        processMessage(message, yesno_caller == syscall_save ? locale.message_save_confirm : locale.message_load_confirm,
                       info, nullptr, nullptr, false);
    } else {
        message = yesno_caller == syscall_reset ? locale.message_reset_confirm : locale.message_end_confirm;
    }
    Fontinfo& f = menu_font;
    const int line = menuLine(f);
    f.area_width = int(std::ceil(f.StringAdvance(message.c_str())));
    // Four lines high: the message at the top, an empty line, the answers on the third and one
    // spare. With lines of 30 in a script height of 480, the area is 120 high and starts at 180.
    f.area_height = line * 4;
    f.top_x = (toScript(screen_w) - f.area_width) / 2;
    f.top_y = (toScript(screen_h) - f.area_height) / 2;
    f.pen_x = 0;
    f.pen_y = 0;
    // The message is button 0, the number that the answer pass ignores, so it cannot answer the
    // question.
    newButton(0, button_text) = getSelectableSentence(message, &f, false, false);
    flush(refreshMode());

    // Yes centred on the first quarter of the message, no on the third.
    f.pen_x = f.area_width * 0.25f - f.StringAdvance(locale.message_yes.c_str()) * 0.5f;
    // For a message 200 wide and a yes 30 wide, the pen starts at 50 - 15 = 35. The no is centred
    // on 150 in the same way.
    f.pen_y = line * 2;
    newButton(1, button_text) = getSelectableSentence(locale.message_yes, &f, false, false);
    f.pen_x = f.area_width * 0.75f - f.StringAdvance(locale.message_no.c_str()) * 0.5f;
    f.pen_y = line * 2;
    newButton(2, button_text) = getSelectableSentence(locale.message_no, &f, false, false);
    flush(refreshMode());
    wait_state_flags = wait_button;
    refreshMouseOverButton();
}

// The first pass draws the items, the second acts on the click. Button numbers are one above the
// index in rmenu_items, which keeps 0 free for "nothing chosen".
void VelmoraLabel::executeSystemMenu()
{
    cur_font = &menu_font;
    if (wait_state_flags & wait_button) {
        if (clicked_button == 0) return;
        wait_state_flags = 0;
        deleteButtons();
        if (clicked_button == -1) {
            playMenuVoice(1);
            leaveSystemCall(true);
            return;
        }
        playMenuVoice(3);
        // Anything but an item builds the menu again.
        if (clicked_button > 0 && size_t(clicked_button) <= rmenu_items.size())
            system_menu_mode = rmenu_items[size_t(clicked_button) - 1].system_call_no;
        advancePhase(0);
        return;
    }

    playMenuVoice(0);
    system_menu_mode = syscall_rmenu;
    // Takes out an earlier reset or end, so that choosing one from the menu asks its question
    // instead of being taken for a return after a "no".
    yesno_caller = syscall_rmenu;
    text_layer.fill(0, 0, 0, 0);
    flush(refreshMode());

    Fontinfo& f = menu_font;
    const int width = toScript(screen_w);
    f.area_width = width;
    // Five items with lines of 30 make an area 150 high, which starts at 165 in a script height of
    // 480.
    f.area_height = int(rmenu_items.size()) * menuLine(f);
    f.top_x = 0;
    f.top_y = (toScript(screen_h) - f.area_height) / 2;
    f.pen_x = 0;
    f.pen_y = 0;
    for (size_t i = 0; i < rmenu_items.size(); i++) {
        const CBString& label = rmenu_items[i].label;
        // pen_y is set just once, before the loop; each label depends on getSelectableSentence for
        // the step to the next line.
        f.pen_x = (width - f.StringAdvance(label.c_str())) * 0.5f;
        newButton(int(i) + 1, button_text) = getSelectableSentence(label, &f, false, false);
        flush(refreshMode());
    }
    // The click that opened the menu must not choose in it.
    flushEvent();
    wait_state_flags = wait_button;
    refreshMouseOverButton();
}

// Goes over the slots twice: first to measure the texts, then to draw them with the same columns.
// Both menus share it and differ in the title and in how empty slots are passed on.
void VelmoraLabel::createSaveLoadMenu(bool save)
{
    text_layer.fill(0, 0, 0, 0);
    Fontinfo& f = menu_font;
    // A negative count is treated as none, since it would otherwise go into the vector's size
    // below.
    const int slots = save_slot_count > 0 ? save_slot_count : 0;

    // Measuring pass: the widest slot name and date, and their columns.
    std::vector<SaveFileInfo> info(size_t(slots) + 1);
    std::vector<float> label_tabs, date_tabs;
    int label_count = 0, date_count = 0;
    float label_width = 0, date_width = 0;
    bool any_saved = false;
    CBString out;
    for (int i = 1; i <= slots; i++) {
        searchSaveFile(info[size_t(i)], i);
        // The measuring calls fill label_tabs and date_tabs across all slots, and the drawing
        // calls below use them. Drawing a slot before the last one is measured could use columns
        // that are too narrow.
        label_width = std::max(
            label_width, processMessage(out, locale.message_save_label, info[size_t(i)], &label_tabs, &label_count, true));
        // An empty slot has no date to measure, but its label still counts towards the label
        // column.
        if (!info[size_t(i)].valid) continue;
        any_saved = true;
        date_width = std::max(
            date_width, processMessage(out, locale.message_save_exist, info[size_t(i)], &date_tabs, &date_count, true));
    }
    const float label_column = label_width + 16;

    // An empty slot shows a filler as wide as the dates. A block that adds
    // no width (an empty message_empty) ends it: it could never catch up.
    CBString filler(ScriptHandler::encoding().text_marker);
    if (any_saved) {
        CBString block;
        for (int i = 0; i < 6; i++) block += locale.message_empty;
        const float block_width = f.StringAdvance(block.c_str());
        float filler_width = f.StringAdvance(filler.c_str());
        // If dates are 200 wide, the marker 0 and a block 60, the filler grows to 60, 120, 180 and
        // 240, and 240 becomes the date width.
        while (filler_width < date_width && block_width > 0) {
            filler += block;
            filler_width += block_width;
        }
        if (filler_width > date_width) date_width = filler_width;
    } else {
        // Without any saved game there is no date to match, so a fixed run of 24 fillers sets the
        // width.
        for (int i = 0; i < 24; i++) filler += locale.message_empty;
        date_width = f.StringAdvance(filler.c_str());
    }

    // A label width of 104 gives a column of 120; with dates 240 wide the menu is 240 + 120 + 16 =
    // 376 wide.
    const float menu_width = std::ceil(date_width + label_column + 16);
    const int line = menuLine(f);
    f.area_width = int(menu_width);
    // One line for the title, one for each slot and one to spare: nine slots with lines of 30 are
    // 330 high.
    f.area_height = (slots + 2) * line;
    f.top_x = int((toScript(screen_w) - menu_width) * 0.5f);
    f.top_y = (toScript(screen_h) - f.area_height) / 2;

    const CBString& title = save ? save_menu_text : load_menu_text;
    f.pen_x = (menu_width - f.StringAdvance(title.c_str())) * 0.5f;
    f.pen_y = 0;
    // The title takes number 0, which the save and load handlers ignore when clicked.
    newButton(0, button_text) = getSelectableSentence(title, &f, false, false);
    flush(refreshMode());

    // The gap before the date column: a pen move where the encoding has
    // text tags, else spaces at least 16 pixels wide.
    CBString gap;
    if (!scriptIsCp932()) {
        // With a label column of 120 the tag reads ~x120~.
        gap.format("~x%d~", int(label_column));
    } else {
        const float space_width = f.StringAdvance(locale.message_space.c_str());
        // Spaces 12 wide give two, as 16 / 12 is rounded up. A space without width gives none,
        // which also avoids dividing by zero.
        const int spaces = space_width > 0 ? int(std::ceil(16 / space_width)) : 0;
        for (int i = 0; i < spaces; i++) gap += locale.message_space;
    }
    for (int i = 1; i <= slots; i++) {
        const SaveFileInfo& slot = info[size_t(i)];
        CBString text;
        processMessage(text, locale.message_save_label, slot, &label_tabs, &label_count, false);
        f.pen_x = 0;
        text += gap;
        if (slot.valid) {
            processMessage(out, locale.message_save_exist, slot, &date_tabs, &date_count, false);
            text += out;
        } else {
            text += filler;
        }
        // The button number is the slot number, and the handlers use it unchanged. The last
        // argument is true just for empty slots in the load menu; when saving, an empty slot is as
        // good as any.
        newButton(i, button_text) = getSelectableSentence(text, &f, false, !save && !slot.valid);
        flush(refreshMode());
    }
    wait_state_flags = wait_button;
    refreshMouseOverButton();
}

// Walks the ring of text pages, one ring per language. With pages A, B and the live C, the first
// pass shows B, back shows A, forward shows B again and another forward leaves.
void VelmoraLabel::executeSystemLookback()
{
    cur_font = &sentence_font;
    const int ring = shown_lang == 1 ? 1 : 0;
    // A reference, so that the steps below move the member itself, which showLookbackPage then
    // reads.
    TextBuffer*& current = current_text_pages[ring];
    if (!current) {
        leaveLookback();
        return;
    }
    if (!(wait_state_flags & wait_button)) {
        // The oldest page has nothing before it: with one page, stepping
        // back would show the live page itself.
        if (current == start_text_pages[ring] || current->previous->contents.empty()) {
            leaveLookback();
            return;
        }
        // The live page is already on the story's screen, so viewing starts one page before it.
        current = current->previous;
        wait_state_flags = wait_button;
        system_menu_mode = syscall_lookback;
        showLookbackPage();
        return;
    }
    const bool oldest = current == start_text_pages[ring];
    const bool newer_is_live = current->next == live_text_pages[ring];
    const int c = clicked_button;
    // -2 steps back and -3 forward, like buttons 1 and 2; other negative numbers leave. Going back
    // from the oldest page is ignored, so the viewer stays open.
    if (c == 0 || (c == -2 && oldest)) return;
    if (c == -2 || c == 1) {
        if (oldest) return;
        current = current->previous;
        showLookbackPage();
    } else if (c == -3 || c > 0) {
        // The live page is not shown in the viewer: stepping on to it means returning to the
        // story.
        if (newer_is_live) {
            leaveLookback();
            return;
        }
        current = current->next;
        showLookbackPage();
    } else {
        leaveLookback();
    }
}

void VelmoraLabel::showLookbackPage()
{
    // The buttons depend on which page is current, so the page pointer must have moved before this
    // is called.
    setupLookbackButton();
    refreshMouseOverButton();
    const rgb_t colour = sentence_font.text_colour;
    // The page is redrawn in the backlog colour, and the story's colour is put back straight
    // after, so that later story text is not drawn in the wrong one.
    sentence_font.text_colour = lookback_rgb;
    restoreTextBuffer();
    sentence_font.text_colour = colour;
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
}

void VelmoraLabel::leaveLookback()
{
    wait_state_flags = 0;
    deleteButtons();
    for (int sp : lookback_sprites)
        if (sp >= 0 && sp < sprite_count) showSprite(sprites[sp], false, dirty_rect);
    leaveSystemCall(true);
}

// Rebuilds the two paging buttons for the current page. A configured sprite is used if its number
// is valid, otherwise a built-in pair of layers.
void VelmoraLabel::setupLookbackButton()
{
    deleteButtons();
    const int ring = shown_lang == 1 ? 1 : 0;
    const TextBuffer* current = current_text_pages[ring];
    if (!current) return;
    const SDL_Rect win = text_window_layer.draw_rect;

    // Button 1 over the upper third goes back, button 2 over the lower third forward.
    for (int k = 0; k < 2; k++) {
        const int sp = lookback_sprites[k];
        const bool sprite_ok = sp >= 0 && sp < sprite_count;
        const bool wanted = k == 0 ? current != start_text_pages[ring] : current->next != live_text_pages[ring];
        if (!wanted) {
            // The sprite may still be showing from the page before, when this direction was open.
            if (sprite_ok) showSprite(sprites[sp], false, dirty_rect);
            continue;
        }
        ButtonElt& b = newButton(k + 1, sprite_ok ? button_sprite : button_lookback);
        // For a window at y 100 and 300 high, back covers 100 to 200 and forward 300 to 400. The
        // middle third belongs to neither.
        b.select_rect = {win.x, k == 0 ? win.y : win.y + win.h * 2 / 3, win.w, win.h / 3};
        if (sprite_ok) {
            b.sprite_no = sp;
            showSprite(sprites[sp], true, dirty_rect);
            b.image_rect = sprites[sp].draw_rect;
            continue;
        }
        // Layers 0 and 1 serve the back button, 2 and 3 the forward one. The button just points to
        // them, so they must last as long as it does.
        AnimationInfo& on = lookback_button_layers[k * 2];
        AnimationInfo& off = lookback_button_layers[k * 2 + 1];
        b.show_flag = 2;
        b.anim[0] = &on;
        b.anim[1] = &off;
        // Both pictures sit at the window's right edge, back at the top and forward at the bottom.
        // The first layer's size places the pair, while the clickable area remains the whole
        // third.
        const int x = win.x + win.w - on.draw_rect.w;
        const int y = k == 0 ? win.y : win.y + win.h - on.draw_rect.h;
        for (AnimationInfo* a : {&on, &off}) {
            a->draw_rect.x = x;
            a->draw_rect.y = y;
        }
        b.image_rect = {x, y, on.draw_rect.w, on.draw_rect.h};
        dirty_rect.add(b.image_rect);
    }
}

// The first pass hides the text window and waits. The next pass ends the erase without looking at
// clicked_button, and leaveSystemCall brings back the saved window state.
void VelmoraLabel::executeWindowErase()
{
    if (!(wait_state_flags & wait_button)) {
        text_display_state = 0;
        flush(saya_mode_on ? refresh_reduced : refresh_normal);
        wait_state_flags = wait_button;
        system_menu_mode = syscall_windowerase;
        return;
    }
    wait_state_flags = 0;
    leaveSystemCall(true);
}

int VelmoraLabel::systemcallCommand(const CBString&)
{
    // A mode that executeSystemCall has no case for ends in its default branch, which returns to
    // the story.
    system_menu_mode = getSystemCallNo(script_h.readStrValue());
    // Called here directly, so in_system_call is already set when executeSystemCall runs and the
    // story's state is not sheltered a second time.
    enterSystemCall();
    advancePhase(0);
    return cmd_suspend;
}
