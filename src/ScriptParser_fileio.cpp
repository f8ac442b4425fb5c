// The file I/O buffer that saved data goes through, and the global variables.
#include <cstring>

#include "ScriptParser.h"
#include "file_replace.h"
#include "process_exit.h"

void ScriptParser::writeChar(char c, bool output)
{
    if (output) io_buf[io_pos] = (unsigned char)c;
    io_pos++;
}

void ScriptParser::writeInt(int v, bool output)
{
    if (output) {
        const uint32_t u = uint32_t(v);
        io_buf[io_pos] = (unsigned char)(u & 0xff);
        io_buf[io_pos + 1] = (unsigned char)((u >> 8) & 0xff);
        io_buf[io_pos + 2] = (unsigned char)((u >> 16) & 0xff);
        io_buf[io_pos + 3] = (unsigned char)((u >> 24) & 0xff);
    }
    io_pos += 4;
}

void ScriptParser::writeStr(const CBString& s, bool output)
{
    if (output) {
        memcpy(io_buf + io_pos, s.data(), size_t(s.length()));
        io_buf[io_pos + size_t(s.length())] = 0;
    }
    io_pos += size_t(s.length()) + 1;
}

char ScriptParser::readChar()
{
    if (io_pos >= io_len) return 0;
    return char(io_buf[io_pos++]);
}

int ScriptParser::readInt()
{
    if (io_len < 4 || io_pos > io_len - 4) return 0;
    const uint32_t u = uint32_t(io_buf[io_pos]) | uint32_t(io_buf[io_pos + 1]) << 8 |
                       uint32_t(io_buf[io_pos + 2]) << 16 | uint32_t(io_buf[io_pos + 3]) << 24;
    io_pos += 4;
    return int32_t(u);
}

CBString ScriptParser::readStr()
{
    // A string cut off by the end of the data ends there.
    const size_t start = io_pos;
    while (io_pos < io_len && io_buf[io_pos] != 0) io_pos++;
    CBString s((const char*)io_buf + start, int(io_pos - start));
    if (io_pos < io_len) io_pos++;
    return s;
}

void ScriptParser::growFileIOBuf(size_t needed)
{
    if (needed <= io_cap) return;
    io_cap = needed;
    delete[] io_buf;
    io_buf = new unsigned char[needed]();
    if (save_copy) {
        memcpy(io_buf, save_copy, save_copy_len);
        delete[] save_copy;
    }
    save_copy = new unsigned char[needed]();
    memcpy(save_copy, io_buf, save_copy_len);
}

void ScriptParser::allocFileIOBuf()
{
    growFileIOBuf(io_pos);
    io_len = io_pos;
    io_pos = 0;
}

FILE* ScriptParser::fileopen(const CBString& name, const char* mode, bool save_folder, bool use_savedir)
{
    if (use_savedir && !script_h.savedir_path.empty()) return fopen((script_h.savedir_path + name).c_str(), mode);
    if (save_folder) return fopen((script_h.save_path + name).c_str(), mode);
    for (int i = 0; i < archive_paths.get_num_paths(); i++) {
        FILE* f = fopen((archive_paths.get_path(i) + name).c_str(), mode);
        if (f) return f;
    }
    return nullptr;
}

int ScriptParser::saveFileIOBuf(const CBString& name, int from, const char* trailer)
{
    const bool in_savedir = !script_h.savedir_path.empty() && name != "envdata";
    const CBString path = (in_savedir ? script_h.savedir_path : script_h.save_path) + name;
    const size_t start = from > 0 ? size_t(from) : 0;
    const size_t length = io_pos > start ? io_pos - start : 0;
    return replaceFile(path, io_buf + start, length, trailer, name.c_str());
}

int ScriptParser::loadFileIOBuf(const CBString& name)
{
    FILE* f = fileopen(name, "rb", true, name != "envdata");
    if (!f) return -1;
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
    if (len < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return -2;
    }
    growFileIOBuf(size_t(len) + 1);
    io_pos = 0;
    const size_t got = fread(io_buf, 1, size_t(len), f);
    fclose(f);
    io_buf[got] = 0;
    io_len = got;
    return got == size_t(len) ? 0 : -2;
}

void ScriptParser::writeVariables(int from, int to, bool output)
{
    for (int i = from; i < to; i++) {
        const ScriptHandler::VariableData& v = script_h.getVariableData(i);
        writeInt(v.num, output);
        writeStr(v.str, output);
    }
}

void ScriptParser::readVariables(int from, int to)
{
    for (int i = from; i < to; i++) {
        ScriptHandler::VariableData& v = script_h.getVariableData(i);
        const int value = readInt();
        if (v.watch_no >= 0)
            fprintf(stderr, "WATCH (line %d): %%%d: %d -> %d\n", script_h.getLineByAddress(script_h.current_pos, true),
                    v.watch_no, v.num, value);
        v.num = value;
        v.str = readStr();
    }
}

void ScriptParser::writeArrayVariable(bool output)
{
    for (const auto& a : script_h.array_variables)
        for (int value : a.second.data) writeInt(value, output);
}

void ScriptParser::readArrayVariable()
{
    for (auto& a : script_h.array_variables)
        for (int& value : a.second.data) {
            if (io_len < 4 || io_pos > io_len - 4) return;
            value = readInt();
        }
}

void ScriptParser::saveGlobalData()
{
    if (!global_file_on) return;
    io_pos = 0;
    writeVariables(script_h.global_border, 4096, false);
    allocFileIOBuf();
    writeVariables(script_h.global_border, 4096, true);
    if (saveFileIOBuf("global.sav") != 0) {
        fprintf(stderr, "can't open global.sav for writing\n");
        exitProcess(-1);
    }
}
