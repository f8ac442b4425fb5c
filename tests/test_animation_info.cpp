// Layer record: life cycle, copies, cells, clipping, the transform matrix
// and the conversion of pictures by transparency mode.
#include <gtest/gtest.h>

#include <string>

#include "AnimationInfo.h"
#include "pixel_test_support.h"

namespace {

TEST(AnimationInfo, ConstructionAndReset)
{
    AnimationInfo layer;
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::key_top_left);
    EXPECT_EQ(layer.opacity, 256);
    EXPECT_EQ(layer.glyph_height, -1);
    // Matrix entries are in thousandths, so 1000 on the diagonal and a new layer's matrix leave
    // sizes unchanged.
    EXPECT_EQ(layer.transform[0], 1000);
    EXPECT_EQ(layer.transform[3], 1000);
    EXPECT_EQ(layer.image, nullptr);

    layer.transparency_mode = AnimationInfo::opaque;
    layer.use_transform = true;
    layer.cell_count = 2;
    layer.allocImage(4, 2);
    layer.visible_flag = true;
    layer.opacity = 10;
    // Everything changed above goes back to its starting value except the mode and use_transform,
    // so a layer reused after reset still carries those two.
    layer.reset();
    EXPECT_EQ(layer.image, nullptr);
    EXPECT_EQ(layer.cell_count, 0);
    EXPECT_EQ(layer.opacity, 256);
    EXPECT_FALSE(layer.visible_flag);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::opaque) << "reset keeps the mode";
    EXPECT_TRUE(layer.use_transform) << "reset keeps use_transform";
}

TEST(AnimationInfo, RemoveKeepsPositionRemoveTagKeepsImage)
{
    AnimationInfo layer;
    layer.cell_count = 1;
    layer.allocImage(2, 2);
    layer.tagged_name = ":c;a.png";
    layer.draw_rect.x = 7;
    layer.opacity = 100;
    // Neither the picture nor the name it was loaded under may change here; only remove, below,
    // drops them.
    layer.removeTag();
    EXPECT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.tagged_name, ":c;a.png");
    layer.remove();
    EXPECT_EQ(layer.image, nullptr);
    EXPECT_EQ(layer.tagged_name, "");
    // Position and opacity survive remove, whereas reset would put the opacity back to 256.
    EXPECT_EQ(layer.draw_rect.x, 7);
    EXPECT_EQ(layer.opacity, 100);
}

TEST(AnimationInfo, DeepCopyOwnsItsPixels)
{
    AnimationInfo src;
    SurfacePtr pic = makeSurface(2, 1, {0xff112233, 0xff445566});
    src.cell_count = 1;
    src.allocImage(2, 1);
    src.copySurface(pic.get(), nullptr);
    src.tagged_name = "a.png";
    src.cell_durations = {5};

    AnimationInfo copy;
    copy.deepcopy(src);
    ASSERT_NE(copy.image, nullptr);
    EXPECT_NE(copy.image, src.image);
    EXPECT_FALSE(copy.image_borrowed);
    EXPECT_EQ(copy.tagged_name, "a.png");
    EXPECT_EQ(copy.cell_durations.size(), 1u);
    EXPECT_EQ(pixelAt(copy.image, 1, 0), 0xff445566u);
    // Overwriting the source shows that the copy has pixels of its own; a shared surface would now
    // read 0.
    src.fill(0, 0, 0, 0);
    EXPECT_EQ(pixelAt(copy.image, 1, 0), 0xff445566u);
    copy.deepcopy(copy);  // itself: nothing
    EXPECT_NE(copy.image, nullptr);
}

