// Saved games: save points, saving to and loading from slots, the slot
// descriptions, and the save commands. The bytes are the codec's business
// (SaveFile.cpp); here the engine's state goes into a record and back.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "VelmoraLabel.h"

namespace {

// Saturates instead of wrapping, so a scaled 64-bit product beyond the int range ends at INT_MAX
// or INT_MIN.
int clampInt(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v); }

// Positions are stored in script units and read back in screen units.
int stored(int64_t v) { return clampInt(v * screen_ratio2 / screen_ratio1); }
// The inverse of stored, except that both divisions truncate. With screen_ratio1 3 and
// screen_ratio2 2, a screen x of 100 is stored as 66 and comes back as 99.
int loaded(int64_t v) { return clampInt(v * screen_ratio1 / screen_ratio2); }

// Going through unsigned keeps negative input well defined: -1 gives 255 and 256 gives 0.
unsigned char lowByte(int v) { return (unsigned char)(unsigned(v) & 0xff); }

// Slot 7 gives save7.dat. Saving, loading and searching all build the name here, so they agree on
// it.
CBString slotName(int slot)
{
    CBString name;
    name.format("save%d.dat", slot);
    return name;
}

// Both sprite sets share this. Only the second set carries scale, rotation and blend; for the
// first they are written as 0, and loadSprite in applySaveState ignores them there.
void takeSprite(SavedSprite& s, const AnimationInfo& a, bool second)
{
    s.name = a.tagged_name;
    s.x = stored(a.draw_rect.x);
    s.y = stored(a.draw_rect.y);
    // Bit 0 is visibility, bit 1 the when flag, and the mode sits from bit 2 up. A visible sprite
    // with no when flag and mode 3 gives 1 + 0 + 12 = 13, which loadSprite takes apart with & 1, &
    // 2 and >> 2.
    s.flags = (a.visible_flag ? 1 : 0) + (a.when_flag ? 2 : 0) + a.when_mode * 4;
    s.cell = a.cell_index;
    s.opacity = a.opacity;
    s.scale_x = second ? a.scale_x_percent : 0;
    s.scale_y = second ? a.scale_y_percent : 0;
    s.rotation = second ? a.rotation_degrees : 0;
    s.blend = second ? a.blend_kind : 0;
}

// Serves bars and numbers alike. A null gauge leaves the record at its defaults, which also wipes
// what an earlier snapshot left in it.
void takeGauge(SavedGauge& g, const AnimationInfo* a, bool bar)
{
    g = SavedGauge();
    if (!a) return;
    g.value = a->gauge_value;
    g.x = stored(a->draw_rect.x);
    g.y = stored(a->draw_rect.y);
    // A bar's size is a length on the screen and is scaled like a position. A number's size is a
    // glyph size and is kept as it is; applySaveState makes the same distinction.
    g.width = bar ? stored(a->gauge_width) : a->glyph_width;
    g.height = bar ? stored(a->draw_rect.h) : a->glyph_height;
    g.max = bar ? a->gauge_max : 0;
    // A number takes the first of its cell colours, or a default colour when it has none, so the
    // empty list is never indexed.
    const rgb_t c = bar ? a->fill_colour : a->cell_colours.empty() ? rgb_t() : a->cell_colours[0];
    g.blue = c.b;
    g.green = c.g;
    g.red = c.r;
}

// Glyph sizes from a file stay within what a screen can show, so that a
// damaged value never asks for a huge rendering.
const int max_glyph_size = 2048;
// Limits a size to -1 up to max_glyph_size: 5000 becomes 2048 and -7 becomes -1.
int glyphSize(int v) { return std::min(std::max(v, -1), max_glyph_size); }

}  // namespace

// With both flags set, the next saveSaveFile takes a new snapshot instead of writing the old one
// again.
void VelmoraLabel::resetSaveState()
{
    save_allowed = true;
    save_point_fresh = true;
}

// Collects what decodeSaveBody needs to know of the running script. line_starts is a pointer into
// script_h, so the result is for immediate use and must not outlive the loaded script.
SaveScript VelmoraLabel::saveScript() const
{
    SaveScript s;
    s.buffer = script_h.script_buffer;
    // A negative length would turn into a huge size_t, so it counts as 0.
    s.length = size_t(std::max(script_h.script_length, 0));
    s.line_starts = &script_h.line_starts;
    s.first_label_line = script_h.label_info.empty() ? 0 : script_h.label_info[0].first_line;
    s.global_border = script_h.global_border;
    for (const auto& a : script_h.array_variables) s.array_elements += a.second.data.size();
    return s;
}

