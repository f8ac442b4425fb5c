// Timer, input-query and mode commands.
#include <algorithm>
#include <cstdio>

#include "VelmoraLabel.h"
#include "wrapping.h"

int VelmoraLabel::waitCommand(const CBString&)
{
    int64_t ms = script_h.readIntValue();
    if (skip_active || page_skip_active || ctrl_keys_down) ms = ms >= 101 ? ms / 10 : ms < 10 ? ms : 10;
    if (ms < 0) ms = 0;
    text_skip_request = 0;
    startTimer(ms);
    return cmd_suspend;
}

int VelmoraLabel::waittimerCommand(const CBString&)
{
    const int64_t target = script_h.readIntValue();
    // Signed: a time already passed gives a negative wait, which ends at once.
    startTimer(target + int64_t(timer_base_ticks) - now());
    return cmd_suspend;
}

int VelmoraLabel::delayCommand(const CBString&)
{
    // The argument is read on both passes: left unread, the second pass would
    // leave it behind to be taken for story text.
    int64_t ms = script_h.readIntValue();
    if (wait_state_flags & wait_click) {
        wait_state_flags = 0;
        return cmd_continue;
    }
    if (skip_active || text_skip_request || ctrl_keys_down) ms = 0;
    wait_state_flags = wait_click;
    click_key_latch = false;
    startTimer(ms);
    return cmd_suspend | cmd_restart;
}

int VelmoraLabel::clickCommand(const CBString&)
{
    if (wait_state_flags & wait_click) {
        wait_state_flags = 0;
        return cmd_continue;
    }
    flush(refreshMode());
    setSkipMode(false);
    wait_state_flags = wait_click;
    click_key_latch = false;
    return cmd_suspend | cmd_restart;
}

int VelmoraLabel::resettimerCommand(const CBString&)
{
    timer_base_ticks = uint64_t(now());
    return cmd_continue;
}

int VelmoraLabel::gettimerCommand(const CBString& cmd)
{
    Expression e = script_h.readIntExpr();
    if (cmd == "getbtntimer") e.mutate(int(uint32_t(uint64_t(btnwait_elapsed_ms))));
    else e.mutate(int(uint32_t(uint64_t(now()) - timer_base_ticks)));
    return cmd_continue;
}

int VelmoraLabel::trapCommand(const CBString& cmd)
{
    click_trap_mask = cmd == "lr_trap" ? 3 : 1;
    const Expression e = script_h.readStrExpr();
    if (e.is_bareword("off")) {
        click_trap_mask = 0;
    } else if (e.type == Expression::expr_label) {
        click_trap_label = e.as_string();
    } else {
        printf("%s: [%s] is not supported\n", cmd.c_str(), e.debug_string().c_str());
        fflush(stdout);
        // Without a label to jump to, a click must not fire the trap.
        if (click_trap_label.empty()) click_trap_mask = 0;
    }
    return cmd_continue;
}

int VelmoraLabel::skipoffCommand(const CBString&)
{
    setSkipMode(false);
    return cmd_continue;
}

int VelmoraLabel::rmodeCommand(const CBString&)
{
    rmenu_on = script_h.readIntValue() == 1;
    return cmd_continue;
}

int VelmoraLabel::automode_timeCommand(const CBString&)
{
    auto_advance_delay_ms = script_h.readIntValue();
    return cmd_continue;
}

int VelmoraLabel::autoclickCommand(const CBString&)
{
    autoclick_delay_ms = script_h.readIntValue();
    return cmd_continue;
}

int VelmoraLabel::menu_automodeCommand(const CBString&)
{
    setAutoMode(true);
    printf("menu_automode: change to automode\n");
    fflush(stdout);
    return cmd_continue;
}

int VelmoraLabel::menu_fullCommand(const CBString&)
{
    if (!fullscreen_on && app_window) {
        // A failed switch leaves the flag off: the window is still a window.
        if (SDL_SetWindowFullscreen(app_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            fprintf(stderr, "Error setting fullscreen\n");
            return cmd_continue;
        }
        fullscreen_on = true;
        redrawWholeScreen();
    }
    return cmd_continue;
}

int VelmoraLabel::menu_windowCommand(const CBString&)
{
    if (fullscreen_on && app_window) {
        if (SDL_SetWindowFullscreen(app_window, 0) != 0) fprintf(stderr, "Error setting fullscreen\n");
        redrawWholeScreen();
    }
    fullscreen_on = false;
    return cmd_continue;
}

// After the window changed its mode: recompose and upload the whole screen.
void VelmoraLabel::redrawWholeScreen()
{
    SDL_Rect screen = {0, 0, screen_w, screen_h};
    flushDirect(screen, refreshMode(), true);
}

// x, y are on the logical screen; the window may show it scaled and framed.
void VelmoraLabel::warpMouse(int x, int y)
{
    if (!app_window) return;
    SDL_Rect viewport{0, 0, 0, 0};
    float scale_x = 1, scale_y = 1;
    if (renderer) {
        SDL_RenderGetViewport(renderer, &viewport);
        SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    }
    // In double and clamped: a script may ask for any position.
    const auto inWindow = [](double v) { return int(std::min(std::max(v, -1e9), 1e9)); };
    const int wx = inWindow((double(x) + viewport.x) * scale_x);
    const int wy = inWindow((double(y) + viewport.y) * scale_y);
    motion_x = wx;
    motion_y = wy;
    SDL_WarpMouseInWindow(app_window, wx, wy);
}

int VelmoraLabel::movemousecursorCommand(const CBString&)
{
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    warpMouse(scriptToScreen(x), scriptToScreen(y));
    return cmd_continue;
}

int VelmoraLabel::getmouseposCommand(const CBString&)
{
    Expression x = script_h.readIntExpr();
    x.mutate(wrap(int64_t(screen_ratio2) * mouse_x / screen_ratio1));
    Expression y = script_h.readIntExpr();
    y.mutate(wrap(int64_t(screen_ratio2) * mouse_y / screen_ratio1));
    return cmd_continue;
}

int VelmoraLabel::isdownCommand(const CBString&)
{
    script_h.readIntExpr().mutate(button_down ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::isfullCommand(const CBString&)
{
    script_h.readIntExpr().mutate(fullscreen_on ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::ispageCommand(const CBString&)
{
    script_h.readIntExpr().mutate(textgosub_reason == 2 ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::isskipCommand(const CBString&)
{
    script_h.readIntExpr().mutate(auto_advance_active ? 2 : skip_active ? 1 : ctrl_keys_down ? 3 : 0);
    return cmd_continue;
}

int VelmoraLabel::getzxcCommand(const CBString&) { get_zxc = true; return cmd_continue; }
int VelmoraLabel::gettabCommand(const CBString&) { get_tab = true; return cmd_continue; }
int VelmoraLabel::getpageupCommand(const CBString&) { get_pageup = true; return cmd_continue; }
int VelmoraLabel::getinsertCommand(const CBString&) { get_insert = true; return cmd_continue; }
int VelmoraLabel::getfunctionCommand(const CBString&) { get_function = true; return cmd_continue; }

int VelmoraLabel::getpageCommand(const CBString&)
{
    get_pageup = get_pagedown = true;
    return cmd_continue;
}

int VelmoraLabel::getenterCommand(const CBString&)
{
    if (!button_shortcut_forced) get_enter = true;
    return cmd_continue;
}

int VelmoraLabel::getcursorCommand(const CBString&)
{
    if (!button_shortcut_forced) get_cursor = true;
    return cmd_continue;
}
