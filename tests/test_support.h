// Small helpers shared by the unit tests.
#ifndef VELMORA_TEST_SUPPORT_H
#define VELMORA_TEST_SUPPORT_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "process_exit.h"

// Thrown in place of the process exit while a test holds an ExitTrap.
struct ProcessExited {
    int status;
};

class ExitTrap {
public:
    ExitTrap() { setExitHook([](int status) { throw ProcessExited{status}; }); }
    ~ExitTrap() { setExitHook(nullptr); }
};

// A temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/velmora-unit-XXXXXX";
        path_ = mkdtemp(templ) ? templ : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Path of rel inside the folder, with a trailing "/" for folders.
    std::string at(const std::string& rel) const { return path_ + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const
    {
        const std::filesystem::path p = at(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::string path_;
};

#endif