// Copies the live engine state into g without changing the engine. The record is reused from one
// snapshot to the next, so the lists are resized and every slot written again. A field added here
// needs its counterpart in applySaveState.
void VelmoraLabel::takeSaveState(SavedGame& g)
{
    g.type = save_vlm;
    g.version = save_version_major * 100 + save_version_minor;
    g.has_default_style = true;
    g.default_style = Fontinfo::default_encoding;
    g.bold = sentence_font.bold_flag ? 1 : 0;
    g.shadow = sentence_font.shadow_on ? 1 : 0;
    g.rmenu = rmenu_on ? 1 : 0;
    g.text_colour[0] = sentence_font.text_colour.r;
    g.text_colour[1] = sentence_font.text_colour.g;
    g.text_colour[2] = sentence_font.text_colour.b;
    for (int i = 0; i < 2; i++) g.cursor_names[i] = cursor_layers[i].tagged_name;
    g.effect_type = window_effect.effect_type;
    g.effect_duration = window_effect.duration;
    g.effect_image = window_effect.anim.tagged_name;
    const Fontinfo& f = sentence_font;
    // The order is fixed: applySaveState reads these eight back by index.
    const int area[8] = {f.top_x, f.top_y, f.area_width, f.area_height, f.font_size, f.size_override, f.pitch_x, f.pitch_y};
    std::copy(area, area + 8, g.text_area);
    // Blue comes first here and in the tint colour below, while text_colour starts with red. The
    // loading side swaps them back.
    g.window_colour[0] = f.window_colour.b;
    g.window_colour[1] = f.window_colour.g;
    g.window_colour[2] = f.window_colour.r;
    g.window_kind = f.window_transparent ? 0 : 0xff;
    g.char_speed = f.char_speed;
    const SDL_Rect& w = text_window_layer.draw_rect;
    g.window_rect[0] = stored(w.x);
    g.window_rect[1] = stored(w.y);
    // The right and bottom edges are stored inclusively: at equal ratios, x 10 and width 100 give
    // 109, and loading computes 109 - 10 + 1 = 100. The sum is made in 64 bits so that it can't
    // overflow.
    g.window_rect[2] = stored(int64_t(w.x) + w.w - 1);
    g.window_rect[3] = stored(int64_t(w.y) + w.h - 1);
    g.window_image = text_window_layer.tagged_name;
    for (int i = 0; i < 2; i++) {
        // The sense is inverted: the live flag says absolute, the record says relative.
        g.cursor_relative[i] = cursor_layers[i].absolute_position ? 0 : 1;
        g.cursor_xy[i] = stored(cursor_layers[i].draw_rect.x);
        // The two x values take indexes 0 and 1, the two y values 2 and 3.
        g.cursor_xy[2 + i] = stored(cursor_layers[i].draw_rect.y);
    }
    g.background = bg_layer.source_text;
    for (int i = 0; i < 3; i++) {
        g.standing_names[i] = standing_layers[i].tagged_name;
        g.standing_x[i] = stored(standing_layers[i].draw_rect.x);
        g.standing_y[i] = stored(standing_layers[i].draw_rect.y);
    }
    g.sprites.resize(sprite_count);
    for (int i = 0; i < sprite_count; i++) takeSprite(g.sprites[size_t(i)], sprites[i], false);

    // Only variables numbered below global_border go into the record; a negative border counts as
    // none.
    g.variables.resize(size_t(std::max(script_h.global_border, 0)));
    for (size_t i = 0; i < g.variables.size(); i++) {
        const ScriptHandler::VariableData& v = script_h.getVariableData(int(i));
        g.variables[i].num = v.num;
        g.variables[i].str = v.str;
    }
    g.nest.resize(nest_stack.size());
    for (size_t i = 0; i < nest_stack.size(); i++) {
        const NestInfo& n = nest_stack[i];
        SavedNest& s = g.nest[i];
        // Only these three kinds have a form in the record. A new nest kind must be added here and
        // in applySaveState together.
        if (n.kind != nest_gosub && n.kind != nest_for && n.kind != nest_textgosub)
            errorAndExit("encountered unhandled nesting mode");
        s.kind = n.kind;
        // A pointer into the script means nothing in another run, so the distance from the
        // buffer's start is kept and added to the new buffer on loading.
        s.return_offset = script_h.getOffset(n.return_pos);
        s.var_no = n.kind == nest_for ? n.loop_var.var_no() : 0;
        // The to field is meaningful for loops and text gosubs; a plain gosub stores 0. The loop
        // variable and step belong to loops alone.
        s.to = n.kind == nest_gosub ? 0 : n.to;
        s.step = n.kind == nest_for ? n.step : 0;
    }

    g.mono_on = mono_tint_on ? 1 : 0;
    g.mono_colour[0] = mono_tint_color.b;
    g.mono_colour[1] = mono_tint_color.g;
    g.mono_colour[2] = mono_tint_color.r;
    g.negative = negative_mode;
    g.midi_name = midi_file_name;
    g.wave_name = wave_file_name;
    g.midi_loop = midi_loop ? 1 : 0;
    g.wave_loop = wave_loop ? 1 : 0;
    g.music_loop = music_loop ? 1 : 0;
    g.music_save = music_save ? 1 : 0;
    // The name is recorded only while music_save is on.
    g.music_name = music_save ? music_file_name : CBString();
    // The mode is split over two fields: mode 1 gives erase_window 1 and erase_always 0, mode 2
    // sets both. Loading sets the mode from this one first and then raises it to 2 if erase_always
    // is 1.
    g.erase_window = erase_text_window_mode > 0 ? 1 : 0;
    for (int i = 0; i < SavedGame::gauge_count; i++) {
        takeGauge(g.bars[i], bar_layers[i], true);
        takeGauge(g.numbers[i], prnum_layers[i], false);
        // Absent gauges are stored as the writer always stored them.
        if (!bar_layers[i]) g.bars[i].x = -1;
        if (!prnum_layers[i]) g.numbers[i].x = -1;
    }
    g.button_image = button_image_layer.tagged_name;
    // All arrays are laid end to end without names or sizes: arrays of 3 and 2 elements fill five
    // slots. Loading puts them back by walking array_variables in the same order.
    size_t elements = 0;
    for (const auto& a : script_h.array_variables) elements += a.second.data.size();
    g.arrays.resize(elements);
    size_t k = 0;
    for (const auto& a : script_h.array_variables)
        for (int v : a.second.data) g.arrays[k++] = v;
    g.erase_always = erase_text_window_mode == 2 ? 1 : 0;
    g.loop_bgm[0] = loop_bgm_names[0];
    g.loop_bgm[1] = loop_bgm_names[1];
    g.sprites2.resize(sprite2_count);
    for (int i = 0; i < sprite2_count; i++) takeSprite(g.sprites2[size_t(i)], sprites2[i], true);

    // The pages before the current one; the walk never goes round the ring twice.
    for (int r = 0; r < 2; r++) {
        // Counted first so that the list can be sized before the second walk copies the text. The
        // walk stops short of the current page, whose text is not stored; the count is 0 when the
        // start page is the current one.
        size_t count = 0;
        const TextBuffer* page = start_text_pages[r];
        for (int n = 0; page && page != current_text_pages[r] && n < max_pages; n++, page = page->next) count++;
        g.backlog[r].resize(count);
        page = start_text_pages[r];
        for (size_t i = 0; i < count; i++, page = page->next) g.backlog[r][i] = page->contents;
    }

    g.line = cur_label.first_line + cur_line;
    // The place within the line is kept as the number of colons before it. In "a:b:c" with the
    // position at c, that is 2. It stays 0 in text or outside the script, and loading then resumes
    // at the start of the line.
    g.colons = 0;
    if (!script_h.isText() && script_h.isInScript(script_h.current_pos) && g.line >= 0 &&
        size_t(g.line) < script_h.line_starts.size()) {
        // Every colon character counts, whatever it stands in. The loading loop counts the same
        // way, and the two must stay alike.
        for (const char* p = script_h.script_buffer + script_h.line_starts[size_t(g.line)];
             p < script_h.current_pos && *p != '\n'; p++)
            if (*p == ':') g.colons++;
    }
}

