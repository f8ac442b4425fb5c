// Runs arbitrary bytes as a script with the parser's commands twice, once
// with statements decoded per position and once with every statement run by
// its handler, and checks that both runs end alike with the same variables.
// A fatal script error ends the process through exitProcess; here the exit
// hook throws back to the entry point, so it is an outcome like any other.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BaseReader.h"
#include "ScriptParser.h"
#include "encoding.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::check;
using fuzz_support::Exited;

std::string folder;

struct Outcome {
    bool loaded = false;
    bool exited = false;
    int status = 0;
    int steps = 0;
    long position = -1;
    std::vector<int> numbers;
    std::vector<std::string> texts;
};

void emptyFolderBut(const std::string& keep)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename() != keep) std::filesystem::remove_all(entry.path(), ec);
}

Outcome run(bool decoding)
{
    emptyFolderBut("0.u");
    Outcome o;
    file_encoding = nullptr;
    {
        ScriptParser p;
        p.decoding_on = decoding;
        p.archive_paths.add(folder.c_str());
        p.script_h.save_path = folder.c_str();
        try {
            if (p.open(nullptr) == 0) {
                o.loaded = true;
                p.reset();
                if (p.script_h.findLabel("define")) p.setCurrentLabel("define");
                // A step that runs no command must move on: a budget that
                // runs out is no proof that the script did anything.
                const char* idle_at = nullptr;
                for (; o.steps < 3000; o.steps++) {
                    p.readToken();
                    check(!idle_at || p.script_h.current_pos > idle_at, "no progress");
                    idle_at = nullptr;
                    if (p.script_h.string_buffer.empty() && *p.script_h.next_pos == '\0') break;
                    if (p.for_break_pending && p.script_h.string_buffer != "next") continue;
                    const char* at = p.script_h.current_pos;
                    const int ret = p.parseLine();
                    if (ret == cmd_skip_line) p.script_h.skipLine();
                    // As the engine does with a word that neither table knows.
                    if (ret == cmd_no_match && !p.script_h.isText()) {
                        p.script_h.skipToken();
                        idle_at = at;
                    }
                }
            }
        } catch (const Exited& e) {
            o.exited = true;
            o.status = e.status;
        }
        if (o.loaded) {
            o.position = p.script_h.isInScript(p.script_h.next_pos) ? long(p.script_h.next_pos - p.script_h.script_buffer)
                                                                     : -2;
            for (int no = 0; no < 4096; no++) {
                o.numbers.push_back(p.script_h.variable_data[no].num);
                o.texts.push_back(p.script_h.variable_data[no].str.str());
            }
        }
        delete ScriptHandler::cBR;
        ScriptHandler::cBR = nullptr;
    }
    delete file_encoding;
    file_encoding = nullptr;
    return o;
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
    if (size > 4096) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The clock commands would make the two runs differ by themselves.
    std::string lower(bytes);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("time") != std::string::npos || lower.find("date") != std::string::npos) return 0;

    emptyFolderBut("");
    std::ofstream(folder + "0.u", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const Outcome decoded = run(true);
    const Outcome plain = run(false);
    check(decoded.loaded == plain.loaded, "loaded");
    check(decoded.exited == plain.exited && decoded.status == plain.status, "ending");
    check(decoded.steps == plain.steps, "steps");
    check(decoded.position == plain.position, "position");
    check(decoded.numbers == plain.numbers, "integer variables");
    check(decoded.texts == plain.texts, "string variables");
    return 0;
}
