// The engine object: everything beyond the script interpreter.
#ifndef VELMORA_VELMORALABEL_H
#define VELMORA_VELMORALABEL_H

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "AnimationInfo.h"
#include "CBString.h"
#include "DirtyRect.h"
#include "Fontinfo.h"
#include "SaveFile.h"
#include "ScriptParser.h"
#include "SubtitleDefs.h"
#include "font.h"
#include "platform.h"

class VelmoraLabel;
struct SMPEG;
// The mixer's channel-finished callback: posts the channel and its chunk's serial.
void waveCallback(int channel);
typedef int (VelmoraLabel::*EngineCommand)(const CBString& cmd);

// The engine's command table: command word to handler; filled once at start.
class sfunc_lut_t {
public:
    sfunc_lut_t();
    EngineCommand find(const CBString& word) const
    {
        const auto it = table.find(word);
        return it == table.end() ? nullptr : it->second;
    }
    size_t size() const { return table.size(); }
    std::unordered_map<CBString, EngineCommand, NameHash> table;
};

// Engine events, posted as SDL_USEREVENT + n.
enum UserEvent {
    music_finished = 1,
    midi_finished = 2,
    channel_finished = 3,
    external_music_finished = 4,
    phase_tick = 5,
    fade_tick = 6,
};

// Bits of wait_state_flags.
enum WaitState {
    wait_stepped = 0x1,
    wait_button = 0x2,
    wait_click = 0xc,
    wait_text = 0x10,
    wait_timer = 0x20,
    wait_text_keys = 0x40,
    wait_voice = 0x80,
    wait_menu_keys = 0x100,
};

class VelmoraLabel : public ScriptParser {
public:
    static const int sprite_count = 1000;
    static const int sprite2_count = 256;
    static const int mix_channels = 55;

    VelmoraLabel();
    ~VelmoraLabel() override;

    // Start-up and shut-down (VelmoraLabel.cpp).
    int init(const char* script_name);
    void initSteam();
    void initSDL();
    Uint32 screenTextureFormat() const;
    void openAudio(int freq, unsigned short format, int channels);
    CBString getSavePath();
    void quit();
    void saveAll();
    void disableGetButtonFlag();

    // Run loop and command table (VelmoraLabel_command.cpp).
    void executeLabel();
    bool finishLine();
    int parseLine();
    void setSkipMode(bool on) { skip_active = on; }
    // The voice lines (VelmoraLabel_sound_commands.cpp).
    int vCommand(const CBString& cmd);
    int dvCommand(const CBString& cmd);
    int quill_sayCommand(const CBString& cmd);
    static sfunc_lut_t func_lut;

    // Story text, click waits and the backlog (VelmoraLabel_text.cpp).
    int textCommand();
    int processText();
    int drawChar(const char* text, Fontinfo* fi, bool flush, bool record, SDL_Surface* dst, AnimationInfo* layer,
                 SDL_Rect* clip);
    void drawGlyph(SDL_Surface* dst, Fontinfo* fi, SDL_Color& colour, unsigned short ch, float x, int y, bool shadow,
                   AnimationInfo* layer, SDL_Rect* clip, SDL_Rect& out_rect);
    RenderedGlyph renderGlyph(Font* face, unsigned short ch, int size, float x_offset);
    void drawString(const char* s, rgb_t colour, Fontinfo* fi, bool flush, SDL_Surface* dst, SDL_Rect* out_rect,
                    AnimationInfo* layer, bool skip_blanks);
    void restoreTextBuffer();
    int enterTextDisplayMode(bool text = true);
    int leaveTextDisplayMode(bool force = false);
    int clickWait(bool draw_char);
    int clickNewPage(bool draw_char);
    void doClickEnd();
    // The click wait of auto mode, which ends by itself after the delay.
    void startAutoAdvanceWait();
    void newPage(bool reset_indent);
    void clearCurrentTextBuffer(int ring);
    void clearAllCurrentTextBuffers();
    void loadCursor(int no, const char* tagged_name, int x, int y, bool absolute);
    void resetSentenceFont();
    bool check_orphan_control();
    RenderedGlyph last_glyph;

    // Story text state and helpers of VelmoraLabel_text.cpp.
    enum ClickState { click_state_none = 0, click_state_line = 1, click_state_page = 2, click_state_no_stop = 3 };
    // The newest page of each ring; the backlog viewer returns to it.
    TextBuffer* live_text_pages[2] = {nullptr, nullptr};
    // Text at, and byte at, an offset of the current token; both report and
    // clamp an offset outside it.
    const char* strBufAt(int offset);
    char strBufByte(int offset)
    {
        const CBString& text = script_h.string_buffer;
        if (unsigned(offset) <= unsigned(text.length())) return text.c_str()[offset];
        return strBufByteOutside(offset);
    }
    char strBufByteOutside(int offset);
    bool textIsShown() const;
    bool ringReceivesText(int ring) const;
    // Appends bytes to the current page of each ring that receives text.
    void appendToPages(const char* bytes, int len);
    bool skippingText() const;
    int textWait(bool click_ends);
    int callTextSubroutine(int reason);
    // Layout steps of the line dispatch: the page indent before a line's
    // text, the move of a word that would not fit to the next line (returns
    // the byte length of the character at the offset), and a line break
    // recorded in the backlog.
    void setPageIndent();
    int breakBeforeWord();
    void newTextLine();
    // Draws a string layer's text into its image, one cell per colour.
    void buildStringLayer(AnimationInfo* anim, Fontinfo* fi);

