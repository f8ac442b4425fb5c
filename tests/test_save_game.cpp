// Saved games on an engine without a window: what a save holds and a load
// brings back, which snapshot a save writes, the slot files and their
// descriptions, and saves that survive a full disk and a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "SaveFile.h"
#include "VelmoraLabel.h"
#include "engine_fixture.h"
#include "sound_test_support.h"

namespace {

// *start waits, so that each test runs the labels it wants.
const char* const game_script =
    ";mode320\n"
    "*define\n"
    "localestring message_space, \"_\"\n"
    "globalon\n"
    "dim ?5[2]\n"
    "game\n"
    "*start\n"
    "click\n"
    "*setup\n"
    "mov %1, 42: mov $2, \"hello\": mov ?5[1], 7: mov %300, 9\n"
    "lsp 3, \":c;>20,20,#ff0000\", 10, 12, 128\n"
    "lsp2 4, \":c;>10,10,#00ff00\", 30, 40, 150, 50, 45, 200\n"
    "bar 5, 30, 100, 200, 300, 20, 60, \"#c08040\"\n"
    "prnum 9, 7, 50, 60, 16, 24, \"#030201\"\n"
    "bar 6, 0, 1, 1, 10, 10, 10, \"#ffffff\": prnum 8, 0, 1, 1, 10, 10, \"#ffffff\"\n"
    "bg \"#203040\", 0\n"
    "btndef \":c;>16,8,#0000ff\"\n"
    "nega 1\n"
    "for %3 = 1 to 3\n"
    "gosub *sub\n"
    "next\n"
    "end\n"
    "*sub\n"
    "if %3 == 2 savegame 1\n"
    "return\n"
    "*mess\n"
    "csp -1: barclear: prnumclear: bg \"#ffffff\", 0: nega 0\n"
    "btndef \":c;>4,4,#ffffff\": btn 1, 0, 0, 4, 4, 0, 0\n"
    "mov %1, 0: mov $2, \"\": mov ?5[1], 0: mov %300, 1: mov %3, 77\n"
    "end\n";

// Runs *define once before the test body, so that its settings hold when a test runs another
// label. The sav folder is made here because a save also puts a copy there and prints a message
// when it cannot.
struct Game : EngineFixture {
    Game() : EngineFixture(game_script, engine_screen | engine_face)
    {
        run("define");
        std::filesystem::create_directory(dir.at("sav"));
    }
    std::string slot(int n) const { return dir.at("save" + std::to_string(n) + ".dat"); }
    // The variable n as the slot's file holds it.
    int savedNum(int slot_no, int n)
    {
        // Decodes the file on its own without loading it, so the engine's state stays as it was
        // and a test can go on saving. A number past the saved variables gives -12345, a value no
        // test sets, so a file with too few variables fails the comparison instead of reading out
        // of range.
        const std::string bytes = fileBytes(slot(slot_no));
        SavedGame g;
        CBString problem;
        EXPECT_EQ(decodeSaveFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), e->saveScript(),
                                 g, problem),
                  save_decoded)
            << problem.c_str();
        return size_t(n) < g.variables.size() ? g.variables[size_t(n)].num : -12345;
    }
    int load(int slot_no)
    {
        int r = 0;
        const Outcome o = ::run([&] { r = e->loadSaveFile(slot_no); });
        err = o.err;
        return r;
    }
};

}  // namespace

