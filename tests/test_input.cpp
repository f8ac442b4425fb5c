// Input handlers on an engine without a window: keys, mouse buttons and the
// wheel against the wait state and the settings, the controller and joystick
// translation, the keyboard focus and the variable editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "script_fixture.h"

namespace {

// An engine with a small script loaded (the trap and the quit rows need one).
class InputEngine : public EngineFixture {
public:
    // The label trapped must keep its name: applySettings sets it as the target of the click
    // traps, and ClickTrapsJump looks for it in cur_label.
    InputEngine() : EngineFixture("*define\ngame\n*start\nclick\n*trapped\nclick\n")
    {
        // applySettings writes this field again, 1 with s_define and 0 without, so a test that
        // calls it gets its value from there.
        e->script_mode = 0;  // as after "game"
    }
};

// Builds a key event whose type and state agree. The default is a release because these handlers
// do most of their work when a key comes up; pass false for a press.
SDL_KeyboardEvent keyEvent(SDL_Keycode key, bool release = true)
{
    SDL_KeyboardEvent k;
    // Clears what is not set below, including the modifier bits and the scancode. Shift and Ctrl
    // therefore reach a handler only through the engine's own shift_keys_down and ctrl_keys_down.
    SDL_zero(k);
    k.type = release ? SDL_KEYUP : SDL_KEYDOWN;
    k.state = release ? SDL_RELEASED : SDL_PRESSED;
    k.keysym.sym = key;
    return k;
}

// Settings a row starts from.
enum Setting {
    // One bit for each setting, so that a row can combine them with |. With 0 each setting is off;
    // since s_rmode_off is stated the other way round, 0 leaves the right-click menu on.
    s_useescspc = 1 << 0,
    s_usewheel = 1 << 1,
    s_rmode_off = 1 << 2,
    s_rmenu_items = 1 << 3,
    s_getcursor = 1 << 4,
    s_getenter = 1 << 5,
    s_getfunction = 1 << 6,
    s_getzxc = 1 << 7,
    s_getpage = 1 << 8,
    s_gettab = 1 << 9,
    s_getinsert = 1 << 10,
    s_spclclk = 1 << 11,
    s_auto = 1 << 12,
    s_skip = 1 << 13,
    s_wheeldown = 1 << 14,
    s_extmode = 1 << 15,
    s_trap_left = 1 << 16,
    s_trap_right = 1 << 17,
    s_shift = 1 << 18,
    s_presses = 1 << 19,  // btndown
    s_latched = 1 << 20,
    s_autoclick = 1 << 21,
    s_lookback = 1 << 22,  // the lookback is open
    // Puts the pointer on button 3, so a row that chooses the hovered button expects 3 as its
    // result, while 0 means a click on no button.
    s_hover3 = 1 << 23,
    s_no_press = 1 << 24,  // the release had no press in the window
    s_define = 1 << 25,    // the define section runs
    s_edit = 1 << 26,      // the variable editor is open
    s_fullscreen = 1 << 27,
};

// Brings the engine to a known start for one event. It may be called again on the same engine to
// begin a new step, but rmenu_items only grows, and ctrl_keys_down, button_down, focused_button,
// pointer_follows_focus and the volumes are not touched. A test that needs those reset has to do
// it itself.
void applySettings(VelmoraLabel& e, int wait, int s)
{
    e.wait_state_flags = wait;
    e.useescspc_on = s & s_useescspc;
    e.usewheel_on = s & s_usewheel;
    e.rmenu_on = !(s & s_rmode_off);
    // One entry is enough to change what Escape and the right button do in a text wait: with an
    // entry the rows expect menu mode 7, with an empty list mode 6.
    if (s & s_rmenu_items) e.rmenu_items.push_back({"Back", 1});
    e.get_cursor = s & s_getcursor;
    e.get_enter = s & s_getenter;
    e.get_function = s & s_getfunction;
    e.get_zxc = s & s_getzxc;
    // A single bit turns on both page keys, so no row can test one of them without the other.
    e.get_pageup = e.get_pagedown = s & s_getpage;
    e.get_tab = s & s_gettab;
    e.get_insert = s & s_getinsert;
    e.spclclk = s & s_spclclk;
    e.auto_advance_active = s & s_auto;
    e.skip_active = s & s_skip;
    e.wheel_down_advance = s & s_wheeldown;
    e.ext_mode_on = s & s_extmode;
    // Bit 1 traps the left button and bit 2 the right one, so both settings together give 3.
    e.click_trap_mask = (s & s_trap_left ? 1 : 0) | (s & s_trap_right ? 2 : 0);
    if (e.click_trap_mask) e.click_trap_label = "trapped";
    // Here 2 is the left Shift and 1 the right one, as CtrlAndShiftFollowTheKeys shows. The &
    // binds tighter than the ?:, so the bit is tested first and then a number is chosen.
    e.shift_keys_down = s & s_shift ? 2 : 0;
    e.report_press_events = s & s_presses;
    e.click_key_latch = s & s_latched;
    e.autoclick_delay_ms = s & s_autoclick ? 500 : 0;
    // 5 is also the mode the handlers leave after opening the lookback, so rows that start inside
    // it and stay there must expect menu 5.
    e.system_menu_mode = s & s_lookback ? 5 : 0;
    e.hover_button = s & s_hover3 ? 3 : 0;
    // Both coordinates get the same value. 10 is where the mouse rows of the decision table
    // release the button, and -1 stands for no press seen.
    e.press_x = e.press_y = s & s_no_press ? -1 : 10;
    e.script_mode = s & s_define ? 1 : 0;
    e.edit_mode = s & s_edit ? 1 : 0;
    e.fullscreen_on = s & s_fullscreen;
    // From here on the fields get fixed start values. They have to agree with the defaults in
    // Expect, for instance speed 1 and text_skip 0, or rows that don't mention them would fail.
    e.ignore_release = false;
    e.phase_due = false;
    e.pending_wait_ms = 1000;
    e.text_speed_no = 1;
    e.text_skip_request = 0;
    // The handlers write 0 or a button number or a negative code here, so 99 can only remain if
    // nothing was written. This separates "set to 0" from "not touched".
    e.clicked_button = 99;  // 99: left as it was
    e.last_click_code = 99;
}

// Must be the same number that applySettings puts into clicked_button and last_click_code, and no
// row may use it as a real button.
const int unchanged = 99;
// The bare flag, without the menu keys. In this wait the right button, the wheel and the Left key
// do nothing by default, while in text_click_wait they open a menu or the lookback.
const int click_wait = wait_click;
const int text_click_wait = wait_menu_keys | wait_timer | wait_click;  // a line or page wait

// What the handler leaves; the fields a row does not care about keep their start values.
struct Expect {
    // The defaults are the start values from applySettings without settings. A row that starts
    // with skip or auto mode on and expects it to stay on must say so through with().
    int clicked = unchanged, last = unchanged, menu = 0;
    bool phase = false, skip = false, autom = false;
    int speed = 1, text_skip = 0;
};

// One event and its outcome. The meaning of code depends on kind, and release is not read for
// wheel rows.
struct Row {
    const char* what;
    int wait, settings;
    enum { key, mouse, wheel } kind;
    int code;  // key, mouse button, or wheel y
    bool release;
    Expect expect;
};

// The codes go into clicked_button and last_click_code separately because some inputs write only
// the first. phase defaults to true since a reported code normally goes with the end of the wait;
// the exceptions pass false.
Expect result(int clicked, int last, int menu = 0, bool phase = true)
{
    Expect x;
    x.clicked = clicked;
    x.last = last;
    x.menu = menu;
    x.phase = phase;
    return x;
}
// A key that simply ends a click wait sets clicked_button to 0 and leaves last_click_code at 99. A
// left click writes both, which is why mouse rows use result(0, 0) instead.
Expect advance() { return result(0, unchanged); }
// The key handler clears clicked_button even if the key has no effect, hence the default 0. The
// mouse and wheel handlers leave it alone when they ignore an event, so their rows pass 99.
Expect nothing(int clicked = 0) { return result(clicked, unchanged, 0, false); }
// Works on its own copy of x and sets all four mode fields, so an argument left out goes back to
// speed 1 and no text skip. For example, with(advance(), true, false) is the end of a wait that
// also starts skipping.
Expect with(Expect x, bool skip, bool autom, int speed = 1, int text_skip = 0)
{
    x.skip = skip;
    x.autom = autom;
    x.speed = speed;
    x.text_skip = text_skip;
    return x;
}

}  // namespace

