// Image tags, loading pictures through the reader, rectangle pictures, the
// alpha decisions and the messages for missing and broken files.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectReader.h"
#include "VelmoraLabel.h"
#include "pixel_test_support.h"
#include "test_support.h"

namespace {

// Expected fields after parsing one name. Durations and cycle are compared where cells exceeds 1,
// so the rows with one cell leave them empty and 0.
struct TagCase {
    const char* name;
    int mode, cells;
    std::vector<int> durations;
    int cycle;
    bool animated, native;
    const char* source;
    const char* mask;
};

// A single duration is repeated for the cells, so 100 becomes {100, 100, 100}, while angle
// brackets list one per cell. Cycle kind 3 leaves a layer with two cells unanimated. Text after a
// finished value, such as junk, is skipped, an unknown letter gives the same mode as a bare name,
// and missing numbers become 0.
TEST(ParseTaggedString, Examples)
{
    const TagCase cases[] = {
        {":a/3,100,0;sprite.png", 1, 3, {100, 100, 100}, 0, true, false, "sprite.png", ""},
        {":b;face.png", 2, 1, {}, 0, false, true, "face.png", ""},
        {":mmask.png;pic.png", 8, 1, {}, 0, false, false, "pic.png", "mask.png"},
        {":mdir/mask.png;pic.png", 8, 1, {}, 0, false, false, "pic.png", "dir/mask.png"},
        {":c/2,<200,100>,2;blink.png", 3, 2, {200, 100}, 2, true, false, "blink.png", ""},
        {":c/2,100,3;still.png", 3, 2, {100, 100}, 3, false, false, "still.png", ""},
        {":  bl;x.png", 2, 1, {}, 0, false, true, "x.png", ""},
        {":r;x.png", 7, 1, {}, 0, false, false, "x.png", ""},
        {":#ff00ffjunk/2,5,0;k.png", 5, 2, {5, 5}, 0, true, false, "k.png", ""},
        {":!7junk;p.png", 6, 1, {}, 0, false, false, "p.png", ""},
        {":c;sub/dir.png", 3, 1, {}, 0, false, false, "sub/dir.png", ""},
        {"plain/a.png", 2, 1, {}, 0, false, false, "plain/a.png", ""},
        {":x;a.png", 2, 1, {}, 0, false, false, "a.png", ""},
        {":a/2,50,1junk;a.png", 1, 2, {50, 50}, 1, true, false, "a.png", ""},
        // Truncated tags end where the name ends.
        {":c/2", 3, 2, {0, 0}, 0, false, false, "", ""},
        {":a/3,<10", 1, 3, {10, 0, 0}, 0, false, false, "", ""},
        {":", 2, 1, {}, 0, false, false, "", ""},
        {":m", 8, 1, {}, 0, false, false, "", ""},
    };
    VelmoraLabel engine;
    for (const TagCase& c : cases) {
        // A new layer for each name keeps values of the row before from passing for parsed ones.
        AnimationInfo layer;
        layer.tagged_name = c.name;
        engine.parseTaggedString(&layer);
        EXPECT_EQ(layer.transparency_mode, c.mode) << c.name;
        EXPECT_EQ(layer.cell_count, c.cells) << c.name;
        if (c.cells > 1) {
            EXPECT_EQ(layer.cell_durations, c.durations) << c.name;
            EXPECT_EQ(layer.cycle_kind, c.cycle) << c.name;
        }
        EXPECT_EQ(layer.animated, c.animated) << c.name;
        EXPECT_EQ(layer.native_resolution, c.native) << c.name;
        EXPECT_EQ(layer.source_text, c.source) << c.name;
        EXPECT_EQ(layer.mask_name, c.mask) << c.name;
    }
}

TEST(ParseTaggedString, ModesWithValuesAndDefaults)
{
    VelmoraLabel engine;
    AnimationInfo layer;
    layer.tagged_name = ":!12;p.png";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::palette);
    EXPECT_EQ(layer.palette_index, 12);
    EXPECT_EQ(layer.source_text, "p.png");

