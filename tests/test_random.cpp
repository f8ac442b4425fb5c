/*
 * Checks the generator through its global seed and the values it draws: the step sequence,
 * repeatability from one clock reading, the range of the seed, and the bounds of the results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "random.h"

// The generator after n steps from 1 is a published check value of the
// 48271 variant: 10000 steps give 399268537.
TEST(Random, StepsMatchTheMinimalStandardGenerator)
{
    seed = 1;
    for (int i = 0; i < 10000; i++) get_rnd(0, 0);
    EXPECT_EQ(seed, 399268537);
}

TEST(Random, SameClockSecondGivesSameSequence)
{
    init_rnd_from(1234567);
    int a[5], b[5];
    for (int& v : a) v = get_rnd(0, 1000000);
    init_rnd_from(1234567);
    for (int& v : b) v = get_rnd(0, 1000000);
    for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], b[i]);
}

TEST(Random, SeedStaysInRangeForDegenerateClockReadings)
{
    // 0 and the multiples of 2147483647 leave no remainder by that modulus, and a zero state would
    // stay zero under multiplication; -5 tests a negative reading.
    for (int64_t t : {int64_t(0), int64_t(2147483647), int64_t(2147483647) * 3, int64_t(-5)}) {
        init_rnd_from(t);
        for (int i = 0; i < 100; i++) {
            get_rnd(0, 9);
            ASSERT_GE(seed, 1);
            ASSERT_LE(seed, 2147483646);
        }
    }
}

TEST(Random, ResultsStayWithinBounds)
{
    init_rnd_from(42);
    std::set<int> seen;
    for (int i = 0; i < 1000; i++) {
        EXPECT_EQ(get_rnd(5, 5), 5);
        EXPECT_EQ(get_rnd(0, -1), 0);  // "rnd 0"
        const int v = get_rnd(-1, 1);
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
    // The span of the whole int range wraps to 0 without overflow.
    for (int i = 0; i < 10; i++) EXPECT_EQ(get_rnd(INT_MIN, INT_MAX), INT_MIN);
    for (int i = 0; i < 100; i++) {
        // Only the lower bound needs a check: no int exceeds INT_MAX, and a sum that wrapped would
        // turn negative.
        const int v = get_rnd(INT_MAX - 3, INT_MAX);
        ASSERT_GE(v, INT_MAX - 3);
    }
}
