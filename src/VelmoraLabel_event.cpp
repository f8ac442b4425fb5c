// The event loop: drives the script, input and presentation.
#include <algorithm>
#include <climits>
#include <vector>

#include "VelmoraLabel.h"

static void pushUserEvent(int code)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_USEREVENT + code;
    SDL_PushEvent(&e);
}

static bool isTick(const SDL_Event& e) { return e.type == SDL_USEREVENT + phase_tick; }

void VelmoraLabel::advancePhase(int64_t ms)
{
    // A negative delay means now.
    phase_due_tick = now() + std::max<int64_t>(ms, 0);
    phase_due = true;
    pushUserEvent(phase_tick);
}

void VelmoraLabel::startTimer(int64_t ms)
{
    if (ms < 0) ms = 0;
    const int d = proceedAnimation();
    if (d > 0 && d < ms) {
        resetRemainingTime(d);
        advancePhase(d);
        pending_wait_ms = ms;
    } else {
        advancePhase(ms);
        pending_wait_ms = 0;
    }
    wait_state_flags |= wait_timer;
}

void VelmoraLabel::queueRerender()
{
    needs_present = true;
    pushUserEvent(phase_tick);
}

// flushEventSub, the handler of the sound events, lives with the sound code.

void VelmoraLabel::flushEvent()
{
    // The close request and window events must survive the flush: a menu
    // that flushes input would otherwise swallow a quit or a restore.
    std::vector<SDL_Event> kept;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || e.type == SDL_WINDOWEVENT) kept.push_back(e);
        else if (e.type >= SDL_USEREVENT && !isTick(e)) flushEventSub(e);
    }
    for (SDL_Event& k : kept) SDL_PushEvent(&k);
}

int VelmoraLabel::getRefreshRateDelay()
{
    SDL_DisplayMode mode;
    if (app_window && SDL_GetWindowDisplayMode(app_window, &mode) == 0 && mode.refresh_rate > 0)
        return 1000 / mode.refresh_rate;
    return 16;
}

void VelmoraLabel::rerender()
{
    if (!renderer) return;
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, screen_texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void VelmoraLabel::trapHandler()
{
    click_trap_mask = 0;
    setCurrentLabel(click_trap_label);
    readToken();
    stopAnimation(clickstr_state);
    wait_state_flags = 0;
    advancePhase(0);
}

void VelmoraLabel::timerEvent()
{
    for (;;) {
        if (wait_state_flags & wait_timer) {
            const int d = proceedAnimation();
            const int64_t w = pending_wait_ms;
            bool repeat = false;
            if (d != 0 && w < 0) {
                resetRemainingTime(d);
                advancePhase(d);
                break;
            } else if (d != 0 && w > d) {
                pending_wait_ms = w - d;
                resetRemainingTime(d);
                advancePhase(d);
                break;
            } else if (d == 0 && w < 0) {
                repeat = false;
            } else {
                pending_wait_ms = -1;
                if ((wait_state_flags & wait_voice) && channel_chunks[0]) {
                    if (d > 0) {
                        resetRemainingTime(d);
                        advancePhase(d);
                    } else {
                        wait_state_flags &= ~wait_timer;
                    }
                    break;
                }
                clicked_button = auto_advance_active || autoclick_delay_ms > 0 ? 0 : usewheel_on ? -5 : -2;
                repeat = true;
            }
            if ((wait_state_flags & (wait_button | wait_click)) && (clickstr_state == 1 || clickstr_state == 2)) {
                playClickVoice();
                stopAnimation(clickstr_state);
            }
            wait_state_flags &= ~wait_timer;
            if (repeat) continue;
            break;
        }
        if (wait_state_flags & wait_stepped) {
            const char* pos = script_h.current_pos;
            int ret = ScriptParser::parseLine();
            if (ret == cmd_no_match) ret = parseLine();
            if (!(ret & cmd_continue)) {
                script_h.setCurrent(pos);
                readToken();
                advancePhase(0);
                return;
            }
            if (ret == cmd_continue) readToken();
            if (effect_blank_time && effect_counter) {
                startTimer(effect_blank_time);
                return;
            }
            continue;
        }
        if (system_menu_mode != 0 || ((wait_state_flags & wait_click) && last_click_code == -1)) {
            if (!in_system_call) wait_state_flags |= wait_timer;
            executeSystemCall();
        } else {
            executeLabel();
        }
        break;
    }
    last_click_code = 0;
}

int64_t VelmoraLabel::idleWait(int64_t now, int64_t last_present, int64_t period, bool present_pending,
                               bool phase_pending, int64_t due)
{
    if (!phase_pending && !present_pending) return -1;
    int64_t wait = INT64_MAX;
    if (phase_pending) wait = std::min(wait, due - now);
    if (present_pending) wait = std::min(wait, period - (now - last_present));
    return std::max<int64_t>(wait, 0);
}

// Wakes the idle wait: runs on the thread that pushes the event.
static int SDLCALL wakeOnEvent(void* sem, SDL_Event*)
{
    SDL_SemPost(static_cast<SDL_sem*>(sem));
    return 1;
}

static bool eventQueued()
{
    // The poll sentinel marks the end of a poll cycle; it is no event to handle.
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) || SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
}

