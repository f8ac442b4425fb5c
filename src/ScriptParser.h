// The script interpreter's half of the engine object: the script handler,
// define-section settings, the nest stack, effects, the file I/O buffer and
// the parser's own command table.
#ifndef VELMORA_SCRIPTPARSER_H
#define VELMORA_SCRIPTPARSER_H

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "AnimationInfo.h"
#include "CBString.h"
#include "DirPaths.h"
#include "Expression.h"
#include "Fontinfo.h"
#include "ScriptHandler.h"
#include "script_chars.h"
#include "sound_decode.h"

// What a command handler returns: a set of these bits.
enum CommandResult {
    cmd_no_match = 0,
    cmd_skip_line = 1,
    cmd_continue = 2,
    cmd_suspend = 4,
    cmd_keep_token = 8,
    cmd_restart = 16,
};

class ScriptParser;
typedef int (ScriptParser::*ParserCommand)(const CBString& cmd);

// The parser's command table: command word to handler, in an open-addressing
// hash table (every token is looked up here, so it must be cheap).
class func_lut_t {
public:
    func_lut_t();
    ~func_lut_t();
    ParserCommand find(const CBString& word) const;
    // The handler and the table's own copy of the word, or null.
    ParserCommand find(const CBString& word, const CBString** stored) const;
    size_t size() const { return count; }

private:
    struct Slot {
        size_t hash = 0;
        CBString word;
        ParserCommand handler = nullptr;
    };
    static const size_t slot_count = 512;  // a power of two, well above the words
    void insert(const CBString& word, ParserCommand handler);
    Slot slots[slot_count];
    size_t count = 0;
};
extern func_lut_t func_lut;

class ScriptParser {
public:
    enum syscall {
        syscall_none = 0,
        syscall_skip = 1,
        syscall_reset = 2,
        syscall_save = 3,
        syscall_load = 4,
        syscall_lookback = 5,
        syscall_windowerase = 6,
        syscall_rmenu = 7,
        syscall_yesno = 8,
        syscall_automode = 9,
        syscall_end = 10,
    };
    enum NestKind { nest_gosub = 0, nest_for = 1, nest_textgosub = 2 };
    // Deeper than any game nests: a script that calls itself without end
    // stops with a message instead of taking all memory.
    static constexpr size_t max_nest_depth = 1000000;
    // More backlog pages than any game keeps; maxkaisoupage refuses beyond.
    static constexpr int max_backlog_pages = 100000;
    size_t nest_limit = max_nest_depth;  // tests lower it

    struct NestInfo {
        int kind;
        const char* return_pos;
        Expression loop_var;
        int to;
        int step;
        // The label and line of return_pos, found at the first next.
        ScriptHandler::LabelInfo return_label;
        int return_line = -1;
        NestInfo(ScriptHandler& h, int k, const char* pos)
            : kind(k), return_pos(pos), loop_var(h), to(0), step(0) {}
    };

    struct Effect {
        int no = 0;
        int effect_type = 10;
        int duration = 0;
        AnimationInfo anim;  // its tagged name is the mask or plug-in name
    };

    struct RMenuElt {
        CBString label;
        int system_call_no;
    };

    struct TextBuffer {
        TextBuffer* next = nullptr;
        TextBuffer* previous = nullptr;
        CBString contents;
        void dumpstate(int a, int b) const;
    };

    // One save slot's description; the date is the file's modification time.
    struct SaveFileInfo {
        bool valid = false;
        int no = 0;
        int month = 0, day = 0, wday = 0, year = 0;
        int hour = 0, minute = 0, second = 0;
    };

    // User data of the Ogg music hook.
    using MusicStruct = ::MusicStruct;

    ScriptParser();
    virtual ~ScriptParser();
    ScriptParser(const ScriptParser&) = delete;
    ScriptParser& operator=(const ScriptParser&) = delete;

