/*
 * Turns a saved game into bytes and back, and tells which kind of save a block of bytes is. The
 * encoders only count when they get no buffer, so a caller can size one with a first pass and fill
 * it with a second over the same unchanged game. Decoding first finds type, version and start of
 * the body, then reads the fields in the order they were written, with branches for older
 * versions. Fields carry no tags, so a read too many or too few shifts everything after it. After
 * the first problem reads give zeros and empty texts, and the result is judged once at the end.
 */
#include "SaveFile.h"

#include <cstdint>
#include <cstring>

namespace {

// Counts, or stores when out is given: 32-bit little-endian integers, bytes
// and NUL-terminated strings.
struct Writer {
    // Belongs to the caller and must hold as many bytes as a counting pass reports; no write
    // checks the space.
    unsigned char* out;
    size_t pos = 0;

    void i32(int v)
    {
        if (out) {
            // Shifting the unsigned value gives the same bytes on every machine: -1 is stored as
            // four bytes of 0xff.
            const uint32_t u = uint32_t(v);
            out[pos] = (unsigned char)(u & 0xff);
            out[pos + 1] = (unsigned char)((u >> 8) & 0xff);
            out[pos + 2] = (unsigned char)((u >> 16) & 0xff);
            out[pos + 3] = (unsigned char)((u >> 24) & 0xff);
        }
        pos += 4;
    }
    void byte(unsigned char c)
    {
        if (out) out[pos] = c;
        pos++;
    }
    void str(const CBString& s)
    {
        // "ab" takes three bytes with its NUL. A NUL inside the text would end it early when read
        // back and put the following fields out of step.
        const size_t n = size_t(s.length());
        if (out) {
            memcpy(out + pos, s.data(), n);
            out[pos + n] = 0;
        }
        pos += n + 1;
    }
};

// Takes values out of the bytes in order; the first read past the end, or
// a string without its NUL, stops the reading with a problem.
struct Reader {
    const unsigned char* data;
    size_t length;
    size_t pos = 0;
    const char* problem = nullptr;

