// Input through the real event loop.
#include "live_game.h"

using namespace live_game;

namespace {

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
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"first page read\"", "\"after\""}));
}

// Ctrl pressed at the click wait of marker 1, released with Return at the one of marker 2.
std::vector<Step> ctrlHeldBetweenClicks()
{
    return {
        {clickWait(1), {key(SDL_KEYDOWN, SDLK_LCTRL)}},
        {clickWait(2), join({{key(SDL_KEYUP, SDLK_LCTRL)}, tap({SDLK_RETURN})})},
    };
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
    const LiveRun r = g.run(ctrlHeldBetweenClicks());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps_done, 2u);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"skipped\""}));
}

TEST(InputEvents, PointerFollowsTheFocusedButton)
{
    LiveGame g(std::string(header) +
               "btn 1, 100, 100, 40, 20, 0, 0\n"
               "btn 2, 600, 470, 100, 40, 0, 0\n"  // its centre lies off the screen
               "mov %1,1:btnwait %5\ngetmousepos %3,%4\nsay %3, %4, %5\nend\n");
    const LiveRun r = g.run({
        // 'j' moves the focus to the next button and the pointer with it;
        // Return then chooses the button under the pointer.
        {[](VelmoraLabel& e) { return (e.wait_state_flags & wait_button) && e.script_h.getVariableData(1).num == 1; },
         tap({SDLK_j})},
        {[](VelmoraLabel& e) { return e.mouse_x == 639 && e.mouse_y == 479 && e.hover_button == 2; },
         tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"639\", \"479\", \"2\""}));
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
    const LiveRun r = g.run(ctrlHeldBetweenClicks());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> said = LiveGame::said(r.out);
    ASSERT_EQ(said.size(), 1u) << r.out;
    EXPECT_LT(std::stoi(said[0].substr(1)), 4000);
}
