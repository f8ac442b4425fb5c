// Engine object: construction, start-up, the save folder and shut-down.
#include "VelmoraLabel.h"

#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "font.h"
#include "platform.h"
#include "process_exit.h"
#include "steam.h"
#include "wrapping.h"

// Brings the engine object up and takes it down again. The constructor only reads two environment
// variables and allocates the sprites; init does the real start-up in a fixed order: folders, key
// table, script, save folder, window and audio, surfaces, settings, fonts. Later steps rely on
// members that earlier ones filled. A script that does not open makes init return -1, a missing
// window or surface ends the process, and missing audio only leaves audio_open false. quit saves
// the state and releases the music, while the destructor frees the layers.
VelmoraLabel::VelmoraLabel()
{
    const char* env = getenv("PLAYER_CMD");
    // getenv gives null for an unset variable; an empty string stands for that case.
    player_cmd = env ? env : "";
    env = getenv("MUSIC_CMD");
    music_cmd = env ? env : "";
    sprites = new AnimationInfo[sprite_count];
    sprites2 = new AnimationInfo[sprite2_count];
    for (int i = 0; i < sprite2_count; i++) sprites2[i].use_transform = true;
    AnimationInfo::setCpufuncs(0);
}

VelmoraLabel::~VelmoraLabel()
{
    freeSound();
    // Runs while both sprite arrays still exist; they are deleted only after it.
    reset();
    delete[] sprites;
    delete[] sprites2;
    // Unused slots are null, and deleting null does nothing, so no test is needed.
    for (AnimationInfo*& a : bar_layers) delete a, a = nullptr;
    for (AnimationInfo*& a : prnum_layers) delete a, a = nullptr;
}

// Replaces the whole list. init adds its default folders only while the list is empty, so a call
// before init overrides them.
void VelmoraLabel::setArchivePath(const CBString& folders)
{
    archive_paths.clear();
    archive_paths.add(folders);
    printf("archive_path: %s\n", archive_paths.get_all_paths().c_str());
}

void VelmoraLabel::setPreferredWidth(const char* value)
{
    const int v = readDecimal(value);
    // Widths from 1 to 160 become 160, so 100 gives 160 while 800 stays 800. Zero and negative
    // values leave the preference as it was.
    if (v > 160) preferred_width = v;
    else if (v > 0) preferred_width = 160;
}

void VelmoraLabel::initSteam()
{
    // Not fatal: start-up goes on, and Steam_GetSavePath falls back to the local folder when the
    // interfaces are null.
    if (!SteamAPI_Init()) fprintf(stderr, "Unable to initialize steam; cloud and achievements won't work\n");
}

// An existing entry counts only when it is a folder.
static bool createFolder(const CBString& path)
{
    if (mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    // errno is tested before stat runs, because stat may overwrite it. A plain file of that name
    // also gives EEXIST, hence the S_ISDIR test.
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
        // The lower-cased copy serves only the test for ".app"; the path itself is built from the
        // original spelling.
        CBString lower(bundle.bundle_path);
        lower.tolower();
        // Steps out of the bundle: "/Games/My.app" leads to "/Games/My.app/../mysav/", a folder
        // beside it. Otherwise result stays empty and the save folder is relative to the working
        // directory.
        if (lower.find(".app/") >= 0 || lower.endsWith(".app")) result = bundle.bundle_path + "/../";
    }
    result += "mysav/";
    if (!createFolder(result)) {
        fprintf(stderr, "Warning, unable to create directory: %s\n", result.c_str());
        platformAlert(alert_stop, "Save Directory Failure", "Could not create save directory.");
        // This is the last choice of save folder, so nothing is left to fall back on.
        exitProcess(1);
    }
    return result;
}