    // Text window, language and backlog commands (VelmoraLabel_text_commands.cpp).
    struct WindowDef {
        int left = 0, top = 0, width = 0, height = 0;  // text area, screen pixels
        int font_size = 0;
        int pitch_x = 0, pitch_y = 0;
        int wait = 0;  // ms per character, -1 the speed table, 0 instant
        int bold = 0;
        int shadow = 0;
        CBString window;  // "#rrggbb" or the tagged name of the window picture
        int win_left = 0, win_top = 0, win_right = 0, win_bottom = 0;  // right and bottom inclusive
    };
    void DoSetwindow(WindowDef& def);
    void setwindowCore();
    // After a new window definition: the backlog emptied (only the current
    // pages when older ones are kept), the line and the window start afresh.
    void restartTextWindow(bool keep_older_pages);
    int setwindowCommand(const CBString& cmd);
    int setwindow2Command(const CBString& cmd);
    int setwindow3Command(const CBString& cmd);
    int textspeedCommand(const CBString& cmd);
    int gettextspeedCommand(const CBString& cmd);
    int textshowCommand(const CBString& cmd);
    int texthideCommand(const CBString& cmd);
    int textonCommand(const CBString& cmd);
    int textoffCommand(const CBString& cmd);
    int textclearCommand(const CBString& cmd);
    int texecCommand(const CBString& cmd);
    int tateyokoCommand(const CBString& cmd);
    int bidirectCommand(const CBString& cmd);
    int langCommand(const CBString& cmd);
    int getreadlangCommand(const CBString& cmd);
    int showlangCommand(const CBString& cmd);
    int lookbackflushCommand(const CBString& cmd);
    int lookbackbuttonCommand(const CBString& cmd);
    int setcursorCommand(const CBString& cmd);
    int erasetextwindowCommand(const CBString& cmd);
    int indentCommand(const CBString& cmd);
    int getcursorposCommand(const CBString& cmd);
    int gettextCommand(const CBString& cmd);
    int getlogCommand(const CBString& cmd);
    int checkpageCommand(const CBString& cmd);
    int locateCommand(const CBString& cmd);
    int plocateCommand(const CBString& cmd);
    int brCommand(const CBString& cmd);
    int puttextCommand(const CBString& cmd);
    int gettagCommand(const CBString& cmd);

    // Extension text and font commands (VelmoraLabel_text_extension.cpp).
    // Named window definitions; not kept in saved games.
    std::map<CBString, WindowDef> window_defs;
    int quill_speedpercentCommand(const CBString& cmd);
    int quill_defwindowCommand(const CBString& cmd);
    int quill_usewindowCommand(const CBString& cmd);
    int quill_text_extentCommand(const CBString& cmd);
    int quill_text_heightCommand(const CBString& cmd);
    int quill_centre_lineCommand(const CBString& cmd);
    int quill_char_setCommand(const CBString& cmd);
    int quill_font_styleCommand(const CBString& cmd);
    int quill_map_fontCommand(const CBString& cmd);
    int quill_hinting_modeCommand(const CBString& cmd);
    int quill_ligate_controlCommand(const CBString& cmd);

    // Event loop, phases and timers (VelmoraLabel_event.cpp).
    int eventLoop();
    void advancePhase(int64_t ms = 0);
    void startTimer(int64_t ms);
    void queueRerender();
    void flushEvent();
    // The sound events' handler lives with the sound code (VelmoraLabel_sound.cpp).
    void flushEventSub(const SDL_Event& event);
    void timerEvent();
    void trapHandler();
    int getRefreshRateDelay();
    void rerender();
    // The click voice of a line or page wait (VelmoraLabel_sound.cpp).
    void playClickVoice();
    // One heartbeat tick; false when the chain stops (window hidden).
    bool heartbeat();
    // The clock every timing decision reads; tests put their own in.
    Uint64 (*clock_source)() = SDL_GetTicks64;
    int64_t now() const { return int64_t(clock_source()); }
    // Whether a scheduled phase is due at the given time.
    bool phaseIsDue(int64_t at) const { return phase_due && at - phase_due_tick >= 0; }
    // How long an idle tick waits for events: until the phase or the next
    // frame that must be presented is due; -1 when nothing is due.
    static int64_t idleWait(int64_t now, int64_t last_present, int64_t period, bool present_pending,
                            bool phase_pending, int64_t due);
    // Sleeps until an event is queued or ms have passed (-1: no limit); the
    // event stays queued.
    void waitForEvent(int64_t ms);

    // Resets and settings file (VelmoraLabel_system.cpp).
    void reset();
    void resetSub();
    void loadEnvData();
    void saveEnvData();
    void setAutoMode(bool on);
    void clearGameVariables();
    int defineresetCommand(const CBString& cmd);
    [[noreturn]] int endCommand(const CBString& cmd);
    int gameCommand(const CBString& cmd);
    int resetCommand(const CBString& cmd);

