// The loaded script and everything the interpreter keeps about it.
#ifndef VELMORA_SCRIPTHANDLER_H
#define VELMORA_SCRIPTHANDLER_H

#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "CBString.h"
#include "DirPaths.h"
#include "Expression.h"
#include "LineTable.h"

class BaseReader;
class Encoding;

// Hash of names for the lookup tables. Not noexcept on purpose: the standard
// library then keeps each key's hash in its node, so that a lookup compares
// hashes before bytes and never hashes a stored key again.
struct NameHash {
    size_t operator()(const CBString& s) const { return std::hash<std::string>()(s.str()); }
};

// Barewords that commands take as keywords; new aliases are compared with them.
using aliases_t = std::set<CBString>;
extern const aliases_t dodgy;

class ScriptHandler {
public:
    // Scrambling of script files and logs: one byte for modes 1 and 3, five
    // bytes used in turn for mode 2. Every reader and writer uses these.
    // The byte is the double quote itself, so that a scrambled log name can
    // only hold a double quote where the name held a NUL (which names never do).
    static const unsigned char scramble_xor = 0x22;
    static const unsigned char scramble_key[5];

    // Operand kinds left in last_variable (a bit set).
    enum {
        var_none = 0,
        var_int = 1,
        var_array = 2,
        var_str = 4,
        var_const = 8,
        var_value = 9,
        var_label = 0x20,
    };
    // Operator codes of the expression evaluator.
    enum { op_none = 0, op_plus = 2, op_minus = 3, op_mult = 4, op_div = 5, op_mod = 6 };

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
        // Prints the watch line when watched, then stores value.
        void set_num(int value)
        {
            if (watch_no >= 0) reportWatch(value);
            num = value;
        }
        void reportWatch(int value) const;
    };
    struct ExtendedVariableData {
        int no;
        VariableData data;
    };
    struct ArrayVariable {
        ScriptHandler* owner = nullptr;
        std::vector<int> dims;  // declared maximum + 1 per dimension
        std::vector<int> data;  // row-major
        ArrayVariable() = default;
        ArrayVariable(ScriptHandler* owner, const std::vector<int>& maxima);
        int* getoffs(const std::vector<int>& indices);
        int* getoffs(const int* indices, int count);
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
        std::vector<const CBString*> order;  // into names, in insertion order
        CBString file_name;
        LogInfo() = default;
        LogInfo(const LogInfo&) = delete;  // order points into names
        LogInfo& operator=(const LogInfo&) = delete;
        void clear() { order.clear(); names.clear(); }
        void add(CBString name);
        bool find(CBString name) const;
        void write(ScriptHandler& h);
        void read(ScriptHandler& h);
        // A leading "*" removed, upper case, "/" as a backslash.
        static void normalise(CBString& name);
    };
    struct LastVariable {
        int kind = 0;
        int no = 0;
        std::vector<int> indices;
    };

    // Nesting of "%", "?", "(" and "$" deeper than this is a fatal script error.
    static const int max_parse_depth = 200;
    // Longest string value: far beyond any game's text, so that a script
    // that keeps doubling a string stops with a message, not out of memory.
    static constexpr int max_string_length = 256 << 20;
    int string_limit = max_string_length;  // tests lower it
    // A fatal script error when a string would grow to length bytes beyond the limit.
    void checkStringLength(int64_t length);

    // The current resource reader; created and replaced by the parser.
    static BaseReader* cBR;

    ScriptHandler();
    ~ScriptHandler();
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    void reset();
    int readScript(DirPaths* paths, const char* script_name);
    // Reads f from its position to its end into *out, never past out_end.
    // Reads one file whole at *out (mapped: its bytes are there already) and
    // descrambles and normalises it in place; *out moves past what it stored.
    int readScriptSub(FILE* f, char** out, char* out_end, int scramble_mode, bool strip_bom, bool mapped = false);

    FILE* fileopen(const CBString& name, const char* mode, bool save = false, bool use_save_dir = false);
    FILE* fileopen(const CBString& root, const CBString& name, const char* mode);
    void setKeyTable(const unsigned char* table);
    void setSavedir(const CBString& name);

    // Labels and positions.
    int labelScript();
    LabelInfo* findLabel(CBString name);
    LabelInfo lookupLabel(const CBString& name);
    LabelInfo lookupLabelNext(const CBString& name);
    LabelInfo getLabelByAddress(const char* pos);
    int getLineByAddress(const char* pos, bool absolute);
    const char* getAddressByLine(int line);
    LabelInfo getLabelByLine(int line);
    void setCurrent(const char* pos)
    {
        current_pos = next_pos = pos;
        text_follows = false;
    }
    void pushCurrent(const char* pos);
    void popCurrent();
    int getOffset(const char* pos) const { return int(pos - script_buffer); }
    // Offsets come from saved games: one outside the script is a fatal error.
    const char* getAddress(int offset);
    bool isInScript(const char* pos) const
    {
        // Compared as addresses: pos may point into a text of its own.
        const uintptr_t p = uintptr_t(pos), start = uintptr_t(script_buffer);
        return script_buffer && pos && p >= start && p <= start + uintptr_t(script_length);
    }
    void skipLine(int n = 1);

    // Tokenizer.
    const char* readToken(bool no_kidoku);
    bool isText() const { return is_text; }
    int skipToken();
    // The position just after the next "~" separator from pos, stepping by
    // characters; a "~" in story text, a quoted string or a comment is none.
    // The end of the script when there is no such "~".
    const char* findTildeSeparator(const char* pos) const;
    bool compareString(const char* word);
    void setClickstr(const CBString& chars);
    int checkClickstr(const char* pos, bool recursive = false) const;
    void setLinepage(bool on) { linepage = on; }
    void enableTextgosub(bool on) { textgosub = on; }
    void setKidokuskip(bool on) { kidokuskip = on; }
    // readToken of a line end at next_pos, the commonest token, in line.
    void readLineEnd()
    {
        current_pos = next_pos;
        token_flags = 0;
        last_variable.kind = var_none;
        is_text = false;
        string_buffer.clear();
        if (kidokuskip) markAsKidoku(next_pos);
        string_buffer += '\n';
        next_pos = checkComma(next_pos + 1);
    }
    // Leaves the state that readToken leaves after reading a command word that
    // it read from this same position before: the word is not scanned again.
    void takeWord(const char* start, const char* after, const CBString& word, int flags)
    {
        current_pos = next_pos;
        token_flags = flags;
        last_variable.kind = var_none;
        is_text = false;
        string_buffer = word;
        if (kidokuskip) markAsKidoku(start);
        next_pos = after;
    }
    bool isKidoku() const { return kidoku_hit; }
    // The script's encoding, or UTF-8 before a script is loaded.
    static const Encoding& encoding();

    // Fatal script error: prints the line and token text, exits with -1.
    [[noreturn]] void errorAndExit(const CBString& message);
    void errorWarning(const CBString& message);
    // 1-based line of pos counted from the start of the buffer.
    int getLineFromStart(const char* pos) const;

    // Variables, arrays and aliases.
    VariableData& getVariableData(int no)
    {
        if (unsigned(no) < 4096u) return variable_data[no];
        return getExtendedVariableData(no);
    }
    VariableData& getExtendedVariableData(int no);
    // A value outside the variable's limits leaves it unchanged.
    void setNumVariable(int no, int value)
    {
        VariableData& v = getVariableData(no);
        if (v.limit_on && (value < v.limit_min || value > v.limit_max)) value = v.num;
        v.set_num(value);
    }
    void declareDim();
    void checkalias(const CBString& name) const;
    void addIntVariable(const char** p);
    void addStrVariable(const char** p);

    // Operands.
    int parseInt(const char** p);
    int parseIntExpression(const char** p);
    void readNextOp(const char** p, int* op, int* value);
    int calcArithmetic(int a, int op, int b);
    CBString parseStr(const char** p);
    int parseArray(const char** p, std::vector<int>& indices);
    int readInt();
    const char* readStr();
    const char* readLabel();
    // Past blanks and one comma (which sets bit 0 of token_flags) and the
    // blanks after it.
    const char* checkComma(const char* p)
    {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == ',') {
            token_flags |= 1;
            p++;
            while (*p == ' ' || *p == '\t') p++;
        }
        return p;
    }
    CBString stringFromInteger(int no, int width, bool zero_pad = false, bool full_width = false) const;

    // Typed arguments (Expression.cpp).
    Expression readIntExpr();
    Expression readStrExpr(bool flag = false);
    Expression readExpr();
    int readIntValue();
    CBString readStrValue();
    CBString readBareword();
    int checkPtr();
    bool hasMoreArgs() const { return (token_flags & 1) != 0; }

    // Read-text marks (ScriptHandler_kidoku.cpp).
    void markAsKidoku(const char* pos = nullptr);
    void loadKidokuData();
    void saveKidokuData();
    // Writes bytes to name in the save folder (or the sub-folder) through a
    // temporary file renamed over the old one; false when anything failed.
    bool writeSaveFile(const CBString& name, const char* bytes, size_t length, bool use_save_dir);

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
    std::deque<ExtendedVariableData> extended_variable_data;  // a deque keeps records in place
    std::unordered_map<CBString, int, NameHash> num_aliases;
    std::unordered_map<CBString, CBString, NameHash> str_aliases;
    DirPaths* search_paths = nullptr;
    int script_length = 0;
    char* script_buffer = nullptr;
    // Bytes of the mapping that holds script_buffer; 0 when it is on the heap.
    size_t script_mapping_size = 0;
    CBString string_buffer;
    std::vector<LabelInfo> label_info;
    // Labels by name: an open-addressing table of (hash << 32 | entry + 1),
    // 0 for a free slot, its size a power of two; a later duplicate replaces
    // an earlier one.
    std::vector<uint64_t> label_index;
    bool kidoku_hit = false;
    // The next token takes a text line up again after a text subroutine:
    // what reads as a word there (text after a speaker tag) is text.
    bool text_follows = false;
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

    // Where the lines start, built with the labels.
    LineTable line_starts;
    // Extended variable number to its record in extended_variable_data.
    std::unordered_map<int, size_t> extended_variable_index;