    bool fail(const char* what)
    {
        // Keeps the first problem, as later ones merely follow from it.
        if (!problem) problem = what;
        return false;
    }
    // 0 once there is a problem, which makes the later reads fail as well. pos never passes
    // length, so the subtraction cannot wrap.
    size_t left() const { return problem ? 0 : length - pos; }
    int i32()
    {
        // The comma expression records the problem and yields 0.
        if (left() < 4) return fail("the file ends early"), 0;
        const uint32_t u = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                           uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return int32_t(u);
    }
    unsigned char byte()
    {
        if (left() < 1) return fail("the file ends early"), 0;
        return data[pos++];
    }
    void str(CBString& s)
    {
        if (left() < 1) {
            fail("the file ends early");
            // Emptied on failure, so that no text from an earlier use of s remains.
            s.clear();
            return;
        }
        // The search is limited to the bytes that are left, so a missing NUL is found out without
        // reading beyond them.
        const void* nul = memchr(data + pos, 0, length - pos);
        if (!nul) {
            fail("a text runs past the end of the file");
            s.clear();
            return;
        }
        const size_t n = size_t(static_cast<const unsigned char*>(nul) - (data + pos));
        s.str().assign(reinterpret_cast<const char*>(data + pos), n);
        pos += n + 1;
    }
    void skip(int ints)
    {
        for (int i = 0; i < ints; i++) i32();
    }
};

// The two kinds share one record but not one layout: second adds scale, rotation and blend and has
// no cell. readSprite must mirror this order.
void writeSprite(Writer& w, const SavedSprite& s, bool second)
{
    w.str(s.name);
    w.i32(s.x);
    w.i32(s.y);
    if (second) {
        w.i32(s.scale_x);
        w.i32(s.scale_y);
        w.i32(s.rotation);
    }
    w.i32(s.flags);
    if (!second) w.i32(s.cell);
    // Full opacity, 256, is stored as -1, and readSprite turns it back; other values are stored as
    // they are.
    w.i32(s.opacity == 256 ? -1 : s.opacity);
    if (second) w.i32(s.blend);
}

void readSprite(Reader& r, SavedSprite& s, bool second, bool with_opacity)
{
    r.str(s.name);
    s.x = r.i32();
    s.y = r.i32();
    if (second) {
        s.scale_x = r.i32();
        s.scale_y = r.i32();
        s.rotation = r.i32();
    }
    s.flags = r.i32();
    s.cell = second ? 0 : r.i32();
    // Stays at full opacity when the file holds none, as before version 203.
    s.opacity = 256;
    if (with_opacity) {
        s.opacity = r.i32();
        if (s.opacity == -1) s.opacity = 256;
    }
    s.blend = second ? r.i32() : 0;
}

// A bar has its maximum; a number has not.
void writeGauge(Writer& w, const SavedGauge& g, bool bar)
{
    w.i32(g.value);
    w.i32(g.x);
    w.i32(g.y);
    w.i32(g.width);
    w.i32(g.height);
    if (bar) w.i32(g.max);
    w.byte(g.blue);
    w.byte(g.green);
    w.byte(g.red);
    // Fills the three colour bytes up to four; readGauge reads it and drops it.
    w.byte(0);
}

void readGauge(Reader& r, SavedGauge& g, bool bar)
{
    // Starts from the defaults, so a number, which has no maximum in the file, does not keep an
    // old max.
    g = SavedGauge();
    g.value = r.i32();
    g.x = r.i32();
    g.y = r.i32();
    g.width = r.i32();
    g.height = r.i32();
    if (bar) g.max = r.i32();
    g.blue = r.byte();
    g.green = r.byte();
    g.red = r.byte();
    r.byte();
}

// The end of the script itself is allowed. The sign is tested first, because a negative offset
// would turn into a huge size_t.
bool validOffset(int offset, const SaveScript& script) { return offset >= 0 && size_t(offset) <= script.length; }

// The nest stack in either layout.
void readNest(Reader& r, const SaveScript& script, std::vector<SavedNest>& nest)
{
    nest.clear();
    // The sign chooses the layout: -2 means two frames that each begin with their kind, 5 means
    // five plain integers, and 0 an empty stack.
    const int first = r.i32();
    if (first < 0) {
        // Every frame holds at least two integers.
        const int64_t count = -int64_t(first);
        // Dividing what is left avoids an overflow that multiplying the count could cause. The
        // count is negated in 64 bits because the lowest int has no positive counterpart.
        if (uint64_t(count) > r.left() / 8) {
            r.fail("the call stack holds more frames than the file has room for");
            return;
        }
        for (int64_t i = 0; i < count && !r.problem; i++) {
            SavedNest f;
            f.kind = r.i32();
            f.return_offset = r.i32();
            // The kind fixes how many integers follow: three for 1, one for 2, none for 0. An
            // unknown kind has no known length, so reading cannot go on past it.
            if (f.kind == 1) {
                f.var_no = r.i32();
                f.to = r.i32();
                f.step = r.i32();
            } else if (f.kind == 2) {
                f.to = r.i32();
            } else if (f.kind != 0) {
                r.fail("encountered unknown nesting mode");
                return;
            }
            nest.push_back(f);
        }
    } else if (first > 0) {
        // Frames bottom first: a gosub as its return offset, a for loop as
        // variable, bound, step and the negated return offset; read from
        // the top down.
        if (size_t(first) > r.left() / 4) {
            r.fail("the call stack holds more frames than the file has room for");
            return;
        }
        // Allocated after the check above, so a damaged count cannot ask for more memory than the
        // file's own size justifies.
        std::vector<int> ints(static_cast<size_t>(first));
        for (int& v : ints) v = r.i32();
        // For 120, 5, 10, 1, -300 the last value makes a loop with return offset 300, step 1,
        // bound 10 and variable 5; then 120 makes a gosub.
        for (size_t i = ints.size(); i > 0 && !r.problem;) {
            SavedNest f;
            const int v = ints[--i];
            if (v > 0) {
                f.kind = 0;
                f.return_offset = v;
            } else {
                // A loop needs three more integers below its return offset; without this test i
                // would run below 0.
                if (i < 3) {
                    r.fail("a loop of the call stack is cut short");
                    return;
                }
                f.kind = 1;
                // Negated in 64 bits, as the lowest int would overflow; validOffset below tests
                // the result.
                f.return_offset = int(-int64_t(v));
                f.step = ints[--i];
                f.to = ints[--i];
                f.var_no = ints[--i];
            }
            // Frames come off the top, so each goes to the front and the stack ends up bottom
            // first, as in the other layout.
            nest.insert(nest.begin(), f);
        }
    }
    // Done for both layouts, so a frame from the file cannot send the script outside its buffer
    // when it returns.
    for (const SavedNest& f : nest) {
        if (!validOffset(f.return_offset, script)) return void(r.fail("a return position lies outside the script"));
        if (f.kind == 1 && f.var_no < 0) return void(r.fail("a loop variable does not exist"));
    }
}

// The line and the colons before the command must be in the script.
void checkPosition(Reader& r, const SavedGame& g, const SaveScript& script)
{
    // After a problem, line and colons may be zeros that were never in the file.
    if (r.problem) return;
    const LineTable* lines = script.line_starts;
    // These tests must come before the table is indexed, which requires a line below size().
    if (!lines || g.line < script.first_label_line || g.line < 0 || size_t(g.line) >= lines->size())
        return void(r.fail("the position lies outside the script"));
    if (g.colons < 0) return void(r.fail("the position lies outside its line"));
    const char* p = script.buffer + (*lines)[size_t(g.line)];
    const char* end = script.buffer + script.length;
    // Counts colons from the start of the line and stops at its end: 2 colons fit in "a:b:c" but
    // not in "a:b".
    int seen = 0;
    for (; seen < g.colons && p < end && *p != '\n'; p++)
        if (*p == ':') seen++;
    if (seen < g.colons) r.fail("the position lies outside its line");
}

}  // namespace

