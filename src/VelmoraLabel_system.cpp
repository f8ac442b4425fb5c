// Engine resets, the settings file "envdata", and the commands that start,
// restart and end a game.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "VelmoraLabel.h"
#include "ligatures.h"
#include "process_exit.h"

// "VELM" in file order, as a little-endian integer.
static const int envdata_marker = int(uint32_t('V') | uint32_t('E') << 8 | uint32_t('L') << 16 | uint32_t('M') << 24);

// 100 - v without overflow: a damaged file can hold any integer.
static int distanceFrom100(int v)
{
    // The 64-bit difference is clamped: for INT_MIN it is 2147483748, which becomes INT_MAX.
    // Applying the function twice gives ordinary volumes back: 70 is saved as 30, and 30 is read
    // as 70.
    const int64_t r = int64_t(100) - v;
    return r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : int(r);
}

// Defaults are set first, so values the file lacks or holds out of range fall back to them.
void VelmoraLabel::loadEnvData()
{
    volume_on = true;
    text_speed_no = 1;
    page_skip_active = false;
    kidoku_mode_on = true;
    no_envdata = true;
    fullscreen_window_flags = 0x1001;
    save_dir = "";

    if (loadFileIOBuf("envdata") != 0) {
        default_font_name = "Sans";
        music_volume = voice_volume = se_volume = 100;
    } else {
        // The reads from here on must follow the order of writes in saveEnvData. Values that are
        // not wanted are still read, or each later field would be taken from the wrong place.
        no_envdata = false;
        readInt();  // full screen: the window exists already
        if (readInt() == 0) volume_on = false;
        const int speed = readInt();
        // Speeds other than 0, 1 and 2 are replaced by 1.
        text_speed_no = speed >= 0 && speed <= 2 ? speed : 1;
        readInt();  // page skip
        default_font_name = readStr();
        if (default_font_name.empty()) default_font_name = "Sans";
        readInt();
        readStr();
        voice_volume = distanceFrom100(readInt());
        se_volume = distanceFrom100(readInt());
        music_volume = distanceFrom100(readInt());
        if (readInt() == 0) kidoku_mode_on = false;
        readInt();
        save_dir = readStr();
        if (!save_dir.empty()) script_h.setSavedir(save_dir);
        int marker = readInt();
        // A leading 1000 is skipped, so the marker is recognised with or without it. The window
        // flags are read only behind a matching marker; otherwise the default stays.
        if (marker == 1000) marker = readInt();
        if (marker == envdata_marker) fullscreen_window_flags = unsigned(readInt());
    }
    // Channel 0 carries the voice and the other channels start at the effect volume.
    channel_volumes[0] = voice_volume;
    for (int i = 1; i < 50; i++) channel_volumes[i] = se_volume;
}

void VelmoraLabel::saveEnvData()
{
    io_pos = 0;
    // The first pass runs the same writes without output, so that the buffer can be allocated
    // before the second pass fills it. Both passes must make identical calls, or the size would
    // not fit the data.
    for (int pass = 0; pass < 2; pass++) {
        const bool output = pass == 1;
        writeInt(fullscreen_on ? 1 : 0, output);
        writeInt(volume_on ? 1 : 0, output);
        writeInt(text_speed_no, output);
        writeInt(page_skip_active ? 1 : 0, output);
        writeStr(default_font_name, output);
        writeInt(0, output);
        writeStr("", output);
        // Volumes are stored as their distance from 100, which loadEnvData undoes with the same
        // function.
        writeInt(distanceFrom100(voice_volume), output);
        writeInt(distanceFrom100(se_volume), output);
        writeInt(distanceFrom100(music_volume), output);
        writeInt(kidoku_mode_on ? 1 : 0, output);
        writeInt(0, output);
        writeStr(save_dir, output);
        writeInt(1000, output);
        writeInt(envdata_marker, output);
        writeInt(int(fullscreen_window_flags), output);
        if (!output) allocFileIOBuf();
    }
    if (saveFileIOBuf("envdata") != 0) fprintf(stderr, "can't open envdata for writing\n");
}

