#include "platform.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

BundleInfo platformBundleFromExeDir(const CBString& exe_dir)
{
    BundleInfo info;
    CBString dir(exe_dir);
    while (dir.length() > 1 && dir.endsWith("/")) dir.trunc(dir.length() - 1);
    const char* tail = ".app/Contents/MacOS";
    if (!dir.endsWith(tail)) return info;
    info.found = true;
    info.bundle_path = dir.midstr(0, dir.length() - int(strlen("/Contents/MacOS")));
    info.resource_dir = info.bundle_path + "/Contents/Resources";
    const int slash = info.bundle_path.reversefind('/');
    info.parent_dir = slash > 0 ? info.bundle_path.midstr(0, slash) : slash == 0 ? CBString("/") : CBString();
    return info;
}

BundleInfo platformFindBundle()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return BundleInfo();
    exe[n] = '\0';
    CBString path(exe);
    const int slash = path.reversefind('/');
    if (slash < 0) return BundleInfo();
    return platformBundleFromExeDir(path.midstr(0, slash));
}

void platformAlert(int level, const char* header, const char* message)
{
    const char* want = getenv("VELMORA_ALERT_BOX");
    if (!want || strcmp(want, "1") != 0) return;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !strcmp(driver, "dummy") || !strcmp(driver, "offscreen")) return;
    const Uint32 flags = level == alert_stop      ? SDL_MESSAGEBOX_ERROR
                         : level == alert_caution ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, header, message, nullptr);
}

bool platformAddressAcceptable(const char* address)
{
    if (!address) return false;
    // "scheme:" with a scheme of a letter followed by letters, digits, + - .
    const char* p = address;
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
           *p == '-' || *p == '.')
        p++;
    if (*p != ':' || p[1] == '\0') return false;
    for (const unsigned char* q = (const unsigned char*)address; *q; q++)
        if (*q < 0x20 || *q == 0x7f) return false;
    return true;
}

bool platformOpenAddress(const char* address)
{
    if (!platformAddressAcceptable(address)) return false;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the address on and ends soon; reap it off the main thread.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