    // Saved games and the save commands (VelmoraLabel_file.cpp). A save
    // point takes the state into snapshot_state and its bytes into
    // save_copy; a save writes save_copy to the slot. Loading decodes the
    // whole file into loaded_state before anything of it is applied.
    using SaveFileType = ::SaveFileType;
    // Takes a save point (slot < 0) or saves to the slot; 0, or -1 when the
    // slot's file could not be written. A trailer (the savegame command's
    // is "") follows the body in quotes and an asterisk.
    int saveSaveFile(int slot, const char* trailer = nullptr);
    void saveMagicNumber(bool output);
    void saveSaveFile2(bool output);
    // Reads and applies the slot's file; 0, or -1 (reported, nothing changed).
    int loadSaveFile(int slot);
    // Decodes the body at io_pos and applies it; 0, or -1 as above.
    int loadSaveFile2(SaveFileType type, int version);
    void searchSaveFile(SaveFileInfo& info, int slot);
    // What follows a successful load, for loadgame and the load menu alike:
    // screen redrawn, modes off, buttons and choices gone, the load
    // subroutine called. The caller then reads the next token.
    void afterLoad();
    void takeSaveState(SavedGame& game);
    // Applies a record that the codec accepted.
    void applySaveState(const SavedGame& game);
    // The limits of the loaded script that a save file is checked against.
    SaveScript saveScript() const;
    void resetSaveState();
    int savegameCommand(const CBString& cmd);
    int loadgameCommand(const CBString& cmd);
    int saveonCommand(const CBString& cmd);
    int saveoffCommand(const CBString& cmd);
    int savetimeCommand(const CBString& cmd);
    int savefileexistCommand(const CBString& cmd);
    SavedGame snapshot_state;
    SavedGame loaded_state;
    CBString load_problem;  // what made the last load refuse a file

    // Timer, input-query and mode commands (VelmoraLabel_timer.cpp).
    int autoclickCommand(const CBString& cmd);
    int automode_timeCommand(const CBString& cmd);
    int clickCommand(const CBString& cmd);
    int delayCommand(const CBString& cmd);
    int gettimerCommand(const CBString& cmd);
    int getcursorCommand(const CBString& cmd);
    int getenterCommand(const CBString& cmd);
    int getfunctionCommand(const CBString& cmd);
    int getinsertCommand(const CBString& cmd);
    int getmouseposCommand(const CBString& cmd);
    int getpageCommand(const CBString& cmd);
    int getpageupCommand(const CBString& cmd);
    int gettabCommand(const CBString& cmd);
    int getzxcCommand(const CBString& cmd);
    int isdownCommand(const CBString& cmd);
    int isfullCommand(const CBString& cmd);
    int ispageCommand(const CBString& cmd);
    int isskipCommand(const CBString& cmd);
    int trapCommand(const CBString& cmd);
    int menu_automodeCommand(const CBString& cmd);
    int menu_fullCommand(const CBString& cmd);
    int menu_windowCommand(const CBString& cmd);
    int movemousecursorCommand(const CBString& cmd);
    int resettimerCommand(const CBString& cmd);
    int rmodeCommand(const CBString& cmd);
    int skipoffCommand(const CBString& cmd);
    int waitCommand(const CBString& cmd);
    int waittimerCommand(const CBString& cmd);
    void warpMouse(int x, int y);

    // Registry and plug-in emulation, addresses, achievements and the other
    // system commands (VelmoraLabel_system_commands.cpp).
    int getregCommand(const CBString& cmd);
    int exec_dllCommand(const CBString& cmd);
    int getretCommand(const CBString& cmd);
    int shellCommand(const CBString& cmd);
    int steamsetachieveCommand(const CBString& cmd);
    int captionCommand(const CBString& cmd);
    int fileexistCommand(const CBString& cmd);
    int getversionCommand(const CBString& cmd);
    int splitCommand(const CBString& cmd);
    int rndCommand(const CBString& cmd);
    int tablegotoCommand(const CBString& cmd);
    int jumpfCommand(const CBString& cmd);
    int jumpbCommand(const CBString& cmd);
    int inputCommand(const CBString& cmd);
    int spstrCommand(const CBString& cmd);
    // Opens the registry or plug-in file under its own name, else in the
    // first game folder; reports it and gives null when neither opens.
    FILE* openEmulationFile(const CBString& name);
    // Opens an address in the desktop's handler; tests put a recorder in.
    bool (*address_opener)(const char* address) = platformOpenAddress;

