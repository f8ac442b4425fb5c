// Test-side writers for what the resource readers read: archives of the four
// index layouts (optionally scrambled with a key table), SPB pictures, LZSS
// streams and length-prefixed bzip2 items. Header only, so that the
// benchmarks and fuzz targets can use it too.
#ifndef VELMORA_TESTS_ARCHIVE_WRITER_H
#define VELMORA_TESTS_ARCHIVE_WRITER_H

#include <bzlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testarc {

// Bits, most significant first.
class BitWriter {
public:
    void put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            cur_ = (unsigned char)((cur_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) {
                out_ += char(cur_);
                cur_ = 0;
                used_ = 0;
            }
        }
    }
    // The bytes so far, the last one padded with zero bits.
    std::string bytes() const
    {
        std::string s = out_;
        if (used_) s += char(cur_ << (8 - used_));
        return s;
    }

private:
    std::string out_;
    unsigned char cur_ = 0;
    int used_ = 0;
};

// A key table (the reader maps each stored byte b to table[b]) and its
// inverse, which a writer applies so that the reader sees the plain bytes.
struct KeyTable {
    unsigned char table[256];
    unsigned char inverse[256];
};

inline KeyTable makeKeyTable(unsigned multiplier = 167, unsigned add = 13)
{
    KeyTable k;
    for (unsigned i = 0; i < 256; i++) k.table[i] = (unsigned char)((i * (multiplier | 1) + add) & 0xff);
    for (unsigned i = 0; i < 256; i++) k.inverse[k.table[i]] = (unsigned char)i;
    return k;
}

// The stored form of plain bytes: the first `count` bytes scrambled.
inline std::string scramble(const std::string& plain, const KeyTable* key, size_t count = std::string::npos)
{
    std::string s = plain;
    if (!key) return s;
    for (size_t i = 0; i < s.size() && i < count; i++) s[i] = char(key->inverse[(unsigned char)s[i]]);
    return s;
}

inline void putBE(std::string& s, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--) s += char((v >> (8 * i)) & 0xff);
}

// One archive item. data is what the reader sees after the key table; only
// its first `mapped` bytes pass through the table (ZBZ: just the length).
struct Item {
    std::string name;  // CP932 bytes, as in the index
    int type = 0;      // written by the zsa kinds only
    std::string data;
    uint32_t decoded_length = 0;  // zsa kinds only
    size_t mapped = std::string::npos;
    // Corrupt indexes: values written in place of the real ones when >= 0.
    int64_t offset_override = -1;
    int64_t length_override = -1;
};

// kind: 1 sar, 2 zsa, 3 zs2, 4 zs3. base: the stored data-area offset, 0 for
// the smallest (the index length); a larger one leaves a gap of zeros.
inline std::string writeArchive(int kind, const std::vector<Item>& items, const KeyTable* key = nullptr,
                                uint32_t base = 0)
{
    const int prefix = kind == 3 ? 1 : kind == 4 ? 2 : 0;
    std::string index;
    for (int i = 0; i < prefix; i++) index += char(0x5a + i);
    putBE(index, uint32_t(items.size()), 2);
    size_t index_size = 6;
    for (const Item& it : items) index_size += it.name.size() + 1 + (kind >= 2 ? 13 : 8);
    if (base < index_size) base = uint32_t(index_size);
    putBE(index, base, 4);

    std::string data;
    for (const Item& it : items) {
        index += it.name;
        index += '\0';
        if (kind >= 2) index += char(it.type);
        putBE(index, it.offset_override >= 0 ? uint32_t(it.offset_override) : uint32_t(data.size()), 4);
        putBE(index, it.length_override >= 0 ? uint32_t(it.length_override) : uint32_t(it.data.size()), 4);
        if (kind >= 2) putBE(index, it.decoded_length, 4);
        data += scramble(it.data, key, it.mapped);
    }
    index = scramble(index, key);
    index.resize(prefix + size_t(base), key ? char(key->inverse[0]) : '\0');
    return index + data;
}