// Sends a single event per row and compares the whole outcome. Since each row gets its own engine,
// rows can be added or moved freely.
TEST(InputRules, DecisionTable)
{
    const int bw = wait_button;
    // Some result codes follow a pattern that helps when adding rows. Function keys give -20 minus
    // their number, so F5 is -25 and F12 is -32. The cursor keys run clockwise from Up at -40 to
    // Left at -43, and z, x and c give -51 to -53.
    const Row rows[] = {
        // Keys ending a click wait.
        {"Return ends a click", click_wait, 0, Row::key, SDLK_RETURN, true, advance()},
        {"Space ends a click", click_wait, 0, Row::key, SDLK_SPACE, true, advance()},
        {"keypad Enter ends a click", click_wait, 0, Row::key, SDLK_KP_ENTER, true, advance()},
        {"a press does not count", click_wait, s_presses, Row::key, SDLK_RETURN, false, nothing()},
        {"a latched wait ignores the key", click_wait, s_latched, Row::key, SDLK_RETURN, true, nothing()},
        {"autoclick keeps keys out", click_wait, s_autoclick, Row::key, SDLK_RETURN, true, nothing()},
        {"other keys do nothing", click_wait, 0, Row::key, SDLK_b, true, nothing()},
        // Escape and the system menus.
        {"Escape in a click wait", click_wait, 0, Row::key, SDLK_ESCAPE, true, result(-1, -1)},
        {"Escape in a text wait erases the window", text_click_wait, 0, Row::key, SDLK_ESCAPE, true,
         result(-1, -1, 6)},
        {"Escape opens the right-click menu", text_click_wait, s_rmenu_items, Row::key, SDLK_ESCAPE, true,
         result(-1, -1, 7)},
        {"Escape with rmode off", text_click_wait, s_rmode_off, Row::key, SDLK_ESCAPE, true, result(-1, -1)},
        {"Escape with useescspc", text_click_wait, s_useescspc, Row::key, SDLK_ESCAPE, true, result(-10, -10)},
        {"Escape in a button wait", bw, 0, Row::key, SDLK_ESCAPE, true, result(-1, -1)},
        {"Escape outside a wait", 0, 0, Row::key, SDLK_ESCAPE, true, nothing()},
        // Button waits: Return and Space.
        {"Space in a button wait", bw, s_hover3, Row::key, SDLK_SPACE, true, result(0, 0)},
        {"Space chooses with spclclk", bw, s_hover3 | s_spclclk, Row::key, SDLK_SPACE, true, result(3, 3)},
        {"Space with useescspc", bw, s_hover3 | s_useescspc, Row::key, SDLK_SPACE, true, result(-11, -11)},
        {"Return chooses the hovered button", bw, s_hover3, Row::key, SDLK_RETURN, true, result(3, 3)},
        {"keypad Enter chooses too", bw, s_hover3, Row::key, SDLK_KP_ENTER, true, result(3, 3)},
        {"a delivered press chooses", bw, s_hover3 | s_presses, Row::key, SDLK_RETURN, false, result(3, 3)},
        {"Return reported with getenter", bw, s_hover3 | s_getenter, Row::key, SDLK_RETURN, true,
         result(-19, -19)},
        {"a button wait with autoclick still takes Return", bw, s_autoclick | s_hover3, Row::key, SDLK_RETURN, true,
         result(3, 3)},
        // Arrows and the wheel keys.
        {"Left opens the lookback", text_click_wait, 0, Row::key, SDLK_LEFT, true, result(-2, -2, 5)},
        {"h opens the lookback", text_click_wait, 0, Row::key, SDLK_h, true, result(-2, -2, 5)},
        {"Left in a plain click wait", click_wait, 0, Row::key, SDLK_LEFT, true, nothing()},
        {"Left with usewheel in a button wait", bw, s_usewheel, Row::key, SDLK_LEFT, true, result(-2, -2)},
        {"Left in the lookback", click_wait, s_lookback, Row::key, SDLK_LEFT, true, result(-2, -2, 5)},
        {"Right with usewheel in a button wait", bw, s_usewheel, Row::key, SDLK_RIGHT, true, result(-3, -3)},
        {"l in the lookback", click_wait, s_lookback, Row::key, SDLK_l, true, result(-3, -3, 5)},
        {"Right with wheel-down advance only clears the result", text_click_wait, s_wheeldown, Row::key,
         SDLK_RIGHT, true, nothing()},
        {"Right without a wheel setting", bw, 0, Row::key, SDLK_RIGHT, true, nothing()},
        // Report keys.
        {"getcursor Up", bw, s_getcursor, Row::key, SDLK_UP, true, result(-40, -40)},
        {"getcursor Right", bw, s_getcursor | s_usewheel, Row::key, SDLK_RIGHT, true, result(-41, -41)},
        {"getcursor Down", click_wait, s_getcursor, Row::key, SDLK_DOWN, true, result(-42, -42)},
        {"getcursor Left", text_click_wait, s_getcursor, Row::key, SDLK_LEFT, true, result(-43, -43)},
        {"F1", click_wait, s_getfunction, Row::key, SDLK_F1, true, result(-21, -21)},
        {"F5", click_wait, s_getfunction, Row::key, SDLK_F5, true, result(-25, -25)},
        {"F12", click_wait, s_getfunction, Row::key, SDLK_F12, true, result(-32, -32)},
        {"F5 without getfunction", click_wait, 0, Row::key, SDLK_F5, true, nothing()},
        {"z", click_wait, s_getzxc, Row::key, SDLK_z, true, result(-51, -51)},
        {"x", click_wait, s_getzxc, Row::key, SDLK_x, true, result(-52, -52)},
        {"c", bw, s_getzxc, Row::key, SDLK_c, true, result(-53, -53)},
        {"Page Up", click_wait, s_getpage, Row::key, SDLK_PAGEUP, true, result(-12, -12)},
        {"Page Down", click_wait, s_getpage, Row::key, SDLK_PAGEDOWN, true, result(-13, -13)},
        {"Tab", click_wait, s_gettab, Row::key, SDLK_TAB, true, result(-20, -20)},
        {"Insert", click_wait, s_getinsert, Row::key, SDLK_INSERT, true, result(-50, -50)},
        {"report keys need a wait", wait_text, s_getfunction, Row::key, SDLK_F5, true, nothing()},
        {"report keys wait for autoclick", click_wait, s_getfunction | s_autoclick, Row::key, SDLK_F5, true,
         nothing()},
        // Modes and text speed.
        {"1 sets the fast speed", click_wait, 0, Row::key, SDLK_1, true, with(nothing(), false, false, 0)},
        {"3 sets the slow speed", click_wait, 0, Row::key, SDLK_3, true, with(nothing(), false, false, 2)},
        {"0 steps the speed", click_wait, 0, Row::key, SDLK_0, true, with(nothing(), false, false, 2)},
        {"1 during textbtnwait", wait_text_keys, 0, Row::key, SDLK_1, true, with(nothing(), false, false, 0)},
        {"speed keys wait for a wait", 0, 0, Row::key, SDLK_3, true, nothing()},
        {"s starts skipping", click_wait, 0, Row::key, SDLK_s, true, with(advance(), true, false)},
        {"a starts auto mode", click_wait, s_extmode, Row::key, SDLK_a, true, with(advance(), false, true)},
        {"a needs the extension mode", click_wait, 0, Row::key, SDLK_a, true, nothing()},
        {"any key ends auto mode", click_wait, s_auto, Row::key, SDLK_RETURN, true, advance()},
        {"m keeps auto mode", click_wait, s_auto, Row::key, SDLK_m, true, with(nothing(), false, true)},
        {"f keeps auto mode", click_wait, s_auto, Row::key, SDLK_f, true, with(nothing(), false, true)},
        {"Return ends skipping", click_wait, s_skip, Row::key, SDLK_RETURN, true, advance()},
        {"b keeps skipping", click_wait, s_skip, Row::key, SDLK_b, true, with(nothing(), true, false)},
        {"Return during text output", wait_text, 0, Row::key, SDLK_RETURN, true,
         with(nothing(), false, false, 1, 1)},
        {"Space skips the text and ends the wait", wait_text | click_wait, 0, Row::key, SDLK_SPACE, true,
         with(advance(), false, false, 1, 1)},
        {"the editor takes every release", click_wait, s_edit, Row::key, SDLK_RETURN, true, nothing()},
        {"Shift+q in the define section", click_wait, s_shift | s_define, Row::key, SDLK_q, true, nothing()},

        // Mouse buttons.
        {"left release ends a click", click_wait, s_hover3, Row::mouse, SDL_BUTTON_LEFT, true, result(3, 3)},
        {"a release without a press", click_wait, s_no_press, Row::mouse, SDL_BUTTON_LEFT, true, nothing(99)},
        {"a release without a press with btndown", click_wait, s_no_press | s_presses, Row::mouse,
         SDL_BUTTON_LEFT, true, result(0, 0)},
        {"a left press with btndown", click_wait, s_presses | s_hover3, Row::mouse, SDL_BUTTON_LEFT, false,
         result(3, 3)},
        {"a left press without btndown", click_wait, 0, Row::mouse, SDL_BUTTON_LEFT, false, nothing(99)},
        {"a left release outside a wait", 0, 0, Row::mouse, SDL_BUTTON_LEFT, true, result(0, 0, 0, false)},
        {"left during text output", wait_text, 0, Row::mouse, SDL_BUTTON_LEFT, true,
         with(result(0, 0, 0, false), false, false, 1, 1)},
        {"right in a plain click wait", click_wait, 0, Row::mouse, SDL_BUTTON_RIGHT, true, nothing(99)},
        {"right in a text wait erases the window", text_click_wait, 0, Row::mouse, SDL_BUTTON_RIGHT, true,
         result(-1, -1, 6)},
        {"right opens the right-click menu", text_click_wait, s_rmenu_items, Row::mouse, SDL_BUTTON_RIGHT, true,
         result(-1, -1, 7)},
        {"right with rmode off", text_click_wait, s_rmode_off, Row::mouse, SDL_BUTTON_RIGHT, true, nothing(99)},
        {"right in a button wait", bw, 0, Row::mouse, SDL_BUTTON_RIGHT, true, result(-1, -1)},
        {"right without a press", bw, s_no_press, Row::mouse, SDL_BUTTON_RIGHT, true, nothing(99)},
        {"right press", bw, s_presses, Row::mouse, SDL_BUTTON_RIGHT, false, nothing(99)},
        {"middle button", click_wait, 0, Row::mouse, SDL_BUTTON_MIDDLE, true, nothing(99)},
        {"a click ends auto mode only", click_wait, s_auto, Row::mouse, SDL_BUTTON_LEFT, true,
         result(99, 99, 0, true)},
        {"a click ends skipping", click_wait, s_skip, Row::mouse, SDL_BUTTON_LEFT, true, result(0, 0)},
        {"the editor ignores clicks", click_wait, s_edit, Row::mouse, SDL_BUTTON_LEFT, true, nothing(99)},

        // Wheel.
        {"wheel up opens the lookback", text_click_wait, 0, Row::wheel, 1, true, result(-2, -2, 5)},
        {"wheel up in a plain click wait", click_wait, 0, Row::wheel, 1, true, nothing(99)},
        {"wheel up with usewheel in a button wait", bw, s_usewheel, Row::wheel, 1, true, result(-2, -2)},
        {"wheel down with usewheel in a button wait", bw, s_usewheel, Row::wheel, -1, true, result(-3, -3)},
        {"wheel down in a text wait", text_click_wait, 0, Row::wheel, -1, true, nothing(99)},
        {"wheel down advances with the option", text_click_wait, s_wheeldown, Row::wheel, -1, true, result(0, 0)},
        {"wheel in the lookback", bw, s_lookback, Row::wheel, 1, true, result(-2, -2, 5)},
        {"wheel down in the lookback", bw, s_lookback, Row::wheel, -1, true, result(-3, -3, 5)},
        {"the wheel ends auto mode only", text_click_wait, s_auto, Row::wheel, 1, true, result(99, 99, 0, true)},
        {"the wheel ends skipping", click_wait, s_skip, Row::wheel, 1, true, nothing(99)},
        {"the editor ignores the wheel", text_click_wait, s_edit, Row::wheel, 1, true, nothing(99)},
    };

    for (const Row& r : rows) {
        // Built inside the loop so that a latch, a menu mode or a text speed left by one row
        // cannot reach the next.
        InputEngine ie;
        // Without the script the trap and quit rows mean nothing. A failed ASSERT leaves the test
        // function, so the remaining rows don't run either.
        ASSERT_TRUE(ie.loaded);
        VelmoraLabel& e = *ie.e;
        applySettings(e, r.wait, r.settings);
        // The handler is called through run so that a quit shows up in o.exited, where it can be
        // checked, and the rest of the table still runs.
        const Outcome o = run([&] {
            if (r.kind == Row::key) {
                SDL_KeyboardEvent k = keyEvent(r.code, r.release);
                e.keyPressEvent(&k);
            } else if (r.kind == Row::mouse) {
                SDL_MouseButtonEvent b;
                SDL_zero(b);
                b.type = r.release ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
                b.button = Uint8(r.code);
                // The same point that applySettings records as the press, so press and release
                // belong together unless the row uses s_no_press.
                b.x = 10;
                b.y = 10;
                e.mousePressEvent(&b);
            } else {
                SDL_MouseWheelEvent w;
                SDL_zero(w);
                w.type = SDL_MOUSEWHEEL;
                // The sign carries the direction: 1 is wheel up and -1 is wheel down. The zeroed
                // direction field means normal scrolling, so the sign is not to be flipped.
                w.y = r.code;
                e.mouseWheelEvent(&w);
            }
        });
        // Names the row in each failure below until the loop body ends. Without it a failed check
        // would show only the values, not which row they belong to.
        SCOPED_TRACE(r.what);
        // This matters above all for Shift+q in the define section: SideEffectsOfKeys shows that
        // the same key quits once the script is past that section.
        EXPECT_FALSE(o.exited);
        // All of these fields are compared for each row, also those the row leaves at their
        // defaults. An input that changes something extra, such as a key that also ends auto mode,
        // fails its row.
        EXPECT_EQ(e.clicked_button, r.expect.clicked);
        EXPECT_EQ(e.last_click_code, r.expect.last);
        EXPECT_EQ(e.system_menu_mode, r.expect.menu);
        EXPECT_EQ(e.phase_due, r.expect.phase);
        EXPECT_EQ(e.skip_active, r.expect.skip);
        EXPECT_EQ(e.auto_advance_active, r.expect.autom);
        EXPECT_EQ(e.text_speed_no, r.expect.speed);
        EXPECT_EQ(e.text_skip_request, r.expect.text_skip);
    }
}

