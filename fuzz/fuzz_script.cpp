// Loads arbitrary bytes as a script, labels it, reads every token and the
// arguments after every command word, and checks the label and line lookups
// and the loader against simple walks. A fatal script error ends the process
// through exitProcess; here the exit hook throws back to the entry point, so
// such an error is an ordinary outcome, not a finding.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Expression.h"
#include "ScriptHandler.h"
#include "encoding.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::check;
using fuzz_support::Exited;

std::string folder;

// The loader's rules, byte by byte: descrambled, CR and CR LF as LF, one LF
// added, and with strip_bom every EF BB BF taken out.
std::string referenceLoad(const std::string& bytes, int scramble_mode, bool strip_bom)
{
    std::string out;
    bool cr = false;
    int bom = 0;
    auto store = [&](char c) {
        out += c;
        if (!strip_bom) return;
        const unsigned char b = (unsigned char)c;
        if (b == 0xef) bom = 1;
        else if (b == 0xbb && bom == 1) bom = 2;
        else if (b == 0xbf && bom == 2) out.resize(out.size() - 3), bom = 0;
        else bom = 0;
    };
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char b = (unsigned char)bytes[i];
        if (scramble_mode == 1) b ^= ScriptHandler::scramble_xor;
        if (scramble_mode == 2) b ^= ScriptHandler::scramble_key[i % 5];
        if (b == 0x0d) {
            if (cr) store('\n');
            cr = true;
            continue;
        }
        if (cr && b != 0x0a) store('\n');
        cr = false;
        store(char(b));
    }
    if (cr) store('\n');
    store('\n');
    return out;
}

void checkPositions(ScriptHandler& h, const uint8_t* data, size_t size)
{
    if (h.label_info.empty()) return;
    for (size_t k = 0; k + 1 < size && k < 64; k += 2) {
        const int o = int((data[k] | data[k + 1] << 8) % unsigned(h.script_length + 1));
        const char* p = h.script_buffer + o;
        size_t i = 0;
        while (i + 1 < h.label_info.size() && p >= h.label_info[i + 1].body_pos) i++;
        const ScriptHandler::LabelInfo& l = h.label_info[i];
        int rel = 0;
        if (l.header_pos < p)
            for (const char* q = l.header_pos; q < p; q++) rel += *q == '\n';
        check(h.getLabelByAddress(p).header_pos == l.header_pos, "label by address");
        check(h.getLineByAddress(p, false) == rel, "line in label");
        // The line's address, by the walk from the chosen label's "*".
        const int line = l.first_line + rel;
        size_t j = 0;
        while (j + 1 < h.label_info.size() && h.label_info[j + 1].first_line <= line) j++;
        const char* want = h.label_info[j].header_pos;
        for (int k2 = h.label_info[j].first_line; k2 < line; k2++)
            want = static_cast<const char*>(memchr(want, '\n', size_t(h.script_buffer + h.script_length - want))) + 1;
        check(h.getAddressByLine(line) == want, "address by line");
    }
    for (const ScriptHandler::LabelInfo& l : h.label_info) {
        ScriptHandler::LabelInfo* found = h.findLabel(l.name);
        check(found->name == l.name, "find label");
        h.lookupLabelNext(l.name);
    }
}

// Reads the arguments after a command word with the typed readers.
void readArguments(ScriptHandler& h, const CBString& word, unsigned mode)
{
    if (word == "dim") {
        h.declareDim();
        return;
    }
    // The run loop skips the statement of a word it does not know.
    if (word == "skip" || word.length() == 1) {
        h.skipToken();
        return;
    }
    for (int n = 0; n < 16; n++) {
        const unsigned pick = (mode >> 6) + unsigned(n);
        Expression e = (pick % 3 == 0) ? h.readExpr() : (pick % 3 == 1) ? h.readIntExpr() : h.readStrExpr();
        CBString s = e.as_string();
        const int v = e.as_int();
        e.debug_string();
        if (e.is_variable && e.type == Expression::expr_string) {
            s.trunc(32);  // bounded, so that repeated appends stay small
            e.mutate(s);
        } else if (e.is_variable && e.type == Expression::expr_integer) {
            e.mutate(v + 1);
        }
        if (!h.hasMoreArgs()) break;
    }
}

