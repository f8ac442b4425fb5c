// The loaded script and everything the interpreter keeps about it.
#ifndef VELMORA_SCRIPTHANDLER_H
#define VELMORA_SCRIPTHANDLER_H

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "CBString.h"
#include "DirPaths.h"

class BaseReader;
class Encoding;

class ScriptHandler {
public:
    // Scrambling of script files and logs: one byte for modes 1 and 3, five
    // bytes used in turn for mode 2. Every reader and writer uses these.
    static const unsigned char scramble_xor = 0x5a;
    static const unsigned char scramble_key[5];

    struct ScriptFilename {
        CBString name;
        int scramble_mode;  // 0 plain, 1 one-byte XOR, 2 five-byte XOR, 3 key table then XOR
        int is_cp932;
    };

    struct VariableData {
        int num = 0;
        ScriptHandler* owner = nullptr;
        int watch_no = -1;
        CBString str;
        bool limit_on = false;
        int limit_max = 0;
        int limit_min = 0;
    };
    struct ExtendedVariableData {
        int no;
        VariableData data;
    };
    struct ArrayVariable {
        std::vector<int> dims;
        std::vector<int> data;
    };
    struct LabelInfo {
        CBString name;
        const char* header_pos = nullptr;
        const char* body_pos = nullptr;
        int first_line = 0;
        int line_count = 0;
    };
    struct LogInfo {
        std::set<CBString> names;
        std::vector<const CBString*> order;
        CBString file_name;
        void clear() { order.clear(); names.clear(); }
    };
    struct LastVariable {
        int kind = 0;
        int no = 0;
        std::vector<int> indices;
    };

    // The current resource reader; created and replaced by the parser.
    static BaseReader* cBR;

    ScriptHandler();
    ~ScriptHandler();
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    void reset();
    int readScript(DirPaths* paths, const char* script_name);
    // Reads f from its position to its end into *out, never past out_end.
    int readScriptSub(FILE* f, char** out, char* out_end, int scramble_mode, bool strip_bom);

    FILE* fileopen(const CBString& name, const char* mode, bool save = false, bool use_save_dir = false);
    FILE* fileopen(const CBString& root, const CBString& name, const char* mode);
    void setKeyTable(const unsigned char* table);
    void setSavedir(const CBString& name);

    int labelScript();

    // Fatal script error: prints the line and token text, exits with -1.
    [[noreturn]] void errorAndExit(const CBString& message);
    // 1-based line of pos counted from the start of the buffer.
    int getLineFromStart(const char* pos) const;

    bool utf8_script = true;
    Encoding* utf8_encoding = nullptr;
    std::vector<ScriptFilename> script_filenames;
    std::map<int, ArrayVariable> array_variables;
    LogInfo label_log;
    LogInfo file_log;
    LastVariable last_variable;
    int screen_mode = 0;
    int global_border = 200;
    CBString game_id;
    CBString save_path;
    CBString savedir_path;
    CBString script_path;
    VariableData* variable_data = nullptr;
    std::deque<ExtendedVariableData> extended_variable_data;
    std::map<CBString, int> num_aliases;
    std::map<CBString, CBString> str_aliases;
    DirPaths* search_paths = nullptr;
    int script_length = 0;
    char* script_buffer = nullptr;
    unsigned char* read_chunk = nullptr;
    CBString string_buffer;
    std::vector<LabelInfo> label_info;
    std::unordered_map<CBString, size_t> label_index;
    bool kidoku_hit = false;
    bool kidokuskip = false;
    unsigned char* kidoku_bits = nullptr;
    bool is_text = true;
    int token_flags = 0;
    bool linepage = false;
    bool textgosub = false;
    std::set<unsigned short> clickstr_chars;
    const char* current_pos = nullptr;
    const char* next_pos = nullptr;
    const char* saved_pos[2] = {nullptr, nullptr};
    unsigned char key_table[256];
    bool key_table_set = false;

private:
    void readGameId();
    void readHeader();
};

#endif