// Without output the encoder gets a null pointer and only io_pos moves on, which measures the
// header.
void VelmoraLabel::saveMagicNumber(bool output)
{
    io_pos += encodeSaveHeader(output ? io_buf + io_pos : nullptr);
}

// Encodes the snapshot, not the live engine. snapshot_state must not change between the measuring
// and the writing call, or the sizes would differ.
void VelmoraLabel::saveSaveFile2(bool output)
{
    io_pos += encodeSaveBody(snapshot_state, output ? io_buf + io_pos : nullptr);
}

// A negative slot only takes a snapshot. Otherwise the snapshot is renewed if saving is allowed
// and the save point is fresh, or if there is none yet, and then written to the slot. Returns -1
// only when the main file can't be written.
int VelmoraLabel::saveSaveFile(int slot, const char* trailer)
{
    // A save before any snapshot exists takes one rather than write nothing.
    if (slot < 0 || (save_allowed && save_point_fresh) || save_copy_len == 0) {
        takeSaveState(snapshot_state);
        // The first pass measures, the second writes into the buffer allocated in between. Both
        // must encode header and body in the same order.
        io_pos = 0;
        saveMagicNumber(false);
        saveSaveFile2(false);
        allocFileIOBuf();
        saveMagicNumber(true);
        saveSaveFile2(true);
        // The encoded bytes are kept aside, so later saves can write this same moment again after
        // the game has moved on.
        save_copy_len = io_pos;
        memcpy(save_copy, io_buf, save_copy_len);
    }
    if (slot < 0) return 0;

    // The other files first; they reuse the buffer, save_copy survives them.
    saveAll();
    memcpy(io_buf, save_copy, save_copy_len);
    io_pos = save_copy_len;
    const CBString name = slotName(slot);
    if (saveFileIOBuf(name, 0, trailer) != 0) {
        fprintf(stderr, "can't open save file %s for writing\n", name.c_str());
        return -1;
    }
    // The second copy is a convenience: its failure is reported, but the result is still 0 because
    // the main file was written.
    const CBString copy = "sav/" + name;
    if (saveFileIOBuf(copy, int(save_header_length), trailer) != 0)
        fprintf(stderr, "can't open save file %s for writing (not an error)\n", copy.c_str());
    return 0;
}