TEST(AnimationInfo, BorrowedImageOutlivesItsOwner)
{
    // Declared outside the block so that it is still alive when the owner and the second borrower
    // are destroyed.
    AnimationInfo copy;
    {
        AnimationInfo src;
        src.cell_count = 1;
        src.allocImage(1, 1);
        src.fill(1, 2, 3, 4);
        copy.borrow(src);
        EXPECT_TRUE(copy.image_borrowed);
        EXPECT_EQ(copy.image, src.image);
        src.fill(9, 9, 9, 9);  // shared: the borrower sees it
        EXPECT_EQ(pixelAt(copy.image, 0, 0), 0x09090909u);

        AnimationInfo again;
        // Borrowing carries through deepcopy, so code that needs private pixels cannot count on
        // deepcopy alone when its source is itself a borrower.
        again.deepcopy(copy);  // a borrowed source gives a borrowed copy
        EXPECT_TRUE(again.image_borrowed);
        EXPECT_EQ(again.image, src.image);
    }
    // The owner is gone; the borrowed image is still valid.
    ASSERT_NE(copy.image, nullptr);
    EXPECT_EQ(pixelAt(copy.image, 0, 0), 0x09090909u);
    copy.reset();
}

TEST(AnimationInfo, SetCell)
{
    AnimationInfo layer;
    layer.cell_count = 4;
    // Indexes are clamped to the range 0 to cell_count - 1, so with four cells -5 gives 0 and 99
    // gives 3.
    const int cases[][2] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {99, 3}};
    for (auto& c : cases) {
        layer.setCell(c[0]);
        EXPECT_EQ(layer.cell_index, c[1]) << c[0];
    }
    // With no cells the upper limit would be -1; the lower limit has to win, giving 0.
    layer.cell_count = 0;
    layer.setCell(3);
    EXPECT_EQ(layer.cell_index, 0);
}

TEST(AnimationInfo, ProceedAnimation)
{
    struct Case {
        int kind, cells;
        const char* expected;  // cells after each step, '.' = no change reported
    };
    // Every run starts at cell 0, which is not in the strings. With three cells, bouncing turns
    // round at 2 and at 0 without repeating either, wrapping goes from 2 to 0, and stopping
    // reports no change once 2 is reached. A single cell never reports a change, even when
    // wrapping.
    const Case cases[] = {
        {AnimationInfo::cycle_bounce, 3, "1210121"},
        {AnimationInfo::cycle_wrap, 3, "1201201"},
        {AnimationInfo::cycle_stop, 3, "12..."},
        {AnimationInfo::cycle_still, 3, "....."},
        {AnimationInfo::cycle_wrap, 1, "..."},
    };
    for (const Case& c : cases) {
        AnimationInfo layer;
        layer.cycle_kind = c.kind;
        layer.cell_count = c.cells;
        layer.cell_durations = {10, 20, 30};
        std::string got;
        // The length of the expected string sets the number of steps, and each cell index has to
        // fit one digit.
        for (size_t i = 0; c.expected[i]; i++) {
            const bool changed = layer.proceedAnimation();
            got += changed ? char('0' + layer.cell_index) : '.';
        }
        EXPECT_EQ(got, c.expected) << "kind " << c.kind;
    }
    AnimationInfo stop;
    stop.cycle_kind = AnimationInfo::cycle_stop;
    stop.cell_count = 3;
    stop.cell_durations = {10, 20, 30};
    // Two steps reach the last cell and three more leave it there, with the time left equal to
    // that cell's own duration of 30.
    for (int i = 0; i < 5; i++) stop.proceedAnimation();
    EXPECT_EQ(stop.cell_index, 2);
    EXPECT_EQ(stop.time_left, 30);
}

TEST(AnimationInfo, UpdateShowing)
{
    AnimationInfo layer;
    layer.visible_flag = true;
    // The result tells whether showing changed, not what it is now: the second call finds nothing
    // new, and the call that hides the layer returns true as well.
    EXPECT_TRUE(layer.update_showing());
    EXPECT_FALSE(layer.update_showing());
    layer.when_flag = false;
    EXPECT_TRUE(layer.update_showing());
    EXPECT_FALSE(layer.showing);
}