void exercise(ScriptHandler& h, unsigned mode, const uint8_t* data, size_t size)
{
    h.enableTextgosub(mode & 2);
    h.setLinepage(mode & 4);
    if (mode & 8) h.loadKidokuData();
    if (mode & 32) h.setClickstr("^\xE3\x80\x82!\x82\x42");
    h.num_aliases["one"] = 1;
    h.str_aliases["word"] = "text";

    checkPositions(h, data, size);

    const char* end = h.script_buffer + h.script_length;
    h.setCurrent(h.script_buffer);
    for (int tokens = 0; tokens < 20000 && h.next_pos < end; tokens++) {
        const char* before = h.next_pos;
        h.readToken(false);
        check(h.next_pos != before, "progress");
        const char c = h.string_buffer[0];
        if (!h.isText() && ((c >= 'a' && c <= 'z') || c == '_')) {
            const CBString word = h.string_buffer;
            readArguments(h, word, mode);
            h.label_log.add(word);
        }
        check(h.next_pos > before, "progress after the arguments");
        check(h.isInScript(h.next_pos), "inside");
    }

    // The same readers over a text of its own, allocated to its exact size.
    const size_t n = size < 200 ? size : 200;
    std::unique_ptr<char[]> text(new char[n + 1]);
    memcpy(text.get(), data, n);
    text[n] = 0;
    h.pushCurrent(text.get());
    for (int k = 0; k < 64 && *h.next_pos; k++) {
        const char* before = h.next_pos;
        readArguments(h, "", mode + unsigned(k));
        if (h.next_pos == before) h.next_pos++;
    }
    h.popCurrent();

    for (size_t k = 0; k + 4 <= size && k < 32; k += 4) {
        uint32_t offset = 0;
        memcpy(&offset, data + k, 4);
        h.markAsKidoku(h.script_buffer + offset % uint32_t(h.script_length + 1));
        h.markAsKidoku(reinterpret_cast<const char*>(data));  // outside the script: ignored
        h.setCurrent(h.script_buffer + offset % uint32_t(h.script_length + 1));
        const char* from = h.current_pos;
        const char* tilde = h.findTildeSeparator(from);
        check(tilde == end || (tilde > from && tilde < end && tilde[-1] == '~'), "tilde");
        h.skipLine(int(offset & 3));
    }
    if (mode & 16) {
        h.file_log.add(CBString(reinterpret_cast<const char*>(data), int(size < 64 ? size : 64)));
        h.label_log.write(h);
        h.file_log.write(h);
        std::vector<CBString> before;
        bool exact = true;  // names with a NUL, or a second "*", do not survive a round trip
        for (const CBString* name : h.file_log.order) {
            before.push_back(*name);
            exact = exact && name->str().find('\0') == std::string::npos && (*name)[0] != '*';
        }
        h.file_log.read(h);
        if (exact) {
            check(h.file_log.order.size() == before.size(), "log size");
            for (size_t i = 0; i < before.size(); i++) check(*h.file_log.order[i] == before[i], "log name");
        }
        if (mode & 8) h.saveKidokuData();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzz_support::scratchFolder("velmora-fuzz");
    fuzz_support::trapExitsAndSilence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const unsigned mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove(entry.path(), ec);
    int scramble_mode = 0;
    bool strip_bom = false;
    const char* name;
    switch (mode & 0xc1) {
    case 0x00: name = "0.u", strip_bom = true; break;
    case 0x01: name = "0.t"; break;
    case 0x40: name = "vscript.dat", scramble_mode = 1; break;
    default: name = "zrnd_sec.dat", scramble_mode = 2; break;
    }
    if (mode & 1 && !scramble_mode) std::ofstream(folder + "0.txt");
    std::ofstream(folder + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    DirPaths paths;
    paths.add(CBString(folder.c_str()));
    file_encoding = nullptr;
    {
        ScriptHandler h;
        h.save_path = folder.c_str();
        try {
            if (h.readScript(&paths, nullptr) == 0) {
                check(std::string(h.script_buffer, size_t(h.script_length)) ==
                          referenceLoad(bytes, scramble_mode, strip_bom),
                      "loaded text");
                check(h.script_buffer[h.script_length] == 0, "padding");
                exercise(h, mode, data, size);
            }
        } catch (const Exited&) {
        }
    }
    delete file_encoding;
    file_encoding = nullptr;
    return 0;
}
