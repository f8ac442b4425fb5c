// Button waits and choices through the real event loop, with the pointer,
// the keys and time-outs.
#include "live_game.h"

using namespace live_game;

namespace {

// Ends right after *start, so what a test appends runs as the body of the game.
// TimeOutsHoldForOneWait builds its own opening, because it has to place commands between *define
// and game.
const char* const header = ";mode320\n*define\ngame\n*start\n";

// A button wait (or choice) with numeric variable 1 at marker.
std::function<bool(VelmoraLabel&)> buttonWait(int marker)
{
    // Both halves are needed: the script sets variable 1 just before the wait begins, so the
    // number alone would match too early, and the flag alone would match an earlier wait. A script
    // that runs "mov %1,3:btnwait2 %5" is matched by buttonWait(3) once it really waits.
    return [marker](VelmoraLabel& e) {
        return (e.wait_state_flags & wait_button) && e.script_h.getVariableData(1).num == marker;
    };
}

// The motion comes first so that the pointer is over the target before the press. Coordinates are
// screen pixels.
std::vector<SDL_Event> clickAt(int x, int y)
{
    return {motion(x, y), mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y),
            mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y)};
}

}  // namespace

TEST(ButtonEvents, SpriteAndPictureButtonsAreHoveredAndClicked)
{
    // In mode320 sprite positions are doubled on the screen but the areas given to btn are not:
    // sprite 1 at 20, 10 is hit at (50, 30), while button 2 covers 300..340 as written and is hit
    // at (310, 310).
    LiveGame g(";mode320\n*define\nselectvoice \"\", \"hover.wav\", \"\"\ngame\n*start\n"
               "lsp 1, \":c/2,0,3;>20,10,#ff0000#00ff00\", 20, 10\n"  // 40..80, 20..40 on the screen
               "btndef \":c;>100,100,#ffffff\"\n"
               "btn 2, 300, 300, 40, 40, 0, 0\n"
               "spbtn 1, 1\n"
               "mov %1,1:btnwait2 %5:say \"btnwait2\", %5\n"
               "mov %1,2:btnwait %5:say \"btnwait\", %5\n"
               "mov %1,3:btnwait %5:say \"none left\", %5\n"
               "end\n");
    // No cell has this index, so the check below fails if the second condition is never met.
    int hovered_cell = -1;
    // The second condition also records the sprite's cell. It has to do so there, before its own
    // click moves the pointer from the sprite to button 2. The first wait is btnwait2, which
    // leaves the buttons in place, so button 2 can still be chosen in the second.
    const LiveRun r = g.run({
        {buttonWait(1), clickAt(50, 30)},
        {[&](VelmoraLabel& e) {
             if (!buttonWait(2)(e)) return false;
             hovered_cell = e.sprites[1].cell_index;  // the pointer is still on it
             return true;
         },
         clickAt(310, 310)},
        {buttonWait(3), clickAt(50, 30)},  // btnwait took every button
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hovered_cell, 1);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"btnwait2\", \"1\"", "\"btnwait\", \"2\"",
                                                               "\"none left\", \"0\""}));
    // The test supplies no such file, so this message is the trace of the attempt to play it.
    EXPECT_NE(r.err.find("hover.wav not found"), std::string::npos) << r.err;  // the hover voice
}

TEST(ButtonEvents, KeysChooseAndReport)
{
    // The button covers 0..100 and btnwait2 keeps it, so one motion to (50, 50) in the first step
    // leaves it hovered for the later waits. Each of spclclk, getzxc, getfunction and getcursor
    // stands just before the wait whose key it lets through.
    LiveGame g(std::string(header) +
               "btn 1, 0, 0, 100, 100, 0, 0\n"
               "mov %1,1:btnwait2 %5:say %5\n"
               "mov %1,2:btnwait2 %5:say %5\n"
               "spclclk\n"
               "mov %1,3:btnwait2 %5:say %5\n"
               "mov %1,4:btnwait2 %5:say %5\n"
               "getzxc\n"
               "mov %1,5:btnwait2 %5:say %5\n"
               "mov %1,6:btnwait2 %5:say %5\n"
               "getfunction\n"
               "mov %1,7:btnwait2 %5:say %5\n"
               "getcursor\n"
               "mov %1,8:btnwait2 %5:say %5\n"
               "mov %1,9:btnwait2 %5:say %5\n"
               "end\n");
    // Wait 6 sends x and then Return: x has to be ignored, or the result would be -52 again
    // instead of the hovered button's 1. Escape in wait 4 and the right button in wait 9 both give
    // -1.
    const LiveRun r = g.run({
        {buttonWait(1), join({{motion(50, 50)}, tap({SDLK_RETURN})})},  // the hovered button
        {buttonWait(2), tap({SDLK_SPACE})},                            // Space without spclclk: 0
        {buttonWait(3), tap({SDLK_SPACE})},                            // with it: the hovered button
        {buttonWait(4), tap({SDLK_ESCAPE})},
        {buttonWait(5), tap({SDLK_x})},
        {buttonWait(6), tap({SDLK_x, SDLK_RETURN})},  // the report ended with the wait
        {buttonWait(7), tap({SDLK_F5})},
        {buttonWait(8), tap({SDLK_UP})},
        {buttonWait(9), join({{mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 50),
                               mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 50, 50)}})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"1\"", "\"0\"", "\"1\"", "\"-1\"", "\"-52\"",
                                                               "\"1\"", "\"-25\"", "\"-40\"", "\"-1\""}));
}

