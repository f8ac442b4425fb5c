// Small helpers shared by the unit tests.
#ifndef VELMORA_TEST_SUPPORT_H
#define VELMORA_TEST_SUPPORT_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    // A ":"-separated list of folders given relative to this one, made absolute.
    std::string folderList(const std::string& rel_list) const
    {
        std::string full;
        for (size_t start = 0; start <= rel_list.size();) {
            size_t end = rel_list.find(':', start);
            if (end == std::string::npos) end = rel_list.size();
            if (!full.empty()) full += ':';
            full += at(rel_list.substr(start, end - start));
            start = end + 1;
        }
        return full;
    }
    void write(const std::string& rel, const std::string& bytes) const
    {
        const std::filesystem::path p = at(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::string path_;
};

// Debian fonts the tests read or copy (fonts are never committed).
const char* const sans_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const mono_file = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const gothic_file = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
