// Composition order, dirty-rectangle flushing and cell animation on an
// engine with small hand-made screen surfaces and no window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "VelmoraLabel.h"
#include "pixel_test_support.h"

namespace {

const Uint32 red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, white = 0xffffffff, grey = 0xff808080;

// The screen surfaces are opaque: what their alpha byte holds does not count.
Uint32 opaqueAt(SDL_Surface* s, int x, int y) { return pixelAt(s, x, y) | 0xff000000u; }

// Turns a layer into one visible cell of w x h in a single colour. update_showing() follows the
// change of visible_flag, as it does elsewhere in these tests, and a layer that uses a transform
// also needs its matrix computed from the 100 percent scale set just before.
void makeLayer(AnimationInfo& a, Uint32 argb, int x = 0, int y = 0, int w = 1, int h = 1)
{
    a.cell_count = 1;
    a.transparency_mode = AnimationInfo::opaque;
    a.allocImage(w, h);
    a.fill(Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24));
    a.draw_rect.x = x;
    a.draw_rect.y = y;
    a.visible_flag = true;
    a.update_showing();
    if (a.use_transform) {
        a.scale_x_percent = a.scale_y_percent = 100;
        a.calcAffineMatrix();
    }
}

// Holds an engine whose composite and upload surfaces are 8 x 8 and whose background is grey, so
// grey in a result means that no other layer covered that pixel.
class Screen : public testing::Test {
protected:
    void SetUp() override
    {
        e.reset(new VelmoraLabel);
        e->screen_w = 8;
        e->screen_h = 8;
        e->composite_surface = screenSurface(8, 8);
        e->upload_surface = screenSurface(8, 8);
        makeLayer(e->bg_layer, grey, 0, 0, 8, 8);
    }
    void TearDown() override
    {
        // The surfaces belong to the fixture. The pointers are cleared before the engine goes, so
        // its destructor finds no freed surface behind them.
        SDL_FreeSurface(e->composite_surface);
        SDL_FreeSurface(e->upload_surface);
        e->composite_surface = e->upload_surface = nullptr;
        e.reset();
    }
    // Composes the whole surface and returns its top left pixel. The surface is not cleared in
    // between, so a mode that draws nothing returns the previous picture.
    Uint32 composed(int mode = 1)
    {
        e->refreshSurface(e->composite_surface, nullptr, mode);
        return opaqueAt(e->composite_surface, 0, 0);
    }
    std::unique_ptr<VelmoraLabel> e;
};

// Lower numbers lie on top. At the default border sprite 500 is under the standing picture and 499
// over it; with 600 both are over it, and 499 still covers 500.
TEST_F(Screen, StandingPicturesSplitTheSpritesAtHumanz)
{
    makeLayer(e->standing_layers[0], green);
    makeLayer(e->sprites[500], red);
    EXPECT_EQ(composed(), green);
    makeLayer(e->sprites[499], blue);
    EXPECT_EQ(composed(), blue);
    e->standing_z_border = 600;
    EXPECT_EQ(composed(), blue);
    // An out-of-table border must not index past the sprites.
    e->standing_z_border = 5000;
    e->sprites[499].remove();
    EXPECT_EQ(composed(), red);
    e->standing_z_border = -50;
    EXPECT_EQ(composed(), green);
}

TEST_F(Screen, ReducedModeLeavesOutTheLowSpritesAndBars)
{
    e->standing_z_border = 5;
    makeLayer(e->sprites[3], red);
    EXPECT_EQ(composed(1), red);
    EXPECT_EQ(composed(1 | VelmoraLabel::refresh_reduced), grey);
    e->bar_layers[0] = new AnimationInfo;
    makeLayer(*e->bar_layers[0], blue);
    EXPECT_EQ(composed(1), blue);
    // This check leaves grey on the surface, which the mode 0 check relies on; straight after the
    // mode 1 check it would find blue.
    EXPECT_EQ(composed(1 | VelmoraLabel::refresh_reduced), grey);
    EXPECT_EQ(composed(0), grey);  // mode 0 draws nothing: the last picture stays
}

TEST_F(Screen, HumanOrderDrawsSlotZeroOnTop)
{
    makeLayer(e->standing_layers[0], red);
    makeLayer(e->standing_layers[1], green);
    makeLayer(e->standing_layers[2], blue);
    EXPECT_EQ(composed(), blue);  // default order 2, 1, 0
    // The first entry of human_order is the topmost layer. With entry 1 unchanged the order
    // becomes 0, 1, 2 and red wins; -1 leaves its place empty, so layer 1 comes up.
    e->human_order[0] = 0;
    e->human_order[2] = 2;
    EXPECT_EQ(composed(), red);
    e->human_order[0] = -1;
    EXPECT_EQ(composed(), green);
}

