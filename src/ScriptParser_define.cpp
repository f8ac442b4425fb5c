// Define-section setting commands.
#include <cstdio>

#include "ScriptParser.h"
#include "SarReader.h"
#include "ZsaReader.h"

// Joins the two strings with a line end after each, so "A" and "B" become "A\nB\n".
int ScriptParser::versionstrCommand(const CBString&)
{
    const CBString first = script_h.readStrValue();
    const CBString second = script_h.readStrValue();
    version_text = first + "\n" + second + "\n";
    return cmd_continue;
}

int ScriptParser::usewheelCommand(const CBString&)
{
    requireDefine("usewheel: not in the define section");
    usewheel_on = true;
    return cmd_continue;
}

int ScriptParser::useescspcCommand(const CBString&)
{
    requireDefine("useescspc: not in the define section");
    // A forced button shortcut setting takes precedence, and the command then changes nothing.
    if (!button_shortcut_forced) useescspc_on = true;
    return cmd_continue;
}

int ScriptParser::underlineCommand(const CBString&)
{
    requireDefine("underline: not in the define section");
    // The product is formed in long long so that a large coordinate cannot overflow before the
    // division. With both ratios at 1, as open leaves them, 400 stays 400.
    underline_y = int((long long)script_h.readIntValue() * screen_ratio1 / screen_ratio2);
    return cmd_continue;
}

// The mode is a bare word, not a quoted string. A word outside the four known ones leaves
// trans_mode as it was, without a message.
int ScriptParser::transmodeCommand(const CBString&)
{
    requireDefine("transmode: not in the define section");
    const CBString word = script_h.readBareword();
    if (word == "leftup") trans_mode = AnimationInfo::key_top_left;
    else if (word == "copy") trans_mode = AnimationInfo::opaque;
    else if (word == "alpha") trans_mode = AnimationInfo::alpha_half;
    else if (word == "rightup") trans_mode = AnimationInfo::key_top_right;
    return cmd_continue;
}

int ScriptParser::zenkakkoCommand(const CBString& cmd)
{
    requireDefine(cmd.c_str(), "not in the define section");
    zenkakko_on = true;
    return cmd_continue;
}

int ScriptParser::windowbackCommand(const CBString& cmd)
{
    requireDefine(cmd.c_str(), "not in the define section");
    windowback_on = true;
    return cmd_continue;
}