// Loads two saves over a changed engine: slot 2, made after *setup ended, and slot 1, made by the
// script itself in the middle of a loop. *mess runs before the first load, so that a part the load
// left out would show the value from *mess instead of passing by chance.
TEST(SaveGame, ALoadBringsBackWhatTheSaveHeld)
{
    Game f;
    // The loop in *setup calls *sub with %3 at 1, 2 and 3, and *sub saves to slot 1 at 2. When the
    // loop ends, %3 has stepped on to 4, the value slot 2 will hold.
    f.run("setup");
    ASSERT_TRUE(std::filesystem::exists(f.slot(1))) << f.err;
    // Backlog pages: two old ones before the current one of ring 0.
    ScriptParser::TextBuffer* ring = f.e->start_text_pages[0];
    ring->contents = "old page";
    ring->next->contents = "newer ~~ page";
    f.e->current_text_pages[0] = ring->next->next;
    // With the flag set, this save takes a new snapshot. Otherwise it could write an earlier one,
    // without the pages just filled in.
    f.e->save_point_fresh = true;
    ASSERT_EQ(f.e->saveSaveFile(2, ""), 0);

    f.run("mess");
    ASSERT_EQ(f.num(1), 0);
    ASSERT_EQ(f.load(2), 0) << f.err;

    EXPECT_EQ(f.num(1), 42);
    EXPECT_EQ(f.str(2), "hello");
    EXPECT_EQ(f.num(3), 4);
    EXPECT_EQ(f.num(300), 1);  // a global variable is not the save's
    EXPECT_EQ(f.e->script_h.array_variables[5].data[1], 7);
    const AnimationInfo& sp = f.e->sprites[3];
    EXPECT_TRUE(sp.image && sp.showing);
    // The script asked for 10, 12; under mode320 positions are doubled, giving 20, 24.
    EXPECT_EQ(sp.draw_rect.x, 20);
    EXPECT_EQ(sp.draw_rect.y, 24);
    EXPECT_EQ(sp.opacity, 128);
    const AnimationInfo& sp2 = f.e->sprites2[4];
    EXPECT_TRUE(sp2.image && sp2.use_transform);
    EXPECT_EQ(sp2.scale_x_percent, 150);
    EXPECT_EQ(sp2.rotation_degrees, 45);
    EXPECT_EQ(sp2.opacity, 200);
    ASSERT_TRUE(f.e->bar_layers[5]);
    // Half of the width 300, since the value 30 is half of the maximum 60.
    EXPECT_EQ(f.e->bar_layers[5]->draw_rect.w, 150);
    ASSERT_TRUE(f.e->prnum_layers[9]);
    EXPECT_EQ(std::string(f.e->prnum_layers[9]->source_text), "__7");  // padded as prnum pads
    EXPECT_FALSE(f.e->bar_layers[6]) << "a bar at 0 is not made again";
    EXPECT_FALSE(f.e->prnum_layers[8]) << "a number showing 0 is not made again";
    EXPECT_EQ(std::string(f.e->bg_layer.source_text), "#203040");
    ASSERT_TRUE(f.e->button_image_layer.image);
    EXPECT_EQ(f.e->button_image_layer.image->w, 32) << "the button picture of the save, held at twice its size";
    EXPECT_EQ(f.e->negative_mode, 1);
    EXPECT_EQ(std::string(f.e->cur_label.name), "setup");
    // The pages come back before a fresh current page.
    EXPECT_EQ(std::string(f.e->start_text_pages[0]->contents), "old page");
    EXPECT_EQ(std::string(f.e->start_text_pages[0]->next->contents), "newer ~~ page");
    EXPECT_EQ(f.e->current_text_pages[0], f.e->start_text_pages[0]->next->next);
    EXPECT_EQ(f.e->live_text_pages[0], f.e->current_text_pages[0]);

    // The save of slot 1 was made inside the loop's subroutine.
    ASSERT_EQ(f.load(1), 0) << f.err;
    EXPECT_EQ(f.num(3), 2);
    // The position is the line of the save command in *sub.
    EXPECT_EQ(std::string(f.e->cur_label.name), "sub");
    EXPECT_EQ(f.e->cur_line, 1);
    // Outermost first: the for loop of *setup, then the gosub made inside it. The loop's variable,
    // limit and step must come back too, or next could not go on counting.
    ASSERT_EQ(f.e->nest_stack.size(), 2u);
    const ScriptParser::NestInfo& loop = f.e->nest_stack[0];
    EXPECT_EQ(loop.kind, ScriptParser::nest_for);
    EXPECT_EQ(loop.loop_var.var_no(), 3);
    EXPECT_EQ(loop.to, 3);
    EXPECT_EQ(loop.step, 1);
    EXPECT_EQ(f.e->nest_stack[1].kind, ScriptParser::nest_gosub);
    // Going on from there finishes the loop as the saved game would have.
    f.run("mess");
    ASSERT_EQ(f.load(1), 0);
    // These calls take up the script at the loaded position. %3 is 2 there; the gosub returns,
    // next goes to 3 and later to 4, the loop ends, and the end command of *setup exits, which run
    // reports as exited.
    const Outcome o = run([&] {
        f.e->afterLoad();
        f.e->readToken();
        f.e->executeLabel();
    });
    EXPECT_TRUE(o.exited) << o.err;
    EXPECT_TRUE(f.e->buttons.empty()) << "the buttons of the state left are gone";
    EXPECT_EQ(f.num(3), 4);
    EXPECT_TRUE(f.e->nest_stack.empty());
}

