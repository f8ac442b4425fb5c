#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "script_fixture.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string scrambled(const std::string& name)
{
    std::string s = name;
    for (char& c : s) c = char(c ^ ScriptHandler::scramble_xor);
    return s;
}

}  // namespace

TEST(Kidoku, MarksAreSetAndReported)
{
    LoadedScript s("*define\n^ab^\n");
    ScriptHandler& h = *s;
    h.markAsKidoku(s.at(0));  // tracking off: nothing happens
    EXPECT_EQ(h.kidoku_bits, nullptr);

    h.loadKidokuData();
    ASSERT_NE(h.kidoku_bits, nullptr);
    EXPECT_TRUE(h.kidokuskip);
    h.markAsKidoku(s.at(9));
    EXPECT_FALSE(h.isKidoku());
    h.markAsKidoku(s.at(9));
    EXPECT_TRUE(h.isKidoku());
    EXPECT_EQ(h.kidoku_bits[1], 0x02);

    // Marks outside the script are ignored.
    const char* outside = "text of its own";
    h.markAsKidoku(outside);
    h.markAsKidoku(h.script_buffer + h.script_length);
    h.markAsKidoku(h.script_buffer - 1);
    EXPECT_TRUE(h.isKidoku());

    // The tokenizer marks the token start and the line feed it consumes.
    h.setCurrent(s.at(s.find("^ab")));
    h.readToken(false);
    EXPECT_FALSE(h.isKidoku());  // the line feed was new
    const int lf = s.find("^\n") + 1;
    EXPECT_TRUE(h.kidoku_bits[lf / 8] & (1 << (lf % 8)));
    h.setCurrent(s.at(s.find("^ab")));
    h.readToken(false);
    EXPECT_TRUE(h.isKidoku());
    // Peeking marks nothing.
    h.setCurrent(s.at(0));
    h.readToken(true);
    EXPECT_FALSE(h.kidoku_bits[0] & 1);
}

TEST(Kidoku, FileHoldsWholeBytesOfTheBitmap)
{
    LoadedScript s("0123456789abcdefghi");  // 20 bytes with the line feed
    ScriptHandler& h = *s;
    ASSERT_EQ(h.script_length, 20);
    h.loadKidokuData();
    for (int o : {0, 9, 15, 16, 19}) h.markAsKidoku(s.at(o));
    h.saveKidokuData();
    EXPECT_EQ(readFile(s.dir.at("kidoku.dat")), std::string("\x01\x82", 2));  // bits 16 to 19 are not kept

    // A new run reads them back.
    LoadedScript again("0123456789abcdefghi");
    again->save_path = s->save_path;
    again->loadKidokuData();
    EXPECT_EQ(again->kidoku_bits[0], 0x01);
    EXPECT_EQ(again->kidoku_bits[1], 0x82);
    EXPECT_EQ(again->kidoku_bits[2], 0x00);

    // Running kidokuskip again keeps the bitmap and what was marked since.
    unsigned char* bits = again->kidoku_bits;
    again->markAsKidoku(again.at(3));
    again->reset();
    EXPECT_FALSE(again->kidokuskip);
    EXPECT_EQ(again->kidoku_bits, bits);
    again->loadKidokuData();
    EXPECT_EQ(again->kidoku_bits, bits);
    EXPECT_EQ(again->kidoku_bits[0], 0x09);

    // The sub-folder, when set, holds the file.
    again->setSavedir("sub");
    again->saveKidokuData();
    EXPECT_EQ(readFile(s.dir.at("sub/kidoku.dat")), std::string("\x09\x82", 2));
}

TEST(Kidoku, UnwritableFileIsReportedAndTheGameGoesOn)
{
    LoadedScript s("x");
    s->save_path = s.dir.at("missing/");
    s->loadKidokuData();
    Outcome o = run([&] { s->saveKidokuData(); });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(o.err, "can't write kidoku.dat\n");
}