    layer.tagged_name = "a.png";
    engine.trans_mode = AnimationInfo::opaque;
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::opaque) << "the script's default mode";
    engine.trans_mode = AnimationInfo::key_top_left;
    // The second argument stands in for trans_mode, so key_top_left is passed over for an untagged
    // name. An explicit tag, as in the next call, ranks above both.
    engine.parseTaggedString(&layer, true);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::opaque) << "forced opaque";
    layer.tagged_name = ":a;a.png";
    engine.parseTaggedString(&layer, true);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::alpha_half) << "the tag still wins";

    layer.tagged_name = "";
    layer.source_text = "kept";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.source_text, "kept") << "an empty name changes nothing";
}

// A refused count leaves no cells, no durations and an empty source. 99999999999 does not fit an
// int and is held at 2147483647, as the message shows; wrapping instead could yield a small count
// that passes.
TEST(ParseTaggedString, CellCountsZeroOrAbsurdAreRefused)
{
    VelmoraLabel engine;
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {":l/0,100,0;a.png", "VelmoraLabel::parseTaggedString  The number of cells is 0\n"},
        {":l/99999999999,1,0;a.png", "VelmoraLabel::parseTaggedString  The number of cells is too large (2147483647)\n"},
        {":l/16385,1,0;a.png", "VelmoraLabel::parseTaggedString  The number of cells is too large (16385)\n"},
    };
    for (const auto& c : cases) {
        AnimationInfo layer;
        layer.tagged_name = c.name;
        testing::internal::CaptureStderr();
        engine.parseTaggedString(&layer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(layer.cell_count, 0);
        EXPECT_EQ(layer.source_text, "") << "nothing is loaded";
        EXPECT_TRUE(layer.cell_durations.empty());
    }
}

// One layer is parsed again and again, so each tag must also replace what the one before left: the
// pitch goes from 2 to 3 and then to 0. Each # opens a colour, each colour makes one cell, and
// what follows the last colour is the text.
TEST(ParseTaggedString, StringLayers)
{
    VelmoraLabel engine;
    // Taken over by the :S tag below, which gives no size of its own.
    engine.sentence_font.font_size = 28;
    engine.sentence_font.pitch_x = 3;
    AnimationInfo layer;

    layer.tagged_name = ":s/20,30,2;##Hi";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.transparency_mode, AnimationInfo::text);
    EXPECT_EQ(layer.glyph_width, 20);
    EXPECT_EQ(layer.glyph_height, 30);
    EXPECT_EQ(layer.glyph_pitch, 2);
    ASSERT_EQ(layer.cell_count, 2);
    // Neither # has digits, yet both count as colours and so as cells.
    EXPECT_EQ(layer.cell_colours[0].r, 255);
    EXPECT_EQ(layer.cell_colours[1].g, 0);
    EXPECT_EQ(layer.source_text, "Hi");

    layer.tagged_name = ":S#FFFFFF#FF0000Start";
    engine.parseTaggedString(&layer);
    EXPECT_TRUE(layer.centre_on_x);
    EXPECT_EQ(layer.glyph_width, 28) << "from the sentence window";
    EXPECT_EQ(layer.glyph_height, 28);
    EXPECT_EQ(layer.glyph_pitch, 3);
    ASSERT_EQ(layer.cell_count, 2);
    EXPECT_EQ(layer.cell_colours[1].r, 255);
    EXPECT_EQ(layer.cell_colours[1].b, 0);
    EXPECT_EQ(layer.source_text, "Start");

    layer.tagged_name = ":s/24;#FFFFFFOne";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.glyph_height, 24) << "one size is both";
    EXPECT_EQ(layer.glyph_pitch, 0);
    EXPECT_EQ(layer.cell_count, 1);

    // Without any # there are no colours and therefore no cells.
    layer.tagged_name = ":s;no colour";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.cell_count, 0);

    // Text that begins with $ is evaluated as a string variable, here number 5, so the layer gets
    // its content and not the characters $5.
    engine.script_h.getVariableData(5).str = "From a variable";
    layer.tagged_name = ":s/24,24,0;#FFFFFF$5";
    engine.parseTaggedString(&layer);
    EXPECT_EQ(layer.source_text, "From a variable");
}

