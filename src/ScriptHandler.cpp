// Script handler object, loading, descrambling and the header line.
#include "ScriptHandler.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Fontinfo.h"
#include "VelmoraMessage.h"
#include "encoding.h"
#include "ligatures.h"
#include "process_exit.h"
#include "sanitizer.h"

// Sets up and clears the handler's state, opens files for it, and turns one or more script files
// into a single text in memory. readScript picks the source and its encoding, has a zeroed buffer
// made, and passes each part through readScriptSub and normaliseText, which descramble and tidy it
// in place. It then looks for a game ID, parses the header line and hands over to labelScript. The
// order matters: the file sizes decide the buffer, and script_length must be set before the header
// is parsed. A script of one file may be mapped instead of read, and a bus error handler watches
// it until the buffer is released.
BaseReader* ScriptHandler::cBR = nullptr;
const unsigned char ScriptHandler::scramble_key[5] = {0x3c, 0xa7, 0x19, 0xe2, 0x6b};

// Room after the text so that no scan, decoder included, runs past the buffer.
static const int buffer_padding = 4;

ScriptHandler::ScriptHandler()
{
    script_filenames = {
        {"0.u", 0, 0},          {"00.utf", 0, 0},      {"0.txt", 0, 1},       {"00.txt", 0, 1},
        {"zrnd_sec.dat", 2, 1}, {"zscript.___", 3, 1}, {"vscript.dat", 1, 0}, {"zscript.dat", 1, 1},
    };
    label_log.file_name = "Zrndllog.dat";
    file_log.file_name = "Zrndflog.dat";
    variable_data = new VariableData[4097];
    for (int i = 0; i < 4097; i++) variable_data[i].owner = this;
    // The identity table: until setKeyTable supplies another, a lookup gives back the same byte.
    for (int i = 0; i < 256; i++) key_table[i] = (unsigned char)i;
}

ScriptHandler::~ScriptHandler()
{
    // Must come before the variables are deleted, because reset writes through variable_data.
    reset();
    releaseScriptBuffer();
    delete[] kidoku_bits;
    // For a UTF-8 script readScript points both members at one object, so utf8_encoding is deleted
    // here only when it is a second object.
    if (utf8_encoding != file_encoding) delete utf8_encoding;
    delete[] variable_data;
}

void ScriptHandler::reset()
{
    for (int i = 0; i < 4096; i++) {
        VariableData& v = variable_data[i];
        v.set_num(0);  // through the setter, so that watched variables print
        v.limit_on = false;
        v.str.clear();
    }
    extended_variable_data.clear();
    extended_variable_index.clear();
    array_variables.clear();
    label_log.clear();
    file_log.clear();
    num_aliases.clear();
    str_aliases.clear();
    clickstr_chars.clear();
    token_flags = 0;
    kidoku_hit = false;
    kidokuskip = false;
    is_text = true;
    linepage = false;
    textgosub = false;
    Fontinfo::default_encoding = 0;
    ClearLigatures();
}

// Tries the folders in a fixed order: the save sub-folder if asked for and set, then the save
// folder, then the search paths. The first two are final: if the file can't be opened there the
// result is null, with no fallback to the search paths. Among the search paths the first that
// opens wins.
FILE* ScriptHandler::fileopen(const CBString& name, const char* mode, bool save, bool use_save_dir)
{
    if (use_save_dir && !savedir_path.empty()) return fopen((savedir_path + name).c_str(), mode);
    if (save) return fopen((save_path + name).c_str(), mode);
    if (!search_paths) return nullptr;
    for (int i = 0; i < search_paths->get_num_paths(); i++) {
        FILE* f = fopen((search_paths->get_path(i) + name).c_str(), mode);
        if (f) return f;
    }
    return nullptr;
}

FILE* ScriptHandler::fileopen(const CBString& root, const CBString& name, const char* mode)
{
    return fopen((root + name).c_str(), mode);
}

void ScriptHandler::setKeyTable(const unsigned char* table)
{
    if (!table) {
        for (int i = 0; i < 256; i++) key_table[i] = (unsigned char)i;
        key_table_set = false;
        return;
    }
    memcpy(key_table, table, 256);
    key_table_set = true;
}

