// The engine's command table and the run loop that executes the script.
#include <cstdio>

#include "VelmoraLabel.h"
#include "encoding.h"

// Maps script command words to member functions and runs the script token by token. executeLabel
// drives everything: it offers the token in script_h.string_buffer to ScriptParser::parseLine
// first, and on cmd_no_match to parseLine here, which deals with text, numbered variables and the
// words of func_lut. Handlers answer with cmd_ flags, and the loop turns these into a skipped
// line, a rewind, a kept token or a return to the caller. Progress lives in cur_label, cur_line,
// strbuf_offset and the script position, so a later call can go on where the last one stopped. A
// token must already have been read before executeLabel is entered.
sfunc_lut_t VelmoraLabel::func_lut;

// Fills the table once, when the static func_lut is constructed, so dispatch needs no setup call.
// Several words may share one handler: parseLine passes the word along, which lets the handler
// tell "mp3" from "mp3loop".
sfunc_lut_t::sfunc_lut_t()
{
    static const struct {
        // Spelled without a leading underscore, because parseLine removes one before it looks the
        // word up.
        const char* word;
        // A pointer to a member function, so it needs an object to be called on; parseLine
        // supplies its own.
        EngineCommand handler;
    } entries[] = {
        {"definereset", &VelmoraLabel::defineresetCommand},
        {"end", &VelmoraLabel::endCommand},
        {"game", &VelmoraLabel::gameCommand},
        {"reset", &VelmoraLabel::resetCommand},
        {"autoclick", &VelmoraLabel::autoclickCommand},
        {"automode_time", &VelmoraLabel::automode_timeCommand},
        {"click", &VelmoraLabel::clickCommand},
        {"delay", &VelmoraLabel::delayCommand},
        {"getbtntimer", &VelmoraLabel::gettimerCommand},
        {"gettimer", &VelmoraLabel::gettimerCommand},
        {"getcursor", &VelmoraLabel::getcursorCommand},
        {"getenter", &VelmoraLabel::getenterCommand},
        {"getfunction", &VelmoraLabel::getfunctionCommand},
        {"getinsert", &VelmoraLabel::getinsertCommand},
        {"getmousepos", &VelmoraLabel::getmouseposCommand},
        {"getpage", &VelmoraLabel::getpageCommand},
        {"getpageup", &VelmoraLabel::getpageupCommand},
        {"gettab", &VelmoraLabel::gettabCommand},
        {"getzxc", &VelmoraLabel::getzxcCommand},
        {"isdown", &VelmoraLabel::isdownCommand},
        {"isfull", &VelmoraLabel::isfullCommand},
        {"ispage", &VelmoraLabel::ispageCommand},
        {"isskip", &VelmoraLabel::isskipCommand},
        {"lr_trap", &VelmoraLabel::trapCommand},
        {"trap", &VelmoraLabel::trapCommand},
        {"menu_automode", &VelmoraLabel::menu_automodeCommand},
        {"menu_full", &VelmoraLabel::menu_fullCommand},
        {"menu_window", &VelmoraLabel::menu_windowCommand},
        {"movemousecursor", &VelmoraLabel::movemousecursorCommand},
        {"resettimer", &VelmoraLabel::resettimerCommand},
        {"rmode", &VelmoraLabel::rmodeCommand},
        {"skipoff", &VelmoraLabel::skipoffCommand},
        {"wait", &VelmoraLabel::waitCommand},
        {"waittimer", &VelmoraLabel::waittimerCommand},
        {"say", &VelmoraLabel::quill_sayCommand},
        {"localestring", &VelmoraLabel::localestringCommand},
        // system menus
        {"systemcall", &VelmoraLabel::systemcallCommand},
        // saved games
        {"loadgame", &VelmoraLabel::loadgameCommand},
        {"savefileexist", &VelmoraLabel::savefileexistCommand},
        {"savegame", &VelmoraLabel::savegameCommand},
        {"saveoff", &VelmoraLabel::saveoffCommand},
        {"saveon", &VelmoraLabel::saveonCommand},
        {"savetime", &VelmoraLabel::savetimeCommand},
        // buttons and button waits
        {"btn", &VelmoraLabel::btnCommand},
        {"btndef", &VelmoraLabel::btndefCommand},
        {"btndown", &VelmoraLabel::btndownCommand},
        {"btntime", &VelmoraLabel::btntimeCommand},
        {"btntime2", &VelmoraLabel::btntimeCommand},
        {"btnwait", &VelmoraLabel::btnwaitCommand},
        {"btnwait2", &VelmoraLabel::btnwaitCommand},
        {"selectbtnwait", &VelmoraLabel::btnwaitCommand},
        {"textbtnwait", &VelmoraLabel::btnwaitCommand},
        {"cellcheckexbtn", &VelmoraLabel::exbtnCommand},
        {"exbtn", &VelmoraLabel::exbtnCommand},
        {"exbtn_d", &VelmoraLabel::exbtnCommand},
        {"cellcheckspbtn", &VelmoraLabel::spbtnCommand},
        {"existspbtn", &VelmoraLabel::spbtnCommand},
        {"spbtn", &VelmoraLabel::spbtnCommand},
        {"spclclk", &VelmoraLabel::spclclkCommand},
        // choices
        {"csel", &VelmoraLabel::selectCommand},
        {"select", &VelmoraLabel::selectCommand},
        {"selgosub", &VelmoraLabel::selectCommand},
        {"selnum", &VelmoraLabel::selectCommand},
        {"cselbtn", &VelmoraLabel::cselbtnCommand},
        {"cselgoto", &VelmoraLabel::cselgotoCommand},
        {"getcselnum", &VelmoraLabel::getcselnumCommand},
        {"getcselstr", &VelmoraLabel::getcselstrCommand},
        // region copy and credits roll
        {"blt", &VelmoraLabel::bltCommand},
        {"endroll", &VelmoraLabel::endrollCommand},
        // drawing, bars, screenshots
        {"bar", &VelmoraLabel::barCommand},
        {"barclear", &VelmoraLabel::barclearCommand},
        {"bgcopy", &VelmoraLabel::bgcopyCommand},
        {"bgcpy", &VelmoraLabel::bgcopyCommand},
        {"deletescreenshot", &VelmoraLabel::deletescreenshotCommand},
        {"draw", &VelmoraLabel::drawCommand},
        {"drawbg", &VelmoraLabel::drawbgCommand},
        {"drawclear", &VelmoraLabel::drawclearCommand},
        {"drawfill", &VelmoraLabel::drawfillCommand},
        {"drawsp", &VelmoraLabel::drawspCommand},
        {"drawtext", &VelmoraLabel::drawtextCommand},
        {"getscreenshot", &VelmoraLabel::getscreenshotCommand},
        {"savescreenshot", &VelmoraLabel::savescreenshotCommand},
        {"savescreenshot2", &VelmoraLabel::savescreenshotCommand},
        // sprites
        {"lsp", &VelmoraLabel::lspCommand},
        {"lsp2", &VelmoraLabel::lspCommand},
        {"lsph", &VelmoraLabel::lspCommand},
        {"lsph2", &VelmoraLabel::lspCommand},
        {"msp", &VelmoraLabel::mspCommand},
        {"msp2", &VelmoraLabel::mspCommand},
        {"amsp", &VelmoraLabel::mspCommand},
        {"amsp2", &VelmoraLabel::mspCommand},
        {"csp", &VelmoraLabel::cspCommand},
        {"csp2", &VelmoraLabel::cspCommand},
        {"vsp", &VelmoraLabel::vspCommand},
        {"vsp2", &VelmoraLabel::vspCommand},
        {"vsp_when", &VelmoraLabel::vsp_whenCommand},
        {"vsp2_when", &VelmoraLabel::vsp_whenCommand},
        {"cell", &VelmoraLabel::cellCommand},
        {"allsphide", &VelmoraLabel::allsphideCommand},
        {"allspresume", &VelmoraLabel::allsphideCommand},
        {"allsp2hide", &VelmoraLabel::allsphideCommand},
        {"allsp2resume", &VelmoraLabel::allsphideCommand},
        {"getspmode", &VelmoraLabel::getspmodeCommand},
        {"getspsize", &VelmoraLabel::getspsizeCommand},
        // backgrounds, standing pictures, filters
        {"bg", &VelmoraLabel::bgCommand},
        {"ld", &VelmoraLabel::ldCommand},
        {"cl", &VelmoraLabel::clCommand},
        {"print", &VelmoraLabel::printCommand},
        {"tal", &VelmoraLabel::talCommand},
        {"humanorder", &VelmoraLabel::humanorderCommand},
        {"nega", &VelmoraLabel::negaCommand},
        {"monocro", &VelmoraLabel::monocroCommand},
        {"repaint", &VelmoraLabel::repaintCommand},
        {"tachistate", &VelmoraLabel::tachistateCommand},
        {"ofscopy", &VelmoraLabel::ofscopyCommand},
        {"ofscpy", &VelmoraLabel::ofscopyCommand},
        {"quake", &VelmoraLabel::quakeCommand},
        {"quakex", &VelmoraLabel::quakeCommand},
        {"quakey", &VelmoraLabel::quakeCommand},
        {"drawsp2", &VelmoraLabel::drawsp2Command},
        {"drawsp3", &VelmoraLabel::drawsp3Command},
        {"drawbg2", &VelmoraLabel::drawbg2Command},
        {"prnum", &VelmoraLabel::prnumCommand},
        {"prnumclear", &VelmoraLabel::prnumclearCommand},
        {"spreload", &VelmoraLabel::spreloadCommand},
        {"strsp", &VelmoraLabel::strspCommand},
        {"logsp", &VelmoraLabel::logspCommand},
        {"logsp2", &VelmoraLabel::logspCommand},
        {"logsp2utf", &VelmoraLabel::logspCommand},
        {"sp_rgb_gradation", &VelmoraLabel::sp_rgb_gradationCommand},
        // sound
        {"bgm", &VelmoraLabel::mp3Command},
        {"bgmonce", &VelmoraLabel::mp3Command},
        {"mp3", &VelmoraLabel::mp3Command},
        {"mp3loop", &VelmoraLabel::mp3Command},
        {"mp3save", &VelmoraLabel::mp3Command},
        {"bgmstop", &VelmoraLabel::playstopCommand},
        {"mp3stop", &VelmoraLabel::playstopCommand},
        {"playstop", &VelmoraLabel::playstopCommand},
        {"bgmvol", &VelmoraLabel::mp3volCommand},
        {"mp3vol", &VelmoraLabel::mp3volCommand},
        {"chvol", &VelmoraLabel::chvolCommand},
        {"dwave", &VelmoraLabel::dwaveCommand},
        {"dwaveload", &VelmoraLabel::dwaveCommand},
        {"dwaveloop", &VelmoraLabel::dwaveCommand},
        {"dwaveplay", &VelmoraLabel::dwaveplayCommand},
        {"dwaveplayloop", &VelmoraLabel::dwaveplayCommand},
        {"dwavestop", &VelmoraLabel::dwavestopCommand},
        {"getbgmvol", &VelmoraLabel::getvolCommand},
        {"getmp3vol", &VelmoraLabel::getvolCommand},
        {"getsevol", &VelmoraLabel::getvolCommand},
        {"getvoicevol", &VelmoraLabel::getvolCommand},
        {"loopbgm", &VelmoraLabel::loopbgmCommand},
        {"loopbgmstop", &VelmoraLabel::loopbgmstopCommand},
        {"mp3fadeout", &VelmoraLabel::mp3fadeoutCommand},
        {"play", &VelmoraLabel::playCommand},
        {"playonce", &VelmoraLabel::playCommand},
        {"sevol", &VelmoraLabel::sevolCommand},
        {"stop", &VelmoraLabel::stopCommand},
        {"voicevol", &VelmoraLabel::voicevolCommand},
        {"wave", &VelmoraLabel::waveCommand},
        {"waveloop", &VelmoraLabel::waveCommand},
        {"wavestop", &VelmoraLabel::wavestopCommand},
        // text window, language and backlog
        {"setwindow", &VelmoraLabel::setwindowCommand},
        {"setwindow2", &VelmoraLabel::setwindow2Command},
        {"setwindow3", &VelmoraLabel::setwindow3Command},
        {"textspeed", &VelmoraLabel::textspeedCommand},
        {"gettextspeed", &VelmoraLabel::gettextspeedCommand},
        {"textshow", &VelmoraLabel::textshowCommand},
        {"texthide", &VelmoraLabel::texthideCommand},
        {"texton", &VelmoraLabel::textonCommand},
        {"textoff", &VelmoraLabel::textoffCommand},
        {"textclear", &VelmoraLabel::textclearCommand},
        {"texec", &VelmoraLabel::texecCommand},
        {"tateyoko", &VelmoraLabel::tateyokoCommand},
        {"bidirect", &VelmoraLabel::bidirectCommand},
        {"langen", &VelmoraLabel::langCommand},
        {"langjp", &VelmoraLabel::langCommand},
        {"langall", &VelmoraLabel::langCommand},
        {"getreadlang", &VelmoraLabel::getreadlangCommand},
        {"showlangen", &VelmoraLabel::showlangCommand},
        {"showlangjp", &VelmoraLabel::showlangCommand},
        {"lookbackflush", &VelmoraLabel::lookbackflushCommand},
        {"lookbackbutton", &VelmoraLabel::lookbackbuttonCommand},
        {"setcursor", &VelmoraLabel::setcursorCommand},
        {"abssetcursor", &VelmoraLabel::setcursorCommand},
        {"erasetextwindow", &VelmoraLabel::erasetextwindowCommand},
        {"indent", &VelmoraLabel::indentCommand},
        {"getcursorpos", &VelmoraLabel::getcursorposCommand},
        {"gettext", &VelmoraLabel::gettextCommand},
        {"getlog", &VelmoraLabel::getlogCommand},
        {"checkpage", &VelmoraLabel::checkpageCommand},
        {"locate", &VelmoraLabel::locateCommand},
        {"plocate", &VelmoraLabel::plocateCommand},
        {"h_locate", &VelmoraLabel::plocateCommand},
        {"br", &VelmoraLabel::brCommand},
        {"br2", &VelmoraLabel::brCommand},
        {"puttext", &VelmoraLabel::puttextCommand},
        {"gettag", &VelmoraLabel::gettagCommand},
        // extension text and font commands
        {"h_speedpercent", &VelmoraLabel::quill_speedpercentCommand},
        {"pspeedpercent", &VelmoraLabel::quill_speedpercentCommand},
        {"h_defwindow", &VelmoraLabel::quill_defwindowCommand},
        {"pdefwindow", &VelmoraLabel::quill_defwindowCommand},
        {"h_usewindow", &VelmoraLabel::quill_usewindowCommand},
        {"pusewindow", &VelmoraLabel::quill_usewindowCommand},
        {"h_usewindow3", &VelmoraLabel::quill_usewindowCommand},
        {"pusewindow3", &VelmoraLabel::quill_usewindowCommand},
        {"gettextextent", &VelmoraLabel::quill_text_extentCommand},
        {"h_textextent", &VelmoraLabel::quill_text_extentCommand},
        {"gettextheight", &VelmoraLabel::quill_text_heightCommand},
        {"h_textheight", &VelmoraLabel::quill_text_heightCommand},
        {"h_centreline", &VelmoraLabel::quill_centre_lineCommand},
        {"pcenterline", &VelmoraLabel::quill_centre_lineCommand},
        {"h_indentstr", &VelmoraLabel::quill_char_setCommand},
        {"pindentstr", &VelmoraLabel::quill_char_setCommand},
        {"h_breakstr", &VelmoraLabel::quill_char_setCommand},
        {"pbreakstr", &VelmoraLabel::quill_char_setCommand},
        {"h_fontstyle", &VelmoraLabel::quill_font_styleCommand},
        {"pfontstyle", &VelmoraLabel::quill_font_styleCommand},
        {"h_mapfont", &VelmoraLabel::quill_map_fontCommand},
        {"pmapfont", &VelmoraLabel::quill_map_fontCommand},
        {"h_rendering", &VelmoraLabel::quill_hinting_modeCommand},
        {"prendering", &VelmoraLabel::quill_hinting_modeCommand},
        {"h_ligate", &VelmoraLabel::quill_ligate_controlCommand},
        {"pligate", &VelmoraLabel::quill_ligate_controlCommand},
        // registry, plug-ins and other system commands
        {"caption", &VelmoraLabel::captionCommand},
        {"debugtablegoto", &VelmoraLabel::tablegotoCommand},
        {"tablegoto", &VelmoraLabel::tablegotoCommand},
        {"tablegoto1", &VelmoraLabel::tablegotoCommand},
        {"exec_dll", &VelmoraLabel::exec_dllCommand},
        {"fileexist", &VelmoraLabel::fileexistCommand},
        {"getreg", &VelmoraLabel::getregCommand},
        {"getret", &VelmoraLabel::getretCommand},
        {"getversion", &VelmoraLabel::getversionCommand},
        {"input", &VelmoraLabel::inputCommand},
        {"jumpb", &VelmoraLabel::jumpbCommand},
        {"jumpf", &VelmoraLabel::jumpfCommand},
        {"rnd", &VelmoraLabel::rndCommand},
        {"rnd2", &VelmoraLabel::rndCommand},
        {"shell", &VelmoraLabel::shellCommand},
        {"split", &VelmoraLabel::splitCommand},
        {"splitstring", &VelmoraLabel::splitCommand},
        {"spstr", &VelmoraLabel::spstrCommand},
        {"steamsetachieve", &VelmoraLabel::steamsetachieveCommand},
        // movies
        {"avi", &VelmoraLabel::aviCommand},
        {"mpegplay", &VelmoraLabel::mpegplayCommand},
    };
    // Plain assignment: a word listed twice would end up with its last handler, and nothing would
    // report it.
    for (const auto& e : entries) table[e.word] = e.handler;
}



