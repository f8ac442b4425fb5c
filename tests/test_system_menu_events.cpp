// The engine's own menus through the real event loop: the right-click menu,
// saving and loading with their questions, the backlog viewer, window erase,
// quitting and resetting, and the systemcall command.
#include <algorithm>
#include <cstring>

#include "live_game.h"

using namespace live_game;

namespace {

// The order of these entries fixes the button numbers in Item below: save is button 1 and end is
// button 5. An entry added or moved here needs the same change in the enum, or tests click the
// wrong line.
const char* const items =
    "rmenu \"^Save\", save, \"^Load\", load, \"^Log\", lookback, \"^Reset\", reset, \"^Quit\", end\n";
// Starts at 1 because the numbers are passed to clickButton as button numbers, and the first menu
// line is button 1.
enum Item { item_save = 1, item_load, item_log, item_reset, item_quit };

// A story text click wait with numeric variable 1 at marker and no menu up.
std::function<bool(VelmoraLabel&)> storyWait(int marker)
{
    return [marker](VelmoraLabel& e) {
        // Both bits must be set, so the test is against the whole mask. A plain non-zero check
        // would also accept a wait with just one of them.
        const int bits = wait_menu_keys | wait_click;
        // The scripts set variable 1 before they print a page, so the marker alone can match while
        // no wait has begun. The flags show that the story is waiting, and in_system_call rules
        // out an open menu.
        return !e.in_system_call && (e.wait_state_flags & bits) == bits && e.script_h.getVariableData(1).num == marker;
    };
}

// A system call waiting for the player in its second pass.
std::function<bool(VelmoraLabel&)> menuUp(int mode, int caller = -1)
{
    // A negative caller, the default, matches any. yesno_caller matters just for questions, where
    // several menu entries share the one yes/no mode.
    return [mode, caller](VelmoraLabel& e) {
        return e.in_system_call && e.system_menu_mode == mode && (e.wait_state_flags & wait_button) &&
               (caller < 0 || e.yesno_caller == caller);
    };
}

// Save, load, reset and quit all ask through syscall_yesno, so the caller is what tells their
// questions apart. In the steps below button 1 answers yes and button 2 answers no.
std::function<bool(VelmoraLabel&)> question(int caller) { return menuUp(VelmoraLabel::syscall_yesno, caller); }

// Press and release are sent as a pair, so no step leaves the right button held down for the next
// one.
std::vector<SDL_Event> rightClick()
{
    return {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT)};
}

// Pixels of a surface inside a rectangle that match a test.
int countPixels(SDL_Surface* s, const SDL_Rect& r, const std::function<bool(Uint8, Uint8, Uint8, Uint8)>& match)
{
    int n = 0;
    // The rectangle is clipped to the surface on all four sides, so a button partly off screen is
    // counted for its visible part and one wholly outside gives 0 without reading past the pixels.
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, s->h); y++)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, s->w); x++) {
            Uint32 p;
            // Reads four bytes per pixel, so the surface must be a 32-bit one. Rows are stepped by
            // pitch because a row may be longer than w * 4 bytes.
            memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
            Uint8 red, green, blue, alpha;
            // Goes through the surface's own format, so the match functions get true red, green,
            // blue and alpha whatever the channel order in memory.
            SDL_GetRGBA(p, s->format, &red, &green, &blue, &alpha);
            if (match(red, green, blue, alpha)) n++;
        }
    return n;
}

// Opaque pixels of a text button's not-hovered cell in a colour.
int cellPixels(const VelmoraLabel::ButtonElt& b, const rgb_t& c)
{
    const AnimationInfo* a = b.anim[0];
    // A button without an image counts as 0 pixels, which makes the caller's EXPECT_GT fail
    // instead of crashing the test run.
    if (!a || !a->image) return 0;
    // The image can hold several cells, and draw_rect has the size of one. Starting at 0, 0
    // therefore limits the count to the first cell.
    return countPixels(a->image, {0, 0, a->draw_rect.w, a->draw_rect.h}, [c](Uint8 r, Uint8 g, Uint8 bl, Uint8 al) {
        // The colour must match exactly and the pixel must be nearly opaque, so faint edge pixels
        // of the glyphs are left out. The callers ask for more than 20 matches, not for an exact
        // number.
        return al > 200 && r == c.r && g == c.g && bl == c.b;
    });
}

}  // namespace