TEST(AnimationInfo, DoClipping)
{
    // clipped is what dst must hold afterwards. out is the surviving part measured from the old
    // corner of dst, which is what a blit needs as its source rectangle.
    struct Case {
        SDL_Rect dst, clip;
        int result;
        SDL_Rect clipped, out;
    };
    // Clipping {5, 5, 10, 10} to {0, 0, 8, 8} leaves columns and rows 5 to 7, so 3 x 3 at offset
    // 0. When nothing is left, the result is -1 and dst stays as it was. In the last case the
    // right edge, 4000000000, does not fit in an int, so adding x and w as ints would overflow.
    const Case cases[] = {
        {{0, 0, 10, 10}, {2, 3, 4, 4}, 0, {2, 3, 4, 4}, {2, 3, 4, 4}},
        {{5, 5, 10, 10}, {0, 0, 8, 8}, 0, {5, 5, 3, 3}, {0, 0, 3, 3}},
        {{10, 0, 5, 5}, {0, 0, 10, 10}, -1, {10, 0, 5, 5}, {0, 0, 0, 0}},  // touches the edge only
        {{0, 10, 5, 5}, {0, 0, 10, 10}, -1, {0, 10, 5, 5}, {0, 0, 0, 0}},
        {{-5, -5, 3, 3}, {0, 0, 10, 10}, -1, {-5, -5, 3, 3}, {0, 0, 0, 0}},
        {{2000000000, 0, 2000000000, 5}, {0, 0, 10, 10}, -1, {2000000000, 0, 2000000000, 5}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SDL_Rect dst = c.dst, out = {0, 0, 0, 0};
        EXPECT_EQ(AnimationInfo::doClipping(&dst, &c.clip, &out), c.result);
        EXPECT_TRUE(SDL_RectEquals(&dst, &c.clipped)) << dst.x << "," << dst.y << " " << dst.w << "x" << dst.h;
        // After a refusal the content of out is not part of the contract checked here.
        if (c.result == 0) {
            EXPECT_TRUE(SDL_RectEquals(&out, &c.out));
        }
    }
    EXPECT_EQ(AnimationInfo::doClipping(nullptr, &cases[0].clip), -1);
}

TEST(AnimationInfo, CopySurfaceClips)
{
    AnimationInfo layer;
    layer.cell_count = 1;
    layer.allocImage(3, 2);
    layer.fill(0, 0, 0, 0);
    SurfacePtr src = makeSurface(2, 2, {1, 2, 3, 4});
    // The zero width and height do not limit the copy; only x and y matter. At (2, 1) in a 3 x 2
    // image just the source's first pixel fits.
    const SDL_Rect pos = {2, 1, 0, 0};
    layer.copySurface(src.get(), nullptr, &pos);
    EXPECT_EQ(pixelAt(layer.image, 2, 1), 1u);
    EXPECT_EQ(pixelAt(layer.image, 1, 1), 0u);

    // The oversized rectangle is cut to the source's right column, pixels 2 and 4, and that column
    // lands at the image's left edge.
    const SDL_Rect rect = {1, 0, 50, 50};
    layer.copySurface(src.get(), &rect);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 2u);
    EXPECT_EQ(pixelAt(layer.image, 0, 1), 4u);
    EXPECT_EQ(pixelAt(layer.image, 1, 0), 0u);

    // It begins one column past the 2-wide source, so nothing may be copied.
    const SDL_Rect beyond = {2, 0, 1, 1};
    layer.fill(0, 0, 0, 0);
    layer.copySurface(src.get(), &beyond);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0u);
    // A negative position drops the source's first row and column, so its last pixel, 4, ends up
    // at (0, 0).
    const SDL_Rect negative = {-1, -1, 0, 0};
    layer.copySurface(src.get(), nullptr, &negative);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 4u);
}