// The name comes from scripts and from the settings file, so it must stay
// inside the save folder.
static bool safeSubfolderName(const CBString& name)
{
    if (name.empty() || name[0] == '/') return false;
    int start = 0;
    // The bound is inclusive so that the part after the last slash is checked too, even an empty
    // one. "a/../b" is split into "a", ".." and "b" and refused at the second, while "a..b" is one
    // part and passes.
    while (start <= name.length()) {
        int end = name.find('/', start);
        if (end < 0) end = name.length();
        if (name.midstr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// A refused name leaves the previous savedir_path in force.
void ScriptHandler::setSavedir(const CBString& name)
{
    if (!safeSubfolderName(name)) {
        fprintf(stderr, "Warning: save sub-folder [%s] refused: it must be a relative name without \"..\"\n",
                name.c_str());
        return;
    }
    savedir_path = save_path + name + "/";
    mkdir(savedir_path.c_str(), 0755);
}

int ScriptHandler::getLineFromStart(const char* pos) const
{
    int line = 1;
    if (!script_buffer || !pos || pos < script_buffer || pos > script_buffer + script_length) return line;
    for (const char* p = script_buffer; p < pos; p++)
        if (*p == '\n') line++;
    return line;
}

void ScriptHandler::errorAndExit(const CBString& message)
{
    // Before the script is labelled there is no line index yet.
    const int line = line_starts.empty() ? getLineFromStart(current_pos) : getLineByAddress(current_pos, true);
    fprintf(stderr, "Script error (line %d): %s\n(String buffer: [%s])\n", line, message.c_str(),
            string_buffer.c_str());
    exitProcess(-1);
}

// A failed fstat counts as size 0, which leaves that part room for nothing but its closing line
// feed.
static long fileSize(FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return 0;
    return long(st.st_size);
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
}  // namespace

// Returns -1 if no script is found, it is too large or memory runs out; otherwise the result is
// that of labelScript. search_paths keeps the caller's pointer, so paths must stay alive as long
// as fileopen may use it.
int ScriptHandler::readScript(DirPaths* paths, const char* script_name)
{
    search_paths = paths;

    FilePtr file;
    int scramble_mode = 0;
    bool cp932 = false;
    bool single_file = false;
    for (int i = 0; !file && paths && i < paths->get_num_paths(); i++) {
        script_path = paths->get_path(i);
        // A given name is settled in the first pass of the loop, by a return or a break, so later
        // paths are not tried for it.
        if (script_name) {
            CBString name(script_name);
            CBString path;
            if (name.find('/') < 0) {
                path = script_path + name;
            } else {
                path = name;
                // The name's own folder replaces the search path: "data/x.txt" gives "data/".
                // game.id is later looked for there.
                script_path = name.midstr(0, name.reversefind('/') + 1);
                printf("got preferred script_path '%s'\n", script_path.c_str());
            }
            file.reset(fopen(path.c_str(), "rb"));
            if (!file) {
                fprintf(stderr, "Can't find script named `%s'\n", script_name);
                return -1;
            }
            // The encoding and scrambling follow from the name alone, compared in lower case; the
            // contents are not examined. An unknown name is taken as plain UTF-8.
            CBString lower(path);
            lower.tolower();
            if (lower.endsWith(".txt")) cp932 = true, scramble_mode = 0;
            else if (lower.endsWith("/zscript.dat")) cp932 = true, scramble_mode = 1;
            else if (lower.endsWith("/vscript.dat")) cp932 = false, scramble_mode = 1;
            else if (lower.endsWith("/zrnd_sec.dat")) cp932 = true, scramble_mode = 2;
            else if (lower.endsWith(".___")) cp932 = true, scramble_mode = 3;
            else cp932 = false, scramble_mode = 0;
            single_file = true;
            break;
        }
        for (const ScriptFilename& c : script_filenames) {
            file.reset(fopen((script_path + c.name).c_str(), "rb"));
            if (file) {
                scramble_mode = c.scramble_mode;
                cp932 = c.is_cp932 != 0;
                // Scrambled scripts are one file. A plain one may be split into numbered parts,
                // which are collected below.
                single_file = scramble_mode > 0;
                break;
            }
        }
    }
    if (!file) {
        VelmoraMessage(message_error, "Missing Game Data",
                       "Error (Larkspur mod): The script file '0.utf' is missing from the game directory. "
                       "Please report this to the game's publisher.",
                       nullptr);
        return -1;
    }

    if (cp932) {
        file_encoding = new CP932Encoding();
        utf8_encoding = new UTF8Encoding();
    } else {
        file_encoding = new UTF8Encoding();
        utf8_encoding = file_encoding;
    }
    utf8_script = !cp932;

    std::vector<FilePtr> parts;
    if (single_file) {
        parts.push_back(std::move(file));
    } else {
        file.reset();
        const char* ext = cp932 ? "txt" : "utf";
        // Parts are joined in numeric order, and a missing number is skipped rather than ending
        // the search.
        for (int n = 0; n < 100; n++) {
            CBString name;
            name.format("%dx%s", n, ext);
            FilePtr part(fopen((script_path + name).c_str(), "rb"));
            if (!part) {
                name.format("%d.%.1s", n, ext);
                part.reset(fopen((script_path + name).c_str(), "rb"));
            }
            if (part) parts.push_back(std::move(part));
        }
    }

    long capacity = 0;
    // One byte more than each file holds, for the line feed normaliseText appends: files of 10 and
    // 20 bytes need 11 + 21 = 32.
    for (const FilePtr& f : parts) capacity += fileSize(f.get()) + 1;
    // Keeps the text and its padding within an int, the type of script_length.
    if (capacity > 0x7fffffffL - buffer_padding) {
        fprintf(stderr, "Script error: the script is too large\n");
        return -1;
    }
    const bool mapped = allocScriptBuffer(size_t(capacity), parts.size() == 1 ? parts[0].get() : nullptr);
    if (!script_buffer) {
        fprintf(stderr, "Script error: no memory for the script\n");
        return -1;
    }
    char* out = script_buffer;
    // Each part starts where the previous one's kept text ended, so bytes dropped from one part
    // leave no gap before the next.
    for (const FilePtr& f : parts)
        readScriptSub(f.get(), &out, script_buffer + capacity, scramble_mode, !single_file && !cp932, mapped);
    // Closing the file does not undo a mapping of it, so the text stays readable.
    parts.clear();

    script_length = int(out - script_buffer);
    // What the line ends and byte order marks gave up; the padding is zero.
    memset(out, 0, size_t(script_buffer + capacity - out));
    current_pos = script_buffer;

    // game.id comes before the header, since readHeader takes an ID from the script only while
    // game_id is still empty.
    if (game_id.empty()) readGameId();
    readHeader();
    return labelScript();
}

#ifndef VELMORA_ASAN
namespace {
// The mapped script: a file cut short while the game runs turns reads of
// its lost pages into bus errors, which end the game with a message.
const char* mapped_script = nullptr;
size_t mapped_script_bytes = 0;
struct sigaction previous_bus_action;

void onBusError(int, siginfo_t* info, void*)
{
    const char* at = static_cast<const char*>(info->si_addr);
    // An address outside the mapped region is a fault of some other origin and falls through to
    // the previous handling.
    if (mapped_script && at >= mapped_script && at < mapped_script + mapped_script_bytes) {
        static const char message[] = "Script error: the script file was cut short while the game ran\n";
        // write may be called from a signal handler, unlike fprintf. The empty branch merely
        // consumes the result, as the game ends either way.
        if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
        }
        exitProcessFromSignal(-1);
    }
    // Not ours: the fault comes again under the previous handling.
    sigaction(SIGBUS, &previous_bus_action, nullptr);
}

// A null start turns the watch off but leaves the handler in place; it is installed once and later
// calls just move the range.
void watchMappedScript(const char* start, size_t bytes)
{
    static bool installed = false;
    mapped_script = start;
    mapped_script_bytes = bytes;
    if (installed || !start) return;
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    // Without this flag the handler would not be passed the siginfo_t that holds the faulting
    // address.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &previous_bus_action) == 0;
}
}  // namespace
#endif

// Returns true if the file's bytes are already in the buffer, false if they must still be read. On
// failure script_buffer stays null, which the caller has to test.
bool ScriptHandler::allocScriptBuffer(size_t capacity, FILE* only_file)
{
    releaseScriptBuffer();
#ifdef VELMORA_ASAN
    // On the heap, so that the sanitizer sees every read past the script.
    (void)only_file;
    script_buffer = new char[capacity + buffer_padding]();
    return false;
#else
    // One mapping of fresh zero pages. A script of one file maps that file
    // over its start: its pages come from the page cache, copied only where
    // loading changes a byte, instead of being read into new memory.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages. With 4096-byte pages, a file of 8192 bytes has capacity 8193 and
    // gets three pages: the file covers two, and the third stays zero for the last line feed and
    // the padding.
    const size_t bytes = (capacity + buffer_padding + page - 1) / page * page;
    auto freshPages = [&] {
        void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) return false;
        script_buffer = static_cast<char*>(region);
        script_mapping_size = bytes;
        return true;
    };
    // A capacity below 2 means an empty file, and mmap rejects a length of 0.
    if (!freshPages() || !only_file || capacity < 2) return false;
    // MAP_PRIVATE is essential: the text is descrambled and tidied in place, and those writes must
    // not reach the file on disk.
    if (mmap(script_buffer, capacity - 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fileno(only_file), 0) !=
        MAP_FAILED) {
        watchMappedScript(script_buffer, bytes);
        return true;
    }
    // A failed fixed mapping may have taken the fresh pages with it.
    releaseScriptBuffer();
    freshPages();
    return false;
#endif
}

void ScriptHandler::releaseScriptBuffer()
{
    if (!script_buffer) return;
#ifndef VELMORA_ASAN
    // The watch must end before the pages are unmapped, or a later fault at a reused address would
    // be taken for the script's.
    if (script_buffer == mapped_script) watchMappedScript(nullptr, 0);
#endif
    // A nonzero mapping size marks a buffer from mmap; one from new[] has size 0. The two must not
    // be released the same way.
    if (script_mapping_size) munmap(script_buffer, script_mapping_size);
    else delete[] script_buffer;
    script_buffer = nullptr;
    script_mapping_size = 0;
}

// Index of the first byte b in c[from, n), or n.
static size_t findByte(const unsigned char* c, size_t from, size_t n, unsigned char b)
{
    const void* q = memchr(c + from, b, n - from);
    return q ? size_t(static_cast<const unsigned char*>(q) - c) : n;
}

int ScriptHandler::readScriptSub(FILE* f, char** out, char* out_end, int scramble_mode, bool strip_bom, bool mapped)
{
    if (scramble_mode == 3 && !key_table_set)
        errorAndExit("readScriptSub: the EXE file must be specified with --key-exe option.");

    // The whole file in one step, leaving room for its line feed.
    const size_t room = size_t(out_end - *out);
    // Also keeps room - 1 below from wrapping round to a huge count.
    if (room == 0) return 0;
    size_t n = 0;
    if (mapped) {
        n = room - 1;
    } else {
        // fread may deliver less than asked, so it is repeated until the room is full or nothing
        // more comes. Bytes beyond the measured size are left unread.
        while (n < room - 1) {
            const size_t got = fread(*out + n, 1, room - 1 - n, f);
            if (got == 0) break;
            n += got;
        }
    }
    *out += normaliseText(*out, n, scramble_mode, strip_bom);
    return 0;
}

// Descrambles n bytes, then turns CR LF and lone CR into LF and appends a final LF, even after
// text that already ends in one. Returns the number of bytes stored, at most n + 1, so the caller
// must provide that one spare byte. "a", CR, CR, LF, "b" becomes "a", LF, LF, "b", LF.
size_t ScriptHandler::normaliseText(char* text, size_t n, int scramble_mode, bool strip_bom)
{
    unsigned char* c = reinterpret_cast<unsigned char*>(text);
    switch (scramble_mode) {
    case 1:
        for (size_t i = 0; i < n; i++) c[i] ^= scramble_xor;
        break;
    case 2:
        // The five-byte key repeats from the start of the file: byte 5 uses key byte 0 again.
        for (size_t i = 0, k = 0; i < n; i++) {
            c[i] ^= scramble_key[k];
            if (++k == 5) k = 0;
        }
        break;
    case 3:
        // The table lookup comes before the XOR; swapping them would give other bytes.
        for (size_t i = 0; i < n; i++) c[i] = (unsigned char)(key_table[c[i]] ^ scramble_xor);
        break;
    default: break;
    }

    // In place: every byte read gives at most one byte stored, so the text
    // only moves towards its start.
    char* p = text;
    // A carriage return is held back until the next byte shows whether it belongs to a CR LF pair,
    // which must give one line feed, not two.
    bool pending_cr = false;
    int bom_state = 0;  // stored bytes of EF BB BF matched so far
    auto store = [&](char ch) {
        *p++ = ch;
        if (!strip_bom) return;
        const unsigned char b = (unsigned char)ch;
        // EF begins a new match in whatever state: of EF EF BB BF the first byte is kept and the
        // last three go. The mark is stored first and withdrawn once complete, wherever in the
        // text it stands.
        if (b == 0xef) bom_state = 1;
        else if (b == 0xbb && bom_state == 1) bom_state = 2;
        else if (b == 0xbf && bom_state == 2) p -= 3, bom_state = 0;
        else bom_state = 0;
    };
    // Runs without a carriage return (or a byte that may begin a BOM) are
    // kept whole, moved only when something before them was dropped; only
    // those bytes go through the detectors.
    size_t next_cr = findByte(c, 0, n, 0x0d);
    size_t next_ef = strip_bom ? findByte(c, 0, n, 0xef) : n;
    for (size_t i = 0; i < n;) {
        if (!pending_cr && bom_state == 0) {
            // A found position is searched again only once i has passed it, so the two searches
            // together stay linear in the text's length.
            if (next_cr < i) next_cr = findByte(c, i, n, 0x0d);
            if (next_ef < i) next_ef = findByte(c, i, n, 0xef);
            const size_t j = next_cr < next_ef ? next_cr : next_ef;
            if (j > i) {
                if (p != text + i) memmove(p, text + i, j - i);
                p += j - i;
                i = j;
                continue;
            }
        }
        const unsigned char b = c[i++];
        if (b == 0x0d) {
            // Two carriage returns in a row: the first was a line end of its own, the second now
            // waits.
            if (pending_cr) store('\n');
            pending_cr = true;
            continue;
        }
        if (pending_cr && b != 0x0a) store('\n');
        pending_cr = false;
        store(char(b));
    }
    if (pending_cr) store('\n');
    store('\n');
    return size_t(p - text);
}

void ScriptHandler::readGameId()
{
    FilePtr f(fileopen(script_path, CBString("game.id"), "rb"));
    if (!f) return;
    CBString id;
    int c = fgetc(f.get());
    // An empty game.id leaves game_id unset, so the header may still supply one.
    if (c == EOF) {
        fprintf(stderr, "Warning: couldn't read game ID from game.id\n");
        return;
    }
    while (c != EOF && c != '\n' && c != '\r' && c != 0xff) {
        id += char(c);
        c = fgetc(f.get());
    }
    game_id = id;
}

// Parses a first line such as ";mode800,value500", which sets screen_mode to 1 and global_border
// to 500. Items are separated by commas, and a script that doesn't begin with a semicolon leaves
// the settings as they were. The second line may carry the game ID.
void ScriptHandler::readHeader()
{
    const char* p = script_buffer;
    const char* end = script_buffer + script_length;
    if (script_length == 0 || *p != ';') return;
    p++;
    // Compares within the remaining text, so a word cut off by the end of the script simply
    // doesn't match.
    auto at = [&](const char* word) {
        const size_t n = strlen(word);
        return size_t(end - p) >= n && memcmp(p, word, n) == 0;
    };

    // True if the list stopped right after an item with no comma following. An unknown word, or a
    // trailing comma, makes it false, and the second line is then not searched for an ID.
    bool ended_after_item = false;
    for (;;) {
        if (at("mode")) {
            p += 4;
            char mode[4] = {0, 0, 0, 0};
            for (int i = 0; i < 3 && p < end && *p != '\n'; i++) mode[i] = *p++;
            // An unlisted or shortened number falls back to mode 0.
            screen_mode = !strcmp(mode, "800") ? 1 : !strcmp(mode, "400") ? 2 : !strcmp(mode, "320") ? 3 : 0;
        } else if (at("value")) {
            p += 5;
            int value = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                // Unsigned arithmetic and the mask keep the value from overflowing or going
                // negative: 2147483648 wraps to 0. No digits at all also give 0.
                value = int((unsigned(value) * 10u + unsigned(*p - '0')) & 0x7fffffffu);
                p++;
            }
            global_border = value;
        } else if (at("-*-")) {
            // Skips a section enclosed by two of these marks; if the second is missing, the skip
            // stops at the line's end.
            p += 3;
            while (p < end && *p != '\n' && !at("-*-")) p++;
            if (at("-*-")) p += 3;
        } else {
            ended_after_item = false;
            break;
        }
        ended_after_item = true;
        if (p >= end || *p != ',') break;
        p++;
        while (p < end && (*p == ' ' || *p == '\t')) p++;
    }

    while (p < end && *p != '\n') p++;
    if (p < end) p++;
    if (!ended_after_item || !game_id.empty() || p >= end || *p != ';') return;
    p++;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (!at("gameid ")) return;
    p += 7;
    const char* start = p;
    while (p < end && (unsigned char)*p >= 0x20 && (unsigned char)*p < 0x80) p++;
    // The ID runs up to the first control character or byte outside ASCII, so spaces within it or
    // at its end are kept.
    game_id = CBString(start, int(p - start));
}
