// The ligature table: byte sequences of story text drawn as one character
// (typographic quotes, dashes, f-ligatures, and escapes of text controls).
#ifndef VELMORA_LIGATURES_H
#define VELMORA_LIGATURES_H

#include <map>

#include "CBString.h"

class Fontinfo;

// One node of the byte trie; the path from the root spells the sequence.
struct ligatures {
    unsigned short code_point = 0;  // 0: no ligature ends here
    int match_length = 0;           // bytes of the sequence ending here
    std::map<signed char, ligatures*> children;

    ligatures() = default;
    ~ligatures() { clear(); }
    ligatures(const ligatures&) = delete;
    ligatures& operator=(const ligatures&) = delete;

    // The node of the longest ligature starting at s whose character fi's
    // face can show (any, when fi is null), or null.
    ligatures* find(const char* s, const Fontinfo* fi);
    // Stores cp at the end of seq's path below this node (depth: this node's).
    void add(const char* seq, unsigned short cp, int depth);
    // Removes the ligature seq, pruning nodes left without a use.
    void del(const char* seq);
    // Destroys every child; the node's own code point stays.
    void clear();
};

extern ligatures ligs;

void AddLigature(const CBString& seq, unsigned short cp);
void DeleteLigature(const CBString& seq);
// Removes every ligature (the script handler's reset starts without any).
void ClearLigatures();

// Built-in groups, by bit: 1 quotes, 2 punctuation and symbols,
// 4 f-ligatures, 8 escapes of text controls. Existing entries stay.
enum LigatureGroup { lig_quotes = 1, lig_punctuation = 2, lig_f = 4, lig_escapes = 8 };
void DefaultLigatures(int groups);

// The decoder's ligature hook (see ligature_lookup in encoding.h).
unsigned short lookupLigature(const char* s, const Fontinfo* fi, int& len);

#endif
