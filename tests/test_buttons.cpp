// Buttons and choices on an engine with screen surfaces and no window: the
// button map, control strings, the hover check, the composition of buttons
// and the reading of choice lists.
#include <gtest/gtest.h>

#include <string>

#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "sound_test_support.h"

namespace {

// Time stands still for the engine, so the results do not depend on how fast the test runs.
Uint64 still_clock() { return 0; }

// Sprites 1 to 5 and 9: two cells, red then green, each 20 x 20 on the
// screen; sprite n stands at (40 n, 20) and starts hidden.
const char* const two_cell_sprites =
    "lsph 1, \":c/2,0,3;>20,10,#ff0000#00ff00\", 20, 10\n"
    "lsph 2, \":c/2,0,3;>20,10,#ff0000#00ff00\", 40, 10\n"
    "lsph 3, \":c/2,0,3;>20,10,#ff0000#00ff00\", 60, 10\n"
    "lsph 4, \":c/2,0,3;>20,10,#ff0000#00ff00\", 80, 10\n"
    "lsph 5, \":c/2,0,3;>20,10,#ff0000#00ff00\", 100, 10\n"
    "lsph 9, \":c/2,0,3;>20,10,#ff0000#00ff00\", 180, 10\n"
    "lsp 7, \":c;>10,10,#0000ff\", 0, 100\n";  // one cell

// Runs a script up to its closing click and leaves the engine there, so that a test can look at
// the buttons and sprites the script made and then call engine methods directly.
class ButtonEngine : public EngineFixture {
public:
    // The text in define goes before game and the text in start after *start. The script already
    // runs in the constructor's body, so files it needs must come through the files callback, not
    // be written afterwards.
    explicit ButtonEngine(const std::string& start, const std::string& define = "", int parts = 0,
                          const std::function<void(TempDir&)>& files = nullptr)
        : EngineFixture(";mode320\n*define\n" + define + "game\n*start\n" + start + "\nclick\nend\n",
                        engine_face | engine_screen | parts, still_clock, files)
    {
        status = run("define");
    }
    // Looks the number up with find, because operator[] would insert a blank button for a missing
    // number and so change the map under test. The pointer is valid only until that button is
    // erased.
    VelmoraLabel::ButtonElt* button(int no)
    {
        const auto it = e->buttons.find(no);
        return it == e->buttons.end() ? nullptr : &it->second;
    }
    // There is no range check here, so the number must lie within the sprite table.
    AnimationInfo& sprite(int no) { return e->sprites[no]; }
    // The result of run. DefinitionsFillTheMap expects -1000 for a script left at its click; a
    // fatal error gives -1, as in BrokenListsAreFatal.
    int status = -1000;
};

}  // namespace

TEST(ButtonControls, ControlStringsHideShowMoveAndPlay)
{
    // Each row names a control string, the one sprite to look at, and that sprite's expected state
    // in screen pixels. M takes screen pixels directly: "M5,10" puts sprite 5 at x 10, while its
    // lsph position of 100 became 200. Hiding leaves the cell as it was, so sprite 5 still has
    // cell 1 after "C0-2000000000".
    const struct {
        const char* ctl;
        int sprite, visible, cell, x, y;
    } cases[] = {
        // hide a range (sprite 1 shown first by the set-up string "P1P2P3P5,1")
        {"C1-3P5,1S2,(se.wav)", 1, 0, 0, 40, 20},
        {"C1-3P5,1S2,(se.wav)", 3, 0, 0, 120, 20},
        {"C1-3P5,1S2,(se.wav)", 5, 1, 1, 200, 20},
        {"C3-1", 3, 1, 0, 120, 20},  // first above last: nothing
        {"C3-1", 1, 1, 0, 40, 20},
        {"C", 1, 1, 0, 40, 20},  // "C" alone hides sprite 0
        {"c2", 2, 0, 0, 80, 20},  // lower case
        {"p4,1", 4, 1, 1, 160, 20},
        {"P4", 4, 1, 0, 160, 20},
        {"M5,10", 5, 1, 1, 10, 20},  // x only
        {"M5,10,30", 5, 1, 1, 10, 30},
        {"M5", 5, 1, 1, 200, 20},  // without the comma nothing moves
        {"xyz!!P4,1", 4, 1, 1, 160, 20},  // junk is passed over
        // numbers past the table reach no sprite and take no time
        {"C0-2000000000", 5, 0, 1, 200, 20},
        {"P99999999999M99999,1,1C1000-5", 1, 1, 0, 40, 20},
    };
    // A fresh engine for each row, since control strings change the sprites for good.
    for (const auto& c : cases) {
        ButtonEngine b(two_cell_sprites);
        ASSERT_TRUE(b.loaded);
        // Shows sprites 1 to 3 with cell 0 and sprite 5 with cell 1, and leaves 4 hidden. The
        // sprites are loaded hidden, so without this a row about hiding would pass even if C did
        // nothing.
        b.e->decodeExbtnControl("P1P2P3P5,1", nullptr, nullptr);
        b.e->decodeExbtnControl(c.ctl, nullptr, nullptr);
        const AnimationInfo& sp = b.sprite(c.sprite);
        EXPECT_EQ(sp.visible_flag, c.visible != 0) << c.ctl;
        EXPECT_EQ(sp.cell_index, c.cell) << c.ctl;
        EXPECT_EQ(sp.draw_rect.x, c.x) << c.ctl;
        EXPECT_EQ(sp.draw_rect.y, c.y) << c.ctl;
    }
}

