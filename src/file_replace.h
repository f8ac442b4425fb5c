// Writing a file so that a failure never damages the old one: the bytes go
// to name + ".tmpfile", which is flushed, synced to the disk, closed and
// renamed over the old file; the folder is synced after the rename, so that
// the new file also survives a power loss.
#ifndef VELMORA_FILE_REPLACE_H
#define VELMORA_FILE_REPLACE_H

#include <cstddef>

#include "CBString.h"

// Writes length bytes of data, then, with a trailer, a quote, the trailer, a
// quote and "*" (a failure there is only warned about, naming warn_name).
// Returns 0; -1 when the temporary file cannot be created or renamed; -2
// when not all data reached the disk. With remove_failed the temporary file
// is removed on failure, else it stays beside the untouched old file.
int replaceFile(const CBString& path, const void* data, size_t length, const char* trailer = nullptr,
                const char* warn_name = nullptr, bool remove_failed = false);

// The sync that replaceFile calls; tests put a recorder in its place.
extern int (*file_sync)(int fd);

#endif