// Returns 0 once the state has been replaced, and -1 with a message otherwise. The engine's state
// is applied only after the whole body has been decoded, so a failed load leaves the running game
// going.
int VelmoraLabel::loadSaveFile(int slot)
{
    const CBString name = slotName(slot);
    if (loadFileIOBuf(name) != 0) {
        fprintf(stderr, "can't open save file %s\n", name.c_str());
        return -1;
    }
    SaveFileType type = save_vlm;
    int version = 0;
    size_t body = 0;
    switch (recogniseSaveFile(io_buf, io_len, type, version, body)) {
    case save_decoded:
        // Decoding starts after the header: loadSaveFile2 takes its start from io_pos.
        io_pos = body;
        if (loadSaveFile2(type, version) == 0) return 0;
        fprintf(stderr, "Save file %s is damaged (%s); it was not loaded.\n", name.c_str(), load_problem.c_str());
        return -1;
    case save_newer:
        fprintf(stderr, "Save file is newer than %d.%d, please use the latest Velmora.\n", save_version_major,
                save_version_minor);
        return -1;
    default:
        fprintf(stderr, "Old Wendmark save files are not supported. Please use Wendmark to finish your game, or start "
                        "over.\n");
        return -1;
    }
}

int VelmoraLabel::loadSaveFile2(SaveFileType type, int version)
{
    // Keeps the start within the loaded bytes, so that the remaining length, an unsigned
    // difference, can't wrap round.
    const size_t from = std::min(io_pos, io_len);
    load_problem.clear();
    if (decodeSaveBody(io_buf + from, io_len - from, type, version, saveScript(), loaded_state, load_problem) !=
        save_decoded)
        return -1;
    // The decoder fills loaded_state completely before anything live is touched.
    applySaveState(loaded_state);
    return 0;
}

