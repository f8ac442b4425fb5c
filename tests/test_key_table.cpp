/*
 * Writes a made-up game.exe into a temporary directory, has the parser derive its 256-entry key
 * table from it, and compares the table, or the message and exit status, with what the bytes
 * should give. derive() carries out one such run and copies the outcome into a KeyResult, so the
 * tests look at plain data after the parser is gone. permutation() supplies repeatable input.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "ScriptParser.h"
#include "test_support.h"

namespace {

struct KeyResult {
    bool has_table = false;
    unsigned char table[256];
    // Means that the call returned normally; a failure that ends the program stores its own
    // status, such as -1.
    int exit_status = -1000;
    std::string err;
};

KeyResult derive(const std::string& bytes, bool write_file = true)
{
    TempDir d;
    if (write_file) d.write("game.exe", bytes);
    ScriptParser p;
    // What adding the paths prints is captured and dropped, so err holds just the output of
    // createKeyTable.
    testing::internal::CaptureStderr();
    p.archive_paths.add(d.path() + ":" + d.path());
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    KeyResult r;
    ExitTrap trap;
    try {
        p.createKeyTable("game.exe");
    } catch (const ProcessExited& e) {
        r.exit_status = e.status;
    }
    r.err = testing::internal::GetCapturedStderr();
    r.has_table = p.archive_key_table != nullptr;
    if (r.has_table) memcpy(r.table, p.archive_key_table, 256);
    return r;
}

std::string permutation(unsigned seed)
{
    std::vector<int> v(256);
    std::iota(v.begin(), v.end(), 0);
    for (int i = 255; i > 0; i--) {
        seed = seed * 1103515245u + 12345u;
        std::swap(v[size_t(i)], v[(seed >> 8) % unsigned(i + 1)]);
    }
    std::string s;
    for (int b : v) s += char(b);
    return s;
}

}  // namespace

TEST(KeyTable, InverseOfTheFirstRunOf256DistinctBytes)
{
    const std::string perm = permutation(7);
    // Junk with repeats first, so that the run starts inside the file.
    const std::string junk = std::string("\x01\x02\x01\x03\x03", 5) + perm.substr(0, 100) + perm.substr(50, 10);
    // The junk is 5 + 100 + 10 bytes, so the run starts at offset 115. An earlier window of 256
    // would hold perm[59] twice, at offsets 114 and 174.
    KeyResult r = derive(junk + perm + "tail");
    ASSERT_TRUE(r.has_table) << r.err;
    for (int m = 0; m < 256; m++) ASSERT_EQ(r.table[(unsigned char)perm[size_t(m)]], m) << m;

    std::string ascending;
    for (int i = 0; i < 256; i++) ascending += char(i);
    KeyResult id = derive(ascending);
    ASSERT_TRUE(id.has_table);
    for (int i = 0; i < 256; i++) ASSERT_EQ(id.table[i], i);

    // 0, 1, 0, then 1..255, then 0: the run starts at the second 0.
    KeyResult late = derive(std::string("\x00\x01", 2) + ascending + std::string(1, '\0'));
    // The window one byte later, 1 to 255 and the closing 0, has no repeats either, but would give
    // table[1] == 0.
    ASSERT_TRUE(late.has_table);
    for (int i = 0; i < 256; i++) ASSERT_EQ(late.table[i], i);
}

TEST(KeyTable, FailuresAreReported)
{
    KeyResult missing = derive("", false);
    EXPECT_FALSE(missing.has_table);
    EXPECT_EQ(missing.exit_status, -1000);
    EXPECT_EQ(missing.err, "createKeyTable: can't open EXE file game.exe\n");

    std::string repeating;
    for (int i = 0; i < 2000; i++) repeating += char(i % 255);  // every 256-window repeats
    for (const std::string& bytes : {std::string("short"), repeating}) {
        KeyResult r = derive(bytes);
        EXPECT_EQ(r.exit_status, -1);
        // Before the script is open there is no line or label to show.
        EXPECT_EQ(r.err, "Error: createKeyTable: can't find a key table.\n");
    }
}
