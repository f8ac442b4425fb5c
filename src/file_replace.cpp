#include "file_replace.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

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
    // A write error may only show when the data is flushed; the bytes are
    // on the disk before the rename makes them the file.
    const bool flushed = fflush(f) == 0 && fsync(fileno(f)) == 0;
    const bool closed = fclose(f) == 0;
    int result = 0;
    if (wrote < length || !flushed || !closed) result = -2;
    else if (rename(tmp.c_str(), path.c_str()) != 0) result = -1;
    if (result != 0 && remove_failed) remove(tmp.c_str());
    return result;
}