TEST(ParseTaggedString, MalformedColourIsFatal)
{
    VelmoraLabel engine;
    AnimationInfo layer;
    layer.tagged_name = ":#12;x.png";
    // Turns the parser's exit into a ProcessExited exception, so the status can be checked and the
    // run goes on. As status starts at 0, a parser that simply returns fails the check for -1.
    ExitTrap trap;
    testing::internal::CaptureStderr();
    int status = 0;
    try {
        engine.parseTaggedString(&layer);
    } catch (const ProcessExited& e) {
        status = e.status;
    }
    // Read after the try block, so that capturing ends whether or not the exception came.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_NE(err.find("convHexToDec: not valid character for color."), std::string::npos) << err;
}

// The pointer moves past the digits and stops on the first other character. With no digit there
// the result is 0 and the pointer stays, so a caller has to step over commas itself. A written 0
// and a missing number give the same result; the pointer tells them apart.
TEST(GetNumberFromBuffer, DigitsOnly)
{
    const char* text = "123,4";
    const char* p = text;
    EXPECT_EQ(VelmoraLabel::getNumberFromBuffer(&p), 123);
    EXPECT_EQ(*p, ',');
    EXPECT_EQ(VelmoraLabel::getNumberFromBuffer(&p), 0) << "no digits";
    EXPECT_EQ(p, text + 3);
    const char* minus = "-5";
    p = minus;
    EXPECT_EQ(VelmoraLabel::getNumberFromBuffer(&p), 0) << "no sign";
}

