#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "DirtyRect.h"

static SDL_Rect R(int x, int y, int w, int h) { return SDL_Rect{x, y, w, h}; }

static bool same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(DirtyRect, MergeRule)
{
    DirtyRect d;
    d.add(R(0, 0, 10, 10));
    d.add(R(5, 0, 10, 10));  // union 150 < 100 + 100: merged
    ASSERT_EQ(d.count(), 1);
    EXPECT_TRUE(same(d.rect(0), R(0, 0, 15, 10)));
    EXPECT_EQ(d.area, 150);

    d.add(R(100, 100, 10, 10));  // union far too big: stored apart
    ASSERT_EQ(d.count(), 2);
    EXPECT_EQ(d.area, 250);
    EXPECT_TRUE(same(d.bounding_box, R(0, 0, 110, 110)));

    // The stored rectangle whose union grows least takes the new one.
    d.add(R(108, 100, 10, 10));
    ASSERT_EQ(d.count(), 2);
    EXPECT_TRUE(same(d.rect(1), R(100, 100, 18, 10)));
    EXPECT_EQ(d.area, 150 + 180);

    // Ties go to the first.
    DirtyRect t;
    t.add(R(0, 0, 4, 4));
    t.add(R(10, 0, 4, 4));
    t.add(R(5, 0, 4, 4));  // unions with either are 9x4 = 36 < 16 + 16? no: stored
    EXPECT_EQ(t.count(), 3);
    t.add(R(2, 0, 4, 4));  // union with the first 6x4 = 24 < 32: merged there
    EXPECT_TRUE(same(t.rect(0), R(0, 0, 6, 4)));
}

TEST(DirtyRect, EdgesEmptyAndHuge)
{
    struct Case {
        SDL_Rect in;
        bool stored;
        SDL_Rect as;
    } cases[] = {
        {R(0, 0, 0, 5), false, {}},
        {R(0, 0, 5, -1), false, {}},
        {R(-3, 0, 10, 10), true, R(0, 0, 7, 10)},
        {R(-10, 0, 10, 10), false, {}},   // nothing left
        {R(-11, 0, 10, 10), false, {}},
        {R(0, -2, 4, 3), true, R(0, 0, 4, 1)},
        {R(2000, 2000, 5, 5), true, R(2000, 2000, 5, 5)},  // no clipping at the far edges
    };
    for (const Case& c : cases) {
        DirtyRect d;
        d.add(c.in);
        ASSERT_EQ(d.count(), c.stored ? 1 : 0) << c.in.x << "," << c.in.y;
        if (c.stored) {
            EXPECT_TRUE(same(d.rect(0), c.as));
        }
    }

    DirtyRect big;
    big.add(R(0, 0, 70000, 70000));
    big.add(R(INT_MAX - 10, 0, 10, 10));
    EXPECT_GT(big.area, int64_t(INT_MAX));
    EXPECT_EQ(big.bounding_box.w, INT_MAX);

    big.fill(640, 480);
    EXPECT_EQ(big.area, 640 * 480);
    EXPECT_TRUE(same(big.bounding_box, R(0, 0, 640, 480)));
    big.clear();
    EXPECT_EQ(big.area, 0);
    EXPECT_EQ(big.count(), 0);
    EXPECT_EQ(big.bounding_box.w, 0);
    EXPECT_TRUE(same(DirtyRect::calcBoundingBox(R(1, 2, 3, 4), big.bounding_box), R(1, 2, 3, 4)));
}

// A page of words drawn without a flush: one rectangle per word, far apart.
// The list stays bounded, every word stays covered, and the sum of areas
// still counts each rectangle it holds.
TEST(DirtyRect, ManyApartStayBoundedAndCovered)
{
    DirtyRect d;
    std::vector<SDL_Rect> words;
    for (int line = 0; line < 50; line++)
        for (int w = 0; w < 40; w++) words.push_back(R(w * 30, line * 20, 20, 16));
    for (const SDL_Rect& r : words) d.add(r);
    EXPECT_LE(d.count(), DirtyRect::max_rects);
    int64_t sum = 0;
    for (int i = 0; i < d.count(); i++) sum += int64_t(d.rect(i).w) * d.rect(i).h;
    EXPECT_EQ(d.area, sum);
    for (const SDL_Rect& r : words) {
        bool covered = false;
        for (int i = 0; i < d.count() && !covered; i++) {
            const SDL_Rect& s = d.rect(i);
            covered = s.x <= r.x && s.y <= r.y && s.x + s.w >= r.x + r.w && s.y + s.h >= r.y + r.h;
        }
        EXPECT_TRUE(covered) << r.x << "," << r.y;
    }
    EXPECT_TRUE(same(d.bounding_box, R(0, 0, 39 * 30 + 20, 49 * 20 + 16)));
}