    void reset();
    int open(const char* script_name);
    void checkBundled();
    void setZsaOffset(const char* value);
    int getSystemCallNo(const CBString& name);
    // Runs the statement of the current token; a word met here before runs in line.
    int parseLine()
    {
        const char* pos = script_h.current_pos;
        const DecodedStatement& d = decodedStatement(pos);
        if (d.from == pos && debug_verbosity <= 1) return runDecoded(d);
        return parseOtherLine();
    }
    int parseOtherLine();
    // Reads the next token; a line end or a word met before is taken in line
    // (forced: the run loop calls it for every token).
    __attribute__((always_inline)) void readToken()
    {
        const char* from = script_h.next_pos;
        if (*from == '\n') {
            script_h.readLineEnd();
            return;
        }
        const DecodedStatement& d = decodedStatement(from);
        if (d.from == from && !script_h.text_follows) {
            script_h.takeWord(d.start, d.after_word, *d.word, d.token_flags);
            return;
        }
        readOtherToken();
    }
    void readOtherToken();
    void setCurrentLabel(const CBString& name);
    // Makes pos the script position, with the label and line that hold it.
    void moveToPosition(const char* pos);
    void deleteNestInfo();
    // Pushes a frame, or ends the script when the stack is full.
    NestInfo& pushNestInfo(int kind, const char* return_pos);
    // Frees both backlog rings (the engine's game start replaces them).
    void freeTextPages();
    void TextBuffer_dumpstate(int) {}
    rgb_t readColour(const char* text);
    // False, with the "index ... out of range" report, when no is outside 0..last.
    bool indexInRange(const CBString& cmd, int no, int last);
    int convHexToDec(char c);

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

    // Effects.
    int readEffect(Effect& e);
    Effect& parseEffect(bool clear_image);
    // Builds archive_key_table from the first run of 256 distinct bytes of
    // the named file, looked for in the archive folders.
    void createKeyTable(const CBString& file_name);

    // Flow.
    void gosubReal(const CBString& label, const char* return_pos);
    void gosubDoTextgosub();
    void gosubDoPretextgosub();

