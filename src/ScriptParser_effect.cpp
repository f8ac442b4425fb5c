// Effect definitions and the archive key table.
#include <cstdio>

#include "ScriptParser.h"
#include "process_exit.h"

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

int ScriptParser::readEffect(Effect& e)
{
    int count = 1;
    e.effect_type = script_h.readIntValue();
    if (script_h.hasMoreArgs()) {
        count++;
        e.duration = script_h.readIntValue();
        if (script_h.hasMoreArgs()) {
            count++;
            e.anim.tagged_name = script_h.readStrValue();
        } else {
            e.anim.remove();
        }
    } else if (e.effect_type < 0 || e.effect_type > 255) {
        fprintf(stderr, "Effect %d out of range: using 0.\n", e.effect_type);
        e.effect_type = 0;
    }
    return count;
}

ScriptParser::Effect& ScriptParser::parseEffect(bool clear_image)
{
    if (clear_image) scratch_effect.anim.remove();
    const int count = readEffect(scratch_effect);
    if (count > 1) return scratch_effect;
    const int no = scratch_effect.effect_type;
    if (no == 0 || no == 1) return scratch_effect;
    for (Effect* e : effect_defs)
        if (e->no == no) return *e;
    fprintf(stderr, "Effect No. %d is not found.\n", no);
    exitProcess(-1);
}

int ScriptParser::effectCommand(const CBString& cmd)
{
    if (cmd == "windoweffect") {
        readEffect(window_effect);
        return cmd_continue;
    }
    requireDefine("effect: not in the define section");
    Effect* e = new Effect;
    e->no = script_h.readIntValue();
    if (e->no < 2 || e->no > 255) {
        delete e;
        errorAndExit("Effect No. is out of range");
    }
    readEffect(*e);
    effect_defs.push_back(e);
    return cmd_continue;
}

int ScriptParser::effectblankCommand(const CBString&)
{
    requireDefine("effectblank: not in the define section");
    effect_blank_time = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::effectcutCommand(const CBString&)
{
    requireDefine("effectcut: not in the define section.");
    effect_cut_on = true;
    return cmd_continue;
}