// Covers what the decision table has no columns for: printed text, the mute flag, a quit, full
// screen and button_down. Each block has its own engine.
TEST(InputRules, SideEffectsOfKeys)
{
    {
        // The mute key toggles and says so, also while auto mode runs.
        InputEngine ie;
        // Auto mode is on because other keys, such as Return, end it. The check at the end of the
        // block shows that two mute keys in a row leave it running.
        applySettings(*ie.e, click_wait, s_auto);
        SDL_KeyboardEvent m = keyEvent(SDLK_m);
        Outcome o = run([&] { ie.e->keyPressEvent(&m); });
        // run also collects what the handler prints, so the message can be compared to the letter,
        // line end included.
        EXPECT_EQ(o.out, "turned on volume mute\n");
        EXPECT_FALSE(ie.e->volume_on);
        o = run([&] { ie.e->keyPressEvent(&m); });
        EXPECT_EQ(o.out, "turned off volume mute\n");
        EXPECT_TRUE(ie.e->volume_on);
        EXPECT_TRUE(ie.e->auto_advance_active);
    }
    {
        // Shift+q quits outside the define section; q alone does nothing.
        InputEngine ie;
        applySettings(*ie.e, click_wait, 0);
        SDL_KeyboardEvent q = keyEvent(SDLK_q);
        Outcome o = run([&] { ie.e->keyPressEvent(&q); });
        EXPECT_FALSE(o.exited);
        // 1 is the right Shift alone. The table row for the define section uses 2, the left one,
        // so between them both sides are tried.
        ie.e->shift_keys_down = 1;
        o = run([&] { ie.e->keyPressEvent(&q); });
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.status, 0);
    }
    {
        // Full screen off again with f.
        InputEngine ie;
        // Starts with the flag already on, so the key takes the way back to a window.
        applySettings(*ie.e, click_wait, s_fullscreen);
        SDL_KeyboardEvent f = keyEvent(SDLK_f);
        run([&] { ie.e->keyPressEvent(&f); });
        EXPECT_FALSE(ie.e->fullscreen_on);
    }
    {
        // A pressed Return with btndown in a button wait is marked as a press.
        InputEngine ie;
        // s_presses is what lets the key act when it goes down; the hovered button gives Return
        // something to choose.
        applySettings(*ie.e, wait_button, s_presses | s_hover3);
        SDL_KeyboardEvent r = keyEvent(SDLK_RETURN, false);
        run([&] { ie.e->keyPressEvent(&r); });
        EXPECT_TRUE(ie.e->button_down);
        // The release goes to the same engine without a new applySettings, so button_down can only
        // become false through the handler itself.
        r = keyEvent(SDLK_RETURN);
        run([&] { ie.e->keyPressEvent(&r); });
        EXPECT_FALSE(ie.e->button_down);
    }
}

