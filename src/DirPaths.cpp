/*
 * Splits colon-separated folder lists into an ordered search list, skipping empty pieces and
 * repeats and adding a missing final slash. The getters give the entries back one by one or joined
 * with colons, a form that add accepts again.
 */
#include "DirPaths.h"

#include <algorithm>
#include <cstdio>

void DirPaths::add(const CBString& list)
{
    if (list.empty()) return;
    fprintf(stderr, "Adding: %s\n", list.c_str());
    int start = 0;
    while (start <= list.length()) {
        int end = list.find(':', start);
        if (end < 0) end = list.length();
        if (end > start) {
            CBString piece = list.midstr(start, end - start);
            if (!piece.endsWith("/")) piece += '/';
            if (std::find(paths.begin(), paths.end(), piece) == paths.end()) paths.push_back(piece);
        }
        // Steps over the colon; after the last piece start is length + 1, which ends the loop.
        start = end + 1;
    }
}

CBString DirPaths::get_path(int i) const
{
    if (i < 0 || i >= get_num_paths()) return CBString();
    return paths[size_t(i)];
}

CBString DirPaths::get_all_paths() const
{
    CBString all;
    for (size_t i = 0; i < paths.size(); i++) {
        if (i) all += ':';
        all += paths[i];
    }
    return all;
}

int DirPaths::max_path_len() const
{
    int longest = 0;
    for (const CBString& p : paths) longest = std::max(longest, p.length());
    return longest;
}