TEST(SystemMenuEvents, SaveThroughTheMenuAndLoadItBack)
{
    // Each page is a numbered marker, a say line and a text that waits for a click. The say lines
    // leave a trace in the output that shows which parts of the script ran, and how often.
    LiveGame g(std::string(";mode320\n*define\n") + items +
               "game\n*start\n"
               "mov %1,1:say \"page one\"\n^Page one@\n"
               "mov %1,2:say \"page two\"\n^Page two@\n"
               "say \"end\"\nend\n");
    const std::string save1 = g.dir.at("save1.dat");
    // These are filled in by the step conditions while the menu is up, because its buttons can
    // only be inspected then, and are checked after the run.
    int slot_lines = 0, empty_slot_text = 0, saved_slot_text = 0, shown_on_screen = 0;
    const LiveRun r = g.run({
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_save), {}},
        {clickButton(menuUp(VelmoraLabel::syscall_save), 1), {}},
        // No goes back to the list; nothing is written.
        {clickButton(question(VelmoraLabel::syscall_save), 2), {}},
        {clickButton(
             [&](VelmoraLabel& e) {
                 // The list has to come back with no save1.dat on disk. If answering no had
                 // written the file, this condition could never hold and the step count at the end
                 // would fall short.
                 if (!menuUp(VelmoraLabel::syscall_save)(e) || std::filesystem::exists(save1)) return false;
                 slot_lines = int(e.buttons.size());
                 return true;
             },
             1),
         {}},
        {clickButton(question(VelmoraLabel::syscall_save), 1), {}},
        {[&](VelmoraLabel& e) { return storyWait(1)(e) && std::filesystem::exists(save1); }, tap({SDLK_RETURN})},
        // At page two the load menu shows slot 1 in the plain colour and
        // slot 2 empty, in the colour of empty slots.
        {storyWait(2), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_load), {}},
        {clickButton(
             [&](VelmoraLabel& e) {
                 if (!menuUp(VelmoraLabel::syscall_load)(e)) return false;
                 // Slot 1 was saved earlier in this run and slot 2 never was, so one look at the
                 // menu covers both colours.
                 saved_slot_text = cellPixels(e.buttons[1], e.menu_font.off_colour);
                 empty_slot_text = cellPixels(e.buttons[2], e.menu_font.nofile_colour);
                 // Looks at the composed screen rather than the button's own image, so it also
                 // shows that the text was really drawn. It accepts a range of colours where
                 // cellPixels wants an exact one.
                 shown_on_screen = countPixels(e.composite_surface, e.buttons[2].image_rect,
                                               [](Uint8 r, Uint8, Uint8 b, Uint8) { return r > 60 && b > 120; });
                 return true;
             },
             1),
         {}},
        {clickButton(question(VelmoraLabel::syscall_load), 1), {}},
        // The game goes on from the saved page.
        {storyWait(1), tap({SDLK_RETURN})},
        {storyWait(2), tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.steps_done, 13u);
    EXPECT_EQ(slot_lines, 10);  // the title and nine slots
    EXPECT_GT(saved_slot_text, 20);
    EXPECT_GT(empty_slot_text, 20);
    EXPECT_GT(shown_on_screen, 20);
    // "page two" comes twice: once on the way to the load and once after it. "page one" comes
    // once, because the load resumes at the saved click wait, which lies behind that say line.
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"page one\"", "\"page two\"", "\"page two\"",
                                                               "\"end\""}));
}

