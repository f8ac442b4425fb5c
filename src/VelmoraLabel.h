// The engine object: everything beyond the script interpreter.
#ifndef VELMORA_VELMORALABEL_H
#define VELMORA_VELMORALABEL_H

#include <SDL.h>

#include "AnimationInfo.h"
#include "CBString.h"
#include "Fontinfo.h"
#include "ScriptParser.h"

class VelmoraLabel : public ScriptParser {
public:
    VelmoraLabel();
    ~VelmoraLabel() override;

    int init(const char* script_name);
    void initSteam();
    void eventLoop();
    CBString getSavePath(CBString);

    // Option setters: each only stores its value.
    void setDebugMode() { debug_verbosity++; }
    void setRegistryFile(const char* file) { registry_file = file; }
    void setDLLFile(const char* file) { dll_file = file; }
    void setArchivePath(const CBString& folders);
    void setSavePath(const CBString& folder) { script_h.save_path = folder + "/"; }
    void setUseAppIcons() { use_app_icons = true; }
    void setFullscreenMode() { fullscreen_on = true; }
    void setWindowMode() { window_mode_forced = true; }
    void setPreferredWidth(const char* value);
    void setGameIdentifier(const char* id) { game_id_option = id; }
    void enableButtonShortCut() { button_shortcut_forced = true; }
    void enableWheelDownAdvance() { wheel_down_advance = true; }
    void disableRescale() { rescale_disabled = true; }
    void enableEdit() { edit_enabled = true; }
    void setKeyEXE(const char* file) { key_exe_file = file; }
    void disableCpuGfx();

    CBString registry_file = "registry.txt";
    CBString dll_file = "dll.txt";
    CBString key_exe_file;
    CBString player_cmd;
    CBString music_cmd;
    bool fullscreen_on = false;
    bool window_hidden = false;
    bool window_mode_forced = false;
    bool use_app_icons = false;
    bool rescale_disabled = false;
    bool edit_enabled = false;
    bool wheel_down_advance = false;
    unsigned int fullscreen_window_flags = 0x1001;
    int text_skip_request = 0;
    int text_speed_percent = 100;
    int clicked_button = 0;
    int last_click_code = 0;
    // 0 as the image says, 1 always the PNG alpha channel, 2 always a mask
    int png_mask_mode = 0;

    // Image tags and loading (VelmoraLabel_image.cpp).
    void parseTaggedString(AnimationInfo* anim, bool force_opaque = false);
    static int getNumberFromBuffer(const char** buf);
    void setupAnimationInfo(AnimationInfo* anim, Fontinfo* info = nullptr);
    void drawTaggedSurface(SDL_Surface* dst, AnimationInfo* anim, SDL_Rect& clip);
    SDL_Surface* loadImage(const CBString& name, bool* has_alpha = nullptr, bool native = false);
    SDL_Surface* createSurfaceFromFile(const CBString& name, int* location);
    SDL_Surface* createRectangleSurface(const CBString& name);
    // Template of the layer pixel format that pictures are converted to.
    SDL_Surface* one_pixel_surface = nullptr;
};

// Save folder choice: the store's installation folder, else beside the
// bundle or in the working folder.
CBString Steam_GetSavePath();
CBString Local_GetSavePath();
// 0 when path exists as a folder afterwards; else a warning and 1.
int makeFolder(CBString* path);

#endif
