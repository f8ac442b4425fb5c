// A save-file writer of the tests' own, item by item in the file's order,
// for every layout and version the engine reads (the engine itself only
// writes the newest). Its bytes are checked against the engine's codec, so
// it is written independently of SaveFile.cpp.
#ifndef VELMORA_SAVE_FILE_BUILDER_H
#define VELMORA_SAVE_FILE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "SaveFile.h"

// Items are laid end to end with no padding or offsets, so the order of the calls alone decides
// where each one lands.
struct SaveBytes {
    std::string b;
    void i32(int v)
    {
        // The unsigned copy makes the shifts well defined for negative values. The low byte goes
        // first: 206 becomes ce 00 00 00, and -1 becomes four ff bytes.
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; i++) b += char((u >> (8 * i)) & 0xff);
    }
    void ch(int c) { b += char(c); }
    void str(const CBString& s)
    {
        b += s.str();
        // No length is stored, only this end mark, so an empty string still takes one byte.
        b += '\0';
    }
};

struct SaveLayout {
    SaveFileType type = save_vlm;
    int version = 206;
    int face_styles = 1;  // the count written before the face styles (2.6 on)
    bool old_nest = false;  // the positive-count call stack
    bool no_header = false;  // the body alone, whatever the type
};

inline std::string buildSaveFile(const SavedGame& g, const SaveLayout& l)
{
    SaveBytes o;
    // Leaving the header out does not change the body: the version and type still steer every
    // branch below. In the header, 206 is split into the bytes 2 and 6.
    if (!l.no_header && l.type != save_headerless) {
        o.b += l.type == save_wdm ? "WDM" : "VLM";
        o.ch(l.version / 100);
        o.ch(l.version % 100);
    }
    const bool vlm = l.type == save_vlm;
    o.i32(1);
    if (vlm && l.version >= 206) {
        // The count includes the default style. A count of 3 writes 3, the default style, then the
        // filler entries 1001 and 1002.
        o.i32(l.face_styles);
        o.i32(g.default_style);
        for (int i = 1; i < l.face_styles; i++) o.i32(1000 + i);
    } else if (vlm) {
        o.i32(g.default_style);
    }
    o.i32(g.bold);
    o.i32(g.shadow);
    o.i32(0);
    o.i32(g.rmenu);
    for (int c : g.text_colour) o.i32(c);
    o.str(g.cursor_names[0]);
    o.str(g.cursor_names[1]);
    o.i32(g.effect_type);
    o.i32(g.effect_duration);
    o.str(g.effect_image);
    for (int v : g.text_area) o.i32(v);
    for (unsigned char c : g.window_colour) o.ch(c);
    o.ch(g.window_kind);
    o.i32(g.char_speed);
    for (int v : g.window_rect) o.i32(v);
    o.str(g.window_image);
    for (int v : g.cursor_relative) o.i32(v);
    for (int v : g.cursor_xy) o.i32(v);
    o.str(g.background);
    for (const CBString& s : g.standing_names) o.str(s);
    for (int v : g.standing_x) o.i32(v);
    for (int v : g.standing_y) o.i32(v);
    for (int i = 0; i < 3; i++) o.i32(0);
    if (l.version >= 203)
        for (int i = 0; i < 3; i++) o.i32(-1);
    for (const SavedSprite& s : g.sprites) {
        o.str(s.name);
        o.i32(s.x);
        o.i32(s.y);
        o.i32(s.flags);
        o.i32(s.cell);
        // Full opacity, 256 in memory, is stored as -1; other values go out unchanged.
        if (l.version >= 203) o.i32(s.opacity == 256 ? -1 : s.opacity);
    }
    // No count comes before the variables, so the number held in g shifts everything written after
    // them.
    for (const SavedVariable& v : g.variables) {
        o.i32(v.num);
        o.str(v.str);
    }
    if (l.old_nest) {
        // The old layout counts integers, not frames, and puts a loop's return offset last and
        // negated, so a stack read from its end can tell the two kinds by sign. A call returning
        // to 50, then a loop on variable 3 up to 10 by 1 returning to 80, gives 5, 50, 3, 10, 1,
        // -80.
        std::vector<int> ints;
        for (const SavedNest& f : g.nest) {
            if (f.kind == 0) {
                ints.push_back(f.return_offset);
            } else {
                ints.push_back(f.var_no);
                ints.push_back(f.to);
                ints.push_back(f.step);
                ints.push_back(-f.return_offset);
            }
        }
        o.i32(int(ints.size()));
        for (int v : ints) o.i32(v);
    } else {
        // Here the count is of frames, and its negative sign marks the layout. An empty stack
        // writes 0 in both layouts. Kind 1 takes five integers, kind 2 three, and others two.
        o.i32(-int(g.nest.size()));
        for (const SavedNest& f : g.nest) {
            o.i32(f.kind);
            o.i32(f.return_offset);
            if (f.kind == 1) {
                o.i32(f.var_no);
                o.i32(f.to);
                o.i32(f.step);
            } else if (f.kind == 2) {
                o.i32(f.to);
            }
        }
    }
    o.i32(g.mono_on);
    for (int c : g.mono_colour) o.i32(c);
    o.i32(g.negative);
    o.str(g.midi_name);
    o.str(g.wave_name);
    o.i32(-1);
    o.i32(g.midi_loop);
    o.i32(g.wave_loop);
    o.i32(0);
    o.i32(g.music_loop);
    o.i32(g.music_save);
    o.str(g.music_name);
    o.i32(g.erase_window);
    o.i32(1);
    // All bars come before all numbers, and only bars carry a maximum.
    for (int pass = 0; pass < 2; pass++) {
        for (const SavedGauge& x : pass == 0 ? g.bars : g.numbers) {
            for (int v : {x.value, x.x, x.y, x.width, x.height}) o.i32(v);
            if (pass == 0) o.i32(x.max);
            o.ch(x.blue);
            o.ch(x.green);
            o.ch(x.red);
            o.ch(0);
        }
    }
    o.i32(1);
    o.i32(0);
    o.i32(1);
    o.str(g.button_image);
    if (l.version >= 202)
        for (int v : g.arrays) o.i32(v);
    o.i32(0);
    o.ch(g.erase_always);
    // These fill the single flag byte above up to four bytes.
    for (int i = 0; i < 3; i++) o.ch(0);
    o.str(g.loop_bgm[0]);
    o.str(g.loop_bgm[1]);
    if (!vlm && l.version >= 201) {
        // Fixed filler for the layouts other than VLM; nothing here comes from g.
        for (int i = 0; i < 3; i++) o.i32(7);
        o.str("old title");
    }
    if (l.version >= 204) {
        o.i32(0);
        for (const SavedSprite& s : g.sprites2) {
            o.str(s.name);
            for (int v : {s.x, s.y, s.scale_x, s.scale_y, s.rotation, s.flags}) o.i32(v);
            o.i32(s.opacity == 256 ? -1 : s.opacity);
            o.i32(s.blend);
        }
        for (int i = 0; i < 6; i++) o.i32(0);
    }
    for (const std::vector<CBString>& ring : g.backlog) {
        o.i32(int(ring.size()));
        for (const CBString& page : ring) {
            o.str(page);
            // Version 203 alone has an extra byte after each page; the ring's count does not
            // include it.
            if (l.version == 203) o.ch(0x5a);
        }
    }
    if (l.version >= 204) {
        o.i32(0);
        o.i32(0);
    }
    o.i32(g.line);
    o.i32(g.colons);
    return o.b;
}

#endif