TEST_F(Screen, WindowbackPutsTheSecondSetUnderTheLowSprites)
{
    // The second set normally lies in front of sprite 0. The hiding flags are then raised one at a
    // time, which uncovers the layers from the front to the background.
    makeLayer(e->sprites2[0], blue);
    makeLayer(e->sprites[0], red);
    EXPECT_EQ(composed(), blue);
    e->windowback_on = true;
    EXPECT_EQ(composed(), red);
    e->all_sprites_hidden = true;
    EXPECT_EQ(composed(), blue);
    e->all_sprites2_hidden = true;
    EXPECT_EQ(composed(), grey);
}

TEST_F(Screen, NegativeAndMonochromeFilters)
{
    makeLayer(e->sprites[10], 0xff102030);
    // Each channel becomes 255 minus itself: 0x10 gives 0xef, 0x20 gives 0xdf and 0x30 gives 0xcf.
    e->negative_mode = 1;
    EXPECT_EQ(composed(), 0xffefdfcf);
    for (int i = 0; i < 256; i++) e->mono_tint_table[i][0] = e->mono_tint_table[i][1] = e->mono_tint_table[i][2] = 7;
    e->mono_tint_on = true;
    // Mode 2 inverts after the tint: the table turns any value into 7, and 255 - 7 = 248 = 0xf8.
    // Inverting first would end in 7.
    e->negative_mode = 2;
    EXPECT_EQ(composed(), 0xfff8f8f8);
}

TEST_F(Screen, BackgroundIsOpaqueAndCentred)
{
    e->bg_layer.source_text = "#102030";
    e->createBackground();
    EXPECT_EQ(composed(), 0xff102030);
    e->bg_layer.source_text = "white";
    e->createBackground();
    EXPECT_EQ(composed(), white);
}

// A colour background keeps no full-screen buffer, yet the commands that draw
// or replace the layer's own pixels see the colour.
TEST_F(Screen, ColourBackgroundsHoldNoPixelsUntilDrawnDirectly)
{
    e->bg_layer.source_text = "#102030";
    e->createBackground();
    EXPECT_EQ(e->bg_layer.image, nullptr);
    EXPECT_EQ(composed(), 0xff102030);

    SDL_FillRect(e->composite_surface, nullptr, red);
    e->drawbgCommand("drawbg");
    EXPECT_EQ(opaqueAt(e->composite_surface, 7, 7), 0xff102030u);

    e->bg_layer.source_text = "black";
    e->createBackground();
    // bgcopy takes the upload surface's picture into the layer, so the layer must get an image
    // here, and blue replaces the black named by source_text.
    SDL_FillRect(e->upload_surface, nullptr, blue);
    e->bgcopyCommand("bgcopy");
    ASSERT_NE(e->bg_layer.image, nullptr);
    EXPECT_EQ(composed(), blue);
    EXPECT_EQ(opaqueAt(e->composite_surface, 7, 7), blue);
}

// The window shows the uploaded picture in its own colours when the texture
// takes the window's pixel layout, scaled into a window of another shape.
TEST_F(Screen, PresentedWindowShowsTheUploadedColours)
{
    // The dummy driver must be chosen before the video subsystem starts; SDL reads the variable at
    // that point.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    e->app_window = SDL_CreateWindow("present", 0, 0, 7, 5, SDL_WINDOW_RESIZABLE);
    e->renderer = SDL_CreateRenderer(e->app_window, -1, SDL_RENDERER_PRESENTVSYNC);
    ASSERT_NE(e->renderer, nullptr);
    SDL_RenderSetLogicalSize(e->renderer, 8, 8);
    // The software renderer converts nothing when the layouts agree.
    EXPECT_EQ(e->screenTextureFormat(), Uint32(SDL_PIXELFORMAT_RGB888));
    e->screen_texture = SDL_CreateTexture(e->renderer, e->screenTextureFormat(), SDL_TEXTUREACCESS_STREAMING, 8, 8);
    SDL_SetTextureBlendMode(e->screen_texture, SDL_BLENDMODE_NONE);
    SDL_FillRect(e->upload_surface, nullptr, 0x80102030);  // the alpha byte must not show
    e->presentUploadSurface();
    Uint32 shown[7 * 5];
    ASSERT_EQ(SDL_RenderReadPixels(e->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown, 7 * 4), 0);
    // Row 2, column 3 lies inside the picture: 8 x 8 is scaled by 5/8 to fit the height of 5,
    // which leaves spare columns at the sides.
    EXPECT_EQ(shown[2 * 7 + 3], 0xff102030u);
    SDL_DestroyTexture(e->screen_texture);
    SDL_DestroyRenderer(e->renderer);
    SDL_DestroyWindow(e->app_window);
    // The handles are destroyed, so the engine must not still hold them when TearDown deletes it.
    e->screen_texture = nullptr;
    e->renderer = nullptr;
    e->app_window = nullptr;
}

