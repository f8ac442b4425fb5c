// Arbitrary scripts through the engine's own command table: pictures,
// sprites, text, drawing and sound commands, with SDL's dummy drivers, no
// window, and the bounds below. Scripts that can jump back (or call, or
// wait in a loop of their own) are left out, so every run must reach its
// end or a wait: with the run loop's guard on, a step at the same place 33
// times over means the engine itself stopped making progress.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BaseReader.h"
#include "VelmoraLabel.h"
#include "encoding.h"
#include "font.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::check;
using fuzz_support::Exited;

std::string folder;

// Words whose scripts may run for ever by design, or start loops of their own.
const char* const looping_words[] = {"goto", "gosub", "jump", "skip", "return", "for", "next", "tablegoto",
                                     "reset", "defsub", "textgosub", "pretextgosub", "loadgosub", "trap",
                                     "mpegplay", "avi", "endroll", "movie", "wait", "delay", "btnwait",
                                     "select", "load", "systemcall", "lookback", "automode", "*"};

bool mayLoop(const std::string& script)
{
    std::string lower(script);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* w : looping_words)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    folder = fuzz_support::scratchFolder("velmora-fuzz-engine");
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder + "default.ttf", ec);
    fuzz_support::trapExitsAndSilence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048) return 0;
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (mayLoop(body)) return 0;
    std::ofstream(folder + "0.u", std::ios::binary) << ";mode320\n*define\ngame\n*start\n" << body << "\n";

    // The engine's reports go to a file of their own, read back for the guard's message.
    FILE* saved_err = stderr;
    stderr = tmpfile();
    file_encoding = nullptr;
    bool guard_fired = false;
    {
        VelmoraLabel e;
        e.archive_paths.add(folder.c_str());
        e.script_h.save_path = folder.c_str();
        try {
            if (e.open(nullptr) == 0) {
                for (SDL_Surface** s : {&e.composite_surface, &e.upload_surface, &e.textless_screen_surface,
                                        &e.transition_to_surface})
                    *s = AnimationInfo::allocSurface(e.screen_w, e.screen_h);
                e.text_layer.cell_count = 1;
                e.text_layer.allocImage(e.screen_w, e.screen_h);
                InitialiseFontSystem(&e.archive_paths);
                e.debug_verbosity = 1;  // the run loop's guard against a loop without progress
                e.defineresetCommand("definereset");
                e.setCurrentLabel("define");
                e.readToken();
                // Waits are ended at once, a bounded number of times.
                for (int resume = 0; resume < 16; resume++) {
                    e.executeLabel();
                    e.wait_state_flags = 0;
                }
            }
        } catch (const Exited&) {
        }
        fflush(stderr);
        rewind(stderr);
        // The whole line must be the guard's own: a script's text may quote the words in other messages.
        char line[4096];
        while (fgets(line, sizeof line, stderr)) {
            int line_no = 0, end = 0;
            if (sscanf(line, "Script error (line %d): Likely infinite loop detected.\n%n", &line_no, &end) == 1 &&
                end > 0 && line[end] == 0)
                guard_fired = true;
        }
        // The engine lives as long as its process and leaves these to the exit.
        for (SDL_Surface** s : {&e.composite_surface, &e.upload_surface, &e.textless_screen_surface,
                                &e.transition_to_surface, &e.screenshot_surface}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        delete ScriptHandler::cBR;
        ScriptHandler::cBR = nullptr;
    }
    Fonts.init(nullptr);
    ligature_lookup = nullptr;
    delete file_encoding;
    file_encoding = nullptr;
    fclose(stderr);
    stderr = saved_err;
    check(!guard_fired, "no progress in a script without jumps");
    return 0;
}