void VelmoraLabel::clearGameVariables()
{
    // Variables from global_border upward are global and keep their values.
    for (int i = 0; i < script_h.global_border; i++) {
        ScriptHandler::VariableData& v = script_h.getVariableData(i);
        // The message has to come before the assignment, while the old value is still there to
        // print.
        if (v.watch_no >= 0)
            fprintf(stderr, "WATCH (line %d): %%%d: %d -> %d\n", script_h.getLineByAddress(script_h.current_pos, true),
                    v.watch_no, v.num, 0);
        v.num = 0;
        if (!v.str.empty()) v.str = "";
    }
}

// The full reset: mode, timing and input state first, then resetSub for the per-game state, and
// the saved global variables at the end. resetCommand calls resetSub alone.
void VelmoraLabel::reset()
{
    auto_advance_active = false;
    auto_advance_delay_ms = 3000;
    autoclick_delay_ms = 0;
    pending_wait_ms = -1;
    btntime2_on = false;
    btntime_ms = 0;
    btnwait_elapsed_ms = 0;
    resetEffectTables();

    report_press_events = false;
    in_system_call = false;
    system_menu_mode = 0;
    click_key_latch = false;
    shift_keys_down = ctrl_keys_down = 0;
    text_display_state = 0;
    wait_state_flags = 0;
    text_leave_deferred = false;
    all_sprites_hidden = all_sprites2_hidden = false;
    edit_mode = 0;
    line_continues = false;
    spclclk = false;
    hover_button = 0;
    disableGetButtonFlag();
    text_window_on = true;
    cursor_anim_flag = false;
    getret_str = "";
    getret_int = 0;
    wave_loop = midi_loop = music_loop = music_save = false;

    resetSub();

    // "global.sav" is tried only when "gloval.sav" cannot be loaded. If neither loads, the globals
    // stay as they are, since resetSub clears only variables below global_border.
    if (loadFileIOBuf("gloval.sav") == 0 || loadFileIOBuf("global.sav") == 0) {
        readVariables(script_h.global_border, 4096);
        printf("Read global variables file\n");
    }
}

void VelmoraLabel::resetSub()
{
    clearGameVariables();

    human_order[0] = 2;
    human_order[1] = 1;
    human_order[2] = 0;
    text_refresh_flags = 13;
    erase_text_window_mode = 1;
    skip_active = false;
    mono_tint_on = false;
    negative_mode = 0;
    clickstr_state = 0;
    click_trap_mask = 0;
    click_trap_label = "";
    resetSaveState();
    textgosub_reason = 0;
    indent_count = 0;
    text_line_state = 0;

    resetSentenceFont();

    deleteNestInfo();
    resetButtons();
    resetChoices();
    resetSystemMenus();

    // The script commands are reused as plain functions. stopCommand hands its argument to
    // wavestopCommand, which ignores it.
    stopCommand("stop");
    loopbgmstopCommand("loopbgmstop");
    stopAllDWAVE();
    // loopbgmstopCommand clears only the first name, so the second is cleared here.
    loop_bgm_names[1] = "";

    button_image_layer.reset();
    bg_layer.reset();
    // Set after the reset of the layer and before createBackground builds from it.
    bg_layer.source_text = "black";
    // The background is built at once when there is a screen to build it for.
    if (screen_w > 0 && screen_h > 0) createBackground();
    // Nearly every layer is emptied around here, so the whole screen has to be redrawn.
    dirty_rect.fill(screen_w, screen_h);
    for (AnimationInfo& a : standing_layers) a.reset();
    for (int i = 0; i < sprite_count; i++) sprites[i].reset();
    for (int i = 0; i < sprite2_count; i++) sprites2[i].reset();
    // These layers are owned through raw pointers. The loop variable refers to the array slot
    // itself, so setting it to null leaves no dangling pointer; deleting an empty slot is
    // harmless.
    for (AnimationInfo*& a : bar_layers) delete a, a = nullptr;
    for (AnimationInfo*& a : prnum_layers) delete a, a = nullptr;
    for (AnimationInfo& a : cursor_layers) a.reset();
    for (AnimationInfo& a : lookback_button_layers) a.reset();

    DefaultLigatures(9);
    indent_chars.clear();
    break_chars.clear();
    // After a reset the space is the one break character left.
    break_chars.insert(0x20);
}