void VelmoraLabel::waitForEvent(int64_t ms)
{
    if (ms == 0) return;
    if (idle_wake == wake_by_driver) {
        SDL_WaitEventTimeout(nullptr, ms < 0 ? -1 : int(std::min<int64_t>(ms, INT_MAX)));
        return;
    }
    // Every event that reaches the queue here is pushed, and its watch posts
    // the semaphore just before the event joins the queue: after a post the
    // queue is looked at again a moment later. Each sleep is bounded all the
    // same, so that the queue is pumped now and then, for signals (a close
    // request) and for joysticks.
    const int64_t bound = idle_wake == wake_by_push ? 250 : frame_period;
    const int64_t deadline = ms < 0 ? INT64_MAX : int64_t(SDL_GetTicks64()) + ms;
    bool posted = false;
    for (;;) {
        while (wake_sem && SDL_SemTryWait(wake_sem) == 0) posted = true;
        SDL_PumpEvents();
        if (eventQueued()) return;
        const int64_t left = deadline - int64_t(SDL_GetTicks64());
        if (left <= 0) return;
        if (posted) {
            posted = false;
            SDL_Delay(1);
        } else if (wake_sem) {
            posted = SDL_SemWaitTimeout(wake_sem, Uint32(std::min(left, bound))) == 0;
        } else {
            SDL_Delay(Uint32(std::min(left, bound)));
        }
    }
}

