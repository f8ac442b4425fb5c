// Keyboard, mouse and controller input: turns events into wait results,
// mode changes and the keyboard editor for variables and volumes.
#include <cstdio>
#include <cstdlib>

#include "VelmoraLabel.h"
#include "mpeg_decoder.h"
#include "sound_decode.h"

// Translates key, mouse, wheel, joystick and controller events into wait results and mode changes.
// Joystick and controller events are first turned into key events, so keyPressEvent decides for
// them too. A handler that ends a wait stores its result in clicked_button and last_click_code
// before it calls endWaitByInput. The handlers share wait_state_flags, which says what is being
// waited for, and edit_mode, which while non-zero sends key releases to variableEditMode and makes
// clicks and wheel turns do nothing.
static bool isEnterKey(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_KP_ENTER; }

void VelmoraLabel::keyDownEvent(SDL_KeyboardEvent* event)
{
    // Bit 1 stands for the right key and bit 2 for the left, so with both held, releasing one
    // still leaves ctrl_keys_down non-zero. Shift is kept the same way.
    int ctrl_bit = 0;
    switch (event->keysym.sym) {
    case SDLK_RCTRL: ctrl_bit = 1; break;
    case SDLK_LCTRL: ctrl_bit = 2; break;
    case SDLK_RSHIFT: shift_keys_down |= 1; break;
    case SDLK_LSHIFT: shift_keys_down |= 2; break;
    default: break;
    }
    if (!ctrl_bit) return;
    // A held Ctrl skips: its press already advances like a click.
    ctrl_keys_down |= ctrl_bit;
    clicked_button = 0;
    last_click_code = 0;
    endWaitByInput(true);
}

void VelmoraLabel::keyUpEvent(SDL_KeyboardEvent* event)
{
    switch (event->keysym.sym) {
    case SDLK_RCTRL: ctrl_keys_down &= ~1; break;
    case SDLK_LCTRL: ctrl_keys_down &= ~2; break;
    case SDLK_RSHIFT: shift_keys_down &= ~1; break;
    case SDLK_LSHIFT: shift_keys_down &= ~2; break;
    default: break;
    }
}

SDL_Keycode VelmoraLabel::transControllerButton(unsigned char button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return SDLK_SPACE;
    case SDL_CONTROLLER_BUTTON_B: return SDLK_RETURN;
    case SDL_CONTROLLER_BUTTON_X: return SDLK_RCTRL;
    case SDL_CONTROLLER_BUTTON_Y: return SDLK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_BACK: return SDLK_0;
    case SDL_CONTROLLER_BUTTON_START: return SDLK_a;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return SDLK_o;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return SDLK_s;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    default: return SDLK_UNKNOWN;
    }
}

// Turns stick movement into arrow key presses and releases, reported only when the direction
// changes. An event whose type is still 0 means there is nothing to report, and joystickAxisEvent
// drops it.
SDL_KeyboardEvent VelmoraLabel::transJoystickAxis(SDL_JoyAxisEvent& event)
{
    // The direction last pressed; -1 is the neutral zone.
    static int old_axis = -1;
    static const SDL_Keycode keys[4] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
    SDL_KeyboardEvent key;
    SDL_zero(key);
    if (event.axis > 1) return key;

    int axis = -1;
    // Values from -3199 to 3199 are neutral. Outside them the index is axis * 2, plus 1 for the
    // positive side: axis 1 at -20000 gives 2, the up key.
    if (event.value < -3199 || event.value > 3199) axis = event.axis * 2 + (event.value > 0 ? 1 : 0);
    if (axis == old_axis) return key;
    if (axis == -1) {
        key.type = SDL_KEYUP;
        key.keysym.sym = keys[old_axis];
    } else {
        key.type = SDL_KEYDOWN;
        key.keysym.sym = keys[axis];
    }
    key.state = key.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    old_axis = axis;
    return key;
}

void VelmoraLabel::joystickAxisEvent(SDL_JoyAxisEvent& event)
{
    SDL_KeyboardEvent key = transJoystickAxis(event);
    // Most key actions happen on release, so returning the stick to neutral is what triggers them;
    // the press goes on only when report_press_events asks for it.
    if (key.type == SDL_KEYUP || (key.type == SDL_KEYDOWN && report_press_events)) keyPressEvent(&key);
}

