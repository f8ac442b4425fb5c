// Reading a resource the way the engine's callers do, for reader tests.
#ifndef VELMORA_READER_TEST_SUPPORT_H
#define VELMORA_READER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseReader.h"
#include "DirPaths.h"
#include "encoding.h"
#include "test_support.h"

// Asks for the size, reads into a buffer of exactly that size, and checks
// that nothing was written past it; location gets where it came from.
inline std::string readResource(BaseReader& r, const std::string& name, int* location = nullptr)
{
    const size_t n = r.getFileLength(name.c_str());
    std::vector<unsigned char> buf(n + 16, 0xEE);
    const size_t got = r.getFile(name.c_str(), buf.data(), n, location);
    EXPECT_LE(got, n) << name;
    for (size_t i = n; i < buf.size(); i++) EXPECT_EQ(buf[i], 0xEE) << name << ": written past the capacity at " << i;
    return std::string(reinterpret_cast<char*>(buf.data()), got);
}

// Reader tests: a temporary game folder, its search paths, both encodings,
// and the global encoding put back afterwards.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { saved_encoding_ = file_encoding; }
    void TearDown() override { file_encoding = saved_encoding_; }

    // The folders, given relative to the temp folder (":"-separated).
    void folders(const std::string& list)
    {
        testing::internal::CaptureStderr();
        paths_.add(dir_.folderList(list).c_str());
        testing::internal::GetCapturedStderr();
    }

    std::string read(BaseReader& r, const std::string& name, int* location = nullptr)
    {
        return readResource(r, name, location);
    }

    TempDir dir_;
    DirPaths paths_;
    UTF8Encoding utf8_;
    CP932Encoding cp932_;
    Encoding* saved_encoding_ = nullptr;
};

#endif
