// The parser's command table, dispatch of one token, labels, reset and colours.
#include <cstdio>

#include "ScriptParser.h"
#include "encoding.h"

func_lut_t func_lut;

func_lut_t::func_lut_t()
{
    static const struct {
        const char* word;
        ParserCommand handler;
    } entries[] = {
        {"add", &ScriptParser::addCommand},
        {"arc", &ScriptParser::arcCommand},
        {"atoi", &ScriptParser::atoiCommand},
        {"automode", &ScriptParser::mode_extCommand},
        {"break", &ScriptParser::breakCommand},
        {"clickstr", &ScriptParser::clickstrCommand},
        {"clickvoice", &ScriptParser::clickvoiceCommand},
        {"cmp", &ScriptParser::cmpCommand},
        {"cos", &ScriptParser::cosCommand},
        {"date", &ScriptParser::dateCommand},
        {"dec", &ScriptParser::decCommand},
        {"defaultfont", &ScriptParser::defaultfontCommand},
        {"defaultspeed", &ScriptParser::defaultspeedCommand},
        {"defmp3vol", &ScriptParser::defmp3volCommand},
        {"defsevol", &ScriptParser::defsevolCommand},
        {"defsub", &ScriptParser::defsubCommand},
        {"defvoicevol", &ScriptParser::defvoicevolCommand},
        {"dim", &ScriptParser::dimCommand},
        {"div", &ScriptParser::divCommand},
        {"effect", &ScriptParser::effectCommand},
        {"effectblank", &ScriptParser::effectblankCommand},
        {"effectcut", &ScriptParser::effectcutCommand},
        {"filelog", &ScriptParser::filelogCommand},
        {"for", &ScriptParser::forCommand},
        {"getparam", &ScriptParser::getparamCommand},
        {"globalon", &ScriptParser::globalonCommand},
        {"gosub", &ScriptParser::gosubCommand},
        {"goto", &ScriptParser::gotoCommand},
        {"humanz", &ScriptParser::humanzCommand},
        {"if", &ScriptParser::ifCommand},
        {"inc", &ScriptParser::incCommand},
        {"intlimit", &ScriptParser::intlimitCommand},
        {"itoa", &ScriptParser::itoaCommand},
        {"itoa2", &ScriptParser::itoaCommand},
        {"kidokumode", &ScriptParser::kidokumodeCommand},
        {"kidokuskip", &ScriptParser::kidokuskipCommand},
        {"labellog", &ScriptParser::labellogCommand},
        {"len", &ScriptParser::lenCommand},
        {"linepage", &ScriptParser::linepageCommand},
        {"linepage2", &ScriptParser::linepageCommand},
        {"loadgosub", &ScriptParser::loadgosubCommand},
        {"lookbackcolor", &ScriptParser::lookbackcolorCommand},
        {"lookbacksp", &ScriptParser::lookbackspCommand},
        {"maxkaisoupage", &ScriptParser::maxkaisoupageCommand},
        {"menuselectcolor", &ScriptParser::menuselectcolorCommand},
        {"menuselectvoice", &ScriptParser::menuselectvoiceCommand},
        {"menusetwindow", &ScriptParser::menusetwindowCommand},
        {"mid", &ScriptParser::midCommand},
        {"mod", &ScriptParser::modCommand},
        {"mode_ext", &ScriptParser::mode_extCommand},
        {"mode_saya", &ScriptParser::mode_sayaCommand},
        {"mode_wave_demo", &ScriptParser::mode_wave_demoCommand},
        {"mov", &ScriptParser::movCommand},
        {"mov3", &ScriptParser::movCommand},
        {"mov4", &ScriptParser::movCommand},
        {"mov5", &ScriptParser::movCommand},
        {"mov6", &ScriptParser::movCommand},
        {"mov7", &ScriptParser::movCommand},
        {"mov8", &ScriptParser::movCommand},
        {"mov9", &ScriptParser::movCommand},
        {"mov10", &ScriptParser::movCommand},
        {"movl", &ScriptParser::movCommand},
        {"movz", &ScriptParser::movCommand},
        {"mul", &ScriptParser::mulCommand},
        {"next", &ScriptParser::nextCommand},
        {"notif", &ScriptParser::ifCommand},
        {"numalias", &ScriptParser::numaliasCommand},
        {"pretextgosub", &ScriptParser::pretextgosubCommand},
        {"return", &ScriptParser::returnCommand},
        {"rmenu", &ScriptParser::rmenuCommand},
        {"roff", &ScriptParser::roffCommand},
        {"rubyoff", &ScriptParser::rubyoffCommand},
        {"rubyon", &ScriptParser::rubyonCommand},
        {"savedir", &ScriptParser::savedirCommand},
        {"savename", &ScriptParser::savenameCommand},
        {"savenumber", &ScriptParser::savenumberCommand},
        {"selectcolor", &ScriptParser::selectcolorCommand},
        {"selectvoice", &ScriptParser::selectvoiceCommand},
        {"shadedistance", &ScriptParser::shadedistanceCommand},
        {"sin", &ScriptParser::sinCommand},
        {"skip", &ScriptParser::skipCommand},
        {"soundpressplgin", &ScriptParser::soundpressplginCommand},
        {"spi", &ScriptParser::soundpressplginCommand},
        {"stralias", &ScriptParser::straliasCommand},
        {"sub", &ScriptParser::subCommand},
        {"tan", &ScriptParser::tanCommand},
        {"textgosub", &ScriptParser::textgosubCommand},
        {"time", &ScriptParser::timeCommand},
        {"transmode", &ScriptParser::transmodeCommand},
        {"underline", &ScriptParser::underlineCommand},
        {"useescspc", &ScriptParser::useescspcCommand},
        {"usewheel", &ScriptParser::usewheelCommand},
        {"versionstr", &ScriptParser::versionstrCommand},
        {"watch_var", &ScriptParser::watch_varCommand},
        {"windowback", &ScriptParser::windowbackCommand},
        {"windoweffect", &ScriptParser::effectCommand},
        {"zenkakko", &ScriptParser::zenkakkoCommand},
        // "zsa" once belonged to the plain archive reader; the numbered one won.
        {"zsa", &ScriptParser::arcCommand},
        {"zsa", &ScriptParser::zsaCommand},
        {"zs2", &ScriptParser::zsaCommand},
        {"zs3", &ScriptParser::zsaCommand},
        {"sar", &ScriptParser::zsaCommand},
        {"zsadir", &ScriptParser::zsadirCommand},
    };
    for (const auto& e : entries) insert(e.word, e.handler);
}