void VelmoraLabel::controllerButtonEvent(const SDL_ControllerButtonEvent& event)
{
    pointer_follows_focus = true;
    const SDL_Keycode sym = transControllerButton(event.button);
    if (sym == SDLK_UNKNOWN) return;
    SDL_KeyboardEvent key;
    SDL_zero(key);
    key.keysym.sym = sym;
    // The button acts when pressed: its press is the key's release.
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        key.type = SDL_KEYDOWN;
        keyDownEvent(&key);
        key.type = SDL_KEYUP;
        key.state = SDL_RELEASED;
        keyPressEvent(&key);
    } else {
        key.type = SDL_KEYUP;
        keyUpEvent(&key);
        key.type = SDL_KEYDOWN;
        key.state = SDL_PRESSED;
        if (report_press_events) keyPressEvent(&key);
    }
}

// The clamp keeps the point on screen for a button lying partly or wholly outside: x -50 with
// width 40 has its centre at -30 and yields 0.
SDL_Point VelmoraLabel::buttonCentre(const ButtonElt& button) const
{
    const SDL_Rect& r = button.select_rect;
    int x = r.x + r.w / 2, y = r.y + r.h / 2;
    x = x < 0 ? 0 : x >= screen_w ? screen_w - 1 : x;
    y = y < 0 ? 0 : y >= screen_h ? screen_h - 1 : y;
    return {x, y};
}

// Positive steps walk towards lower button numbers and negative ones towards higher, wrapping at
// both ends. With buttons 0, 1 and 2 and the focus on 1, one positive step passes 0 without
// counting it and lands on 2. A sole button is taken whatever its number.
void VelmoraLabel::shiftCursorOnButton(int steps)
{
    if (buttons.empty()) return;
    auto it = buttons.begin();
    if (buttons.size() > 1) {
        // Button 0 (a menu title) never takes the focus; the map has at
        // least one other key, so the walk ends. A focus that names no
        // button starts the walk from the end.
        it = buttons.find(focused_button);
        for (int left = std::abs(steps); left > 0;) {
            if (steps > 0) {
                if (it == buttons.begin()) it = buttons.end();
                --it;
            } else {
                if (it != buttons.end()) ++it;
                if (it == buttons.end()) it = buttons.begin();
            }
            if (it->first != 0) left--;
        }
    }
    focused_button = it->first;
    const SDL_Point p = buttonCentre(it->second);
    warpMouse(p.x, p.y);
}