    // Screen composition and presentation (VelmoraLabel_refresh.cpp).
    enum RefreshMode {
        refresh_normal = 1,
        refresh_reduced = 2,
        refresh_shadow = 4,
        refresh_text = 8,
        refresh_cursor = 16,
    };
    int refreshMode() const { return text_display_state == 1 ? text_refresh_flags : refresh_normal; }
    void refreshSurface(SDL_Surface* dst, SDL_Rect* clip, int mode);
    void flush(int mode, SDL_Rect* rect = nullptr, bool clear_dirty = true, bool direct = false);
    void flushDirect(SDL_Rect& rect, int mode, bool update_texture = true);
    void redrawWholeScreen();
    void createBackground();
    // Colour backgrounds keep no pixels until a command draws the layer itself.
    void giveBackgroundPixels();
    void makeNegaSurface(SDL_Surface* s, SDL_Rect& r);
    void makeMonochromeSurface(SDL_Surface* s, SDL_Rect& r);
    void alphaMaskBlend(SDL_Surface* mask, int kind, unsigned value, SDL_Rect* clip, SDL_Surface* from = nullptr,
                        SDL_Surface* to = nullptr, SDL_Surface* dst = nullptr);
    void alphaBlendText(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* glyph, SDL_Color& colour, SDL_Rect* clip,
                        bool rotate);
    void refreshSprite(int no, bool visible, int cell, SDL_Rect* check1, SDL_Rect* check2);
    // The text window background (VelmoraLabel_text.cpp).
    void shadowTextDisplay(SDL_Surface* dst, SDL_Rect& clip);
    // The buttons' step of the composition: every shown button in number order.
    void drawButtons(SDL_Surface* dst, SDL_Rect& clip);
    // Copies r from the composite to the upload surface and the texture.
    void uploadRect(const SDL_Rect& r);
    DirtyRect dirty_rect;
    unsigned char mono_tint_table[256][3] = {};
    rgb_t mono_tint_color;

    // Cell animation (VelmoraLabel_animation.cpp).
    int proceedAnimation();
    int estimateNextDuration(AnimationInfo* anim, SDL_Rect& rect, int shortest);
    void resetRemainingTime(int ms);
    void stopAnimation(int click_state);

    // Drawing, bars, numbers, screenshots (VelmoraLabel_draw.cpp).
    int getscreenshotCommand(const CBString& cmd);
    int savescreenshotCommand(const CBString& cmd);
    int deletescreenshotCommand(const CBString& cmd);
    int barCommand(const CBString& cmd);
    int barclearCommand(const CBString& cmd);
    int drawCommand(const CBString& cmd);
    int drawfillCommand(const CBString& cmd);
    int drawclearCommand(const CBString& cmd);
    int drawbgCommand(const CBString& cmd);
    int drawtextCommand(const CBString& cmd);
    int drawspCommand(const CBString& cmd);
    int bgcopyCommand(const CBString& cmd);
    int drawsp2Command(const CBString& cmd);
    int drawsp3Command(const CBString& cmd);
    int drawbg2Command(const CBString& cmd);
    int prnumCommand(const CBString& cmd);
    int prnumclearCommand(const CBString& cmd);
    // Bar or number no made anew from its values (screen pixels), for the
    // commands and for saved games.
    void makeBar(int no, int value, int x, int y, int width, int height, int max, rgb_t colour);
    void makeNumber(int no, int value, int x, int y, int glyph_width, int glyph_height, rgb_t colour);

    // Sprites (VelmoraLabel_sprite.cpp).
    int lspCommand(const CBString& cmd);
    int mspCommand(const CBString& cmd);
    int cspCommand(const CBString& cmd);
    int vspCommand(const CBString& cmd);
    int vsp_whenCommand(const CBString& cmd);
    int cellCommand(const CBString& cmd);
    int allsphideCommand(const CBString& cmd);
    int getspmodeCommand(const CBString& cmd);
    int getspsizeCommand(const CBString& cmd);
    int spreloadCommand(const CBString& cmd);
    int strspCommand(const CBString& cmd);
    int logspCommand(const CBString& cmd);
    int sp_rgb_gradationCommand(const CBString& cmd);
    // False (and the range report) when no is outside the set.
    bool spriteInRange(const CBString& cmd, int no, bool second);

    // Backgrounds, standing pictures, filters (VelmoraLabel_bg.cpp).
    int bgCommand(const CBString& cmd);
    int ldCommand(const CBString& cmd);
    int clCommand(const CBString& cmd);
    int printCommand(const CBString& cmd);
    int talCommand(const CBString& cmd);
    int humanorderCommand(const CBString& cmd);
    int negaCommand(const CBString& cmd);
    int monocroCommand(const CBString& cmd);
    int repaintCommand(const CBString& cmd);
    int tachistateCommand(const CBString& cmd);
    int ofscopyCommand(const CBString& cmd);
    int quakeCommand(const CBString& cmd);
    // While a command's transition runs, each run of it draws the next frame.
    bool transitionRunning() const { return (wait_state_flags & wait_stepped) != 0; }