func_lut_t::~func_lut_t() = default;

void func_lut_t::insert(const CBString& word, ParserCommand handler)
{
    const size_t hash = std::hash<CBString>()(word);
    for (size_t i = hash & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
        Slot& s = slots[i];
        if (!s.handler) {
            s.hash = hash;
            s.word = word;
            s.handler = handler;
            count++;
            return;
        }
        if (s.hash == hash && s.word == word) {  // a later insertion replaces an earlier one
            s.handler = handler;
            return;
        }
    }
}

ParserCommand func_lut_t::find(const CBString& word, const CBString** stored) const
{
    const size_t hash = std::hash<CBString>()(word);
    for (size_t i = hash & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
        const Slot& s = slots[i];
        if (!s.handler) return nullptr;
        if (s.hash == hash && s.word.length() == word.length()) {
            // Words are short: a loop beats a call to memcmp.
            const char* a = s.word.data();
            const char* b = word.data();
            int i = 0;
            while (i < word.length() && a[i] == b[i]) i++;
            if (i < word.length()) continue;
            *stored = &s.word;
            return s.handler;
        }
    }
}

ParserCommand func_lut_t::find(const CBString& word) const
{
    const CBString* stored;
    return find(word, &stored);
}

int ScriptParser::parseOtherLine()
{
    const CBString& token = script_h.string_buffer;
    if (debug_verbosity > 1) {
        printf("ScriptParser::Parseline %s\n", token.c_str());
        fflush(stdout);
    }
    // A word met here before; the token read from one place is always the same.
    const char* pos = script_h.current_pos;
    {
        const DecodedStatement& d = decodedStatement(pos);
        if (d.from == pos) return runDecoded(d);
    }
    if (script_h.isText()) return cmd_no_match;

    const char first = token[0];
    if (first == ';' || first == '*' || first == ':' || first == '\n') return cmd_continue;

    // Handlers get the table's copy of their word: the token text itself is
    // replaced as they read their arguments.
    const CBString* word = &token;
    bool forced = false;
    if (first == '_') {
        command_word = token.midstr(1, token.length());
        word = &command_word;
        forced = true;
    } else if (!user_commands.empty() && user_commands.count(token)) {
        command_word = token;
        gosubReal(command_word, script_h.next_pos);
        return cmd_continue;
    }

    const CBString* stored = nullptr;
    const ParserCommand handler = func_lut.find(*word, &stored);
    if (!handler) return cmd_no_match;
    if (!forced && decoding_on && script_h.isInScript(pos)) {
        decodeStatement(pos, handler, stored);
        return runDecoded(decodedStatement(pos));
    }
    if (forced && debug_verbosity > 0) {
        printf("** executing builtin command '%s' **\n", stored->c_str());
        fflush(stdout);
    }
    return (this->*handler)(*stored);
}

void ScriptParser::clearDecodedStatements()
{
    for (DecodedStatement& d : decoded) d = DecodedStatement();
}

