// A script handler loaded from a small script written by the test, and
// helpers to capture what it prints and how it ends.
#ifndef VELMORA_SCRIPT_FIXTURE_H
#define VELMORA_SCRIPT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BaseReader.h"
#include "ScriptHandler.h"
#include "encoding.h"
#include "test_support.h"

struct LoadedScript {
    TempDir dir;
    DirPaths paths;
    std::unique_ptr<ScriptHandler> h = std::make_unique<ScriptHandler>();
    Encoding* encoding = nullptr;  // the global encoding this load made

    // The loader adds a line feed after the text.
    explicit LoadedScript(const std::string& text, bool cp932 = false)
    {
        if (cp932) {
            dir.write("0.txt", "");
            dir.write("0.t", text);
        } else {
            dir.write("0.u", text);
        }
        testing::internal::CaptureStderr();
        paths.add(dir.path());
        testing::internal::GetCapturedStderr();
        file_encoding = nullptr;
        const int r = h->readScript(&paths, nullptr);
        encoding = file_encoding;
        EXPECT_EQ(r, 0);
        h->save_path = dir.path() + "/";
    }
    ~LoadedScript()
    {
        file_encoding = encoding;  // the handler tells its own encodings apart by it
        h.reset();
        file_encoding = nullptr;
        delete encoding;
    }
    ScriptHandler& operator*() { return *h; }
    ScriptHandler* operator->() { return h.get(); }
    const char* at(int offset) const { return h->script_buffer + offset; }
    int offset(const char* p) const { return int(p - h->script_buffer); }
    // Offset of the first occurrence of needle in the script.
    int find(const std::string& needle) const
    {
        const std::string s(h->script_buffer, size_t(h->script_length));
        const size_t at = s.find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        return int(at);
    }
};

// A parser or engine that opened a script leaves the archive reader and the
// script's encoding in globals; this frees all three in the order they
// depend on each other.
template <typename Owner>
void releaseEngine(std::unique_ptr<Owner>& owner, Encoding* encoding)
{
    delete ScriptHandler::cBR;
    ScriptHandler::cBR = nullptr;
    file_encoding = encoding;  // the handler tells its own encodings apart by it
    owner.reset();
    file_encoding = nullptr;
    delete encoding;
}

// How a call ended: normally, or through the process exit with a status,
// and what it printed on standard error and standard output.
struct Outcome {
    bool exited = false;
    int status = 0;
    std::string err, out;
};

template <typename F>
Outcome run(F f)
{
    Outcome o;
    ExitTrap trap;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const ProcessExited& e) {
        o.exited = true;
        o.status = e.status;
    }
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

#endif