bool VelmoraLabel::heartbeat()
{
    // The pointer follows the keyboard focus while the keys or a controller
    // move it; with fewer than two buttons there is nothing to move between.
    // A warp posts a motion event on some platforms: warping again to where
    // the pointer already is would keep the queue busy and starve the script.
    if (cursor_warp_armed && pointer_follows_focus && buttons.size() >= 2) {
        const SDL_Point p = buttonCentre(focusedButton()->second);
        if (p.x != mouse_x || p.y != mouse_y) warpMouse(p.x, p.y);
    }
    cursor_warp_armed = (wait_state_flags & wait_button) != 0;
    if (window_hidden) return false;

    int64_t t = now();
    // An unchanged picture is not presented again: an idle wait must not cost
    // a full-screen copy every frame.
    if (last_present_tick < 0 || (needs_present && t - last_present_tick >= frame_period)) {
        needs_present = false;
        rerender();
        last_present_tick = t;
        t = now();
    }

    SDL_PumpEvents();
    SDL_FlushEvent(SDL_USEREVENT + phase_tick);
    SDL_Event peek;
    if (SDL_PeepEvents(&peek, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        pushUserEvent(phase_tick);
        return true;
    }
    if (phaseIsDue(t)) {
        phase_due = false;
        timerEvent();
        pushUserEvent(phase_tick);
        return true;
    }
    // Idle: sleep until the phase or the next frame is due, or an event
    // comes; with nothing due, until an event comes.
    waitForEvent(idleWait(t, last_present_tick, frame_period, needs_present, phase_due, phase_due_tick));
    pushUserEvent(phase_tick);
    return true;
}

int VelmoraLabel::eventLoop()
{
    frame_period = getRefreshRateDelay();
    // SDL's own wait blocks only where the video driver can wait for its
    // input and no joystick needs polling; elsewhere it polls every
    // millisecond. Without a driver of its own input (the headless ones)
    // every event is pushed, and a watch on the queue wakes the loop.
    const char* driver = SDL_GetCurrentVideoDriver();
    const CBString name = driver ? driver : "";
    const bool polled = SDL_NumJoysticks() > 0;
    if ((name == "x11" || name == "wayland" || name == "windows" || name == "cocoa") && !polled)
        idle_wake = wake_by_driver;
    else if ((name == "dummy" || name == "offscreen") && !polled) idle_wake = wake_by_push;
    else idle_wake = wake_by_polling;
    struct Watch {
        SDL_sem*& sem;
        explicit Watch(SDL_sem*& s) : sem(s)
        {
            sem = SDL_CreateSemaphore(0);
            if (sem) SDL_AddEventWatch(wakeOnEvent, sem);
        }
        ~Watch()
        {
            if (!sem) return;
            SDL_DelEventWatch(wakeOnEvent, sem);
            SDL_DestroySemaphore(sem);
            sem = nullptr;
        }
    } watch(wake_sem);
    if (!wake_sem && idle_wake != wake_by_driver) idle_wake = wake_by_polling;

    phase_due = false;
    pushUserEvent(phase_tick);
    advancePhase(0);
    cursor_warp_armed = false;
    SDL_GetMouseState(&motion_x, &motion_y);
    pointer_follows_focus = true;
    last_present_tick = -1;

    SDL_Event event;
    for (;;) {
        // A tick lost to a full queue must not stop the engine: a quiet
        // frame period counts as a tick. While hidden nothing is due.
        waitForEvent(window_hidden ? -1 : frame_period);
        if (!SDL_PollEvent(&event)) {
            if (!window_hidden) heartbeat();
            continue;
        }
        while (event.type == SDL_MOUSEMOTION) {
            SDL_Event next;
            SDL_PumpEvents();
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
            if (event.motion.x != motion_x || event.motion.y != motion_y) {
                motion_x = event.motion.x;
                motion_y = event.motion.y;
                pointer_follows_focus = false;
            }
            if (next.type != SDL_MOUSEMOTION) break;
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
        }

        switch (event.type) {
        case SDL_QUIT:
            endCommand("end");
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_FOCUS_GAINED: {
                SDL_PumpEvents();
                SDL_Event press;
                SDL_PeepEvents(&press, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN);
                ignore_release = true;
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) break;
            }
                // fall through
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
                needs_present = true;
                if (window_hidden) {
                    window_hidden = false;
                    pushUserEvent(phase_tick);
                }
                break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED: window_hidden = true; break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
            keyDownEvent(&event.key);
            switch (event.key.keysym.sym) {
            case SDLK_UP:
            case SDLK_DOWN:
            case SDLK_LEFT:
            case SDLK_RIGHT: pointer_follows_focus = true; break;
            default: break;
            }
            if (report_press_events) keyPressEvent(&event.key);
            break;
        case SDL_KEYUP:
            keyUpEvent(&event.key);
            keyPressEvent(&event.key);
            break;
        case SDL_MOUSEMOTION: mouseMoveEvent(&event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
            press_x = event.button.x;
            press_y = event.button.y;
            ignore_release = false;
            if (report_press_events) mousePressEvent(&event.button);
            break;
        case SDL_MOUSEBUTTONUP: mousePressEvent(&event.button); break;
        case SDL_MOUSEWHEEL: mouseWheelEvent(&event.wheel); break;
        case SDL_JOYAXISMOTION: joystickAxisEvent(event.jaxis); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: controllerButtonEvent(event.cbutton); break;
        default:
            if (isTick(event)) {
                heartbeat();
            } else if (event.type == SDL_USEREVENT + channel_finished) {
                flushEventSub(event);
                if (event.user.code == 0 && channel_event_current && (wait_state_flags & wait_voice) &&
                    pending_wait_ms <= 0) {
                    wait_state_flags &= ~wait_voice;
                    clicked_button = auto_advance_active ? 0 : usewheel_on ? -5 : -2;
                    stopAnimation(clickstr_state);
                    advancePhase(0);
                }
            } else if (event.type == SDL_USEREVENT + music_finished || event.type == SDL_USEREVENT + midi_finished ||
                       event.type == SDL_USEREVENT + external_music_finished ||
                       event.type == SDL_USEREVENT + fade_tick) {
                flushEventSub(event);
            }
            break;
        }
    }
}
