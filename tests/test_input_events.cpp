// Input through the real event loop: a game runs in this process under the
// dummy video driver and the test feeds it SDL events. Each batch of events
// goes into the queue once the engine has settled in the wait the batch is
// meant for, so that nothing depends on how fast the machine is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"

namespace {

// One batch of events and the state the engine must be in before it goes.
struct Step {
    std::function<bool(VelmoraLabel&)> ready;
    std::vector<SDL_Event> events;
};

// A plain click wait, with numeric variable 1 at the value the script gave
// it before that wait.
std::function<bool(VelmoraLabel&)> clickWait(int marker)
{
    return [marker](VelmoraLabel& e) {
        return e.wait_state_flags == wait_click && e.script_h.getVariableData(1).num == marker;
    };
}

SDL_Event key(Uint32 type, SDL_Keycode sym)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
    return ev;
}

// A key pressed and released.
std::vector<SDL_Event> tap(std::initializer_list<SDL_Keycode> keys)
{
    std::vector<SDL_Event> out;
    for (SDL_Keycode k : keys) {
        out.push_back(key(SDL_KEYDOWN, k));
        out.push_back(key(SDL_KEYUP, k));
    }
    return out;
}

SDL_Event mouseButton(Uint32 type, Uint8 button, int x = 100, int y = 100)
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

std::vector<SDL_Event> leftClick()
{
    return {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)};
}

SDL_Event wheel(int y)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = y;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return ev;
}

SDL_Event motion(int x, int y)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    return ev;
}

SDL_Event windowEvent(Uint8 what)
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    return ev;
}

std::vector<SDL_Event> join(std::initializer_list<std::vector<SDL_Event>> parts)
{
    std::vector<SDL_Event> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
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
        SDL_TimerID watchdog = 0;
        {
            ExitTrap trap;
            try {
                if (engine_->init(nullptr) == 0) {
                    SDL_AddEventWatch(watch, this);
                    // A safety net only: a run that hangs is ended and reported.
                    watchdog = SDL_AddTimer(60000, expire, this);
                    engine_->eventLoop();
                }
            } catch (const ProcessExited& x) {
                r.status = x.status;
            }
        }
        if (watchdog) SDL_RemoveTimer(watchdog);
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
            SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_USEREVENT + phase_tick + 1, SDL_LASTEVENT) > 0)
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

const char* const header = ";mode320\n*define\ngame\n*start\n";

}  // namespace

