// The one file writer: the new bytes are on the disk before they take the
// old file's place, and the folder is synced once they have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "file_replace.h"
#include "test_support.h"

namespace {

struct SyncSeen {
    std::string path;   // what the synced descriptor names
    std::string bytes;  // of the file at the target path, at that moment
};
std::vector<SyncSeen> seen;
std::string target;
int fail_at = -1;  // the sync that fails, counted from 0

int recordSync(int fd)
{
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    seen.push_back({n > 0 ? std::string(name, size_t(n)) : "?", fileBytes(target)});
    return int(seen.size()) - 1 == fail_at ? -1 : 0;
}

struct SyncRecorder {
    SyncRecorder() { file_sync = recordSync, seen.clear(), fail_at = -1; }
    ~SyncRecorder() { file_sync = fsync; }
};

}  // namespace

TEST(FileReplace, SyncsTheNewFileBeforeTheRenameAndTheFolderAfter)
{
    TempDir dir;
    target = dir.at("save1.dat");
    dir.write("save1.dat", "old");
    SyncRecorder recorder;
    ASSERT_EQ(replaceFile(target.c_str(), "new bytes", 9), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, target + ".tmpfile");
    EXPECT_EQ(seen[0].bytes, "old");  // the old file still stands while the new one is synced
    EXPECT_EQ(seen[1].path + "/", dir.at(""));
    EXPECT_EQ(seen[1].bytes, "new bytes");
    EXPECT_EQ(fileBytes(target), "new bytes");
}

TEST(FileReplace, FailedSyncKeepsTheOldFile)
{
    TempDir dir;
    target = dir.at("save1.dat");
    dir.write("save1.dat", "old");
    SyncRecorder recorder;
    fail_at = 0;
    EXPECT_EQ(replaceFile(target.c_str(), "new bytes", 9, nullptr, nullptr, true), -2);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_NE(access(dir.at("save1.dat.tmpfile").c_str(), F_OK), 0);
}

// A screenshot replaces the old picture through the same writer: a write
// that cannot finish leaves the old picture whole.
TEST(FileReplace, ScreenshotsGoThroughTheWriter)
{
    EngineFixture s("*define\ngame\n*start\nsavescreenshot \"shot.bmp\"\n");
    ASSERT_TRUE(s.loaded);
    target = s.dir.at("shot.bmp");
    {
        SyncRecorder recorder;
        EXPECT_EQ(s.run("start"), 0);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].path, target + ".tmpfile");
    }
    const std::string picture = fileBytes(target);
    EXPECT_EQ(picture.substr(0, 2), "BM");

    // Where the temporary file would go stands a folder: the write fails.
    std::filesystem::create_directories(s.dir.at("shot.bmp.tmpfile"));
    s.run("start");
    EXPECT_EQ(fileBytes(target), picture);
    EXPECT_NE(s.out.find("savescreenshot: cannot open " + target + " for writing\n"), std::string::npos) << s.out;
    SDL_FreeSurface(s.e->screenshot_surface);  // the engine leaves it to the process exit
    s.e->screenshot_surface = nullptr;
}