// A left trap takes Return, keypad Enter and the left button; Escape and the right button need the
// right trap as well. The cases try both sides, so a trap that catches too much fails just like
// one that catches too little.
TEST(InputRules, ClickTrapsJump)
{
    struct Case {
        int settings;
        bool mouse;
        int code;
        bool jumps;
    } cases[] = {
        {s_trap_left, false, SDLK_RETURN, true},  {s_trap_left, false, SDLK_KP_ENTER, true},
        {s_trap_left, false, SDLK_ESCAPE, false}, {s_trap_right | s_trap_left, false, SDLK_ESCAPE, true},
        {s_trap_left, true, SDL_BUTTON_LEFT, true}, {s_trap_left, true, SDL_BUTTON_RIGHT, false},
        {s_trap_right | s_trap_left, true, SDL_BUTTON_RIGHT, true},
    };
    for (const Case& c : cases) {
        InputEngine ie;
        VelmoraLabel& e = *ie.e;
        // The wait must have flags set beforehand, or the check that a jump clears them would
        // prove nothing.
        applySettings(e, click_wait | wait_timer, c.settings);
        run([&] {
            if (c.mouse) {
                SDL_MouseButtonEvent b;
                // The position stays at 0,0 although applySettings records the press at 10,10. The
                // trap is expected to jump all the same.
                SDL_zero(b);
                b.type = SDL_MOUSEBUTTONUP;
                b.button = Uint8(c.code);
                e.mousePressEvent(&b);
            } else {
                SDL_KeyboardEvent k = keyEvent(c.code);
                e.keyPressEvent(&k);
            }
        });
        SCOPED_TRACE(testing::Message() << c.mouse << " " << c.code);
        // Compares the text of the label name with the case's flag, so the cases without a jump
        // are checked too: their engine must not stand at trapped.
        EXPECT_EQ(std::string(e.cur_label.name) == "trapped", c.jumps);
        if (c.jumps) {
            // A jump uses the trap up: the wait is dropped, the mask is cleared so that the next
            // click does not jump again, and phase_due lets the script go on at the new label.
            EXPECT_EQ(e.wait_state_flags, 0);
            EXPECT_EQ(e.click_trap_mask, 0);
            EXPECT_TRUE(e.phase_due);
        }
    }
}