TEST(AnimationInfo, PixelAlphaAndOpaquePoint)
{
    AnimationInfo layer;
    // Two cells of 3 x 2: the first opaque from (1, 0), the second only at (2, 1).
    SurfacePtr pic = makeSurface(6, 2, {0x00000000, 0xff000000, 0xff000000, 0, 0, 0,  //
                                        0x10000000, 0xff000000, 0xff000000, 0, 0, 0xff000000});
    layer.cell_count = 2;
    layer.allocImage(6, 2);
    layer.copySurface(pic.get(), nullptr);
    EXPECT_EQ(layer.getPixelAlpha(1, 0), 255);
    EXPECT_EQ(layer.getPixelAlpha(0, 1), 0x10);
    EXPECT_EQ(layer.getPixelAlpha(7, 0), 0) << "outside";
    layer.setCell(1);
    // Coordinates count from the current cell, so x 2 is column 5 of the image.
    EXPECT_EQ(layer.getPixelAlpha(2, 1), 255);
    // The limits are those of the cell, not of the image: column 2, just left of cell 1, is opaque
    // and would give 255 if only the image's edges were checked.
    EXPECT_EQ(layer.getPixelAlpha(-1, 0), 0);

    // A point opaque in every cell is preferred, and (2, 1) is the only one here.
    SDL_Point p = layer.findOpaquePoint();
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 1);
    // In this row the second cell is fully transparent, so the search falls back to the first
    // cell's (1, 0), even though cell 1 is the current one.
    const SDL_Rect first_row = {0, 0, 3, 1};
    p = layer.findOpaquePoint(&first_row);  // no point opaque in both cells: the first one
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 0);
    AnimationInfo empty;
    p = empty.findOpaquePoint();
    EXPECT_EQ(p.x, 0);
}

TEST(AnimationInfo, AffineMatrix)
{
    AnimationInfo layer;
    // The matrix takes x and y as the centre. A width of 40 at 200 percent spans 80, from 60 to
    // 140, and a height of 20 at 50 percent spans 10, from 45 to 55.
    layer.draw_rect = {100, 50, 40, 20};
    layer.scale_x_percent = 200;
    layer.scale_y_percent = 50;
    layer.calcAffineMatrix();
    EXPECT_EQ(layer.transform[0], 2000);
    EXPECT_EQ(layer.transform[1], 0);
    EXPECT_EQ(layer.transform[3], 500);
    EXPECT_EQ(layer.corners[0][0], 60);
    EXPECT_EQ(layer.corners[0][1], 45);
    EXPECT_EQ(layer.corners[2][0], 140);
    EXPECT_EQ(layer.corners[2][1], 55);
    EXPECT_EQ(layer.transform_bounds.x, 60);
    // The bounds include both end corners: 140 - 60 + 1 is 81, and 55 - 45 + 1 is 11.
    EXPECT_EQ(layer.transform_bounds.w, 81);
    EXPECT_EQ(layer.transform_bounds.h, 11);
    // The inverse is in thousandths too: 1000 * 1000 / 2000 is 500, and 1000 * 1000 / 500 is 2000.
    EXPECT_EQ(layer.inverse_transform[0], 500);
    EXPECT_EQ(layer.inverse_transform[3], 2000);

    // A zero scale makes the determinant zero, so there is no inverse to compute.
    layer.scale_x_percent = 0;
    layer.calcAffineMatrix();
    EXPECT_EQ(layer.inverse_transform[0], 500) << "a zero scale keeps the old inverse";
}

// setupImage over 2 x 1 pictures (two pixels, one cell unless said).
struct ModeCase {
    const char* what;
    int mode;
    bool has_alpha;
    Uint32 p0, p1;
    int width;  // of the layer's image
    // Expected pixels; e1 is not looked at when the image is one pixel wide.
    Uint32 e0, e1;
};

