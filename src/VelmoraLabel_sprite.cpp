// Sprite commands: load, move, show, hide, remove and query both sets.
#include <algorithm>
#include <cstdio>

#include "VelmoraLabel.h"
#include "wrapping.h"

namespace {

int ratio(int v) { return scriptToScreen(v); }

// The digit 2 at the end of a command word selects the second sprite set: "lsp2" does, "lsp" does
// not. An empty word selects the first set.
bool endsWith2(const CBString& cmd) { return cmd.length() > 0 && cmd[cmd.length() - 1] == '2'; }

}  // namespace

bool VelmoraLabel::spriteInRange(const CBString& cmd, int no, bool second)
{
    // The limit passed on is the last valid index: with 1000 sprites, 999 is accepted and 1000 is
    // not.
    return indexInRange(cmd, no, (second ? sprite2_count : sprite_count) - 1);
}

namespace {

// The screen area a sprite covers: the transformed bounds for the second set.
inline const SDL_Rect& area(const AnimationInfo& a, bool second) { return second ? a.transform_bounds : a.draw_rect; }

}  // namespace

// Loads a sprite into a slot of either set. The arguments are read in full before the number is
// checked, so a bad number still leaves the script position behind the statement.
int VelmoraLabel::lspCommand(const CBString& cmd)
{
    // A nonzero result is handed back before any argument is read, so the statement's arguments
    // are still untouched at that point.
    if (const int r = leaveTextDisplayMode()) return r;
    const bool second = endsWith2(cmd);
    // The fourth letter tells the hidden form apart: "lsph" and "lsph2" load the sprite without
    // making it visible.
    const bool hidden = cmd.length() >= 4 && cmd[3] == 'h';
    const int no = script_h.readIntValue();
    const CBString name = script_h.readStrValue();
    const int x = wrapMul(ratio(script_h.readIntValue()), 2);
    const int y = wrapMul(ratio(script_h.readIntValue()), 2);
    int sx = 100, sy = 100, rot = 0;
    if (second) {
        sx = script_h.readIntValue();
        sy = script_h.readIntValue();
        rot = script_h.readIntValue();
    }
    // Without the last argument the sprite gets 256, which is also the upper limit mspCommand
    // clamps to.
    const int alpha = script_h.hasMoreArgs() ? script_h.readIntValue() : 256;
    if (!spriteInRange(cmd, no, second)) return cmd_continue;

    AnimationInfo& sp = second ? sprites2[no] : sprites[no];
    // The old area must be marked before position and image change, because afterwards its
    // rectangle is lost and the old picture could stay on screen. The new area is marked at the
    // end.
    if (sp.showing) dirty_rect.add(area(sp, second));
    sp.visible_flag = !hidden;
    // showing is separate from visible_flag, so it has to be refreshed after each change to the
    // flag.
    sp.update_showing();
    sp.tagged_name = name;
    sp.draw_rect.x = x;
    sp.draw_rect.y = y;
    if (second) {
        sp.scale_x_percent = sx;
        sp.scale_y_percent = sy;
        sp.rotation_degrees = rot;
        sp.use_transform = true;
    }
    // Stored as given; composition clamps it where it is applied.
    sp.opacity = alpha;
    // Parsing works on the sprite itself, so tagged_name must be set by now, and the setup that
    // follows needs the parsed result.
    parseTaggedString(&sp, false);
    setupAnimationInfo(&sp, nullptr);
    // For the second set, area() returns transform_bounds, so the matrix is worked out after
    // scale, rotation and image are in place and before the new area is marked.
    if (second) sp.calcAffineMatrix();
    if (sp.showing) dirty_rect.add(area(sp, second));
    return cmd_continue;
}

