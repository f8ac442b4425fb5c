/*
 * Turns command-line arguments and option-file lines into settings on the engine and a script
 * name. Option-file lines are rewritten as an argument list and go through the same parser as the
 * command line. The parser looks a dashed word up in a table, fetches its value if it needs one
 * and passes the id to a switch; other words are taken as a folder or script path. Engine and
 * script name are shared between calls, so what an earlier word set decides how a later bare path
 * is read.
 */
#include "options.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "VelmoraLabel.h"
#include "process_exit.h"

// Shared by the version and help texts. The %02d pads the minor number to two digits, so 2 and 81
// print as 2.81 and a minor of 5 would print as 05.
static void printVersionLine()
{
    printf("Velmora version %s '%s' (Zrnd %d.%02d)\n", "20160615", "", 2, 81);
}

void optionVersion()
{
    printVersionLine();
    puts("A visual-novel engine for story scripts, pictures, sound and movies.");
    puts("Copyright (C) the Velmora developers.");
    puts("This is free software; see the source for copying conditions.  There is NO");
    puts("warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.");
    exitProcess(0);
}

// Also the answer to bare arguments that conflict with what is already set. The text is separate
// from the option table, so a new table entry does not appear here by itself.
void optionHelp()
{
    printVersionLine();
    puts("Usage: velmora [option ...] [root path]");
    puts("      --registry file\tset a registry file");
    puts("      --dll file\tset a dll file");
    puts("  -r, --root path\tset the root path to the archives");
    puts("  -s, --save path\tset the path to use for saved games(default: platform-dependent)");
    puts("      --script path\tset the script filename");
    puts("      --fullscreen\tstart in fullscreen mode");
    puts("      --window\t\tstart in windowed mode");
    puts("      --gameid id\t\tset game identifier (like with game.id)");
    puts("      --force-png-alpha\t\talways use PNG alpha channels");
    puts("      --force-png-zscmask\talways use Zorander-style masks");
    puts("      --force-button-shortcut\tignore useescspc and getenter command");
    puts("      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event");
    puts("  -d, --debug\t\trun in debug mode (repeat for verbosity)");
    puts("  -h, --help\t\tshow this help and exit");
    puts("  -v, --version\t\tshow the version information and exit");
    exitProcess(0);
}

// A path that cannot be examined counts as no folder, so a missing path is later split as a script
// path.
static bool isFolder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// With an archive path already set, the whole word is the script. Otherwise an existing folder
// becomes the archive path, and anything else is split at its last slash.
static void bareArgument(const char* arg, VelmoraLabel& engine, CBString& script_name)
{
    const bool have_folder = engine.archive_paths.get_num_paths() > 0;
    // Folder and script are both known, so a further bare word has no meaning left; optionHelp
    // ends the process.
    if (have_folder && !script_name.empty()) optionHelp();
    CBString folder(arg), script;
    if (have_folder) {
        script = folder;
        folder.clear();
    } else if (!isFolder(arg)) {
        const int slash = folder.reversefind('/');
        if (slash < 0) {
            script = folder;
            folder.clear();
        } else {
            // For "games/main.txt" the slash is at 5: the script is "main.txt" and the folder is
            // cut to "games". The script must be copied out before the cut.
            script = folder.midstr(slash + 1, folder.length());
            folder.trunc(slash);
        }
    }
    if (!folder.empty()) engine.setArchivePath(folder);
    if (!script.empty()) {
        // Reached when the script was named earlier, for example by --script, and this word names
        // one too.
        if (!script_name.empty()) optionHelp();
        script_name = script;
    }
}

// Links a table row to its case in applyOption; the numeric values carry no meaning.
enum OptionId {
    opt_debug, opt_help, opt_version, opt_registry, opt_dll, opt_root, opt_save, opt_script,
    opt_app_icons, opt_fullscreen, opt_window, opt_window_width, opt_gameid, opt_zsa_offset,
    opt_button_shortcut, opt_wheeldown, opt_no_rescale, opt_edit, opt_key_exe, opt_png_alpha,
    opt_png_zscmask,
};

struct OptionDef {
    const char* short_name;  // after the first "-", or null
    const char* long_name;   // after the first "-"
    // When true, the parser consumes the following argument as the value.
    bool takes_value;
    OptionId id;
};

// In the order they are tested.
static const OptionDef option_defs[] = {
    {"d", "-debug", false, opt_debug},
    {"h", "-help", false, opt_help},
    {"v", "-version", false, opt_version},
    {nullptr, "-registry", true, opt_registry},
    {nullptr, "-dll", true, opt_dll},
    {"r", "-root", true, opt_root},
    {"s", "-save", true, opt_save},
    {nullptr, "-script", true, opt_script},
    {nullptr, "-use-app-icons", false, opt_app_icons},
    {nullptr, "-fullscreen", false, opt_fullscreen},
    {nullptr, "-window", false, opt_window},
    {nullptr, "-window-width", true, opt_window_width},
    {nullptr, "-gameid", true, opt_gameid},
    {nullptr, "-zsa-offset", true, opt_zsa_offset},
    {nullptr, "-force-button-shortcut", false, opt_button_shortcut},
    {nullptr, "-enable-wheeldown-advance", false, opt_wheeldown},
    {nullptr, "-disable-rescale", false, opt_no_rescale},
    {nullptr, "-edit", false, opt_edit},
    {nullptr, "-key-exe", true, opt_key_exe},
    {nullptr, "-force-png-alpha", false, opt_png_alpha},
    {nullptr, "-force-png-zscmask", false, opt_png_zscmask},
};