TEST_F(Screen, FlushRecomposesOnlyTheDirtyRectangles)
{
    e->flush(1, nullptr);
    EXPECT_EQ(opaqueAt(e->upload_surface, 5, 5), 0xff000000u);  // nothing marked yet
    e->dirty_rect.fill(8, 8);
    e->flush(1, nullptr);
    EXPECT_EQ(opaqueAt(e->upload_surface, 5, 5), grey);
    makeLayer(e->sprites[1], red, 0, 0, 8, 8);
    // Nothing marked: nothing recomposed or uploaded.
    e->flush(1);
    EXPECT_EQ(opaqueAt(e->upload_surface, 0, 0), grey);

    // Two far corners: a flush of their common bounding box would also turn (3, 3) red, in both
    // surfaces.
    e->dirty_rect.add({0, 0, 1, 1});
    e->dirty_rect.add({6, 6, 1, 1});
    e->flush(1);
    EXPECT_EQ(opaqueAt(e->upload_surface, 0, 0), red);
    EXPECT_EQ(opaqueAt(e->upload_surface, 6, 6), red);
    EXPECT_EQ(opaqueAt(e->upload_surface, 3, 3), grey);
    EXPECT_EQ(opaqueAt(e->composite_surface, 3, 3), grey);
    EXPECT_EQ(e->dirty_rect.area, 0);

    // A rectangle past the screen's edges is cut to it.
    SDL_Rect wide = {-4, 2, 100, 1};
    e->flush(1, &wide);
    EXPECT_EQ(opaqueAt(e->upload_surface, 7, 2), red);
    EXPECT_EQ(opaqueAt(e->upload_surface, 7, 3), grey);

    SDL_Rect one = {3, 3, 1, 1};
    e->flush(1, &one, true, true);
    EXPECT_EQ(opaqueAt(e->upload_surface, 3, 3), red);
}

// A three-cell layer with the given durations, animated and shown.
void makeAnimated(AnimationInfo& a, int cycle, std::vector<int> durations)
{
    // Each cell is one pixel wide, so the image is as wide as the number of durations. cell_index
    // is not set here; a reused layer needs reset() first.
    a.cell_count = int(durations.size());
    a.allocImage(a.cell_count, 1);
    a.cell_durations = durations;
    a.cycle_kind = cycle;
    a.animated = true;
    a.visible_flag = true;
    a.update_showing();
}

