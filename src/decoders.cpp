// Entry decoders of DirectReader: SPB bit-plane pictures, LZSS entries and
// bzip2 items behind their length.
#include "decoders.h"

#include <bzlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "DirectReader.h"

bool spbFitsStream(unsigned w, unsigned h, size_t stream_bytes)
{
    // The product is taken in 64 bits so that it can't wrap. For 4 x 4 pixels there are 16 values:
    // one raw, then 15 in 4 groups, so a plane takes at least 8 + 12 = 20 bits and three planes 60
    // bits, or 8 bytes.
    const uint64_t values = uint64_t(w) * h;
    if (values == 0) return true;
    const uint64_t plane_bits = 8 + 3 * ((values - 1 + 3) / 4);
    return (3 * plane_bits + 7) / 8 <= stream_bytes;
}

size_t lzssMaxDecoded(size_t stored_bytes)
{
    // The densest code is a copy: 9 bits, then a 4-bit length, giving up to 15 + 2 = 17 bytes. The
    // extra 1 rounds up for a partial code, so 13 stored bytes (104 bits) allow 9 * 17 = 153.
    return (stored_bytes * 8 / 13 + 1) * 17;
}

namespace {

// The decoders' bit stream: bytes of one item, mapped through the key table
// once per block, most significant bit first.
struct BitInput {
    // Reading starts wherever the file stands, so the decoder must seek to the item before the
    // first get().
    FILE* fp;
    unsigned char* block;
    const unsigned char* key;  // null: no mapping
    size_t budget;             // bytes of the item not yet read
    size_t fill = 0, pos = 0;
    // Only the low nbits bits of acc are pending. Bits above them have been used already and are
    // masked off by get().
    uint64_t acc = 0;
    int nbits = 0;

    bool refill()
    {
        if (budget == 0) return false;
        const size_t want = budget < reader_block_size ? budget : reader_block_size;
        const size_t got = fread(block, 1, want, fp);
        // A file that ends before the item does is treated as the end of the item, so later calls
        // don't try to read again.
        if (got == 0) {
            budget = 0;
            return false;
        }
        budget -= got;
        if (key)
            for (size_t i = 0; i < got; i++) block[i] = key[block[i]];
        fill = got;
        pos = 0;
        return true;
    }

    // Tops the bit store up to at least 57 bits where the item allows.
    __attribute__((noinline)) bool fillBits(int n)
    {
        // A byte is added only while at most 56 bits are pending, so the 64-bit store never loses
        // unread ones.
        while (nbits <= 56) {
            if (pos == fill && !refill()) break;
            acc = (acc << 8) | block[pos++];
            nbits += 8;
        }
        return nbits >= n;
    }

    // The next n bits (n <= 25) into v; false when the data ended first
    // (the missing bits read as 0).
    inline bool get(int n, unsigned& v)
    {
        if (nbits < n && !fillBits(n)) {
            // The bits that are left move to the top of the n-bit value. With 101 pending and n =
            // 8, v becomes 10100000, or 160.
            v = unsigned(acc << (n - nbits)) & ((1u << n) - 1);
            acc = 0;
            nbits = 0;
            return false;
        }
        nbits -= n;
        v = unsigned(acc >> nbits) & ((1u << n) - 1);
        return true;
    }
};

}  // namespace

void DirectReader::resetBitReader()
{
    // An empty mask and an empty buffer make the next getbit() read from the file. SPB and LZSS
    // decoding fill the same read_buffer through BitInput, so leftovers must not be taken for the
    // next item's data.
    bit_mask = 0;
    read_buffer_fill = 0;
    read_buffer_pos = 0;
}

