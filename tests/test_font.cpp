/*
 * Checks how faces are found, loaded, measured and drawn. The fixture builds a game folder from
 * copies of three known faces, hands its folders to the global face table and restores the global
 * settings after each test. Fonts.font(n) loads a slot on first use by searching folders and the
 * archive reader, so files, names and reader must be in place before that call. The later tests
 * switch the global hinting, sub-pixel and cache settings between calls to prove that stored
 * advances and glyphs are not mixed up.
 */
#include "font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BaseReader.h"
#include "DirPaths.h"
#include "ScriptHandler.h"
#include "encoding.h"
#include "test_support.h"

namespace {


// Serves named resources from memory, as an archive would.
class MemoryReader : public BaseReader {
public:
    // Resource name to raw file bytes. Names must match exactly, including any folder part.
    std::map<std::string, std::string> files;

    int open(const CBString&, int) override { return 0; }
    int close() override { return 0; }
    CBString getArchiveName() const override { return "memory"; }
    int getNumFiles() override { return int(files.size()); }
    void registerCompressionType(const CBString&, int) override {}
    ArchiveEntry getFileByIndex(unsigned int) override { return ArchiveEntry(); }
    // An absent name gives 0, the same answer as an empty resource.
    size_t getFileLength(const CBString& name) override
    {
        auto it = files.find(name.str());
        return it == files.end() ? 0 : it->second.size();
    }
    size_t getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location) override
    {
        auto it = files.find(name.str());
        if (it == files.end()) return 0;
        // Never copies beyond the caller's buffer; a resource larger than the capacity is cut, and
        // the returned count says how much was written.
        const size_t n = std::min(capacity, it->second.size());
        memcpy(buf, it->second.data(), n);
        // Callers that do not want the location pass null.
        if (location) *location = 2;
        return n;
    }
};

// A game folder of its own, with faces copied in, and the face table
// pointed at its folders. Globals are put back afterwards.
class FontTest : public ::testing::Test {
protected:
    // The reader, the render settings and the face table are shared by the whole process, so a
    // value left behind would change the results of later tests.
    void TearDown() override
    {
        // Tests point this at a reader on their own stack, which is gone by now.
        ScriptHandler::cBR = saved_reader_;
        hinting = 0;
        subpixel = false;
        lightrender = false;
        glyph_cache = true;
        for (CBString& m : Fonts.metrics_names) m.clear();
        // Takes the folder list away from the table, since paths_ is destroyed with the fixture.
        Fonts.init(nullptr);
        ligature_lookup = nullptr;
    }

    void copyFont(const std::string& rel, const char* source) { copyFont(game_, rel, source); }
    // Static and with the folder as a parameter, so that table-driven tests can use a fresh folder
    // for each case.
    static void copyFont(const TempDir& dir, const std::string& rel, const char* source)
    {
        dir.write(rel, fileBytes(source));
    }

    // Folders relative to the game folder, in search order.
    void start(const std::vector<std::string>& folders) { start(game_, folders); }
    void start(const TempDir& dir, const std::vector<std::string>& folders)
    {
        std::string list;
        // Joins the folders with colons in search order: "a" and "b" become one list with the full
        // path of a, a colon and the full path of b.
        for (const std::string& f : folders) list += (list.empty() ? "" : ":") + dir.at(f);
        testing::internal::CaptureStderr();  // the folder list reports what it adds
        // A test may call start more than once; without this the earlier folders would still be
        // searched first.
        paths_.clear();
        paths_.add(list);
        testing::internal::GetCapturedStderr();
        InitialiseFontSystem(&paths_);
    }

    // Which of the three faces a slot holds: their capital M differ at 26 px.
    static std::string faceOf(Font* f)
    {
        // The three widths below hold at this size only, so the face is left at 26 px and a caller
        // that needs another size must set it again. Exact comparison works because advances are
        // whole pixels while subpixel is off.
        f->set_size(26);
        const float m = f->advance('M');
        return m == 22 ? "sans" : m == 15 ? "mono" : m == 13 ? "gothic" : "other";
    }

