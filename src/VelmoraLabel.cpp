// Engine object: construction, start-up and the save folder.
#include "VelmoraLabel.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform.h"
#include "process_exit.h"
#include "steam.h"

VelmoraLabel::VelmoraLabel()
{
    const char* env = getenv("PLAYER_CMD");
    player_cmd = env ? env : "";
    env = getenv("MUSIC_CMD");
    music_cmd = env ? env : "";
}

VelmoraLabel::~VelmoraLabel() = default;

void VelmoraLabel::setArchivePath(const CBString& folders)
{
    archive_paths.clear();
    archive_paths.add(folders);
    printf("archive_path: %s\n", archive_paths.get_all_paths().c_str());
}

void VelmoraLabel::setPreferredWidth(const char* value)
{
    const int v = atoi(value);
    if (v > 160) preferred_width = v;
    else if (v > 0) preferred_width = 160;
}

void VelmoraLabel::disableCpuGfx() {}

void VelmoraLabel::initSteam()
{
    if (!SteamAPI_Init()) fprintf(stderr, "Unable to initialize steam; cloud and achievements won't work\n");
}

// An existing entry counts only when it is a folder.
static bool createFolder(const CBString& path)
{
    if (mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int makeFolder(CBString* path)
{
    if (createFolder(*path)) return 0;
    fprintf(stderr, "Warning, unable to create directory: %s\n", path->c_str());
    return 1;
}

CBString Local_GetSavePath()
{
    CBString result;
    const BundleInfo bundle = platformFindBundle();
    if (bundle.found && !bundle.bundle_path.empty()) {
        CBString lower(bundle.bundle_path);
        lower.tolower();
        if (lower.find(".app/") >= 0 || lower.endsWith(".app")) result = bundle.bundle_path + "/../";
    }
    result += "mysav/";
    if (!createFolder(result)) {
        fprintf(stderr, "Warning, unable to create directory: %s\n", result.c_str());
        platformAlert(alert_stop, "Save Directory Failure", "Could not create save directory.");
        exitProcess(1);
    }
    return result;
}

CBString Steam_GetSavePath()
{
    ISteamApps* apps = SteamApps();
    ISteamUtils* utils = SteamUtils();
    if (apps && utils) {
        std::vector<char> folder(1025, '\0');
        uint32_t need = apps->GetAppInstallDir(utils->GetAppID(), folder.data(), 1024);
        if (need > 1024) {
            folder.assign(size_t(need) + 1, '\0');
            apps->GetAppInstallDir(utils->GetAppID(), folder.data(), need);
        }
        CBString result = CBString(folder.data()) + "/mysav/";
        if (makeFolder(&result) == 0) return result;
    }
    fprintf(stderr, "Unable to get steam's save path; falling back to relative save path.\n");
    return Local_GetSavePath();
}

CBString VelmoraLabel::getSavePath(CBString) { return Steam_GetSavePath(); }

int VelmoraLabel::init(const char* script_name)
{
    initSteam();

    if (archive_paths.get_num_paths() == 0) {
        if (in_app_bundle) {
            if (!bundle_resource_dir.empty()) archive_paths.add(bundle_resource_dir);
            if (!bundle_parent_dir.empty()) {
                archive_paths.add(bundle_parent_dir);
                archive_paths.add(bundle_parent_dir + "/..");
            } else {
                archive_paths.add(".");
                archive_paths.add("..");
            }
        } else {
            archive_paths.add(".");
            archive_paths.add("..");
        }
    }

    if (!key_exe_file.empty()) {
        createKeyTable(key_exe_file);
        script_h.setKeyTable(archive_key_table);
    }

    if (open(script_name) != 0) return -1;

    if (script_h.save_path.empty()) script_h.save_path = Steam_GetSavePath();
    if (script_h.save_path.empty()) script_h.save_path = archive_paths.get_path(0);
    if (script_h.save_path != archive_paths.get_path(0)) {
        DirPaths with_save(script_h.save_path);
        with_save.add(archive_paths.get_all_paths());
        archive_paths = with_save;
    }
    return 0;
}