// Each side of Ctrl and Shift has its own bit, 1 for the right key and 2 for the left. Releasing
// one side must therefore leave the other one held.
TEST(InputRules, CtrlAndShiftFollowTheKeys)
{
    InputEngine ie;
    VelmoraLabel& e = *ie.e;
    applySettings(e, click_wait, 0);
    SDL_KeyboardEvent k = keyEvent(SDLK_LCTRL, false);
    run([&] { e.keyDownEvent(&k); });
    EXPECT_EQ(e.ctrl_keys_down, 2);
    EXPECT_EQ(e.clicked_button, 0);  // the press advances like a click
    EXPECT_EQ(e.last_click_code, 0);
    EXPECT_TRUE(e.phase_due);
    k = keyEvent(SDLK_RCTRL, false);
    e.keyDownEvent(&k);
    // The left key is still down, so 2 and 1 make 3. Releasing the left key next takes away the 2
    // and leaves 1.
    EXPECT_EQ(e.ctrl_keys_down, 3);
    k = keyEvent(SDLK_LCTRL);
    e.keyUpEvent(&k);
    EXPECT_EQ(e.ctrl_keys_down, 1);

    // The Ctrl press has set this flag. It must be cleared first, or the check that Shift does not
    // advance could not pass.
    e.phase_due = false;
    k = keyEvent(SDLK_RSHIFT, false);
    e.keyDownEvent(&k);
    k = keyEvent(SDLK_LSHIFT, false);
    e.keyDownEvent(&k);
    EXPECT_EQ(e.shift_keys_down, 3);
    EXPECT_FALSE(e.phase_due);  // Shift does not advance
    k = keyEvent(SDLK_RSHIFT);
    e.keyUpEvent(&k);
    // Here the right key goes up, the opposite side from the Ctrl steps, so 3 becomes 2.
    EXPECT_EQ(e.shift_keys_down, 2);
}

