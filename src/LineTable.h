// Where the lines of a loaded script start. Every 16th start is stored and
// the others are found from it, so that millions of short lines make a small
// table; lines are found by binary search over it.
#ifndef VELMORA_LINETABLE_H
#define VELMORA_LINETABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct LineTable {
    std::vector<uint32_t> every16;  // starts of lines 0, 16, 32, ...
    const char* text = nullptr;
    int length = 0;
    size_t count = 0;  // lines: one more than the line feeds
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    void clear() { every16.clear(), count = 0; }
    // Builds the table of text in one plain pass (the script handler's own
    // loader fills it faster as it labels the script).
    void build(const char* text, int length);
    // Offset of the start of line n (n < size()).
    int operator[](size_t n) const;
    // The 0-based line that holds offset (0 to length).
    int lineOf(int offset) const;
};

#endif