private:
    // A zeroed buffer of capacity bytes and the padding; true when the one
    // file given was mapped at its start.
    bool allocScriptBuffer(size_t capacity, FILE* only_file);
    void releaseScriptBuffer();
    // Descrambles n bytes and turns their line ends into line feeds in place,
    // then adds the file's line feed (text[n] must exist); returns the bytes kept.
    size_t normaliseText(char* text, size_t n, int scramble_mode, bool strip_bom);
    void readGameId();
    void readHeader();

    // Line feeds before pos (pos inside the script).
    int lineFeedsBefore(const char* pos) const;
    // The label at star, and any label or statement after it on its line;
    // returns the start of the next line.
    const char* labelLine(const char* star, int line);
    // Index in label_info of the label that contains pos (labels must exist).
    size_t labelIndexByAddress(const char* pos) const;
    size_t labelIndexByLine(int line) const;
    // Entry of name in label_info, or -1.
    long findLabelEntry(const CBString& name) const;
    // A script position that stands for pos in line numbers: pos itself, or
    // the position saved by pushCurrent while pos is in a text of its own.
    const char* linePosition(const char* pos) const;

    // Story text of both forms into string_buffer; finishText takes the line end.
    void readOldText(const char** p);
    const char* readOtherToken(const char* buf, bool no_kidoku);
    // One character of a marked text into out: "~~", a tag group, or a
    // character re-encoded (a decoded 0 is dropped).
    void appendTextCharacter(const char** p, CBString& out, const Encoding& enc, bool plain_ascii);
    void readModernText(const char** p);
    const char* finishText(const char* buf, bool no_kidoku);
    // Translates the tags of one ~...~ group (after its first ~) into out.
    void translateTags(const char** p, CBString& out);
    // Appends one string operand at *p to out (parseStr without the copy).
    void appendStr(const char** p, CBString& out);
    // Appends the text of a marked string (after its marker) up to the
    // closing marker, translating tags; stops at a line feed or NUL.
    void appendMarkedText(const char** p, CBString& out);
    // Reads a "?" reference, pushing its indices on index_stack.
    int readArrayRef(const char** p);
    void appendNumber(CBString& out, int value);

    friend struct ParseDepth;
    friend class IndexStackMark;
    int parse_depth = 0;
    // Indices of the "?" references being read, innermost last.
    std::vector<int> index_stack;
    // Alias names are built here so that looking one up allocates nothing.
    CBString name_scratch;
};

#endif
