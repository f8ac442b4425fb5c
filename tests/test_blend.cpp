// Blend formulas, clipping, the transformed blend and glyph compositing.
#include <gtest/gtest.h>

#include "AnimationInfo.h"
#include "pixel_test_support.h"

namespace {

struct BlendCase {
    const char* what;
    Uint32 src, dst;
    int opacity;
    Uint32 expected;
};

TEST(ImageFilterBlend, Formulas)
{
    // The mixed results follow from e = (alpha * opacity) >> 8 and, per channel, (src * e + dst *
    // (255 - e)) >> 8, with the alpha byte set to 0. For alpha 128 at 256, e = 128 and (200 * 128
    // + 100 * 127) >> 8 = 149 = 0x95. The weights add up to 255 but the shift divides by 256, so
    // equal colours lose a step: (200 * 255) >> 8 = 199 = 0xc7. Alpha 1 at opacity 1 gives e = 0
    // and still darkens, unlike alpha 0.
    const BlendCase cases[] = {
        {"alpha 0 at 256 leaves dst", 0x00ffffff, 0x7f102030, 256, 0x7f102030},
        {"alpha 255 at 256 copies alpha too", 0xffc8c8c8, 0x11646464, 256, 0xffc8c8c8},
        {"alpha 128 at 256 mixes, alpha byte 0", 0x80c8c8c8, 0xff646464, 256, 0x00959595},
        {"alpha 255 at 255: weights add up to 255", 0xffc8c8c8, 0xffc8c8c8, 255, 0x00c7c7c7},
        {"alpha 255 at 128", 0xffc8c8c8, 0xff646464, 128, 0x00959595},
        {"alpha 0 at 128 is skipped", 0x00c8c8c8, 0x11646464, 128, 0x11646464},
        {"tiny weight still darkens", 0x01000000, 0xffc8c8c8, 1, 0x00c7c7c7},
        {"channels stay apart", 0x80ff0000, 0xff0000ff, 256, 0x007f007e},
    };
    for (const BlendCase& c : cases) {
        Uint32 d = c.dst;
        AnimationInfo::imageFilterBlend(&d, &c.src, c.opacity, 1);
        EXPECT_EQ(d, c.expected) << c.what;
    }
}

TEST(ImageFilterBlend, RowMatchesPixelByPixel)
{
    // 37 leaves a remainder for groups of 2, 4, 8 or 16 pixels, so the tail of a row is covered
    // too. Source alpha runs from 0 to 252 in steps of 7.
    Uint32 src[37], dst[37], one[37];
    for (int i = 0; i < 37; i++) {
        src[i] = Uint32(i * 7) << 24 | Uint32(i * 97) << 8 | Uint32(i * 13);
        dst[i] = one[i] = 0xff000000u | Uint32(i * 51) << 16 | Uint32(200 - i);
    }
    AnimationInfo::imageFilterBlend(dst, src, 200, 37);
    for (int i = 0; i < 37; i++) AnimationInfo::imageFilterBlend(&one[i], &src[i], 200, 1);
    for (int i = 0; i < 37; i++) EXPECT_EQ(dst[i], one[i]) << i;
}

TEST(ByteFilters, SaturateAndMean)
{
    unsigned char a[3] = {250, 10, 100}, b[3] = {10, 20, 50}, out[3];
    AnimationInfo::imageFilterMean(a, b, out, 3);
    EXPECT_EQ(out[0], 130);
    EXPECT_EQ(out[2], 75);
    // Adds b into a in place: 250 + 10 stops at 255. The subtraction below then uses the changed
    // a, so b[0] is 10 - 255, which stops at 0.
    AnimationInfo::imageFilterAddTo(a, b, 3);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 30);
    AnimationInfo::imageFilterSubFrom(b, a, 3);
    EXPECT_EQ(b[0], 0);
}

// A layer of w x h pixels in one cell, from the given picture.
void giveImage(AnimationInfo& layer, SDL_Surface* picture, int cells = 1)
{
    // Set ahead of allocImage, so the count is in place when the image is made. With 2 cells, a
    // picture 4 wide gives cells 2 wide.
    layer.cell_count = cells;
    layer.allocImage(picture->w, picture->h);
    layer.copySurface(picture, nullptr);
}