TEST(ButtonEvents, TimeOutsHoldForOneWait)
{
    // The first wait gets no input and ends by its time-out of 30 ms. Its result depends on the
    // mode: -2 normally, -5 with usewheel, 0 in auto mode.
    const struct {
        const char* define;
        const char* start;
        const char* result;
    } cases[] = {
        {"", "", "\"-2\""},
        {"usewheel\n", "", "\"-5\""},
        {"", "menu_automode\n", "\"0\""},
    };
    for (const auto& c : cases) {
        LiveGame g(std::string(";mode320\n*define\n") + c.define + "game\n*start\n" + c.start +
                   "btn 1, 0, 0, 10, 10, 0, 0\n"
                   "btntime 30\nbtnwait2 %5:say %5\n"
                   "mov %1,1:btnwait2 %5:say %5\n"  // no time-out now: only the click ends it
                   "end\n");
        // In auto mode the click only ends auto mode; a second one ends the wait.
        const LiveRun r = g.run({{buttonWait(1), join({clickAt(300, 300), clickAt(300, 300)})}});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        // The clicks at (300, 300) miss the 10 x 10 button, hence 0 for the second wait. A
        // time-out that carried over would give -2 or -5 there in the first two cases.
        EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{c.result, "\"0\""})) << c.define << c.start;
    }
}

TEST(ButtonEvents, TextButtonWaitPassesWhileSkipping)
{
    // Variable 5 starts at 7, so the 0 said afterwards must come from textbtnwait. The 1 from
    // isskip shows that skipping was still on after the wait had been passed.
    LiveGame g(std::string(header) +
               "btn 1, 0, 0, 10, 10, 0, 0\n"
               "mov %1,1:click\n"
               "mov %5,7:textbtnwait %5:say %5\nisskip %6:say %6\n"
               "end\n");
    // The flags are compared whole, not masked, so the key arrives in a plain click wait and not
    // in a button wait. No step serves textbtnwait: if it did wait, the run would time out.
    const LiveRun r = g.run({{[](VelmoraLabel& e) { return e.wait_state_flags == wait_click; }, tap({SDLK_s})}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"0\"", "\"1\""}));
}

TEST(ButtonEvents, ChoicesJumpCallAndCount)
{
    // Each choice leaves by a different route. Choosing "Second" jumps to *second, which falls
    // through into *num; selnum stores a number counted from 0; selgosub comes back to say "back";
    // csel goes to *customsel, where getcselstr and cselgoto also count from 0, so 1 means "c1".
    LiveGame g(std::string(header) +
               "btn 9, 500, 400, 50, 50, 0, 0\n"
               "mov %1,1\n"
               "select \"First\", *first, \"Second\", *second\n"
               "*first\nsay \"first\":goto *num\n"
               "*second\nsay \"second\"\n"
               "*num\n"
               "mov %1,2:selnum %7, \"zero\", \"one\"\n"
               "say \"selnum\", %7\n"
               "mov %1,3\n"
               "selgosub \"\", *sub,\n\n"
               "    \"Sub\", *sub\n"
               "say \"back\"\n"
               "mov %1,4\n"
               "csel \"c0\", *c0, \"c1\", *c1\n"
               "*customsel\n"
               "getcselnum %8:getcselstr $1, 1\n"
               "say %8, $1\n"
               "cselgoto 1\n"
               "*c0\nsay \"c0\":end\n"
               "*c1\nsay \"c1\":end\n"
               "*sub\nsay \"in sub\":return\n");
    // The steps made with clickButton name a button by its number and carry no events of their
    // own. Buttons count from 1 and selnum from 0: two presses of J bring the focus to button 2,
    // and Return then stores 1.
    const LiveRun r = g.run({
        // A button with no line behind it and a click beside the lines leave the choice waiting.
        {clickButton(buttonWait(1), 9), {}},
        {buttonWait(1), clickAt(630, 20)},
        {clickButton(buttonWait(1), 2), {}},
        // The keys move the focus and the pointer with it; Return chooses.
        {buttonWait(2), tap({SDLK_j, SDLK_j})},
        {[](VelmoraLabel& e) { return buttonWait(2)(e) && e.hover_button == 2; }, tap({SDLK_RETURN})},
        // An empty text gets no line but keeps its number.
        {[](VelmoraLabel& e) { return buttonWait(3)(e) && !e.buttons.count(1) && e.buttons.count(2); },
         {}},
        {clickButton(buttonWait(3), 2), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    // The first two steps must not end the choice, so they leave nothing in the output. The count
    // proves that they were carried out.
    EXPECT_EQ(r.steps_done, 7u);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"second\"", "\"selnum\", \"1\"", "\"in sub\"",
                                                               "\"back\"", "\"2\", \"c1\"", "\"c1\""}));
}

TEST(DemoGame, ThePlayerClicksAChoice)
{
    // The demo script needs its files beside it, so they are copied into the game's directory
    // before the run starts.
    LiveGame g(demoFile("0.u"));
    copyDemoFiles(g.dir);
    // The mask leaves out unrelated flags but demands that the timer and text bits are off, so a
    // key is sent only in a pure click wait. clickstr_state tells the two kinds of wait apart, 1
    // for the first and 2 for the second.
    auto textWait = [](int click_state) {
        return [click_state](VelmoraLabel& e) {
            return (e.wait_state_flags & (wait_click | wait_timer | wait_text)) == wait_click &&
                   e.clickstr_state == click_state;
        };
    };
    const LiveRun r = g.run({
        {textWait(1), tap({SDLK_RETURN})},
        {textWait(2), tap({SDLK_RETURN})},
        {clickButton([](VelmoraLabel& e) { return (e.wait_state_flags & wait_button) != 0; }, 2), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> said = LiveGame::said(r.out);
    // Stops the test before the index below: with fewer than two lines, size() - 2 would wrap
    // round to a huge number. Only the last two lines are compared, so the demo may say other
    // things before them.
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2], "\"chosen\", \"1\"");
    EXPECT_EQ(said.back(), "\"the end\"");
}