// Puts a decoded record into the engine. The line and the return offsets are used as indexes
// without another check, so g must come from a decodeSaveBody that returned save_decoded. Old
// layers, nests and sounds are cleared before their replacements are set.
void VelmoraLabel::applySaveState(const SavedGame& g)
{
    // The window's state is replaced: the clearing commands below must not
    // start a transition to hide it.
    text_display_state = 0;

    // A record without this field leaves the current default style alone.
    if (g.has_default_style) Fontinfo::default_encoding = g.default_style;
    sentence_font.bold_flag = g.bold == 1;
    sentence_font.shadow_on = g.shadow == 1;
    rmenu_on = g.rmenu == 1;
    sentence_font.text_colour = {lowByte(g.text_colour[0]), lowByte(g.text_colour[1]), lowByte(g.text_colour[2])};
    for (int i = 0; i < 2; i++) {
        AnimationInfo& c = cursor_layers[i];
        // Reset comes before the test for a name, so a cursor without one ends up cleared instead
        // of keeping its old picture.
        c.reset();
        if (g.cursor_names[i].empty()) continue;
        c.tagged_name = g.cursor_names[i];
        parseTaggedString(&c);
        setupAnimationInfo(&c);
        if (c.image) {
            c.visible_flag = true;
            c.update_showing();
        }
    }
    // The effect command's range: anything else is no effect.
    window_effect.effect_type = g.effect_type >= 0 && g.effect_type <= 255 ? g.effect_type : 0;
    window_effect.duration = g.effect_duration;
    // The old picture is dropped here, but the new one is only named, not set up.
    window_effect.anim.remove();
    window_effect.anim.tagged_name = g.effect_image;

    sentence_font.clear();
    sentence_font.top_x = g.text_area[0];
    sentence_font.top_y = g.text_area[1];
    sentence_font.area_width = g.text_area[2];
    sentence_font.area_height = g.text_area[3];
    sentence_font.font_size = std::min(std::max(g.text_area[4], 0), max_glyph_size);
    sentence_font.size_override = std::min(std::max(g.text_area[5], 0), max_glyph_size);
    sentence_font.pitch_x = g.text_area[6];
    sentence_font.pitch_y = g.text_area[7];
    sentence_font.window_colour = {g.window_colour[2], g.window_colour[1], g.window_colour[0]};
    sentence_font.window_transparent = g.window_kind == 0;
    sentence_font.char_speed = g.char_speed;
    SDL_Rect& w = text_window_layer.draw_rect;
    w.x = loaded(g.window_rect[0]);
    w.y = loaded(g.window_rect[1]);
    // Recovers the width from the inclusive edges, in 64 bits. Reversed edges give 0, and the
    // result never exceeds max_side.
    w.w = int(std::min<int64_t>(std::max<int64_t>(loaded(int64_t(g.window_rect[2]) - g.window_rect[0] + 1), 0),
                                AnimationInfo::max_side));
    w.h = int(std::min<int64_t>(std::max<int64_t>(loaded(int64_t(g.window_rect[3]) - g.window_rect[1] + 1), 0),
                                AnimationInfo::max_side));
    text_window_layer.tagged_name = g.window_image;
    if (!sentence_font.window_transparent && !g.window_image.empty()) {
        parseTaggedString(&text_window_layer);
        setupAnimationInfo(&text_window_layer);
        // The position is written again after the setup, so the record's place holds whatever the
        // setup did. Width and height stay as the setup left them.
        w.x = loaded(g.window_rect[0]);
        w.y = loaded(g.window_rect[1]);
    } else {
        text_window_layer.deleteImage();
    }
    for (int i = 0; i < 2; i++) {
        // Has to follow the cursor reset and setup further up, or those could undo the stored
        // position.
        cursor_layers[i].absolute_position = g.cursor_relative[i] != 1;
        cursor_layers[i].draw_rect.x = loaded(g.cursor_xy[i]);
        cursor_layers[i].draw_rect.y = loaded(g.cursor_xy[2 + i]);
    }

    bg_layer.remove();
    bg_layer.source_text = g.background;
    if (screen_w > 0 && screen_h > 0) createBackground();
    for (int i = 0; i < 3; i++) {
        AnimationInfo& a = standing_layers[i];
        a.reset();
        if (!g.standing_names[i].empty()) {
            a.tagged_name = g.standing_names[i];
            parseTaggedString(&a);
            setupAnimationInfo(&a);
            a.visible_flag = true;
            a.update_showing();
        }
        // Set for a layer without a picture too, and after the reset and setup, so that the stored
        // position has the last word.
        a.draw_rect.x = loaded(g.standing_x[i]);
        a.draw_rect.y = loaded(g.standing_y[i]);
    }
    // Shared by both sprite sets. A sprite without a name is left with no picture but still gets
    // its position, flags and opacity.
    auto loadSprite = [this](AnimationInfo& a, const SavedSprite& s, bool second) {
        a.reset();
        if (!s.name.empty()) {
            a.tagged_name = s.name;
            parseTaggedString(&a);
            setupAnimationInfo(&a);
        }
        a.draw_rect.x = loaded(s.x);
        a.draw_rect.y = loaded(s.y);
        a.visible_flag = (s.flags & 1) != 0;
        a.update_showing();
        a.when_flag = (s.flags & 2) != 0;
        a.update_showing();
        // Undoes the packing in takeSprite: 13 >> 2 is mode 3.
        a.when_mode = s.flags >> 2;
        // Within the cells the picture has, whatever the file says.
        a.setCell(s.cell);
        a.opacity = s.opacity;
        if (second) {
            a.scale_x_percent = s.scale_x;
            a.scale_y_percent = s.scale_y;
            a.rotation_degrees = s.rotation;
            a.blend_kind = s.blend;
            a.use_transform = true;
            // The matrix comes last, when position, cell, scale and rotation are all in place.
            if (a.image) a.calcAffineMatrix();
        }
    };
    for (int i = 0; i < sprite_count && size_t(i) < g.sprites.size(); i++) loadSprite(sprites[i], g.sprites[size_t(i)], false);

    for (size_t i = 0; i < g.variables.size(); i++) {
        ScriptHandler::VariableData& v = script_h.getVariableData(int(i));
        // Stored as it stands: the variable's limits are not applied.
        if (v.watch_no >= 0) v.reportWatch(g.variables[i].num);
        // Assigned after reportWatch, so num still holds the old value while the new one is being
        // reported.
        v.num = g.variables[i].num;
        v.str = g.variables[i].str;
    }
    // The old nests go first. The saved ones are pushed in stored order, which leaves the
    // innermost on top.
    deleteNestInfo();
    for (const SavedNest& s : g.nest) {
        NestInfo n(script_h, s.kind, script_h.script_buffer + s.return_offset);
        if (s.kind == nest_for) {
            // The loop variable is rebuilt from its number alone, as an integer variable.
            n.loop_var = Expression(script_h, Expression::expr_integer, true, s.var_no);
            n.to = s.to;
            n.step = s.step;
        } else if (s.kind == nest_textgosub) {
            n.to = s.to;
        }
        nest_stack.push_back(n);
    }

    mono_tint_on = g.mono_on == 1;
    mono_tint_color = {lowByte(g.mono_colour[2]), lowByte(g.mono_colour[1]), lowByte(g.mono_colour[0])};
    // The tint table depends on the colour, so it is rebuilt with it. Each entry is the channel
    // scaled by the index: red 200 at index 128 gives 25600 >> 8 = 100.
    for (int i = 0; i < 256; i++) {
        mono_tint_table[i][0] = (unsigned char)((mono_tint_color.r * i) >> 8);
        mono_tint_table[i][1] = (unsigned char)((mono_tint_color.g * i) >> 8);
        mono_tint_table[i][2] = (unsigned char)((mono_tint_color.b * i) >> 8);
    }
    negative_mode = g.negative;
    // Both stop commands run before the names are assigned, so that nothing they clear is lost
    // from the loaded state.
    stopCommand("stop");
    loopbgmstopCommand("loopbgmstop");
    midi_file_name = g.midi_name;
    wave_file_name = g.wave_name;
    midi_loop = g.midi_loop == 1;
    // MIDI and wave restart only if they were looping. The music below is started in either case
    // and gets its loop flag passed along.
    if (midi_loop) playSound(midi_file_name, sound_midi, true, 0);
    wave_loop = g.wave_loop == 1;
    if (wave_loop && !wave_file_name.empty()) playSound(wave_file_name, sound_chunk | sound_ogg, true, channel_wave);
    music_loop = g.music_loop == 1;
    music_save = g.music_save == 1;
    music_file_name = g.music_name;
    playSound(music_file_name, sound_chunk | sound_ogg_stream | sound_mp3 | sound_midi, music_loop, channel_music);
    erase_text_window_mode = g.erase_window;

    barclearCommand("barclear");
    for (int i = 0; i < SavedGame::gauge_count; i++) {
        const SavedGauge& b = g.bars[i];
        // A value of 0 creates nothing, which is also how a gauge that was absent at the save is
        // passed over.
        if (b.value != 0)
            makeBar(i, b.value, loaded(b.x), loaded(b.y), loaded(b.width), loaded(b.height), b.max,
                    rgb_t{b.red, b.green, b.blue});
    }
    prnumclearCommand("prnumclear");
    for (int i = 0; i < SavedGame::gauge_count; i++) {
        const SavedGauge& n = g.numbers[i];
        if (n.value != 0)
            makeNumber(i, n.value, loaded(n.x), loaded(n.y), glyphSize(n.width), glyphSize(n.height),
                       rgb_t{n.red, n.green, n.blue});
    }
    loadButtonImage(g.button_image);
    // Relies on the same walk order as takeSaveState. If the record has fewer elements than the
    // script, the remaining ones keep their values.
    size_t k = 0;
    for (auto& a : script_h.array_variables)
        for (int& v : a.second.data)
            if (k < g.arrays.size()) v = g.arrays[k++];
    // Must come after erase_window has set the mode, which would otherwise overwrite the 2.
    if (g.erase_always == 1) erase_text_window_mode = 2;
    loop_bgm_names[0] = g.loop_bgm[0];
    loop_bgm_names[1] = g.loop_bgm[1];
    // The looping part is handed to its channel before the intro starts.
    if (!loop_bgm_names[0].empty()) {
        playSound(loop_bgm_names[1], sound_preload | sound_chunk | sound_ogg, false, channel_loopbgm_loop);
        playSound(loop_bgm_names[0], sound_chunk | sound_ogg, false, channel_loopbgm_intro);
    }
    for (int i = 0; i < sprite2_count && size_t(i) < g.sprites2.size(); i++)
        loadSprite(sprites2[i], g.sprites2[size_t(i)], true);

    for (int r = 0; r < 2; r++) {
        TextBuffer*& current = current_text_pages[r];
        if (!current) continue;
        // The ring is refilled from the current page on, one stored page at a time, always ending
        // on an empty page. In a ring of three, pages A, B and C fill it; stepping on reaches the
        // start again, so the start moves to B and A's page is emptied to become the current one.
        start_text_pages[r] = current;
        current->contents = "";
        for (const CBString& page : g.backlog[r]) {
            current->contents += page;
            current = current->next;
            // More pages than the ring holds: the oldest go.
            if (current == start_text_pages[r]) start_text_pages[r] = start_text_pages[r]->next;
            current->contents = "";
        }
        live_text_pages[r] = current;
    }
    // The page shown is the fresh current one: no glyphs from before the load.
    if (text_layer.image) text_layer.fill(0, 0, 0, 0);

    const char* pos = script_h.script_buffer + script_h.line_starts[size_t(g.line)];
    // Stops just behind the last counted colon; with a count of 0 the position stays at the start
    // of the line.
    for (int seen = 0; seen < g.colons; pos++)
        if (*pos == ':') seen++;
    // Turns the absolute line back into a label and a line within it: 125 under a label at 120
    // gives cur_line 5.
    cur_label = script_h.getLabelByLine(g.line);
    cur_line = g.line - cur_label.first_line;
    script_h.setCurrent(pos);

    // Set again because commands and sounds have run since the top of this method. The waits of
    // the game that was left are dropped with it.
    text_display_state = 0;
    clickstr_state = click_state_none;
    wait_state_flags = 0;
    cursor_anim_flag = false;
}