TEST_F(Screen, CellSequences)
{
    const struct {
        int cycle;
        std::vector<int> cells;
    } cases[] = {
        {AnimationInfo::cycle_wrap, {1, 2, 0, 1, 2}},
        {AnimationInfo::cycle_stop, {1, 2, 2, 2, 2}},
        {AnimationInfo::cycle_bounce, {1, 2, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        AnimationInfo& a = e->sprites[7];
        a.reset();
        makeAnimated(a, c.cycle, {100, 100, 100});
        for (size_t i = 0; i < c.cells.size(); i++) {
            // proceedAnimation() returns the milliseconds until the next change, and
            // resetRemainingTime() takes off the time passed. Handing the whole of d back makes
            // the next cell due at once. A stopped sequence stays on cell 2 but still reports its
            // 100.
            const int d = e->proceedAnimation();
            EXPECT_EQ(d, 100) << c.cycle << " step " << i;
            EXPECT_EQ(a.cell_index, c.cells[i]) << c.cycle << " step " << i;
            e->resetRemainingTime(d);
        }
    }
}

TEST_F(Screen, EachCellShowsForItsOwnDuration)
{
    AnimationInfo& a = e->sprites[3];
    makeAnimated(a, AnimationInfo::cycle_wrap, {300, 100, 0});
    // A new layer has no time left on cell 0, so the first call moves on without waiting 300 ms.
    EXPECT_EQ(e->proceedAnimation(), 100);  // cell 1 entered
    e->resetRemainingTime(40);
    EXPECT_EQ(e->proceedAnimation(), 60);  // not due yet
    EXPECT_EQ(a.cell_index, 1);
    e->resetRemainingTime(60);
    EXPECT_EQ(e->proceedAnimation(), 1);  // a 0 ms cell counts as 1 ms
    EXPECT_EQ(a.cell_index, 2);
    // 1 - 5 leaves the layer 4 ms late; cell 0 still gets its full 300, not 296.
    e->resetRemainingTime(5);  // overdue counts as due
    EXPECT_EQ(e->proceedAnimation(), 300);
    EXPECT_EQ(a.cell_index, 0);

    a.visible_flag = false;
    a.update_showing();
    EXPECT_EQ(e->proceedAnimation(), 0);
}

TEST_F(Screen, AnimationRedrawsTheChangedCell)
{
    AnimationInfo& a = e->sprites[3];
    makeAnimated(a, AnimationInfo::cycle_wrap, {100, 100});
    a.fill(255, 0, 0, 255);
    // With two cells of one pixel, index 1 is the whole of cell 1. The test calls no flush:
    // proceedAnimation() itself must bring the change to the upload surface.
    reinterpret_cast<Uint32*>(a.image->pixels)[1] = blue;
    e->proceedAnimation();
    EXPECT_EQ(opaqueAt(e->upload_surface, 0, 0), blue);
}

TEST_F(Screen, StopAnimationNeedsATimedWait)
{
    e->pending_wait_ms = 50;
    e->stopAnimation(1);
    EXPECT_EQ(e->pending_wait_ms, 50);
    e->wait_state_flags = wait_timer;
    e->stopAnimation(1);
    EXPECT_EQ(e->pending_wait_ms, -1);
    EXPECT_EQ(e->wait_state_flags, 0);
}

}  // namespace

namespace {

TEST_F(Screen, MaskBlendKinds)
{
    SDL_Surface* from = screenSurface(8, 8);
    SDL_Surface* to = screenSurface(8, 8);
    SDL_FillRect(to, nullptr, 0xffffffff);
    // A 2x1 mask tiled from the origin: blue 0 and 200.
    SDL_Surface* mask = AnimationInfo::allocSurface(2, 1);
    reinterpret_cast<Uint32*>(mask->pixels)[0] = 0xff000000;
    reinterpret_cast<Uint32*>(mask->pixels)[1] = 0xff0000c8;
    // Weights are out of 256 and the largest is 255, so full white comes out as 255 * 255 / 256 =
    // 254 = 0xfe. The soft kind uses value minus mask, limited to 0..255: at 400, mask 200 gives
    // 200, and 255 * 200 / 256 = 199 = 0xc7; at 100 it falls below 0 and the old black stays.
    const struct {
        int kind;
        unsigned value;
        Uint32 at0, at1;
    } cases[] = {
        {1, 128, 0x7f7f7f, 0x7f7f7f},  // crossfade ignores the mask
        {3, 100, 0xfefefe, 0x000000},  // hard: any difference shows the new picture
        {4, 100, 0x636363, 0x000000},  // soft edge
        {4, 400, 0xfefefe, 0xc7c7c7},
    };
    for (const auto& c : cases) {
        SDL_Rect clip = {0, 0, 4, 1};
        e->alphaMaskBlend(mask, c.kind, c.value, &clip, from, to, e->composite_surface);
        const Uint32* row = reinterpret_cast<const Uint32*>(e->composite_surface->pixels);
        EXPECT_EQ(row[0], c.at0) << c.kind << " " << c.value;
        EXPECT_EQ(row[3], c.at1) << c.kind << " " << c.value;
        EXPECT_EQ(row[4], 0xff000000u);  // outside the clip
    }
    SDL_FreeSurface(mask);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}

TEST_F(Screen, GlyphBlendIsClippedAndRotates)
{
    SDL_Surface* glyph = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 8, SDL_PIXELFORMAT_INDEX8);
    unsigned char* g = static_cast<unsigned char*>(glyph->pixels);
    memset(g, 0, size_t(glyph->pitch) * 2);
    g[0] = 255;               // row 0, column 0
    g[glyph->pitch + 2] = 255;  // row 1, column 2
    SDL_Color white_text = {255, 255, 255, 255};
    SDL_FillRect(e->composite_surface, nullptr, 0);
    e->alphaBlendText(e->composite_surface, {6, 6, 3, 2}, glyph, white_text, nullptr, false);
    EXPECT_EQ(opaqueAt(e->composite_surface, 6, 6), 0xfffefefe);
    EXPECT_EQ(opaqueAt(e->composite_surface, 7, 7), 0xff000000u);  // column 2 lies past the screen
    SDL_FillRect(e->composite_surface, nullptr, 0);
    // Turned: output (i, j) comes from glyph row (1 - i), column j.
    e->alphaBlendText(e->composite_surface, {0, 0, 2, 3}, glyph, white_text, nullptr, true);
    // Glyph row 0, column 0 lands at i = 1, j = 0, and row 1, column 2 at i = 0, j = 2.
    EXPECT_EQ(opaqueAt(e->composite_surface, 1, 0), 0xfffefefe);
    EXPECT_EQ(opaqueAt(e->composite_surface, 0, 2), 0xfffefefe);
    EXPECT_EQ(opaqueAt(e->composite_surface, 0, 0), 0xff000000u);
    SDL_FreeSurface(glyph);
}

}  // namespace