int ScriptParser::shadedistanceCommand(const CBString&)
{
    shade_offset[0] = script_h.readIntValue();
    shade_offset[1] = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::selectvoiceCommand(const CBString&)
{
    requireDefine("selectvoice: not in the define section");
    // The loop runs over references, so it fills the member array itself and takes exactly as many
    // strings as the array has elements, here three.
    for (CBString& v : select_voices) v = script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::selectcolorCommand(const CBString&)
{
    // Each colour is read in its own statement because the order of the arguments matters: the
    // selected colour comes first, the unselected one second.
    sentence_font.on_colour = readColour(script_h.readStrValue());
    sentence_font.off_colour = readColour(script_h.readStrValue());
    return cmd_continue;
}

int ScriptParser::savenumberCommand(const CBString&)
{
    save_slot_count = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::savenameCommand(const CBString&)
{
    save_menu_text = script_h.readStrValue();
    load_menu_text = script_h.readStrValue();
    slot_text = script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::savedirCommand(const CBString&)
{
    requireDefine("savedir: not in the define section");
    const CBString name = script_h.readStrValue();
    // The first non-empty name wins: once save_dir is set, by this command or before it, later
    // names are read but ignored. The script handler is told at the same moment, so that both hold
    // the same folder.
    if (!name.empty() && save_dir.empty()) {
        save_dir = name;
        script_h.setSavedir(name);
    }
    return cmd_continue;
}

// The arguments are optional and have no effect here. They are still read, so that the script
// position moves past them and the next token is not taken from the middle of this statement.
int ScriptParser::rubyonCommand(const CBString&)
{
    const char c = *script_h.next_pos;
    // A line end, a colon, a comment or the end of the script means the command came without
    // arguments. Reading a number there would run into whatever follows.
    if (c == '\n' || c == ':' || c == ';' || c == '\0') return cmd_continue;
    script_h.readIntValue();
    script_h.readIntValue();
    // The font name may be left out even when the two sizes are given.
    if (script_h.hasMoreArgs()) script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::rubyoffCommand(const CBString&) { return cmd_continue; }

int ScriptParser::roffCommand(const CBString&)
{
    requireDefine("roff: not in the define section");
    rmenu_on = false;
    return cmd_continue;
}

// Builds the right-click menu from pairs of label and system call name. The old list is cleared
// first, so a second rmenu replaces the menu instead of extending it.
int ScriptParser::rmenuCommand(const CBString&)
{
    rmenu_items.clear();
    // The test comes after the body, so at least one pair is required; each further pair is read
    // while more arguments follow.
    do {
        RMenuElt item;
        item.label = script_h.readStrValue();
        item.system_call_no = getSystemCallNo(script_h.readStrValue());
        rmenu_items.push_back(item);
    } while (script_h.hasMoreArgs());
    return cmd_continue;
}

int ScriptParser::mode_wave_demoCommand(const CBString&)
{
    requireDefine("mode_wave_demo: not in the define section");
    wave_demo_on = true;
    return cmd_continue;
}

int ScriptParser::mode_sayaCommand(const CBString&)
{
    requireDefine("mode_saya: not in the define section");
    saya_mode_on = true;
    return cmd_continue;
}

int ScriptParser::mode_extCommand(const CBString&)
{
    requireDefine("mode_ext: not in the define section");
    ext_mode_on = true;
    return cmd_continue;
}

// Reads all seven arguments into locals in script order before it touches menu_font.
int ScriptParser::menusetwindowCommand(const CBString&)
{
    const int width = script_h.readIntValue();
    const int height = script_h.readIntValue();
    const int pitch_x = script_h.readIntValue();
    const int pitch_y = script_h.readIntValue();
    const int bold = script_h.readIntValue();
    const int shadow = script_h.readIntValue();
    const CBString colour = script_h.readStrValue();
    // The font has a single size, so the larger of the two is used: 24 by 26 gives 26. The
    // override is cleared so that an earlier one does not outlive the new size.
    menu_font.font_size = width > height ? width : height;
    menu_font.size_override = 0;
    menu_font.pitch_x = pitch_x;
    menu_font.pitch_y = pitch_y;
    menu_font.bold_flag = bold != 0;
    menu_font.shadow_on = shadow != 0;
    if (!colour.empty()) {
        menu_font.window_colour = readColour(colour);
    } else {
        // An empty colour string selects a mid grey, 153 in all three channels.
        menu_font.window_colour.r = menu_font.window_colour.g = menu_font.window_colour.b = 153;
    }
    return cmd_continue;
}

int ScriptParser::menuselectvoiceCommand(const CBString&)
{
    requireDefine("menuselectvoice: not in the define section");
    for (CBString& v : menu_select_voices) v = script_h.readStrValue();
    return cmd_continue;
}

// The colours come in fixed order: selected, unselected, then the one for entries without a file.
int ScriptParser::menuselectcolorCommand(const CBString&)
{
    menu_font.on_colour = readColour(script_h.readStrValue());
    menu_font.off_colour = readColour(script_h.readStrValue());
    menu_font.nofile_colour = readColour(script_h.readStrValue());
    return cmd_continue;
}

int ScriptParser::maxkaisoupageCommand(const CBString&)
{
    requireDefine("maxkaisoupage: not in the define section");
    const int pages = script_h.readIntValue();
    // game allocates every page of both rings at once.
    if (pages > max_backlog_pages) {
        // The refused number is only reported and the previous max_pages stays in force: 100001 is
        // turned down, while 100000 is still accepted.
        CBString detail;
        detail.format("%d pages asked for, at most %d; the backlog keeps %d", pages, max_backlog_pages, max_pages);
        errorAndCont("maxkaisoupage: too many pages", detail.c_str());
        return cmd_continue;
    }
    max_pages = pages;
    return cmd_continue;
}

int ScriptParser::lookbackspCommand(const CBString&)
{
    requireDefine("lookbacksp: not in the define section");
    lookback_sprites[0] = script_h.readIntValue();
    lookback_sprites[1] = script_h.readIntValue();
    // The names are added only if file logging is already on, so filelog has to run before
    // lookbacksp for them to be recorded.
    if (file_log_on)
        for (const char* name : {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"})
            script_h.file_log.add(name);
    return cmd_continue;
}

int ScriptParser::lookbackcolorCommand(const CBString&)
{
    lookback_rgb = readColour(script_h.readStrValue());
    return cmd_continue;
}

// Serves both forms of the command. Only linepage2 takes an argument, and it shares
// click_line_limit with clickstr, so whichever of the two runs last sets the limit.
int ScriptParser::linepageCommand(const CBString& cmd)
{
    requireDefine("linepage: not in the define section");
    if (cmd == "linepage2") {
        linepage_mode = 2;
        click_line_limit = script_h.readIntValue();
    } else {
        linepage_mode = 1;
    }
    script_h.setLinepage(true);
    return cmd_continue;
}

int ScriptParser::labellogCommand(const CBString&)
{
    requireDefine("labellog: not in the define section");
    label_log_on = true;
    return cmd_continue;
}

// Turns on both flags and loads the read-text data at once. kidokumode can later switch
// kidoku_mode_on off again without touching kidoku_skip_on.
int ScriptParser::kidokuskipCommand(const CBString&)
{
    kidoku_skip_on = true;
    kidoku_mode_on = true;
    script_h.loadKidokuData();
    return cmd_continue;
}

int ScriptParser::kidokumodeCommand(const CBString&)
{
    // Only the value 1 turns the mode on; any other number, 2 included, turns it off.
    kidoku_mode_on = script_h.readIntValue() == 1;
    return cmd_continue;
}

int ScriptParser::humanzCommand(const CBString& cmd)
{
    // The border is a sprite number; one outside the sprites is reported and ignored.
    const int z = script_h.readIntValue();
    // Accepts 0 to 999. A value such as 1000 leaves the border as it was, initially 499.
    if (indexInRange(cmd, z, 999)) standing_z_border = z;
    return cmd_continue;
}

int ScriptParser::globalonCommand(const CBString&)
{
    requireDefine("globalon: not in the define section");
    global_file_on = true;
    return cmd_continue;
}

int ScriptParser::filelogCommand(const CBString&)
{
    requireDefine("filelog: not in the define section");
    file_log_on = true;
    // Unlike labellog, which only sets its flag, this reads the existing log straight away.
    script_h.file_log.read(script_h);
    return cmd_continue;
}

int ScriptParser::defvoicevolCommand(const CBString&)
{
    voice_volume = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::defsevolCommand(const CBString&)
{
    se_volume = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::defmp3volCommand(const CBString&)
{
    music_volume = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::defaultspeedCommand(const CBString&)
{
    requireDefine("defaultspeed: not in the define section");
    // Three speeds are read in array order, replacing the initial 40, 20 and 10.
    for (int& s : text_speeds) s = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::defaultfontCommand(const CBString&)
{
    requireDefine("defaultfont: not in the define section");
    default_font_name = script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::clickvoiceCommand(const CBString&)
{
    requireDefine("clickvoice: not in the define section");
    for (CBString& v : click_voices) v = script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::clickstrCommand(const CBString&)
{
    script_h.setClickstr(script_h.readStrValue());
    // The limit always follows the string, and it overwrites one set earlier by linepage2.
    click_line_limit = script_h.readIntValue();
    return cmd_continue;
}

int ScriptParser::zsadirCommand(const CBString&)
{
    requireDefine("zsadir: not in the define section");
    // The slash is added here because zsaCommand passes the folder on as a ready prefix. The
    // command has to come before the archive command, which opens with the value zsa_dir has at
    // that time.
    zsa_dir = script_h.readStrValue() + "/";
    return cmd_continue;
}

// Opens a single archive. The first one replaces the direct reader with a SarReader, and later
// ones are opened on that same reader, so their archives add up.
int ScriptParser::arcCommand(const CBString&)
{
    CBString name = script_h.readStrValue();
    // Text from the bar on is dropped: "arc.sar|x.dll" has its bar at 7 and leaves "arc.sar".
    const int bar = name.find('|', 1);
    if (bar > 0) name.trunc(bar);

    // This is a reference to the static pointer, so the assignment below changes the reader that
    // the whole program uses.
    BaseReader*& reader = ScriptHandler::cBR;
    // No reader at all counts as the direct one; deleting the null pointer below is then harmless.
    const CBString kind = reader ? reader->getArchiveName() : CBString("direct");
    int result = 0;
    if (kind == "direct") {
        delete reader;
        reader = new SarReader(&archive_paths, archive_key_table);
        result = reader->open(name, archive_sar);
    } else if (kind == "sar") {
        result = reader->open(name, archive_sar);
    } else {
        return cmd_continue;  // a numbered-archive reader takes no single archives
    }
    // A failed open is not fatal. The reader stays installed and the script goes on.
    if (result != 0) fprintf(stderr, " *** failed to open archive %s, ignored.  ***\n", name.c_str());
    return cmd_continue;
}

// Replaces whatever reader is installed, a SarReader with its opened archives included. The
// command word picks the archive kind: zs2 and zs3 have their own, and any other word means the
// plain zsa kind.
int ScriptParser::zsaCommand(const CBString& cmd)
{
    const int kind = cmd == "zs2" ? archive_zs2 : cmd == "zs3" ? archive_zs3 : archive_zsa;
    delete ScriptHandler::cBR;
    ScriptHandler::cBR = new ZsaReader(&archive_paths, archive_key_table);
    if (ScriptHandler::cBR->open(zsa_dir, kind) != 0) fprintf(stderr, " *** failed to open Zsa archive, ignored.  ***\n");
    return cmd_continue;
}

// The argument is a plug-in name, optionally followed by a bar and a file extension. No plug-in is
// loaded: the one known name maps to a built-in compression type, and any other is reported and
// ignored.
int ScriptParser::soundpressplginCommand(const CBString&)
{
    requireDefine("soundpressplgin: not in the define section");
    const CBString text = script_h.readStrValue();
    const int bar = text.find('|');
    CBString plugin = bar >= 0 ? text.midstr(0, bar) : text;
    // Lower case makes the comparison ignore how the script spells the file name.
    plugin.tolower();
    if (plugin != "zbzplgin.dll") {
        fprintf(stderr, " *** plugin %s is not available, ignored. ***\n", plugin.c_str());
        return cmd_continue;
    }
    // Without a bar there is no extension to register.
    if (bar >= 0 && ScriptHandler::cBR)
        ScriptHandler::cBR->registerCompressionType(text.midstr(bar + 1, text.length()), compression_zbz);
    return cmd_continue;
}
