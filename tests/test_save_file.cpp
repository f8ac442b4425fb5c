// The save-file codec on its own: every layout and version gate read field
// by field from files written by the tests' own builder, the newest layout
// written back byte for byte, and damaged, truncated, foreign and flipped
// files refused without reading outside the bytes.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "SaveFile.h"
#include "save_file_builder.h"

namespace {

// The loaded script the files are checked against: line 3 holds two colons.
const std::string script_text = "; header\n*define\ngame\n*start\nmov %1, 1: mov %2, 2: mov %3, 3\nend\n";

// The facts about the loaded script that the decoder checks a file against. s points to lines and
// into script_text, so a copy of a Script would still refer to the original's line table.
struct Script {
    LineTable lines;
    SaveScript s;
    // The defaults match sampleGame(), which has 8 variables and 3 array elements. The decoder
    // takes the variable count from here, not from the file, so the two must be changed together.
    explicit Script(int border = 8, size_t arrays = 3)
    {
        s.buffer = script_text.data();
        s.length = script_text.size();
        lines.build(script_text.data(), int(script_text.size()));
        s.line_starts = &lines;
        s.first_label_line = 1;
        s.global_border = border;
        s.array_elements = arrays;
    }
};

SavedGame sampleGame()
{
    SavedGame g;
    g.default_style = 5;
    g.bold = 1;
    g.shadow = 0;
    g.rmenu = 1;
    g.text_colour[0] = g.text_colour[1] = g.text_colour[2] = 255;  // white, as header-less files need
    g.cursor_names[0] = ":l/3,160,2;cursor0.bmp";
    g.cursor_names[1] = "";
    g.effect_type = 10;
    g.effect_duration = 500;
    g.effect_image = "mask.png";
    const int area[8] = {42, 32, 598, 448, 26, 0, 2, 4};
    std::copy(area, area + 8, g.text_area);
    g.window_colour[0] = 0x11, g.window_colour[1] = 0x22, g.window_colour[2] = 0x33;
    g.window_kind = 0xff;
    g.char_speed = 20;
    const int rect[4] = {10, 20, 629, 459};
    std::copy(rect, rect + 4, g.window_rect);
    g.window_image = ":a;window.png";
    g.cursor_relative[0] = 1;
    g.cursor_relative[1] = 0;
    const int xy[4] = {1, 2, 3, 4};
    std::copy(xy, xy + 4, g.cursor_xy);
    g.background = "#203040";
    g.standing_names[1] = ":c;girl.png";
    g.standing_x[1] = 320;
    g.standing_y[1] = 40;
    g.sprites.resize(SavedGame::sprite_count);
    g.sprites[3] = {":c;>20,20,#ff0000", 10, 12, 1 + 2, 0, 128};
    g.sprites[999] = {"tile.png", -5, 7, 2 + 8, 2, 256};
    g.variables.resize(8);
    g.variables[1] = {42, "hello"};
    g.variables[7] = {-1, ""};
    // The fields are kind, return offset, loop variable, end and step. Kind 0 is a gosub and 1 a
    // loop, here variable 3 up to 10 in steps of 2. The offsets 30, 40 and 50 lie within the
    // script, which has 65 bytes.
    g.nest = {{0, 30, 0, 0, 0}, {1, 40, 3, 10, 2}, {2, 50, 0, 7, 0}};
    g.mono_on = 1;
    g.mono_colour[0] = 1, g.mono_colour[1] = 2, g.mono_colour[2] = 3;
    g.negative = 2;
    g.midi_name = "song.mid";
    g.wave_name = "rain.wav";
    g.midi_loop = 1;
    g.wave_loop = 1;
    g.music_loop = 1;
    g.music_save = 1;
    g.music_name = "bgm.ogg";
    g.erase_window = 1;
    g.bars[5] = {30, 100, 200, 300, 20, 60, 0x40, 0x80, 0xc0};
    g.numbers[9] = {123, 50, 60, 16, 24, 0, 1, 2, 3};
    g.button_image = "buttons.png";
    g.arrays = {4, -5, 6};
    g.erase_always = 1;
    g.loop_bgm[0] = "intro.wav";
    g.loop_bgm[1] = "loop.wav";
    g.sprites2.resize(SavedGame::sprite2_count);
    g.sprites2[255] = {"big.png", 3, 4, 1, 0, 256, 150, 50, 45, 1};
    g.backlog[0] = {"first page\n", "second ~~ page"};
    g.backlog[1] = {};
    // The position is the third command of the mov line, after its second colon. It is the only
    // line with colons, so a wrong line fails the colon check too.
    g.line = 4;
    g.colons = 2;
    return g;
}

// second and with_opacity say what the file could hold. The second set has no cell, so 0 is
// expected; a layout without opacity must yield 256. Scale, rotation and blend are compared for
// the second set alone.
void expectSprite(const SavedSprite& want, const SavedSprite& got, bool second, bool with_opacity, const char* where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(want.name, got.name);
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.flags, got.flags);
    EXPECT_EQ(second ? 0 : want.cell, got.cell);
    EXPECT_EQ(with_opacity ? want.opacity : 256, got.opacity);
    if (second) {
        EXPECT_EQ(want.scale_x, got.scale_x);
        EXPECT_EQ(want.scale_y, got.scale_y);
        EXPECT_EQ(want.rotation, got.rotation);
        EXPECT_EQ(want.blend, got.blend);
    }
}