    // Commands of the parser table.
    int addCommand(const CBString& cmd);
    int arcCommand(const CBString& cmd);
    int atoiCommand(const CBString& cmd);
    int breakCommand(const CBString& cmd);
    int clickstrCommand(const CBString& cmd);
    int clickvoiceCommand(const CBString& cmd);
    int cmpCommand(const CBString& cmd);
    int cosCommand(const CBString& cmd);
    int dateCommand(const CBString& cmd);
    int decCommand(const CBString& cmd);
    int defaultfontCommand(const CBString& cmd);
    int defaultspeedCommand(const CBString& cmd);
    int defmp3volCommand(const CBString& cmd);
    int defsevolCommand(const CBString& cmd);
    int defsubCommand(const CBString& cmd);
    int defvoicevolCommand(const CBString& cmd);
    int dimCommand(const CBString& cmd);
    int divCommand(const CBString& cmd);
    int effectblankCommand(const CBString& cmd);
    int effectcutCommand(const CBString& cmd);
    int effectCommand(const CBString& cmd);
    int filelogCommand(const CBString& cmd);
    int forCommand(const CBString& cmd);
    int getparamCommand(const CBString& cmd);
    int globalonCommand(const CBString& cmd);
    int gosubCommand(const CBString& cmd);
    int gotoCommand(const CBString& cmd);
    int humanzCommand(const CBString& cmd);
    int ifCommand(const CBString& cmd);
    int incCommand(const CBString& cmd);
    int intlimitCommand(const CBString& cmd);
    int itoaCommand(const CBString& cmd);
    int kidokumodeCommand(const CBString& cmd);
    int kidokuskipCommand(const CBString& cmd);
    int labellogCommand(const CBString& cmd);
    int lenCommand(const CBString& cmd);
    int linepageCommand(const CBString& cmd);
    int loadgosubCommand(const CBString& cmd);
    int lookbackcolorCommand(const CBString& cmd);
    int lookbackspCommand(const CBString& cmd);
    int maxkaisoupageCommand(const CBString& cmd);
    int menuselectcolorCommand(const CBString& cmd);
    int menuselectvoiceCommand(const CBString& cmd);
    int menusetwindowCommand(const CBString& cmd);
    int midCommand(const CBString& cmd);
    int mode_extCommand(const CBString& cmd);
    int mode_sayaCommand(const CBString& cmd);
    int mode_wave_demoCommand(const CBString& cmd);
    int modCommand(const CBString& cmd);
    int movCommand(const CBString& cmd);
    int mulCommand(const CBString& cmd);
    int nextCommand(const CBString& cmd);
    int numaliasCommand(const CBString& cmd);
    int pretextgosubCommand(const CBString& cmd);
    int returnCommand(const CBString& cmd);
    int rmenuCommand(const CBString& cmd);
    int roffCommand(const CBString& cmd);
    int rubyoffCommand(const CBString& cmd);
    int rubyonCommand(const CBString& cmd);
    int savedirCommand(const CBString& cmd);
    int savenameCommand(const CBString& cmd);
    int savenumberCommand(const CBString& cmd);
    int selectcolorCommand(const CBString& cmd);
    int selectvoiceCommand(const CBString& cmd);
    int shadedistanceCommand(const CBString& cmd);
    int sinCommand(const CBString& cmd);
    int skipCommand(const CBString& cmd);
    int soundpressplginCommand(const CBString& cmd);
    int straliasCommand(const CBString& cmd);
    int subCommand(const CBString& cmd);
    int tanCommand(const CBString& cmd);
    int textgosubCommand(const CBString& cmd);
    int timeCommand(const CBString& cmd);
    int transmodeCommand(const CBString& cmd);
    int underlineCommand(const CBString& cmd);
    int useescspcCommand(const CBString& cmd);
    int usewheelCommand(const CBString& cmd);
    int versionstrCommand(const CBString& cmd);
    int watch_varCommand(const CBString& cmd);
    int windowbackCommand(const CBString& cmd);
    int zenkakkoCommand(const CBString& cmd);
    int zsaCommand(const CBString& cmd);
    int zsadirCommand(const CBString& cmd);

    std::set<CBString> user_commands;
    const char* last_tilde_pos = nullptr;
    std::vector<NestInfo> nest_stack;
    std::map<CBString, int> syscall_names;
    int script_mode = 1;
    int debug_verbosity = 0;
    bool in_app_bundle = false;
    CBString bundle_resource_dir;
    CBString bundle_parent_dir;
    CBString game_id_option;
    DirPaths archive_paths;
    CBString zsa_dir;
    int zsa_offset = 0;
    bool global_file_on = false;
    bool label_log_on = false;
    bool file_log_on = false;
    bool kidoku_skip_on = false;
    bool kidoku_mode_on = false;
    int standing_z_border = 499;
    bool rmenu_on = true;
    bool windowback_on = false;
    bool usewheel_on = false;
    bool useescspc_on = false;
    bool wave_demo_on = false;
    bool saya_mode_on = false;
    bool ext_mode_on = false;
    bool button_shortcut_forced = false;
    bool zenkakko_on = false;
    int strbuf_offset = 0;
    int strbuf_resume = -1;
    ScriptHandler::LabelInfo cur_label;
    int cur_line = 0;
    int preferred_width = 0;
    unsigned short screen_w = 0, screen_h = 0;
    int screen_bpp = 0;
    CBString version_text;
    int underline_y = 0;
    CBString save_dir;
    Effect window_effect;
    Effect scratch_effect;
    std::vector<Effect*> effect_defs;
    int effect_blank_time = 10;
    bool effect_cut_on = false;
    int lookback_sprites[2] = {-1, -1};
    rgb_t lookback_rgb;
    bool for_break_pending = false;
    int trans_mode = 2;
    int save_slot_count = 9;
    CBString save_menu_text, load_menu_text, slot_text;