    // Declared before paths_, so the folder on disk outlives the list that names it.
    TempDir game_;
    DirPaths paths_;
    // Taken when the fixture is constructed, before a test body can install a reader of its own.
    BaseReader* saved_reader_ = ScriptHandler::cBR;
};

// Pins the search order with one pair of rivals per case. A folder is tried completely, loose
// face, then fonts/, then default.ttf, before the next folder gets a turn; so a default in a beats
// the real face in b. The reader comes after the loose face but before the first folder's default.
TEST_F(FontTest, FaceSearchOrder)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> files;
        bool in_reader;  // face0.ttf (gothic) served by the reader
        const char* expected;
    } cases[] = {
        {"loose face in the first folder", {{"a/face0.ttf", sans_file}, {"b/face0.ttf", mono_file}}, false, "sans"},
        {"loose face beats its fonts/ copy", {{"a/face0.ttf", sans_file}, {"a/fonts/face0.ttf", mono_file}}, false,
         "sans"},
        {"fonts/ of the first folder beats the second folder",
         {{"a/fonts/face0.ttf", mono_file}, {"b/face0.ttf", sans_file}},
         false,
         "mono"},
        {"default of the second folder when the face is nowhere", {{"b/default.ttf", mono_file}}, false, "mono"},
        {"default of the first folder beats the face in the second",
         {{"a/default.ttf", mono_file}, {"b/face0.ttf", sans_file}},
         false,
         "mono"},
        {"the reader's face beats the first folder's default", {{"a/default.ttf", mono_file}}, true, "gothic"},
        {"a loose face beats the reader", {{"a/face0.ttf", sans_file}}, true, "sans"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) copyFont(dir, f.first, f.second);
        // A case may put nothing into one of the folders, but the search list names both, so both
        // must exist.
        std::filesystem::create_directories(dir.at("a"));
        std::filesystem::create_directories(dir.at("b"));
        MemoryReader reader;
        if (c.in_reader) reader.files["face0.ttf"] = fileBytes(gothic_file);
        ScriptHandler::cBR = &reader;
        start(dir, {"a", "b"});
        EXPECT_EQ(faceOf(Fonts.font(0)), c.expected) << c.what;
        // The folder list may not be used once this pass's files are gone, and the reader is a
        // local of the loop body. Both are released here, before the next case starts from an
        // empty table.
        Fonts.init(nullptr);
        ScriptHandler::cBR = saved_reader_;
    }
}