// The width is shared out among the colours from left to right: two colours on 100 px meet between
// x 49 and 50.
TEST(RectangleSurface, BandsOfColour)
{
    VelmoraLabel engine;
    SurfacePtr s(engine.createRectangleSurface(">100,20,#FF0000#0000FF"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 100);
    EXPECT_EQ(s->h, 20);
    EXPECT_EQ(pixelAt(s.get(), 49, 19), 0xffff0000u);
    EXPECT_EQ(pixelAt(s.get(), 50, 0), 0xff0000ffu);
    EXPECT_EQ(pixelAt(s.get(), 99, 10), 0xff0000ffu);

    // The size 1x0 reads as 10. Ten pixels and three colours give bands of 3, 3 and 4, the last
    // one taking the remainder. Blanks and tabs between the parts have no effect.
    SurfacePtr three(engine.createRectangleSurface(">1x0,2 , \t#000001 #000002\t#000003"));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->w, 10) << "other characters than digits are ignored";
    const Uint32 expected[10] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
    for (int x = 0; x < 10; x++) EXPECT_EQ(pixelAt(three.get(), x, 1) & 0xffffff, expected[x]) << x;

    SurfacePtr none(engine.createRectangleSurface(">3,2,"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(pixelAt(none.get(), 2, 1), 0u) << "no colour: transparent black";
    // A zero side gives null and not an empty surface, as does a bare > below, so callers have to
    // expect null.
    EXPECT_EQ(engine.createRectangleSurface(">0,5,#ffffff"), nullptr);
    testing::internal::CaptureStderr();
    // Without its x, 2x0000000 is 20000000. The message shows the description as written and the
    // sides as read.
    EXPECT_EQ(engine.createRectangleSurface(">100,2x0000000,#ffffff"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " *** rectangle [>100,2x0000000,#ffffff] is too large (100,20000000) ***\n");
    EXPECT_EQ(engine.createRectangleSurface(">"), nullptr);
}

// A game folder with pictures written by the test, read through a
// DirectReader installed as the current reader.
class ImageFolder : public testing::Test {
protected:
    // The current reader is a global, so the old one is kept for TearDown and the fixture's own
    // takes its place. The save folder lies inside the game folder but is not added to paths; it
    // is known to the engine through save_path.
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        paths.add(CBString(dir.path().c_str()));
        testing::internal::GetCapturedStdout();
        saved_reader = ScriptHandler::cBR;
        ScriptHandler::cBR = &reader;
        engine.script_h.save_path = CBString((dir.path() + "/save/").c_str());
        std::filesystem::create_directories(dir.at("save"));
    }
    // The global must stop pointing at reader before the fixture's members are destroyed.
    void TearDown() override { ScriptHandler::cBR = saved_reader; }

    // A failed ASSERT_EQ leaves just this helper, so the calling test runs on without its picture.
    void savePNG(const std::string& name, SDL_Surface* s) { ASSERT_EQ(IMG_SavePNG(s, dir.at(name).c_str()), 0); }
    void saveBMP(const std::string& name, SDL_Surface* s) { ASSERT_EQ(SDL_SaveBMP(s, dir.at(name).c_str()), 0); }
    // A 24-bit picture (no alpha channel) from ARGB pixels.
    SurfacePtr rgb(int w, int h, std::initializer_list<Uint32> pixels)
    {
        // The conversion drops the alpha byte, so a pixel given as 1 is the same as 0xff000001.
        SurfacePtr argb = makeSurface(w, h, pixels);
        return SurfacePtr(SDL_ConvertSurfaceFormat(argb.get(), SDL_PIXELFORMAT_RGB24, 0));
    }
    // Loads name into a layer the way the sprite commands do.
    void load(AnimationInfo& layer, const char* tagged)
    {
        // Parsing comes first because it fills in the mode, cells and source_text that
        // setupAnimationInfo works from.
        layer.tagged_name = tagged;
        engine.parseTaggedString(&layer);
        engine.setupAnimationInfo(&layer);
    }
    std::string loadErr(const char* name)
    {
        testing::internal::CaptureStderr();
        // The caller owns the surface from loadImage, so it is freed here; just the messages are
        // of interest.
        SDL_Surface* s = engine.loadImage(name);
        if (s) SDL_FreeSurface(s);
        return testing::internal::GetCapturedStderr();
    }

    TempDir dir;
    DirPaths paths;
    // paths is declared before reader because members are built in that order and destroyed in
    // reverse, so the pointer stays valid for the reader's whole life.
    DirectReader reader{&paths};
    BaseReader* saved_reader = nullptr;
    VelmoraLabel engine;
};

TEST_F(ImageFolder, NativeSizeAndTwofoldEnlargement)
{
    saveBMP("a.bmp", rgb(3, 2, {0xff102030, 0xff405060, 0xff708090, 1, 2, 3}).get());
    AnimationInfo native, doubled;
    load(native, ":b;a.bmp");
    ASSERT_NE(native.image, nullptr);
    EXPECT_EQ(native.image->w, 3);
    EXPECT_EQ(native.image->h, 2);
    load(doubled, ":c;a.bmp");
    ASSERT_NE(doubled.image, nullptr);
    EXPECT_EQ(doubled.image->w, 6);
    EXPECT_EQ(doubled.image->h, 4);
    EXPECT_EQ(doubled.draw_rect.w, 6);
    // Halving the coordinates gives the source pixel: (3, 1) comes from (1, 0).
    EXPECT_EQ(pixelAt(doubled.image, 3, 1), 0xff405060u);
}

// The top-left pixel sets the key, and the same colour elsewhere goes too: x 0 and x 5 of the
// doubled picture come from source pixels 0 and 2, both magenta. Keyed pixels get alpha 0 and the
// grey 0x888888, so no magenta is left in them.
TEST_F(ImageFolder, KeyTopLeftMakesMagentaTransparent)
{
    saveBMP("k.bmp", rgb(3, 1, {0xffff00ff, 0xff00ff00, 0xffff00ff}).get());
    AnimationInfo layer;
    load(layer, ":l;k.bmp");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0x00888888u);
    EXPECT_EQ(pixelAt(layer.image, 2, 0), 0xff00ff00u);
    EXPECT_EQ(pixelAt(layer.image, 5, 1), 0x00888888u);
}

TEST_F(ImageFolder, MaskFileAndCells)
{
    saveBMP("pic.bmp", rgb(4, 1, {0xff000010, 0xff000020, 0xff000030, 0xff000040}).get());
    saveBMP("mask.bmp", rgb(1, 1, {0xff0000ff}).get());
    AnimationInfo layer;
    load(layer, ":mmask.bmp;pic.bmp");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(pixelAt(layer.image, 0, 0) >> 24, 0u) << "blue 255 in the mask: transparent";
    // Doubled, the picture is 8 px wide and holds two cells side by side, so draw_rect is 8 / 2 =
    // 4 wide.
    load(layer, ":c/2,100,0;pic.bmp");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.draw_rect.w, 4);
    EXPECT_TRUE(layer.animated);
}