TEST(InputEvents, EnterKeysAndTheMouseEndClickWaits)
{
    LiveGame g(std::string(header) +
               "mov %1,1:click:say \"return\"\n"
               "mov %1,2:click:say \"space\"\n"
               "mov %1,3:click:say \"keypad enter\"\n"
               "mov %1,4:click:say \"mouse\"\n"
               "mov %1,5:click:say \"done\"\n"
               "end\n");
    const LiveRun r = g.run({
        {clickWait(1), tap({SDLK_RETURN})},
        {clickWait(2), tap({SDLK_SPACE})},
        {clickWait(3), tap({SDLK_KP_ENTER})},
        // Motion and other keys leave the wait alone.
        {clickWait(4), join({{motion(20, 30), motion(40, 50)}, tap({SDLK_b}), leftClick()})},
        {clickWait(5), tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 5u);
    EXPECT_EQ(LiveGame::said(r.out),
              (std::vector<std::string>{"\"return\"", "\"space\"", "\"keypad enter\"", "\"mouse\"", "\"done\""}));
}

TEST(InputEvents, MuteKeySaysItsStateAndShiftQQuits)
{
    LiveGame g(std::string(header) + "mov %1,1:click\nsay \"never\"\n");
    const LiveRun r = g.run({
        {clickWait(1), tap({SDLK_m})},
        {clickWait(1), tap({SDLK_m})},
        {clickWait(1), tap({SDLK_q})},  // q alone does nothing
        {clickWait(1), join({{key(SDL_KEYDOWN, SDLK_LSHIFT)}, tap({SDLK_q})})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 4u);
    EXPECT_EQ(LiveGame::said(r.out),
              (std::vector<std::string>{"turned on volume mute", "turned off volume mute"}));
    EXPECT_TRUE(std::filesystem::exists(g.dir.at("envdata")));  // quitting saved the settings
}

TEST(InputEvents, HeldCtrlSkipsWaits)
{
    // Without the held Ctrl the long delay would outlast the test.
    LiveGame g(std::string(header) +
               "mov %1,1:click\n"
               "isskip %2:say %2\n"
               "delay 1000000\n"
               "say \"after delay\"\n"
               "mov %1,2:click\n"
               "isskip %2:say %2\n"
               "end\n");
    const LiveRun r = g.run({
        {clickWait(1), {key(SDL_KEYDOWN, SDLK_LCTRL)}},  // the press itself advances
        {clickWait(2), join({{key(SDL_KEYUP, SDLK_LCTRL)}, tap({SDLK_RETURN})})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"3\"", "\"after delay\"", "\"0\""}));
}

TEST(InputEvents, WheelAndRightClickLeaveAPlainClickWait)
{
    // The second batch only goes while variable 1 is still 1: had the wheel
    // or the right button ended the first wait, the run would never finish.
    LiveGame g(";mode320\n*define\nusewheel\ngame\n*start\n"
               "mov %1,1:click:say \"one\"\nmov %1,2:click:say \"two\"\nend\n");
    const LiveRun r = g.run(
        {
            {clickWait(1), {wheel(1), wheel(-1), mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),
                            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT)}},
            {clickWait(1), tap({SDLK_RETURN})},
            {clickWait(2), tap({SDLK_SPACE})},
        },
        [](VelmoraLabel& e) { e.enableWheelDownAdvance(); });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 3u);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"one\"", "\"two\""}));
}

TEST(InputEvents, ClickThatFocusesTheWindowIsNotDelivered)
{
    LiveGame g(std::string(header) + "mov %1,1:click:say \"one\"\nmov %1,2:click:say \"two\"\nend\n");
    const LiveRun r = g.run({
        {clickWait(1), join({{windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)}, leftClick()})},
        {clickWait(1), leftClick()},
        {clickWait(2), leftClick()},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 3u);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"one\"", "\"two\""}));
}

TEST(InputEvents, EditModeSetsAVariable)
{
    LiveGame g(std::string(header) +
               "mov %1,1:click\nsay %12\n"
               "mov %12,7\n"
               "mov %1,2:click\nsay %12\n"
               "end\n");
    // z opens the editor, n asks for a variable; Escape leaves the editor and
    // the Return after it ends the click wait.
    const std::vector<SDL_Event> edit = tap({SDLK_z, SDLK_n, SDLK_1, SDLK_2, SDLK_RETURN, SDLK_MINUS, SDLK_5,
                                             SDLK_RETURN, SDLK_ESCAPE, SDLK_RETURN});
    const LiveRun r = g.run({{clickWait(1), edit}, {clickWait(2), edit}}, [](VelmoraLabel& e) { e.enableEdit(); });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"-5\"", "\"75\""}));
}

TEST(InputEvents, ControllerButtonsActAsKeys)
{
    LiveGame g(std::string(header) + "mov %1,1:click:say \"one\"\nmov %1,2:click:say \"two\"\nend\n");
    SDL_Event a;
    SDL_zero(a);
    a.type = SDL_CONTROLLERBUTTONDOWN;
    a.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    SDL_Event b = a;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    SDL_Event b_up = b;
    b_up.type = SDL_CONTROLLERBUTTONUP;
    const LiveRun r = g.run({{clickWait(1), {a}}, {clickWait(2), {b, b_up}}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"one\"", "\"two\""}));
}

