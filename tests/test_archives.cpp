/*
 * Builds small archives in memory, writes them into a test folder and reads them back through
 * SarReader and ZsaReader, comparing names, sizes, bytes and stderr text. Item helpers prepare the
 * entries, testarc::writeArchive lays them out for one of four kinds, and a reader opened over
 * paths_ must return what went in. The folders in paths_ and the choice of file_encoding are set
 * before a reader is opened. Later tests use damaged entries, small buffers and cut archives,
 * where results must stay bounded or empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SarReader.h"
#include "ZsaReader.h"
#include "archive_writer.h"
#include "decoders.h"
#include "encoding.h"
#include "reader_test_support.h"
#include "test_support.h"

using testarc::Item;
using testarc::KeyTable;

namespace {

const int kinds[] = {archive_sar, archive_zsa, archive_zs2, archive_zs3};

// Fixture for both readers. gtest builds a new instance and runs SetUp for each test, so a test
// that points file_encoding at cp932_ is followed by one that starts from utf-8 again.
class Archives : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        file_encoding = &utf8_;
    }

    // A reader over the folder "game" holding one archive of the kind.
    std::unique_ptr<SarReader> openOne(int kind, const std::vector<Item>& items, const KeyTable* key = nullptr,
                                       uint32_t base = 0)
    {
        const std::string bytes = testarc::writeArchive(kind, items, key, base);
        // Adds the folder only while the search path is empty, so a loop calls paths_.clear()
        // before each round. The folder itself is reused, and archives of the same name are
        // written over.
        if (paths_.get_num_paths() == 0) folders("game");
        const unsigned char* table = key ? key->table : nullptr;
        if (kind == archive_sar) {
            // The name matters in loops over kinds, where this file is still in the folder when a
            // zsa round follows: an arc.sar would take over from arc.zsa, as
            // ArcSarBesideTheNumberedArchivesTakesOver shows.
            dir_.write("game/data.sar", bytes);
            auto r = std::make_unique<SarReader>(&paths_, table);
            // EXPECT and not ASSERT, because gtest's fatal macros return without a value and don't
            // compile in a function that returns a pointer. After a failed open the reader still
            // goes back to the caller.
            EXPECT_EQ(r->open("data.sar"), 0);
            return r;
        }
        // A ZsaReader with a key table looks for arc.___, one without for arc.zsa. The zsa, zs2
        // and zs3 layouts share these names, so the kind passed to open must match the one
        // written.
        dir_.write(std::string("game/arc.") + (key ? "___" : "zsa"), bytes);
        auto r = std::make_unique<ZsaReader>(&paths_, table);
        EXPECT_EQ(r->open("", kind), 0);
        return r;
    }

};

// Fills w x h x 3 bytes with a fixed pattern, so a second call with the same size gives the
// expected pixels. Byte 7 is 91 + 1 = 92, and byte 20 is 260 + 2 = 262, which wraps to 6.
std::vector<unsigned char> picture(unsigned w, unsigned h)
{
    std::vector<unsigned char> p(size_t(w) * h * 3);
    for (size_t i = 0; i < p.size(); i++) p[i] = (unsigned char)(i * 13 + i / 7);
    return p;
}

Item stored(const std::string& name, const std::string& data)
{
    Item it;
    it.name = name;
    it.data = data;
    it.decoded_length = uint32_t(data.size());
    return it;
}

// Sets no decoded_length, as the reader works out the picture's size when first asked for it. Type
// 0 leaves the decoder to the file extension. Tests compare with spbAsBMP over the same picture(w,
// h).
Item spbItem(const std::string& name, unsigned w, unsigned h, int type)
{
    Item it;
    it.name = name;
    it.type = type;
    it.data = testarc::encodeSPB(w, h, picture(w, h));
    return it;
}

Item lzssItem(const std::string& name, const std::string& plain)
{
    Item it;
    it.name = name;
    it.type = compression_lzss;
    it.data = testarc::encodeLZSS(plain);
    it.decoded_length = uint32_t(plain.size());
    return it;
}

// Gives 6169 bytes: 300 lines of 19 fixed characters plus a number that cycles through 0 to 22,
// 469 digits in all. That is above the 200-byte buffers and below the 64 KiB claim used further
// down.
std::string someText()
{
    std::string s;
    for (int i = 0; i < 300; i++) s += "line " + std::to_string(i % 23) + " of the story\n";
    return s;
}

TEST_F(Archives, EveryKindRoundTripsWithAndWithoutAKeyTable)
{
    const KeyTable key = testarc::makeKeyTable();
    const std::string text = someText();
    for (int kind : kinds) {
        for (bool keyed : {false, true}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (keyed ? " keyed" : ""));
            std::vector<Item> items = {stored("readme.txt", "stored bytes"), spbItem("pic.spb", 9, 4, 1),
                                       stored("empty.txt", ""), testarc::zbzItem("voice.zbz", text)};
            if (kind != archive_sar) {
                items.push_back(lzssItem("story.lz", text));
                items.push_back(spbItem("untyped.spb", 3, 3, 0));  // type 0 takes the extension's
            }
            // Each round gets its own folder, and paths_ is emptied first, so an archive from an
            // earlier round can't be found in place of the one under test. The readers are opened
            // here because openOne leaves no room to register zbz between construction and open.
            const std::string folder = "game" + std::to_string(kind) + (keyed ? "k" : "");
            paths_.clear();
            folders(folder);
            std::unique_ptr<SarReader> r;
            const std::string bytes = testarc::writeArchive(kind, items, keyed ? &key : nullptr);
            const unsigned char* table = keyed ? key.table : nullptr;
            if (kind == archive_sar) {
                dir_.write(folder + "/data.sar", bytes);
                r = std::make_unique<SarReader>(&paths_, table);
                r->registerCompressionType("zbz", compression_zbz);  // sar entries have no type
                ASSERT_EQ(r->open("data.sar"), 0);
            } else {
                dir_.write(folder + "/arc." + (keyed ? "___" : "zsa"), bytes);
                r = std::make_unique<ZsaReader>(&paths_, table);
                ASSERT_EQ(r->open("", kind), 0);
            }
            const int where = kind == archive_sar ? 1 : 2;
            int location = -1;
            EXPECT_EQ(read(*r, "readme.txt", &location), "stored bytes");
            EXPECT_EQ(location, where);
            EXPECT_EQ(read(*r, "pic.spb"), testarc::spbAsBMP(9, 4, picture(9, 4)));
            // A name that isn't found has length 0 too, so this can't show that empty.txt is in
            // the index; the getNumFiles check at the end of the round counts it.
            EXPECT_EQ(r->getFileLength("empty.txt"), 0u);
            // With a key table zbz data still decodes, but a warning goes to stderr. The whole
            // captured text is compared, so one full read may print the message just once.
            testing::internal::CaptureStderr();
            EXPECT_EQ(read(*r, "voice.zbz"), text);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      keyed ? "may not decode ZBZ with key_table enabled.\n" : "");
            if (kind != archive_sar) {
                EXPECT_EQ(read(*r, "story.lz"), text);
                EXPECT_EQ(read(*r, "untyped.spb"), testarc::spbAsBMP(3, 3, picture(3, 3)));
            }
            EXPECT_EQ(r->getNumFiles(), int(items.size()));
        }
    }
}

// The stored data-area offset B: items start at B, B + 1 (zs2) or B + 2 (zs3).
TEST_F(Archives, IndexEntriesCarryAbsoluteOffsetsAndLengths)
{
    const std::vector<Item> items = {stored("a.txt", "alpha"), stored("b.txt", "bravo!"), spbItem("c.spb", 2, 2, 1)};
    // Indexed by the kind constants, whose values must stay within 0 to 4. With base 100 a zs3
    // archive has a.txt at 102 and, 5 bytes on, b.txt at 107.
    const size_t first_item[] = {0, 100, 100, 101, 102};
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        paths_.clear();
        std::unique_ptr<SarReader> r = openOne(kind, items, nullptr, 100);
        const ArchiveEntry a = r->getFileByIndex(0), b = r->getFileByIndex(1);
        EXPECT_EQ(std::string(a.name), "a.txt");
        EXPECT_EQ(a.offset, first_item[kind]);
        EXPECT_EQ(a.length, 5u);
        EXPECT_EQ(a.decoded_length, 5u);
        EXPECT_EQ(b.offset, first_item[kind] + 5);
        EXPECT_EQ(read(*r, "b.txt"), "bravo!");
        ArchiveEntry c = r->getFileByIndex(2);
        EXPECT_EQ(c.compression_type, compression_spb);
        EXPECT_EQ(c.decoded_length, 0u);  // until first asked for
        // Asking for the length works out the picture's size and stores it in the index. The local
        // c is a copy taken before that, so it has to be fetched again to show the new value.
        EXPECT_EQ(r->getFileLength("C.SPB"), spbImageSize(2, 2));
        c = r->getFileByIndex(2);
        EXPECT_EQ(c.decoded_length, spbImageSize(2, 2));
    }
}

TEST_F(Archives, GetFileByIndexOutOfRange)
{
    folders("game");
    dir_.write("game/one.sar", testarc::writeArchive(archive_sar, {stored("a.txt", "a"), stored("b.txt", "b")}));
    dir_.write("game/two.sar", testarc::writeArchive(archive_sar, {stored("c.txt", "c")}));
    SarReader sar(&paths_);
    ASSERT_EQ(sar.open("one.sar"), 0);
    ASSERT_EQ(sar.open("two.sar"), 0);
    EXPECT_EQ(sar.getNumFiles(), 3);
    // The index runs through the archives in the order they were opened, less the file count of
    // each one passed: 2 becomes 0 in two.sar, after the two files of one.sar. Below, 5 ends as 5
    // - 3 = 2 and, for the zsa, 4 as 4 - 1 = 3, the numbers in the messages.
    EXPECT_EQ(std::string(sar.getFileByIndex(2).name), "c.txt");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sar.getFileByIndex(5).name.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SarReader::getFileByIndex  Index 2 is out of range\n");

    dir_.write("game/arc.zsa", testarc::writeArchive(archive_zsa, {stored("z.txt", "z")}));
    ZsaReader zsa(&paths_);
    ASSERT_EQ(zsa.open("", archive_zsa), 0);
    EXPECT_EQ(zsa.getNumFiles(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(zsa.getFileByIndex(4).name.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZsaReader::getFileByIndex  Index 3 is out of range\n");
}

TEST_F(Archives, NamesMatchIgnoringCaseAndSeparator)
{
    const std::vector<Item> items = {spbItem("bg\\a.spb", 4, 4, 1), stored("Dup.txt", "first"),
                                     stored("DUP.TXT", "second"), stored("x/y.txt", "slash in the index")};
    struct Case {
        const char* request;
        const char* want;  // null: not found
    } cases[] = {
        {"dup.txt", "first"},
        {"DUP.txt", "first"},
        {"x/y.txt", nullptr},  // requests use "\": an index name with "/" is never matched
        {"x\\y.txt", nullptr},
        {"nothing.txt", nullptr},
    };
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        paths_.clear();
        std::unique_ptr<SarReader> r = openOne(kind, items);
        EXPECT_EQ(r->getFileLength("BG/A.SPB"), spbImageSize(4, 4));
        EXPECT_EQ(read(*r, "bg\\A.spb"), testarc::spbAsBMP(4, 4, picture(4, 4)));
        for (const Case& c : cases) {
            // Comparing a std::string with a null pointer is undefined, so names that must not be
            // found take their own branch, where length 0 stands for not found.
            if (c.want) {
                EXPECT_EQ(read(*r, c.request), c.want) << c.request;
            } else {
                EXPECT_EQ(r->getFileLength(c.request), 0u) << c.request;
            }
        }
    }
}

TEST_F(Archives, CP932NamesInEitherScriptEncoding)
{
    // 表 (0x95 0x5C: its trail byte is "\") and a name ending in a lead byte.
    const std::vector<Item> items = {stored("\x95\x5c\\a.txt", "table"), stored("abc\x82", "cut"),
                                     stored("\x82\xa0.txt", "hiragana")};
    for (bool cp932 : {true, false}) {
        SCOPED_TRACE(cp932 ? "cp932 script" : "utf-8 script");
        file_encoding = cp932 ? static_cast<Encoding*>(&cp932_) : &utf8_;
        paths_.clear();
        std::unique_ptr<SarReader> r = openOne(archive_zsa, items);
        if (cp932) {
            EXPECT_EQ(std::string(r->getFileByIndex(0).name), "\x95\x5c\\a.txt");
            // Only the / separates folders here. The 0x5C before it is the second half of a
            // character and must be left alone, though it equals a backslash.
            EXPECT_EQ(read(*r, "\x95\x5c/a.txt"), "table");
            EXPECT_EQ(read(*r, "ABC\x82"), "cut");
            EXPECT_EQ(read(*r, "\x82\xa0.TXT"), "hiragana");
        } else {
            // The archive still holds cp932 bytes, and names come out in the script's encoding: 95
            // 5C becomes E8 A1 A8. Requests are then made in utf-8 as well.
            EXPECT_EQ(std::string(r->getFileByIndex(0).name), "\xe8\xa1\xa8\\a.txt");
            EXPECT_EQ(read(*r, "\xe8\xa1\xa8/a.txt"), "table");
            EXPECT_EQ(std::string(r->getFileByIndex(1).name), "abc");  // the cut-off lead byte is dropped
            EXPECT_EQ(read(*r, "\xe3\x81\x82.txt"), "hiragana");
        }
    }
}

TEST_F(Archives, LooseFilesWinAndLocationsTellWhereBytesCameFrom)
{
    folders("game");
    dir_.write("game/data.sar", testarc::writeArchive(archive_sar, {stored("both.txt", "archived"),
                                                                    stored("only.txt", "in sar")}));
    dir_.write("game/Both.TXT", "loose");
    SarReader sar(&paths_);
    ASSERT_EQ(sar.open("DATA.SAR"), 0);  // opened through the loose-file search
    // Tells where the bytes came from: 0 is a loose file, 1 a sar, 2 a numbered archive.
    int location = -1;
    EXPECT_EQ(read(sar, "both.txt", &location), "loose");
    EXPECT_EQ(location, 0);
    EXPECT_EQ(read(sar, "only.txt", &location), "in sar");
    EXPECT_EQ(location, 1);
    location = -1;
    unsigned char buf[4];
    // A miss in SarReader still sets location to 1, so only the returned size tells that nothing
    // was read. ZsaReader differs: at the end of the test a miss leaves the 42 in place.
    EXPECT_EQ(sar.getFile("missing.txt", buf, sizeof buf, &location), 0u);
    EXPECT_EQ(location, 1);
    EXPECT_EQ(sar.open("nosuch.sar"), -1);
    EXPECT_EQ(sar.getNumFiles(), 2);

    dir_.write("game/arc.zsa", testarc::writeArchive(archive_zsa, {stored("both.txt", "zsa"), stored("z.txt", "z!")}));
    std::filesystem::remove(dir_.at("game/data.sar"));
    ZsaReader zsa(&paths_);
    ASSERT_EQ(zsa.open("", archive_zsa), 0);
    EXPECT_EQ(read(zsa, "both.txt", &location), "loose");
    EXPECT_EQ(location, 0);
    EXPECT_EQ(read(zsa, "z.txt", &location), "z!");
    EXPECT_EQ(location, 2);
    location = 42;
    EXPECT_EQ(zsa.getFile("missing.txt", buf, sizeof buf, &location), 0u);
    EXPECT_EQ(location, 42);
}

TEST_F(Archives, SeveralSarArchivesAreSearchedInOrder)
{
    folders("game");
    dir_.write("game/one.sar", testarc::writeArchive(archive_sar, {stored("a.txt", "from one")}));
    dir_.write("game/two.sar", testarc::writeArchive(archive_sar, {stored("a.txt", "from two"), stored("b.txt", "b")}));
    SarReader r(&paths_);
    ASSERT_EQ(r.open("one.sar"), 0);
    ASSERT_EQ(r.open("two.sar"), 0);
    EXPECT_EQ(read(r, "a.txt"), "from one");
    EXPECT_EQ(read(r, "b.txt"), "b");
    EXPECT_EQ(r.close(), 0);
    EXPECT_EQ(r.getFileLength("a.txt"), 0u);
}

TEST_F(Archives, NumberedArchiveSearch)
{
    folders("first:second");
    auto one = [](const std::string& name) { return testarc::writeArchive(archive_zsa, {stored(name, name)}); };
    dir_.write("first/arc.zsa", one("f0.txt"));
    dir_.write("first/arc2.zsa", one("f2.txt"));  // no arc1: never reached
    dir_.write("second/arc.zsa", one("s0.txt"));
    dir_.write("second/arc1.zsa", one("s1.txt"));
    ZsaReader r(&paths_);
    ASSERT_EQ(r.open("", archive_zsa), 0);
    // The numbering is followed within each folder and ends at the first gap. The folder first
    // gives just arc.zsa, second gives arc.zsa and arc1.zsa, so there are 1 + 2 = 3 files.
    EXPECT_EQ(r.getNumFiles(), 3);
    EXPECT_EQ(read(r, "f0.txt"), "f0.txt");
    EXPECT_EQ(r.getFileLength("f2.txt"), 0u);
    EXPECT_EQ(read(r, "s1.txt"), "s1.txt");
    EXPECT_EQ(std::string(r.getArchiveName()), "zsa");
}

TEST_F(Archives, AtMostTenNumberedArchives)
{
    folders("game");
    // Writes eleven archives, arc.zsa and then arc1.zsa to arc10.zsa, with one file in each. As
    // the first has no number, the tenth and last one opened is arc9.zsa.
    for (int i = 0; i <= 10; i++) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        dir_.write(i ? "game/arc" + std::to_string(i) + ".zsa" : "game/arc.zsa",
                   testarc::writeArchive(archive_zsa, {stored(name, name)}));
    }
    ZsaReader r(&paths_);
    ASSERT_EQ(r.open("", archive_zsa), 0);
    EXPECT_EQ(r.getNumFiles(), 10);
    EXPECT_EQ(read(r, "n9.txt"), "n9.txt");
    EXPECT_EQ(r.getFileLength("n10.txt"), 0u);
}

TEST_F(Archives, ArcSarBesideTheNumberedArchivesTakesOver)
{
    folders("game");
    dir_.write("game/arc.sar", testarc::writeArchive(archive_sar, {stored("s.txt", "sar")}));
    dir_.write("game/arc.zsa", testarc::writeArchive(archive_zsa, {stored("z.txt", "zsa")}));
    ZsaReader r(&paths_);
    ASSERT_EQ(r.open("", archive_zsa), 0);
    int location = -1;
    // The sar answers through the ZsaReader, with location 1 as from a SarReader. z.txt is then
    // not found, although its archive lies in the same folder.
    EXPECT_EQ(read(r, "s.txt", &location), "sar");
    EXPECT_EQ(location, 1);
    EXPECT_EQ(r.getFileLength("z.txt"), 0u);
    EXPECT_EQ(r.getNumFiles(), 1);  // counts the numbered archives only
}

TEST_F(Archives, KeyTableArchivesAndPrefixAndFailure)
{
    const KeyTable key = testarc::makeKeyTable();
    folders("game");
    dir_.write("game/arc.zsa", testarc::writeArchive(archive_zsa, {stored("plain.txt", "p")}));
    dir_.write("game/arc.___", testarc::writeArchive(archive_zsa, {stored("keyed.txt", "k")}, &key));
    dir_.write("game/data/arc.zsa", testarc::writeArchive(archive_zs3, {stored("pre.txt", "prefixed")}));

    ZsaReader keyed(&paths_, key.table);
    ASSERT_EQ(keyed.open("", archive_zsa), 0);
    EXPECT_EQ(read(keyed, "keyed.txt"), "k");
    EXPECT_EQ(keyed.getFileLength("plain.txt"), 0u);

    ZsaReader prefixed(&paths_);
    ASSERT_EQ(prefixed.open("data/", archive_zs3), 0);
    EXPECT_EQ(read(prefixed, "pre.txt"), "prefixed");

    struct Case {
        const char* prefix;
        bool no_folders;
        const char* message;
    } cases[] = {
        {"none/", false, "can't open archive file none/arc.zsa\n"},
        {"", true, "can't open archive file \n"},
    };
    for (const Case& c : cases) {
        // Declared ahead of the reader, so it is destroyed after it and the pointer passed in
        // stays valid throughout. With no folder to search, the message ends without a file name.
        DirPaths empty;
        ZsaReader r(c.no_folders ? &empty : &paths_);
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.open(c.prefix, archive_zsa), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(r.getNumFiles(), 0);
    }
}

TEST_F(Archives, TypeZeroAndSarEntriesTakeTheExtensionsType)
{
    folders("game");
    dir_.write("game/pics.sar",
               testarc::writeArchive(archive_sar, {stored("x.jpg", "jpeg bytes"), spbItem("y.spb", 2, 3, 0)}));
    SarReader r(&paths_);
    ASSERT_EQ(r.open("pics.sar"), 0);
    EXPECT_EQ(read(r, "x.jpg"), "jpeg bytes");
    EXPECT_EQ(read(r, "y.spb"), testarc::spbAsBMP(2, 3, picture(2, 3)));
}

// An extension registered after the index was read: the entry is then sized
// as it is read, by its decoded contents.
TEST_F(Archives, ExtensionRegisteredAfterTheIndexWasRead)
{
    const std::string plain = someText();
    for (int kind : {archive_sar, archive_zsa}) {
        SCOPED_TRACE(kind);
        paths_.clear();
        Item voice = testarc::zbzItem("voice.nbz", plain, 0);
        // The index now states the packed size, so after registration the right length can't come
        // from there. Nor can it be the answer given earlier, since getFileLength is asked once
        // before the extension is registered.
        voice.decoded_length = uint32_t(voice.data.size());
        std::unique_ptr<SarReader> r = openOne(kind, {voice});
        EXPECT_EQ(r->getFileLength("voice.nbz"), voice.data.size());
        EXPECT_EQ(read(*r, "voice.nbz"), voice.data);  // stored bytes until registered
        r->registerCompressionType("NBZ", compression_zbz);
        EXPECT_EQ(r->getFileLength("voice.nbz"), plain.size());
        EXPECT_EQ(read(*r, "voice.nbz"), plain);
    }
}

TEST_F(Archives, DamagedEntriesReadAsMissingOrShort)
{
    const std::string text = someText();
    Item longer = stored("longer.txt", "0123456789");
    longer.decoded_length = 4;  // read only up to the decoded length
    Item shorter = stored("shorter.txt", "0123");
    shorter.decoded_length = 1000;  // the size is what the entry holds
    Item outside = stored("outside.txt", "abc");
    // 1 << 20 is 1048576, far past the end of this archive. An entry that starts or reaches beyond
    // the end reads as empty; overlong.txt isn't cut down to the three bytes it has.
    outside.offset_override = 1 << 20;
    Item overlong = stored("overlong.txt", "abc");
    overlong.length_override = 1 << 20;
    Item lz = lzssItem("bomb.lz", "tiny");
    lz.decoded_length = 0xfffffff0u;  // far more than its bytes could give
    Item spb = spbItem("huge.spb", 2, 2, 1);
    spb.data[0] = spb.data[1] = spb.data[2] = spb.data[3] = '\xff';
    Item zbz = testarc::zbzItem("claims.zbz", text);
    // The stated length comes first, high byte leading: 00 01 00 00 is 65536, while the text has
    // 6169 bytes. The size reported must be that of the text.
    zbz.data[0] = zbz.data[2] = zbz.data[3] = 0, zbz.data[1] = 1;  // 64 KiB, more than the stream gives
    Item zbz_huge = testarc::zbzItem("huge.zbz", text);
    zbz_huge.data[0] = zbz_huge.data[1] = zbz_huge.data[2] = zbz_huge.data[3] = '\xff';
    // The fixed seed repeats the same bytes on each run. Random bytes hardly pack, so half the
    // stream can't hold all 2000, while decoded_length still says 2000 after the cut below.
    std::mt19937 rng(5);
    std::string noise(2000, '\0');
    for (char& c : noise) c = char(rng());
    Item lz_short = lzssItem("short.lz", noise);
    lz_short.data.resize(lz_short.data.size() / 2);
    const std::vector<Item> items = {longer, shorter, outside, overlong, lz, spb, zbz, zbz_huge, lz_short};
    struct Case {
        const char* name;
        size_t size;
        std::string want;
    } cases[] = {
        {"longer.txt", 4, "0123"},  {"shorter.txt", 4, "0123"}, {"outside.txt", 0, ""}, {"overlong.txt", 0, ""},
        {"bomb.lz", 0, ""},         {"huge.spb", 0, ""},         {"claims.zbz", text.size(), text},
        {"huge.zbz", 0, ""},  // a stated 4 GB is refused before any expansion
    };
    std::unique_ptr<SarReader> r = openOne(archive_zsa, items);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        EXPECT_EQ(r->getFileLength(c.name), c.size) << c.name;
        EXPECT_EQ(read(*r, c.name), c.want) << c.name;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" *** bzip2 item states 4294967295 bytes, more than "),
              std::string::npos);
    // A stream cut short gives a prefix of what it would.
    const std::string got = read(*r, "short.lz");
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), noise.size());
    EXPECT_EQ(got, noise.substr(0, got.size()));
}

// Whatever size was asked for before, getFile writes no more than the buffer holds.
TEST_F(Archives, GetFileNeverWritesPastTheCapacity)
{
    const std::string text = someText();
    const std::vector<Item> items = {stored("s.txt", text), spbItem("p.spb", 10, 10, 1), lzssItem("l.lz", text),
                                     testarc::zbzItem("z.zbz", text)};
    std::unique_ptr<SarReader> r = openOne(archive_zsa, items);
    for (const char* name : {"s.txt", "p.spb", "l.lz", "z.zbz"}) {
        for (size_t cap : {size_t(0), size_t(1), size_t(57), size_t(200)}) {
            // The 32 bytes after the capacity are a guard: with cap 57 the buffer has 89 bytes,
            // and 57 to 88 must stay 0xEE. They also keep data() non-null when cap is 0.
            std::vector<unsigned char> buf(cap + 32, 0xEE);
            const size_t n = r->getFile(name, buf.data(), cap);
            EXPECT_LE(n, cap) << name;
            for (size_t i = cap; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xEE) << name << " cap " << cap;
        }
    }

    // Sized from one archive's entry, read from another's.
    folders("game");
    dir_.write("game/one.sar", testarc::writeArchive(archive_sar, {stored("x.dat", "")}));
    dir_.write("game/two.sar", testarc::writeArchive(archive_sar, {stored("x.dat", text)}));
    SarReader sar(&paths_);
    ASSERT_EQ(sar.open("one.sar"), 0);
    ASSERT_EQ(sar.open("two.sar"), 0);
    // x.dat is empty in one.sar and 6169 bytes long in two.sar. The test doesn't settle which
    // entry gives the length; getFile must keep to the size it was handed.
    const size_t size = sar.getFileLength("x.dat");
    std::vector<unsigned char> buf(size + 32, 0xEE);
    EXPECT_LE(sar.getFile("x.dat", buf.data(), size), size);
    for (size_t i = size; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xEE);
}

// Every cut of a valid archive opens without harm.
TEST_F(Archives, TruncatedArchivesAreSafe)
{
    const std::vector<Item> items = {stored("first.txt", "one"), spbItem("pic.spb", 3, 3, 1),
                                     lzssItem("l.lz", "lzss lzss lzss"), testarc::zbzItem("z.zbz", "bzip")};
    folders("game");
    for (int kind : kinds) {
        const std::string whole = testarc::writeArchive(kind, items);
        for (size_t cut = 0; cut <= whole.size(); cut += 3) {
            dir_.write("game/cut.sar", whole.substr(0, cut));
            dir_.write("game/arc.zsa", whole.substr(0, cut));
            std::unique_ptr<SarReader> r;
            if (kind == archive_sar) {
                r = std::make_unique<SarReader>(&paths_);
                // Opening must succeed at each cut, even on an empty file; the damage shows only
                // in the entries.
                ASSERT_EQ(r->open("cut.sar"), 0);
            } else {
                r = std::make_unique<ZsaReader>(&paths_);
                ASSERT_EQ(r->open("", kind), 0);
            }
            // What is printed depends on the cut, so it is captured and dropped. Each round has to
            // end its capture, because gtest allows only one stderr capture at a time.
            testing::internal::CaptureStderr();
            for (int i = 0; i < r->getNumFiles(); i++) {
                const ArchiveEntry e = r->getFileByIndex(unsigned(i));
                const size_t n = r->getFileLength(e.name);
                // One byte more than asked for, so data() points at real memory when n is 0;
                // getFile is still told n.
                std::vector<unsigned char> buf(n + 1);
                EXPECT_LE(r->getFile(e.name, buf.data(), n), n);
            }
            testing::internal::GetCapturedStderr();
        }
    }
}

}  // namespace