// Second stage of dispatch, reached from executeLabel when the base parser does not know the
// token. The order of the tests matters: text first, then a line end, then the v and dv forms,
// then the table. Whatever is left is reported as unknown and passed over. The result is a set of
// cmd_ flags for executeLabel.
int VelmoraLabel::parseLine()
{
    // A copy, not a reference: handlers read on through script_h while they still hold the word,
    // and string_buffer is where tokens are placed.
    CBString word = script_h.string_buffer;
    bool forced = false;
    // One leading underscore is dropped, so "_bgm" finds the entry "bgm" and the handler receives
    // "bgm". In this method the flag only adds a debug line. The base parser has already seen the
    // token with its underscore by then.
    if (word.length() > 0 && word[0] == '_') {
        word = word.midstr(1, word.length());
        forced = true;
    }

    // Tested before the word is looked at, so that displayed text which happens to begin like "v1"
    // or "bg" is not run as a command.
    if (script_h.isText()) {
        if (script_mode == 1) errorAndExit("text cannot be displayed in define section.");
        setPageIndent();
        int ret = textCommand();
        // The window's transition runs first; the line is taken up again after it.
        if (ret & cmd_restart) return ret;
        // The value is used as the byte length of the character at strbuf_offset, the distance to
        // step when the next character follows at once.
        const int char_length = breakBeforeWord();
        // At a line feed a new text line is begun, unless the current one is still empty or
        // line_continues asks for the text to run on. strbuf_offset stays on the line feed on
        // purpose: executeLabel looks for it there and then calls finishLine to count the line.
        if (strBufByte(strbuf_offset) == '\n') {
            if (!sentence_font.isLineEmpty() && !line_continues) newTextLine();
            // States of 2 and above fall back to 0 at the line end, while 0 and 1 are kept.
            if (text_line_state >= 2) text_line_state = 0;
            // Replaces the flags from textCommand, so a suspend request is dropped and the loop
            // goes straight on to the line end.
            ret = cmd_continue;
        } else if ((ret & cmd_continue) && (ret & cmd_suspend)) {
            // Drawn without delay: the next character follows at once.
            ret &= ~cmd_suspend;
            // Without this step the loop would meet the same character again. The other outcomes
            // leave the offset as textCommand and breakBeforeWord left it.
            strbuf_offset += char_length;
        }
        return ret;
    }

    // Nothing to run for a line end; executeLabel counts the line itself after this returns.
    if (word.length() > 0 && word[0] == '\n') return cmd_continue;

    // A digit must follow the letter, so "v12" goes to vCommand while "vsp" falls through to the
    // table. The length tests come first and keep the index inside the word.
    if (word.length() >= 2 && word[0] == 'v' && word[1] >= '0' && word[1] <= '9') return vCommand(word);
    // Same idea one letter further: "dv5" matches, while "dwave" fails on its second letter and is
    // looked up in the table.
    if (word.length() >= 3 && word[0] == 'd' && word[1] == 'v' && word[2] >= '0' && word[2] <= '9')
        return dvCommand(word);

    // Only words the base parser answered with cmd_no_match come this far, so an entry for a word
    // it handles itself would not be used.
    const EngineCommand handler = func_lut.find(word);
    if (handler) {
        if (forced && debug_verbosity > 0) {
            printf("** executing builtin command '%s' **\n", word.c_str());
            fflush(stdout);
        }
        // The word goes along as the argument because aliases share a handler, as "quake",
        // "quakex" and "quakey" do.
        return (this->*handler)(word);
    }

    // An unknown command does not stop the script here. It is reported, skipToken moves past it so
    // that it is not met again, and cmd_continue lets the loop carry on.
    const CBString msg = "unknown command [" + word + "]";
    errorAndCont(msg.c_str());
    script_h.skipToken();
    return cmd_continue;
}