// saveSaveFile(-1) only takes a snapshot in memory. With a slot number it writes the snapshot,
// after taking a new one if save_point_fresh is set and saving is on. The numbers put in %1 tell
// which moment a file holds.
TEST(SaveGame, ASaveWritesTheLastSnapshotUnlessANewPageBegan)
{
    Game f;
    auto set1 = [&](int v) { f.e->script_h.getVariableData(1).num = v; };
    set1(1);
    f.e->saveSaveFile(-1);  // a save point, as text opening the window takes it
    f.e->save_point_fresh = false;
    set1(2);
    ASSERT_EQ(f.e->saveSaveFile(1, ""), 0);
    EXPECT_EQ(f.savedNum(1, 1), 1) << "same page: the save point's state";
    ASSERT_EQ(f.e->saveSaveFile(2, ""), 0);
    EXPECT_EQ(f.savedNum(2, 1), 1) << "saved twice: the same snapshot";
    EXPECT_TRUE(fileBytes(f.slot(1)) == fileBytes(f.slot(2)));

    f.e->clearCurrentTextBuffer(0);  // a new page began
    ASSERT_EQ(f.e->saveSaveFile(3, ""), 0);
    EXPECT_EQ(f.savedNum(3, 1), 2) << "a new page: the state of the moment";

    f.e->saveoffCommand("saveoff");
    set1(3);
    // With saving off no new snapshot is taken, so the 2 from slot 3's save is written although %1
    // is already 3.
    ASSERT_EQ(f.e->saveSaveFile(4, ""), 0);
    EXPECT_EQ(f.savedNum(4, 1), 2) << "saving off: the last snapshot";

    // No snapshot at all: one is taken rather than writing nothing.
    f.e->save_copy_len = 0;
    // Saving is still off here, but a snapshot length of 0 outweighs that, and the 3 of this
    // moment is taken.
    ASSERT_EQ(f.e->saveSaveFile(5, ""), 0);
    EXPECT_EQ(f.savedNum(5, 1), 3);

    // Opening the window for a new page takes a save point when the text read is language 1 only.
    f.e->saveonCommand("saveon");
    // The order matters: -1 and 0 take no save point and must still find the 3 from slot 5, while
    // 1 replaces the snapshot with its own 10 + 1 = 11. If 1 came first, the others would find 11.
    for (int lang : {-1, 0, 1}) {
        SCOPED_TRACE(lang);
        f.e->read_lang = lang;
        f.e->text_display_state = 0;
        f.e->text_line_state = 0;
        f.e->save_point_fresh = true;
        set1(10 + lang);
        f.e->enterTextDisplayMode(true);
        EXPECT_EQ(f.e->save_point_fresh, lang != 1);
        // Clearing the flag makes the save below write the stored snapshot; still set, it would
        // take a new one holding the 20 set next.
        f.e->save_point_fresh = false;
        set1(20);
        ASSERT_EQ(f.e->saveSaveFile(6, ""), 0);
        EXPECT_EQ(f.savedNum(6, 1), lang == 1 ? 11 : 3) << "the state when the window opened, or the last snapshot";
    }
}