TEST(Logs, NamesAreNormalised)
{
    LoadedScript s("x");
    ScriptHandler::LogInfo& log = s->label_log;
    log.add("*Start");
    log.add("START");
    log.add("start");
    EXPECT_EQ(log.order.size(), 1u);
    EXPECT_EQ(std::string(*log.order[0]), "START");

    ScriptHandler::LogInfo& files = s->file_log;
    files.add("cg/Bg01.png");
    EXPECT_EQ(std::string(*files.order[0]), "CG\\BG01.PNG");
    EXPECT_TRUE(files.find("CG/bg01.PNG"));
    EXPECT_TRUE(files.find("cg\\bg01.png"));
    EXPECT_FALSE(files.find("cg/bg02.png"));

    // Bytes of a multi-byte character stay as they are.
    LoadedScript cp("x", true);
    cp->file_log.add("\x82\x61/a");
    EXPECT_EQ(std::string(*cp->file_log.order[0]), "\x82\x61\\A");
}

TEST(Logs, WrittenAndReadBackByteForByte)
{
    LoadedScript s("x");
    ScriptHandler& h = *s;
    h.label_log.add("*intro");
    h.label_log.add("end");
    h.label_log.add("Intro");
    h.label_log.write(h);
    EXPECT_EQ(readFile(s.dir.at("Zrndllog.dat")), "2\n\"" + scrambled("INTRO") + "\"\"" + scrambled("END") + "\"");

    // Every byte a name can hold survives, the double quote included.
    std::string all;
    for (int b = 1; b < 256; b++)
        if (!(b >= 'a' && b <= 'z')) all += char(b);
    // (Bytes that are no UTF-8 make the decoder warn; that is not checked here.)
    run([&] { h.file_log.add(CBString(all.data(), int(all.size()))); });
    h.file_log.add("second");
    h.file_log.write(h);
    const std::string bytes = readFile(s.dir.at("Zrndflog.dat"));
    size_t quotes = 0;
    for (char c : bytes) quotes += c == '"';
    EXPECT_EQ(quotes, 4u);

    h.label_log.clear();
    h.file_log.clear();
    h.label_log.read(h);
    run([&] { h.file_log.read(h); });
    ASSERT_EQ(h.label_log.order.size(), 2u);
    EXPECT_EQ(std::string(*h.label_log.order[0]), "INTRO");
    EXPECT_EQ(std::string(*h.label_log.order[1]), "END");
    ASSERT_EQ(h.file_log.order.size(), 2u);
    h.file_log.write(h);
    EXPECT_EQ(readFile(s.dir.at("Zrndflog.dat")), bytes);

    // An empty log.
    h.label_log.clear();
    h.label_log.write(h);
    EXPECT_EQ(readFile(s.dir.at("Zrndllog.dat")), "0\n");
    h.label_log.add("stale");
    h.label_log.read(h);
    EXPECT_TRUE(h.label_log.order.empty());
}

TEST(Logs, BrokenFilesAreReadSafely)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"5\n\"" + scrambled("A") + "\"", {"A"}},                       // fewer entries than counted
        {"2\n\"" + scrambled("A") + "\"\"" + scrambled("B"), {"A"}},    // no closing quote
        {"1\n\"" + scrambled("A") + "\"\"" + scrambled("B") + "\"", {"A"}},  // more entries than counted
        {"3", {}},                                                        // no line feed
        {"", {}},
        {"x\n\"" + scrambled("A") + "\"", {}},                           // no count
        {"99999999999999999999\n\"" + scrambled("Z") + "\"", {"Z"}},
        {"2\n\"" + scrambled("**A") + "\"\"" + scrambled("A") + "\"", {"A"}},  // no name keeps a leading "*"
    };
    for (const Case& c : cases) {
        LoadedScript s("x");
        s.dir.write("Zrndllog.dat", c.bytes);
        s->label_log.read(*s);
        std::vector<std::string> got;
        for (const CBString* n : s->label_log.order) got.push_back(std::string(*n));
        EXPECT_EQ(got, c.names) << c.bytes;
        // What was read survives a write and a read.
        s->label_log.write(*s);
        s->label_log.read(*s);
        std::vector<std::string> again;
        for (const CBString* n : s->label_log.order) again.push_back(std::string(*n));
        EXPECT_EQ(again, c.names) << c.bytes;
    }
    LoadedScript none("x");
    none->label_log.add("x");
    none->label_log.read(*none);  // no file
    EXPECT_TRUE(none->label_log.order.empty());
}

TEST(Logs, UnwritableLogEndsTheProgram)
{
    LoadedScript s("x");
    s->save_path = s.dir.at("missing/");
    s->file_log.add("a");
    Outcome o = run([&] { s->file_log.write(*s); });
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.err, "can't write Zrndflog.dat\n");
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(s.dir.at("Zrndflog.dat.tmpfile")));
}
