// The image resizer: identity, bilinear steps, the box pre-filter, cells
// that never bleed into each other, exact corners and bounds.
#include <gtest/gtest.h>

#include <vector>

#include "AnimationInfo.h"
#include "pixel_test_support.h"
#include "resize.h"

namespace {

// Resizes a one-byte-per-pixel row picture (src_w x 1) to dst_w x 1.
std::vector<int> resizeRow(std::vector<unsigned char> src, int dst_w, int cells)
{
    // The 0xee fill shows up in the result wherever a byte was not written. At one byte per pixel
    // no temporary buffer is passed, as that size skips the box pre-filter.
    std::vector<unsigned char> dst(size_t(dst_w), 0xee);
    resizeImage(dst.data(), dst_w, 1, dst_w, src.data(), int(src.size()), 1, int(src.size()), 1, nullptr, 0, cells);
    return std::vector<int>(dst.begin(), dst.end());
}

TEST(ResizeImage, BilinearSteps)
{
    // Position x * 2 / 4 gives 0, 0.5, 1 and 1.5: the second value is halfway, 50, and the last
    // has no neighbour on the right, so 100 repeats. With two cells each source pixel is a cell of
    // its own and fills two columns.
    EXPECT_EQ(resizeRow({0, 100}, 4, 1), (std::vector<int>{0, 50, 100, 100}));
    EXPECT_EQ(resizeRow({0, 100}, 4, 2), (std::vector<int>{0, 0, 100, 100})) << "no neighbour from the next cell";
    EXPECT_EQ(resizeRow({10, 20, 30}, 3, 1), (std::vector<int>{10, 20, 30})) << "identity";
}

TEST(ResizeImage, IdentityAtTheSameSize)
{
    SurfacePtr src = makeSurface(5, 3);
    // The top and the low byte differ from pixel to pixel and stay within a byte (at most 162 and
    // 218), so a shift by a single pixel would show.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) pixelAt(src.get(), x, y) = 0x01000000u * Uint32(x * 40 + y) | Uint32(x * 51 + y * 7);
    SurfacePtr dst = makeSurface(5, 3);
    AnimationInfo::resizeSurface(src.get(), dst.get(), 1);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(pixelAt(dst.get(), x, y), pixelAt(src.get(), x, y)) << x << "," << y;
}

TEST(ResizeImage, BoxPreFilterOnlyForThreeOrMoreBytes)
{
    // One byte per pixel samples the source itself.
    EXPECT_EQ(resizeRow({0, 10, 20, 30, 40, 50, 60, 70}, 4, 1), (std::vector<int>{0, 20, 40, 70}));
    // Four bytes: 8 -> 4 gives mx = 2, the box of columns x - 1 and x.
    SurfacePtr src = makeSurface(8, 1, {0, 10, 20, 30, 40, 50, 60, 70});
    SurfacePtr dst = makeSurface(4, 1);
    AnimationInfo::resizeSurface(src.get(), dst.get(), 1);
    // Column 1 samples source column 2: (10 + 20) / 2 = 15. Column 2 samples 4: (30 + 40) / 2 =
    // 35. Column 3 would sample 6, but the last pixel is the exact source corner, 70.
    const Uint32 expected[4] = {0, 15, 35, 70};
    for (int x = 0; x < 4; x++) EXPECT_EQ(pixelAt(dst.get(), x, 0), expected[x]) << x;
}

TEST(ResizeImage, DownscaleFourCellStripKeepsCellsApart)
{
    // 400 x 100 in four cells, each a different colour with a bright first
    // column; shrunk to 200 x 50 every pixel must come from its own cell.
    const Uint32 colours[4] = {0xff200000, 0xff002000, 0xff000020, 0xff202020};
    // In the source the lightened column is the last of each cell, the one that a box reaching
    // back across a border would pick up.
    SurfacePtr src = makeSurface(400, 100);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 400; x++) pixelAt(src.get(), x, y) = colours[x / 100] | (x % 100 == 99 ? 0x00404040 : 0);
    pixelAt(src.get(), 0, 0) = 0x12345678;
    pixelAt(src.get(), 399, 99) = 0x87654321;
    SurfacePtr dst = makeSurface(200, 50);
    AnimationInfo::resizeSurface(src.get(), dst.get(), 4);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 200; x++) {
            if ((x == 0 && y == 0) || (x == 199 && y == 49)) continue;
            const Uint32 p = pixelAt(dst.get(), x, y);
            const Uint32 own = colours[x / 50];
            // Only the cell's own colour, maybe lightened by its own last column.
            for (int c = 0; c < 3; c++) {
                // A mixed-in neighbour lowers a channel below its base: half of a green pixel in
                // cell 0 takes red from 0x20 to 0x10.
                const Uint32 base = (own >> (c * 8)) & 0xff, got = (p >> (c * 8)) & 0xff;
                ASSERT_GE(got, base) << x << "," << y;
                ASSERT_LE(got, base + 0x40) << x << "," << y;
            }
        }
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0x12345678u) << "exact corner";
    EXPECT_EQ(pixelAt(dst.get(), 199, 49), 0x87654321u) << "exact corner";
    EXPECT_EQ(pixelAt(dst.get(), 49, 0), pixelAt(src.get(), 99, 0)) << "last column of cell 0";
    // Column 50 samples source column 100. A box that took in column 99 would mix red and light
    // into the green cell; here the first column comes through unchanged.
    EXPECT_EQ(pixelAt(dst.get(), 50, 49), pixelAt(src.get(), 100, 99)) << "first column of cell 1";
}

