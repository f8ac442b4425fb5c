/*
 * Exercises DirectReader on loose files: how a requested name finds a file on disk, and how the
 * file's bytes come back decoded. The tests lay out a small game folder, point the shared path
 * list at it, and read through a reader built on that list, asking for the length first where the
 * order matters. Name lookup also depends on the global file_encoding, which some tests switch
 * while one reader stays in use. The last test goes through ScriptParser and clears the globals it
 * leaves behind.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DirectReader.h"
#include "ScriptParser.h"
#include "archive_writer.h"
#include "decoders.h"
#include "encoding.h"
#include "reader_test_support.h"
#include "test_support.h"

namespace {

// Adds nothing to ReaderTest, which supplies the folder, the path list, the encodings and the read
// helper; it gives these tests a suite name of their own.
class DirectReaderTest : public ReaderTest {};

TEST_F(DirectReaderTest, FindsLooseFilesThroughTheFolders)
{
    dir_.write("game/BG/title.png", "title");
    dir_.write("game/a.png", "plain a");
    dir_.write("game/sub/deep/Name.TXT", "deep");
    dir_.write("game/ab", "short");
    dir_.write("game/a.b", "three");
    dir_.write("other/only.txt", "second folder");
    dir_.write("game/dup.txt", "first folder wins");
    dir_.write("other/dup.txt", "second");
    // A real folder of this name makes the "folder" request match something on disk that still
    // must not count as a file.
    std::filesystem::create_directories(dir_.at("game/folder"));
    // The list is split at the colon and searched in order, which is why dup.txt comes from game
    // and not from other.
    folders("game:other");
    struct Case {
        const char* request;
        const char* want;  // null: missing
    } cases[] = {
        {"a.png", "plain a"},
        {"bg/Title.PNG", "title"},        // case-insensitive walk
        {"BG\\title.png", "title"},       // "\" is a separator too
        {"nodir/a.png", "plain a"},       // a component that matches nothing is skipped
        {"SUB/Deep/name.txt", "deep"},
        {"only.txt", "second folder"},
        {"dup.txt", "first folder wins"},
        {"ab", nullptr},                  // shorter than three bytes
        {"a.b", "three"},
        {"missing.png", nullptr},
        {"bg/missing.png", nullptr},      // the last component must match
        {"folder", nullptr},              // a folder is not a file
    };
    DirectReader r(&paths_);
    for (const Case& c : cases) {
        // 7 is a marker. A found file sets location to 0, while a missing one must leave the
        // variable untouched, so the 7 has to survive.
        int location = 7;
        const std::string got = read(r, c.request, &location);
        if (c.want) {
            EXPECT_EQ(got, c.want) << c.request;
            EXPECT_EQ(location, 0) << c.request;
        } else {
            EXPECT_EQ(r.getFileLength(c.request), 0u) << c.request;
            EXPECT_EQ(location, 7) << c.request;
        }
    }
}

// With no folders (none given, or an empty list) the working folder is searched.
TEST_F(DirectReaderTest, NoFoldersSearchesTheWorkingFolder)
{
    dir_.write("Here.txt", "here");
    // The working folder belongs to the whole process, so the old one is kept here and restored at
    // the end. The checks in between use EXPECT, which lets the test reach that restore even when
    // one fails.
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    DirectReader own;
    DirPaths empty;
    DirectReader shared(&empty);
    EXPECT_EQ(read(own, "Here.txt"), "here");
    EXPECT_EQ(read(own, "here.TXT"), "here");
    EXPECT_EQ(read(shared, "here.txt"), "here");
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(DirectReaderTest, FilesCreatedLaterAreSeen)
{
    folders("game");
    std::filesystem::create_directories(dir_.at("game/Later"));
    // Folders last changed long ago: their listings are kept and reused.
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    // The times are set after Later has been created, because adding an entry to game changes its
    // modification time again.
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.at("game").c_str(), old_times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.at("game/Later").c_str(), old_times, 0), 0);
    DirectReader r(&paths_);
    // Asked twice on purpose: the first miss makes the reader list the folders, and the second can
    // be answered from the kept listing. The file written next must be found all the same.
    EXPECT_EQ(r.getFileLength("later/new.PNG"), 0u);
    EXPECT_EQ(r.getFileLength("later/new.PNG"), 0u);
    // Writing this file changes the modification time of Later but not of game, so the change
    // shows only in the innermost folder.
    dir_.write("game/Later/New.png", "new");
    EXPECT_EQ(read(r, "later/new.PNG"), "new");
    // And within the same clock tick as the last listing.
    dir_.write("game/Later/Newer.png", "newer");
    EXPECT_EQ(read(r, "LATER/NEWER.png"), "newer");
    // The reverse case: a name that was found before must be missing once the file is gone.
    std::filesystem::remove(dir_.at("game/Later/New.png"));
    EXPECT_EQ(r.getFileLength("later/new.PNG"), 0u);
}

TEST_F(DirectReaderTest, CP932NamesAreLookedUpInUTF8)
{
    folders("game");
    dir_.write("game/\xe3\x81\x82.png", "hiragana a");     // あ
    dir_.write("game/\xe8\xa1\xa8/x.txt", "table");         // 表, whose CP932 trail byte is "\"
    DirectReader r(&paths_);

    // The request bytes are read in the encoding that file_encoding names at the time of the call.
    // The same reader serves both halves of the test, so a change of encoding has to take effect
    // at once.
    file_encoding = &cp932_;
    EXPECT_EQ(read(r, "\x82\xa0.png"), "hiragana a");
    EXPECT_EQ(read(r, "\x95\x5c/x.txt"), "table");
    EXPECT_EQ(read(r, "\x95\x5c\\x.txt"), "table");  // the separator changes, the trail byte does not
    EXPECT_EQ(r.getFileLength("abc\x82"), 0u);       // a lead byte at the very end

    file_encoding = &utf8_;
    // These are the bytes that found the file under CP932. Taken as UTF-8 they no longer name it.
    EXPECT_EQ(r.getFileLength("\x82\xa0.png"), 0u);
    EXPECT_EQ(read(r, "\xe3\x81\x82.png"), "hiragana a");
}

TEST_F(DirectReaderTest, ConvertFromSJISToUTF8)
{
    DirectReader r;
    EXPECT_EQ(std::string(r.convertFromSJISToUTF8("")), "");
    EXPECT_EQ(std::string(r.convertFromSJISToUTF8("bg/a.png")), "bg/a.png");
    // Two characters of 2 bytes each become two of 3 bytes. The second ends in 0x5c, which must be
    // taken as a trail byte and not as a backslash.
    EXPECT_EQ(std::string(r.convertFromSJISToUTF8("\x82\xa0\x95\x5c")), "\xe3\x81\x82\xe8\xa1\xa8");
    EXPECT_EQ(std::string(r.convertFromSJISToUTF8("ab\x82")), "ab");  // cut-off lead byte
    EXPECT_TRUE(NonAsciiFilename("a\x82"));
    EXPECT_FALSE(NonAsciiFilename("plain.txt"));
}

// The type comes from the text after the last dot, compared without regard to case. A name with no
// dot is compared whole, so readme and spb match, while "x." has an empty extension and matches
// nothing.
TEST_F(DirectReaderTest, CompressionTypeByExtension)
{
    DirectReader r;
    r.registerCompressionType("nbz", compression_zbz);
    // The reader already knows spb when it is built, so this call must not change what the SPB
    // names below return.
    r.registerCompressionType("SPB", compression_none);  // too late: the first registration wins
    r.registerCompressionType("README", compression_zbz);
    struct Case {
        const char* name;
        int type;
    } cases[] = {
        {"x.spb", compression_spb}, {"x.SPB", compression_spb}, {"a.b.Spb", compression_spb},
        {"x.jpg", compression_none}, {"x.png", compression_none}, {"voice.NBZ", compression_zbz},
        {"readme", compression_zbz}, {"spb", compression_spb},   {"x.", compression_none},
    };
    for (const Case& c : cases) EXPECT_EQ(r.getRegisteredCompressionType(c.name), c.type) << c.name;
}

TEST_F(DirectReaderTest, LooseSPBIsMappedThroughTheKeyTableOtherFilesAreNot)
{
    const testarc::KeyTable key = testarc::makeKeyTable();
    std::vector<unsigned char> px(5 * 2 * 3);
    // The largest value is 29 * 7 = 203, so the bytes rise steadily without wrapping.
    for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)(i * 7);
    const std::string spb = testarc::encodeSPB(5, 2, px);
    dir_.write("game/plain.spb", spb);
    dir_.write("game/keyed.SPB", testarc::scramble(spb, &key));
    dir_.write("game/pic.png", "\x89PNG raw bytes");
    folders("game");

    DirectReader plain(&paths_);
    EXPECT_EQ(plain.getFileLength("plain.spb"), 86u);
    EXPECT_EQ(read(plain, "plain.spb"), testarc::spbAsBMP(5, 2, px));

    DirectReader keyed(&paths_, key.table);
    EXPECT_EQ(keyed.getFileLength("keyed.spb"), 86u);
    EXPECT_EQ(read(keyed, "keyed.spb"), testarc::spbAsBMP(5, 2, px));
    // The PNG was written unscrambled, so mapping it through the table would change its bytes.
    EXPECT_EQ(read(keyed, "pic.png"), "\x89PNG raw bytes");
}

TEST_F(DirectReaderTest, LooseZBZDecodesAndWarnsOncePerReadWithAKeyTable)
{
    const testarc::KeyTable key = testarc::makeKeyTable();
    const std::string plain(10000, 'v');
    dir_.write("game/voice.nbz", testarc::makeZBZ(plain));
    dir_.write("game/keyed.nbz", testarc::scramble(testarc::makeZBZ(plain), &key, 4));
    folders("game");

    DirectReader r(&paths_);
    r.registerCompressionType("NBZ", compression_zbz);
    EXPECT_EQ(read(r, "voice.nbz"), plain);

    DirectReader keyed(&paths_, key.table);
    keyed.registerCompressionType("nbz", compression_zbz);
    // The size request and the read are captured apart, which shows that the warning comes with
    // the read and not with the size request, although both are made on the same item.
    testing::internal::CaptureStderr();
    EXPECT_EQ(keyed.getFileLength("keyed.nbz"), plain.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(keyed, "keyed.nbz"), plain);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "may not decode ZBZ with key_table enabled.\n");
}

// Damaged or changed files: the size asked for first is no licence to write more.
TEST_F(DirectReaderTest, NeverWritesPastTheCapacity)
{
    folders("game");
    dir_.write("game/grows.dat", "1234");
    dir_.write("game/huge.spb", std::string("\xff\xff\xff\xff", 4) + std::string(64, '\0'));
    DirectReader r(&paths_);

    const size_t n = r.getFileLength("grows.dat");
    EXPECT_EQ(n, 4u);
    // The file grows from 4 to 10 bytes after its size was asked for. The read is given the old
    // size as its capacity and must stop there.
    dir_.write("game/grows.dat", "1234567890");
    unsigned char buf[16];
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(r.getFile("grows.dat", buf, n), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "1234");
    // The buffer was filled with 0xEE, so the byte right after the capacity shows whether a fifth
    // one was written.
    EXPECT_EQ(buf[4], 0xEE);

    // A picture header no file of this size could fill reads as missing.
    EXPECT_EQ(r.getFileLength("huge.spb"), 0u);
    EXPECT_EQ(r.getFile("huge.spb", buf, sizeof buf), 0u);
}

// A reader of loose files has no archive behind it: open and close do nothing but report 0, and
// asking for an entry by index gives an empty one instead of failing.
TEST_F(DirectReaderTest, ArchiveSideOperationsOfTheLooseReader)
{
    DirectReader r;
    EXPECT_EQ(std::string(r.getArchiveName()), "direct");
    EXPECT_EQ(r.open("anything", 2), 0);
    EXPECT_EQ(r.close(), 0);
    EXPECT_EQ(r.getNumFiles(), 0);
    const ArchiveEntry e = r.getFileByIndex(3);
    EXPECT_TRUE(e.name.empty());
    EXPECT_EQ(e.compression_type, 0);
    EXPECT_EQ(e.offset + e.length + e.decoded_length, 0u);
}

TEST_F(DirectReaderTest, ReadsArchiveIntegersThroughTheKeyTable)
{
    const testarc::KeyTable key = testarc::makeKeyTable();
    // The 7 bytes are exactly one char, one short and one long, 1 + 2 + 4, stored high byte first.
    // The length is given because the text is binary.
    dir_.write("n.bin", testarc::scramble(std::string("\x12\x34\x56\x78\x9a\xbc\xde", 7), &key));
    DirectReader r(nullptr, key.table);
    FILE* fp = fopen(dir_.at("n.bin").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(r.readChar(fp), 0x12);
    EXPECT_EQ(r.readShort(fp), 0x3456);
    EXPECT_EQ(r.readLong(fp), 0x789abcdeul);
    // There is no error value: reading at the end gives 0, the same as a stored zero.
    EXPECT_EQ(r.readLong(fp), 0ul);  // past the end
    fclose(fp);
}

TEST_F(DirectReaderTest, OpeningTheScriptInstallsTheLooseReader)
{
    dir_.write("game/0.u", "*define\ngame\n*start\nend\n");
    dir_.write("game/pic.png", "picture");
    auto parser = std::make_unique<ScriptParser>();
    testing::internal::CaptureStderr();
    parser->archive_paths.add(dir_.at("game").c_str());
    testing::internal::CaptureStdout();
    // Starting from null means that whatever file_encoding holds afterwards was set by open, which
    // is how the test knows what to delete.
    file_encoding = nullptr;
    const int result = parser->open(nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    Encoding* made = file_encoding;
    // Both captures are closed before this check, so a failing ASSERT cannot leave the output
    // redirected for later tests.
    ASSERT_EQ(result, 0);
    ASSERT_NE(ScriptHandler::cBR, nullptr);
    EXPECT_EQ(std::string(ScriptHandler::cBR->getArchiveName()), "direct");
    EXPECT_EQ(ScriptHandler::cBR->getFileLength("PIC.png"), 7u);

    // cBR is static and outlives the parser, so it is deleted and reset by hand; a stale pointer
    // would reach the next test.
    delete ScriptHandler::cBR;
    ScriptHandler::cBR = nullptr;
    // The parser is destroyed before the encoding, and the global is cleared before the delete, so
    // neither can refer to a freed object.
    parser.reset();
    file_encoding = nullptr;
    delete made;
}

}  // namespace
