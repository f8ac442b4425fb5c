// Ordered list of search folders, each ending in "/", without duplicates.
#ifndef VELMORA_DIRPATHS_H
#define VELMORA_DIRPATHS_H

#include <deque>

#include "CBString.h"

class DirPaths {
public:
    DirPaths() = default;
    explicit DirPaths(const CBString& list) { add(list); }
    explicit DirPaths(const char& c) { add(CBString(c)); }
    DirPaths(DirPaths& other) { add(other.get_all_paths()); }
    DirPaths& operator=(const DirPaths&) = default;

    // Appends the folders of a ":"-separated list.
    void add(const CBString& list);
    void clear() { paths.clear(); }
    CBString get_path(int i) const;
    int get_num_paths() const { return int(paths.size()); }
    CBString get_all_paths() const;
    int max_path_len() const;

private:
    std::deque<CBString> paths;
};

#endif