// Describes a PNG of two pixels, the mode it is loaded under and whether loadImage should report
// alpha.
struct AlphaCase {
    const char* what;
    int png_mask_mode;
    Uint32 first, second;
    bool has_alpha;
};

// In mode 0 an alpha channel counts once a pixel is not fully opaque, whether it is the first or
// the second. Mode 1 reports alpha even for an opaque picture, and mode 2 reports none even with a
// pixel at 0x80.
TEST_F(ImageFolder, AlphaChannelDecisions)
{
    const AlphaCase cases[] = {
        {"all opaque: automatic mode finds no alpha", 0, 0xffff00ff, 0xff00ff00, false},
        {"a translucent pixel: alpha", 0, 0xffff00ff, 0x8000ff00, true},
        {"first pixel translucent: alpha", 0, 0x80ff00ff, 0xff00ff00, true},
        {"forced PNG alpha", 1, 0xffff00ff, 0xff00ff00, true},
        {"forced mask", 2, 0xffff00ff, 0x8000ff00, false},
    };
    SurfacePtr pic;
    for (const AlphaCase& c : cases) {
        pic = makeSurface(2, 1, {c.first, c.second});
        savePNG("alpha.png", pic.get());
        engine.png_mask_mode = c.png_mask_mode;
        // Starts as the opposite of the expected value, so a loadImage that leaves the flag alone
        // fails.
        bool has_alpha = !c.has_alpha;
        SurfacePtr s(engine.loadImage("alpha.png", &has_alpha, true));
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(has_alpha, c.has_alpha) << c.what;
    }
    // Without alpha the default mode keys on the top-left colour.
    engine.png_mask_mode = 0;
    pic = makeSurface(2, 1, {0xffff00ff, 0xff00ff00});
    savePNG("opaque.png", pic.get());
    AnimationInfo layer;
    load(layer, ":b;opaque.png");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(pixelAt(layer.image, 0, 0), 0x00888888u);
}

// Red is 0xc8 = 200 and alpha 0x80 = 128, so the scaled red is 200 * 128 / 255, about 100, and the
// bounds leave room for rounding. Alpha itself stays. Pixel (1, 1) exists because false as the
// third argument lets the 1x1 picture grow to 2x2.
TEST_F(ImageFolder, EnlargementDarkensTranslucentColours)
{
    SurfacePtr pic = makeSurface(1, 1, {0x80c80000});
    savePNG("t.png", pic.get());
    bool has_alpha = false;
    SurfacePtr s(engine.loadImage("t.png", &has_alpha, false));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(has_alpha);
    const Uint32 p = pixelAt(s.get(), 1, 1);
    EXPECT_EQ(p >> 24, 0x80u);
    const int red = int((p >> 16) & 0xff);
    EXPECT_GT(red, 90) << "colour scaled by its alpha, as the blit onto a clear surface does";
    EXPECT_LT(red, 110);
}