CBString Steam_GetSavePath()
{
    ISteamApps* apps = SteamApps();
    ISteamUtils* utils = SteamUtils();
    if (apps && utils) {
        // One zeroed byte more than the size passed on, so the text is terminated even when the
        // call fills all 1024 bytes.
        std::vector<char> folder(1025, '\0');
        uint32_t need = apps->GetAppInstallDir(utils->GetAppID(), folder.data(), 1024);
        // The call returns the length it needs. For 1500 the buffer grows to 1501 bytes and the
        // folder is asked for again, since the first answer was cut short.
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

CBString VelmoraLabel::getSavePath() { return Steam_GetSavePath(); }

int VelmoraLabel::init(const char* script_name)
{
    initSteam();

    // Defaults apply only when no folder has been set. Their order matters: the first one is also
    // compared with the save folder below.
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

    // Must come before open, so that the table is in place when the script is read.
    if (!key_exe_file.empty()) {
        createKeyTable(key_exe_file);
        script_h.setKeyTable(archive_key_table);
    }

    // Returns before any window or audio device has been opened.
    if (open(script_name) != 0) return -1;

    // A folder already set, for example by setSavePath, wins over the automatic choice.
    if (script_h.save_path.empty()) script_h.save_path = getSavePath();
    if (script_h.save_path.empty()) script_h.save_path = archive_paths.get_path(0);
    // Puts the save folder in front of the list, unless it is there already. add appends, so a new
    // list is built: "mysav/" before "." and ".." gives those three in that order.
    if (script_h.save_path != archive_paths.get_path(0)) {
        DirPaths with_save(script_h.save_path);
        with_save.add(archive_paths.get_all_paths());
        archive_paths = with_save;
    }

    initSDL();
    initLocale();

    // Addresses of the members, so that one loop can allocate these surfaces and another check and
    // configure them.
    SDL_Surface** screen_surfaces[] = {&composite_surface, &textless_screen_surface, &transition_from_surface,
                                       &transition_to_surface, &transition_work_surface};
    one_pixel_surface = SDL_CreateRGBSurface(0, 1, 1, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    upload_surface = AnimationInfo::allocWholeSurface(screen_w, screen_h);
    for (SDL_Surface** s : screen_surfaces) *s = AnimationInfo::allocWholeSurface(screen_w, screen_h);
    if (!one_pixel_surface || !upload_surface) {
        fprintf(stderr, "Couldn't create the screen surfaces: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    SDL_SetSurfaceAlphaMod(upload_surface, 255);
    // Without blending, a blit from this surface replaces the target's pixels, alpha included,
    // instead of mixing with them.
    SDL_SetSurfaceBlendMode(upload_surface, SDL_BLENDMODE_NONE);
    for (SDL_Surface** s : screen_surfaces) {
        if (!*s) {
            fprintf(stderr, "Couldn't create the screen surfaces: %s\n", SDL_GetError());
            exitProcess(-1);
        }
        SDL_SetSurfaceAlphaMod(*s, 255);
        SDL_SetSurfaceBlendMode(*s, SDL_BLENDMODE_NONE);
    }
    screenshot_surface = nullptr;

    text_layer.cell_count = 1;
    // A new image is fully transparent already.
    text_layer.allocImage(screen_w, screen_h);

    wave_file_name = midi_file_name = music_file_name = "";
    loop_bgm_names[0] = loop_bgm_names[1] = "";
    midi_music = external_music = nullptr;
    mp3_stream = nullptr;
    music_buffer = nullptr;
    music_buffer_length = 0;
    music_struct.muted = false;
    for (Mix_Chunk*& c : channel_chunks) c = nullptr;

    timer_base_ticks = uint64_t(now());
    click_trap_label = "";
    page_skip_active = false;

    loadEnvData();
    // Called directly with its own command word. The readToken after it fetches a token, so that
    // one is ready when init returns.
    defineresetCommand("definereset");
    readToken();
    // Takes the address of the member, which by now also holds the save folder.
    InitialiseFontSystem(&archive_paths);
    return 0;
}

// atexit takes only a function without arguments or result, so both shut-down calls are wrapped in
// one.
static void SDL_Quit_Wrapper()
{
    SteamAPI_Shutdown();
    SDL_Quit();
}

static void setWindowIcon(SDL_Window* window, bool use_app_icons)
{
    SDL_Surface* picture = IMG_Load("icon.png");
    if (!picture) return;
    // The window then keeps the icon it already has, and the loaded picture is dropped.
    if (use_app_icons) {
        SDL_FreeSurface(picture);
        return;
    }
    SDL_Surface* icon = SDL_CreateRGBSurface(0, 128, 128, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    // Brings the picture to the icon's pixel format, so that resizeSurface works on two surfaces
    // of the same layout.
    SDL_Surface* converted = icon ? SDL_ConvertSurface(picture, icon->format, 0) : nullptr;
    SDL_FreeSurface(picture);
    if (converted) {
        if (converted->w != 128 || converted->h != 128) {
            AnimationInfo::resizeSurface(converted, icon, 1);
            SDL_SetWindowIcon(window, icon);
        } else {
            SDL_SetWindowIcon(window, converted);
        }
    }
    // SDL_FreeSurface accepts null, which covers a failed creation or conversion. SDL keeps its
    // own copy of a window icon, so both surfaces can go.
    SDL_FreeSurface(converted);
    SDL_FreeSurface(icon);
}

// A texture laid out as the window's own pixels lets the software renderer
// scale straight into the window; any other layout makes it convert through
// a window-sized temporary at every present. The texture is never blended,
// so its alpha byte is not looked at and XRGB shows the same picture.
Uint32 VelmoraLabel::screenTextureFormat() const
{
    // Both the window and the renderer must offer RGB888. If either does not, or the query fails,
    // ARGB8888 is used.
    if (SDL_GetWindowPixelFormat(app_window) != SDL_PIXELFORMAT_RGB888) return SDL_PIXELFORMAT_ARGB8888;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_ARGB8888;
    for (Uint32 i = 0; i < info.num_texture_formats; i++)
        if (info.texture_formats[i] == SDL_PIXELFORMAT_RGB888) return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_ARGB8888;
}

void VelmoraLabel::initSDL()
{
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    atexit(SDL_Quit_Wrapper);

    // Opening device 0 also fails when no controller is connected; that is only reported, and
    // start-up continues.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 && SDL_GameControllerOpen(0)) {
        printf("Initialize GAMECONTROLLER\n");
    } else {
        fprintf(stderr, "Couldn't initialize SDL gamecontroller: %s\n", SDL_GetError());
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 && SDL_JoystickOpen(0)) printf("Initialize JOYSTICK\n");

    screen_bpp = 32;
    window_title = icon_title = "Velmora";
    // SDL reads this hint when a texture is created, so it has to be set before screen_texture is
    // made.
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "linear");

    // The lowest display sets the limit, so that the window's height fits whichever display it
    // opens on.
    int smallest = -1;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0 && (smallest < 0 || mode.h < smallest)) smallest = mode.h;
    }
    // The window may take 90% of that height. On a 1080-line display h is 972, and a 1920 by 1080
    // game opens at 1728 by 972. With no display mode known, the huge limit keeps the game's own
    // size.
    const int h = smallest < 0 ? 89999 : int(smallest * 0.9);
    int width = screen_w, height = screen_h;
    if (h < screen_h) {
        // Multiplied before dividing, because the integer quotient h / screen_h would be 0 here.
        width = screen_w * h / screen_h;
        height = h;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen_on) flags |= fullscreen_window_flags;
    app_window = SDL_CreateWindow(window_title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, flags);
    if (!app_window) {
        fprintf(stderr, "Couldn't create SDL window: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    renderer = SDL_CreateRenderer(app_window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        fprintf(stderr, "Couldn't create SDL renderer: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    // Drawing stays in the game's coordinates; SDL scales it to whatever size the window has.
    SDL_RenderSetLogicalSize(renderer, screen_w, screen_h);
    screen_texture =
        SDL_CreateTexture(renderer, screenTextureFormat(), SDL_TEXTUREACCESS_STREAMING, screen_w, screen_h);
    if (!screen_texture) {
        fprintf(stderr, "Couldn't create SDL texture: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    if (SDL_SetTextureBlendMode(screen_texture, SDL_BLENDMODE_NONE) != 0) {
        fprintf(stderr, "Couldn't set SDL texture blend mode: %s\n", SDL_GetError());
        exitProcess(-1);
    }
    underline_y = screen_h - 1;
    setWindowIcon(app_window, use_app_icons);

    // Shows a cleared window at once, before the first real frame is composed.
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    fflush(stdout);
    openAudio(44100, AUDIO_S16LSB, 2);
}

void VelmoraLabel::openAudio(int freq, unsigned short format, int channels)
{
    if (Mix_OpenAudio(freq, format, channels, 4096) < 0) {
        fprintf(stderr, "Couldn't open audio device!\n  reason: [%s].\n", SDL_GetError());
        audio_open = false;
        return;
    }
    int got_freq = 0, got_channels = 0;
    Uint16 got_format = 0;
    // The device may run at other values than those asked for, so the actual ones are recorded.
    Mix_QuerySpec(&got_freq, &got_format, &got_channels);
    audio_freq = got_freq;
    audio_format = got_format;
    audio_channels = (unsigned char)got_channels;
    audio_open = true;
    // The mixer starts with 8 channels, too few for the channel numbers in the header, which go up
    // to 54.
    Mix_AllocateChannels(mix_channels);
    Mix_ChannelFinished(waveCallback);
}

void VelmoraLabel::quit()
{
    // Saved first, while everything the files are written from still exists.
    saveAll();
    if (midi_music) {
        Mix_HaltMusic();
        Mix_FreeMusic(midi_music);
        // Nulled so that a later freeSound, which the destructor calls, does not find a freed
        // pointer.
        midi_music = nullptr;
    }
    if (external_music) {
        Mix_HaltMusic();
        Mix_FreeMusic(external_music);
        external_music = nullptr;
    }
    // The mixer keeps its own copy of the music command until told otherwise.
    Mix_SetMusicCMD(nullptr);
    SteamAPI_Shutdown();
}

void VelmoraLabel::saveAll()
{
    saveEnvData();
    saveGlobalData();
    // The two logs and the read-text data are written only when their feature is on; the settings
    // and global data above are saved unconditionally.
    if (file_log_on) script_h.file_log.write(script_h);
    if (label_log_on) script_h.label_log.write(script_h);
    if (kidoku_skip_on) script_h.saveKidokuData();
}

void VelmoraLabel::disableGetButtonFlag()
{
    report_press_events = false;
    spclclk = false;
    get_zxc = get_tab = get_pageup = get_pagedown = false;
    get_insert = get_function = get_enter = get_cursor = false;
}