TEST(SaveGame, SlotFilesTheirCopyAndTheirDescription)
{
    Game f;
    // Without the sav folder only the copy fails: the slot file is written and the result is 0.
    std::filesystem::remove(f.dir.at("sav"));
    int r = 0;
    Outcome o = run([&] { r = f.e->saveSaveFile(1, ""); });
    ASSERT_EQ(r, 0);
    EXPECT_EQ(o.err, "can't open save file sav/save1.dat for writing (not an error)\n");
    const std::string file = fileBytes(f.slot(1));
    EXPECT_EQ(file.substr(0, 5), std::string("VLM\x02\x06", 5));
    // An empty description is still written, as two quotes and a star. Other tests here take these
    // three bytes off the end to reach the body.
    EXPECT_EQ(file.substr(file.size() - 3), "\"\"*");
    EXPECT_TRUE(std::filesystem::exists(f.dir.at("envdata")));  // the other files are written first

    std::filesystem::create_directory(f.dir.at("sav"));
    o = run([&] { r = f.e->saveSaveFile(1, nullptr); });  // as the menu saves: no trailer
    EXPECT_EQ(o.err, "");
    const std::string menu_file = fileBytes(f.slot(1));
    EXPECT_EQ(menu_file, file.substr(0, file.size() - 3));
    EXPECT_TRUE(fileBytes(f.dir.at("sav/save1.dat")) == menu_file.substr(5));

    ScriptParser::SaveFileInfo info;
    f.e->searchSaveFile(info, 1);
    struct stat st;
    ASSERT_EQ(stat(f.slot(1).c_str(), &st), 0);
    struct tm t;
    // A slot's date is the modification time of its file in local time. tm_year counts from 1900
    // and tm_mon from 0, hence the additions below.
    localtime_r(&st.st_mtime, &t);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.no, 1);
    EXPECT_EQ(info.year, t.tm_year + 1900);
    EXPECT_EQ(info.month, t.tm_mon + 1);
    EXPECT_EQ(info.day, t.tm_mday);
    EXPECT_EQ(info.wday, t.tm_wday);
    EXPECT_EQ(info.hour, t.tm_hour);
    EXPECT_EQ(info.minute, t.tm_min);
    EXPECT_EQ(info.second, t.tm_sec);
    // The same info is passed again on purpose: the year left over from slot 1 shows that an empty
    // slot does not overwrite it.
    f.e->searchSaveFile(info, 7);
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.no, 7);
    EXPECT_EQ(info.year, t.tm_year + 1900) << "an empty slot keeps the date fields";
}

TEST(SaveGame, RefusedFilesChangeNothing)
{
    Game f;
    f.e->script_h.getVariableData(1).num = 5;
    ASSERT_EQ(f.e->saveSaveFile(1, ""), 0);
    std::string good = fileBytes(f.slot(1));
    std::string beyond = good;
    // The position's line, the body's last but one integer.
    const size_t line_at = beyond.size() - 3 - 8;
    beyond[line_at] = char(0x70);
    beyond[line_at + 1] = char(0x70);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"newer", std::string("VLM\x02\x07", 5) + good.substr(5),
         "Save file is newer than 2.6, please use the latest Velmora.\n"},
        {"junk", "junk junk junk junk junk junk junk junk",
         "Old Wendmark save files are not supported. Please use Wendmark to finish your game, or start over.\n"},
        {"cut short", good.substr(0, good.size() / 2),
         "Save file save3.dat is damaged (the file ends early); it was not loaded.\n"},
        {"position outside", beyond,
         "Save file save3.dat is damaged (the position lies outside the script); it was not loaded.\n"},
    };
    // The good file holds 5. With 6 in memory, a load that copied variables before it found the
    // damage would show as 5.
    f.e->script_h.getVariableData(1).num = 6;
    for (const Case& c : cases) {
        f.dir.write("save3.dat", c.bytes);
        EXPECT_EQ(f.load(3), -1) << c.name;
        EXPECT_EQ(f.err, c.message) << c.name;
        EXPECT_EQ(f.num(1), 6) << c.name;
    }
    EXPECT_EQ(f.load(4), -1);
    EXPECT_EQ(f.err, "can't open save file save4.dat\n");
}

