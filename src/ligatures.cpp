#include "ligatures.h"

#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "Fontinfo.h"
#include "font.h"

ligatures ligs;

// Walks are loops, not recursion: a script may add sequences of any length.
ligatures* ligatures::find(const char* s, const Fontinfo* fi)
{
    // The deepest end on the path wins; when the face cannot show it, the
    // next shallower end is tried, and so on.
    int limit = INT_MAX;
    for (;;) {
        ligatures* best = nullptr;
        int best_depth = 0;
        ligatures* n = this;
        for (int depth = 0; n && depth < limit; ++depth) {
            if (n->code_point) {
                best = n;
                best_depth = depth;
            }
            // The terminating NUL matches no child, so the walk stays in s.
            auto it = n->children.find(static_cast<signed char>(s[depth]));
            n = it == n->children.end() ? nullptr : it->second;
        }
        if (!best) return nullptr;
        if (!fi || fi->font()->has_char(best->code_point)) return best;
        limit = best_depth;
    }
}

void ligatures::add(const char* seq, unsigned short cp, int depth)
{
    ligatures* n = this;
    for (; *seq; ++seq, ++depth) {
        ligatures*& child = n->children[static_cast<signed char>(*seq)];
        if (!child) child = new ligatures;
        n = child;
    }
    n->code_point = cp;
    n->match_length = depth;
}

void ligatures::del(const char* seq)
{
    std::vector<std::pair<ligatures*, signed char>> path;  // parent, byte to the child
    ligatures* n = this;
    for (; *seq; ++seq) {
        const signed char b = static_cast<signed char>(*seq);
        auto it = n->children.find(b);
        if (it == n->children.end()) return;
        path.emplace_back(n, b);
        n = it->second;
    }
    n->code_point = 0;
    while (!path.empty()) {
        ligatures* parent = path.back().first;
        const signed char b = path.back().second;
        path.pop_back();
        ligatures* child = parent->children[b];
        if (child->code_point || !child->children.empty()) break;
        parent->children.erase(b);
        delete child;
    }
}

void ligatures::clear()
{
    std::vector<ligatures*> pending;
    for (auto& c : children) pending.push_back(c.second);
    children.clear();
    while (!pending.empty()) {
        ligatures* n = pending.back();
        pending.pop_back();
        for (auto& c : n->children) pending.push_back(c.second);
        n->children.clear();
        delete n;
    }
}

void AddLigature(const CBString& seq, unsigned short cp)
{
    // An empty sequence would match everywhere and consume nothing.
    if (seq.empty()) {
        fputs("Warning: empty ligature sequence ignored\n", stderr);
        return;
    }
    ligs.add(seq.c_str(), cp, 0);
}

void DeleteLigature(const CBString& seq)
{
    if (seq.empty()) return;
    ligs.del(seq.c_str());
}

void ClearLigatures()
{
    ligs.clear();
}

namespace {

struct BuiltinLigature {
    int group;
    const char* seq;
    unsigned short cp;
};

const BuiltinLigature builtin_ligatures[] = {
    {lig_quotes, "`", 0x2018},
    {lig_quotes, "``", 0x201C},
    {lig_quotes, "'", 0x2019},
    {lig_quotes, "''", 0x201D},
    {lig_punctuation, "...", 0x2026},
    {lig_punctuation, "--", 0x2013},
    {lig_punctuation, "---", 0x2014},
    {lig_punctuation, "(c)", 0x00A9},
    {lig_punctuation, "(r)", 0x00AE},
    {lig_punctuation, "(tm)", 0x2122},
    {lig_punctuation, "++", 0x2020},
    {lig_punctuation, "+++", 0x2021},
    {lig_punctuation, "**", 0x2022},
    {lig_punctuation, "%_", 0x00A0},
    {lig_punctuation, "%.", 0x2009},
    {lig_punctuation, "%-", 0x2011},
    {lig_f, "ff", 0xFB00},
    {lig_f, "fi", 0xFB01},
    {lig_f, "fl", 0xFB02},
    {lig_f, "ffi", 0xFB03},
    {lig_f, "ffl", 0xFB04},
    // Escapes: the second character shown plainly instead of acting as a
    // text control (or, for the backquote and caret, as a quote or marker).
    {lig_escapes, "#@", '@'},
    {lig_escapes, "#/", '/'},
    {lig_escapes, "#\\", '\\'},
    {lig_escapes, "#_", '_'},
    {lig_escapes, "#^", '^'},
    {lig_escapes, "#`", '`'},
    {lig_escapes, "#!", '!'},
    {lig_escapes, "##", '#'},
};

}  // namespace

void DefaultLigatures(int groups)
{
    for (const BuiltinLigature& l : builtin_ligatures)
        if (groups & l.group) ligs.add(l.seq, l.cp, 0);
}

unsigned short lookupLigature(const char* s, const Fontinfo* fi, int& len)
{
    if (!s) return 0;
    const ligatures* n = ligs.find(s, fi);
    if (!n) return 0;
    len = n->match_length;
    return n->code_point;
}