TEST(SetupImage, TransparencyModes)
{
    // With alpha halves, the blue of the second pixel is inverted into the alpha of the first:
    // 0xff - 0x40 is 0xbf. Key modes compare colour without alpha, turn a match into 0x00888888
    // and make the rest opaque, so ff00fe survives a key of ff00ff. A picture's own alpha switches
    // off the halves, key and opaque conversions, but mask mode without a mask still forces full
    // alpha.
    const ModeCase cases[] = {
        {"alpha halves", AnimationInfo::alpha_half, false, 0xff123456, 0xff000040, 1, 0xbf123456, 0},
        {"alpha halves with own alpha", AnimationInfo::alpha_half, true, 0x80123456, 0x40000040, 2, 0x80123456,
         0x40000040},
        {"key top left", AnimationInfo::key_top_left, false, 0x12ff00ff, 0x00ff00fe, 2, 0x00888888, 0xffff00fe},
        {"key top left with own alpha", AnimationInfo::key_top_left, true, 0x12ff00ff, 0x00ff00ff, 2, 0x12ff00ff,
         0x00ff00ff},
        {"key top right", AnimationInfo::key_top_right, false, 0x00010203, 0x00aabbcc, 2, 0xff010203, 0x00888888},
        {"opaque", AnimationInfo::opaque, false, 0x00010203, 0x7f040506, 2, 0xff010203, 0xff040506},
        {"opaque with own alpha", AnimationInfo::opaque, true, 0x00010203, 0x7f040506, 2, 0x00010203, 0x7f040506},
        {"palette", AnimationInfo::palette, false, 0x00010203, 0x7f040506, 2, 0xff010203, 0xff040506},
        {"text copies alpha", AnimationInfo::text, false, 0x00010203, 0x7f040506, 2, 0x00010203, 0x7f040506},
        {"mask without a mask picture", AnimationInfo::mask_image, true, 0x00010203, 0x7f040506, 2, 0xff010203,
         0xff040506},
    };
    for (const ModeCase& c : cases) {
        AnimationInfo layer;
        layer.transparency_mode = c.mode;
        layer.cell_count = 1;
        SurfacePtr pic = makeSurface(2, 1, {c.p0, c.p1});
        layer.setupImage(pic.get(), nullptr, c.has_alpha);
        ASSERT_NE(layer.image, nullptr) << c.what;
        EXPECT_EQ(layer.image->w, c.width) << c.what;
        EXPECT_EQ(layer.draw_rect.w, c.width) << c.what;
        EXPECT_EQ(layer.unscaled_rect.w, c.width) << c.what;
        EXPECT_EQ(pixelAt(layer.image, 0, 0), c.e0) << c.what;
        // A one-pixel image has no second column, so reading x 1 would go past its row.
        if (c.width > 1) {
            EXPECT_EQ(pixelAt(layer.image, 1, 0), c.e1) << c.what;
        }
    }
}

TEST(SetupImage, KeyColourAndWholeKeyedPicture)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::key_colour;
    layer.colour_key = rgb_t{0x11, 0x22, 0x33};
    layer.cell_count = 1;
    // The two pixels differ by one in blue, which shows that the key must match exactly.
    SurfacePtr pic = makeSurface(2, 1, {0xff112233, 0xff112234});
    layer.setupImage(pic.get(), nullptr, false);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0x00888888u);
    EXPECT_EQ(pixelAt(layer.image, 1, 0), 0xff112234u);

    AnimationInfo all;
    // The mode is left at the default, top left key. Every pixel matches the key, and the layer
    // must still get an image, wholly transparent.
    all.cell_count = 1;
    SurfacePtr same = filledSurface(3, 2, 0xffff00ff);
    all.setupImage(same.get(), nullptr, false);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(pixelAt(all.image, x, y), 0x00888888u);
}

TEST(SetupImage, MaskTiledOverEveryCell)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::mask_image;
    layer.cell_count = 2;
    SurfacePtr pic = filledSurface(4, 1, 0xff102030);
    SurfacePtr mask = makeSurface(1, 1, {0xff0000c0});  // blue 0xc0: alpha 0x3f
    layer.setupImage(pic.get(), mask.get(), false);
    for (int x = 0; x < 4; x++) EXPECT_EQ(pixelAt(layer.image, x, 0), 0x3f102030u);

    SurfacePtr own = filledSurface(4, 1, 0x80102030);
    layer.setupImage(own.get(), mask.get(), true);
    // Own alpha and mask alpha are multiplied: 0x80 * 0x3f is 8064, and shifting right by 8 gives
    // 31.
    EXPECT_EQ(pixelAt(layer.image, 3, 0) >> 24, (0x80u * 0x3f) >> 8);
}