TEST(ButtonControls, SoundChannelIsCappedAndLongNamesAreSafe)
{
    ButtonEngine b("", "", engine_audio, [](TempDir& d) { d.write("a.wav", waveFile(0.2)); });
    b.e->decodeExbtnControl("C1-3P5,1S2,(a.wav)", nullptr, nullptr);
    // S stands last in the string, after a hide and a show, so this also proves that the parts
    // before it were consumed correctly.
    EXPECT_NE(b.e->channel_chunks[2], nullptr);
    b.e->decodeExbtnControl("S60,(a.wav)", nullptr, nullptr);
    // Channel 60 is past the end and is brought down to 49.
    EXPECT_NE(b.e->channel_chunks[49], nullptr);
    // The first two strings must play nothing, which channel 1 shows by staying empty. The third
    // lacks both the number and the closing bracket and still plays.
    for (const char* missing : {"S1(a.wav)", "S1,a.wav", "S,(a.wav"}) {
        b.e->decodeExbtnControl(missing, nullptr, nullptr);  // no comma, no "(", or no ")"
    }
    EXPECT_EQ(b.e->channel_chunks[1], nullptr);
    EXPECT_NE(b.e->channel_chunks[0], nullptr);  // "S,(a.wav": channel 0, name to the end
    // A name of 5000 characters must get as far as the file lookup, whose failure is then reported
    // as for a short name.
    const Outcome o = run([&] { b.e->decodeExbtnControl("S3,(" + CBString(std::string(5000, 'n').c_str()) + ")", nullptr, nullptr); });
    EXPECT_NE(o.err.find(" not found"), std::string::npos);
}

