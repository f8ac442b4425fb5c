#include "ScriptParser.h"

#include <cstdlib>

#include "platform.h"
#include "random.h"

int screen_ratio1 = 1, screen_ratio2 = 1;

ScriptParser::ScriptParser()
{
    for (int i = 0; i < 256; i++) archive_key_table[i] = (unsigned char)i;
    init_rnd();
}

ScriptParser::~ScriptParser() = default;

void ScriptParser::setZsaOffset(const char* value)
{
    const int v = atoi(value);
    if (v > 0) zsa_offset = v;
}

void ScriptParser::checkBundled()
{
    const BundleInfo bundle = platformFindBundle();
    if (!bundle.found) return;
    in_app_bundle = true;
    bundle_resource_dir = bundle.resource_dir;
    if (bundle.bundle_path.empty()) return;
    bundle_parent_dir = bundle.bundle_path;
    if (!bundle.parent_dir.empty()) bundle_parent_dir = bundle.parent_dir;
}

int ScriptParser::open(const char* script_name)
{
    script_h.game_id = game_id_option;
    if (script_h.readScript(&archive_paths, script_name) != 0) return -1;
    switch (script_h.screen_mode) {
    case 1: screen_w = 1600, screen_h = 1200; break;
    case 2: screen_w = 800, screen_h = 600; break;
    case 3: screen_w = 640, screen_h = 480; break;
    default: screen_w = 1280, screen_h = 960; break;
    }
    screen_ratio1 = screen_ratio2 = 1;
    return 0;
}