size_t encodeSaveHeader(unsigned char* out)
{
    // Without a buffer nothing is written, but the length is returned all the same, as with the
    // body.
    if (out) {
        memcpy(out, "VLM", 3);
        out[3] = (unsigned char)save_version_major;
        out[4] = (unsigned char)save_version_minor;
    }
    return save_header_length;
}

size_t encodeSaveBody(const SavedGame& g, unsigned char* out)
{
    Writer w{out};
    w.i32(1);
    // The number of face styles that follow; the decoder takes it as a count from version 206 on.
    w.i32(1);
    w.i32(g.default_style);
    w.i32(g.bold);
    w.i32(g.shadow);
    w.i32(0);
    w.i32(g.rmenu);
    for (int c : g.text_colour) w.i32(c);
    for (const CBString& s : g.cursor_names) w.str(s);
    w.i32(g.effect_type);
    w.i32(g.effect_duration);
    w.str(g.effect_image);
    for (int v : g.text_area) w.i32(v);
    for (unsigned char c : g.window_colour) w.byte(c);
    w.byte(g.window_kind);
    w.i32(g.char_speed);
    for (int v : g.window_rect) w.i32(v);
    w.str(g.window_image);
    for (int v : g.cursor_relative) w.i32(v);
    for (int v : g.cursor_xy) w.i32(v);
    w.str(g.background);
    for (const CBString& s : g.standing_names) w.str(s);
    for (int v : g.standing_x) w.i32(v);
    for (int v : g.standing_y) w.i32(v);
    // Six integers with fixed values. The decoder skips them, the last three only from version 203
    // on.
    for (int i = 0; i < 3; i++) w.i32(0);
    for (int i = 0; i < 3; i++) w.i32(-1);
    // Written without a count: the decoder expects exactly SavedGame::sprite_count of them, so the
    // vector must have that size. The same holds for sprites2 with its own constant.
    for (const SavedSprite& s : g.sprites) writeSprite(w, s, false);
    // No count here either. The decoder takes it from the script's global_border, so the vector
    // must match the script that will load the file.
    for (const SavedVariable& v : g.variables) {
        w.i32(v.num);
        w.str(v.str);
    }
    // A negative count marks the layout in which frames name their kind. An empty stack writes 0,
    // which reads back as empty.
    w.i32(-int(g.nest.size()));
    for (const SavedNest& f : g.nest) {
        w.i32(f.kind);
        w.i32(f.return_offset);
        if (f.kind == 1) {
            w.i32(f.var_no);
            w.i32(f.to);
            w.i32(f.step);
        } else if (f.kind == 2) {
            w.i32(f.to);
        }
    }
    w.i32(g.mono_on);
    for (int c : g.mono_colour) w.i32(c);
    w.i32(g.negative);
    w.str(g.midi_name);
    w.str(g.wave_name);
    w.i32(-1);
    w.i32(g.midi_loop);
    w.i32(g.wave_loop);
    w.i32(0);
    w.i32(g.music_loop);
    w.i32(g.music_save);
    w.str(g.music_name);
    w.i32(g.erase_window);
    w.i32(1);
    for (const SavedGauge& b : g.bars) writeGauge(w, b, true);
    for (const SavedGauge& n : g.numbers) writeGauge(w, n, false);
    // Three integers that the decoder skips in one go.
    w.i32(1);
    w.i32(0);
    w.i32(1);
    w.str(g.button_image);
    // Also without a count: the number must equal the script's array_elements when the file is
    // read.
    for (int v : g.arrays) w.i32(v);
    w.i32(0);
    // One byte and three of filling, read back in the same way.
    w.byte(g.erase_always);
    for (int i = 0; i < 3; i++) w.byte(0);
    w.str(g.loop_bgm[0]);
    w.str(g.loop_bgm[1]);
    w.i32(0);
    for (const SavedSprite& s : g.sprites2) writeSprite(w, s, true);
    for (int i = 0; i < 6; i++) w.i32(0);
    // Backlog pages do carry a count, since their number varies from save to save.
    for (const std::vector<CBString>& ring : g.backlog) {
        w.i32(int(ring.size()));
        for (const CBString& page : ring) w.str(page);
    }
    w.i32(0);
    w.i32(0);
    // The position comes last, and the decoder checks it against the script once everything before
    // it has been read.
    w.i32(g.line);
    w.i32(g.colons);
    return w.pos;
}