// The translations are static and need no engine. SDLK_UNKNOWN marks a button without a key; the
// next test shows that such a button still has a side effect.
TEST(InputTranslation, ControllerButtons)
{
    const struct {
        SDL_GameControllerButton button;
        SDL_Keycode key;
    } table[] = {
        {SDL_CONTROLLER_BUTTON_A, SDLK_SPACE},
        {SDL_CONTROLLER_BUTTON_B, SDLK_RETURN},
        {SDL_CONTROLLER_BUTTON_X, SDLK_RCTRL},
        {SDL_CONTROLLER_BUTTON_Y, SDLK_ESCAPE},
        {SDL_CONTROLLER_BUTTON_BACK, SDLK_0},
        {SDL_CONTROLLER_BUTTON_START, SDLK_a},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_o},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDLK_s},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_RIGHT},
        {SDL_CONTROLLER_BUTTON_GUIDE, SDLK_UNKNOWN},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDLK_UNKNOWN},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDLK_UNKNOWN},
    };
    for (const auto& t : table)
        EXPECT_EQ(VelmoraLabel::transControllerButton(Uint8(t.button)), t.key) << int(t.button);
    // Joystick button 0 has no key of its own, and an ordinary key passes transKey unchanged.
    EXPECT_EQ(VelmoraLabel::transJoystickButton(0), SDLK_UNKNOWN);
    EXPECT_EQ(VelmoraLabel::transKey(SDLK_q), SDLK_q);
}

// A controller button reaches the key handling reversed: its press acts as a key release, so that
// it takes effect at once, and its release acts as a key press. X is different, because Ctrl has
// to follow the button for as long as it is held.
TEST(InputTranslation, ControllerButtonActsOnItsPress)
{
    InputEngine ie;
    VelmoraLabel& e = *ie.e;
    SDL_ControllerButtonEvent c;
    SDL_zero(c);
    c.button = SDL_CONTROLLER_BUTTON_A;

    // A's press is a released Space: it ends the click wait.
    applySettings(e, click_wait, 0);
    // Reset by hand, since applySettings leaves this field alone; otherwise the check below could
    // pass on an old value.
    e.pointer_follows_focus = false;
    c.type = SDL_CONTROLLERBUTTONDOWN;
    run([&] { e.controllerButtonEvent(c); });
    EXPECT_TRUE(e.phase_due);
    // The latch keeps later keys from ending the same wait, as in the table's latched row. The
    // next applySettings clears it again.
    EXPECT_TRUE(e.click_key_latch);
    EXPECT_TRUE(e.pointer_follows_focus);

    // Its release reaches the key handling only with btndown.
    applySettings(e, wait_button, s_hover3);
    c.type = SDL_CONTROLLERBUTTONUP;
    run([&] { e.controllerButtonEvent(c); });
    EXPECT_FALSE(e.phase_due);
    // c is still the release from the step before. With s_presses it is delivered as a pressed
    // Space, s_spclclk lets Space choose the hovered button 3, and button_down marks it as a
    // press.
    applySettings(e, wait_button, s_hover3 | s_presses | s_spclclk);
    run([&] { e.controllerButtonEvent(c); });
    EXPECT_EQ(e.clicked_button, 3);
    EXPECT_TRUE(e.button_down);

    // X holds the right Ctrl while pressed.
    applySettings(e, click_wait, 0);
    c.button = SDL_CONTROLLER_BUTTON_X;
    c.type = SDL_CONTROLLERBUTTONDOWN;
    run([&] { e.controllerButtonEvent(c); });
    // Right Ctrl is bit 1. Like the Ctrl key on a keyboard, it also ends the click wait.
    EXPECT_EQ(e.ctrl_keys_down, 1);
    EXPECT_TRUE(e.phase_due);
    c.type = SDL_CONTROLLERBUTTONUP;
    run([&] { e.controllerButtonEvent(c); });
    EXPECT_EQ(e.ctrl_keys_down, 0);

    // The guide button is dropped but still brings the pointer to the focus.
    e.pointer_follows_focus = false;
    e.phase_due = false;
    c.button = SDL_CONTROLLER_BUTTON_GUIDE;
    c.type = SDL_CONTROLLERBUTTONDOWN;
    run([&] { e.controllerButtonEvent(c); });
    EXPECT_TRUE(e.pointer_follows_focus);
    EXPECT_FALSE(e.phase_due);
}

