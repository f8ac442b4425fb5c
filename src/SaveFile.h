// Saved games as plain data, and the codec between that record and the bytes
// of a save file. The codec knows nothing of the engine: it checks every
// count, offset, line and colon count against the bytes and the loaded
// script, so that whatever it accepts can be applied without further checks.
#ifndef VELMORA_SAVEFILE_H
#define VELMORA_SAVEFILE_H

#include <cstddef>
#include <vector>

#include "CBString.h"
#include "LineTable.h"

// The layouts a save file can have.
enum SaveFileType { save_headerless = 0, save_wdm = 1, save_vlm = 2 };

// One sprite of either set; the second set also has its transform and blend.
struct SavedSprite {
    CBString name;
    int x = 0, y = 0;
    int flags = 0;  // visible + 2 x when flag + 4 x when mode
    int cell = 0;
    int opacity = 256;
    int scale_x = 0, scale_y = 0, rotation = 0, blend = 0;
};

// A bar or number record as stored: a first value of 0 means none.
struct SavedGauge {
    int value = 0;
    int x = -1, y = 0;
    int width = 0, height = 0;
    int max = 0;  // bars only
    unsigned char blue = 0, green = 0, red = 0;
};

struct SavedVariable {
    int num = 0;
    CBString str;
};

struct SavedNest {
    int kind = 0;  // 0 gosub, 1 for, 2 text gosub
    int return_offset = 0;  // byte offset into the script
    int var_no = 0;  // for loops
    int to = 0;  // for: the bound; text gosub: the text offset
    int step = 0;
};

struct SavedGame {
    static const int sprite_count = 1000;
    static const int sprite2_count = 256;
    static const int gauge_count = 100;

    // What the reader found; the writer always writes "VLM" 2.6.
    SaveFileType type = save_vlm;
    int version = 206;

    bool has_default_style = true;  // absent in the older layouts
    int default_style = 0;
    int bold = 0, shadow = 0;
    int rmenu = 1;
    int text_colour[3] = {0, 0, 0};  // red, green, blue
    CBString cursor_names[2];
    int effect_type = 0, effect_duration = 0;
    CBString effect_image;
    // Text area left, top, width, height, font size, size override, pitch x, pitch y.
    int text_area[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char window_colour[3] = {0, 0, 0};  // blue, green, red
    unsigned char window_kind = 0;  // 0 a colour window, else a picture
    int char_speed = 0;
    int window_rect[4] = {0, 0, 0, 0};  // left, top, right, bottom (inclusive)
    CBString window_image;
    int cursor_relative[2] = {0, 0};
    int cursor_xy[4] = {0, 0, 0, 0};  // cursor 0 x, cursor 1 x, cursor 0 y, cursor 1 y
    CBString background;
    CBString standing_names[3];
    int standing_x[3] = {0, 0, 0}, standing_y[3] = {0, 0, 0};
    std::vector<SavedSprite> sprites;  // sprite_count
    std::vector<SavedVariable> variables;  // 0 up to the global border
    std::vector<SavedNest> nest;  // bottom first
    int mono_on = 0;
    int mono_colour[3] = {0, 0, 0};  // blue, green, red
    int negative = 0;
    CBString midi_name, wave_name;
    int midi_loop = 0, wave_loop = 0, music_loop = 0, music_save = 0;
    CBString music_name;
    int erase_window = 0;
    SavedGauge bars[gauge_count];
    SavedGauge numbers[gauge_count];
    CBString button_image;
    std::vector<int> arrays;  // every element of every array, in order
    unsigned char erase_always = 0;
    CBString loop_bgm[2];  // intro, loop
    std::vector<SavedSprite> sprites2;  // sprite2_count, empty before 2.4
    std::vector<CBString> backlog[2];  // oldest page first
    int line = 0;  // absolute line of the current command
    int colons = 0;  // ':' between the line's start and the command
};

// What the loaded script allows a save file to hold.
struct SaveScript {
    const char* buffer = nullptr;
    size_t length = 0;
    const LineTable* line_starts = nullptr;  // where every line starts
    int first_label_line = 0;  // lines before the first label hold no commands
    int global_border = 200;
    size_t array_elements = 0;
};

enum SaveDecodeResult {
    save_decoded = 0,
    save_newer,  // a version past 2.6
    save_unsupported,  // too old, or no layout recognised
    save_damaged,  // a layout recognised, but the bytes are not a whole file of it
};

static const int save_version_major = 2, save_version_minor = 6;
static const size_t save_header_length = 5;

// Recognises a file's layout: save_decoded with its type, version and the
// offset of its body, else save_newer or save_unsupported.
SaveDecodeResult recogniseSaveFile(const unsigned char* data, size_t length, SaveFileType& type, int& version,
                                   size_t& body);
// Reads a whole file: its header (or a header-less body) and body. On
// save_damaged, problem says what was wrong; out is then partly filled and
// must not be applied.
SaveDecodeResult decodeSaveFile(const unsigned char* data, size_t length, const SaveScript& script, SavedGame& out,
                                CBString& problem);
// Reads a body of the given layout and version.
SaveDecodeResult decodeSaveBody(const unsigned char* data, size_t length, SaveFileType type, int version,
                                const SaveScript& script, SavedGame& out, CBString& problem);

// Writes the header or the body to out and returns the byte count; with a
// null out it only counts.
size_t encodeSaveHeader(unsigned char* out);
size_t encodeSaveBody(const SavedGame& game, unsigned char* out);

#endif