TEST(SystemMenuEvents, LoadMenuWithoutSavesAndAnEmptyFiller)
{
    // An empty filler text must not stop the menu from being built.
    for (const char* empty : {"-", ""}) {
        // Variable 1 is 1 at the first load menu and 2 at the second. The savegame between them
        // means that the second menu is built with one used slot, number 4.
        LiveGame g(std::string(";mode320\n*define\nlocalestring message_empty, \"") + empty +
                   "\"\ngame\n*start\n"
                   "mov %1,1:systemcall load\nsay \"after load menu\"\n"
                   "savegame 4\nmov %1,2:systemcall load\nsay \"after second menu\"\nend\n");
        int lines = 0;
        std::string slot_line;
        const LiveRun r = g.run({
            // An empty slot does nothing; a right click leaves.
            {clickButton(menuUp(VelmoraLabel::syscall_load), 3), {}},
            {[&](VelmoraLabel& e) {
                 if (!menuUp(VelmoraLabel::syscall_load)(e)) return false;
                 // The step before clicked the empty slot 3. That this one still finds the load
                 // menu, and no question, shows that the click was ignored.
                 lines = int(e.buttons.size());
                 slot_line = e.buttons[1].anim[0]->source_text.c_str();
                 const rgb_t colour = e.buttons[1].anim[0]->cell_colours[0];
                 EXPECT_TRUE(colour.r == e.menu_font.nofile_colour.r && colour.b == e.menu_font.nofile_colour.b);
                 return true;
             },
             rightClick()},
            {[](VelmoraLabel& e) {
                 // The mode alone would also match the first menu while it is still closing, so
                 // the marker is needed to wait for the second one.
                 return menuUp(VelmoraLabel::syscall_load)(e) && e.script_h.getVariableData(1).num == 2;
             },
             rightClick()},
        });
        EXPECT_FALSE(r.timed_out) << "message_empty \"" << empty << "\"";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines, 10);
        // The slot's name, a pen move to the date column, then the marker
        // and 24 fillers.
        EXPECT_EQ(slot_line.rfind("^Slot 1", 0), 0u) << slot_line;
        // Builds the expected end of the line. With "-" as the filler it is "^" followed by 24
        // dashes, 25 characters in all.
        const std::string filler = "^" + [&] {
            std::string f;
            for (int i = 0; i < 24; i++) f += empty;
            return f;
        }();
        EXPECT_EQ(slot_line.substr(slot_line.size() - filler.size()), filler) << slot_line;
        EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"after load menu\"", "\"after second menu\""}));
    }
}

TEST(SystemMenuEvents, BacklogPagesBackAndForth)
{
    // Pages A to C end in a backslash and move into the backlog once clicked. Page D ends in @ and
    // is still the live page when the wheel is first turned.
    LiveGame g(";mode320\n*define\ngame\n*start\n"
               "mov %1,1\n^Page A\\\nmov %1,2\n^Page B\\\nmov %1,3\n^Page C\\\n"
               "mov %1,4\n^Page D@\n"
               "say \"read on\"\nend\n");
    std::vector<std::string> shown;
    // Both start at -1, so a measurement that never ran cannot pass for the 0 that is expected of
    // story_yellow.
    int yellow = -1, story_yellow = -1;
    // Makes a step condition that matches when the backlog shows the wanted text. The text is
    // recorded only on a match, so polling the condition while another page is up adds nothing to
    // shown.
    auto page = [&](const char* want) {
        return [&shown, want](VelmoraLabel& e) {
            if (!menuUp(VelmoraLabel::syscall_lookback)(e)) return false;
            // Copied into a std::string so that the comparison below is by content. Comparing two
            // char pointers would compare addresses.
            const std::string text = e.current_text_pages[0]->contents.c_str();
            if (text != want) return false;
            shown.push_back(text);
            return true;
        };
    };
    // Counted once on the story's own page and once in the backlog. The 0 on the story page shows
    // that the yellow comes from the backlog and not from something always in the window.
    auto yellowPixels = [](VelmoraLabel& e) {
        return countPixels(e.composite_surface, e.text_window_layer.draw_rect,
                           [](Uint8 r, Uint8 g, Uint8 b, Uint8) { return r > 200 && g > 200 && b < 60; });
    };
    const LiveRun r = g.run({
        {storyWait(1), tap({SDLK_RETURN})},
        {storyWait(2), tap({SDLK_RETURN})},
        {storyWait(3), tap({SDLK_RETURN})},
        {[&](VelmoraLabel& e) {
             if (!storyWait(4)(e)) return false;
             story_yellow = yellowPixels(e);
             return true;
         },
         {wheel(1)}},
        {[&](VelmoraLabel& e) {
             // page also appends to shown, so it is called once per check and the pixels are
             // counted only after it has matched.
             if (!page("Page C")(e)) return false;
             yellow = yellowPixels(e);
             return true;
         },
         {wheel(1)}},
        {page("Page B"), {wheel(1)}},
        // At the oldest page the wheel does nothing more.
        {page("Page A"), {wheel(1)}},
        {page("Page A"), {wheel(-1)}},
        {page("Page B"), {wheel(-1)}},
        {page("Page C"), {wheel(-1)}},  // the live page is never shown: this leaves
        {storyWait(4), tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.steps_done, 11u);
    // Page A stands twice because the third turn back, made on the oldest page, leaves it in
    // place. From there the wheel goes forward through B to C.
    EXPECT_EQ(shown, (std::vector<std::string>{"Page C", "Page B", "Page A", "Page A", "Page B", "Page C"}));
    EXPECT_EQ(story_yellow, 0);
    EXPECT_GT(yellow, 20);  // the page is drawn in the backlog colour
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"read on\""}));
}

