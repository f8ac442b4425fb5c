// Reads the screenshots a game saves: the header's size and depth, and the
// colour of a pixel.
#ifndef VELMORA_BMP_READER_H
#define VELMORA_BMP_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

struct Bmp {
    int w = 0, h = 0, bits = 0;
    std::string data;
    uint32_t offset = 0;
    uint32_t u32(size_t at) const
    {
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(data[at + size_t(i)]);
        return v;
    }
    explicit Bmp(const std::string& bytes) : data(bytes)
    {
        if (data.size() < 54 || data.compare(0, 2, "BM") != 0) return;
        offset = u32(10);
        w = int(u32(18));
        h = int(u32(22));
        bits = int(u32(28) & 0xffff);
    }
    // 0xRRGGBB of a 24-bit bottom-up picture.
    uint32_t at(int x, int y) const
    {
        const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
        const size_t o = offset + size_t(h - 1 - y) * row + size_t(x) * 3;
        return uint32_t(uint8_t(data[o + 2])) << 16 | uint32_t(uint8_t(data[o + 1])) << 8 | uint8_t(data[o]);
    }
};

#endif