// The checks run in a fixed order and many return early: editor, global keys, auto mode, trap,
// button choice, then the waits by key code. Press events take part only up to the button choice;
// everything after that acts on releases.
void VelmoraLabel::keyPressEvent(SDL_KeyboardEvent* event)
{
    const bool release = event->type == SDL_KEYUP;
    const int key = transKey(event->keysym.sym);
    const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;

    clicked_button = 0;
    button_down = false;

    // Comes before the global keys, so that m and f pressed in the editor do not toggle mute or
    // full screen.
    if (release && edit_mode != 0) {
        variableEditMode(event);
        return;
    }
    const bool mute_key = release && key == SDLK_m;
    if (release) {
        if (mute_key) {
            volume_on = !volume_on;
            setVolumeMute(!volume_on);
            printf("turned %s volume mute\n", volume_on ? "off" : "on");
            fflush(stdout);
        } else if (key == SDLK_f) {
            if (fullscreen_on) menu_windowCommand("menu_window");
            else menu_fullCommand("menu_full");
            return;
        } else if (key == SDLK_z && edit_enabled) {
            edit_mode = 1;
            edit_sign = 1;
            edit_value = 0;
            showEditPrompt();
        }
    }

    // A key that ends auto mode does nothing further. The mute key is excepted, so the sound can
    // be switched while auto mode goes on.
    if (!mute_key && inputEndsAutoMode()) return;
    if (release && (isEnterKey(key) || key == SDLK_s)) setSkipMode(false);
    if (shift_keys_down != 0 && key == SDLK_q && script_mode == 0) endCommand("end");

    // Bit 1 traps the confirming keys and bit 2 Escape, matching the left and right buttons in
    // mousePressEvent. The return keeps a trapped key from also ending the wait below.
    if (((click_trap_mask & 1) && isEnterKey(key)) || ((click_trap_mask & 2) && key == SDLK_ESCAPE)) {
        trapHandler();
        return;
    }

    if (wait_state_flags & wait_button) {
        // Enter picks the hovered button unless get_enter claims it for code -19 further down.
        // Space picks it only with spclclk; with neither spclclk nor useescspc_on it ends the wait
        // with 0.
        const bool choose = (enter && !get_enter) || (key == SDLK_SPACE && spclclk);
        if (choose || (key == SDLK_SPACE && !useescspc_on)) {
            clicked_button = last_click_code = choose ? hover_button : 0;
            if (choose && !release) button_down = true;
            endWaitByInput(true);
            return;
        }
    }

    if (!release) return;

    const bool button_wait = (wait_state_flags & wait_button) != 0;
    const bool menu_keys = (wait_state_flags & wait_menu_keys) != 0;
    if ((wait_state_flags & (wait_button | wait_click)) && (autoclick_delay_ms == 0 || button_wait)) {
        // With get_cursor set, the arrow keys fail the lookback and focus tests below and reach
        // the codes -40 to -43; the letters h, l, k and j are not affected by it.
        bool finish = false;
        int result = 0;
        if (key == SDLK_ESCAPE) {
            result = useescspc_on ? -10 : -1;
            if (!useescspc_on && rmenu_on && menu_keys)
                system_menu_mode = rmenuItemsExist() ? syscall_rmenu : syscall_windowerase;
            finish = true;
        } else if (key == SDLK_SPACE && useescspc_on && !spclclk) {
            result = -11;
            finish = true;
        } else if ((key == SDLK_LEFT && !get_cursor) || key == SDLK_h) {
            if (menu_keys) {
                result = -2;
                system_menu_mode = syscall_lookback;
                finish = true;
            } else if ((usewheel_on && !get_cursor && button_wait) || system_menu_mode == syscall_lookback) {
                result = -2;
                finish = true;
            }
        } else if ((key == SDLK_RIGHT && !get_cursor) || key == SDLK_l) {
            if ((wheel_down_advance && menu_keys) || (usewheel_on && button_wait) ||
                system_menu_mode == syscall_lookback) {
                if (menu_keys) {
                    clicked_button = 0;
                } else {
                    result = -3;
                    finish = true;
                }
            }
        } else if (((key == SDLK_UP && !get_cursor) || key == SDLK_k || key == SDLK_p) && button_wait) {
            shiftCursorOnButton(1);
            return;
        } else if (((key == SDLK_DOWN && !get_cursor) || key == SDLK_j || key == SDLK_n) && button_wait) {
            shiftCursorOnButton(-1);
            return;
        } else {
            // Assumed true and taken back by the last branch, so a key that no option has claimed
            // does not end the wait here. The function keys count down from -21: F1 gives -21 and
            // F12 gives -32.
            finish = true;
            if (key == SDLK_PAGEUP && get_pageup) result = -12;
            else if (key == SDLK_PAGEDOWN && get_pagedown) result = -13;
            else if (enter && get_enter) result = -19;
            else if (key == SDLK_TAB && get_tab) result = -20;
            else if (key == SDLK_UP && get_cursor) result = -40;
            else if (key == SDLK_RIGHT && get_cursor) result = -41;
            else if (key == SDLK_DOWN && get_cursor) result = -42;
            else if (key == SDLK_LEFT && get_cursor) result = -43;
            else if (key == SDLK_INSERT && get_insert) result = -50;
            else if (key == SDLK_z && get_zxc) result = -51;
            else if (key == SDLK_x && get_zxc) result = -52;
            else if (key == SDLK_c && get_zxc) result = -53;
            else if (key >= SDLK_F1 && key <= SDLK_F12 && get_function) result = -21 - (key - SDLK_F1);
            else finish = false;
        }
        if (finish) {
            clicked_button = last_click_code = result;
            endWaitByInput(false);
            return;
        }
    }

    if ((wait_state_flags & wait_click) && !click_key_latch && (autoclick_delay_ms == 0 || button_wait) &&
        isEnterKey(key)) {
        // The latch stops the block below from handling the same key, and while it stays set,
        // further confirming keys do not end a click wait here.
        click_key_latch = true;
        endWaitByInput(true);
    }

    if ((wait_state_flags & (wait_click | wait_text_keys)) && !click_key_latch) {
        if (key >= SDLK_0 && key <= SDLK_3) {
            text_speed_no = key == SDLK_0 ? (text_speed_no + 1) % 3 : key - SDLK_1;
            sentence_font.char_speed = -1;
        } else if ((key == SDLK_a && ext_mode_on && !auto_advance_active) || (key == SDLK_s && !auto_advance_active)) {
            if (key == SDLK_a) setAutoMode(true);
            else setSkipMode(true);
            click_key_latch = true;
            endWaitByInput(false);
        }
    }

    if ((wait_state_flags & wait_text) && isEnterKey(key)) text_skip_request = 1;
}

