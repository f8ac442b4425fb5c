// A game that runs in this process under the dummy video driver while the
// test feeds it SDL events. Each batch of events goes into the queue once the
// engine has settled in the wait the batch is meant for, so that nothing
// depends on how fast the machine is.
#ifndef VELMORA_LIVE_GAME_H
#define VELMORA_LIVE_GAME_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"

namespace live_game {

// One batch of events and the state the engine must be in before it goes.
struct Step {
    std::function<bool(VelmoraLabel&)> ready;
    std::vector<SDL_Event> events;
};

// A plain click wait, with numeric variable 1 at the value the script gave
// it before that wait.
inline std::function<bool(VelmoraLabel&)> clickWait(int marker)
{
    return [marker](VelmoraLabel& e) {
        return e.wait_state_flags == wait_click && e.script_h.getVariableData(1).num == marker;
    };
}

inline SDL_Event key(Uint32 type, SDL_Keycode sym)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
    return ev;
}

// A key pressed and released.
inline std::vector<SDL_Event> tap(std::initializer_list<SDL_Keycode> keys)
{
    std::vector<SDL_Event> out;
    for (SDL_Keycode k : keys) {
        out.push_back(key(SDL_KEYDOWN, k));
        out.push_back(key(SDL_KEYUP, k));
    }
    return out;
}

inline SDL_Event mouseButton(Uint32 type, Uint8 button, int x = 100, int y = 100)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = type;
    ev.button.button = button;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    return ev;
}

inline std::vector<SDL_Event> leftClick()
{
    return {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)};
}

inline SDL_Event wheel(int y)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = y;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return ev;
}

inline SDL_Event motion(int x, int y)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    return ev;
}

inline SDL_Event windowEvent(Uint8 what)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    return ev;
}

inline std::vector<SDL_Event> join(std::initializer_list<std::vector<SDL_Event>> parts)
{
    std::vector<SDL_Event> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Once ready, moves the pointer to the centre of button no and clicks there.
inline std::function<bool(VelmoraLabel&)> clickButton(std::function<bool(VelmoraLabel&)> ready, int no)
{
    return [ready, no](VelmoraLabel& e) {
        if (!ready(e)) return false;
        const auto it = e.buttons.find(no);
        if (it == e.buttons.end()) return false;
        const SDL_Point p = e.buttonCentre(it->second);
        for (SDL_Event ev : {motion(p.x, p.y), mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, p.x, p.y),
                             mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, p.x, p.y)})
            SDL_PushEvent(&ev);
        return true;
    };
}

// The demo game's files, for the tests that play it.
inline std::string demoFile(const char* name) { return fileBytes(std::string(VELMORA_SOURCE_DIR) + "/demo/" + name); }
inline void copyDemoFiles(TempDir& dir)
{
    for (const char* f : {"bgm.ogg", "chime.wav", "opening.mpg", "opening.txt"}) dir.write(f, demoFile(f));
}

struct LiveRun {
    std::string out, err;
    int status = -1000;  // -1000: the loop returned without an exit
    size_t steps_done = 0;
    bool timed_out = false;
};

class LiveGame {
public:
    explicit LiveGame(const std::string& script)
    {
        dir.write("0.u", script);
        std::filesystem::copy_file(mono_file, dir.at("default.ttf"));
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Runs the game until it exits; setup may change the engine before init.
    LiveRun run(std::vector<Step> steps, const std::function<void(VelmoraLabel&)>& setup = nullptr)
    {
        LiveRun r;
        steps_ = std::move(steps);
        next_ = 0;
        timed_out_ = false;
        main_thread_ = SDL_ThreadID();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        engine_.reset(new VelmoraLabel);
        engine_->archive_paths.add(dir.path());
        engine_->script_h.save_path = dir.path() + "/";
        if (setup) setup(*engine_);
        SDL_TimerID watchdog = 0, nudge = 0;
        {
            ExitTrap trap;
            try {
                if (engine_->init(nullptr) == 0) {
                    SDL_AddEventWatch(watch, this);
                    // A safety net only: a run that hangs is ended and reported.
                    watchdog = SDL_AddTimer(60000, expire, this);
                    // An idle engine sleeps until an event comes: wake it
                    // now and then so that its ticks let the next step in.
                    nudge = SDL_AddTimer(10, wake, this);
                    engine_->eventLoop();
                }
            } catch (const ProcessExited& x) {
                r.status = x.status;
            }
        }
        if (watchdog) SDL_RemoveTimer(watchdog);
        if (nudge) SDL_RemoveTimer(nudge);
        SDL_DelEventWatch(watch, this);
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        r.steps_done = next_;
        r.timed_out = timed_out_;

        // The program never takes its engine down; the test frees what init made.
        VelmoraLabel& e = *engine_;
        for (SDL_Surface** s : {&e.composite_surface, &e.textless_screen_surface, &e.transition_from_surface,
                                &e.transition_to_surface, &e.transition_work_surface, &e.upload_surface,
                                &e.one_pixel_surface, &e.screenshot_surface}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        if (e.screen_texture) SDL_DestroyTexture(e.screen_texture);
        if (e.renderer) SDL_DestroyRenderer(e.renderer);
        if (e.app_window) SDL_DestroyWindow(e.app_window);
        e.screen_texture = nullptr;
        e.renderer = nullptr;
        e.app_window = nullptr;
        releaseEngine(engine_, file_encoding);
        Mix_CloseAudio();
        SDL_Quit();
        return r;
    }

    // The lines of standard output that say printed or the mute key wrote.
    static std::vector<std::string> said(const std::string& out)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            const std::string line = out.substr(start, end - start);
            if (!line.empty() && (line[0] == '"' || line.rfind("turned ", 0) == 0)) lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    TempDir dir;

private:
    // Runs on every pushed event; acts only on the engine's own heartbeat
    // ticks, which it posts on the main thread when it has nothing else queued.
    static int SDLCALL watch(void* self, SDL_Event* ev)
    {
        LiveGame& g = *static_cast<LiveGame*>(self);
        if (ev->type != SDL_USEREVENT + phase_tick || SDL_ThreadID() != g.main_thread_ || g.pushing_) return 1;
        if (!g.engine_ || g.next_ >= g.steps_.size() || g.engine_->phase_due) return 1;
        SDL_Event pending;
        SDL_PumpEvents();
        if (SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_USEREVENT + phase_tick - 1) > 0 ||
            SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_USEREVENT + phase_tick + 1, nudge_event - 1) > 0 ||
            SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, nudge_event + 1, SDL_LASTEVENT) > 0)
            return 1;
        Step& s = g.steps_[g.next_];
        if (!s.ready(*g.engine_)) return 1;
        g.next_++;
        g.pushing_ = true;
        for (SDL_Event e : s.events) {
            if (e.type == SDL_WINDOWEVENT) e.window.windowID = SDL_GetWindowID(g.engine_->app_window);
            SDL_PushEvent(&e);
        }
        g.pushing_ = false;
        return 1;
    }

    // An event the engine ignores; the tick that follows it counts as idle.
    static const Uint32 nudge_event = SDL_USEREVENT + 99;
    static Uint32 SDLCALL wake(Uint32 interval, void*)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = nudge_event;
        SDL_PushEvent(&e);
        return interval;
    }

    static Uint32 SDLCALL expire(Uint32, void* self)
    {
        static_cast<LiveGame*>(self)->timed_out_ = true;
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool pushing_ = false;
    std::atomic<bool> timed_out_{false};
    SDL_threadID main_thread_ = 0;
    std::unique_ptr<VelmoraLabel> engine_;
};

}  // namespace live_game

#endif