// A line end has been reached: the next line. False when the label has run out.
bool VelmoraLabel::finishLine()
{
    // Text that a click asked to finish at once is shown by now.
    if (text_skip_request) flush(refreshMode());
    // Cleared at each line end, so a request made during one line does not carry over to the next.
    text_skip_request = 0;
    // The offset counts within the current token's buffer, so it has to return to 0 before the
    // next token is read.
    strbuf_offset = 0;
    return ++cur_line < cur_label.line_count;
}

// The outer loop makes one pass per label, the inner one a pass per token. It returns to the
// caller when a handler asks for cmd_suspend. Until then it runs on from label to label, and when
// none follows it calls endCommand.
void VelmoraLabel::executeLabel()
{
    for (;;) {
        // The guards belong to one label within one call: they start afresh after a suspend, so a
        // command that waits by returning and being called again is not counted as a loop.
        const char* guard_pos = nullptr;
        int guard_offset = 0;
        int repeats = 0;
        // Remembers a suspend request that arrives together with the last line of a label. The
        // break for the label end jumps past the normal return, so the request is honoured after
        // the next label has been set up.
        bool suspended = false;

        while (cur_line < cur_label.line_count) {
            if (debug_verbosity >= 1) {
                // No progress means both the script position and the offset within the token are
                // unchanged since the last pass. Text moves the offset alone, which is why both
                // are compared.
                if (script_h.current_pos == guard_pos && strbuf_offset == guard_offset) {
                    // The first pass at a place sets the guard and the count begins with the
                    // second, so the 33rd pass in a row at one place stops the program.
                    if (++repeats >= 32) errorAndExit("Likely infinite loop detected.");
                } else {
                    repeats = 0;
                }
                guard_pos = script_h.current_pos;
                guard_offset = strbuf_offset;
                // The trace shows just the first word of the token, and at most 32 bytes of it.
                CBString shown = script_h.string_buffer.midstr(0, 32);
                for (int i = 0; i < shown.length(); i++)
                    if (shown[i] == ' ' || shown[i] == '\n') {
                        shown = shown.midstr(0, i);
                        break;
                    }
                printf("*****  executeLabel %s:%d/%d:%d:%d [%s] *****\n", cur_label.name.c_str(), cur_line,
                       cur_label.line_count, strbuf_offset, text_display_state, shown.c_str());
                fflush(stdout);
            }

            // A reference to the live buffer: its content changes with readToken, so the branches
            // below that read a token go back to the top of the loop instead of testing on.
            const CBString& token = script_h.string_buffer;
            // A line end, most tokens of a command script, needs no dispatch.
            if (token.length() == 1 && token[0] == '\n' && !script_h.isText() && !for_break_pending &&
                debug_verbosity == 0) {
                // The same test stands further down for other tokens. It is repeated here because
                // this short path never gets there.
                if (kidoku_skip_on && skip_active && kidoku_mode_on && !script_h.isKidoku()) skip_active = false;
                // The break leads to the next label, whose first token is read there, so no token
                // is read before it.
                if (strBufByte(strbuf_offset) == '\n' && !finishLine()) break;
                readToken();
                continue;
            }
            // Handled ahead of the broken-loop test below, so last_tilde_pos also follows the
            // marks that lie in a skipped loop body.
            if (token.length() > 0 && token[0] == '~') {
                last_tilde_pos = script_h.next_pos;
                readToken();
                continue;
            }
            // After a broken loop the tokens up to "next" are read but not run. The "next" itself
            // falls through to the parsers like any other command.
            if (for_break_pending && token != "next") {
                const char c = strBufByte(strbuf_offset);
                // Skipped lines still have to be counted, or cur_line would lag behind and the end
                // of the label would be noticed too late. The while condition does the end test
                // here.
                if (c == '\n') cur_line++;
                // A colon, semicolon or line feed is complete as it stands. Anything else starts a
                // statement whose remainder has to be passed over as well.
                if (c != ':' && c != ';' && c != '\n') script_h.skipToken();
                readToken();
                continue;
            }
            // Tested before the token runs, so a statement for which isKidoku is false already
            // runs with skipping off. It stands after the broken-loop branch, so tokens that are
            // merely passed over do not end skipping.
            if (kidoku_skip_on && skip_active && kidoku_mode_on && !script_h.isKidoku()) skip_active = false;
            // The end of the script ends the label whatever the line count
            // says: a statement skipped after a multibyte character takes its
            // line feed along, which the count never sees.
            if (token.length() == 0 && !script_h.isText() && script_h.next_pos >= script_h.script_buffer + script_h.script_length)
                break;

            // Taken before parsing, because handlers move the script position while they read
            // arguments; cmd_restart needs the old place.
            const char* start = script_h.current_pos;
            // The qualified name forces the base version; a plain call would run the method of
            // this class and leave out the base commands.
            int ret = ScriptParser::parseLine();
            // cmd_no_match is compared as a whole value, unlike the flags below, which are tested
            // bit by bit and may be combined.
            if (ret == cmd_no_match) ret = parseLine();

            if (ret & cmd_skip_line) {
                script_h.skipLine(1);
                if (++cur_line >= cur_label.line_count) break;
            }
            // Goes back to the start of the statement, so that the readToken below fetches the
            // same token again and the command runs from its beginning.
            if (ret & cmd_restart) script_h.setCurrent(start);
            // With cmd_keep_token no line is counted and nothing is read: the next pass works on
            // string_buffer as it stands.
            if (!(ret & cmd_keep_token)) {
                if (strBufByte(strbuf_offset) == '\n' && !finishLine()) {
                    // The return below is out of reach after this break, so the request is saved
                    // for the end of the outer loop.
                    suspended = (ret & cmd_suspend) != 0;
                    break;
                }
                readToken();
            }
            // Comes after readToken, so the next call finds a fresh token waiting unless the
            // handler asked to keep the old one.
            if (ret & cmd_suspend) return;
        }

        // A label that runs out falls through into the one that follows it in the script.
        cur_label = script_h.lookupLabelNext(cur_label.name);
        cur_line = 0;
        // A null body means that no label follows: the script ends as if it had said "end" itself.
        if (!cur_label.body_pos) {
            fprintf(stderr, " ***** End *****\n");
            fflush(stderr);
            endCommand("end");
        }
        // Reading starts at the header and not at the body, so the label's own header passes
        // through the loop as well.
        script_h.setCurrent(cur_label.header_pos);
        readToken();
        // The suspend left over from the previous label. The first token of the new label has been
        // read by now, which is the state the next call expects.
        if (suspended) return;
    }
}

// Prints one argument's text in quotes, as UTF-8 with control bytes escaped.
static void printQuoted(const CBString& text)
{
    putchar('"');
    printEscaped(stdout, text);
    putchar('"');
}

// Writes its arguments to standard output on one line, each in quotes and separated by commas. For
// example, say 12,"ok" prints "12", "ok", so a number and a string with the same digits look
// alike.
int VelmoraLabel::quill_sayCommand(const CBString&)
{
    bool first = true;
    // The test comes last, so at least one argument is read.
    do {
        const Expression e = script_h.readExpr();
        if (!first) fputs(", ", stdout);
        first = false;
        // An array element counts as a number too: as_int gives its value, which is printed in
        // decimal.
        if (e.type == Expression::expr_integer || e.type == Expression::expr_array) {
            CBString number;
            number.format("%d", e.as_int());
            printQuoted(number);
        } else {
            printQuoted(e.as_string());
        }
    } while (script_h.hasMoreArgs());
    putchar('\n');
    // Flushed per command, so the line shows up at once even when output goes to a pipe or a file.
    fflush(stdout);
    return cmd_continue;
}
