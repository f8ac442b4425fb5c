/*
 * Runs the engine from start to exit: options come from vlm.cfg and then from the command line,
 * and init and the event loop follow.
 */
#include "CBString.h"
#include "VelmoraLabel.h"
#include "options.h"
#include "process_exit.h"
#include "sdl_memory.h"

int main(int argc, char** argv)
{
    useSdlMemoryFunctions();
    VelmoraLabel engine;
    CBString script_name;
    engine.checkBundled();
    if (engine.in_app_bundle) {
        CBString path;
        path.format("%s/%s", engine.bundle_resource_dir.c_str(), "vlm.cfg");
        parseOptionFile(path, engine, script_name);
        path.format("%s/%s", engine.bundle_parent_dir.c_str(), "vlm.cfg");
        // Both option files and the command line write to the same engine and script_name, in this
        // order.
        parseOptionFile(path, engine, script_name);
    } else {
        parseOptionFile("vlm.cfg", engine, script_name);
    }
    parseOptions(argc, argv, engine, script_name);
    if (engine.init(script_name.empty() ? nullptr : script_name.c_str()) != 0) exitProcess(-1);
    engine.eventLoop();
    exitProcess(0);
}
