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

// Case-insensitive: whether text starts with prefix (lower-case ASCII).
static bool startsWithFolded(const char* text, const char* prefix)
{
    for (; *prefix; text++, prefix++) {
        const char c = (*text >= 'A' && *text <= 'Z') ? char(*text + ('a' - 'A')) : *text;
        if (c != *prefix) return false;
    }
    return true;
}

static bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The bytes an address may hold: those of a URL, with "%" only before two
// hex digits. Blanks, quotes, "<>\^`{|}", control bytes and bytes above 0x7e
// are no part of a URL, so a script cannot pass them to the opener.
static bool urlBytesOnly(const char* p)
{
    static const char* const marks = "-._~:/?#[]@!$&'()*+,;=";
    for (; *p; p++) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (c == '%') {
            if (!isHexDigit(p[1]) || !isHexDigit(p[2])) return false;
            p += 2;
            continue;
        }
        if (!strchr(marks, c)) return false;
    }
    return true;
}

bool platformAddressAcceptable(const char* address)
{
    if (!address || !urlBytesOnly(address)) return false;
    // Web addresses need a host; a mail address needs a recipient. Other
    // schemes (file:, programs' own handlers) could open local things.
    for (const char* web : {"http://", "https://"}) {
        if (!startsWithFolded(address, web)) continue;
        const char c = address[strlen(web)];
        return c != '\0' && c != '/' && c != '?' && c != '#';
    }
    return startsWithFolded(address, "mailto:") && address[strlen("mailto:")] != '\0';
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