// Fills g as it reads, so after save_damaged g holds a mixture of read values, zeros and empty
// texts and must not be used.
SaveDecodeResult decodeSaveBody(const unsigned char* data, size_t length, SaveFileType type, int version,
                                const SaveScript& script, SavedGame& g, CBString& problem)
{
    Reader r{data, length};
    g.type = type;
    g.version = version;

    r.i32();
    // Tells the caller whether default_style came from this file; the other types do not store it.
    g.has_default_style = type == save_vlm;
    if (type == save_vlm) {
        int n = r.i32();
        if (version < 206) {
            // Before version 206 this integer is the style itself, not a count.
            g.default_style = n;
        } else {
            // At least one style is read whatever the count says. With 3 the first is kept and the
            // other two are skipped.
            if (n < 1) n = 1;
            // Limits the skip as well, which would otherwise loop through a damaged count of up to
            // two billion.
            if (size_t(n) > r.left() / 4) {
                r.fail("the face styles run past the end of the file");
            } else {
                g.default_style = r.i32();
                r.skip(n - 1);
            }
        }
    }
    g.bold = r.i32();
    g.shadow = r.i32();
    r.i32();
    g.rmenu = r.i32();
    for (int& c : g.text_colour) c = r.i32();
    for (CBString& s : g.cursor_names) r.str(s);
    g.effect_type = r.i32();
    g.effect_duration = r.i32();
    r.str(g.effect_image);
    for (int& v : g.text_area) v = r.i32();
    for (unsigned char& c : g.window_colour) c = r.byte();
    g.window_kind = r.byte();
    g.char_speed = r.i32();
    for (int& v : g.window_rect) v = r.i32();
    r.str(g.window_image);
    for (int& v : g.cursor_relative) v = r.i32();
    for (int& v : g.cursor_xy) v = r.i32();
    r.str(g.background);
    for (CBString& s : g.standing_names) r.str(s);
    for (int& v : g.standing_x) v = r.i32();
    for (int& v : g.standing_y) v = r.i32();
    r.skip(3);
    if (version >= 203) r.skip(3);
    g.sprites.resize(SavedGame::sprite_count);
    for (SavedSprite& s : g.sprites) readSprite(r, s, false, version >= 203);

    // Every variable holds at least five bytes.
    const size_t variables = size_t(script.global_border > 0 ? script.global_border : 0);
    // Tested before the resize, so the memory asked for stays in proportion to the file: 200
    // variables need at least 1000 bytes left.
    if (variables > r.left() / 5) r.fail("the variables run past the end of the file");
    g.variables.resize(r.problem ? 0 : variables);
    for (SavedVariable& v : g.variables) {
        v.num = r.i32();
        r.str(v.str);
    }
    readNest(r, script, g.nest);

    g.mono_on = r.i32();
    for (int& c : g.mono_colour) c = r.i32();
    g.negative = r.i32();
    r.str(g.midi_name);
    r.str(g.wave_name);
    r.i32();
    g.midi_loop = r.i32();
    g.wave_loop = r.i32();
    r.i32();
    g.music_loop = r.i32();
    g.music_save = r.i32();
    r.str(g.music_name);
    g.erase_window = r.i32();
    r.i32();
    for (SavedGauge& b : g.bars) readGauge(r, b, true);
    for (SavedGauge& n : g.numbers) readGauge(r, n, false);
    r.skip(3);
    r.str(g.button_image);
    // Emptied first, so a file older than version 202 does not leave arrays from an earlier use of
    // g.
    g.arrays.clear();
    if (version >= 202) {
        if (script.array_elements > r.left() / 4) r.fail("the arrays run past the end of the file");
        g.arrays.resize(r.problem ? 0 : script.array_elements);
        for (int& v : g.arrays) v = r.i32();
    }
    r.i32();
    g.erase_always = r.byte();
    for (int i = 0; i < 3; i++) r.byte();
    r.str(g.loop_bgm[0]);
    r.str(g.loop_bgm[1]);
    // These types hold three more integers and a text here, read just to stay in step with the
    // fields behind them.
    if (type != save_vlm && version >= 201) {
        CBString ignored;
        r.skip(3);
        r.str(ignored);
    }
    g.sprites2.clear();
    if (version >= 204) {
        r.i32();
        g.sprites2.resize(SavedGame::sprite2_count);
        for (SavedSprite& s : g.sprites2) readSprite(r, s, true, true);
        r.skip(6);
    }
    for (std::vector<CBString>& ring : g.backlog) {
        const int count = r.i32();
        // Every page holds at least its NUL.
        if (count < 0 || size_t(count) > r.left()) r.fail("a backlog holds more pages than the file has room for");
        // After a problem the rings are emptied, so no count from a damaged file reaches resize.
        ring.resize(r.problem ? 0 : size_t(count));
        for (CBString& page : ring) {
            r.str(page);
            // Version 203 alone has one more byte after each page.
            if (version == 203) r.byte();
        }
    }
    if (version >= 204) r.skip(2);
    g.line = r.i32();
    g.colons = r.i32();
    checkPosition(r, g, script);

    // The single place where failure is judged: the reads above go on with zeros after a problem
    // instead of returning one by one.
    if (r.problem) {
        problem = r.problem;
        return save_damaged;
    }
    return save_decoded;
}

