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

    // Fatal script error: the message, the line and (once the script is
    // open) the current label; exits with -1.
    [[noreturn]] void errorAndExit(const char* msg, const char* detail = nullptr);
    void errorAndCont(const char* msg, const char* detail = nullptr);

    // File I/O buffer: every writer runs twice, first counting (output
    // false), then storing after allocFileIOBuf.
    void writeChar(char c, bool output);
    void writeInt(int v, bool output);
    void writeStr(const CBString& s, bool output);
    char readChar();
    int readInt();
    CBString readStr();
    void allocFileIOBuf();
    int saveFileIOBuf(const CBString& name, int from = 0, const char* trailer = nullptr);
    int loadFileIOBuf(const CBString& name);
    FILE* fileopen(const CBString& name, const char* mode, bool save_folder = false, bool use_savedir = false);
    void writeVariables(int from, int to, bool output);
    void readVariables(int from, int to);
    void writeArrayVariable(bool output);
    void readArrayVariable();
    void saveGlobalData();

    // Builds archive_key_table from the first run of 256 distinct bytes of
    // the named file, looked for in the archive folders.
    void createKeyTable(const CBString& file_name);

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
    unsigned char* archive_key_table = nullptr;  // null: no key table

    bool global_file_on = false;
    ScriptHandler::LabelInfo cur_label;
    int cur_line = 0;

    unsigned char* save_copy = nullptr;
    unsigned char* io_buf = nullptr;
    size_t io_pos = 0;
    size_t io_cap = 0;
    // Bytes of io_buf that hold data: readers stop there, so a short file
    // never shows bytes left from an earlier, larger one.
    size_t io_len = 0;
    size_t save_copy_len = 0;

    ScriptHandler script_h;

private:
    void growFileIOBuf(size_t needed);
};

extern int screen_ratio1, screen_ratio2;

#endif