void ScriptParser::readOtherToken()
{
    script_h.readToken(false);
    if (!script_h.isText()) return;
    strbuf_offset = 0;
    if (linepage_mode != 1 && linepage_mode != 2) return;
    const char wait = linepage_mode == 1 ? '\\' : '@';
    CBString& text = script_h.string_buffer;
    if (text.length() > 0 && text[text.length() - 1] == '\n') text.insertChr(text.length() - 1, wait);
    else text += wait;
}

void ScriptParser::setCurrentLabel(const CBString& name)
{
    cur_label = script_h.lookupLabel(name);
    cur_line = script_h.getLineByAddress(cur_label.body_pos, false);
    script_h.setCurrent(cur_label.body_pos);
}

int ScriptParser::getSystemCallNo(const CBString& name)
{
    const auto it = syscall_names.find(name);
    if (it != syscall_names.end()) return it->second;
    printf("Unsupported system call %s\n", name.c_str());
    return -1;
}

void ScriptParser::deleteNestInfo() { nest_stack.clear(); }

int ScriptParser::convHexToDec(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    errorAndExit("convHexToDec: not valid character for color.");
}

rgb_t ScriptParser::readColour(const char* text)
{
    if (!text || text[0] != '#') errorAndExit("readColour: no preceeding #.");
    // Each digit is checked before the next is read, so a short text stops
    // at its NUL.
    unsigned char v[3];
    for (int i = 0; i < 3; i++) {
        const int hi = convHexToDec(text[1 + 2 * i]);
        const int lo = convHexToDec(text[2 + 2 * i]);
        v[i] = (unsigned char)(hi * 16 + lo);
    }
    rgb_t c;
    c.r = v[0];
    c.g = v[1];
    c.b = v[2];
    return c;
}

bool ScriptParser::indexInRange(const CBString& cmd, int no, int last)
{
    if (no >= 0 && no <= last) return true;
    char msg[160];
    snprintf(msg, sizeof msg, "index for %s out of range: expected 0..%d, got %d", cmd.c_str(), last, no);
    errorAndCont(msg);
    return false;
}

void ScriptParser::TextBuffer::dumpstate(int a, int b) const
{
    if (a >= 0) printf(" %d:", a);
    printf("%d ", b);
    printf("%3d [\"", contents.length());
    printEscaped(stdout, contents);
    printf("\"]\n");
}

void ScriptParser::freeTextPages()
{
    if (text_pages) {
        delete[] text_pages[0];
        delete[] text_pages[1];
        delete[] text_pages;
        text_pages = nullptr;
    }
    for (int i = 0; i < 2; i++) start_text_pages[i] = current_text_pages[i] = nullptr;
}

void ScriptParser::requireDefine(const char* message, const char* detail)
{
    if (script_mode != 1) errorAndExit(message, detail);
}

void ScriptParser::reset()
{
    user_commands.clear();
    clearDecodedStatements();
    zsa_dir = "";
    global_file_on = label_log_on = file_log_on = kidoku_skip_on = false;
    standing_z_border = 499;
    rmenu_on = true;
    windowback_on = usewheel_on = useescspc_on = wave_demo_on = saya_mode_on = ext_mode_on = zenkakko_on = false;
    strbuf_offset = 0;
    strbuf_resume = -1;
    version_text = "Velmora\nA visual-novel engine\n";
    window_effect.effect_type = 1;
    window_effect.duration = 0;
    for (Effect* e : effect_defs) delete e;
    effect_defs.clear();
    effect_blank_time = 10;
    effect_cut_on = false;
    lookback_sprites[0] = lookback_sprites[1] = -1;
    lookback_rgb.r = 255;
    lookback_rgb.g = 255;
    lookback_rgb.b = 0;
    for_break_pending = false;
    trans_mode = AnimationInfo::key_top_left;
    save_slot_count = 9;
    save_menu_text = "Save";
    load_menu_text = "Load";
    slot_text = "Slot";
    text_speeds[0] = 40;
    text_speeds[1] = 20;
    text_speeds[2] = 10;
    freeTextPages();
    read_lang = -1;
    max_pages = 17;
    click_line_limit = 0;
    clickstr_state = 0;
    linepage_mode = 0;
    chars_since_click = 0;
    for (CBString& s : click_voices) s = "";
    for (CBString& s : select_voices) s = "";
    for (CBString& s : menu_select_voices) s = "";
    cur_font = &sentence_font;
    sentence_font.reset();
    menu_font.reset();
    menu_font.font_size = 26;
    menu_font.size_override = 0;
    menu_font.top_x = 0;
    menu_font.top_y = 16;
    menu_font.area_width = 832;
    menu_font.area_height = 23;
    menu_font.pitch_x = menu_font.pitch_y = 0;
    menu_font.window_colour.r = menu_font.window_colour.g = menu_font.window_colour.b = 204;
    shade_offset[0] = shade_offset[1] = 1;
    rmenu_items.clear();
    textgosub_target = pretextgosub_target = loadgosub_target = "";
    script_h.label_log.read(script_h);
    script_mode = 1;
}