TEST(SystemMenuEvents, BacklogOfOnePageDoesNotOpen)
{
    // With one page only the live page exists, and it is never shown.
    LiveGame g(";mode320\n*define\nmaxkaisoupage 1\ngame\n*start\nmov %1,1\n^Page A\\\nmov %1,2\n^Only page@\n"
               "say \"read on\"\nend\n");
    // The last two steps wait for the same thing on purpose. Had the wheel opened the backlog,
    // in_system_call would be set, storyWait(2) would not match again and Return would never be
    // sent.
    const LiveRun r = g.run({
        {storyWait(1), tap({SDLK_RETURN})},
        {storyWait(2), {wheel(1)}},
        {storyWait(2), tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"read on\""}));
}

TEST(SystemMenuEvents, WindowEraseAndBack)
{
    // Without menu items a right click hides the window until the next click.
    LiveGame g(";mode320\n*define\ngame\n*start\nmov %1,1\n^Hidden for a while@\nsay \"read on\"\nend\n");
    // -1 is neither of the expected states, so a step that was never reached shows up as a failure
    // below.
    int shown_before = -1, shown_while_erased = -1;
    const LiveRun r = g.run({
        {[&](VelmoraLabel& e) {
             if (!storyWait(1)(e)) return false;
             shown_before = e.text_display_state;
             return true;
         },
         rightClick()},
        {[&](VelmoraLabel& e) {
             if (!menuUp(VelmoraLabel::syscall_windowerase)(e)) return false;
             // Read while the erase mode waits for its click, the only time the window is meant to
             // be hidden.
             shown_while_erased = e.text_display_state;
             return true;
         },
         leftClick()},
        {[](VelmoraLabel& e) { return storyWait(1)(e) && e.text_display_state == 1; }, tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shown_before, 1);
    EXPECT_EQ(shown_while_erased, 0);
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"read on\""}));
}

TEST(SystemMenuEvents, QuitAndResetAskFirst)
{
    // "start" is printed on every pass from the top of the script, so it counts the restarts.
    // "never" stands behind a click wait that no step ends.
    LiveGame g(std::string(";mode320\n*define\n") + items +
               "game\n*start\nsay \"start\"\nmov %1,1\n^Story@\nsay \"never\"\nend\n");
    const LiveRun r = g.run({
        // No to a reset and to quitting goes back to the story.
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_reset), {}},
        {clickButton(question(VelmoraLabel::syscall_reset), 2), {}},
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_quit), {}},
        {clickButton(question(VelmoraLabel::syscall_end), 2), {}},
        // A right click closes the menu and the story waits as before.
        {storyWait(1), rightClick()},
        {menuUp(VelmoraLabel::syscall_rmenu), rightClick()},
        // Yes to the reset starts the story again.
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_reset), {}},
        {clickButton(question(VelmoraLabel::syscall_reset), 1), {}},
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_quit), {}},
        {clickButton(question(VelmoraLabel::syscall_end), 1), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.steps_done, 14u);
    // One "start" is from launch and one from the confirmed reset. A reset carried out in spite of
    // the no would add a third.
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"start\"", "\"start\""}));
}