TEST(InputTranslation, JoystickAxesBecomeArrowKeys)
{
    // The translation remembers the last direction; the sequence starts and
    // ends in the neutral zone.
    const struct {
        int axis, value;
        Uint32 type;  // 0: no key
        SDL_Keycode key;
    } steps[] = {
        {0, 0, 0, 0},
        {0, -3199, 0, 0},  // still neutral
        {0, -3200, SDL_KEYDOWN, SDLK_LEFT},
        {0, -20000, 0, 0},  // the same direction again
        {0, 100, SDL_KEYUP, SDLK_LEFT},
        {0, 3200, SDL_KEYDOWN, SDLK_RIGHT},
        {1, 3200, SDL_KEYDOWN, SDLK_DOWN},  // a new direction without passing neutral
        {1, -3200, SDL_KEYDOWN, SDLK_UP},
        {2, 30000, 0, 0},  // other axes are ignored
        {3, 0, 0, 0},
        {1, 3199, SDL_KEYUP, SDLK_UP},
        {0, 0, 0, 0},
    };
    for (const auto& s : steps) {
        SDL_JoyAxisEvent a;
        SDL_zero(a);
        a.type = SDL_JOYAXISMOTION;
        a.axis = Uint8(s.axis);
        a.value = Sint16(s.value);
        // The remembered direction belongs to the function and not to an engine. That is why the
        // release at 1, 3199 names Up, the last direction pressed, although the value itself is
        // slightly positive.
        const SDL_KeyboardEvent k = VelmoraLabel::transJoystickAxis(a);
        EXPECT_EQ(k.type, s.type) << s.axis << " " << s.value;
        // Steps with type 0 produce no key, so the key column is not compared for them.
        if (s.type) {
            EXPECT_EQ(k.keysym.sym, s.key) << s.axis << " " << s.value;
        }
    }
}

// A negative step moves forwards through the button numbers and a positive one backwards. Button 0
// is left out of the walk, so among 0, 1, 2 and 5 only three entries count.
TEST(InputFocus, ShiftCursorSkipsButtonZeroAndWraps)
{
    VelmoraLabel e;
    // Nothing to focus: focus stays as it is.
    e.shiftCursorOnButton(1);
    EXPECT_EQ(e.focused_button, VelmoraLabel::no_focus);

    e.buttons[4] = VelmoraLabel::ButtonElt();
    e.shiftCursorOnButton(-1);
    EXPECT_EQ(e.focused_button, 4);  // a single button is the focus

    for (int no : {0, 1, 2, 5}) e.buttons[no] = VelmoraLabel::ButtonElt();
    // Only 0, 1, 2 and 5 remain while focused_button is still 4.
    e.buttons.erase(4);  // the focus now names no button: the walk starts from the end
    // Each move starts from the focus the one before left. For example, 2 steps from button 2 go
    // back to 1 and wrap to 5, and 3 steps in either direction go once round the three counted
    // buttons and end at 5 again.
    const struct {
        int steps, focus;
    } moves[] = {
        {-1, 1},  // forwards from nowhere: the first counted entry
        {-1, 2}, {-1, 5},
        {-1, 1},  // wraps past button 0
        {1, 5},   // backwards wraps too
        {1, 2},  {2, 5}, {-3, 5}, {3, 5},
    };
    for (const auto& m : moves) {
        e.shiftCursorOnButton(m.steps);
        EXPECT_EQ(e.focused_button, m.focus) << m.steps;
    }
}

// Up, k and p move the focus back; Down, j and n move it on. With getcursor the arrow key is
// reported and the focus stays at 2, but k is not an arrow and still moves it.
TEST(InputFocus, ArrowKeysMoveTheFocusUnlessReported)
{
    struct Case {
        SDL_Keycode key;
        int settings, focus;
    } cases[] = {
        {SDLK_UP, 0, 1}, {SDLK_k, 0, 1}, {SDLK_p, 0, 1}, {SDLK_DOWN, 0, 5}, {SDLK_j, 0, 5}, {SDLK_n, 0, 5},
        {SDLK_UP, s_getcursor, 2},  // reported instead
        {SDLK_k, s_getcursor, 1},
    };
    for (const Case& c : cases) {
        InputEngine ie;
        VelmoraLabel& e = *ie.e;
        for (int no : {0, 1, 2, 5}) e.buttons[no] = VelmoraLabel::ButtonElt();
        // Button 2 lies between 1 and 5, so the two directions lead to different buttons and
        // neither has to wrap. applySettings does not change the focus.
        e.focused_button = 2;
        applySettings(e, wait_button, c.settings);
        SDL_KeyboardEvent k = keyEvent(c.key);
        run([&] { e.keyPressEvent(&k); });
        EXPECT_EQ(e.focused_button, c.focus) << c.key;
    }
}

namespace {

// Types keys into the editor one release at a time: characters stand for
// their keys, '\n' for Return, '\b' for Backspace, '\x1b' for Escape.
void typeKeys(VelmoraLabel& e, const std::string& keys)
{
    for (char ch : keys) {
        // SDL's key codes for digits, lower-case letters and the minus are the characters
        // themselves, so the cast is enough. Upper-case letters would not match, because SDL names
        // letter keys by the lower-case form.
        SDL_Keycode key = SDL_Keycode(ch);
        // This mapping is needed: SDLK_RETURN is a carriage return, not a line feed.
        if (ch == '\n') key = SDLK_RETURN;
        else if (ch == '\b') key = SDLK_BACKSPACE;
        else if (ch == '\x1b') key = SDLK_ESCAPE;
        // A release, because that is what the editor acts on.
        SDL_KeyboardEvent k = keyEvent(key);
        e.keyPressEvent(&k);
    }
}

}  // namespace