// A face found nowhere and a face that cannot be parsed end the program with different messages.
// Broken data is fatal whether it comes from a folder or from the reader; the search does not go
// on to another source.
TEST_F(FontTest, FatalFaceErrors)
{
    struct Case {
        const char* what;
        std::string face_bytes;  // face0.ttf in the folder; empty: none
        bool in_reader;
        const char* message;
    } cases[] = {
        {"missing everywhere", "", false, "Error: failed to open font face0.ttf\n"},
        {"broken loose face", "not a face at all", false, "ERROR: Failed to open face.\n"},
        {"broken face in the reader", "not a face at all", true, "ERROR: Failed to open face.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The broken bytes go either here or into the reader below, never both, so each case tests
        // a single source.
        if (!c.face_bytes.empty() && !c.in_reader) dir.write("face0.ttf", c.face_bytes);
        MemoryReader reader;
        if (c.in_reader) reader.files["face0.ttf"] = c.face_bytes;
        ScriptHandler::cBR = &reader;
        // Building the list reports the added folder on stderr; caught separately, that text stays
        // out of the message compared below.
        testing::internal::CaptureStderr();
        DirPaths paths(CBString(dir.path().c_str()));
        testing::internal::GetCapturedStderr();
        InitialiseFontSystem(&paths);
        // While this is alive an exit arrives as a ProcessExited exception, which lets the test go
        // on and read the status.
        ExitTrap trap;
        testing::internal::CaptureStderr();
        // Starts at 0, so a call that returns normally fails the check for 1 below.
        int status = 0;
        try {
            Fonts.font(0);
        } catch (const ProcessExited& e) {
            status = e.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_EQ(status, 1) << c.what;
        Fonts.init(nullptr);
        ScriptHandler::cBR = saved_reader_;
    }
}

// A face file counts as found because it exists, whatever its size, so an empty one leads to the
// parse error and not to the one for a missing font. Without a folder list the search still ends
// in an ordinary error, naming the slot's default file face3.ttf.
TEST_F(FontTest, EmptyFaceFileAndEmptyFolderList)
{
    ExitTrap trap;
    // A zero-byte face file is found and then refused by FreeType.
    game_.write("face0.ttf", "");
    start({""});
    testing::internal::CaptureStderr();
    EXPECT_THROW(Fonts.font(0), ProcessExited);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Failed to open face.\n");

    InitialiseFontSystem(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_THROW(Fonts.font(3), ProcessExited);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: failed to open font face3.ttf\n");
}

TEST_F(FontTest, FaceBeforeInitIsFatal)
{
    ExitTrap trap;
    // A separate table, since the global one may already have been initialised by another test.
    FontsStruct never_initialised;
    testing::internal::CaptureStderr();
    try {
        never_initialised.font(0);
        // Reached only if font() returns; without it a missing exit would go unnoticed here.
        ADD_FAILURE() << "no exit";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: fonts struct not initialised\n");
}

// A slot loads its face once and keeps it until MapFont names another file. Metrics are attached
// only at loading, so MapMetrics alone leaves the loaded face as it is.
TEST_F(FontTest, MapFontReloadsAndMapMetricsDoesNot)
{
    copyFont("face1.ttf", sans_file);
    copyFont("x.otf", mono_file);
    game_.write("m.afm", "StartFontMetrics 2.0\nEndFontMetrics\n");
    start({""});
    Font* first = Fonts.font(1);
    EXPECT_EQ(faceOf(first), "sans");

    MapMetrics(1, "m.afm");
    // The same pointer shows that the face was not loaded again.
    EXPECT_EQ(Fonts.font(1), first) << "a metrics file alone does not reload";

    MapFont(1, "x.otf");
    // MapFont only empties the slot; the new file is opened at the next font(1). The pointer in
    // first must not be used from here on.
    EXPECT_EQ(Fonts.fonts[1], nullptr);
    EXPECT_EQ(faceOf(Fonts.font(1)), "mono") << "reloaded with its metrics file attached";

    // A metrics name that is nowhere is no error.
    MapMetrics(1, "absent.afm");
    MapFont(1, "face1.ttf");
    EXPECT_EQ(faceOf(Fonts.font(1)), "sans");
}

// The table has slots 0 to 7. Mapping a slot outside it warns and changes nothing, while asking
// for such a face has to return something and falls back to slot 0.
TEST_F(FontTest, SlotsOutsideTheTableAreRefused)
{
    copyFont("face0.ttf", mono_file);
    copyFont("face7.ttf", sans_file);
    start({""});
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*act)();
        const char* warning;
    } cases[] = {
        {"MapFont 8", [] { MapFont(8, "face7.ttf"); }, "Warning: face slot 8 is outside 0 to 7, ignored\n"},
        {"MapFont -1", [] { MapFont(-1, "face7.ttf"); }, "Warning: face slot -1 is outside 0 to 7, ignored\n"},
        {"MapMetrics 9", [] { MapMetrics(9, "m.afm"); }, "Warning: face slot 9 is outside 0 to 7, ignored\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.act();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.what;
    }
    // Goes through all the slots, so a refused call that had landed in a neighbouring slot would
    // show as a changed name.
    for (int i = 0; i < FontsStruct::slot_count; ++i) {
        EXPECT_EQ(std::string(Fonts.face_names[i]), "face" + std::to_string(i) + ".ttf");
        EXPECT_TRUE(Fonts.metrics_names[i].empty());
    }

    testing::internal::CaptureStderr();
    Font* f = Fonts.font(12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: face slot 12 is outside 0 to 7, slot 0 used\n");
    EXPECT_EQ(f, Fonts.font(0));
    // Slot 7 is the last valid one and must load its own face, not the fallback.
    EXPECT_EQ(faceOf(Fonts.font(7)), "sans");
}

// All visible ASCII characters must be as wide as M in both modes. The mode is switched for each
// character, so a stored advance from one mode would be noticed when it turned up in the other.
TEST_F(FontTest, MonospacedAdvancesAreAllEqual)
{
    copyFont("face0.ttf", mono_file);
    start({""});
    Font* f = Fonts.font(0);
    for (int size : {26, 52}) {
        f->set_size(size);
        subpixel = false;
        const float whole = f->advance('M');
        subpixel = true;
        const float exact = f->advance('M');
        // Makes sure the test can tell the modes apart: with a whole advance, both would give the
        // same number.
        EXPECT_NE(exact, std::floor(exact)) << "the face's advance is fractional at " << size;
        // Whole-pixel advances are rounded down, not to the nearest pixel.
        EXPECT_EQ(whole, std::floor(exact));
        for (unsigned short ch = 0x21; ch < 0x7F; ++ch) {
            subpixel = false;
            EXPECT_EQ(f->advance(ch), whole) << char(ch) << " at " << size;
            subpixel = true;
            EXPECT_EQ(f->advance(ch), exact) << char(ch) << " at " << size;
        }
    }
}

TEST_F(FontTest, GothicMetrics)
{
    copyFont("face0.ttf", gothic_file);
    start({""});
    Font* f = Fonts.font(0);
    // A new face is at 26 px; the face's em is 2048 units, its ascender 1802
    // and its line height 2048.
    EXPECT_EQ(f->ascent(), 23);
    EXPECT_EQ(f->lineskip(), 26);
    // A Latin letter is half as wide as a kana in this face: 13 against 26.
    EXPECT_EQ(f->advance('M'), 13);
    EXPECT_EQ(f->advance(0x3042), 26);
    f->set_size(52);
    // The ascender is rounded to the nearest pixel: 1802 / 2048 * 52 is 45.75 and gives 46, just
    // as 22.88 gives 23 at 26 px.
    EXPECT_EQ(f->ascent(), 46);
    EXPECT_EQ(f->lineskip(), 52);
    EXPECT_EQ(f->advance(0x3042), 52);
    EXPECT_EQ(f->advance(0x6F22), 52);
    EXPECT_TRUE(f->has_char(0x3042));
    // The code point of the fi ligature, which this face does not have.
    EXPECT_FALSE(f->has_char(0xFB01));
    EXPECT_EQ(f->kerning('A', 'V'), 0);

    // The order of the outputs is left edge, right edge, left bearing and top above the baseline.
    float min_x = -1, max_x = -1, hb = -1, by = -1;
    f->get_metrics(0x3042, &min_x, &max_x, &hb, &by);
    for (float v : {min_x, max_x, hb, by}) EXPECT_EQ(v, std::floor(v)) << "whole pixels without subpixel";
    EXPECT_GT(max_x, min_x);
    EXPECT_GT(by, 0);
    EXPECT_LE(max_x, 52);
    // Any output may be null; the others are still filled.
    f->get_metrics('M', nullptr, nullptr, nullptr, &by);  // only what is asked for
    EXPECT_GT(by, 0);
}

// Size and character stay the same and only the hinting changes, so an advance remembered by those
// two alone would come back wrong. Sub-pixel mode is needed to see the difference, because
// otherwise both advances would be whole.
TEST_F(FontTest, HintedAdvancesAreNotMixedWithUnhinted)
{
    copyFont("face0.ttf", sans_file);
    start({""});
    Font* f = Fonts.font(0);
    subpixel = true;
    const float unhinted = f->advance('M');
    EXPECT_NE(unhinted, std::floor(unhinted));
    hinting = 2;
    const float hinted = f->advance('M');
    EXPECT_EQ(hinted, std::floor(hinted)) << "full hinting rounds advances to whole pixels";
    hinting = 0;
    // Going back must give the fractional value again, not the hinted one just computed.
    EXPECT_EQ(f->advance('M'), unhinted);
}

// A glyph is an 8-bit surface whose pixels hold coverage, and the palette turns coverage into
// colour: entry 0 is the background and entry 255 the foreground.
TEST_F(FontTest, RenderedPalette)
{
    copyFont("face0.ttf", mono_file);
    start({""});
    Font* f = Fonts.font(0);
    RenderedGlyph g = f->render_glyph('M', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
    ASSERT_NE(g.surface, nullptr);
    EXPECT_EQ(g.surface->format->BitsPerPixel, 8);
    const SDL_Palette* pal = g.surface->format->palette;
    ASSERT_EQ(pal->ncolors, 256);
    // With white on black each channel equals its index, so the palette is a plain grey ramp.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(pal->colors[i].r, i);
        EXPECT_EQ(pal->colors[i].g, i);
        EXPECT_EQ(pal->colors[i].b, i);
    }
    // Each channel moves from bg to fg, truncating toward zero.
    RenderedGlyph c = f->render_glyph('M', {200, 100, 0, 255}, {0, 50, 100, 255}, 0);
    ASSERT_NE(c.surface, nullptr);
    const SDL_Color e128 = c.surface->format->palette->colors[128];
    // At 128 of 255 red is 200 * 128 / 255 = 100.4, cut to 100, and green is 50 + 25.1, cut to 75.
    // Blue falls from 100 by 50.2; the change is cut to 50, which leaves 50, where rounding the
    // result down would give 49.
    EXPECT_EQ(e128.r, 100);
    EXPECT_EQ(e128.g, 75);
    EXPECT_EQ(e128.b, 50);
    const SDL_Color e255 = c.surface->format->palette->colors[255];
    EXPECT_EQ(e255.r, 200);
    EXPECT_EQ(e255.g, 100);
    EXPECT_EQ(e255.b, 0);
}

TEST_F(FontTest, RenderedGlyphCoverageAndOffsets)
{
    copyFont("face0.ttf", mono_file);
    start({""});
    Font* f = Fonts.font(0);
    RenderedGlyph g = f->render_glyph('M', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
    ASSERT_NE(g.surface, nullptr);
    EXPECT_GT(g.surface->w, 8);
    EXPECT_GT(g.surface->h, 12);
    EXPECT_GE(g.left, 0);
    // top is the distance from the baseline up to the first row, so it equals the height when
    // nothing hangs below the line.
    EXPECT_EQ(g.top, float(g.surface->h)) << "a capital sits on the baseline";
    EXPECT_LE(g.top, float(f->ascent()));
    int most = 0;
    for (int y = 0; y < g.surface->h; ++y)
        for (int x = 0; x < g.surface->w; ++x)
            most = std::max(most, int(static_cast<Uint8*>(g.surface->pixels)[y * g.surface->pitch + x]));
    // Some pixel inside the strokes must be fully covered, or the letter would never reach the
    // pure foreground colour.
    EXPECT_EQ(most, 255);

    // A blank has nothing to draw.
    RenderedGlyph blank = f->render_glyph(' ', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
    // No surface and a surface without width or height are both accepted, so callers have to cope
    // with either.
    EXPECT_TRUE(!blank.surface || blank.surface->w == 0 || blank.surface->h == 0);
}

// The bytes of a glyph's coverage, row by row without padding.
std::string pixelsOf(const RenderedGlyph& g)
{
    std::string r;
    // A glyph without a surface gives an empty string, and therefore equals only another empty
    // one.
    if (!g.surface) return r;
    for (int y = 0; y < g.surface->h; ++y)
        r.append(static_cast<const char*>(g.surface->pixels) + y * g.surface->pitch, size_t(g.surface->w));
    return r;
}

// A rendering is reused only if size, hinting, light rendering, sub-pixel offset and colours all
// match. Equal surface pointers mean that it was shared; comparing with a rendering made while the
// cache is off shows that the stored one is also correct.
TEST_F(FontTest, GlyphsAreRenderedOnceAndShared)
{
    copyFont("face0.ttf", sans_file);
    start({""});
    Font* f = Fonts.font(0);
    const SDL_Color white = {255, 255, 255, 255}, black = {0, 0, 0, 255};

    RenderedGlyph shadow = f->render_glyph('g', white, black, 0);
    RenderedGlyph body = f->render_glyph('g', white, black, 0);
    ASSERT_NE(shadow.surface, nullptr);
    // The surface is held by both handles and must not be changed through one of them.
    EXPECT_EQ(shadow.surface, body.surface) << "shadow and body share one rendering";
    EXPECT_EQ(shadow.left, body.left);
    EXPECT_EQ(shadow.top, body.top);

    // Every part of the key gives a rendering of its own, equal to an
    // uncached one.
    struct Case {
        const char* what;
        int size;
        int hint;
        bool light;
        bool sub;
        float offset;
    } cases[] = {
        {"another size", 27, 0, false, false, 0},
        {"light hinting", 26, 1, false, false, 0},
        {"full hinting", 26, 2, false, false, 0},
        {"light rendering", 26, 0, true, false, 0},
        {"sub-pixel offset", 26, 0, false, true, 0.5f},
    };
    const std::string plain = pixelsOf(body);
    for (const Case& c : cases) {
        // All three renderings of a case are made under these settings; only the cache switch
        // differs between them.
        f->set_size(c.size);
        hinting = c.hint;
        lightrender = c.light;
        subpixel = c.sub;
        RenderedGlyph a = f->render_glyph('g', white, black, c.offset);
        RenderedGlyph b = f->render_glyph('g', white, black, c.offset);
        glyph_cache = false;
        RenderedGlyph fresh = f->render_glyph('g', white, black, c.offset);
        glyph_cache = true;
        ASSERT_NE(a.surface, nullptr) << c.what;
        EXPECT_NE(a.surface, body.surface) << c.what;
        EXPECT_EQ(a.surface, b.surface) << c.what;
        // The surface in a is still held, so its address cannot have been given to the new one.
        EXPECT_NE(fresh.surface, a.surface) << c.what;
        EXPECT_EQ(pixelsOf(fresh), pixelsOf(a)) << c.what;
        EXPECT_EQ(fresh.left, a.left) << c.what;
        EXPECT_EQ(fresh.top, a.top) << c.what;
        // Back to the plain settings, so that each case differs from the first rendering only in
        // what its row says.
        hinting = 0;
        lightrender = false;
        subpixel = false;
        f->set_size(26);
    }
    // The first rendering is still in the cache after the five other keys.
    EXPECT_EQ(f->render_glyph('g', white, black, 0).surface, body.surface);

    // Without sub-pixel positioning the offset is not part of the glyph.
    EXPECT_EQ(f->render_glyph('g', white, black, 0.5f).surface, body.surface);
    subpixel = true;
    EXPECT_NE(pixelsOf(f->render_glyph('g', white, black, 0.5f)), plain);
    subpixel = false;

    // Other colours: the same coverage, a palette of their own.
    RenderedGlyph red = f->render_glyph('g', {255, 0, 0, 255}, black, 0);
    ASSERT_NE(red.surface, nullptr);
    // The colours live in the surface's palette, so sharing one surface between two colours would
    // repaint glyphs already handed out. The last check confirms that body is still white.
    EXPECT_NE(red.surface, body.surface);
    EXPECT_EQ(pixelsOf(red), plain);
    EXPECT_EQ(red.surface->format->palette->colors[255].g, 0);
    EXPECT_EQ(body.surface->format->palette->colors[255].g, 255);
}

// A RenderedGlyph holds a counted reference to its surface, so the pixels stay valid after the
// face that drew them and its cache are gone.
TEST_F(FontTest, GlyphsOutliveTheirFace)
{
    copyFont("face0.ttf", sans_file);
    copyFont("other.ttf", mono_file);
    start({""});
    RenderedGlyph kept = Fonts.font(0)->render_glyph('A', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
    ASSERT_NE(kept.surface, nullptr);
    const std::string before = pixelsOf(kept);
    MapFont(0, "other.ttf");  // drops the face and its cache
    EXPECT_EQ(faceOf(Fonts.font(0)), "mono");
    EXPECT_EQ(pixelsOf(kept), before);
    RenderedGlyph copy = kept;
    RenderedGlyph assigned;
    assigned = copy;
    const RenderedGlyph& alias = assigned;
    // Self-assignment through a reference: releasing the old surface before taking the new one
    // could free the very surface being kept.
    assigned = alias;
    EXPECT_EQ(assigned.surface, kept.surface);
    // One reference each for kept, copy and assigned. The cache's own went away with the face, and
    // the self-assignment neither added nor lost one.
    EXPECT_EQ(kept.surface->refcount, 3);
}

TEST_F(FontTest, HugeSizesAreCapped)
{
    copyFont("face0.ttf", mono_file);
    start({""});
    Font* f = Fonts.font(0);
    f->set_size(16383);  // the largest size a text tag can give
    // Compared with the result for max_size itself: equal line heights show that the larger
    // request was cut to the limit.
    const int capped_skip = f->lineskip();
    f->set_size(Font::max_size);
    EXPECT_EQ(f->lineskip(), capped_skip);
    RenderedGlyph g = f->render_glyph('M', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
    ASSERT_NE(g.surface, nullptr);
    EXPECT_LE(g.surface->h, Font::max_size);
    // Shows that the capped face still draws at a large size and did not fall back to a small one.
    EXPECT_GT(g.surface->h, Font::max_size / 2);

    // Sizes below one pixel are one pixel.
    for (int size : {0, -5}) {
        // Zero and negative sizes are legal input and must neither fail nor keep the former large
        // size.
        f->set_size(size);
        EXPECT_LE(f->lineskip(), 2) << size;
        RenderedGlyph tiny = f->render_glyph('M', {255, 255, 255, 255}, {0, 0, 0, 255}, 0);
        EXPECT_TRUE(!tiny.surface || tiny.surface->h <= 2) << size;
    }
}

// Builds faces straight from memory, without the face table, once from a buffer that is handed
// over and once from a built-in resource.
TEST_F(FontTest, FacesFromBuffersAndBuiltins)
{
    // The tests that go through start() get this from InitialiseFontSystem; here it has to be
    // called before a face is made.
    FontInitialise();
    const std::string bytes = fileBytes(mono_file);
    // A separate array made with new[], which the test does not free after passing it to the Font.
    unsigned char* data = new unsigned char[bytes.size()];
    memcpy(data, bytes.data(), bytes.size());
    Font owned(data, bytes.size(), nullptr, 0);
    owned.set_size(26);
    EXPECT_EQ(owned.advance('i'), 15);
    // There is no built-in resource of this name, and the lookup says so with null.
    EXPECT_EQ(getResource("face0.ttf"), nullptr);
    // Points into bytes without copying, so bytes must live as long as the face made from it. It
    // is declared earlier and is therefore destroyed later.
    InternalResource builtin = {"mono", reinterpret_cast<const unsigned char*>(bytes.data()),
                                (unsigned long)bytes.size()};
    Font borrowed(&builtin, nullptr);
    borrowed.set_size(26);
    EXPECT_EQ(borrowed.advance('i'), 15);
}

}  // namespace
