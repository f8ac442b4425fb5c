/*
 * Feeds SPB, LZSS and ZBZ streams to DirectReader and compares the expanded bytes with the
 * expected picture or text. The fixture puts a stream into a file of a temporary folder, and its
 * decode helpers run the reader on that file through one guarded buffer, so a wrong result and a
 * write past the end both show up. Streams written bit by bit pin down the formats, round trips
 * cover larger data with and without a key table, and cut or forged streams test the limits. A
 * size reported before a read has to agree with what the read then gives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DirectReader.h"
#include "archive_writer.h"
#include "decoders.h"
#include "test_support.h"

using testarc::BitWriter;
using testarc::KeyTable;

namespace {

// Overruns are noticed only within these 64 bytes after the buffer, and only where the byte
// written differs from the guard byte.
const size_t guard_size = 64;
const unsigned char guard_byte = 0xAA;

// gtest builds a new fixture object for each test, so the folder and the file counter start afresh
// and tests cannot see one another's streams.
class Decoders : public ::testing::Test {
protected:
    // A file holding bytes, open for reading.
    FILE* fileWith(const std::string& bytes)
    {
        // The counter gives a new name on each call, item0 then item1, so a file still open from
        // an earlier call is not overwritten. The caller owns the returned handle.
        const std::string name = "item" + std::to_string(files_++);
        dir_.write(name, bytes);
        return fopen(dir_.at(name).c_str(), "rb");
    }

    // Runs decode(buf, capacity) on a buffer of capacity bytes followed by a
    // guard; checks the guard and returns what was written.
    template <class F>
    std::string bounded(size_t capacity, F decode)
    {
        // The usable part is filled with the guard byte too, not with zeros. A decoder that counts
        // a byte without writing it therefore returns 0xAA there, which matters to the tests that
        // expect zeros.
        std::vector<unsigned char> buf(capacity + guard_size, guard_byte);
        const size_t n = decode(buf.data(), capacity);
        EXPECT_LE(n, capacity);
        for (size_t i = capacity; i < buf.size(); i++) {
            if (buf[i] != guard_byte) {
                ADD_FAILURE() << "byte " << i << " written past a capacity of " << capacity;
                break;
            }
        }
        // EXPECT_LE does not stop the test, so the length is clamped here: a decoder that reports
        // too much fails the check but the string still stays within capacity.
        return std::string(reinterpret_cast<char*>(buf.data()), n < capacity ? n : capacity);
    }

    std::string decodeSPB(DirectReader& r, const std::string& stored, size_t capacity)
    {
        FILE* fp = fileWith(stored);
        std::string out = bounded(capacity, [&](unsigned char* b, size_t c) { return r.decodeSPB(fp, 0, b, c); });
        fclose(fp);
        return out;
    }

    // Expands an LZSS entry of the given stream and decoded length.
    std::string decodeLZSS(DirectReader& r, const std::string& stored, size_t decoded_length, size_t capacity)
    {
        // The three bytes of "pad" push the stream to offset 3. A decoder that ignored the entry's
        // offset would start on the padding and give other output.
        BaseReader::ArchiveInfo archive;
        archive.file = fileWith("pad" + stored);
        archive.file_size = stored.size() + 3;
        archive.num_files = 1;
        archive.entries = new ArchiveEntry[1];
        archive.entries[0].offset = 3;
        archive.entries[0].length = stored.size();
        archive.entries[0].decoded_length = decoded_length;
        // Two limits apply at once, the entry's decoded_length and the capacity c, and the tests
        // make one or the other the smaller to see which one stops the output.
        return bounded(capacity, [&](unsigned char* b, size_t c) { return r.decodeLZSS(&archive, 0, b, c); });
    }

    std::string decodeZBZ(DirectReader& r, const std::string& stored, size_t capacity, size_t* size = nullptr)
    {
        FILE* fp = fileWith(stored);
        // The size is asked for first, on the same reader and handle as the decode, which is the
        // order a caller uses to allocate its buffer.
        if (size) *size = r.getDecompressedFileLength(compression_zbz, fp, 0);
        std::string out = bounded(capacity, [&](unsigned char* b, size_t c) { return r.decodeZBZ(fp, 0, b, c); });
        fclose(fp);
        return out;
    }

    TempDir dir_;
    int files_ = 0;
};

// Makes w x h pixels of three bytes, row by row from the top. The generator is seeded from the
// dimensions, so the same arguments give the same picture on each run. With a zero dimension the
// result is empty.
std::vector<unsigned char> pixels(unsigned w, unsigned h, int pattern)
{
    std::vector<unsigned char> p(size_t(w) * h * 3);
    std::mt19937 rng(w * 131 + h);
    for (size_t i = 0; i < p.size(); i++) {
        // Byte i belongs to pixel i / 3 and channel i % 3. In the gradient, pixel x = 1, y = 0 has
        // 3 + 0 + 80 = 83 in channel 2.
        const size_t px = i / 3, x = px % (w ? w : 1), y = px / (w ? w : 1);
        switch (pattern) {
        case 0: p[i] = (unsigned char)rng(); break;                          // noise: raw groups
        case 1: p[i] = (unsigned char)(x * 3 + y * 5 + (i % 3) * 40); break;  // gradient: small deltas
        case 2: p[i] = 0x80; break;                                           // flat: n = 0 groups
        // The sum belongs to the last branch only: a block of 4 x 3 pixels is either 250 or noise
        // from 3 to 5, which mixes large jumps with small deltas.
        default: p[i] = (unsigned char)((x / 4 + y / 3) % 2 ? 250 : 3 + rng() % 3); break;  // mixed
        }
    }
    return p;
}

std::string str(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST_F(Decoders, SPBRoundTripsToTheBMPImage)
{
    // The sizes vary how the last group fills up. After a plane's first value, 1 x 1 has nothing
    // left, 3 x 1 has two values for one group of four, and 5 x 2 has nine for three groups. The
    // zero sizes leave just the BMP header.
    struct Case {
        unsigned w, h;
        int pattern;
    } cases[] = {
        {1, 1, 0}, {3, 1, 0}, {3, 2, 1}, {5, 2, 3}, {4, 4, 2}, {17, 9, 0},
        {64, 48, 1}, {33, 7, 3}, {0, 5, 0}, {5, 0, 0}, {2, 3, 2}, {100, 3, 3},
    };
    const KeyTable key = testarc::makeKeyTable();
    for (bool keyed : {false, true}) {
        DirectReader r(nullptr, keyed ? key.table : nullptr);
        for (const Case& c : cases) {
            const std::vector<unsigned char> px = pixels(c.w, c.h, c.pattern);
            // The scrambled bytes have to come back through the same table the reader was given;
            // without a key both sides leave the bytes as they are.
            const std::string stored = testarc::scramble(testarc::encodeSPB(c.w, c.h, px), keyed ? &key : nullptr);
            const std::string want = testarc::spbAsBMP(c.w, c.h, px);
            FILE* fp = fileWith(stored);
            EXPECT_EQ(r.getDecompressedFileLength(compression_spb, fp, 0), want.size()) << c.w << "x" << c.h;
            fclose(fp);
            EXPECT_EQ(decodeSPB(r, stored, want.size()), want) << c.w << "x" << c.h << " keyed " << keyed;
        }
    }
}

// The size is 54 bytes of header plus height times stride, where the stride is 3 * width rounded
// up to a multiple of 4. For 5 x 2 that is 15 rounded to 16, so 54 + 2 * 16 = 86.
TEST_F(Decoders, SPBSizesFollowTheRowStride)
{
    EXPECT_EQ(spbImageSize(1, 1), 58u);
    EXPECT_EQ(spbImageSize(5, 2), 86u);
    EXPECT_EQ(spbImageSize(3, 1), 66u);  // stride 9 + 3
    EXPECT_EQ(spbImageSize(0, 7), 54u);
}

// Values are laid row by row from the top, every other row right to left,
// and the top row is stored last.
TEST_F(Decoders, SPBRowsAreBoustrophedonAndBottomUp)
{
    BitWriter b;
    // The stream opens with width and height, 16 bits each and most significant bit first.
    b.put(3, 16), b.put(2, 16);
    for (int plane = 0; plane < 3; plane++) {
        b.put(1 + plane * 10, 8);
        b.put(6, 3);  // four raw values
        for (int v = 2; v <= 5; v++) b.put(unsigned(v + plane * 10), 8);
        b.put(6, 3);
        // Groups hold four values, but a 3 x 2 plane needs just one more after 1 to 5. The three
        // zeros complete the group and must not reach the picture; without them the next plane
        // would start at the wrong bit.
        b.put(unsigned(6 + plane * 10), 8), b.put(0, 8), b.put(0, 8), b.put(0, 8);
    }
    DirectReader r;
    const std::string bmp = decodeSPB(r, b.bytes(), 54 + 2 * 12);
    ASSERT_EQ(bmp.size(), 78u);
    // A BMP keeps its bottom row first, so the top row of this two-row picture lies one stride of
    // 12 bytes further in.
    const unsigned char* top = reinterpret_cast<const unsigned char*>(bmp.data()) + 54 + 12;
    const unsigned char* second = reinterpret_cast<const unsigned char*>(bmp.data()) + 54;
    for (int x = 0; x < 3; x++) {
        // The planes are interleaved into pixels in stream order: plane 0 fills byte 0 of each
        // pixel, plane 1 byte 1 and plane 2 byte 2.
        EXPECT_EQ(top[3 * x], 1 + x) << x;
        EXPECT_EQ(top[3 * x + 1], 11 + x) << x;
        EXPECT_EQ(top[3 * x + 2], 21 + x) << x;
        // The second row was filled from the right, so values 4, 5, 6 landed at x = 2, 1, 0 and
        // read 6, 5, 4 from the left.
        EXPECT_EQ(second[3 * x], 6 - x) << x;
    }
}

// Deltas add to the previous value. An odd code v means +(v + 1) / 2 and an even one -(v / 2), so
// the 2-bit codes 3, 2, 1, 0 take 100 to 102, 101, 102, 102. After n = 7 one more bit picks 1-bit
// or 2-bit deltas; n = 1 uses 3-bit ones.
TEST_F(Decoders, SPBDeltaCodes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<unsigned, int>> group;  // bits after the first value
        std::vector<unsigned char> want;              // values 1 to 4 of the plane
    } cases[] = {
        {"n=7, 2-bit deltas", {{7, 3}, {1, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}, {102, 101, 102, 102}},
        {"n=7, 1-bit deltas", {{7, 3}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 1}}, {101, 102, 102, 103}},
        {"n=0 repeats", {{0, 3}}, {100, 100, 100, 100}},
        {"n=1, 3-bit deltas", {{1, 3}, {6, 3}, {6, 3}, {5, 3}, {0, 3}}, {97, 94, 97, 97}},
        {"n=6 raw", {{6, 3}, {0, 8}, {255, 8}, {7, 8}, {100, 8}}, {0, 255, 7, 100}},
    };
    DirectReader r;
    for (const Case& c : cases) {
        BitWriter b;
        b.put(5, 16), b.put(1, 16);  // 5 x 1: first value and one group per plane
        for (int plane = 0; plane < 3; plane++) {
            b.put(100, 8);
            for (auto [v, n] : c.group) b.put(v, n);
        }
        const std::string bmp = decodeSPB(r, b.bytes(), spbImageSize(5, 1));
        ASSERT_EQ(bmp.size(), spbImageSize(5, 1)) << c.what;
        // Only plane 0 is compared, though the same group is written to the three planes so that
        // the stream is complete.
        for (int x = 1; x < 5; x++) EXPECT_EQ((unsigned char)bmp[54 + 3 * x], c.want[size_t(x - 1)]) << c.what << " x " << x;
    }
    // Wrapping below 0 and above 255.
    BitWriter b;
    // One pixel per row makes the alternating direction irrelevant, so the values simply run down
    // the picture.
    b.put(1, 16), b.put(5, 16);
    for (int plane = 0; plane < 3; plane++) {
        b.put(1, 8);
        b.put(7, 3), b.put(1, 1);
        // Starting from 1 the sums are 0, -1, 1, 3, and the -1 is stored as 255. The next +2 has
        // to wrap back to 1 rather than stick at 255.
        for (unsigned v : {2u, 2u, 3u, 3u}) b.put(v, 2);  // -1, -1, +2, +2
    }
    const std::string bmp = decodeSPB(r, b.bytes(), spbImageSize(1, 5));
    const unsigned char want[5] = {1, 0, 255, 1, 3};  // rows from the top
    // Rows are 4 bytes apart, 3 for the pixel and 1 of padding, and row y from the top is stored
    // at index 4 - y.
    for (int y = 0; y < 5; y++) EXPECT_EQ((unsigned char)bmp[54 + size_t(4 - y) * 4], want[y]) << y;
}

// Three pixels take 9 of the 12 bytes in a row. Since the buffer starts as 0xAA, bytes 9 to 11 are
// zero only if the decoder writes them.
TEST_F(Decoders, SPBRowPaddingIsZero)
{
    DirectReader r;
    const std::vector<unsigned char> px = pixels(3, 2, 0);
    const std::string bmp = decodeSPB(r, testarc::encodeSPB(3, 2, px), spbImageSize(3, 2));
    for (size_t row = 0; row < 2; row++)
        for (size_t i = 9; i < 12; i++) EXPECT_EQ(bmp[54 + row * 12 + i], 0) << row << " " << i;
}

TEST_F(Decoders, SPBStreamEndingEarlyStillGivesTheWholePicture)
{
    DirectReader r;
    const std::vector<unsigned char> px = pixels(20, 20, 0);
    std::string stored = testarc::encodeSPB(20, 20, px);
    // Half of a noise picture is still more than the least a 20 x 20 header needs, so the header
    // is accepted and the data runs out while decoding. Only the size is checked, not the pixels
    // that lacked data.
    stored.resize(stored.size() / 2);
    EXPECT_EQ(decodeSPB(r, stored, spbImageSize(20, 20)).size(), spbImageSize(20, 20));
}

// A header that no stream of the item's length could fill reads as missing,
// rather than asking for gigabytes.
TEST_F(Decoders, SPBImpossibleHeaderReadsAsMissing)
{
    // The least a plane can take is 8 bits for its first value and 3 bits for each group of four
    // after it. For 5 x 1 that is 3 * (8 + 3) = 33 bits, so 5 bytes pass and 4 do not.
    struct Case {
        unsigned w, h;
        size_t stream;
        bool ok;
    } cases[] = {
        {0xffff, 0xffff, 100, false}, {1000, 1000, 10, false}, {1, 1, 3, true}, {1, 1, 2, false},
        {5, 1, 5, true},              {5, 1, 4, false},        {0, 0xffff, 0, true},
    };
    DirectReader r;
    for (const Case& c : cases) {
        std::string stored;
        testarc::putBE(stored, c.w, 2);
        testarc::putBE(stored, c.h, 2);
        // Zero bits are the code for a group that repeats the last value, the shortest code there
        // is, so a stream of zeros that is just long enough is a valid picture.
        stored += std::string(c.stream, '\0');
        FILE* fp = fileWith(stored);
        const size_t size = r.getDecompressedFileLength(compression_spb, fp, 0);
        fclose(fp);
        EXPECT_EQ(size, c.ok ? spbImageSize(c.w, c.h) : 0u) << c.w << "x" << c.h << " " << c.stream;
        EXPECT_EQ(decodeSPB(r, stored, 4096).size(), c.ok ? spbImageSize(c.w, c.h) : 0u) << c.w << "x" << c.h;
    }
    // Too short for a header at all.
    EXPECT_EQ(decodeSPB(r, std::string("\x00\x01\x00", 3), 4096), "");
}

TEST_F(Decoders, SPBNeverWritesPastTheCapacity)
{
    DirectReader r;
    const std::vector<unsigned char> px = pixels(7, 5, 3);
    const std::string stored = testarc::encodeSPB(7, 5, px);
    const std::string want = testarc::spbAsBMP(7, 5, px);
    // The full picture is 54 + 5 * 24 = 174 bytes. The capacities end inside the header, right
    // after it, inside a row and exactly at a row's end, and the output must be a prefix of the
    // picture each time.
    for (size_t cap : {size_t(0), size_t(1), size_t(53), size_t(54), size_t(60), size_t(54 + 24), size_t(100)})
        EXPECT_EQ(decodeSPB(r, stored, cap), want.substr(0, cap)) << cap;
}

TEST_F(Decoders, SPBReadsFromTheOffsetAndOnlyTheItem)
{
    DirectReader r;
    const std::vector<unsigned char> px = pixels(6, 6, 1);
    const std::string spb = testarc::encodeSPB(6, 6, px);
    // The 0xff bytes after the item are there to be ignored: the item's size goes in as the last
    // argument and bounds the reading.
    FILE* fp = fileWith("xyz" + spb + std::string(100, '\xff'));
    std::vector<unsigned char> buf(spbImageSize(6, 6));
    EXPECT_EQ(r.decodeSPB(fp, 3, buf.data(), buf.size(), spb.size()), buf.size());
    EXPECT_EQ(str(buf.data(), buf.size()), testarc::spbAsBMP(6, 6, px));
    // An item too short for its header is missing even with bytes after it.
    EXPECT_EQ(r.getDecompressedFileLength(compression_spb, fp, 3, 3), 0u);
    fclose(fp);
}

// Packs pairs of value and bit width. A literal is {1, 1} and its 8 bits; a copy is {0, 1}, an
// 8-bit ring position and a 4-bit count, which stands for count + 2 bytes.
std::string lzssBits(std::initializer_list<std::pair<unsigned, int>> fields)
{
    BitWriter b;
    for (auto [v, n] : fields) b.put(v, n);
    return b.bytes();
}

// The ring has 256 bytes and writing starts at 239. In the overlapping case a and b go to 239 and
// 240, then a copy from 239 of 4 + 2 = 6 bytes reads what it has just written and gives ababab.
// Leftover bits of the last byte must not turn into output, and a literal or copy that is cut off
// adds nothing.
TEST_F(Decoders, LZSSHandStreams)
{
    struct Case {
        const char* what;
        std::string stream;
        size_t decoded_length;
        std::string want;
    } cases[] = {
        {"copy from 0, count 0", lzssBits({{0, 1}, {0, 8}, {0, 4}}), 2, std::string(2, '\0')},
        {"copy from 238 reads its own output", lzssBits({{0, 1}, {238, 8}, {15, 4}}), 17, std::string(17, '\0')},
        // Ring bytes 239 to 255 have not been written yet: they read as zero.
        {"unwritten ring bytes are zero", lzssBits({{0, 1}, {250, 8}, {3, 4}}), 5, std::string(5, '\0')},
        {"literals then an overlapping copy",
         lzssBits({{1, 1}, {'a', 8}, {1, 1}, {'b', 8}, {0, 1}, {239, 8}, {4, 4}}), 8, "abababab"},
        {"stops at the decoded length inside a copy", lzssBits({{1, 1}, {'x', 8}, {0, 1}, {239, 8}, {15, 4}}), 4,
         "xxxx"},
        // Seven literals and a copy's position fill exactly nine bytes.
        {"data ends while a count is read",
         lzssBits({{1, 1}, {'a', 8}, {1, 1}, {'b', 8}, {1, 1}, {'c', 8}, {1, 1}, {'d', 8}, {1, 1}, {'e', 8},
                   {1, 1}, {'f', 8}, {1, 1}, {'g', 8}, {0, 1}, {1, 8}}),
         10, "abcdefg"},
        {"data ends inside a literal", lzssBits({{1, 1}, {'a', 8}, {1, 1}, {'b', 8}}).substr(0, 2), 10, "a"},
        {"empty entry", "", 0, ""},
    };
    DirectReader r;
    // 4096 exceeds each expected output, so the decoded length or the end of the data has to stop
    // the decoder, not the capacity.
    for (const Case& c : cases)
        EXPECT_EQ(decodeLZSS(r, c.stream, c.decoded_length, 4096), c.want) << c.what;
}

TEST_F(Decoders, LZSSRoundTrips)
{
    std::mt19937 rng(7);
    std::string noise(3000, '\0'), text, runs;
    for (char& c : noise) c = char(rng());
    for (int i = 0; i < 200; i++) text += "the quick brown fox " + std::to_string(i % 17) + "\n";
    // Runs of 300 equal bytes are longer than both the longest copy of 17 and the ring. The third
    // run is zeros again, the value of unwritten ring bytes.
    for (int i = 0; i < 2000; i++) runs += char(i / 300 == 2 ? 0 : i / 300);
    std::string all_bytes;
    for (int i = 0; i < 256; i++) all_bytes += char(i);
    const KeyTable key = testarc::makeKeyTable(89, 201);
    for (bool keyed : {false, true}) {
        DirectReader r(nullptr, keyed ? key.table : nullptr);
        // Doubling all_bytes repeats every byte at a distance of 256, exactly the size of the
        // ring.
        for (const std::string& plain : {std::string("a"), noise, text, runs, all_bytes + all_bytes}) {
            const std::string stored = testarc::scramble(testarc::encodeLZSS(plain), keyed ? &key : nullptr);
            EXPECT_EQ(decodeLZSS(r, stored, plain.size(), plain.size()), plain) << plain.size() << " keyed " << keyed;
            // A smaller buffer takes a prefix, never more.
            EXPECT_EQ(decodeLZSS(r, stored, plain.size(), plain.size() / 2), plain.substr(0, plain.size() / 2));
        }
    }
}

TEST_F(Decoders, LZSSEntryReadsOnlyItsOwnBytes)
{
    // The stream is cut inside the entry: the bytes after it in the file are
    // another entry's, not more of this one.
    DirectReader r;
    const std::string stream = testarc::encodeLZSS("hello, hello, hello!");
    BaseReader::ArchiveInfo archive;
    archive.file = fileWith(stream + stream);
    archive.file_size = 2 * stream.size();
    archive.num_files = 1;
    archive.entries = new ArchiveEntry[1];
    // Two bytes hold 16 bits, too few for two literals of 9 bits each. Reading on into the rest of
    // the file would give the full 20 bytes, which the check below rules out.
    archive.entries[0].length = 2;
    archive.entries[0].decoded_length = 20;
    unsigned char buf[32];
    EXPECT_LT(r.decodeLZSS(&archive, 0, buf, sizeof buf), 20u);
    EXPECT_EQ(r.decodeLZSS(&archive, 1, buf, sizeof buf), 0u);  // no such entry
}

TEST_F(Decoders, ZBZRoundTripsAndStopsAtTheCapacity)
{
    std::mt19937 rng(3);
    std::string noise(20000, '\0');
    for (char& c : noise) c = char(rng() % 7);
    DirectReader r;
    for (const std::string& plain : {std::string(), std::string("x"), std::string(4096, 'a'), noise}) {
        size_t size = 0;
        const std::string stored = testarc::makeZBZ(plain);
        EXPECT_EQ(decodeZBZ(r, stored, plain.size(), &size), plain) << plain.size();
        EXPECT_EQ(size, plain.size());
        // A third of one byte rounds down to 0, so the "x" case also covers a capacity of zero
        // with data waiting.
        EXPECT_EQ(decodeZBZ(r, stored, plain.size() / 3), plain.substr(0, plain.size() / 3));
    }
}

TEST_F(Decoders, ZBZSizeIsWhatTheStreamGives)
{
    const std::string plain(50000, 'z');
    std::string stored = testarc::makeZBZ(plain);
    // A stored item is a 4-byte big-endian length followed by the bzip2 stream. The forged cases
    // replace or keep those 4 bytes, and want is the most that may come out: the smaller of the
    // claim and the real data, or nothing if the item is refused or broken.
    struct Case {
        const char* what;
        std::string stored;
        size_t want;
    } cases[] = {
        {"length claims more", std::string("\x00\x10\x00\x00", 4) + stored.substr(4), plain.size()},
        {"length claims 4 GB", std::string("\xff\xff\xff\xff", 4) + stored.substr(4), 0},  // refused unread
        {"length claims just over 256 MiB", std::string("\x10\x00\x00\x01", 4) + stored.substr(4), 0},
        {"length claims less", std::string("\x00\x00\x00\x10", 4) + stored.substr(4), 16},
        {"stream cut short", stored.substr(0, stored.size() / 2), 0},
        {"not bzip2", stored.substr(0, 4) + "this is no bzip2 stream at all", 0},
        {"only the length", stored.substr(0, 4), 0},
    };
    DirectReader r;
    for (const Case& c : cases) {
        size_t size = 1;
        testing::internal::CaptureStderr();
        const std::string got = decodeZBZ(r, c.stored, 60000, &size);
        const std::string err = testing::internal::GetCapturedStderr();
        // A first byte of 0x10 or more picks out the claims above 256 MiB, as 0x10000000 is
        // 268435456. The true length of 50000 starts with a zero byte.
        if ((unsigned char)c.stored[0] >= 0x10) {
            EXPECT_NE(err.find(" more than 268435456; ignored ***\n"), std::string::npos) << err;
        }
        EXPECT_EQ(size, got.size()) << c.what;
        // For a want of 0 this already demands empty output; for the others the exact text is
        // compared below.
        EXPECT_LE(got.size(), c.want) << c.what;
        if (c.want) {
            EXPECT_EQ(got, plain.substr(0, c.want)) << c.what;
        }
    }
}

// Asking for an item's size expands it; the read that follows takes those
// bytes and does not expand the stream again. Shown by spoiling the stream
// in place between the two: the read still gives the text.
TEST_F(Decoders, ZBZIsExpandedOnceForItsSizeAndItsRead)
{
    TempDir dir;
    const std::string plain(30000, 'q');
    std::string stored = testarc::makeZBZ(plain);
    dir.write("v.zbz", stored);
    DirPaths paths;
    // Capturing stdout around add keeps anything it prints out of the test log; the captured text
    // is dropped.
    testing::internal::CaptureStdout();
    paths.add(dir.path());
    testing::internal::GetCapturedStdout();
    DirectReader r(&paths);
    r.registerCompressionType("zbz", compression_zbz);
    const size_t size = r.getFileLength("v.zbz");
    ASSERT_EQ(size, plain.size());
    // The first 4 bytes keep the stored length, so only the bzip2 data is spoiled and the file
    // keeps its size.
    for (size_t i = 4; i < stored.size(); i++) stored[i] = 'x';
    {
        // "r+b" overwrites in place; "wb" would cut the file to nothing first.
        FILE* fp = fopen(dir.at("v.zbz").c_str(), "r+b");
        ASSERT_NE(fp, nullptr);
        fwrite(stored.data(), 1, stored.size(), fp);
        fclose(fp);
    }
    std::string got(size, '\0');
    EXPECT_EQ(r.getFile("v.zbz", reinterpret_cast<unsigned char*>(&got[0]), size), size);
    EXPECT_EQ(got, plain);
    // Read once: the next read expands the (now spoiled) stream afresh.
    EXPECT_EQ(r.getFile("v.zbz", reinterpret_cast<unsigned char*>(&got[0]), size), 0u);
}

TEST_F(Decoders, ZBZWithKeyTableWarnsOncePerItemAndReadsTheStreamUnmapped)
{
    const KeyTable key = testarc::makeKeyTable();
    DirectReader r(nullptr, key.table);
    const std::string plain = "voice data voice data voice data";
    // Only the 4-byte length is scrambled. The stream behind it stays plain bzip2, because the key
    // table is not applied to it.
    const std::string stored = testarc::scramble(testarc::makeZBZ(plain), &key, 4);
    testing::internal::CaptureStderr();
    size_t size = 0;
    const std::string got = decodeZBZ(r, stored, 100, &size);
    // The whole of stderr is compared, so a second warning, from the size request as well as the
    // decode, would fail here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "may not decode ZBZ with key_table enabled.\n");
    EXPECT_EQ(got, plain);
    EXPECT_EQ(size, plain.size());
}

// The bytes a5 0f are 1010 0101 0000 1111. Taking 0, 1, 3, 4 and 8 bits gives 0, 1, 010 = 2, 0101
// = 5 and 0x0f, which uses up both bytes. Asking for 0 bits consumes nothing, and a read past the
// end gives -1.
TEST_F(Decoders, GetbitReadsMappedBitsMostSignificantFirst)
{
    const KeyTable key = testarc::makeKeyTable();
    for (bool keyed : {false, true}) {
        DirectReader r(nullptr, keyed ? key.table : nullptr);
        FILE* fp = fileWith(testarc::scramble(std::string("\xa5\x0f", 2), keyed ? &key : nullptr));
        EXPECT_EQ(r.getbit(fp, 0), 0);
        EXPECT_EQ(r.getbit(fp, 1), 1);
        EXPECT_EQ(r.getbit(fp, 3), 2);
        EXPECT_EQ(r.getbit(fp, 4), 5);
        EXPECT_EQ(r.getbit(fp, 8), 0x0f);
        EXPECT_EQ(r.getbit(fp, 1), -1);
        fclose(fp);
    }
}

}  // namespace