TEST(Buttons, DefinitionsFillTheMap)
{
    // In the first btn the source starts at (80, 90) in a 100 x 100 picture, which leaves 100 - 80
    // = 20 columns and 100 - 90 = 10 rows. In the range from sprite 998 the numbers start at
    // 2147483646, so a third sprite would already pass the largest int.
    ButtonEngine b(std::string(two_cell_sprites) +
                   "btndef \":c;>50,50,#ffffff\"\n"
                   "btn 1, 10, 20, 30, 40, 80, 90\n"       // cut to the 100 x 100 picture: 20 x 10
                   "btn 2, 300, 300, 16, 16, 0, 0\n"
                   "btn 2, 310, 310, 8, 8, 0, 0\n"          // replaces button 2 whole
                   "spbtn 1, 3, 100\n"                      // 100..102 for sprites 1..3
                   "spbtn 7, 7, 200\n"                      // one cell is enough for spbtn
                   "cellcheckspbtn 7, 7, 300\n"             // but not for cellcheckspbtn
                   "spbtn 998, 1000000, 2147483646\n"       // clamped sprites; numbers never overflow
                   "exbtn 9, 50, \"P4\"\n"
                   "cellcheckexbtn 7, 51, \"P4\"\n"
                   "exbtn 5000, 52, \"P4\"\n");
    // Checked first, because after a failed script the lookups below would only give misleading
    // errors.
    ASSERT_EQ(b.status, -1000) << b.err;
    ASSERT_NE(b.button(1), nullptr);
    // The area that reacts to the pointer keeps the size the script asked for; only the picture is
    // cut.
    EXPECT_EQ(b.button(1)->select_rect.w, 30);
    EXPECT_EQ(b.button(1)->image_rect.w, 20);
    EXPECT_EQ(b.button(1)->image_rect.h, 10);
    ASSERT_NE(b.button(1)->anim[0], nullptr);
    EXPECT_EQ(b.button(1)->anim[0]->draw_rect.w, 20);
    ASSERT_NE(b.button(2), nullptr);
    EXPECT_EQ(b.button(2)->select_rect.x, 310);
    EXPECT_EQ(b.button(2)->anim[0]->draw_rect.w, 8);
    for (int no : {100, 101, 102}) {
        ASSERT_NE(b.button(no), nullptr) << no;
        EXPECT_EQ(b.button(no)->type, VelmoraLabel::button_sprite);
        // Numbers are given out in sprite order from 100, so button 101 belongs to sprite 2.
        EXPECT_EQ(b.button(no)->sprite_no, no - 99);
        EXPECT_TRUE(b.sprite(no - 99).visible_flag);  // made visible
    }
    // The area comes from the sprite's place on the screen: 40 in the script, 80 here.
    EXPECT_EQ(b.button(101)->select_rect.x, 80);
    EXPECT_NE(b.button(200), nullptr);
    EXPECT_EQ(b.button(300), nullptr);
    EXPECT_EQ(b.e->buttons.count(2147483646), 0u);  // sprite 998 has no cells
    ASSERT_NE(b.button(50), nullptr);
    EXPECT_EQ(b.button(50)->exbtn_ctl, "P4");
    EXPECT_EQ(b.button(51), nullptr);
    EXPECT_EQ(b.button(52), nullptr);

    // Clearing a sprite takes its buttons; btndef clear takes them all.
    b.e->buttonsRemoveSprite(2);
    // Only the button of sprite 2 goes; its neighbour 100, on sprite 1, stays.
    EXPECT_EQ(b.button(101), nullptr);
    EXPECT_NE(b.button(100), nullptr);
    // Set by hand so that the check below can tell that deleteButtons resets the default control
    // along with the map.
    b.e->exbtn_default_ctl = "P1";
    b.e->deleteButtons();
    EXPECT_TRUE(b.e->buttons.empty());
    EXPECT_EQ(b.e->exbtn_default_ctl, "");
}

TEST(Buttons, CspRemovesTheButtonsOfItsSprites)
{
    // Numbering from 1 makes each button's number equal its sprite's number, so csp 2, 3 must take
    // buttons 2 and 3 and leave 1 and 4.
    ButtonEngine b(std::string(two_cell_sprites) + "spbtn 1, 5, 1\nexbtn 9, 9, \"\"\ncsp 2, 3\n");
    EXPECT_NE(b.button(1), nullptr);
    EXPECT_EQ(b.button(2), nullptr);
    EXPECT_EQ(b.button(3), nullptr);
    EXPECT_NE(b.button(4), nullptr);
    ButtonEngine all(std::string(two_cell_sprites) + "spbtn 1, 5, 1\nexbtn 9, 9, \"\"\nbtn 20, 0, 0, 5, 5, 0, 0\ncsp -1\n");
    // Six sprite buttons existed, five from spbtn and one from exbtn. Button 20 has a picture of
    // its own and no sprite, so clearing the sprites does not touch it.
    ASSERT_EQ(all.e->buttons.size(), 1u);  // the picture button stays
    EXPECT_NE(all.button(20), nullptr);
}

TEST(Buttons, MissingButtonPictureIsReported)
{
    // A btndef that fails still does its other work: the time-out of 500 set before it is back to
    // 0, and the btn after it still makes a button.
    ButtonEngine b("btntime 500\nbtndef \"nothere.png\"\nbtn 1, 0, 0, 10, 10, 0, 0\n");
    EXPECT_NE(b.err.find("Could not create button: nothere.png not found\n"), std::string::npos) << b.err;
    EXPECT_EQ(b.e->btntime_ms, 0);
    ASSERT_NE(b.button(1), nullptr);
    EXPECT_NE(b.button(1)->anim[0], nullptr);  // a blank layer
}