// Reads n bits, most significant first, and returns -1 when the file ends, dropping the bits
// gathered so far. It knows no item length and reads whole blocks, so the file position runs ahead
// of the bits handed out.
int DirectReader::getbit(FILE* fp, int n)
{
    if (n <= 0) return 0;
    unsigned v = 0;
    for (int i = 0; i < n; i++) {
        if (bit_mask == 0) {
            if (read_buffer_pos == read_buffer_fill) {
                read_buffer_fill = fread(read_buffer, 1, reader_block_size, fp);
                read_buffer_pos = 0;
                if (read_buffer_fill == 0) return -1;
            }
            getbit_buf = key_table[read_buffer[read_buffer_pos++]];
            bit_mask = 0x80;
        }
        v = (v << 1) | ((getbit_buf & bit_mask) ? 1u : 0u);
        bit_mask >>= 1;
    }
    return int(v);
}

static void putLE32(unsigned char* p, size_t v)
{
    // Shifting gives little-endian order on any host; only the low 32 bits of v are stored, so 54
    // becomes 36 00 00 00.
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

// Rebuilds the picture as a complete BMP file and returns the number of bytes placed in buf, cut
// to capacity. 0 means that nothing could be decoded.
size_t DirectReader::decodeSPB(FILE* fp, size_t offset, unsigned char* buf, size_t capacity, size_t item_length)
{
    resetBitReader();
    size_t avail;
    if (!buf || capacity == 0) return 0;
    if (!itemSpan(fp, offset, item_length, &avail) || avail < 4) return 0;
    if (fseeko(fp, off_t(offset), SEEK_SET) != 0) return 0;

    BitInput in{fp, read_buffer, key_table_in_use ? key_table : nullptr, avail};
    unsigned w, h;
    // The item opens with width and height, 16 bits each, high byte first. The check for 4 bytes
    // above covers them.
    in.get(16, w);
    in.get(16, h);
    // A header no stream of this length could fill is corrupt: reading it
    // would only mean a huge buffer.
    if (!spbFitsStream(w, h, avail - 4)) return 0;

    // For w = 5 the stride is 15 + 1 = 16 bytes, for w = 3 it is 9 + 3 = 12.
    const size_t stride = spbStride(w);
    const size_t total = spbImageSize(w, h);
    unsigned char header[bmp_header_size] = {0};
    header[0] = 'B';
    header[1] = 'M';
    putLE32(header + 2, total);
    putLE32(header + 10, bmp_header_size);
    putLE32(header + 14, 40);
    putLE32(header + 18, w);
    putLE32(header + 22, h);
    header[26] = 1;
    header[28] = 24;
    putLE32(header + 34, total - bmp_header_size);
    memcpy(buf, header, capacity < bmp_header_size ? capacity : bmp_header_size);

    const size_t values = size_t(w) * h;
    // A picture without pixels is just the header, as its stride or its height is 0.
    if (values == 0) return total < capacity ? total : capacity;

    // The last group may start at values - 1 and write up to values + 2, hence the spare bytes.
    // The buffer only grows and is kept for later pictures.
    if (decode_buffer_size < values + 4) {
        delete[] decode_buffer;
        decode_buffer_size = values + 4;
        decode_buffer = new unsigned char[decode_buffer_size];
    }

    for (int plane = 0; plane < 3; plane++) {
        unsigned char* v = decode_buffer;
        unsigned x;
        // Each plane starts afresh with a raw 8-bit value. The results of get() go unchecked
        // because missing bits read as 0: a stream that ends early gives n = 0 from then on, which
        // repeats the last value to the end of the plane.
        in.get(8, x);
        unsigned char c = (unsigned char)x;
        v[0] = c;
        // Groups of four; the last may run up to three values past the end.
        for (size_t k = 1; k < values;) {
            unsigned n;
            in.get(3, n);
            if (n == 0) {
                v[k] = v[k + 1] = v[k + 2] = v[k + 3] = c;
                k += 4;
                continue;
            }
            int m;
            // The 3-bit code selects the width of the four values that follow: 1 to 6 mean 3 to 8
            // bits, and 7 takes one more bit to tell 1 from 2. Width 8 marks raw values instead of
            // differences.
            if (n < 7) {
                m = int(n) + 2;
            } else {
                in.get(1, x);
                m = int(x) + 1;
            }
            if (m == 8) {
                for (int i = 0; i < 4; i++) {
                    in.get(8, x);
                    v[k++] = c = (unsigned char)x;
                }
            } else {
                for (int i = 0; i < 4; i++) {
                    in.get(m, x);
                    // The low bit is the sign: with m = 3, x = 5 adds 3, x = 4 subtracts 2 and x =
                    // 0 keeps the value. The cast wraps the result to a byte.
                    c = (unsigned char)((x & 1) ? c + (x >> 1) + 1 : c - (x >> 1));
                    v[k++] = c;
                }
            }
        }

        // Rows from the top image row down, every other row right to left;
        // the top row is the last stored row.
        for (size_t y = 0; y < h; y++) {
            const size_t row_start = bmp_header_size + (h - 1 - y) * stride;
            // Later rows lie lower in the buffer and may still fit, so this is no reason to leave
            // the loop.
            if (row_start >= capacity) continue;
            unsigned char* row = buf + row_start;
            const unsigned char* src = v + y * w;
            // The values follow a snaking path, so the end of one row and the start of the next
            // are neighbours in the picture.
            const bool reversed = y & 1;
            if (row_start + stride <= capacity) {
                if (reversed)
                    for (size_t i = 0; i < w; i++) row[3 * i + plane] = src[w - 1 - i];
                else
                    for (size_t i = 0; i < w; i++) row[3 * i + plane] = src[i];
                // Padding is cleared once, with the last plane; the colour bytes are covered by
                // the three planes together.
                if (plane == 2) memset(row + 3 * size_t(w), 0, stride - 3 * size_t(w));
            } else {
                // This row crosses the end of buf, so each byte is checked against the room left.
                const size_t room = capacity - row_start;
                for (size_t i = 0; i < w && 3 * i + plane < room; i++)
                    row[3 * i + plane] = reversed ? src[w - 1 - i] : src[i];
                if (plane == 2)
                    for (size_t i = 3 * size_t(w); i < room; i++) row[i] = 0;
            }
        }
    }
    return total < capacity ? total : capacity;
}

// Expands one entry and returns the bytes written, at most the smaller of decoded_length and
// capacity. A stream that ends early gives a shorter count.
size_t DirectReader::decodeLZSS(ArchiveInfo* archive, int index, unsigned char* buf, size_t capacity)
{
    resetBitReader();
    if (!buf || !archive || !archive->file || index < 0 || unsigned(index) >= archive->num_files) return 0;
    const ArchiveEntry& e = archive->entries[index];
    size_t avail;
    if (!itemSpan(archive->file, e.offset, e.length, &avail)) return 0;
    if (fseeko(archive->file, off_t(e.offset), SEEK_SET) != 0) return 0;

    BitInput in{archive->file, read_buffer, key_table_in_use ? key_table : nullptr, avail};
    unsigned char* ring = decode_buffer;  // at least 512 bytes, never shrinks
    memset(ring, 0, 256);
    // Copy positions are absolute places in the 256-byte ring, so the starting index and the zero
    // fill are part of the format.
    unsigned r = 239;
    const size_t limit = e.decoded_length < capacity ? e.decoded_length : capacity;
    size_t count = 0;
    while (count < limit) {
        unsigned v;
        // Nine bits are read at once: a set top bit marks a literal byte, a clear one a ring
        // position whose 4-bit length follows.
        if (!in.get(9, v)) break;
        if (v & 0x100) {
            const unsigned char c = (unsigned char)v;
            buf[count++] = c;
            ring[r] = c;
            r = (r + 1) & 0xff;
            continue;
        }
        unsigned p = v & 0xff, l;
        if (!in.get(4, l)) break;
        // The copy may read what it has just written.
        for (l += 2; l > 0 && count < limit; l--) {
            // With p one behind r, the same byte is repeated: after a literal A, a copy of length
            // 3 from its place gives AAA.
            const unsigned char c = ring[p];
            p = (p + 1) & 0xff;
            buf[count++] = c;
            ring[r] = c;
            r = (r + 1) & 0xff;
        }
    }
    return count;
}

size_t DirectReader::decodeZBZ(FILE* fp, size_t offset, unsigned char* buf, size_t capacity)
{
    if (key_table_in_use) fprintf(stderr, "may not decode ZBZ with key_table enabled.\n");
    if (!buf) return 0;
    if (isExpanded(fp, offset)) {
        // The copy must come before the reset below, which drops the bytes. A smaller capacity
        // cuts the item, and the rest is not kept.
        const size_t n = std::min(capacity, expanded.bytes.size());
        if (n) memcpy(buf, expanded.bytes.data(), n);
        expanded = ExpandedItem();  // read once; the memory goes back
        return n;
    }
    return decodeZBZSub(fp, offset, buf, capacity, false);
}

bool DirectReader::isExpanded(FILE* fp, size_t offset) const
{
    struct stat st;
    // A negative file_size marks that nothing is kept. The file is matched by device, inode and
    // size rather than by its FILE pointer, so another handle on the same file matches too.
    if (expanded.file_size < 0 || fstat(fileno(fp), &st) != 0) return false;
    return st.st_dev == expanded.dev && st.st_ino == expanded.ino && st.st_size == expanded.file_size &&
           offset == expanded.offset;
}

// With count_only the bytes are kept in `expanded` for the read that
// follows: the size of an item is what its stream really gives, not what
// its first four bytes claim, and the stream is expanded only once.
size_t DirectReader::decodeZBZSub(FILE* fp, size_t offset, unsigned char* buf, size_t capacity, bool count_only)
{
    if (fseeko(fp, off_t(offset), SEEK_SET) != 0) return 0;
    const size_t claimed = readLong(fp);
    if (claimed > max_zbz_length) {
        fprintf(stderr, " *** bzip2 item states %zu bytes, more than %zu; ignored ***\n", claimed, max_zbz_length);
        return 0;
    }
    const size_t limit = claimed < capacity ? claimed : capacity;

    int err = BZ_OK;
    // Decompression starts at the current position, just behind the length that readLong took.
    BZFILE* bz = BZ2_bzReadOpen(&err, fp, 0, 0, nullptr, 0);
    if (!bz || err != BZ_OK) {
        if (bz) BZ2_bzReadClose(&err, bz);
        return 0;
    }
    if (count_only) {
        // The old item goes first. If fstat fails, the new one stays without an identity, and
        // isExpanded won't match it.
        expanded = ExpandedItem();
        struct stat st;
        if (fstat(fileno(fp), &st) == 0) {
            expanded.dev = st.st_dev, expanded.ino = st.st_ino, expanded.offset = offset;
            expanded.file_size = st.st_size;
        }
    }
    size_t count = 0;
    while (count < limit) {
        const size_t want = limit - count < reader_block_size ? limit - count : reader_block_size;
        // The memory grows block by block with the data that arrives, so a large claimed length
        // alone doesn't allocate it.
        if (count_only) expanded.bytes.resize(count + want);
        unsigned char* to = count_only ? expanded.bytes.data() + count : buf + count;
        const int n = BZ2_bzRead(&err, bz, to, int(want));
        if (err != BZ_OK && err != BZ_STREAM_END) break;
        // The call that reports the end of the stream can still deliver bytes, so they are counted
        // before the loop is left.
        if (n > 0) count += size_t(n);
        if (err != BZ_OK) break;
    }
    if (count_only) {
        expanded.bytes.resize(count);
        expanded.bytes.shrink_to_fit();
    }
    void* unused = nullptr;
    int num_unused = 0;
    int ignored;
    BZ2_bzReadGetUnused(&ignored, bz, &unused, &num_unused);
    // This frees the bzip2 state but leaves fp open. Its position may lie past the item, which is
    // why each decoder seeks first.
    BZ2_bzReadClose(&ignored, bz);
    return count;
}
