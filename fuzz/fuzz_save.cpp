// Arbitrary bytes as a save file, read by the codec against a small script.
// The first byte chooses what the rest is:
//   0-63    the bytes themselves are the file
//   64-127  a valid file of the newest layout with the bytes written over it
//           at an offset taken from the next two bytes
//   128-191 the same, in an older version (from the low bits) or layout
//   192-255 a valid file cut to a length taken from the next two bytes
// Whatever is accepted must write and read back as itself, and hold only
// offsets inside the script.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SaveFile.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::check;

const std::string script_text = "*define\ngame\n*start\nmov %1, 1: mov %2, 2\ngosub *s\nend\n*s\nreturn\n";

struct Script {
    LineTable lines;
    SaveScript s;
    Script()
    {
        s.buffer = script_text.data();
        s.length = script_text.size();
        lines.build(script_text.data(), int(script_text.size()));
        s.line_starts = &lines;
        s.global_border = 16;
        s.array_elements = 4;
    }
};

std::string encode(const SavedGame& g)
{
    std::string out(save_header_length + encodeSaveBody(g, nullptr), '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
    encodeSaveBody(g, p + encodeSaveHeader(p));
    return out;
}

// A file with something in every part, to start the changes from.
const std::string& validFile()
{
    static std::string file;
    if (!file.empty()) return file;
    SavedGame g;
    g.text_colour[0] = g.text_colour[1] = g.text_colour[2] = 255;
    g.cursor_names[0] = ":l/3,160,2;cursor0.bmp";
    g.sprites.resize(SavedGame::sprite_count);
    g.sprites[1].name = ":c;>10,10,#ff0000";
    g.sprites[1].opacity = 100;
    g.variables.resize(16);
    g.variables[3] = {7, "text"};
    g.nest = {{0, 40, 0, 0, 0}, {1, 20, 1, 5, 1}, {2, 30, 0, 3, 0}};
    g.bars[0] = {5, 1, 2, 3, 4, 10, 1, 2, 3};
    g.numbers[0] = {5, 1, 2, 3, 4, 0, 1, 2, 3};
    g.arrays = {1, 2, 3, 4};
    g.sprites2.resize(SavedGame::sprite2_count);
    g.backlog[0] = {"page", "another page"};
    g.line = 3;
    g.colons = 1;
    file = encode(g);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Script script;
    if (size < 1) return 0;
    const unsigned mode = data[0];
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    const size_t where = n >= 2 ? (size_t(rest[0]) | size_t(rest[1]) << 8) : 0;

    std::string file;
    if (mode < 64) {
        file.assign(reinterpret_cast<const char*>(rest), n);
    } else if (mode < 192) {
        file = validFile();
        if (mode >= 128) {
            static const char* const magic[2] = {"VLM", "WDM"};
            memcpy(&file[0], magic[mode & 1], 3);
            file[4] = char((mode >> 1) % 7);
        }
        if (n >= 2) rest += 2, n -= 2;
        const size_t at = where % file.size();
        file.replace(at, std::min(n, file.size() - at), reinterpret_cast<const char*>(rest), std::min(n, file.size() - at));
    } else {
        file = validFile().substr(0, where % validFile().size());
    }

    SavedGame g;
    CBString problem;
    const SaveDecodeResult r =
        decodeSaveFile(reinterpret_cast<const unsigned char*>(file.data()), file.size(), script.s, g, problem);
    check(r != save_damaged || !problem.empty(), "a refusal says why");
    if (r != save_decoded) return 0;
    check(g.variables.size() == 16, "the variables of the script");
    check(g.arrays.size() == 4 || (g.version < 202 && g.arrays.empty()), "the arrays of the script");
    for (const SavedNest& f : g.nest) check(f.return_offset >= 0 && size_t(f.return_offset) <= script.s.length, "offsets in the script");

    // Parts an older layout does not have are written as the engine would
    // after applying it: its arrays and second sprite set as they were.
    if (g.arrays.empty()) g.arrays.assign(4, 0);
    if (g.sprites2.empty()) g.sprites2.resize(SavedGame::sprite2_count);
    const std::string again = encode(g);
    SavedGame back;
    check(decodeSaveFile(reinterpret_cast<const unsigned char*>(again.data()), again.size(), script.s, back, problem) ==
              save_decoded,
          "what is accepted is written readably");
    check(encode(back) == again, "and reads back as itself");
    return 0;
}