// Call after a successful load: it repaints the whole screen and drops input state that
// applySaveState doesn't touch.
void VelmoraLabel::afterLoad()
{
    dirty_rect.fill(screen_w, screen_h);
    flush(refreshMode());
    // With both flags set, the next save takes a new snapshot of the loaded game instead of
    // writing the bytes of the one that was left.
    save_allowed = true;
    save_point_fresh = true;
    setSkipMode(false);
    setAutoMode(false);
    // Buttons and pending choices belong to the state that was left.
    deleteButtons();
    select_links.clear();
    click_key_latch = false;
    text_window_on = false;
    indent_count = 0;
    text_line_state = 0;
    strbuf_offset = 0;
    strbuf_resume = -1;
    for_break_pending = false;
    refreshMouseOverButton();
    // Comes last because it returns to current_pos, which the load has already set, and the
    // subroutine should start from the cleaned state.
    if (!loadgosub_target.empty()) gosubReal(loadgosub_target, script_h.current_pos);
}

// Looks only at the file's modification time and never opens it, so valid means that the file
// exists, not that it can be loaded. When it is missing, only no and valid are set.
void VelmoraLabel::searchSaveFile(SaveFileInfo& info, int slot)
{
    info.no = slot;
    const CBString& folder = script_h.savedir_path.empty() ? script_h.save_path : script_h.savedir_path;
    struct stat st;
    // The names are joined without a separator, so the folder has to end in one.
    if (stat((folder + slotName(slot)).c_str(), &st) != 0) {
        info.valid = false;
        return;
    }
    struct tm t;
    const time_t when = st.st_mtime;
    localtime_r(&when, &t);
    // The C library counts months from 0 and years from 1900, hence the two corrections.
    info.month = t.tm_mon + 1;
    info.day = t.tm_mday;
    info.wday = t.tm_wday;
    info.year = t.tm_year + 1900;
    info.hour = t.tm_hour;
    info.minute = t.tm_min;
    info.second = t.tm_sec;
    info.valid = true;
}

