#include "file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int (*file_sync)(int fd) = fsync;

namespace {

// The folder holding path, so that the rename in it is on the disk too.
// Folders that cannot be synced (some file systems refuse) are no failure.
bool syncFolder(const CBString& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    const std::string folder = slash ? std::string(path.c_str(), size_t(slash - path.c_str() + 1)) : ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return true;
    const bool ok = file_sync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    close(fd);
    return ok;
}

}  // namespace

int replaceFile(const CBString& path, const void* data, size_t length, const char* trailer, const char* warn_name,
                bool remove_failed)
{
    const CBString tmp = path + ".tmpfile";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return -1;

    const size_t wrote = length ? fwrite(data, 1, length, f) : 0;
    if (trailer) {
        const size_t n = strlen(trailer);
        if (fputc('"', f) == EOF || fwrite(trailer, 1, n, f) != n || fputc('"', f) == EOF || fputc('*', f) == EOF)
            fprintf(stderr, "Warning: error writing to %s\n", warn_name ? warn_name : path.c_str());
    }
    // A write error may only show when the data is flushed or synced.
    const bool flushed = fflush(f) == 0;
    const bool synced = flushed && file_sync(fileno(f)) == 0;
    const bool closed = fclose(f) == 0;
    int result = 0;
    if (wrote < length || !flushed || !synced || !closed) result = -2;
    else if (rename(tmp.c_str(), path.c_str()) != 0) result = -1;
    else if (!syncFolder(path)) result = -2;
    if (result != 0 && remove_failed) remove(tmp.c_str());
    return result;
}
