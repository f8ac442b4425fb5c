// Effect definitions and the archive key table.
#include <cstdio>

#include "ScriptParser.h"

void ScriptParser::createKeyTable(const CBString& file_name)
{
    if (file_name.empty()) return;
    FILE* f = nullptr;
    for (int i = 0; !f && i < archive_paths.get_num_paths(); i++)
        f = fopen((archive_paths.get_path(i) + file_name).c_str(), "rb");
    if (!f) {
        fprintf(stderr, "createKeyTable: can't open EXE file %s\n", file_name.c_str());
        return;
    }

    // A window of the latest pairwise distinct bytes; 256 of them are a
    // permutation of all byte values, whose inverse is the table.
    unsigned char ring[256];
    int start = 0, count = 0;
    int where[256];  // ring slot of each byte value in the window, or -1
    for (int& w : where) w = -1;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (count == 255 && where[c] < 0) {
            fclose(f);
            ring[(start + count) & 0xff] = (unsigned char)c;
            delete[] archive_key_table;
            archive_key_table = new unsigned char[256];
            for (int m = 0; m < 256; m++) archive_key_table[ring[(start + m) & 0xff]] = (unsigned char)m;
            return;
        }
        if (where[c] >= 0) {
            // Drop everything up to and including the earlier c.
            const int cut = ((where[c] - start) & 0xff) + 1;
            for (int k = 0; k < cut; k++) where[ring[(start + k) & 0xff]] = -1;
            start = (start + cut) & 0xff;
            count -= cut;
        }
        const int slot = (start + count) & 0xff;
        ring[slot] = (unsigned char)c;
        where[c] = slot;
        count++;
    }
    fclose(f);
    errorAndExit("createKeyTable: can't find a key table.");
}
