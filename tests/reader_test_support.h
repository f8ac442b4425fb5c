// Reading a resource the way the engine's callers do, for reader tests.
#ifndef VELMORA_READER_TEST_SUPPORT_H
#define VELMORA_READER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseReader.h"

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

#endif