TEST(Buttons, HoverSwitchesImagesAndRunsControls)
{
    // The picture is two 100 x 100 blocks side by side, white and then blue. Button 3 takes its
    // image from x 0 and is white, button 7 from x 100 and is blue, so a single pixel tells which
    // of them is drawn.
    ButtonEngine b(std::string(two_cell_sprites) +
                   "btndef \":c;>100,100,#ffffff#0000ff\"\n"
                   "btn 3, 300, 300, 40, 40, 0, 0\n"
                   "btn 7, 320, 320, 40, 40, 100, 0\n"  // over 3 where they overlap
                   "exbtn 5, 10, \"P4,1\"\n"
                   "exbtn_d \"C4\"\n");
    VelmoraLabel& e = *b.e;
    // The script has stopped at a plain click, so the button wait is set by hand for the direct
    // calls to mouseOverCheck.
    e.wait_state_flags = wait_button;
    // This point lies in both areas, 300..340 of button 3 and 320..360 of button 7.
    e.mouseOverCheck(330, 330);
    EXPECT_EQ(e.hover_button, 7);
    EXPECT_EQ(e.focused_button, 7);
    EXPECT_EQ(b.button(7)->show_flag, 1);
    // Drawn over everything at once: the blue part of the picture.
    EXPECT_EQ(rgbAt(e.composite_surface, 330, 330), 0x0000ffu);

    // Only button 3 covers this point, so the hover has to change and button 7 has to be taken
    // off.
    e.mouseOverCheck(305, 305);
    EXPECT_EQ(e.hover_button, 3);
    EXPECT_EQ(b.button(7)->show_flag, 0);
    EXPECT_EQ(rgbAt(e.composite_surface, 305, 305), 0xffffffu);
    // Button 3 ends at 340 and cannot have painted over this point, so the blue can only be gone
    // because the area of button 7 was redrawn without it.
    EXPECT_NE(rgbAt(e.composite_surface, 350, 350), 0x0000ffu);  // button 7 is gone from the screen

    // Within the same button nothing is drawn again.
    pixelAt(e.composite_surface, 306, 306) = 0xff123456;
    e.mouseOverCheck(306, 306);
    // A redraw of button 3 would have turned the planted colour white.
    EXPECT_EQ(pixelAt(e.composite_surface, 306, 306), 0xff123456u);

    // An extended button shows its sprite's second cell and runs its control;
    // leaving it runs the default control.
    e.mouseOverCheck(205, 25);
    // Sprite 5 covers 200..220 by 20..40 on the screen, and exbtn tied button 10 to it.
    EXPECT_EQ(e.hover_button, 10);
    EXPECT_EQ(b.sprite(5).cell_index, 1);
    EXPECT_TRUE(b.sprite(4).visible_flag);
    EXPECT_EQ(b.sprite(4).cell_index, 1);
    // No button covers this point. Leaving button 10 must put sprite 5 back to its first cell and
    // run "C4", which hides the sprite that "P4,1" had shown.
    e.mouseOverCheck(0, 470);
    EXPECT_EQ(e.hover_button, 0);
    EXPECT_EQ(b.sprite(5).cell_index, 0);
    EXPECT_FALSE(b.sprite(4).visible_flag);
    EXPECT_EQ(b.button(3)->show_flag, 0);
}

TEST(Buttons, CompositionDrawsButtonsOverTheCursor)
{
    // Cursor and button are built by hand, with no script commands. The red cursor covers 10..29
    // in both directions and the green button 15..24, so (12, 12) shows the cursor alone and (20,
    // 20) whichever is drawn last.
    ButtonEngine b("");
    VelmoraLabel& e = *b.e;
    AnimationInfo& cursor = e.cursor_layers[0];
    cursor.transparency_mode = AnimationInfo::opaque;
    cursor.cell_count = 1;
    cursor.allocImage(20, 20);
    cursor.fill(255, 0, 0, 255);
    cursor.draw_rect.x = cursor.draw_rect.y = 10;
    e.clickstr_state = 1;
    e.textgosub_target = "";
    VelmoraLabel::ButtonElt& btn = e.newButton(1, VelmoraLabel::button_image);
    btn.anim[0] = new AnimationInfo;
    btn.anim[0]->transparency_mode = AnimationInfo::opaque;
    btn.anim[0]->cell_count = 1;
    btn.anim[0]->allocImage(10, 10);
    btn.anim[0]->fill(0, 255, 0, 255);
    btn.anim[0]->draw_rect.x = btn.anim[0]->draw_rect.y = 15;
    btn.show_flag = 1;
    e.refreshSurface(e.composite_surface, nullptr, VelmoraLabel::refresh_normal | VelmoraLabel::refresh_cursor);
    EXPECT_EQ(rgbAt(e.composite_surface, 12, 12), 0xff0000u);
    EXPECT_EQ(rgbAt(e.composite_surface, 20, 20), 0x00ff00u);
    // With the flag off the same refresh must bring the cursor back at (20, 20), so the button is
    // drawn only while it is shown and leaves no trace.
    btn.show_flag = 0;
    e.refreshSurface(e.composite_surface, nullptr, VelmoraLabel::refresh_normal | VelmoraLabel::refresh_cursor);
    EXPECT_EQ(rgbAt(e.composite_surface, 20, 20), 0xff0000u);
}