// The value is null for options whose table row takes none, so those cases must not use it.
static void applyOption(OptionId id, const char* value, VelmoraLabel& engine, CBString& script_name)
{
    switch (id) {
    case opt_debug: engine.setDebugMode(); break;
    // No break is needed here or in the next case, since both functions are declared noreturn.
    case opt_help: optionHelp();
    case opt_version: optionVersion();
    case opt_registry: engine.setRegistryFile(value); break;
    case opt_dll: engine.setDLLFile(value); break;
    case opt_root: engine.setArchivePath(value); break;
    case opt_save: engine.setSavePath(value); break;
    case opt_script: script_name = value; break;
    case opt_app_icons: engine.setUseAppIcons(); break;
    case opt_fullscreen: engine.setFullscreenMode(); break;
    case opt_window: engine.setWindowMode(); break;
    case opt_window_width: engine.setPreferredWidth(value); break;
    case opt_gameid: engine.setGameIdentifier(value); break;
    case opt_zsa_offset: engine.setZsaOffset(value); break;
    case opt_button_shortcut: engine.enableButtonShortCut(); break;
    case opt_wheeldown: engine.enableWheelDownAdvance(); break;
    case opt_no_rescale: engine.disableRescale(); break;
    case opt_edit: engine.enableEdit(); break;
    case opt_key_exe: engine.setKeyEXE(value); break;
    // Both PNG options write the same field, so the later one wins.
    case opt_png_alpha: engine.png_mask_mode = 1; break;
    case opt_png_zscmask: engine.png_mask_mode = 2; break;
    }
}

void parseOptions(int count, char** args, VelmoraLabel& engine, CBString& script_name)
{
    for (int i = 1; i < count; i++) {
        const char* arg = args[i];
        if (!arg) continue;
        if (arg[0] != '-') {
            bareArgument(arg, engine, script_name);
            continue;
        }
        // Dropping one dash leaves "r" for "-r" and "-root" for "--root", the forms the table
        // holds.
        const char* name = arg + 1;
        const OptionDef* def = nullptr;
        for (const OptionDef& d : option_defs)
            if ((d.short_name && !strcmp(name, d.short_name)) || !strcmp(name, d.long_name)) {
                def = &d;
                break;
            }
        if (!def) {
            printf(" unknown option %s\n", arg);
            // Just this word is skipped; the one after it is parsed on its own.
            continue;
        }
        const char* value = nullptr;
        if (def->takes_value) {
            if (i + 1 >= count || !args[i + 1]) {
                fprintf(stderr, " option %s needs a value; ignored\n", arg);
                continue;
            }
            // Advancing i keeps the value from being parsed again, and a value starting with a
            // dash is accepted as it stands.
            value = args[++i];
        }
        applyOption(def->id, value, engine, script_name);
    }
}

void parseOptionFile(const char* path, VelmoraLabel& engine, CBString& script_name)
{
    FILE* f = fopen(path, "rb");
    if (!f) return;
    printf("Reading command-line options from '%s'\n", path);

    std::vector<CBString> words;
    CBString line;
    // An int, so that EOF stays distinct from a byte of 0xff.
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = fgetc(f)) != EOF && c != '\n') line += char(c);
        // A last line without a newline is still handled; the loop ends after it.
        more = c != EOF;
        if (!more && line.empty()) break;
        // Removes the carriage return left by CRLF line ends.
        while (!line.empty() && (line[line.length() - 1] == '\r' || line[line.length() - 1] == '\n'))
            line.trunc(line.length() - 1);
        if (line.empty() || line[0] == '#') continue;
        const int eq = line.find('=');
        if (eq >= 0) {
            // "root=/games" becomes the two words "--root" and "/games", as the parser expects a
            // value in its own argument.
            words.push_back("--" + line.midstr(0, eq));
            words.push_back(line.midstr(eq + 1, line.length()));
        } else {
            words.push_back("--" + line);
        }
    }
    fclose(f);
    if (words.empty()) return;

    std::vector<char*> args;
    // Fills the program-name slot, because parsing starts at index 1.
    args.push_back(nullptr);
    // These pointers reach into the strings in words, so words must be complete before this loop
    // and outlive the parseOptions call.
    for (CBString& w : words) args.push_back(&w.at(0));
    parseOptions(int(args.size()), args.data(), engine, script_name);
}