    unsigned char* save_copy = nullptr;
    unsigned char* io_buf = nullptr;
    size_t io_pos = 0;
    size_t io_cap = 0;
    // Bytes of io_buf that hold data: readers stop there, so a short file
    // never shows bytes left from an earlier, larger one.
    size_t io_len = 0;
    size_t save_copy_len = 0;

    CBString default_font_name;
    int text_speeds[3] = {40, 20, 10};
    TextBuffer** text_pages = nullptr;  // two rings of max_pages pages, or null
    TextBuffer* start_text_pages[2] = {nullptr, nullptr};
    TextBuffer* current_text_pages[2] = {nullptr, nullptr};
    int shown_lang = 0;
    int read_lang = -1;
    int max_pages = 17;
    int click_line_limit = 0;
    int clickstr_state = 0;
    int linepage_mode = 0;
    int chars_since_click = 0;
    MusicStruct music_struct;
    int music_volume = 100, voice_volume = 100, se_volume = 100;
    bool no_envdata = false;
    CBString click_voices[2];
    CBString select_voices[3];
    CBString menu_select_voices[7];
    Fontinfo* cur_font = nullptr;
    Fontinfo sentence_font;
    Fontinfo menu_font;
    int shade_offset[2] = {1, 1};
    std::vector<RMenuElt> rmenu_items;
    CBString textgosub_target, pretextgosub_target, loadgosub_target;

    ScriptHandler script_h;
    unsigned char* archive_key_table = nullptr;  // null: no key table

private:
    void growFileIOBuf(size_t needed);
    void requireDefine(const char* message, const char* detail = nullptr);
    // Shared by the integer commands: reads the target and stores op(target, value).
    int arithmetic(const CBString& cmd, int op);
    int trigonometry(double (*fn)(double));
    // Reads one condition of if/notif; handled by ifCommand.
    bool readCondition(bool previous);

    CBString command_word;  // a forced or user word, without the table's copy

public:
    // Statements met at script positions, decoded once: the command word as
    // the tokenizer reads it and its handler, and for the simple integer
    // forms that loops are made of ("add %1, 3", "mov %2, %1",
    // "if %2 > 100 ...") the operands too, so that a loop runs them without
    // the tokenizer and the argument readers. Only built-in words are kept,
    // and all is cleared when the script or the user commands change.
    struct DecodedStatement {
        enum Op : unsigned char {
            op_call, op_add, op_sub, op_mul, op_div, op_mod, op_mov, op_inc, op_dec, op_if, op_notif
        };
        const char* from = nullptr;  // where the token read began: the key
        const char* start = nullptr;  // the word's first byte
        const char* after_word = nullptr;
        const char* end = nullptr;  // past the operands, for the decoded forms
        ParserCommand handler = nullptr;
        const CBString* word = nullptr;  // the table's copy
        int token_flags = 0;
        Op op = op_call;
        unsigned char compare = 0;  // if: 1 ne, 2 ge, 3 le, 4 eq, 5 lt, 6 gt
        script_chars::SimpleOperand a{}, b{};
    };
    bool decoding_on = true;  // off: every statement through its handler (compared by a fuzzer)
    static const size_t decoded_size = 1024;  // a power of two
    DecodedStatement decoded[decoded_size];
    DecodedStatement& decodedStatement(const char* pos)
    {
        const uint64_t h = uint64_t(uintptr_t(pos)) * 0x9e3779b97f4a7c15ull;
        return decoded[size_t(h >> 54) & (decoded_size - 1)];
    }
    // Fills the entry for the word just looked up at pos.
    void decodeStatement(const char* pos, ParserCommand handler, const CBString* word);
    int runDecoded(const DecodedStatement& d);
    void clearDecodedStatements();
};

extern int screen_ratio1, screen_ratio2;

#endif