TEST(Choices, ListsRunOverLines)
{
    // A comma at the end of one line or at the start of the next carries the list on, past blank
    // lines too. Without a comma the list ends, and the reading position stays on the line break
    // or colon instead of moving past it, which is what next checks.
    const struct {
        const char* script;
        std::vector<std::string> texts, labels;
        const char* next;  // what the script goes on with
    } cases[] = {
        {"select \"a\", *x, \"b\", *y\n", {"a", "b"}, {"x", "y"}, "\n"},
        {"select \"a\", *x,\n  \"b\", *y,\n\t\"c\", *z\nsay 1\n", {"a", "b", "c"}, {"x", "y", "z"}, "\nsay 1"},
        {"select \"a\", *x\n   , \"b\", *y\nsay 1\n", {"a", "b"}, {"x", "y"}, "\nsay 1"},
        {"select \"a\", *x,\n\n   \n\"b\", *y\n\nsay 1\n", {"a", "b"}, {"x", "y"}, "\n\nsay 1"},
        {"select \"a\", *x : say 1\n", {"a"}, {"x"}, ": say 1"},
        {"select \"a\", *x\nsay 1\n", {"a"}, {"x"}, "\nsay 1"},
        {"selnum %0, \"a\", \"b\",\n \"c\"\nsay 1\n", {"a", "b", "c"}, {"", "", ""}, "\nsay 1"},
    };
    for (const auto& c : cases) {
        const std::string script = c.script;
        // The command word is the text up to the first space, "select" or "selnum".
        const std::string word = script.substr(0, script.find(' '));
        EngineFixture f(";mode320\n*define\ngame\n*start\n" + script, engine_face | engine_screen, still_clock);
        VelmoraLabel& g = *f.e;
        // The steps of the command are done by hand in the order the script is read: go to the
        // label, take the command word, take the variable for selnum, then read the list. Skipping
        // one would leave readSelectLinks at the wrong place in the text.
        const Outcome o = run([&] {
            g.setCurrentLabel("start");
            g.readToken();
            if (word == "selnum") g.script_h.readIntExpr();
            g.readSelectLinks(word.c_str(), word == "selnum");
        });
        ASSERT_FALSE(o.exited) << c.script << o.err;
        // Must hold before the loop, which indexes select_links by the number of expected texts.
        ASSERT_EQ(g.select_links.size(), c.texts.size()) << c.script;
        for (size_t i = 0; i < c.texts.size(); i++) {
            EXPECT_EQ(std::string(g.select_links[i].text), c.texts[i]) << c.script;
            EXPECT_EQ(std::string(g.select_links[i].label), c.labels[i]) << c.script;
        }
        // Compares only as many characters as next has, since the rest of the script follows in
        // the same buffer.
        EXPECT_EQ(std::string(g.select_end_pos, strlen(c.next)), c.next) << c.script;
    }
}

TEST(Choices, BrokenListsAreFatal)
{
    const struct {
        const char* script;
        const char* err;
    } cases[] = {
        {"say 0\nselect \"a\" *x\n", "Error at line 6: select: comma is needed here.\n(*start line 2)\n"},
        {"selgosub \"a\", *x, \"b\"\n", "Error at line 5: selgosub: comma is needed here.\n(*start line 1)\n"},
        {"select \"a\", *x,\n  , \"b\", *y\n", "select: double comma.\n"},
        {"cselgoto 0\n", "Error at line 5: cselgoto: no select link\n"},
        {"getcselstr $1, -1\n", "getcselstr: no select link\n"},
    };
    for (const auto& c : cases) {
        // The labels *x and *y are added so that the lists point to labels that exist and the
        // error can only come from the list itself.
        EngineFixture f(";mode320\n*define\ngame\n*start\n" + std::string(c.script) + "*x\n*y\nend\n",
                        engine_face | engine_screen, still_clock);
        // Here -1 is the result of a script stopped by a fatal error.
        EXPECT_EQ(f.run("start"), -1) << c.script;
        EXPECT_NE(f.err.find(c.err), std::string::npos) << c.script << f.err;
    }
}