// Changes position or opacity, and for the second set also scale and rotation. A word starting
// with "a" sets the values; otherwise they are added to the current ones.
int VelmoraLabel::mspCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const bool second = endsWith2(cmd);
    const bool absolute = cmd[0] == 'a';
    const int no = script_h.readIntValue();
    const int v = script_h.readIntValue();
    // The argument count decides what v means. In "msp 5,-56" it is an opacity change; in "msp
    // 5,10,20" it is the x step, and a further argument may carry the opacity.
    const bool move = script_h.hasMoreArgs();
    int x = 0, y = 0, dsx = 0, dsy = 0, drot = 0, alpha = 0;
    bool has_alpha = false;
    if (move) {
        x = wrapMul(ratio(v), 2);
        y = wrapMul(ratio(script_h.readIntValue()), 2);
        if (second) {
            dsx = script_h.readIntValue();
            dsy = script_h.readIntValue();
            drot = script_h.readIntValue();
        }
        if (script_h.hasMoreArgs()) {
            alpha = script_h.readIntValue();
            has_alpha = true;
        }
    }
    if (!spriteInRange(cmd, no, second)) return cmd_continue;

    AnimationInfo& sp = second ? sprites2[no] : sprites[no];
    if (move) {
        // Marks the place the sprite is leaving. The call near the end marks where it arrives, so
        // both get redrawn.
        dirty_rect.add(area(sp, second));
        if (absolute) {
            sp.draw_rect.x = x;
            sp.draw_rect.y = y;
            if (has_alpha) sp.opacity = alpha;
        } else {
            // wrapAdd makes a sum beyond the int range wrap around, where plain signed overflow
            // would be undefined.
            sp.draw_rect.x = wrapAdd(sp.draw_rect.x, x);
            sp.draw_rect.y = wrapAdd(sp.draw_rect.y, y);
            if (has_alpha) sp.opacity = wrapAdd(sp.opacity, alpha);
        }
        if (second) {
            if (absolute) {
                sp.scale_x_percent = dsx;
                sp.scale_y_percent = dsy;
                sp.rotation_degrees = drot;
            } else {
                sp.scale_x_percent = wrapAdd(sp.scale_x_percent, dsx);
                sp.scale_y_percent = wrapAdd(sp.scale_y_percent, dsy);
                sp.rotation_degrees = wrapAdd(sp.rotation_degrees, drot);
            }
            // Scale, rotation and position have just changed, so the matrix must be renewed before
            // area() is asked for the new bounds.
            sp.calcAffineMatrix();
        }
    } else if (absolute) {
        sp.opacity = v;
    } else {
        sp.opacity = wrapAdd(sp.opacity, v);
    }
    dirty_rect.add(area(sp, second));
    // The clamp comes after the sum, on every path: 200 plus 100 gives 300 and is stored as 256.
    // lspCommand stores opacity unclamped, so a relative change starts from that raw value.
    sp.opacity = std::min(std::max(sp.opacity, 0), 256);
    return cmd_continue;
}

// Removes one sprite, a range given in either order, or the whole set for -1. Numbers outside the
// set are cut off without a message: "csp 8,3" removes 3 to 8.
int VelmoraLabel::cspCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const bool second = endsWith2(cmd);
    const int n = script_h.readIntValue();
    const int m = script_h.hasMoreArgs() ? script_h.readIntValue() : n;
    AnimationInfo* set = second ? sprites2 : sprites;
    const int last = (second ? sprite2_count : sprite_count) - 1;
    int from = std::min(n, m), to = std::min(std::max(n, m), last);
    const bool all = from == -1;
    // The range is widened here because the loop bounds would otherwise treat -1 as an empty
    // range, from 0 to -1.
    if (all) from = 0, to = last;
    for (int i = std::max(from, 0); i <= to; i++) {
        AnimationInfo& sp = set[i];
        // Must come before remove(), while the sprite still has its showing flag and area.
        if (sp.showing) dirty_rect.add(area(sp, second));
        // The button code is told about numbers of the first set only; the same number in the
        // second set is a different sprite.
        if (!second) buttonsRemoveSprite(i);
        // The name is tested before remove() is called. Slots without a name keep their position.
        if (all && !sp.tagged_name.empty()) sp.draw_rect.x = sp.draw_rect.y = ratio(-1000);
        sp.remove();
    }
    return cmd_continue;
}

int VelmoraLabel::vspCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const bool second = endsWith2(cmd);
    int a = script_h.readIntValue();
    int v = script_h.readIntValue();
    int b = a;
    // A third argument turns the second into the end of a range: "vsp 3,7,1" shows sprites 3 to 7,
    // while "vsp 3,1" shows sprite 3.
    if (script_h.hasMoreArgs()) {
        b = v;
        v = script_h.readIntValue();
    }
    AnimationInfo* set = second ? sprites2 : sprites;
    const int last = (second ? sprite2_count : sprite_count) - 1;
    // The bounds are clamped to the set, so a range partly outside it still works on the part
    // inside, and one wholly outside does nothing.
    for (int i = std::max(std::min(a, b), 0); i <= std::min(std::max(a, b), last); i++) {
        set[i].visible_flag = v != 0;
        set[i].update_showing();
        // Marked whatever the sprite's state: one that was just hidden no longer counts as
        // showing, yet its old picture has to be painted over.
        dirty_rect.add(area(set[i], second));
    }
    return cmd_continue;
}