    // Screen transitions (VelmoraLabel_effect.cpp). A command starts one with
    // setEffect and, while wait_stepped is set, is run again each phase and
    // draws the next frame with doEffect.
    enum EffectType {
        effect_none = 0,
        effect_instant = 1,
        effect_shutter_left = 2,
        effect_shutter_right = 3,
        effect_shutter_top = 4,
        effect_shutter_bottom = 5,
        effect_curtain_left = 6,
        effect_curtain_right = 7,
        effect_curtain_top = 8,
        effect_curtain_bottom = 9,
        effect_crossfade = 10,
        effect_scroll_left = 11,
        effect_scroll_right = 12,
        effect_scroll_up = 13,
        effect_scroll_down = 14,
        effect_mask_fade = 15,
        effect_mosaic_out = 16,
        effect_mosaic_in = 17,
        effect_mask_crossfade = 18,
        effect_dll = 99,
        effect_quake_y = 100,
        effect_quake_x = 101,
        effect_quake = 102,
    };
    int setEffect(Effect& e, bool make_to_image, bool update_textless);
    int doEffect(Effect& e, bool clear_dirty);
    // Draws the frame of type t at p ms of d (d > 0) into the composite.
    void effectFrame(Effect& e, int t, int p, int d);
    // Copies src of surface to dst of the composite, both cut to the dirty
    // bounding box and to their surfaces by the same amount.
    void drawEffect(SDL_Rect* dst, SDL_Rect* src, SDL_Surface* surface);
    void generateMosaic(SDL_Surface* src, int level);
    // The vertical or horizontal quake's offset at p ms of d for amplitude a > 0.
    static int quakeOffset(int p, int d, int a);
    int effect_counter = 0;      // ms elapsed in the running transition
    int effect_frame_delta = 0;  // ms since the previous frame
    bool effect_first_frame = false;
    int64_t effect_prev_ticks = 0;
    int64_t effect_start_ticks = 0;  // the latest frame; recorded only
    // Effect 99's plug-in name with its parameters, and the text after its first "/".
    CBString dll, params;

    // The emulated plug-in transitions (VelmoraLabel_effect_plugin.cpp);
    // their tables live until the engine reset frees them.
    struct BreakupCell {
        int column, row;  // in cells
        int direction;    // 0 ... 7
        int timer;
        int form;
    };
    static const int breakup_cell_size = 24;
    void buildSinTable();
    void buildCosTable();
    void buildWhirlTable();
    void buildBreakupCellforms();
    void initBreakup(const char* params);
    void buildBreakupMask();
    void effectCascade(const char* params, int duration);
    void effectWhirl(const char* params, int duration);
    void effectTrvswave(const char* params, int duration);
    void effectBreakup(const char* params, int duration);
    // Frees the tables (engine reset).
    void resetEffectTables();
    int* sin_table = nullptr;
    int* cos_table = nullptr;
    int* whirl_table = nullptr;
    unsigned char* breakup_cellforms = nullptr;
    unsigned char* breakup_mask = nullptr;
    BreakupCell* breakup_cells = nullptr;
    int breakup_mode = 0;
    int breakup_window[4] = {};  // first column, first row, columns, rows
    int n_cells = 0, tot_frames = 0, last_frame = 0;
    int cascade_lines_done = 0;

