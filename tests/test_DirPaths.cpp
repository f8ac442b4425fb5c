/*
 * Checks how DirPaths splits a colon-separated list into folders, indexes and joins them, and what
 * it reports on standard error. Each construction or add is made under capture, because the
 * message is part of the expected result.
 */
#include <gtest/gtest.h>

#include "DirPaths.h"

TEST(DirPaths, AddSplitsAppendsSlashAndSkipsDuplicates)
{
    struct Case {
        const char* list;
        const char* all;
        bool prints;
    } cases[] = {
        {"a:b/:a/::c", "a/:b/:c/", true},
        {"", "", false},
        {":", "", true},
        {"./x:x", "./x/:x/", true},  // no normalisation: two entries
        {"/abs/dir/", "/abs/dir/", true},
    };
    // In the first case "a" and "a/" become the same entry and the empty item is dropped, leaving
    // three folders. A lone ":" adds nothing but is still reported, unlike an empty list.
    for (const Case& c : cases) {
        DirPaths d;
        testing::internal::CaptureStderr();
        d.add(c.list);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(d.get_all_paths()), c.all) << c.list;
        EXPECT_EQ(err, c.prints ? std::string("Adding: ") + c.list + "\n" : "") << c.list;
    }
}

TEST(DirPaths, AccessorsAndCopy)
{
    testing::internal::CaptureStderr();
    DirPaths d(CBString("one:three/"));
    EXPECT_EQ(d.get_num_paths(), 2);
    EXPECT_EQ(std::string(d.get_path(0)), "one/");
    EXPECT_EQ(std::string(d.get_path(1)), "three/");
    EXPECT_EQ(std::string(d.get_path(-1)), "");
    EXPECT_EQ(std::string(d.get_path(2)), "");
    EXPECT_EQ(d.max_path_len(), 6);

    DirPaths copy(d);
    EXPECT_EQ(std::string(copy.get_all_paths()), "one/:three/");
    DirPaths dot('.');
    EXPECT_EQ(std::string(dot.get_all_paths()), "./");
    const std::string err = testing::internal::GetCapturedStderr();
    // Copying reports too, with the already joined list, so three constructions give three lines.
    EXPECT_EQ(err, "Adding: one:three/\nAdding: one/:three/\nAdding: .\n");

    d.clear();
    EXPECT_EQ(d.get_num_paths(), 0);
    EXPECT_EQ(d.max_path_len(), 0);
    EXPECT_EQ(std::string(d.get_all_paths()), "");
}
