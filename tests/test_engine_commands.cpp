// Engine commands and event handling that need no window: a script is
// loaded into an engine object that never opens SDL's video.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelmoraLabel.h"
#include "engine_fixture.h"

namespace {

// Runs short scripts through an engine object and checks the fields, output and links they leave
// behind. Labels are run one at a time on the same engine, so state from one run carries into the
// next. EngineScript objects share fake_now, which keeps its last value between tests, so a test
// that depends on time must set it before running its script.
Uint64 fake_now = 0;
Uint64 fakeClock() { return fake_now; }

// Every script here runs on the fake clock.
class EngineScript : public EngineFixture {
public:
    explicit EngineScript(const std::string& script) : EngineFixture(script, 0, fakeClock) {}
};

}  // namespace

TEST(EngineCommands, TrapWithoutLabelStaysOff)
{
    // A quoted string is no label: trap reports it on the output and changes nothing. The first
    // part tries this with no label set, the second after *there has been set.
    EngineScript s("*define\ngame\n*start\ntrap \"nolabel\"\nclick\n*second\ntrap *there\ntrap \"x\"\nclick\n*there\n");
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.run("start"), -1000);
    EXPECT_NE(s.out.find("trap: ["), std::string::npos) << s.out;
    EXPECT_EQ(s.e->click_trap_mask, 0);  // no label was ever set: a click must not jump
    EXPECT_EQ(s.e->wait_state_flags, int(wait_click));

    s.e->wait_state_flags = 0;  // as a click would leave it
    EXPECT_EQ(s.run("second"), -1000);
    EXPECT_EQ(s.e->click_trap_mask, 1);  // the earlier label stays in force
    EXPECT_EQ(std::string(s.e->click_trap_label), "there");
}

TEST(EngineCommands, TimedWaitEndsAtItsPhaseAndTheScriptGoesOn)
{
    EngineScript s("*define\ngame\n*start\nwait 100\nsay \"after\"\nclick\n");
    ASSERT_TRUE(s.loaded);
    // The due time is counted from the clock as the wait starts: 10000 + 100 = 10100, so 10099 is
    // still too early.
    fake_now = 10000;
    EXPECT_EQ(s.run("start"), -1000);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.e->wait_state_flags, int(wait_timer));
    EXPECT_FALSE(s.e->phaseIsDue(10099));
    ASSERT_TRUE(s.e->phaseIsDue(10100));

    fake_now = 10100;
    s.e->phase_due = false;
    ExitTrap trap;
    // The script resumes inside timerEvent(), not through run(), so its output has to be captured
    // here.
    testing::internal::CaptureStdout();
    s.e->timerEvent();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"after\"\n");
    EXPECT_EQ(s.e->clicked_button, -2);  // a time-out outside auto mode
    EXPECT_EQ(s.e->wait_state_flags, int(wait_click));
}

TEST(EngineCommands, BacklogRingsAtGameStart)
{
    struct Case {
        const char* define;
        // Zero still gives a ring of one buffer, linked to itself.
        int pages;
    } cases[] = {{"", 17}, {"maxkaisoupage 1\n", 1}, {"maxkaisoupage 0\n", 1}, {"maxkaisoupage 3\n", 3}};
    for (const Case& c : cases) {
        EngineScript s(std::string("*define\n") + c.define + "game\n*start\nclick\n");
        ASSERT_TRUE(s.loaded);
        s.run("define");
        for (int lang = 0; lang < 2; lang++) {
            ScriptParser::TextBuffer* first = s.e->start_text_pages[lang];
            ASSERT_NE(first, nullptr);
            int n = 0;
            ScriptParser::TextBuffer* p = first;
            // The test comes after the step because a ring of one is back at its start after a
            // single step. The limit of 100 ends the walk if the links never return to first.
            do {
                EXPECT_EQ(p->next->previous, p);
                p = p->next;
                n++;
            } while (p != first && n < 100);
            EXPECT_EQ(n, c.pages) << c.define;
        }
    }
}

TEST(EngineEvents, FlushKeepsCloseRequestAndWindowEvents)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    // The comparison at the end is exact, so nothing may be left in the queue beforehand.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    SDL_PushEvent(&e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&e);
    e.type = SDL_USEREVENT + phase_tick;
    SDL_PushEvent(&e);

    VelmoraLabel engine;
    engine.flushEvent();
    std::vector<Uint32> left;
    while (SDL_PollEvent(&e)) left.push_back(e.type);
    // Both survivors stood between dropped events and must keep their order.
    EXPECT_EQ(left, (std::vector<Uint32>{SDL_QUIT, SDL_WINDOWEVENT}));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Script coordinates are doubled and added the way script integers wrap: a
// huge position gives the wrapped value, never an overflow.
TEST(EngineCommands, HugeCoordinatesWrap)
{
    EngineFixture s("*define\ngame\n*start\n"
                    "lsp 1, \":c;>40,40,#e0c020\", 2000000000, 20\n"
                    "lsp 2, \":c;>4,4,#ffffff\", 0, 0\n"
                    "msp 2, 2000000000, -2000000000, 2000000000\nmsp 2, 2000000000, -2000000000, 2000000000\n"
                    "quake 2000000000, 10\nmovemousecursor 2000000000, -2000000000\n"
                    "getmousepos %1, %2\nclick\n",
                    engine_screen);
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.run("start"), -1000) << s.err;
    // 4000000000 - 4294967296 = -294967296.
    const int twice = int(int32_t(uint32_t(4000000000u)));  // 2000000000 doubled, wrapped
    EXPECT_EQ(s.e->sprites[1].draw_rect.x, twice);
    // Two moves from 0 give -589934592; y moves the opposite way and ends at 589934592.
    EXPECT_EQ(s.e->sprites[2].draw_rect.x, int(int32_t(uint32_t(twice) * 2u)));
    EXPECT_EQ(s.e->sprites[2].draw_rect.y, -int(int32_t(uint32_t(twice) * 2u)));
    // Opacity does not wrap: two steps of 2000000000 leave it at 256.
    EXPECT_EQ(s.e->sprites[2].opacity, 256);
}
