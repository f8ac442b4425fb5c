// What the fuzz targets share: a scratch folder that is removed at exit, a
// process exit that throws back to the entry point (so a fatal script error
// is an outcome, not a finding), and a check that aborts with its reason.
#ifndef VELMORA_FUZZ_SUPPORT_H
#define VELMORA_FUZZ_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "process_exit.h"

namespace fuzz_support {

struct Exited {
    int status;
};

inline void throwingExit(int status) { throw Exited{status}; }

inline void check(bool ok, const char* what)
{
    if (ok) return;
    dprintf(2, "check failed: %s\n", what);  // standard error itself may be silenced
    abort();
}

// A new scratch folder (with a trailing "/"), removed when the process ends.
inline const std::string& scratchFolder(const char* prefix)
{
    static std::string folder;
    std::string templ = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(&templ[0])) abort();
    folder = templ + "/";
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

// Fatal errors throw Exited; the engine's own messages would flood the log,
// and the fuzzer and the sanitizers write through their own streams.
inline void trapExitsAndSilence()
{
    setExitHook(throwingExit);
    stdout = fopen("/dev/null", "w");
    stderr = fopen("/dev/null", "w");
}

}  // namespace fuzz_support

#endif
