// Phase scheduling of the event loop, on a clock the test controls.
#include <gtest/gtest.h>

#include <cstdint>

#include "VelmoraLabel.h"

namespace {

Uint64 fake_now = 0;
Uint64 fakeClock() { return fake_now; }

class EnginePhase : public testing::Test {
protected:
    void SetUp() override { engine.clock_source = fakeClock; }
    VelmoraLabel engine;
};

}  // namespace

TEST_F(EnginePhase, AdvancePhaseIsDueAtItsTime)
{
    struct Case {
        Uint64 start;
        int64_t delay;
        int64_t not_due_before;  // -1: due at once
    } cases[] = {
        {1000, 100, 99},
        {1000, 0, -1},
        {1000, -50, -1},                    // a negative delay means now
        {0xFFFFFFF0ull, 0x40, 0x3F},        // past the 32-bit wrap: compared as 64-bit, signed
        {(1ull << 40) + 5, 16, 15},
    };
    for (const Case& c : cases) {
        fake_now = c.start;
        engine.advancePhase(c.delay);
        EXPECT_TRUE(engine.phase_due);
        if (c.not_due_before >= 0) {
            EXPECT_FALSE(engine.phaseIsDue(int64_t(c.start) + c.not_due_before)) << c.start << " " << c.delay;
            EXPECT_TRUE(engine.phaseIsDue(int64_t(c.start) + c.not_due_before + 1)) << c.start << " " << c.delay;
        } else {
            EXPECT_TRUE(engine.phaseIsDue(int64_t(c.start))) << c.start << " " << c.delay;
        }
    }
    engine.phase_due = false;
    EXPECT_FALSE(engine.phaseIsDue(int64_t(fake_now) + 1000000));
}

TEST_F(EnginePhase, StartTimerArmsTheTimedWait)
{
    fake_now = 5000;
    engine.wait_state_flags = 0;
    engine.startTimer(250);
    EXPECT_EQ(engine.wait_state_flags, int(wait_timer));
    EXPECT_EQ(engine.pending_wait_ms, 0);
    EXPECT_FALSE(engine.phaseIsDue(5249));
    EXPECT_TRUE(engine.phaseIsDue(5250));

    // A negative time never lengthens the wait.
    engine.startTimer(-3);
    EXPECT_TRUE(engine.phaseIsDue(5000));
}

TEST_F(EnginePhase, WaittimerWithPassedTimeEndsAtTheNextPhase)
{
    engine.timer_base_ticks = 1000;
    fake_now = 9000;  // the script timer stands at 8000
    // The target 500 lies 7500 ms in the past: due now, not in 2^32 ms.
    engine.startTimer(int64_t(500) + int64_t(engine.timer_base_ticks) - engine.now());
    EXPECT_TRUE(engine.phaseIsDue(9000));
}

TEST(EngineIdle, IdleWaitLastsUntilTheNextDueThing)
{
    struct Case {
        int64_t now, last_present, period;
        bool present_pending, phase_pending;
        int64_t due, expected;
    } cases[] = {
        {1000, 990, 16, false, false, 0, -1},     // nothing to do: until an event comes
        {1000, 990, 16, true, false, 0, 6},       // the next frame to present is 6 ms away
        {1000, 950, 16, true, false, 0, 0},       // a frame is overdue
        {1000, 990, 16, false, true, 1003, 3},    // the phase comes first
        {1000, 990, 16, false, true, 900, 0},     // a phase in the past is due now
        {1000, 990, 16, false, true, 100000, 99000}, // a distant phase: no wake-up before it
        {1000, 990, 16, true, true, 100000, 6},      // a frame to present comes first
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraLabel::idleWait(c.now, c.last_present, c.period, c.present_pending, c.phase_pending, c.due),
                  c.expected)
            << c.now << " " << c.last_present << " " << c.due;
}

TEST(EngineTable, EveryWordIsRegisteredOnceAndApartFromTheParser)
{
    EXPECT_EQ(VelmoraLabel::func_lut.size(), 245u);
    for (const auto& entry : VelmoraLabel::func_lut.table)
        EXPECT_EQ(func_lut.find(entry.first), nullptr) << entry.first.c_str();
    EXPECT_EQ(VelmoraLabel::func_lut.find("say"), &VelmoraLabel::quill_sayCommand);
    EXPECT_EQ(VelmoraLabel::func_lut.find("getbtntimer"), &VelmoraLabel::gettimerCommand);
    EXPECT_EQ(VelmoraLabel::func_lut.find("Wait"), nullptr);  // words are matched exactly
}