int VelmoraLabel::savegameCommand(const CBString&)
{
    const int slot = script_h.readIntValue();
    // A negative slot would make saveSaveFile take a snapshot and write no file, so scripts may
    // not pass one.
    if (slot < 0) errorAndExit("savegame: the specified number is less than 0.");
    // The result is not handed to the script, which goes on even if the file couldn't be written.
    saveSaveFile(slot, "");
    return cmd_continue;
}

int VelmoraLabel::loadgameCommand(const CBString&)
{
    const int slot = script_h.readIntValue();
    if (slot < 0) errorAndExit("loadgame: no < 0.");
    // After a failed load the script simply goes on with its next command.
    if (loadSaveFile(slot) != 0) return cmd_continue;
    afterLoad();
    readToken();
    // readToken has already fetched the token at the loaded position, so it must be kept, not read
    // past. The load cleared the wait flags, so a click wait seen here arose after it.
    return (wait_state_flags & wait_click) ? cmd_suspend | cmd_keep_token : cmd_continue | cmd_keep_token;
}

int VelmoraLabel::saveonCommand(const CBString&)
{
    save_allowed = true;
    return cmd_continue;
}

int VelmoraLabel::saveoffCommand(const CBString&)
{
    // While saving is off, savegame still writes a file, but from the last snapshot if there is
    // one.
    save_allowed = false;
    return cmd_continue;
}

int VelmoraLabel::savetimeCommand(const CBString&)
{
    const int slot = script_h.readIntValue();
    // All the variables are read before the slot is looked up, so the script position is past the
    // command even when there is no file.
    Expression month = script_h.readIntExpr();
    Expression day = script_h.readIntExpr();
    Expression hour = script_h.readIntExpr();
    Expression minute = script_h.readIntExpr();
    SaveFileInfo info;
    searchSaveFile(info, slot);
    if (!info.valid) {
        // Month 0 tells the script that the slot is empty; day, hour and minute keep their old
        // values.
        month.mutate(0);
        return cmd_continue;
    }
    month.mutate(info.month);
    day.mutate(info.day);
    hour.mutate(info.hour);
    minute.mutate(info.minute);
    return cmd_continue;
}

int VelmoraLabel::savefileexistCommand(const CBString&)
{
    // The variable comes before the slot in the script, so the order of these reads matters.
    Expression var = script_h.readIntExpr();
    const int slot = script_h.readIntValue();
    SaveFileInfo info;
    searchSaveFile(info, slot);
    var.mutate(info.valid ? 1 : 0);
    return cmd_continue;
}