int VelmoraLabel::vsp_whenCommand(const CBString& cmd)
{
    // The set digit sits inside the word, as in "vsp2_when", so endsWith2 cannot be used here.
    const bool second = cmd.length() > 3 && cmd[3] == '2';
    const CBString mode_text = script_h.readStrValue();
    int mode;
    if (mode_text == "always") mode = AnimationInfo::when_always;
    else if (mode_text == "auto") mode = AnimationInfo::when_auto;
    else if (mode_text == "manual") mode = AnimationInfo::when_manual;
    else {
        CBString msg = CBString("Expected `auto', `manual', or `always' after ") + cmd + ", found `" + mode_text + "'";
        errorAndCont(msg.c_str());
        // The rest of the statement must not be read as story text.
        script_h.skipToken();
        return cmd_continue;
    }
    const int n = script_h.readIntValue();
    const int m = script_h.hasMoreArgs() ? script_h.readIntValue() : n;
    const int lo = std::min(n, m), hi = std::max(n, m);
    // One check covers the whole range. A negative low end is what gets checked; otherwise the
    // high end is, and everything between is then valid. For 5 to 2000 the number checked is 2000,
    // and a failure leaves every sprite unchanged.
    if (!spriteInRange(cmd, lo < 0 ? lo : hi, second)) return cmd_continue;
    AnimationInfo* set = second ? sprites2 : sprites;
    for (int i = lo; i <= hi; i++) {
        AnimationInfo& sp = set[i];
        sp.when_mode = mode;
        // The flag is set from the current auto mode at once; setAutoMode keeps it up to date when
        // the mode changes later.
        sp.when_flag = mode == AnimationInfo::when_always  ? true
                       : mode == AnimationInfo::when_auto ? auto_advance_active
                                                          : !auto_advance_active;
        if (sp.update_showing()) dirty_rect.add(area(sp, second));
    }
    return cmd_continue;
}

int VelmoraLabel::cellCommand(const CBString& cmd)
{
    const int a = script_h.readIntValue();
    const int b = script_h.readIntValue();
    // Two arguments set one sprite's cell. With three or more, the first two are a range and the
    // third picks one sprite in it: "cell 10,14,12" gives sprite 12 cell 1 and the others cell 0.
    if (!script_h.hasMoreArgs()) {
        if (!spriteInRange(cmd, a, false)) return cmd_continue;
        sprites[a].setCell(b);
        dirty_rect.add(sprites[a].draw_rect);
        return cmd_continue;
    }
    const int s = script_h.readIntValue();
    const int on = script_h.hasMoreArgs() ? script_h.readIntValue() : 1;
    const int off = script_h.hasMoreArgs() ? script_h.readIntValue() : 0;
    // Unlike the single form, a range is clamped to the set. If the picked number lies outside the
    // range, each sprite in it gets the off cell.
    for (int i = std::max(std::min(a, b), 0); i <= std::min(std::max(a, b), sprite_count - 1); i++) {
        sprites[i].setCell(i == s ? on : off);
        dirty_rect.add(sprites[i].draw_rect);
    }
    return cmd_continue;
}

// The command word carries all the information: "sp2" in it picks the second set, and a word
// without "hide" lifts the hiding. The sprites' own visible flags are untouched, so each returns
// to its former state.
int VelmoraLabel::allsphideCommand(const CBString& cmd)
{
    const bool second = cmd.find("sp2") >= 0;
    const bool hide = cmd.find("hide") >= 0;
    (second ? all_sprites2_hidden : all_sprites_hidden) = hide;
    AnimationInfo* set = second ? sprites2 : sprites;
    const int count = second ? sprite2_count : sprite_count;
    // Sprites that are not showing cover nothing on screen, so their areas need no redraw.
    for (int i = 0; i < count; i++)
        if (set[i].showing) dirty_rect.add(area(set[i], second));
    return cmd_continue;
}