TEST(ResizeImage, BoxMeansOfFourPixels)
{
    // 8 x 8 -> 4 x 4: mx = my = 2; destination (1, 1) samples source (2, 2),
    // the mean of columns 1..2 and rows 1..2. Corners are exact.
    SurfacePtr big = makeSurface(8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) pixelAt(big.get(), x, y) = Uint32(x * 10 + y * 20);
    SurfacePtr quarter = makeSurface(4, 4);
    AnimationInfo::resizeSurface(big.get(), quarter.get(), 1);
    // Source (1, 1), (2, 1), (1, 2) and (2, 2) hold 30, 40, 50 and 60, so the mean is 45.
    EXPECT_EQ(pixelAt(quarter.get(), 1, 1), Uint32(30 + 40 + 50 + 60) / 4);
    EXPECT_EQ(pixelAt(quarter.get(), 0, 0), pixelAt(big.get(), 0, 0));
    EXPECT_EQ(pixelAt(quarter.get(), 3, 3), pixelAt(big.get(), 7, 7));
}

TEST(ResizeImage, AnySizeAndCellCountStaysInBounds)
{
    // Exact-size buffers so that the sanitizers see any stray access; the
    // destination pitch carries padding that must come out zero.
    for (int src_w = 1; src_w <= 9; src_w++)
        for (int src_h = 1; src_h <= 3; src_h++)
            for (int cells = 0; cells <= 11; cells += 1)
                for (int dst_w : {1, 2, 5, 17})
                    for (int dst_h : {1, 4})
                        for (int bpp : {1, 3, 4}) {
                        const int src_pitch = src_w * bpp, dst_pitch = dst_w * bpp + 3;
                        // A constant source makes the expected value independent of the filter:
                        // whatever is averaged gives 0x7f, and the 0xee fill betrays bytes left
                        // out. The cell counts include 0 and more cells than the source has
                        // columns.
                        std::vector<unsigned char> src(size_t(src_pitch * src_h), 0x7f);
                        std::vector<unsigned char> tmp(size_t(src_pitch * src_h));
                        std::vector<unsigned char> dst(size_t(dst_pitch * dst_h), 0xee);
                        resizeImage(dst.data(), dst_w, dst_h, dst_pitch, src.data(), src_w, src_h, src_pitch, bpp,
                                    tmp.data(), src_pitch, cells);
                        for (int y = 0; y < dst_h; y++) {
                            const unsigned char* row = dst.data() + y * dst_pitch;
                            for (int k = 0; k < dst_w * bpp; k++) ASSERT_EQ(row[k], 0x7f);
                            for (int k = dst_w * bpp; k < dst_pitch; k++) ASSERT_EQ(row[k], 0);
                        }
                    }
}

TEST(ResizeImage, EmptyTargetDoesNothing)
{
    unsigned char src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
    // Zero width and zero height are tried one at a time; the other size stays 1.
    resizeImage(dst, 0, 1, 4, src, 1, 1, 4, 4, nullptr, 4, 1);
    resizeImage(dst, 1, 0, 4, src, 1, 1, 4, 4, nullptr, 4, 1);
    EXPECT_EQ(dst[0], 9);
}

TEST(ResizeSurface, SharedBufferGrowsAndResets)
{
    SurfacePtr src = filledSurface(64, 64, 0xff336699);
    SurfacePtr dst = makeSurface(16, 16);
    AnimationInfo::resizeSurface(src.get(), dst.get(), 1);
    EXPECT_EQ(pixelAt(dst.get(), 7, 7), 0xff336699u);
    // After the reset the same resize must work again without the buffer that the first call left
    // behind.
    AnimationInfo::resetResizeBuffer();
    AnimationInfo::resizeSurface(src.get(), dst.get(), 1);
    EXPECT_EQ(pixelAt(dst.get(), 8, 3), 0xff336699u);
}

TEST(Downscale4x, AveragesBlocks)
{
    SurfacePtr src = makeSurface(8, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) pixelAt(src.get(), x, y) = x < 4 ? 0xff000000u | Uint32(x * 16) : 0x10101010u;
    SurfacePtr dst = filledSurface(3, 1, 0xdeadbeef);
    // Eight columns make two blocks, so with this offset columns 1 and 2 are written and column 0
    // keeps its old value. The first block holds 0, 16, 32 and 48 in each of four rows: 384 / 16 =
    // 24.
    const SDL_Point pos = {1, 0};
    downscale4x(src.get(), nullptr, dst.get(), &pos);
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0xdeadbeefu);
    EXPECT_EQ(pixelAt(dst.get(), 1, 0), 0xff000000u | ((0 + 16 + 32 + 48) * 4 >> 4));
    EXPECT_EQ(pixelAt(dst.get(), 2, 0), 0x10101010u);
    const SDL_Rect thin = {0, 0, 3, 4};
    downscale4x(src.get(), &thin, dst.get(), nullptr);
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0xdeadbeefu) << "less than 4 wide: nothing";
}

}  // namespace