SaveDecodeResult recogniseSaveFile(const unsigned char* data, size_t length, SaveFileType& type, int& version,
                                   size_t& body)
{
    // The length is tested first, so that neither the mark nor the two version bytes are read from
    // a shorter block.
    if (length >= save_header_length && (memcmp(data, "VLM", 3) == 0 || memcmp(data, "WDM", 3) == 0)) {
        // Major 2 and minor 6 give 206, the form in which versions are compared here.
        version = data[3] * 100 + data[4];
        type = data[0] == 'W' ? save_wdm : save_vlm;
        body = save_header_length;
        // type, version and body are already set, so a caller can still report which version it
        // met.
        if (version > save_version_major * 100 + save_version_minor) return save_newer;
        return version >= 200 ? save_decoded : save_unsupported;
    }
    // A body without header starts with 1, then bold, shadow, 0, the right
    // menu and a white text colour.
    int ints[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A block too short for eight integers leaves zeros at the end, which fail the test for white
    // below.
    Reader r{data, length};
    for (int& v : ints) v = r.i32();
    // Bold, shadow and the right menu differ between games, so they are not tested.
    if (ints[0] == 1 && ints[3] == 0 && ints[5] == 255 && ints[6] == 255 && ints[7] == 255) {
        type = save_headerless;
        // Read by the rules of 206, but as the type is not save_vlm, no face style is expected and
        // the extra block before the second sprites is.
        version = 206;
        body = 0;
        return save_decoded;
    }
    return save_unsupported;
}

SaveDecodeResult decodeSaveFile(const unsigned char* data, size_t length, const SaveScript& script, SavedGame& out,
                                CBString& problem)
{
    SaveFileType type = save_vlm;
    int version = 0;
    size_t body = 0;
    const SaveDecodeResult found = recogniseSaveFile(data, length, type, version, body);
    // Newer and unsupported files end here with out and problem untouched; a problem text comes
    // only with save_damaged.
    if (found != save_decoded) return found;
    return decodeSaveBody(data + body, length - body, type, version, script, out, problem);
}