TEST(SetupImage, AlphaHalvesPerCell)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::alpha_half;
    layer.cell_count = 2;
    // Each source cell: colour pixel, mask pixel.
    SurfacePtr pic = makeSurface(4, 1, {0xff0000aa, 0xff000000, 0xff0000bb, 0xff0000ff});
    layer.setupImage(pic.get(), nullptr, false);
    // Each 2-pixel source cell shrinks to one pixel, so the image is 2 wide and a cell 1. Halving
    // the picture as a whole would wrongly take the second pixel as colour.
    ASSERT_EQ(layer.image->w, 2);
    EXPECT_EQ(layer.draw_rect.w, 1);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0xff0000aau);
    // Mask blue 0xff gives alpha 0, yet the colour under it is kept.
    EXPECT_EQ(pixelAt(layer.image, 1, 0), 0x000000bbu);
}

TEST(SetupImage, RefusesCellCountsThePictureCannotHold)
{
    // In a 2-pixel-wide picture three cells would be less than a pixel wide each, while 0 and -1
    // give no usable cell width. All three must leave the layer without an image and print a
    // message.
    for (int cells : {0, 3, -1}) {
        AnimationInfo layer;
        layer.cell_count = cells;
        SurfacePtr pic = filledSurface(2, 1, 0xffffffff);
        testing::internal::CaptureStderr();
        layer.setupImage(pic.get(), nullptr, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(layer.image, nullptr) << cells;
        EXPECT_NE(err.find("cannot hold"), std::string::npos) << err;
    }
}

TEST(SetupImage, FromItsOwnImage)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::alpha_half;
    layer.cell_count = 1;
    layer.allocImage(2, 1);
    layer.fill(0, 0, 0x40, 0xff);
    // The source belongs to the layer, so its pixels have to be read before the old image is
    // released. The filled blue of 0x40 serves as both colour and mask, giving alpha 0xbf.
    layer.setupImage(layer.image, layer.image, false);  // the image is replaced by a narrower one
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.image->w, 1);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0xbf000040u);
}

TEST(SetupImage, RescalesByRatio)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::opaque;
    layer.cell_count = 2;
    SurfacePtr pic = makeSurface(4, 2, {0xff0000ff, 0xff0000ff, 0xffff0000, 0xffff0000,  //
                                        0xff0000ff, 0xff0000ff, 0xffff0000, 0xffff0000});
    // A ratio of 3 to 2 turns each 2 x 2 cell into 3 x 3, so the image grows from 4 to 6 columns.
    layer.setupImage(pic.get(), nullptr, false, 3, 2);
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.image->w, 6);
    EXPECT_EQ(layer.image->h, 3);
    EXPECT_EQ(layer.draw_rect.w, 3);
    // This width covers both cells of the picture, whereas draw_rect above has the width of a
    // single cell.
    EXPECT_EQ(layer.unscaled_rect.w, 4) << "the size before rescaling";
    // Columns 2 and 3 meet at the cell border and must stay pure, so scaling may not blend one
    // cell into its neighbour.
    for (int x = 0; x < 6; x++) EXPECT_EQ(pixelAt(layer.image, x, 2), x < 3 ? 0xff0000ffu : 0xffff0000u) << x;
}

TEST(SetupImage, TooWideToResize)
{
    AnimationInfo layer;
    layer.transparency_mode = AnimationInfo::opaque;
    layer.cell_count = 1;
    layer.source_text = "wide.png";
    SurfacePtr pic = filledSurface(100, 1, 0xff000000);
    testing::internal::CaptureStderr();
    // The ratio asks for 100 * 200 = 20000 columns and 200 rows. The width is held to 16300 and
    // the height shrinks in proportion, 200 * 16300 / 20000 = 163, so the picture keeps its shape.
    layer.setupImage(pic.get(), nullptr, false, 200, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              " *** image 'wide.png' is too wide to resize to (20000,200); resizing to (16300,163) instead *** \n");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.image->w, 16300);
}

}  // namespace