void VelmoraLabel::setAutoMode(bool on)
{
    // Auto and skip mode exclude each other here. This comes before the early return, so asking
    // for auto mode ends skipping even when auto mode is already on.
    if (on) skip_active = false;
    if (on == auto_advance_active) return;
    auto_advance_active = on;
    // One index runs through both sets: with 1000 sprites in the first, 999 is its last and 1000
    // is sprites2[0].
    for (int i = 0; i < sprite_count + sprite2_count; i++) {
        AnimationInfo& a = i < sprite_count ? sprites[i] : sprites2[i - sprite_count];
        if (a.when_mode == AnimationInfo::when_manual) a.when_flag = !on;
        else if (a.when_mode == AnimationInfo::when_auto) a.when_flag = on;
        else continue;
        a.update_showing();
    }
    // Done only on a real change from on to off, after the sprites have been updated.
    if (!on) advancePhase(0);
}

int VelmoraLabel::gameCommand(const CBString&)
{
    script_mode = 0;

    static const char* const arrows[4] = {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"};
    for (int i = 0; i < 4; i++) {
        AnimationInfo& a = lookback_button_layers[i];
        // A button that already has an image keeps it; the default picture is for the empty ones.
        if (a.image) continue;
        a.tagged_name = arrows[i];
        parseTaggedString(&a);
        setupAnimationInfo(&a);
    }
    loadCursor(0, ":l/3,160,2;cursor0.bmp", 0, 0, false);
    loadCursor(1, ":l/3,160,2;cursor1.bmp", 0, 0, false);

    // A ring needs at least one page; the rings of an earlier game go.
    freeTextPages();
    // A page count below 1 would leave ring[0], used below, outside the array.
    const int pages = max_pages < 1 ? 1 : max_pages;
    text_pages = new TextBuffer*[2];
    for (int i = 0; i < 2; i++) {
        TextBuffer* ring = new TextBuffer[size_t(pages)];
        for (int k = 0; k < pages; k++) {
            // Links the pages into a circle in both directions: with three pages, 0 leads to 1, 1
            // to 2 and 2 back to 0. A single page points to itself.
            ring[k].next = &ring[(k + 1) % pages];
            ring[(k + 1) % pages].previous = &ring[k];
        }
        text_pages[i] = ring;
        // The start, current and live positions of each ring begin on the same page.
        start_text_pages[i] = current_text_pages[i] = live_text_pages[i] = &ring[0];
    }

    // Values given to variables below global_border before this command are lost here.
    clearGameVariables();
    setCurrentLabel("start");
    // Saving before any text shows the game's start.
    saveSaveFile(-1);
    return cmd_continue;
}

int VelmoraLabel::defineresetCommand(const CBString&)
{
    // The script reader and the base class are reset before this class. The qualified call is
    // needed because this class has its own reset().
    script_h.reset();
    ScriptParser::reset();
    reset();
    setCurrentLabel("define");
    return cmd_continue;
}

int VelmoraLabel::resetCommand(const CBString&)
{
    // Only the per-game state is reset, so global variables keep the values they have in memory
    // and are not read again from disk.
    resetSub();
    clearAllCurrentTextBuffers();
    strbuf_offset = 0;
    setCurrentLabel("start");
    saveSaveFile(-1);
    return cmd_continue;
}

int VelmoraLabel::endCommand(const CBString&)
{
    // Must come first, because nothing after exitProcess runs; that is also why no value is
    // returned.
    quit();
    exitProcess(0);
}