TEST(SystemMenuEvents, MenuDuringAChoiceGivesTheChoiceBack)
{
    LiveGame g(std::string(";mode320\n*define\n") + items +
               "menuselectvoice \"\", \"cancel.wav\", \"\", \"\", \"\", \"\", \"\"\n"
               "game\n*start\nmov %1,1\nselnum %2, \"^One\", \"^Two\"\nsay \"chose\", %2\nend\n");
    SDL_Point on_two = {0, 0};
    size_t choice_lines = 0;
    const auto choice = [](VelmoraLabel& e) {
        // A choice and a menu both wait for a button, so in_system_call has to be checked to tell
        // them apart. The count of two means that both answers are in place.
        return !e.in_system_call && (e.wait_state_flags & wait_button) && e.buttons.size() == 2;
    };
    const LiveRun r = g.run({
        {[&](VelmoraLabel& e) {
             if (!choice(e)) return false;
             on_two = e.buttonCentre(e.buttons[2]);
             return true;
         },
         {}},
        {choice, join({{motion(on_two.x, on_two.y)}, rightClick()})},
        {menuUp(VelmoraLabel::syscall_rmenu), rightClick()},
        {[&](VelmoraLabel& e) {
             // Matches only after the menu has gone and two buttons are there again, so the click
             // in the next step goes to the choice and not to a menu line.
             if (!choice(e)) return false;
             choice_lines = e.buttons.size();
             return true;
         },
         {}},
        {clickButton(choice, 2), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(choice_lines, 2u);
    // The test writes no file of that name, so the evidence is its name in the error output and
    // not a sound played.
    EXPECT_NE(r.err.find("cancel.wav"), std::string::npos) << "the cancel voice was asked for: " << r.err;
    // selnum counts from 0, so clicking button 2 stores 1.
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"chose\", \"1\""}));
}

TEST(SystemMenuEvents, SystemcallRunsModesAndRefusesUnknownNames)
{
    // isskip tells the modes apart by number: 1 after skip and 2 after automode. The say behind
    // the unknown name shows that the script carries on after it.
    LiveGame g(";mode320\n*define\ngame\n*start\n"
               "systemcall skip\nisskip %0:say \"skip\", %0\n"
               "systemcall automode\nisskip %0:say \"auto\", %0\n"
               "systemcall nosuch\nsay \"after\"\nend\n");
    // The script has no text or click waits, so it runs to its end without any input steps.
    const LiveRun r = g.run({});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("systemcall_automode: change to automode\n"), std::string::npos) << r.out;
    // The refusal goes to the normal output, and the exit status stays 0.
    EXPECT_NE(r.out.find("Unsupported system call nosuch\n"), std::string::npos) << r.out;
    EXPECT_EQ(LiveGame::said(r.out),
              (std::vector<std::string>{"\"skip\", \"1\"", "\"auto\", \"2\"", "\"after\""}));
}

// Auto mode chosen at a click wait ends that wait by itself.
TEST(SystemMenuEvents, AutoModeFromTheMenuGoesOnWithoutAClick)
{
    LiveGame g(";mode320\n*define\nrmenu \"^Auto\", automode\nautomode_time 50\ngame\n*start\n"
               "mov %1,1:^Page one@\nsay \"after\"\nend\n");
    // No click or key follows the menu choice. "after" can only be reached if auto mode ends the
    // wait, otherwise the run would sit at page one.
    const LiveRun r = g.run({
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), 1), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("systemcall_automode: change to automode\n"), std::string::npos) << r.out;
    EXPECT_EQ(LiveGame::said(r.out), std::vector<std::string>{"\"after\""});
}