int VelmoraLabel::getspmodeCommand(const CBString& cmd)
{
    Expression var = script_h.readIntExpr();
    const int no = script_h.readIntValue();
    if (!spriteInRange(cmd, no, false)) return cmd_continue;
    // Reports showing, not visible_flag, so the effect of a vsp_when mode is included. With a bad
    // sprite number the variable keeps its value.
    var.mutate(sprites[no].showing ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::getspsizeCommand(const CBString& cmd)
{
    const int no = script_h.readIntValue();
    Expression w = script_h.readIntExpr();
    Expression h = script_h.readIntExpr();
    const bool has_cells = script_h.hasMoreArgs();
    if (!spriteInRange(cmd, no, false)) {
        // The optional third variable is read and dropped, so that it is not left over in the
        // statement.
        if (has_cells) script_h.readIntExpr();
        return cmd_continue;
    }
    const AnimationInfo& sp = sprites[no];
    // Converts the size back to script units. Multiplying first loses less to integer division:
    // with ratios 3 and 2, a width of 302 gives 604 / 3 = 201, while dividing first would give
    // 200.
    w.mutate(sp.draw_rect.w * screen_ratio2 / screen_ratio1);
    h.mutate(sp.draw_rect.h * screen_ratio2 / screen_ratio1);
    if (has_cells) script_h.readIntExpr().mutate(sp.cell_count);
    return cmd_continue;
}

int VelmoraLabel::spreloadCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int no = script_h.readIntValue();
    if (no != -1 && !spriteInRange(cmd, no, false)) return cmd_continue;
    // -1 stands for the text window layer. Its tag, or the sprite's, is parsed again and the image
    // set up from it.
    AnimationInfo& sp = no == -1 ? text_window_layer : sprites[no];
    parseTaggedString(&sp, false);
    setupAnimationInfo(&sp, nullptr);
    if (sp.showing) dirty_rect.add(sp.draw_rect);
    return cmd_continue;
}

int VelmoraLabel::sp_rgb_gradationCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int no = script_h.readIntValue();
    int v[10];
    // The ten values are the colour for the top row, the colour for the bottom row, the key colour
    // to replace, three numbers each, and then the alpha.
    for (int& x : v) x = script_h.readIntValue();
    if (no != -1 && !spriteInRange(cmd, no, false)) return cmd_continue;
    AnimationInfo& sp = no == -1 ? text_window_layer : sprites[no];
    SDL_Surface* s = sp.image;
    if (!s) return cmd_continue;
    // Each part is cut to eight bits and packed as red, green, blue: 255, 0, 128 becomes 0xff0080.
    const Uint32 key = Uint32(v[6] & 0xff) << 16 | Uint32(v[7] & 0xff) << 8 | Uint32(v[8] & 0xff);
    // The pitch counts bytes and may include padding after the last pixel, so the row is found
    // through a byte pointer. The cast requires 32-bit pixels.
    auto row = [s](int y) {
        return reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + size_t(y) * s->pitch);
    };
    // The first pass finds the top and bottom rows that contain the key colour, ignoring alpha.
    // The gradation spans just those rows, not the whole image.
    int first = -1, last = 0;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            if ((row(y)[x] & 0xffffff) == key) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    // With no match both ends are row 0, and the second pass then finds nothing to replace there.
    if (first < 0) first = 0;
    const Uint32 alpha = Uint32(v[9] & 0xff) << 24;
    for (int y = first; y <= last; y++) {
        int c[3];
        // Each part moves in a straight line from top to bottom colour: for rows 10 to 20 and red
        // 0 to 200, row 15 gets 5 * 200 / 10 = 100. A single row takes the top colour, which also
        // avoids dividing by zero.
        for (int k = 0; k < 3; k++)
            c[k] = first == last ? v[k] : v[k] + (y - first) * (v[k + 3] - v[k]) / (last - first);
        const Uint32 pixel = alpha | Uint32(c[0] & 0xff) << 16 | Uint32(c[1] & 0xff) << 8 | Uint32(c[2] & 0xff);
        Uint32* p = row(y);
        for (int x = 0; x < s->w; x++)
            if ((p[x] & 0xffffff) == key) p[x] = pixel;
    }
    if (sp.showing) dirty_rect.add(sp.draw_rect);
    return cmd_continue;
}

namespace {

// Colour arguments that follow: one cell each; white when there are none.
void readCellColours(ScriptHandler& h, VelmoraLabel& e, AnimationInfo& sp)
{
    // Colours from an earlier text in this slot would otherwise add extra cells.
    sp.cell_colours.clear();
    while (h.hasMoreArgs()) {
        const CBString text = h.readStrValue();
        sp.cell_colours.push_back(e.readColour(text.c_str()));
    }
    if (sp.cell_colours.empty()) sp.cell_colours.push_back(rgb_t{255, 255, 255});
    // The cell count must match the colour list; thanks to the white default it is at least 1.
    sp.cell_count = int(sp.cell_colours.size());
}

}  // namespace