    // Region copy and the credits roll from the button image (VelmoraLabel_blt.cpp).
    int bltCommand(const CBString& cmd);
    int endrollCommand(const CBString& cmd);
    // The scaled, unblended copy of both into the composite, uploaded at once.
    void bltScaled(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
    // The upload surface to the whole texture and the window.
    void presentUploadSurface();

    // Movies and subtitles (VelmoraLabel_movie.cpp). A movie runs an event
    // and frame loop of its own until it ends or is skipped.
    int mpegplayCommand(const CBString& cmd);
    int aviCommand(const CBString& cmd);
    // 1 when the window was asked to close during the movie, else 0.
    int playMPEG(const CBString& name, bool click_skip, SubtitleDefs& subtitles);
    int playAVI(const CBString& name, bool click_skip);
    // The parsed subtitle file; empty when it is missing.
    SubtitleDefs parseSubtitles(CBString name);
    // False for a bad line (a bad colour stops the program, as elsewhere).
    bool parseSubtitleLine(const CBString& line, SubtitleDefs& defs);
    SubAndTexture* makeSubtitleOverlay(const CBString& text, const SubtitleDefs::Def& def);

    // Option setters: each only stores its value (VelmoraLabel.cpp).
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
    // scale: the enlargement the picture will get, for the size check made
    // on its header before it is decoded.
    SDL_Surface* createSurfaceFromFile(const CBString& name, int* location, int scale = 1);
    SDL_Surface* createRectangleSurface(const CBString& name);
    // Template of the layer pixel format that pictures are converted to.
    SDL_Surface* one_pixel_surface = nullptr;

    // Window, renderer and surfaces.
    SDL_Window* app_window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screen_texture = nullptr;
    SDL_Surface* composite_surface = nullptr;
    SDL_Surface* textless_screen_surface = nullptr;
    SDL_Surface* upload_surface = nullptr;
    SDL_Surface* transition_to_surface = nullptr;
    SDL_Surface* transition_from_surface = nullptr;
    SDL_Surface* transition_work_surface = nullptr;
    SDL_Surface* screenshot_surface = nullptr;
    CBString window_title, icon_title;

    // Layers.
    AnimationInfo button_image_layer, bg_layer, text_layer, text_window_layer;
    AnimationInfo standing_layers[3];
    AnimationInfo cursor_layers[2];
    AnimationInfo lookback_button_layers[4];
    AnimationInfo* sprites = nullptr;
    AnimationInfo* sprites2 = nullptr;
    AnimationInfo* bar_layers[100] = {};
    AnimationInfo* prnum_layers[100] = {};
    int human_order[3] = {2, 1, 0};

    // Sound playback, music, volumes and the sound commands
    // (VelmoraLabel_sound.cpp, VelmoraLabel_sound_commands.cpp).
    static const int channel_voice = 0, channel_se_first = 1, channel_se_last = 49, channel_wave = 50;
    static const int channel_music = 52, channel_loopbgm_intro = 53, channel_loopbgm_loop = 54;
    // Bits of the format asked of playSound and of its result.
    enum SoundFormat {
        sound_preload = 1,
        sound_chunk = 2,
        sound_ogg = 4,
        sound_ogg_stream = 8,
        sound_mp3 = 16,
        sound_midi = 32,
        sound_other = 64,
    };
    int playSound(const CBString& name, int format, bool loop, int channel = 0);
    int playWave(Mix_Chunk* chunk, int format, bool loop, int channel);
    int playOGG(int format, unsigned char* data, long length, bool loop, int channel);
    int playMP3();
    int playMIDI(bool loop);
    int playExternalMusic(bool loop);
    void stopBGM(bool continuing);
    void stopDWAVE(int channel);
    void stopAllDWAVE();
    void setCurMusicVolume(int volume);
    void setVolumeMute(bool mute);
    bool playingMusic();
    void startFadeOut(Uint32 ms);
    void fadeStep();
    void stopSoundTimers();
    void releaseMusicBuffer();
    // Stops and frees every sound, music and sound timer (shut-down).
    void freeSound();
    // Handles one sound event; true for the end of the chunk still on its channel.
    bool soundEventSub(const SDL_Event& event);
    int waveCommand(const CBString& cmd);
    int wavestopCommand(const CBString& cmd);
    int stopCommand(const CBString& cmd);
    int dwaveCommand(const CBString& cmd);
    int dwaveplayCommand(const CBString& cmd);
    int dwavestopCommand(const CBString& cmd);
    int playCommand(const CBString& cmd);
    int playstopCommand(const CBString& cmd);
    int mp3Command(const CBString& cmd);
    int mp3volCommand(const CBString& cmd);
    int mp3fadeoutCommand(const CBString& cmd);
    int loopbgmCommand(const CBString& cmd);
    int loopbgmstopCommand(const CBString& cmd);
    int voicevolCommand(const CBString& cmd);
    int sevolCommand(const CBString& cmd);
    int chvolCommand(const CBString& cmd);
    int getvolCommand(const CBString& cmd);
    // Brings the mixer to a format: 0 when it already is, 1 when reopened
    // so, -1 when that failed and it was opened at 44100 Hz 16-bit stereo
    // instead (audio_open says whether that worked). Reopening stops every
    // channel, so their chunks are freed.
    int matchAudioFormat(int freq, Uint16 format, int channels);
    // The MPEG music hook for a decoder, and its removal: the end events
    // the old hook may still have queued are then ignored.
    void hookMpegStream(SMPEG* mpeg);
    void unhookMusic();
    Uint32 fade_start_ticks = 0, fade_duration_ms = 0;
    // The last channel-finished event was for the chunk still on its channel.
    bool channel_event_current = false;

    // Sound.
    bool audio_open = false;
    int audio_freq = 0;
    Uint16 audio_format = 0;
    int audio_channels = 0;
    Mix_Chunk* channel_chunks[mix_channels] = {};
    int channel_volumes[mix_channels] = {};
    Mix_Music* midi_music = nullptr;
    Mix_Music* external_music = nullptr;
    SMPEG* mp3_stream = nullptr;
    unsigned char* music_buffer = nullptr;
    size_t music_buffer_length = 0;
    CBString wave_file_name, midi_file_name, music_file_name;
    CBString loop_bgm_names[2];
    bool wave_loop = false, midi_loop = false, music_loop = false, music_save = false;
    bool volume_on = true;

    // Settings.
    int text_speed_no = 1;
    bool page_skip_active = false;

    // Modes, waits and input state.
    bool skip_active = false;
    bool auto_advance_active = false;
    int64_t auto_advance_delay_ms = 3000;
    int64_t autoclick_delay_ms = 0;
    int64_t pending_wait_ms = -1;
    bool btntime2_on = false;
    int64_t btntime_ms = 0;
    int64_t btnwait_elapsed_ms = 0;
    bool report_press_events = false;
    bool in_system_call = false;
    int system_menu_mode = 0;
    bool click_key_latch = false;
    int shift_keys_down = 0;
    int ctrl_keys_down = 0;
    int text_display_state = 0;
    int text_refresh_flags = 13;
    int erase_text_window_mode = 1;
    int wait_state_flags = 0;
    bool text_leave_deferred = false;
    bool all_sprites_hidden = false, all_sprites2_hidden = false;
    int edit_mode = 0;
    bool line_continues = false;
    bool spclclk = false;
    int hover_button = 0;
    bool get_zxc = false, get_tab = false, get_pageup = false, get_pagedown = false;
    bool get_insert = false, get_function = false, get_enter = false, get_cursor = false;
    bool text_window_on = true;
    bool cursor_anim_flag = false;
    CBString getret_str;
    int getret_int = 0;
    bool mono_tint_on = false;
    int negative_mode = 0;
    int click_trap_mask = 0;
    CBString click_trap_label;
    bool save_allowed = true;
    bool save_point_fresh = true;
    int textgosub_reason = 0;
    int indent_count = 0;
    int text_line_state = 0;
    bool button_down = false;
    std::set<unsigned short> indent_chars, break_chars;

    // Buttons and button waits (VelmoraLabel_button.cpp).
    enum ButtonType { button_image = 0, button_sprite = 1, button_exbtn = 2, button_lookback = 3, button_text = 4 };
    struct ButtonElt {
        int type = button_image;
        int sprite_no = 0;
        CBString exbtn_ctl;  // run when the button becomes hovered (button_exbtn)
        SDL_Rect select_rect = {0, 0, 0, 0};
        SDL_Rect image_rect = {0, 0, 0, 0};
        // [0] hovered, [1] not hovered; owned for button_image and button_text.
        AnimationInfo* anim[2] = {nullptr, nullptr};
        int show_flag = 0;  // 0 nothing, 1 anim[0], 2 anim[1]
    };
    typedef std::map<int, ButtonElt> ButtonMap;
    // Hover check at a pointer position: switches button images and flushes
    // only when the button under the pointer changes.
    void mouseOverCheck(int x, int y);
    void refreshMouseOverButton();
    // Runs an extended button's control string (hide, show, move, sound).
    void decodeExbtnControl(const CBString& ctl, SDL_Rect* check1, SDL_Rect* check2);
    // Frees the layers the buttons own, empties the map and the default control string.
    void deleteButtons();
    // Erases the sprite buttons of a sprite (the sprite is being cleared).
    void buttonsRemoveSprite(int sprite_no);
    // Frees the layer a button owns (button_image, button_text).
    static void freeButtonLayers(ButtonElt& button);
    // The entry of a number, made new: an old entry's owned layer is freed.
    ButtonElt& newButton(int no, int type);
    // A new sprite button over the sprite's area; a sprite with a picture is shown.
    ButtonElt& newSpriteButton(int no, int type, int sprite_no);
    // The focused entry, or the first when the focus names none; end() when empty.
    ButtonMap::iterator focusedButton();
    // Loads the btndef picture, forced opaque; false (and no picture) when it is missing.
    bool loadButtonImage(const CBString& name);
    void resetButtons();
    int btndefCommand(const CBString& cmd);
    int btnCommand(const CBString& cmd);
    int spbtnCommand(const CBString& cmd);
    int exbtnCommand(const CBString& cmd);
    int btnwaitCommand(const CBString& cmd);
    int btntimeCommand(const CBString& cmd);
    int btndownCommand(const CBString& cmd);
    int spclclkCommand(const CBString& cmd);
    static constexpr int no_focus = INT32_MIN;
    ButtonMap buttons;
    int focused_button = no_focus;  // a button number: looked up again when used
    CBString exbtn_default_ctl;
    int hover_x = 0, hover_y = 0;
    uint64_t btnwait_start_ticks = 0;

    // Choices (VelmoraLabel_select.cpp).
    struct SelectElt {
        CBString text;   // the line shown; may be empty
        CBString label;  // target label without "*"; "" for selnum
    };
    int selectCommand(const CBString& cmd);
    int cselbtnCommand(const CBString& cmd);
    int cselgotoCommand(const CBString& cmd);
    int getcselnumCommand(const CBString& cmd);
    int getcselstrCommand(const CBString& cmd);
    // Lays a line out at the font's pen as a two-cell string layer (off and
    // on colour) and returns a text button for it; the pen goes to the next line.
    ButtonElt getSelectableSentence(const CBString& text, Fontinfo* font, bool, bool nofile);
    // Reads the choice list, which may run over several lines, into select_links.
    void readSelectLinks(const CBString& cmd, bool texts_only);
    // The recorded choice of a script index; fatal "<cmd>: no select link" when there is none.
    const SelectElt& selectLink(const CBString& cmd, int index);
    void resetChoices();
    std::vector<SelectElt> select_links;
    const char* select_end_pos = nullptr;  // behind the whole list

    // Keyboard, mouse and controller input (VelmoraLabel_input.cpp).
    void keyPressEvent(SDL_KeyboardEvent* event);
    void keyDownEvent(SDL_KeyboardEvent* event);
    void keyUpEvent(SDL_KeyboardEvent* event);
    void mousePressEvent(SDL_MouseButtonEvent* event);
    void mouseWheelEvent(SDL_MouseWheelEvent* event);
    void mouseMoveEvent(SDL_MouseMotionEvent* event);
    void variableEditMode(SDL_KeyboardEvent* event);
    void shiftCursorOnButton(int steps);
    // A controller button acts as a key; a joystick axis as an arrow key.
    void controllerButtonEvent(const SDL_ControllerButtonEvent& event);
    void joystickAxisEvent(SDL_JoyAxisEvent& event);
    static int transKey(int key) { return key; }
    static SDL_Keycode transControllerButton(unsigned char button);
    static SDL_Keycode transJoystickButton(unsigned char) { return SDLK_UNKNOWN; }
    // The arrow-key event for an axis motion; type 0 when there is none.
    static SDL_KeyboardEvent transJoystickAxis(SDL_JoyAxisEvent& event);
    // Whether the right-click menu has items to show.
    bool rmenuItemsExist() const { return !rmenu_items.empty(); }
    // Centre of a button's selection area, kept on the screen.
    SDL_Point buttonCentre(const ButtonElt& button) const;
    void showEditPrompt();
    // Ends the awaited input: the waiting command reads the result when the phase runs.
    void endWaitByInput(bool click_voice);
    // Input while auto mode runs only ends it; true when it did.
    bool inputEndsAutoMode();
    int edit_var_index = 0;
    // Held wider than a script integer so that a digit past the range can be refused.
    int64_t edit_value = 0;
    int edit_sign = 1;
    CBString edit_status_text;

    // System calls and system menus (VelmoraLabel_system_menu.cpp). A call
    // runs at the next phase instead of the script; while it runs, the
    // story's buttons, choices, wait state, pointer, window state and click
    // cursor are sheltered and come back unchanged when it ends. Each menu
    // runs in two passes: the first draws it and starts a button wait, the
    // second acts on clicked_button.
    void enterSystemCall();
    // Without restore (reset, load) the sheltered story state is dropped.
    void leaveSystemCall(bool restore = true);
    void executeSystemCall();
    void executeSystemSkip();
    void executeSystemReset();
    void executeSystemSave();
    void executeSystemYesNo();
    void executeSystemLoad();
    void executeSystemLookback();
    void executeWindowErase();
    void executeSystemMenu();
    void executeSystemAutomode();
    void executeSystemEnd();
    void createSaveLoadMenu(bool save);
    void setupLookbackButton();
    void playMenuVoice(int no);
    // Reset and end go through the yes/no question first.
    void askYesNo(int call);
    // The backlog viewer's pages move one step older or newer and are shown.
    void showLookbackPage();
    void leaveLookback();
    // Frees the sheltered story buttons; part of the engine reset.
    void resetSystemMenus();
    int systemcallCommand(const CBString& cmd);
    int yesno_caller = 0;  // the call whose confirmation is up (7 while the right-click menu is)
    int yesno_slot = 0;
    ButtonMap saved_buttons;
    CBString saved_exbtn_default_ctl;
    int saved_focused_button = no_focus;
    std::vector<SelectElt> saved_select_links;
    int saved_wait_state = 0, saved_text_display_state = 0;
    bool saved_cursor_anim_flag = false;
    int saved_mouse_x = 0, saved_mouse_y = 0;

    // Locale strings and message formatting (VelmoraLabel_locale.cpp).
    struct LocaleStrings {
        CBString message_save_label, message_save_exist, message_save_confirm, message_load_confirm;
        CBString message_reset_confirm, message_end_confirm;
        CBString message_yes, message_no, message_empty, message_space;
        CBString months[12];
        CBString days[7];
        CBString am_pm[2];
        CBString digits[10];
    };
    // Columns a formatted message lines up at most.
    static const int message_columns = 5;
    LocaleStrings locale;
    void initLocale();
    int localestringCommand(const CBString& cmd);
    // A number as text, filled with the locale's space and, when asked, its digits.
    CBString stringFromInteger(int no, int width, bool zero_pad, bool locale_digits);
    // Expands a slot-description format and returns its width with cur_font.
    // With both column arguments, the measuring pass records how wide each
    // column is and the drawing pass pads every column to that width.
    float processMessage(CBString& out, const CBString& format, const SaveFileInfo& info,
                         std::vector<float>* tab_widths, int* tab_count, bool measure);

    // Event loop.
    uint64_t timer_base_ticks = 0;
    bool phase_due = false;
    int64_t phase_due_tick = 0;
    bool cursor_warp_armed = false;
    int motion_x = 0, motion_y = 0;
    int mouse_x = 0, mouse_y = 0;
    bool ignore_release = false;
    int press_x = -1, press_y = -1;
    int frame_period = 16;
    // How the idle wait learns of events: the video driver's own wait, a
    // watch on pushed events, or pumping once a frame period.
    enum IdleWake { wake_by_driver, wake_by_push, wake_by_polling } idle_wake = wake_by_polling;
    SDL_sem* wake_sem = nullptr;
    int64_t last_present_tick = -1;  // -1 before the first presentation
    // The texture or the window changed since the last presentation.
    bool needs_present = true;
    bool pointer_follows_focus = true;
};

// The texture of the playing movie and the subtitle pictures of its styles;
// null and empty outside a movie.
extern SDL_Texture* video_texture;
extern std::vector<SubAndTexture*> overlays;

// Save folder choice: the store's installation folder, else beside the
// bundle or in the working folder.
CBString Steam_GetSavePath();
CBString Local_GetSavePath();
// 0 when path exists as a folder afterwards; else a warning and 1.
int makeFolder(CBString* path);

class ISteamUserStats;
// Unlocks an achievement through the store's statistics, or reports that
// there are none (null stats).
void unlockAchievement(ISteamUserStats* stats, const char* name);

#endif