namespace {

// A text click wait at a line ("@", state 1) or page ("\", state 2) mark.
std::function<bool(VelmoraLabel&)> textWait(int click_state)
{
    return [click_state](VelmoraLabel& e) {
        const int bits = wait_menu_keys | wait_click;
        return (e.wait_state_flags & (bits | wait_timer | wait_text)) == bits && e.clickstr_state == click_state;
    };
}

}  // namespace

TEST(InputEvents, ClickingThroughStoryText)
{
    LiveGame g(std::string(header) +
               "^Hello@World\\\n"
               "say \"first page read\"\n"
               "^Second@Page\\\n"
               "say \"after\"\n"
               "end\n");
    const LiveRun r = g.run(
        {
            {textWait(1), tap({SDLK_RETURN})},
            {textWait(2), leftClick()},
            {textWait(1), {wheel(-1)}},  // the wheel advances with the option
            {textWait(2), tap({SDLK_SPACE})},
        },
        [](VelmoraLabel& e) { e.enableWheelDownAdvance(); });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 4u);
    EXPECT_EQ(r.err.find("not available"), std::string::npos) << r.err;
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"first page read\"", "\"after\""}));
}

TEST(InputEvents, HeldCtrlSkipsStoryText)
{
    // With Ctrl held no text wait stops the script: the next stop is the click.
    LiveGame g(std::string(header) +
               "mov %1,1:click\n"
               "^One@Two@Three\\\n"
               "^Four\\\n"
               "say \"skipped\"\n"
               "mov %1,2:click\n"
               "end\n");
    const LiveRun r = g.run({
        {clickWait(1), {key(SDL_KEYDOWN, SDLK_LCTRL)}},
        {clickWait(2), join({{key(SDL_KEYUP, SDLK_LCTRL)}, tap({SDLK_RETURN})})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 2u);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"skipped\""}));
}

TEST(InputEvents, PointerFollowsTheFocusedButton)
{
    // Buttons come with a later part of the engine: the test puts two into
    // the map and turns the click wait into a button wait itself.
    LiveGame g(std::string(header) + "mov %1,1:click\ngetmousepos %3,%4\nsay %3, %4\nend\n");
    const LiveRun r = g.run(
        {
            {[](VelmoraLabel& e) {
                 if (!clickWait(1)(e)) return false;
                 e.wait_state_flags |= wait_button;
                 return true;
             },
             {}},
            // The heartbeat warps the pointer to the focused button, once: the
            // script must still run while the pointer rests there. Return then
            // chooses in the button wait and ends the click.
            {[](VelmoraLabel& e) { return e.mouse_x == 639 && e.mouse_y == 479; }, tap({SDLK_RETURN})},
        },
        [](VelmoraLabel& e) {
            e.buttons[1].select_rect = {100, 100, 40, 20};
            e.buttons[2].select_rect = {600, 470, 100, 40};  // its centre lies off the screen
            e.focused_button = e.buttons.find(2);
        });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"639\", \"479\""}));
}

TEST(InputEvents, HeldCtrlEndsTransitions)
{
    // A five-second fade and a five-second quake, with Ctrl held: both end
    // at their first phase.
    LiveGame g(std::string(header) +
               "bg \"#0000ff\", 1\n"
               "mov %1,1:click\n"
               "resettimer\n"
               "bg \"#ff0000\", 10, 5000\n"
               "quake 10, 5000\n"
               "gettimer %2\n"
               "say %2\n"
               "mov %1,2:click\n"
               "end\n");
    const LiveRun r = g.run({
        {clickWait(1), {key(SDL_KEYDOWN, SDLK_LCTRL)}},
        {clickWait(2), join({{key(SDL_KEYUP, SDLK_LCTRL)}, tap({SDLK_RETURN})})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> said = LiveGame::said(r.out);
    ASSERT_EQ(said.size(), 1u) << r.out;
    EXPECT_LT(std::stoi(said[0].substr(1)), 4000);
}