// Common end of a wait by input. Callers store the result beforehand; click_voice is false for the
// key codes and for the a and s keys, which therefore make no click sound.
void VelmoraLabel::endWaitByInput(bool click_voice)
{
    if (click_voice) playClickVoice();
    stopAnimation(clickstr_state);
    advancePhase(0);
}

// Returns true when it ended auto mode, and callers then drop the event, so the first input during
// auto mode only stops it.
bool VelmoraLabel::inputEndsAutoMode()
{
    if (!auto_advance_active) return false;
    pending_wait_ms = -1;
    setAutoMode(false);
    return true;
}

void VelmoraLabel::mousePressEvent(SDL_MouseButtonEvent* event)
{
    if (edit_mode != 0) return;
    if (inputEndsAutoMode()) return;
    const bool release = event->type == SDL_MOUSEBUTTONUP;
    if ((event->button == SDL_BUTTON_LEFT && (click_trap_mask & 1)) ||
        (event->button == SDL_BUTTON_RIGHT && (click_trap_mask & 2))) {
        trapHandler();
        return;
    }
    // Has to precede the reset below. press_x and press_y are -1 once a release has been handled,
    // so a release that arrives with no new press position recorded is marked to be ignored.
    if (press_x == -1 && press_y == -1) ignore_release = true;
    if (release) press_x = press_y = -1;

    mouse_x = event->x;
    mouse_y = event->y;
    button_down = false;
    setSkipMode(false);

    const bool menu_keys = (wait_state_flags & wait_menu_keys) != 0;
    if (event->button == SDL_BUTTON_RIGHT) {
        if (!release || ignore_release || !((menu_keys && rmenu_on) || (wait_state_flags & wait_button))) return;
        clicked_button = last_click_code = -1;
        if (menu_keys) system_menu_mode = rmenuItemsExist() ? syscall_rmenu : syscall_windowerase;
    } else if (event->button == SDL_BUTTON_LEFT) {
        if (!((release && !ignore_release) || report_press_events)) return;
        clicked_button = last_click_code = hover_button;
        if (wait_state_flags & wait_text) text_skip_request = 1;
        if (!release) button_down = true;
    } else {
        return;
    }

    if (wait_state_flags & (wait_button | wait_click)) {
        endWaitByInput(true);
    }
}

void VelmoraLabel::mouseWheelEvent(SDL_MouseWheelEvent* event)
{
    if (edit_mode != 0) return;
    if (inputEndsAutoMode()) return;
    setSkipMode(false);

    const int y = event->direction == SDL_MOUSEWHEEL_FLIPPED ? -event->y : event->y;
    const bool button_wait = (wait_state_flags & wait_button) != 0;
    const bool menu_keys = (wait_state_flags & wait_menu_keys) != 0;
    bool set = false;
    int result = 0;
    if (y > 0) {
        if (menu_keys) {
            result = -2;
            system_menu_mode = syscall_lookback;
            set = true;
        } else if ((usewheel_on && button_wait) || system_menu_mode == syscall_lookback) {
            result = -2;
            set = true;
        }
    } else if (y < 0) {
        if ((wheel_down_advance && menu_keys) || (usewheel_on && button_wait) || system_menu_mode == syscall_lookback) {
            // Turning down during a menu-key wait gives 0; a button wait or the lookback gets -3
            // instead.
            result = menu_keys ? 0 : -3;
            set = true;
        }
    }
    if (!set) return;
    clicked_button = last_click_code = result;
    if (wait_state_flags & (wait_button | wait_click)) {
        endWaitByInput(true);
    }
}

void VelmoraLabel::mouseMoveEvent(SDL_MouseMotionEvent* event)
{
    mouse_x = event->x;
    mouse_y = event->y;
    if (wait_state_flags & wait_button) mouseOverCheck(mouse_x, mouse_y);
}

// Shows the editor's state in the window title. edit_value is the amount without its sign and
// edit_sign carries the sign, so the two are multiplied for display.
void VelmoraLabel::showEditPrompt()
{
    const long long shown = (long long)(edit_value * edit_sign);
    if (edit_mode == 1) {
        edit_status_text = "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)";
    } else if (edit_mode == 2) {
        edit_status_text.format("[EDIT MODE]  Variable Index?  %%%lld", shown);
    } else {
        CBString name;
        int current = 0;
        switch (edit_mode) {
        case 3:
            name.format("%%%d", edit_var_index);
            current = script_h.getVariableData(edit_var_index).num;
            break;
        case 4: name = "MP3 Volume", current = music_volume; break;
        case 5: name = "Voice Volume", current = voice_volume; break;
        default: name = "Sound effect Volume", current = se_volume; break;
        }
        edit_status_text.format("[EDIT MODE]  Current %s=%d  New value? %lld", name.c_str(), current, shown);
    }
    if (app_window) SDL_SetWindowTitle(app_window, edit_status_text.c_str());
}