// The bands are drawn at 100 px and then doubled, which moves their border from x 50 to x 100.
TEST_F(ImageFolder, RectangleDescriptionIsEnlargedLikeAPicture)
{
    AnimationInfo layer;
    load(layer, ":c;>100,20,#FF0000#0000FF");
    ASSERT_NE(layer.image, nullptr);
    EXPECT_EQ(layer.image->w, 200);
    EXPECT_EQ(layer.image->h, 40);
    EXPECT_EQ(pixelAt(layer.image, 99, 39), 0xffff0000u);
    EXPECT_EQ(pixelAt(layer.image, 100, 0), 0xff0000ffu);
}

TEST_F(ImageFolder, MissingAndBrokenFiles)
{
    EXPECT_EQ(loadErr("nope.png"), " *** can't find file [nope.png] ***\n");
    // These cursor pictures may be absent without a message. The exception goes by the whole name,
    // so the same file name inside a folder is reported.
    for (const char* quiet : {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp", "cursor0.bmp", "cursor1.bmp"})
        EXPECT_EQ(loadErr(quiet), "") << quiet;
    EXPECT_EQ(loadErr("sub/cursor0.bmp"), " *** can't find file [sub/cursor0.bmp] ***\n");

    dir.write("bad.png", "not a picture at all");
    std::string err = loadErr("bad.png");
    // rfind with position 0 checks for a prefix. The reason that follows is not compared; just the
    // closing stars are checked.
    EXPECT_EQ(err.rfind(" *** can't load file [bad.png]: ", 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() - 5), " ***\n") << err;

    dir.write("bad.JPG", "\xff\xd8\xff garbage");
    err = loadErr("bad.JPG");
    // The capital extension is still taken for a JPEG: the forced attempt is announced first, then
    // its failure.
    EXPECT_EQ(err.rfind(" *** force-loading a JPEG image [bad.JPG]\n *** can't load file [bad.JPG]: ", 0), 0u) << err;

    AnimationInfo layer;
    // Gives the layer an image first; otherwise the null check after the missing file would pass
    // without anything being cleared.
    load(layer, ":c;>4,4,#ffffff");
    ASSERT_NE(layer.image, nullptr);
    testing::internal::CaptureStderr();
    load(layer, ":c;gone.png");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(layer.image, nullptr) << "a missing picture leaves no image";
    EXPECT_EQ(engine.loadImage(""), nullptr);
}

namespace {

// High byte first: 60000 becomes 00 00 EA 60. The brace list sets each byte, so zeros do not end
// the string.
std::string be32s(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// The same value low byte first: 60 EA 00 00.
std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Keeps just the low 16 bits, so the sides given for kinds that use it must stay below 65536.
std::string le16s(uint32_t v) { return {char(v), char(v >> 8)}; }

// Only a header, claiming a size; what follows it is never read.
std::string pictureHeader(const std::string& kind, uint32_t w, uint32_t h)
{
    // Literals that contain zero bytes are given an explicit length, since the string would
    // otherwise end at the first zero. Whoever edits such a literal must adjust its length too.
    if (kind == "png")
        return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + be32s(w) + be32s(h) + std::string("\x08\x06\0\0\0", 5);
    if (kind == "bmp")  // the 54-byte header of a 24-bit picture
        return "BM" + le32s(54) + le32s(0) + le32s(54) + le32s(40) + le32s(w) + le32s(h) + le16s(1) + le16s(24) +
               std::string(24, '\0');
    if (kind == "os2.bmp") return "BM" + le32s(26) + le32s(0) + le32s(26) + le32s(12) + le16s(w) + le16s(h) + le16s(1) + le16s(24);
    if (kind == "gif") return "GIF89a" + le16s(w) + le16s(h) + std::string("\0\0\0", 3);
    // Height comes before width here. The literal is split before ab because a and b are hex
    // digits and would be read as part of the escape in front of them.
    if (kind == "jpg")  // a comment segment, then the start of frame
        return std::string("\xff\xd8\xff\xfe\0\x04" "ab\xff\xc0\0\x11\x08", 13) + char(h >> 8) + char(h) + char(w >> 8) +
               char(w) + std::string("\x03\x01\x22\0", 4);
    // The sides are stored less one in three bytes, low byte first, so 30000 is written as 29999.
    if (kind == "webp")
        return "RIFF" + le32s(30) + "WEBPVP8X" + le32s(10) + std::string(4, '\0') +
               std::string{char(w - 1), char((w - 1) >> 8), char((w - 1) >> 16), char(h - 1), char((h - 1) >> 8),
                           char((h - 1) >> 16)};
    // Any kind not matched above ends here, so a misspelt one would get this header without
    // notice.
    return "qoif" + be32s(w) + be32s(h) + std::string("\x04\0", 2);
}

}  // namespace

// A picture larger than any game needs (16384 a side, 64 megapixels once
// enlarged) is refused from its header, before the decoder allocates for it.
TEST_F(ImageFolder, OversizedPicturesAreRefusedBeforeDecoding)
{
    // One long side is enough for a refusal, as with 20000x100. 5000x4000 is within both limits as
    // it stands, but doubled it is 10000x8000, which makes 80 million pixels. The kind also serves
    // as the file extension.
    struct Case {
        const char* kind;
        uint32_t w, h;
    } cases[] = {
        {"png", 60000, 60000}, {"png", 20000, 100}, {"png", 5000, 4000},  // too large only once doubled
        {"bmp", 60000, 60000}, {"bmp", 100, 0u - 60000u},                  // a top-down picture's negative height
        {"os2.bmp", 30000, 30000}, {"gif", 40000, 40000}, {"jpg", 30000, 30000},
        {"webp", 30000, 30000}, {"qoif", 30000, 30000},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("big.") + c.kind;
        SCOPED_TRACE(name);
        dir.write(name, pictureHeader(c.kind, c.w, c.h));
        // The unsigned 0u - 60000u holds the bits of -60000; the cast restores the sign, which the
        // message shows.
        const int64_t h = c.h > 0x7fffffffu ? -int64_t(int32_t(c.h)) : int64_t(c.h);
        EXPECT_EQ(loadErr(name.c_str()), " *** can't load file [" + name + "]: picture too large (" +
                                             std::to_string(c.w) + "x" + std::to_string(h) + ") ***\n");
    }

    // Decoded pictures of other kinds, and rectangles, are checked before enlargement.
    AnimationInfo layer;
    testing::internal::CaptureStderr();
    // Doubled, 9000 becomes 18000 and exceeds 16384, while the :b tag below keeps the width at
    // 9000.
    load(layer, ":c;>9000,10,#ffffff");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " *** can't load file [>9000,10,#ffffff]: picture too large (9000x10) ***\n");
    EXPECT_EQ(layer.image, nullptr);
    load(layer, ":b;>9000,10,#ffffff");
    ASSERT_NE(layer.image, nullptr);  // at its own size it fits
    EXPECT_EQ(layer.image->w, 9000);
}

// The picture exists in the save folder alone, so finding it by its bare name proves the fallback.
// has_alpha starts as true to show that loadImage writes it, and the log has to hold the name as
// it was asked for.
TEST_F(ImageFolder, SaveFolderFallbackAndFileLog)
{
    saveBMP("save/only.bmp", rgb(1, 1, {0xff112233}).get());
    engine.file_log_on = true;
    bool has_alpha = true;
    SurfacePtr s(engine.loadImage("only.bmp", &has_alpha, true));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(has_alpha);
    EXPECT_EQ(pixelAt(s.get(), 0, 0), 0xff112233u);
    EXPECT_TRUE(engine.script_h.file_log.find("only.bmp"));
}

}  // namespace
