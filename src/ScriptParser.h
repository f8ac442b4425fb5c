// The script interpreter's half of the engine object: the script handler,
// define-section settings and the parser's own commands.
#ifndef VELMORA_SCRIPTPARSER_H
#define VELMORA_SCRIPTPARSER_H

#include "CBString.h"
#include "DirPaths.h"
#include "ScriptHandler.h"

class ScriptParser {
public:
    ScriptParser();
    virtual ~ScriptParser();
    ScriptParser(const ScriptParser&) = delete;
    ScriptParser& operator=(const ScriptParser&) = delete;

    int open(const char* script_name);
    void checkBundled();
    void setZsaOffset(const char* value);

    int debug_verbosity = 0;
    bool in_app_bundle = false;
    CBString bundle_resource_dir;
    CBString bundle_parent_dir;
    CBString game_id_option;
    DirPaths archive_paths;
    int zsa_offset = 0;
    bool button_shortcut_forced = false;
    int preferred_width = 0;
    unsigned short screen_w = 0, screen_h = 0;
    unsigned char archive_key_table[256];

    ScriptHandler script_h;
};

extern int screen_ratio1, screen_ratio2;

#endif