// The editor's states are 1 for the menu, 2 for a variable's index, 3 for its new value, and 4, 5
// and 6 for music, voice and effect volume. Enter commits and goes back to 1, except that 2 leads
// on to 3; Escape goes back to 1 and from there leaves.
void VelmoraLabel::variableEditMode(SDL_KeyboardEvent* event)
{
    const SDL_Keycode key = event->keysym.sym;
    int digit = -1;
    // The keypad's 0 comes after its 9 in SDL's key codes, so it needs a case of its own.
    if (key >= SDLK_0 && key <= SDLK_9) digit = key - SDLK_0;
    else if (key >= SDLK_KP_1 && key <= SDLK_KP_9) digit = key - SDLK_KP_1 + 1;
    else if (key == SDLK_KP_0) digit = 0;

    if (digit >= 0) {
        // A digit that would carry the number past a script integer is refused.
        const int64_t next = edit_value * 10 + digit;
        // The sign counts: after 214748364 the digit 8 is accepted with a minus, giving
        // -2147483648, but refused without one.
        if (next * edit_sign >= INT32_MIN && next * edit_sign <= INT32_MAX) edit_value = next;
    } else if (key == SDLK_BACKSPACE) {
        // Removes the last digit, 125 becoming 12; once the number is 0 it takes away the minus
        // instead.
        if (edit_value != 0) edit_value /= 10;
        else if (edit_sign == -1) edit_sign = 1;
    } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        const int volume = clampVolume(int(edit_value));
        switch (edit_mode) {
        case 2: {
            edit_var_index = int(edit_value);
            const int v = script_h.getVariableData(edit_var_index).num;
            // Widening before the negation keeps the lowest int from overflowing. The variable's
            // current value becomes the starting number, so it can be edited or erased.
            edit_value = v < 0 ? -int64_t(v) : int64_t(v);
            edit_sign = v < 0 ? -1 : 1;
            edit_mode = 3;
            break;
        }
        case 3:
            script_h.setNumVariable(edit_var_index, int(edit_value * edit_sign));
            edit_mode = 1;
            break;
        case 4:
            music_volume = volume;
            // While muted the stream is set to 0, but music_volume keeps the new number.
            if (mp3_stream) SMPEG_setvolume(mp3_stream, volume_on ? volume : 0);
            edit_mode = 1;
            break;
        case 5:
            voice_volume = volume;
            if (audio_open && channel_chunks[channel_voice]) Mix_Volume(channel_voice, mixerVolume(volume, volume_on));
            edit_mode = 1;
            break;
        case 6:
            se_volume = volume;
            for (int i = channel_se_first; i < mix_channels; i++) {
                // The two loopbgm channels follow the effect volume too. Channels without a chunk
                // are passed over.
                const bool se = i <= channel_se_last || i == channel_loopbgm_intro || i == channel_loopbgm_loop;
                if (!se || !channel_chunks[i]) continue;
                channel_volumes[i] = volume;
                if (audio_open) Mix_Volume(i, mixerVolume(volume, volume_on));
            }
            edit_mode = 1;
            break;
        default: break;
        }
    } else if (key == SDLK_ESCAPE) {
        if (edit_mode != 1) {
            edit_mode = 1;
        } else {
            edit_mode = 0;
            if (app_window) {
                SDL_SetWindowTitle(app_window, "Velmora");
                SDL_Delay(100);
                SDL_SetWindowTitle(app_window, window_title.c_str());
            }
            // Returning here keeps the showEditPrompt call at the end from overwriting the
            // restored title.
            return;
        }
    } else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) {
        // Only a variable's value may be made negative, and the minus is accepted only at 0, so a
        // loaded number must first be erased.
        if (edit_mode == 3 && edit_value == 0) edit_sign = -1;
    } else if (key == SDLK_m || key == SDLK_n || key == SDLK_s || key == SDLK_v) {
        if (edit_mode != 1) return;
        if (key == SDLK_m) edit_mode = 4, edit_value = music_volume;
        else if (key == SDLK_n) edit_mode = 2, edit_value = 0;
        else if (key == SDLK_s) edit_mode = 6, edit_value = se_volume;
        else edit_mode = 5, edit_value = voice_volume;
    }
    showEditPrompt();
}
