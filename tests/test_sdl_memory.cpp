// SDL's memory functions: large blocks mapped on their own, everything else
// libc's, and any block freed by whichever side allocated it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "AnimationInfo.h"
#include "sanitizer.h"
#include "sdl_memory.h"

namespace {

constexpr size_t mb2 = size_t(2) << 20;

// Every count in these tests is compared with base, taken when the test starts, so large blocks
// that are already alive do not disturb the results.
class SdlMemory : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef VELMORA_ASAN
        GTEST_SKIP() << "the sanitizer's allocator serves SDL in this build";
#endif
        // The functions go in before base is read and before the test body makes its first SDL
        // allocation.
        useSdlMemoryFunctions();
        base = sdlLargeBlockCount();
    }
    size_t base = 0;
};

TEST_F(SdlMemory, SurfacesGetBlocksOfTheirOwnAndGiveThemBack)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    // The pixels take 1280 * 960 * 4 = 4915200 bytes, more than the 2097152 of mb2, so exactly one
    // large block is added.
    EXPECT_EQ(sdlLargeBlockCount(), base + 1);
    const Uint32* p = static_cast<const Uint32*>(s->pixels);
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[1280 * 960 - 1], 0u);
    SDL_FillRect(s, nullptr, 0xff102030);
    EXPECT_EQ(static_cast<const Uint32*>(s->pixels)[1280 * 960 - 1], 0xff102030u);
    SDL_FreeSurface(s);
    EXPECT_EQ(sdlLargeBlockCount(), base);

    // Small surfaces and zeroed blocks stay libc's.
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    // Twice mb2 in size, yet the count must stay at base: calloc requests are not served by large
    // blocks whatever their size.
    void* zeroed = SDL_calloc(mb2 * 2, 1);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(sdlLargeBlockCount(), base);
    EXPECT_EQ(static_cast<const unsigned char*>(zeroed)[mb2 * 2 - 1], 0);
    SDL_FreeSurface(small);
    SDL_free(zeroed);
    SDL_free(malloc(100));  // a block libc handed out before SDL was given its functions

    // The screen's surfaces, drawn whole, are large blocks of their own too.
    SDL_Surface* screen = AnimationInfo::allocWholeSurface(1280, 960);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(sdlLargeBlockCount(), base + 1);
    EXPECT_EQ(static_cast<const Uint32*>(screen->pixels)[1280 * 960 - 1], 0u);
    SDL_FreeSurface(screen);
    EXPECT_EQ(sdlLargeBlockCount(), base);
}

TEST_F(SdlMemory, ReallocKeepsTheBytesAcrossBothKinds)
{
    struct Step {
        size_t size;
        bool large;
    };
    // The steps cover each move: null to small, small to large, large growing, large shrinking,
    // and large back to small.
    const Step steps[] = {{100, false}, {mb2 + 5, true}, {3 * mb2, true}, {mb2 + 1, true}, {4000, false}};
    unsigned char* p = nullptr;
    size_t kept = 0;
    for (const Step& s : steps) {
        p = static_cast<unsigned char*>(SDL_realloc(p, s.size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(sdlLargeBlockCount(), base + (s.large ? 1 : 0)) << s.size;
        // Only the prefix shared by the old and new sizes is checked. The expected byte depends on
        // the index alone, for example 997 * 31 % 251 = 34 at index 997, so a wrong offset in the
        // copy shows.
        for (size_t i = 0; i < kept && i < s.size; i += 997) ASSERT_EQ(p[i], unsigned(i * 31 % 251)) << s.size;
        for (size_t i = 0; i < s.size; i += 997) p[i] = (unsigned char)(i * 31 % 251);
        kept = s.size;
    }
    SDL_free(p);
    EXPECT_EQ(sdlLargeBlockCount(), base);
}

TEST_F(SdlMemory, ThreadsAllocateAndFreeLargeBlocksTogether)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 40; i++) {
                // Sizes differ by thread and round, up to mb2 + 12327 for t = 3 and i = 39.
                const size_t n = mb2 + size_t(t * 4096 + i);
                auto* p = static_cast<unsigned char*>(SDL_malloc(n));
                ASSERT_NE(p, nullptr);
                p[0] = p[n - 1] = (unsigned char)t;
                // The small block sits between the large one's allocation and release, so both
                // kinds are in use while the threads compete.
                void* small = SDL_malloc(64);
                EXPECT_EQ(p[n - 1], (unsigned char)t);
                SDL_free(small);
                SDL_free(p);
            }
        });
    for (std::thread& t : threads) t.join();
    // Read only after the joins: 160 large blocks came and went, and a lost update of the count
    // would show here.
    EXPECT_EQ(sdlLargeBlockCount(), base);
}

}  // namespace