TEST(DemoGame, TheMenuSavesLoadsAndShowsTheBacklog)
{
    LiveGame g(demoFile("0.u"));
    // Has to come before g.run, since the demo needs its files in the game directory when it
    // starts.
    copyDemoFiles(g.dir);
    const auto textWait = [](int click_state) {
        return [click_state](VelmoraLabel& e) {
            // Of the three bits only wait_click may be set. A wait that also has wait_timer or
            // wait_text, for example, does not match, so input is held back until the plain click
            // wait.
            return !e.in_system_call && (e.wait_state_flags & (wait_click | wait_timer | wait_text)) == wait_click &&
                   e.clickstr_state == click_state;
        };
    };
    const auto choice = [](VelmoraLabel& e) { return !e.in_system_call && (e.wait_state_flags & wait_button); };
    std::string backlog;
    bool saved = false;
    const LiveRun r = g.run({
        {textWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), 1), {}},
        {clickButton(menuUp(VelmoraLabel::syscall_save), 1), {}},
        {clickButton(question(VelmoraLabel::syscall_save), 1), {}},
        {[&](VelmoraLabel& e) {
             if (!textWait(1)(e)) return false;
             // The step returns true whether or not the slot is valid. A missing save is then
             // reported by the check on saved and does not stall the steps here.
             ScriptParser::SaveFileInfo info;
             e.searchSaveFile(info, 1);
             saved = info.valid;
             return true;
         },
         tap({SDLK_RETURN})},
        {textWait(2), tap({SDLK_RETURN})},
        {choice, {wheel(1)}},
        {[&](VelmoraLabel& e) {
             if (!menuUp(VelmoraLabel::syscall_lookback)(e)) return false;
             // Copied while the backlog is open, because the wheel event of this same step closes
             // it again.
             backlog = e.current_text_pages[0]->contents.c_str();
             return true;
         },
         {wheel(-1)}},
        {choice, rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), 2), {}},
        {clickButton(menuUp(VelmoraLabel::syscall_load), 1), {}},
        {clickButton(question(VelmoraLabel::syscall_load), 1), {}},
        // Back on the first page of the story.
        {textWait(1), tap({SDLK_RETURN})},
        {textWait(2), tap({SDLK_RETURN})},
        {clickButton(choice, 2), {}},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.steps_done, 15u);
    EXPECT_TRUE(saved);
    EXPECT_EQ(backlog.rfind("Welcome to the Velmora demo.", 0), 0u) << backlog;
    const std::vector<std::string> said = LiveGame::said(r.out);
    // An ASSERT and not an EXPECT, because the index size() - 2 below would wrap round with fewer
    // than two entries. Only the last two lines are compared, so what the demo says earlier does
    // not matter.
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2], "\"chosen\", \"1\"");
    EXPECT_EQ(said.back(), "\"the end\"");
}

TEST(SystemMenuEvents, FailedLoadReturnsToTheLoadMenu)
{
    LiveGame g(std::string(";mode320\n*define\n") + items + "game\n*start\nmov %1,1\n^Story@\nsay \"read on\"\nend\n");
    // Written before the run starts, so slot 1 counts as used and the load question is asked. The
    // bad content is noticed only after the answer is yes.
    g.dir.write("save1.dat", "not a saved game");
    const LiveRun r = g.run({
        {storyWait(1), rightClick()},
        {clickButton(menuUp(VelmoraLabel::syscall_rmenu), item_load), {}},
        {clickButton(menuUp(VelmoraLabel::syscall_load), 1), {}},
        {clickButton(question(VelmoraLabel::syscall_load), 1), {}},
        {menuUp(VelmoraLabel::syscall_load), rightClick()},
        {storyWait(1), tap({SDLK_RETURN})},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    // All six steps must be done: after the failure the load menu is up again, a right click
    // leaves it, and the story still waits at the page it was on.
    EXPECT_EQ(r.steps_done, 6u);
    EXPECT_NE(r.err.find("Old Wendmark save files are not supported."), std::string::npos) << r.err;
    EXPECT_EQ(LiveGame::said(r.out), (std::vector<std::string>{"\"read on\""}));
}