// An SPB picture (header and bit stream, before any key table) of w x h
// pixels given top row first, three bytes blue, green, red per pixel.
inline std::string encodeSPB(unsigned w, unsigned h, const std::vector<unsigned char>& bgr)
{
    std::string header;
    putBE(header, w, 2);
    putBE(header, h, 2);
    const size_t n = size_t(w) * h;
    if (n == 0) return header;
    BitWriter bits;
    std::vector<unsigned char> seq(n);
    for (int plane = 0; plane < 3; plane++) {
        for (size_t y = 0, k = 0; y < h; y++)
            for (size_t i = 0; i < w; i++, k++) {
                const size_t x = (y & 1) ? w - 1 - i : i;
                seq[k] = bgr[(y * w + x) * 3 + size_t(plane)];
            }
        unsigned char c = seq[0];
        bits.put(c, 8);
        for (size_t k = 1; k < n; k += 4) {
            unsigned char group[4];
            for (int i = 0; i < 4; i++) group[i] = k + size_t(i) < n ? seq[k + size_t(i)] : (i ? group[i - 1] : c);
            if (group[0] == c && group[1] == c && group[2] == c && group[3] == c) {
                bits.put(0, 3);
                continue;
            }
            int delta[4];
            unsigned char prev = c;
            for (int i = 0; i < 4; i++) {
                delta[i] = int((signed char)(unsigned char)(group[i] - prev));
                prev = group[i];
            }
            int m = 1;
            for (; m < 8; m++) {
                const int up = 1 << (m - 1), down = (1 << (m - 1)) - 1;
                bool fits = true;
                for (int d : delta) fits = fits && (d > 0 ? d <= up : -d <= down);
                if (fits) break;
            }
            if (m <= 2) bits.put(7, 3), bits.put(unsigned(m - 1), 1);
            else if (m < 8) bits.put(unsigned(m - 2), 3);
            else bits.put(6, 3);
            for (int i = 0; i < 4; i++) {
                if (m == 8) bits.put(group[i], 8);
                else bits.put(delta[i] > 0 ? unsigned(2 * delta[i] - 1) : unsigned(-2 * delta[i]), m);
            }
            c = group[3];
        }
    }
    return header + bits.bytes();
}

// The BMP file image an SPB picture decodes to (padding bytes zero).
inline std::string spbAsBMP(unsigned w, unsigned h, const std::vector<unsigned char>& bgr)
{
    const size_t stride = 3 * size_t(w) + w % 4;
    const size_t total = size_t(h) * stride + 54;
    std::string s(total, '\0');
    auto le = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
    };
    s[0] = 'B';
    s[1] = 'M';
    le(2, uint32_t(total));
    le(10, 54);
    le(14, 40);
    le(18, w);
    le(22, h);
    s[26] = 1;
    s[28] = 24;
    le(34, uint32_t(total - 54));
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
            for (size_t p = 0; p < 3; p++) s[54 + (h - 1 - y) * stride + 3 * x + p] = char(bgr[(y * w + x) * 3 + p]);
    return s;
}

// An LZSS stream (before any key table) that expands to plain: greedy
// longest matches over the 256-byte ring, whose unwritten part reads as zero.
inline std::string encodeLZSS(const std::string& plain)
{
    BitWriter bits;
    const long n = long(plain.size());
    auto at = [&](long pos) -> unsigned char { return pos < 0 ? 0 : (unsigned char)plain[size_t(pos)]; };
    for (long out = 0; out < n;) {
        long best_len = 0, best_src = 0;
        // A source still in the ring: within the last 256 bytes written, or
        // among the 239 zeros the ring starts with.
        const long lowest = out - 256 > -239 ? out - 256 : -239;
        for (long src = out - 1; src >= lowest; src--) {
            long len = 0;
            while (len < 17 && out + len < n && at(src + len) == (unsigned char)plain[size_t(out + len)]) len++;
            if (len > best_len) best_len = len, best_src = src;
            if (len == 17) break;
        }
        if (best_len >= 2) {
            bits.put(0, 1);
            bits.put(unsigned((239 + best_src) & 0xff), 8);
            bits.put(unsigned(best_len - 2), 4);
            out += best_len;
        } else {
            bits.put(1, 1);
            bits.put((unsigned char)plain[size_t(out)], 8);
            out++;
        }
    }
    return bits.bytes();
}

// A ZBZ item: the plain length, big-endian, then the bzip2 stream.
inline std::string makeZBZ(const std::string& plain, int block_size = 9)
{
    std::string s;
    putBE(s, uint32_t(plain.size()), 4);
    std::vector<char> out(plain.size() + plain.size() / 100 + 700);
    unsigned int out_len = unsigned(out.size());
    std::string src = plain;
    BZ2_bzBuffToBuffCompress(out.data(), &out_len, &src[0], unsigned(src.size()), block_size, 0, 0);
    s.append(out.data(), out_len);
    return s;
}

inline Item zbzItem(const std::string& name, const std::string& plain, int type = 4)
{
    Item it;
    it.name = name;
    it.type = type;
    it.data = makeZBZ(plain);
    it.mapped = 4;
    return it;
}

}  // namespace testarc

#endif
