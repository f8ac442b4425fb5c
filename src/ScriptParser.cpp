/*
 * Creates and destroys the interpreter object, opens a script and reports script errors. Opening
 * first installs a plain DirectReader as the shared archive reader and then reads the script
 * through the archive folders, so the key table and game id have to be set before that call. Both
 * error methods print through printError, which adds the line and label once a script buffer
 * exists; one then ends the process, the other flushes stderr and returns.
 */
#include "ScriptParser.h"

#include <cstdio>
#include <cstdlib>

#include "DirectReader.h"
#include "platform.h"
#include "process_exit.h"
#include "random.h"
#include "wrapping.h"

int screen_ratio1 = 1, screen_ratio2 = 1;

ScriptParser::ScriptParser()
{
    init_rnd();
    syscall_names = {{"skip", syscall_skip},         {"reset", syscall_reset},   {"save", syscall_save},
                     {"load", syscall_load},         {"lookback", syscall_lookback},
                     {"windowerase", syscall_windowerase}, {"rmenu", syscall_rmenu},
                     {"automode", syscall_automode}, {"end", syscall_end}};
    window_effect.effect_type = scratch_effect.effect_type = 10;
    window_effect.duration = scratch_effect.duration = 0;
}

ScriptParser::~ScriptParser()
{
    reset();
    delete[] io_buf;
    delete[] save_copy;
    delete[] archive_key_table;
}

static void printError(ScriptParser& p, const char* msg, const char* detail)
{
    // Before the script is open there is no line or label to name.
    if (!p.script_h.script_buffer) {
        fprintf(stderr, "Error: %s", msg);
        if (detail) fprintf(stderr, "; %s", detail);
        fprintf(stderr, "\n");
        return;
    }
    fprintf(stderr, "Error at line %d: %s", p.script_h.getLineByAddress(p.script_h.current_pos, true), msg);
    if (detail) fprintf(stderr, "; %s", detail);
    fprintf(stderr, "\n(*%s line %d)\n", p.cur_label.name.c_str(), p.cur_line);
}

void ScriptParser::errorAndExit(const char* msg, const char* detail)
{
    printError(*this, msg, detail);
    exitProcess(-1);
}

void ScriptParser::errorAndCont(const char* msg, const char* detail)
{
    printError(*this, msg, detail);
    fflush(stderr);
}

void ScriptParser::setZsaOffset(const char* value)
{
    const int v = readDecimal(value);
    // Zero and negative values leave the offset as it was, initially 0.
    if (v > 0) zsa_offset = v;
}

void ScriptParser::checkBundled()
{
    const BundleInfo bundle = platformFindBundle();
    if (!bundle.found) return;
    in_app_bundle = true;
    bundle_resource_dir = bundle.resource_dir;
    if (bundle.bundle_path.empty()) return;
    // The bundle's own path stands in when no parent folder is reported.
    bundle_parent_dir = bundle.bundle_path;
    if (!bundle.parent_dir.empty()) bundle_parent_dir = bundle.parent_dir;
}

int ScriptParser::open(const char* script_name)
{
    // This static pointer is shared with the define commands: arcCommand and zsaCommand delete
    // this reader and put their own in its place.
    delete ScriptHandler::cBR;
    ScriptHandler::cBR = new DirectReader(&archive_paths, archive_key_table);
    ScriptHandler::cBR->open("", 0);

    script_h.game_id = game_id_option;
    clearDecodedStatements();  // positions of the old script mean nothing in the new one
    if (script_h.readScript(&archive_paths, script_name) != 0) return -1;
    switch (script_h.screen_mode) {
    case 1: screen_w = 1600, screen_h = 1200; break;
    case 2: screen_w = 800, screen_h = 600; break;
    case 3: screen_w = 640, screen_h = 480; break;
    default: screen_w = 1280, screen_h = 960; break;
    }
    // Equal ratios mean that underlineCommand stores its value unscaled.
    screen_ratio1 = screen_ratio2 = 1;
    return 0;
}