TEST(SaveGame, FlippedFilesLoadOrAreRefused)
{
    Game f;
    f.run("setup");
    ASSERT_EQ(f.e->saveSaveFile(1, ""), 0);
    const std::string good = fileBytes(f.slot(1));
    std::mt19937 random(3);
    int loaded = 0;
    for (int i = 0; i < 150; i++) {
        std::string bytes = good;
        const size_t at = random() % bytes.size();
        bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
        f.dir.write("save2.dat", bytes);
        // Both outcomes are right: a flip inside a plain value can still decode to a valid game,
        // while one in the structure can be refused. A refusal only has to say why.
        if (f.load(2) == 0) loaded++;
        else EXPECT_NE(f.err, "") << "a refusal is reported";
    }
    // Guards the test itself: a loader that refused each file would also get through the loop.
    EXPECT_GT(loaded, 50);
}

// A save goes to a .tmpfile beside the slot first and replaces the slot's file only once it is
// complete, so the old save outlasts a failed write.
TEST(SaveGame, AFullDiskKeepsTheOldSave)
{
    Game f;
    ASSERT_EQ(f.e->saveSaveFile(1, ""), 0);
    const std::string before = fileBytes(f.slot(1));
    // Every byte written to the temporary file goes to a full device.
    ASSERT_EQ(symlink("/dev/full", (f.slot(1) + ".tmpfile").c_str()), 0);
    f.e->script_h.getVariableData(1).num = 99;
    int r = 0;
    const Outcome o = run([&] { r = f.e->saveSaveFile(1, ""); });
    // Opening /dev/full works and only writing to it fails, with ENOSPC. The -1 therefore shows
    // that write errors are noticed, though the message speaks of opening.
    EXPECT_EQ(r, -1);
    EXPECT_NE(o.err.find("can't open save file save1.dat for writing\n"), std::string::npos) << o.err;
    EXPECT_TRUE(fileBytes(f.slot(1)) == before);
}

// A forked child saves without pause and is killed at a random moment. The parent then checks that
// the slot file is complete, be it the older save or the newer.
TEST(SaveGame, AKilledSaverLeavesAWholeFile)
{
    // Without global variables: each save writes three files.
    EngineFixture f(";mode320\n*define\ngame\n*start\nclick\n", engine_screen);
    f.run("define");
    // In memory when it can be: a kill is not a power cut, and the syncs
    // of a disk would make the loop slow.
    char shm[] = "/dev/shm/velmora-kill-XXXXXX";
    const std::string folder = mkdtemp(shm) ? shm : f.dir.path();
    f.e->script_h.save_path = folder + "/";
    std::filesystem::create_directory(folder + "/sav");
    const std::string slot = folder + "/save1.dat";
    // A destructor also runs when an ASSERT leaves the test early. Only a folder under /dev/shm is
    // removed here, since the other one belongs to the fixture.
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ec;
            if (folder.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder};
    // One complete save before the first kill, so that the file exists even if a child dies before
    // finishing its own.
    ASSERT_EQ(f.e->saveSaveFile(1, ""), 0);
    std::mt19937 random(7);
    const SaveScript script = f.e->saveScript();
    for (int kill_no = 0; kill_no < 200; kill_no++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves the loop below, so it cannot run the cleanup or the rest of the
        // test a second time.
        if (child == 0) {
            // Saves that grow and shrink, so that old and new lengths differ.
            for (int n = 0;; n++) {
                f.e->script_h.getVariableData(2).str = std::string(size_t(n % 50) * 100, 'x');
                // Beginning a new page makes the next save take a new snapshot; otherwise the
                // saves would go on writing the same bytes.
                f.e->clearCurrentTextBuffer(0);
                f.e->saveSaveFile(1, "");
            }
        }
        usleep(useconds_t(200 + random() % 2000));
        kill(child, SIGKILL);
        int status = 0;
        // After waitpid the child is gone and can write no more, so the file read below no longer
        // changes.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string bytes = fileBytes(slot);
        ASSERT_GE(bytes.size(), 3u);
        ASSERT_EQ(bytes.substr(bytes.size() - 3), "\"\"*") << "kill " << kill_no;
        SavedGame g;
        CBString problem;
        ASSERT_EQ(decodeSaveFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 3, script, g,
                                 problem),
                  save_decoded)
            << "kill " << kill_no << ": " << problem.c_str();
    }
}