// In the key strings z opens the editor, n, m, v or s picks what to change, and Return stores the
// number. Typing goes on from the current value: with 7, "-5" ignores the minus and gives 75, and
// a music volume of 50 followed by 5 makes 505, which is clamped to 100.
TEST(InputEditMode, SequencesSetVariablesAndVolumes)
{
    struct Case {
        const char* what;
        int start;  // variable 12 before
        const char* keys;
        // Each case states all four targets, so a number stored in the wrong place is noticed.
        // mode is 1 while the editor shows its menu and 0 after it has been left.
        int var12, music, voice, se, mode;
    } cases[] = {
        {"a negative number", 0, "zn12\n-5\n", -5, 50, 50, 50, 1},
        {"digits append to the current value", 7, "zn12\n-5\n", 75, 50, 50, 50, 1},
        {"minus only while the value is 0", 7, "zn12\n\b-5\n", -5, 50, 50, 50, 1},
        {"the largest integer", 0, "zn12\n2147483647\n", 2147483647, 50, 50, 50, 1},
        {"a digit past the range is ignored", 0, "zn12\n21474836479\n", 2147483647, 50, 50, 50, 1},
        {"the smallest integer", 0, "zn12\n-2147483648\n", -2147483647 - 1, 50, 50, 50, 1},
        {"past the smallest", 0, "zn12\n-21474836489\n", -2147483647 - 1, 50, 50, 50, 1},
        {"a negative value read back", -30, "zn12\n\b\b\b8\n", 8, 50, 50, 50, 1},
        {"music volume", 0, "zm\b\b\b40\n", 0, 40, 50, 50, 1},
        {"a volume is clamped", 0, "zm5\n", 0, 100, 50, 50, 1},
        {"voice volume", 0, "zv\b\b\b7\n", 0, 50, 7, 50, 1},
        {"minus does nothing for a volume", 0, "zs\b\b-\b250\n", 0, 50, 50, 100, 1},
        {"sound effect volume", 0, "zs\b\b\b0\n", 0, 50, 50, 0, 1},
        {"m n s v do nothing outside the menu", 3, "zn12\nmnsv\n", 3, 50, 50, 50, 1},
        {"Escape goes back to the menu", 3, "zn1\x1b", 3, 50, 50, 50, 1},
        {"Escape in the menu leaves", 3, "zn1\x1b\x1b", 3, 50, 50, 50, 0},
        {"Escape drops the new value", 3, "zn12\n9\x1b\x1b", 3, 50, 50, 50, 0},
    };
    for (const Case& c : cases) {
        InputEngine ie;
        VelmoraLabel& e = *ie.e;
        applySettings(e, click_wait, 0);
        // Set after applySettings, which closes the editor but does not switch it on; without
        // this, z would do nothing.
        e.edit_enabled = true;
        // The volume cases count on 50: two Backspaces empty it, and a third or a minus has no
        // further effect.
        e.music_volume = e.voice_volume = e.se_volume = 50;
        // Must come before the typing, since the editor starts from the value it finds. For -30,
        // three Backspaces clear it and the 8 then gives 8.
        e.script_h.setNumVariable(12, c.start);
        run([&] { typeKeys(e, c.keys); });
        SCOPED_TRACE(c.what);
        EXPECT_EQ(e.script_h.getVariableData(12).num, c.var12);
        EXPECT_EQ(e.music_volume, c.music);
        EXPECT_EQ(e.voice_volume, c.voice);
        EXPECT_EQ(e.se_volume, c.se);
        EXPECT_EQ(e.edit_mode, c.mode);
    }
}

// One engine goes through all the steps, and each begins in the state the last one left, so they
// cannot be reordered.
TEST(InputEditMode, PromptFollowsTheState)
{
    InputEngine ie;
    VelmoraLabel& e = *ie.e;
    applySettings(e, click_wait, 0);
    e.script_h.setNumVariable(12, 7);
    // Without --edit, z does not open the editor.
    run([&] { typeKeys(e, "z"); });
    EXPECT_EQ(e.edit_mode, 0);

    e.edit_enabled = true;
    // Typing 3 after the 7 shows 73 as the new value while Current still says 7, because only
    // Return stores it. The last step sends two keys: Escape leaves the voice volume and s then
    // opens the sound effect volume.
    const struct {
        const char* keys;
        const char* prompt;
    } steps[] = {
        {"z", "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)"},
        {"n", "[EDIT MODE]  Variable Index?  %0"},
        {"12", "[EDIT MODE]  Variable Index?  %12"},
        {"\n", "[EDIT MODE]  Current %12=7  New value? 7"},
        {"3", "[EDIT MODE]  Current %12=7  New value? 73"},
        {"\n", "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)"},
        {"m", "[EDIT MODE]  Current MP3 Volume=100  New value? 100"},
        {"\x1b", "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)"},
        {"v", "[EDIT MODE]  Current Voice Volume=100  New value? 100"},
        {"\x1bs", "[EDIT MODE]  Current Sound effect Volume=100  New value? 100"},
    };
    for (const auto& s : steps) {
        run([&] { typeKeys(e, s.keys); });
        EXPECT_EQ(std::string(e.edit_status_text), s.prompt) << s.keys;
    }
    // Only the number confirmed with Return was stored. The volume prompts were closed with Escape
    // or left open.
    EXPECT_EQ(e.script_h.getVariableData(12).num, 73);
    EXPECT_FALSE(e.phase_due);  // the click wait went on meanwhile
}