void expectGauge(const SavedGauge& want, const SavedGauge& got)
{
    EXPECT_EQ(want.value, got.value);
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.width, got.width);
    EXPECT_EQ(want.height, got.height);
    EXPECT_EQ(want.max, got.max);
    EXPECT_EQ(want.blue, got.blue);
    EXPECT_EQ(want.green, got.green);
    EXPECT_EQ(want.red, got.red);
}

// Every field the layout holds, and the defaults of those it does not.
void expectGame(const SavedGame& w, const SavedGame& g, const SaveLayout& l)
{
    // The version is compared too, so a header-less file, which the test table gives as 206, must
    // report that number although it has no header to read it from.
    EXPECT_EQ(l.type, g.type);
    EXPECT_EQ(l.version, g.version);
    EXPECT_EQ(l.type == save_vlm, g.has_default_style);
    if (l.type == save_vlm) {
        EXPECT_EQ(w.default_style, g.default_style);
    }
    EXPECT_EQ(w.bold, g.bold);
    EXPECT_EQ(w.shadow, g.shadow);
    EXPECT_EQ(w.rmenu, g.rmenu);
    for (int i = 0; i < 3; i++) EXPECT_EQ(w.text_colour[i], g.text_colour[i]);
    EXPECT_EQ(w.cursor_names[0], g.cursor_names[0]);
    EXPECT_EQ(w.cursor_names[1], g.cursor_names[1]);
    EXPECT_EQ(w.effect_type, g.effect_type);
    EXPECT_EQ(w.effect_duration, g.effect_duration);
    EXPECT_EQ(w.effect_image, g.effect_image);
    for (int i = 0; i < 8; i++) EXPECT_EQ(w.text_area[i], g.text_area[i]) << "text area " << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(w.window_colour[i], g.window_colour[i]);
    EXPECT_EQ(w.window_kind, g.window_kind);
    EXPECT_EQ(w.char_speed, g.char_speed);
    for (int i = 0; i < 4; i++) EXPECT_EQ(w.window_rect[i], g.window_rect[i]);
    EXPECT_EQ(w.window_image, g.window_image);
    for (int i = 0; i < 2; i++) EXPECT_EQ(w.cursor_relative[i], g.cursor_relative[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(w.cursor_xy[i], g.cursor_xy[i]);
    EXPECT_EQ(w.background, g.background);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(w.standing_names[i], g.standing_names[i]);
        EXPECT_EQ(w.standing_x[i], g.standing_x[i]);
        EXPECT_EQ(w.standing_y[i], g.standing_y[i]);
    }
    ASSERT_EQ(g.sprites.size(), size_t(SavedGame::sprite_count));
    for (size_t i : {size_t(0), size_t(3), size_t(999)}) expectSprite(w.sprites[i], g.sprites[i], false, l.version >= 203, "sprite");
    ASSERT_EQ(g.variables.size(), w.variables.size());
    for (size_t i = 0; i < w.variables.size(); i++) {
        EXPECT_EQ(w.variables[i].num, g.variables[i].num) << "variable " << i;
        EXPECT_EQ(w.variables[i].str, g.variables[i].str) << "variable " << i;
    }
    ASSERT_EQ(g.nest.size(), w.nest.size());
    for (size_t i = 0; i < w.nest.size(); i++) {
        EXPECT_EQ(w.nest[i].kind, g.nest[i].kind) << "frame " << i;
        EXPECT_EQ(w.nest[i].return_offset, g.nest[i].return_offset) << "frame " << i;
        EXPECT_EQ(w.nest[i].var_no, g.nest[i].var_no) << "frame " << i;
        EXPECT_EQ(w.nest[i].to, g.nest[i].to) << "frame " << i;
        EXPECT_EQ(w.nest[i].step, g.nest[i].step) << "frame " << i;
    }
    EXPECT_EQ(w.mono_on, g.mono_on);
    for (int i = 0; i < 3; i++) EXPECT_EQ(w.mono_colour[i], g.mono_colour[i]);
    EXPECT_EQ(w.negative, g.negative);
    EXPECT_EQ(w.midi_name, g.midi_name);
    EXPECT_EQ(w.wave_name, g.wave_name);
    EXPECT_EQ(w.midi_loop, g.midi_loop);
    EXPECT_EQ(w.wave_loop, g.wave_loop);
    EXPECT_EQ(w.music_loop, g.music_loop);
    EXPECT_EQ(w.music_save, g.music_save);
    EXPECT_EQ(w.music_name, g.music_name);
    EXPECT_EQ(w.erase_window, g.erase_window);
    for (int i = 0; i < SavedGame::gauge_count; i++) {
        expectGauge(w.bars[i], g.bars[i]);
        expectGauge(w.numbers[i], g.numbers[i]);
    }
    EXPECT_EQ(w.button_image, g.button_image);
    // Arrays exist from 202 on and the second sprite set from 204 on; older layouts must leave
    // both empty.
    EXPECT_EQ(l.version >= 202 ? w.arrays : std::vector<int>(), g.arrays);
    EXPECT_EQ(w.erase_always, g.erase_always);
    EXPECT_EQ(w.loop_bgm[0], g.loop_bgm[0]);
    EXPECT_EQ(w.loop_bgm[1], g.loop_bgm[1]);
    ASSERT_EQ(g.sprites2.size(), l.version >= 204 ? size_t(SavedGame::sprite2_count) : 0u);
    if (l.version >= 204)
        for (size_t i : {size_t(0), size_t(255)}) expectSprite(w.sprites2[i], g.sprites2[i], true, true, "sprite2");
    for (int r = 0; r < 2; r++) {
        ASSERT_EQ(g.backlog[r].size(), w.backlog[r].size());
        for (size_t i = 0; i < w.backlog[r].size(); i++) EXPECT_EQ(w.backlog[r][i], g.backlog[r][i]);
    }
    EXPECT_EQ(w.line, g.line);
    EXPECT_EQ(w.colons, g.colons);
}

std::string encodeWhole(const SavedGame& g)
{
    // Both encoders return their length, and with a null pointer they only count. The first pass
    // sizes the string, the second writes the body straight after the header.
    std::string out(encodeSaveHeader(nullptr) + encodeSaveBody(g, nullptr), '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
    const size_t header = encodeSaveHeader(p);
    encodeSaveBody(g, p + header);
    return out;
}

SaveDecodeResult decode(const std::string& bytes, SavedGame& out, CBString* problem = nullptr, int border = 8,
                        size_t length = std::string::npos)
{
    // One Script is shared by the calls and keeps the border of the last one; setting
    // global_border each time is what stops a call with 1 << 30 from affecting the next.
    static Script script;
    script.s.global_border = border;
    CBString p;
    const SaveDecodeResult r = decodeSaveFile(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              std::min(length, bytes.size()), script.s, out, p);
    if (problem) *problem = p;
    return r;
}

}  // namespace

TEST(SaveFileCodec, EveryLayoutAndVersionReadsFieldByField)
{
    // The values of a layout are the file type, the version and the number of face styles, then
    // whether the call stack is in the old form.
    struct Case {
        const char* name;
        SaveLayout layout;
    } cases[] = {
        {"VLM 2.0", {save_vlm, 200}},
        {"VLM 2.2: arrays", {save_vlm, 202}},
        {"VLM 2.3: opacity, a spare byte per page", {save_vlm, 203}},
        {"VLM 2.4: second sprite set", {save_vlm, 204}},
        {"VLM 2.5", {save_vlm, 205}},
        {"VLM 2.6", {save_vlm, 206}},
        {"VLM 2.6 with three face styles", {save_vlm, 206, 3}},
        {"WDM 2.0", {save_wdm, 200}},
        {"WDM 2.1: three ints and a text after the music", {save_wdm, 201}},
        {"WDM 2.6", {save_wdm, 206}},
        {"header-less", {save_headerless, 206}},
        {"old call stack", {save_vlm, 206, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedGame want = sampleGame();
        // A gosub frame of the old layout is a positive offset; the old
        // layout has no text-subroutine frames.
        if (c.layout.old_nest) want.nest = {{0, 30, 0, 0, 0}, {1, 0, 3, 10, -1}, {1, 40, 4000, 1, 2}};
        // A fresh result per layout, so that values absent from the file show their defaults
        // instead of the previous layout's values.
        SavedGame got;
        CBString problem;
        ASSERT_EQ(decode(buildSaveFile(want, c.layout), got, &problem), save_decoded) << problem.c_str();
        expectGame(want, got, c.layout);
    }
}

TEST(SaveFileCodec, TheNewestLayoutIsWrittenByteForByte)
{
    const SavedGame g = sampleGame();
    // The builder and the encoder are separate code, so equality checks the order and width of the
    // fields. SaveLayout() without arguments stands for the newest layout.
    const std::string built = buildSaveFile(g, SaveLayout());
    const std::string written = encodeWhole(g);
    EXPECT_EQ(written.substr(0, 5), std::string("VLM\x02\x06", 5));
    ASSERT_EQ(written.size(), built.size());
    EXPECT_TRUE(written == built);

    // Read and written again: the same bytes.
    SavedGame back;
    ASSERT_EQ(decode(written, back), save_decoded);
    EXPECT_TRUE(encodeWhole(back) == written);
    // Opacity 256 goes as -1.
    EXPECT_EQ(back.sprites[999].opacity, 256);
}

TEST(SaveFileCodec, ForeignAndFutureFilesAreRecognisedAndRefused)
{
    // The last flag leaves the header off, so that the cases can put headers of their own in front
    // of a valid body.
    const std::string body = buildSaveFile(sampleGame(), {save_vlm, 206, 1, false, true});
    // A header-less file is recognised by its white text colour. With 0 in its red byte nothing
    // marks it as a save, and it is refused as unsupported rather than damaged.
    std::string not_white = buildSaveFile(sampleGame(), {save_headerless, 206});
    not_white[20] = 0;  // the red of the text colour
    // The two bytes after the magic are the major and minor version: \x02\x07 is 2.7, newer than
    // 2.6, and \x01\x63 is 1.99, older than 2.0. The header decides the kind of refusal, even
    // though the body behind it is valid.
    struct Case {
        const char* name;
        std::string bytes;
        SaveDecodeResult want;
    } cases[] = {
        {"2.7", std::string("VLM\x02\x07", 5) + body, save_newer},
        {"3.0", std::string("WDM\x03\x00", 5) + body, save_newer},
        {"1.99", std::string("VLM\x01\x63", 5) + body, save_unsupported},
        {"junk", "this is not a saved game at all, just some text", save_unsupported},
        {"empty", "", save_unsupported},
        {"header-less body with a coloured text", not_white, save_unsupported},
        {"magic alone", "VLM", save_unsupported},
    };
    for (const Case& c : cases) {
        SavedGame g;
        EXPECT_EQ(decode(c.bytes, g), c.want) << c.name;
    }
}

TEST(SaveFileCodec, ImpossibleContentsAreRefusedWithAReason)
{
    struct Case {
        const char* name;
        // Changes one field of the sample before the builder writes it, so the file is well formed
        // and the decoder must notice the value itself. The limits come from the script: return
        // offset 66 exceeds its length of 65, and the mov line has 2 colons, not 3.
        void (*change)(SavedGame&);
        SaveLayout layout;
        const char* problem;
    } cases[] = {
        {"return past the script", [](SavedGame& g) { g.nest[0].return_offset = int(script_text.size()) + 1; }, {},
         "a return position lies outside the script"},
        {"negative return", [](SavedGame& g) { g.nest[1].return_offset = -4; }, {}, "a return position lies outside the script"},
        {"unknown frame kind", [](SavedGame& g) { g.nest[2].kind = 7; }, {}, "encountered unknown nesting mode"},
        {"negative loop variable", [](SavedGame& g) { g.nest[1].var_no = -3; }, {}, "a loop variable does not exist"},
        {"line past the end", [](SavedGame& g) { g.line = 7; }, {}, "the position lies outside the script"},
        {"line before the first label", [](SavedGame& g) { g.line = 0; }, {}, "the position lies outside the script"},
        {"more colons than the line has", [](SavedGame& g) { g.colons = 3; }, {}, "the position lies outside its line"},
        {"negative colons", [](SavedGame& g) { g.colons = -1; }, {}, "the position lies outside its line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedGame g = sampleGame();
        c.change(g);
        SavedGame got;
        CBString problem;
        EXPECT_EQ(decode(buildSaveFile(g, c.layout), got, &problem), save_damaged);
        EXPECT_STREQ(problem.c_str(), c.problem);
    }

    // Counts far beyond the bytes end at once instead of looping or allocating.
    const auto patched = [](std::string bytes, size_t at, int value) {
        // Writes the value as four bytes, lowest first: -2 becomes fe ff ff ff. The conversion to
        // uint32_t keeps the shift well defined for negative values, and bytes is a copy, so the
        // source string stays as it was.
        for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = char((uint32_t(value) >> (8 * i)) & 0xff);
        return bytes;
    };
    const std::string whole = encodeWhole(sampleGame());
    SavedGame g = sampleGame();
    // In the old form a gosub frame is a single positive number, so the stack is the count 2
    // followed by 5 and 6. These 12 bytes are what the search finds.
    g.nest = {{0, 5, 0, 0, 0}, {0, 6, 0, 0, 0}};
    const std::string old_stack = buildSaveFile(g, {save_vlm, 206, 1, true});
    const size_t stack_at = old_stack.find(std::string("\x02\0\0\0\x05\0\0\0\x06\0\0\0", 12));
    ASSERT_NE(stack_at, std::string::npos);
    // The length 4 is needed because the text contains zero bytes; the count of 2 pages stands
    // directly before the first page.
    const std::string pages = std::string("\x02\0\0\0", 4) + "first page\n";
    const size_t pages_at = whole.find(pages);
    ASSERT_NE(pages_at, std::string::npos);
    // With the stack cleared, its count can be located by the values after it; patching it to
    // INT_MIN checks that a negative count is refused as well.
    g.nest.clear();
    const std::string no_stack = encodeWhole(g);
    const size_t no_stack_at = no_stack.find(std::string("\0\0\0\0\x01\0\0\0\x01\0\0\0\x02\0\0\0", 16));
    ASSERT_NE(no_stack_at, std::string::npos);  // an empty stack, then the monochrome flag and colour
    // stack_at + 8 is the second frame, the 6. Turned into 0 it no longer counts as a gosub but as
    // a loop, and the two counted numbers are too few for one. The variables case leaves the bytes
    // alone and raises the script's border instead.
    struct Patch {
        const char* name;
        std::string bytes;
        int border;
        const char* problem;
    } patches[] = {
        {"face styles", patched(whole, 9, INT_MAX), 8, "the face styles run past the end of the file"},
        {"variables", whole, 1 << 30, "the variables run past the end of the file"},
        {"frames", patched(no_stack, no_stack_at, INT_MIN), 8, "the call stack holds more frames than the file has room for"},
        {"old frames", patched(old_stack, stack_at, INT_MAX), 8, "the call stack holds more frames than the file has room for"},
        {"old loop cut short", patched(old_stack, stack_at + 8, 0), 8, "a loop of the call stack is cut short"},
        {"pages", patched(whole, pages_at, INT_MAX), 8, "a backlog holds more pages than the file has room for"},
        {"negative pages", patched(whole, pages_at, -2), 8, "a backlog holds more pages than the file has room for"},
    };
    for (const Patch& c : patches) {
        SavedGame got;
        CBString problem;
        EXPECT_EQ(decode(c.bytes, got, &problem, c.border), save_damaged) << c.name;
        EXPECT_STREQ(problem.c_str(), c.problem) << c.name;
    }
}

TEST(SaveFileCodec, EveryPrefixIsRefused)
{
    // Lengths run from 0 to one byte short: even without its last byte the file must be refused,
    // so no field at the end may be optional. Short prefixes are cut in the header and longer ones
    // in a field, hence the check for any result but success.
    const std::string whole = encodeWhole(sampleGame());
    SavedGame g;
    for (size_t n = 0; n < whole.size(); n++)
        ASSERT_NE(decode(whole, g, nullptr, 8, n), save_decoded) << "a prefix of " << n << " bytes";
}

TEST(SaveFileCodec, BitFlipsAreReadOrRefused)
{
    const std::string whole = encodeWhole(sampleGame());
    SavedGame g;
    // The standard fixes the output of mt19937 for a given seed, so the same flips come on every
    // platform.
    std::mt19937 random(16);
    int decoded = 0;
    for (int i = 0; i < 3000; i++) {
        std::string flipped = whole;
        // One, two or three flips in turn; two may hit the same bit and cancel out.
        for (int k = 0; k < 1 + i % 3; k++) {
            const size_t at = random() % flipped.size();
            flipped[at] = char(flipped[at] ^ (1 << (random() % 8)));
        }
        if (decode(flipped, g) != save_decoded) continue;
        decoded++;
        // What is accepted writes and reads back as itself.
        const std::string again = encodeWhole(g);
        // The comparison is between the first and second rewriting, not with flipped: the encoder
        // writes the newest layout, while a flip may have turned the version byte 6 into 4.
        SavedGame back;
        ASSERT_EQ(decode(again, back), save_decoded);
        ASSERT_TRUE(encodeWhole(back) == again);
    }
    // Most flips land in values, which stay valid.
    EXPECT_GT(decoded, 750);
}