TEST(SaveGame, CommandsAndTheirErrors)
{
    struct Case {
        const char* script;
        int status;
        const char* err;
    } cases[] = {
        {"savegame -1", -1, "savegame: the specified number is less than 0."},
        {"loadgame -2", -1, "loadgame: no < 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EngineFixture g(std::string("*define\ngame\n*start\nclick\n*t\n") + c.script + "\nend\n");
        g.run("define");
        EXPECT_EQ(g.run("t"), c.status);
        EXPECT_NE(g.err.find(c.err), std::string::npos) << g.err;
    }

    // Asks for slot 1 before and after saving to it. The first savetime sets %4 to 0 and leaves
    // the other variables alone, which the 5s put in them make visible; the second fills %8 to %11
    // from the new file.
    EngineFixture g(
        "*define\ngame\n*start\nclick\n*t\n"
        "mov %4, 5: mov %5, 5: mov %6, 5: mov %7, 5\n"
        "savefileexist %1, 1: savetime 1, %4, %5, %6, %7\n"
        "savegame 1\n"
        "savefileexist %2, 1: savetime 1, %8, %9, %10, %11\n"
        "loadgame 3\n"
        "mov %12, 1\n"
        "saveoff\nmov %13, 1\n"
        "end\n");
    g.run("define");
    EXPECT_EQ(g.run("t"), 0) << g.err;
    EXPECT_EQ(g.num(1), 0);
    EXPECT_EQ(g.num(4), 0);
    EXPECT_EQ(g.num(5), 5) << "an empty slot sets only the first variable";
    EXPECT_EQ(g.num(7), 5);
    EXPECT_EQ(g.num(2), 1);
    EXPECT_GE(g.num(8), 1);
    EXPECT_LE(g.num(8), 12);
    EXPECT_GE(g.num(9), 1);
    EXPECT_NE(g.err.find("can't open save file save3.dat\n"), std::string::npos) << g.err;
    EXPECT_EQ(g.num(12), 1) << "a failed load goes on after the command";
    EXPECT_FALSE(g.e->save_allowed);
}

TEST(SaveGame, AFrameOfAnotherKindCannotBeSaved)
{
    Game f;
    // Kind 5 is none that a snapshot can store. Taking a snapshot with -1 is enough to meet the
    // error, so no slot is needed.
    f.e->nest_stack.emplace_back(f.e->script_h, 5, f.e->script_h.script_buffer);
    const Outcome o = run([&] { f.e->saveSaveFile(-1); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, -1);
    EXPECT_NE(o.err.find("encountered unhandled nesting mode"), std::string::npos) << o.err;
}

TEST(SaveGame, LoopingSoundsPlayAgainAndOnceOnlySoundsDoNot)
{
    EngineFixture f(
        "*define\ngame\n*start\nclick\n"
        "*looping\nwaveloop \"w.wav\": bgm \"m.wav\"\nend\n"
        "*once\nwave \"w.wav\": mp3 \"m.wav\"\nend\n"
        "*quiet\nstop\nend\n",
        engine_audio, nullptr, [](TempDir& d) {
            d.write("w.wav", waveFile(2));
            d.write("m.wav", waveFile(2));
        });
    f.run("define");
    f.run("looping");
    f.e->saveSaveFile(1, "");
    f.run("once");
    f.e->saveSaveFile(2, "");
    for (int slot : {1, 2}) {
        // Everything is stopped before each load, so a sound playing afterwards can only have been
        // started by the load.
        f.run("quiet");
        ASSERT_FALSE(f.e->channel_chunks[VelmoraLabel::channel_wave]);
        int r = 0;
        run([&] { r = f.e->loadSaveFile(slot); });
        ASSERT_EQ(r, 0);
        const bool looping = slot == 1;
        EXPECT_EQ(f.e->wave_loop, looping);
        EXPECT_EQ(f.e->channel_chunks[VelmoraLabel::channel_wave] != nullptr, looping) << "slot " << slot;
        // Music is saved when it loops (bgm) and not when it played once (mp3).
        EXPECT_EQ(f.e->playingMusic(), looping) << "slot " << slot;
    }
}