int VelmoraLabel::strspCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int no = script_h.readIntValue();
    const CBString text = script_h.readStrValue();
    const int x = ratio(script_h.readIntValue()), y = ratio(script_h.readIntValue());
    const int columns = script_h.readIntValue(), rows = script_h.readIntValue();
    const int fw = script_h.readIntValue(), fh = script_h.readIntValue();
    const int px = script_h.readIntValue(), py = script_h.readIntValue();
    const int bold = script_h.readIntValue(), shadow = script_h.readIntValue();
    // The colours are still unread here, so on a bad number they are consumed before returning.
    if (!spriteInRange(cmd, no, false)) {
        while (script_h.hasMoreArgs()) script_h.readStrValue();
        return cmd_continue;
    }
    AnimationInfo& sp = sprites[no];
    sp.removeTag();
    sp.source_text = text;
    sp.draw_rect.x = x;
    sp.draw_rect.y = y;
    Fontinfo f;
    f.backslash_breaks = true;
    // The larger of glyph width and height becomes the font size.
    f.font_size = std::max(fw, fh);
    f.size_override = 0;
    f.pitch_x = px;
    f.pitch_y = py;
    // The area is counted in whole glyph steps, gap included: 20 columns of width 24 with a gap of
    // 2 make 520.
    f.area_width = columns * (fw + px);
    f.area_height = rows * (fh + py);
    f.bold_flag = bold != 0;
    f.shadow_on = shadow != 0;
    // Sets cell_count and the colours, so it has to run before the sprite is set up.
    readCellColours(script_h, *this, sp);
    sp.transparency_mode = AnimationInfo::text;
    sp.opacity = 256;
    sp.visible_flag = true;
    sp.update_showing();
    sp.fit_text_area = sp.measure_by_drawing = sp.process_text_tags = false;
    setupAnimationInfo(&sp, &f);
    return cmd_continue;
}

int VelmoraLabel::logspCommand(const CBString& cmd)
{
    if (const int r = leaveTextDisplayMode()) return r;
    const int no = script_h.readIntValue();
    const CBString text = script_h.readStrValue();
    const int x = script_h.readIntValue(), y = script_h.readIntValue();
    int fw = 0, fh = 0, px = 0;
    // Plain "logsp" has no size arguments; other words carry four numbers, which must be read to
    // reach the colours.
    const bool sized = cmd != "logsp";
    if (sized) {
        fw = script_h.readIntValue();
        fh = script_h.readIntValue();
        px = script_h.readIntValue();
        script_h.readIntValue();  // pitch_y: read, not used
    }
    if (!spriteInRange(cmd, no, false)) {
        while (script_h.hasMoreArgs()) script_h.readStrValue();
        return cmd_continue;
    }
    AnimationInfo& sp = sprites[no];
    // remove() follows at once, so the old text's area has to be marked here.
    if (sp.showing) dirty_rect.add(sp.draw_rect);
    sp.remove();
    sp.source_text = text;
    sp.draw_rect.x = x;
    sp.draw_rect.y = y;
    sp.transparency_mode = AnimationInfo::text;
    if (sized) {
        sp.glyph_width = fw;
        sp.glyph_height = fh;
        // For "logsp2utf" the number is the full step from glyph to glyph; otherwise it is the gap
        // added to the width, so width 24 and gap 2 give 26.
        sp.glyph_pitch = cmd == "logsp2utf" ? px : px + fw;
    } else {
        sp.glyph_width = sp.glyph_height = sentence_font.size();
        sp.glyph_pitch = int(sentence_font.pitch_x);
    }
    readCellColours(script_h, *this, sp);
    sp.fit_text_area = sp.measure_by_drawing = sp.process_text_tags = false;
    // No separate font is passed to the setup, so the flag is switched on in the shared sentence
    // font around this one call. It is off afterwards, whatever it was before.
    sentence_font.backslash_breaks = true;
    setupAnimationInfo(&sp, nullptr);
    sentence_font.backslash_breaks = false;
    sp.visible_flag = true;
    sp.update_showing();
    dirty_rect.add(sp.draw_rect);
    return cmd_continue;
}