TEST(BlendOnSurface, OpaqueLayerBecomesOpaqueInItsImage)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::opaque;
    SurfacePtr pic = makeSurface(2, 1, {0x00c8c8c8, 0x80c8c8c8});
    giveImage(layer, pic.get());
    SurfacePtr dst = filledSurface(2, 1, 0xff646464);
    const SDL_Rect clip = {0, 0, 2, 1};

    layer.blendOnSurface(dst.get(), 0, 0, clip, 256);
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0xffc8c8c8u);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0xffc8c8c8u);

    // Later lower opacities then see an opaque image.
    SurfacePtr dst2 = filledSurface(2, 1, 0xff646464);
    // The first draw wrote alpha 255 into the layer's own image, so both pixels now blend with e =
    // (255 * 128) >> 8 = 127, which gives (200 * 127 + 100 * 128) >> 8 = 149 = 0x95. With its old
    // alpha 0 the first pixel would have been skipped and left at 0x64.
    layer.blendOnSurface(dst2.get(), 0, 0, clip, 128);
    EXPECT_EQ(pixelAt(dst2.get(), 0, 0), 0x00959595u);
    EXPECT_EQ(pixelAt(dst2.get(), 1, 0), 0x00959595u);
}

TEST(BlendOnSurface, OpacityZeroDrawsNothing)
{
    AnimationInfo layer;
    SurfacePtr pic = filledSurface(2, 2, 0xffffffff);
    giveImage(layer, pic.get());
    SurfacePtr dst = filledSurface(2, 2, 0xff102030);
    // Opacity 0 needs its own exit: in the blend formula a weight of 0 would still turn 0x10 into
    // (16 * 255) >> 8 = 15.
    layer.blendOnSurface(dst.get(), 0, 0, {0, 0, 2, 2}, 0);
    EXPECT_EQ(pixelAt(dst.get(), 1, 1), 0xff102030u);
}

TEST(BlendOnSurface, DrawsTheCurrentCell)
{
    AnimationInfo layer;
    SurfacePtr pic = makeSurface(4, 1, {0xff000001, 0xff000002, 0xff000003, 0xff000004});
    giveImage(layer, pic.get(), 2);
    layer.setCell(1);
    SurfacePtr dst = filledSurface(3, 1, 0xff000000);
    layer.blendOnSurface(dst.get(), 0, 0, {0, 0, 3, 1}, 256);
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0xff000003u);
    EXPECT_EQ(pixelAt(dst.get(), 1, 0), 0xff000004u);
    EXPECT_EQ(pixelAt(dst.get(), 2, 0), 0xff000000u) << "nothing beyond the cell";
}

struct ClipCase {
    const char* what;
    int x, y;
    SDL_Rect clip;
    // Expected dst (3 x 3) as a map: '.' untouched, digit = layer pixel number.
    const char* rows[3];
};

TEST(BlendOnSurface, ClipsToDestinationAndImage)
{
    // Layer pixel n (1..4) of a 2 x 2 image has blue n.
    const ClipCase cases[] = {
        {"inside", 1, 1, {0, 0, 3, 3}, {"...", ".12", ".34"}},
        {"partly left and above", -1, -1, {0, 0, 3, 3}, {"4..", "...", "..."}},
        {"partly right and below", 2, 2, {0, 0, 3, 3}, {"...", "...", "..1"}},
        {"clip larger than dst", 2, 0, {-100, -100, 1000, 1000}, {"..1", "..3", "..."}},
        {"clip cuts the cell", 0, 0, {1, 0, 1, 3}, {".2.", ".4.", "..."}},
        {"clip outside dst", 0, 0, {5, 5, 3, 3}, {"...", "...", "..."}},
        {"far away", 1 << 30, -(1 << 30), {0, 0, 3, 3}, {"...", "...", "..."}},
    };
    for (const ClipCase& c : cases) {
        AnimationInfo layer;
        SurfacePtr pic = makeSurface(2, 2, {0xff000001, 0xff000002, 0xff000003, 0xff000004});
        giveImage(layer, pic.get());
        SurfacePtr dst = filledSurface(3, 3, 0xff0000ee);
        // Drawn at (-1, -1), layer pixel 4 in column 1, row 1 lands on (0, 0) and the other three
        // fall outside. The background's blue 0xee matches no layer pixel, so untouched pixels can
        // be told apart.
        layer.blendOnSurface(dst.get(), c.x, c.y, c.clip, 256);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++) {
                const char want = c.rows[y][x];
                const Uint32 expected = want == '.' ? 0xff0000ee : 0xff000000u | Uint32(want - '0');
                EXPECT_EQ(pixelAt(dst.get(), x, y), expected) << c.what << " at " << x << "," << y;
            }
    }
}

