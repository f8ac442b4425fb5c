/*
 * Checks the parser's binary save format, from single values up to the global variables file and
 * arrays. Writing takes two passes over the same calls: the first only adds up the size in io_pos,
 * allocFileIOBuf then makes the buffer and rewinds, and the second stores the bytes for
 * saveFileIOBuf. The tests compare the files byte by byte, load them again, and try short, missing
 * and unwritable ones.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptParser.h"
#include "test_support.h"

namespace {

// Reads in binary mode so that zero bytes and line ends arrive unchanged. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The folder is declared before the parser, so it is destroyed after it.
struct Saver {
    TempDir dir;
    ScriptParser p;
    Saver() { p.script_h.save_path = dir.path() + "/"; }
};

}  // namespace

TEST(FileIO, TwoPassWritingAndReadingBack)
{
    Saver s;
    ScriptParser& p = s.p;
    // One function serves both passes, because the counted size fits only if the second pass makes
    // exactly the same calls.
    auto put = [&](bool output) {
        p.writeInt(-2, output);
        p.writeChar('x', output);
        p.writeStr("text", output);
        p.writeStr("", output);
        p.writeInt(0x01020304, output);
    };
    p.io_pos = 0;
    put(false);
    // A string takes its length plus a closing zero, so "text" needs 5 bytes and the empty string
    // 1.
    EXPECT_EQ(p.io_pos, 4u + 1 + 5 + 1 + 4);
    p.allocFileIOBuf();
    EXPECT_EQ(p.io_pos, 0u);
    put(true);
    ASSERT_EQ(p.saveFileIOBuf("data.bin"), 0);
    // Integers are stored lowest byte first: -2 is FE FF FF FF. The length 15 is given explicitly
    // because the text contains zero bytes.
    EXPECT_EQ(slurp(s.dir.at("data.bin")), std::string("\xFE\xFF\xFF\xFFxtext\0\0\x04\x03\x02\x01", 15));
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("data.bin.tmpfile")));

    ASSERT_EQ(p.loadFileIOBuf("data.bin"), 0);
    EXPECT_EQ(p.readInt(), -2);
    EXPECT_EQ(p.readChar(), 'x');
    EXPECT_EQ(std::string(p.readStr()), "text");
    EXPECT_EQ(std::string(p.readStr()), "");
    EXPECT_EQ(p.readInt(), 0x01020304);
    // Past the data: 0 and "", and the position stays.
    const size_t end = p.io_pos;
    EXPECT_EQ(p.readInt(), 0);
    EXPECT_EQ(p.readChar(), 0);
    EXPECT_EQ(std::string(p.readStr()), "");
    EXPECT_EQ(p.io_pos, end);
}

TEST(FileIO, ShortFileAfterALongOneReadsNoStaleBytes)
{
    Saver s;
    s.dir.write("long.bin", std::string(64, '\x7f'));
    s.dir.write("short.bin", std::string("\x01\x00\x00", 3));
    ScriptParser& p = s.p;
    ASSERT_EQ(p.loadFileIOBuf("long.bin"), 0);
    ASSERT_EQ(p.loadFileIOBuf("short.bin"), 0);
    // The failed read leaves the position alone, so readChar still gets the first byte. Had bytes
    // of the longer file remained, the fourth would be 7F and the integer not 0.
    EXPECT_EQ(p.readInt(), 0);  // three bytes are not an integer
    EXPECT_EQ(p.readChar(), 1);
    // An unterminated string stops at the end of the data.
    s.dir.write("str.bin", "abc");
    ASSERT_EQ(p.loadFileIOBuf("str.bin"), 0);
    EXPECT_EQ(std::string(p.readStr()), "abc");
    EXPECT_EQ(p.loadFileIOBuf("missing.bin"), -1);
}

TEST(FileIO, GlobalVariablesFile)
{
    Saver s;
    ScriptParser& p = s.p;
    p.saveGlobalData();  // without globalon nothing is written
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("global.sav")));

    p.global_file_on = true;
    p.saveGlobalData();
    const std::string zeros = slurp(s.dir.at("global.sav"));
    // Variables 200 to 4095 make 3896 records; an untouched one is a four-byte 0 and the closing
    // zero of an empty string.
    EXPECT_EQ(zeros, std::string(5 * 3896, '\0'));

    p.script_h.getVariableData(200).num = -1;
    p.script_h.getVariableData(200).str = "ab";
    p.script_h.getVariableData(4095).num = 7;
    p.saveGlobalData();
    const std::string data = slurp(s.dir.at("global.sav"));
    // The literal is split because the hex escape would otherwise swallow the letters a and b as
    // further digits.
    EXPECT_EQ(data.substr(0, 7), std::string("\xFF\xFF\xFF\xFF" "ab\0", 7));
    EXPECT_EQ(data.substr(data.size() - 5), std::string("\x07\0\0\0\0", 5));

    // Read back into fresh variables; a higher border in the file shifts the records.
    ScriptParser q;
    q.script_h.save_path = p.script_h.save_path;
    ASSERT_EQ(q.loadFileIOBuf("global.sav"), 0);
    // The upper bound is exclusive: 4096 makes 4095 the last variable read.
    q.readVariables(200, 4096);
    EXPECT_EQ(q.script_h.getVariableData(200).num, -1);
    EXPECT_EQ(std::string(q.script_h.getVariableData(200).str), "ab");
    EXPECT_EQ(q.script_h.getVariableData(4095).num, 7);

    // The sub-folder takes global.sav; envdata stays in the save folder.
    p.script_h.setSavedir("sub");
    p.saveGlobalData();
    EXPECT_TRUE(std::filesystem::exists(s.dir.at("sub/global.sav")));
    p.io_pos = 0;
    p.writeInt(5, false);
    p.allocFileIOBuf();
    p.writeInt(5, true);
    ASSERT_EQ(p.saveFileIOBuf("envdata"), 0);
    EXPECT_TRUE(std::filesystem::exists(s.dir.at("envdata")));
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("sub/envdata")));
}

TEST(FileIO, FailedWriteKeepsTheOldFile)
{
    Saver s;
    ScriptParser& p = s.p;
    s.dir.write("keep.dat", "old contents");
    // A folder where the temporary file should go makes the open fail.
    std::filesystem::create_directories(s.dir.at("keep.dat.tmpfile"));
    p.io_pos = 0;
    p.writeStr("new", false);
    p.allocFileIOBuf();
    p.writeStr("new", true);
    // The open fails before the target is touched, so the old contents stay.
    EXPECT_EQ(p.saveFileIOBuf("keep.dat"), -1);
    EXPECT_EQ(slurp(s.dir.at("keep.dat")), "old contents");
}

TEST(FileIO, ArraysAndTrailer)
{
    Saver s;
    ScriptParser& p = s.p;
    ScriptHandler::ArrayVariable a;
    a.dims = {3};
    a.data = {1, -1, 300};
    p.script_h.array_variables[2] = a;
    p.io_pos = 0;
    p.writeArrayVariable(false);
    EXPECT_EQ(p.io_pos, 12u);
    p.allocFileIOBuf();
    p.writeArrayVariable(true);
    // The 4 leaves out the first four bytes, here the element 1. The remaining 8 bytes and the 10
    // of the quoted trailer with its star make 18.
    ASSERT_EQ(p.saveFileIOBuf("arr.dat", 4, "trailer"), 0);
    EXPECT_EQ(slurp(s.dir.at("arr.dat")), std::string("\xFF\xFF\xFF\xFF\x2C\x01\0\0\"trailer\"*", 18));

    // Cleared so that the 5 found below can only come from the file.
    for (int& v : p.script_h.array_variables[2].data) v = 0;
    s.dir.write("arr2.dat", std::string("\x05\0\0\0\x06\0\0", 7));  // the second element is cut short
    ASSERT_EQ(p.loadFileIOBuf("arr2.dat"), 0);
    p.readArrayVariable();
    EXPECT_EQ(p.script_h.array_variables[2].data[0], 5);
    // Only three of its four bytes are in the file, so the element is 0 and not 6.
    EXPECT_EQ(p.script_h.array_variables[2].data[1], 0);
}