TEST(BlendOnSurface, CellWiderThanTheImageReadsOnlyTheImage)
{
    AnimationInfo layer;
    SurfacePtr pic = filledSurface(2, 2, 0xff00ff00);
    giveImage(layer, pic.get());
    layer.draw_rect.w = 50;  // a cell size that no longer matches the image
    layer.draw_rect.h = 50;
    SurfacePtr dst = filledSurface(8, 8, 0xff000000);
    layer.blendOnSurface(dst.get(), 0, 0, {0, 0, 8, 8}, 256);
    EXPECT_EQ(pixelAt(dst.get(), 1, 1), 0xff00ff00u);
    EXPECT_EQ(pixelAt(dst.get(), 2, 0), 0xff000000u);
    EXPECT_EQ(pixelAt(dst.get(), 0, 2), 0xff000000u);
}

TEST(BlendOnSurface, AddAndSubtract)
{
    AnimationInfo layer;
    SurfacePtr pic = filledSurface(1, 1, 0xff804020);
    giveImage(layer, pic.get());
    SurfacePtr dst = filledSurface(1, 1, 0xffa0a0a0);
    layer.blend_kind = AnimationInfo::blend_add;
    layer.blendOnSurface(dst.get(), 0, 0, {0, 0, 1, 1}, 256);
    // e = 255: (0x80 * 255) >> 8 = 127, (0x40 * 255) >> 8 = 63, (0x20 * 255) >> 8 = 31
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0x00ffdfbfu);
    // Subtracting the same amounts brings green and blue back to 0xa0. Red was held at 255 by the
    // add, so 255 - 127 leaves 0x80.
    layer.blend_kind = AnimationInfo::blend_subtract;
    layer.blendOnSurface(dst.get(), 0, 0, {0, 0, 1, 1}, 256);
    EXPECT_EQ(pixelAt(dst.get(), 0, 0), 0x0080a0a0u);
}

// A 3 x 2 layer with distinct pixels, drawn centred on (cx, cy) = (5, 5).
struct TransformFixture {
    AnimationInfo layer;
    SurfacePtr dst = filledSurface(11, 11, 0xff000000);
    TransformFixture(int sx, int sy, int degrees)
    {
        SurfacePtr pic = makeSurface(3, 2, {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006});
        giveImage(layer, pic.get());
        layer.draw_rect.x = 5;
        layer.draw_rect.y = 5;
        layer.scale_x_percent = sx;
        layer.scale_y_percent = sy;
        layer.rotation_degrees = degrees;
        // The matrix is derived from scale and rotation, so this comes after they are set and
        // before blendOnSurface2, which draws by it.
        layer.calcAffineMatrix();
        layer.blendOnSurface2(dst.get(), 5, 5, {0, 0, 11, 11}, 256);
    }
    int at(int x, int y) { return int(pixelAt(dst.get(), x, y) & 0xff); }
};

TEST(BlendOnSurface2, IdentityPutsTheCellCentredOnThePoint)
{
    TransformFixture f(100, 100, 0);
    // Source column = dx + w/2 (w/2 = 1), row = dy + h/2 (h/2 = 1).
    EXPECT_EQ(f.at(4, 4), 1);
    EXPECT_EQ(f.at(6, 4), 3);
    EXPECT_EQ(f.at(4, 5), 4);
    EXPECT_EQ(f.at(6, 5), 6);
    EXPECT_EQ(f.at(5, 6), 0);
    EXPECT_EQ(f.at(3, 5), 0);
}

TEST(BlendOnSurface2, MirrorsWithNegativeScale)
{
    // With x mirrored the source column is 1 - dx, so destination x = 4 (dx = -1) reads column 2,
    // which is pixel 3 in the top row.
    TransformFixture f(-100, 100, 0);
    EXPECT_EQ(f.at(4, 4), 3);
    EXPECT_EQ(f.at(6, 4), 1);
    EXPECT_EQ(f.at(4, 5), 6);
}

TEST(BlendOnSurface2, RotatesByNinetyDegrees)
{
    TransformFixture f(100, 100, 90);
    // Matrix entries are scaled by 1000, so these two stand for -1 and 1.
    EXPECT_EQ(f.layer.inverse_transform[1], -1000);
    EXPECT_EQ(f.layer.inverse_transform[2], 1000);
    // Destination (5 + dx, 5 + dy) takes source column 1 - dy, row 1 + dx:
    // the 3 x 2 picture becomes 2 x 3, its top row in the left column.
    const int expected[3][3] = {{3, 6, 0}, {2, 5, 0}, {1, 4, 0}};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(f.at(4 + x, 4 + y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(f.at(5, 3), 0);
}

TEST(BlendOnSurface2, ScaleZeroDrawsNothing)
{
    // A width scaled to 0 has no inverse that leads from destination pixels back to the source, so
    // nothing may be drawn.
    TransformFixture f(0, 100, 0);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 11; x++) EXPECT_EQ(f.at(x, y), 0);
}

TEST(BlendOnSurface2, HugeScaleStaysInBounds)
{
    // Matrix products that would overflow 32 bits; sanitizers watch the rest.
    TransformFixture f(2000000000, -2000000000, 33);
    EXPECT_GT(f.layer.transform_bounds.w, 11);
    // At 1 percent the picture is smaller than a pixel, but the centre still maps to column 1, row
    // 1, which is pixel 5.
    TransformFixture g(1, 1, 0);
    EXPECT_EQ(g.at(5, 5), 5);
}

TEST(BlendText, CoverageOverExistingPixel)
{
    AnimationInfo layer;
    SurfacePtr pic = filledSurface(2, 1, 0x80102030);
    giveImage(layer, pic.get());
    SurfacePtr glyph(SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 8, SDL_PIXELFORMAT_INDEX8));
    static_cast<unsigned char*>(glyph->pixels)[0] = 200;
    static_cast<unsigned char*>(glyph->pixels)[1] = 0;
    layer.blendText(glyph.get(), 0, 0, rgb_t{255, 0, 100}, nullptr, false);
    // A' = 255 - ((127 * 55) >> 8) = 228; e = (128 * 55) >> 8 = 27
    const Uint32 na = 228, e = 27, g = 200;
    // The old colour has weight e, the text colour weight g, and the sum is divided by the new
    // alpha: red is (16 * 27 + 255 * 200) / 228 = 225, green 864 / 228 = 3 and blue 21296 / 228 =
    // 93.
    const Uint32 r = (0x10 * e + 255 * g) / na, gr = (0x20 * e) / na, b = (0x30 * e + 100 * g) / na;
    EXPECT_EQ(pixelAt(layer.image, 0, 0), (na << 24) | (r << 16) | (gr << 8) | b);
    EXPECT_EQ(pixelAt(layer.image, 1, 0), 0x80102030u) << "coverage 0 leaves the pixel";
}

TEST(BlendText, RotatedAndClipped)
{
    AnimationInfo layer;
    SurfacePtr pic = filledSurface(4, 4, 0x00000000);
    giveImage(layer, pic.get());
    // Glyph 3 wide, 2 high; rotated it is 2 wide and 3 high.
    SurfacePtr glyph(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 8, SDL_PIXELFORMAT_INDEX8));
    unsigned char* gp = static_cast<unsigned char*>(glyph->pixels);
    const unsigned char cov[2][3] = {{255, 0, 0}, {0, 0, 255}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) gp[y * glyph->pitch + x] = cov[y][x];
    layer.blendText(glyph.get(), 0, 0, rgb_t{255, 255, 255}, nullptr, true);
    // Output (i, j) takes glyph row (1 - i), column j.
    EXPECT_EQ(pixelAt(layer.image, 1, 0) >> 24, 255u);
    EXPECT_EQ(pixelAt(layer.image, 0, 2) >> 24, 255u);
    EXPECT_EQ(pixelAt(layer.image, 0, 0) >> 24, 0u);

    layer.fill(0, 0, 0, 0);
    const SDL_Rect clip = {0, 1, 4, 4};
    // The clip starts at row 1, so the covered pixel at (1, 0) is lost and the one at (0, 2)
    // stays.
    layer.blendText(glyph.get(), 0, 0, rgb_t{255, 255, 255}, &clip, true);
    EXPECT_EQ(pixelAt(layer.image, 1, 0) >> 24, 0u) << "cut by the clip";
    EXPECT_EQ(pixelAt(layer.image, 0, 2) >> 24, 255u);

    layer.fill(0, 0, 0, 0);
    // At x = 3 only the glyph's first column fits into the 4-pixel image; its coverage of 255
    // lands on (3, 2).
    layer.blendText(glyph.get(), 3, 2, rgb_t{255, 255, 255}, nullptr, false);
    EXPECT_EQ(pixelAt(layer.image, 3, 2) >> 24, 255u) << "cut to the image";
    // Columns -5 to -3 and rows -5 to -4 lie wholly outside the image, so the call has nothing to
    // draw and only has to return.
    layer.blendText(glyph.get(), -5, -5, rgb_t{255, 255, 255}, nullptr, false);
}

}  // namespace
