// The extension text and font commands: named window definitions, text
// measures, centred lines, the indent and line-break character sets, the
// default font style, face files for the slots, glyph rendering modes, the
// ligature table and the text speed percentage.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "VelmoraLabel.h"
#include "encoding.h"
#include "font.h"
#include "ligatures.h"
#include "script_chars.h"

namespace {

using script_chars::isDigit;

// A measure as a script integer, kept in range.
int intOf(double v)
{
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// s without the text marker it may start with.
CBString withoutMarker(const CBString& s)
{
    if (s.length() > 0 && s[0] == ScriptHandler::encoding().text_marker) return s.midstr(1, s.length() - 1);
    return s;
}

// The end of the speed or wait control at p ("!"), or null when p starts
// none: "!d" and "!w" with their digits, "!sd", "!s" with its digits.
const char* textControlEnd(const char* p)
{
    const char* q = p + 1;
    if (q[0] == 's' && q[1] == 'd') return q + 2;
    if (*q != 'd' && *q != 'w' && *q != 's') return nullptr;
    for (q++; isDigit(*q); q++) {
    }
    return q;
}

const unsigned short basic_indent_chars[] = {0x0028, 0x2014, 0x2018, 0x201C, 0x300C, 0x300E, 0xFF08, 0xFF5E, 0xFF62};
const unsigned short basic_break_chars[] = {0x0020, 0x002D, 0x2013, 0x2014};

}  // namespace

int VelmoraLabel::quill_speedpercentCommand(const CBString& cmd)
{
    const int percent = script_h.readIntValue();
    // Every character delay is divided by it.
    if (percent <= 0) {
        fprintf(stderr, "Warning: %s %d: the percentage must be above 0; it stays %d\n", cmd.c_str(), percent,
                text_speed_percent);
        return cmd_continue;
    }
    text_speed_percent = percent;
    return cmd_continue;
}

int VelmoraLabel::quill_defwindowCommand(const CBString&)
{
    const CBString name = script_h.readStrValue();
    WindowDef def;
    def.left = script_h.readIntValue();
    def.top = script_h.readIntValue();
    def.width = script_h.readIntValue();
    def.height = script_h.readIntValue();
    def.font_size = script_h.readIntValue();
    def.pitch_x = script_h.readIntValue();
    def.pitch_y = script_h.readIntValue();
    def.wait = script_h.readIntValue();
    def.bold = script_h.readIntValue();
    def.shadow = script_h.readIntValue();
    def.window = script_h.readStrValue();
    def.win_left = script_h.readIntValue();
    def.win_top = script_h.readIntValue();
    if (script_h.hasMoreArgs()) {
        def.win_right = script_h.readIntValue();
        def.win_bottom = script_h.readIntValue();
    }
    window_defs[name] = def;
    return cmd_continue;
}

int VelmoraLabel::quill_usewindowCommand(const CBString& cmd)
{
    const CBString name = script_h.readStrValue();
    // A name never defined gets an all-zero definition, which is applied.
    DoSetwindow(window_defs[name]);
    restartTextWindow(cmd == "h_usewindow3" || cmd == "pusewindow3");
    return cmd_continue;
}

int VelmoraLabel::quill_text_extentCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    const CBString text = withoutMarker(script_h.readStrValue());
    Fontinfo f = sentence_font;
    if (script_h.hasMoreArgs()) {
        const int w = script_h.readIntValue();
        const int h = script_h.hasMoreArgs() ? script_h.readIntValue() : w;
        const int pitch = script_h.hasMoreArgs() ? script_h.readIntValue() : 0;
        f.font_size = std::max(w, h);
        f.size_override = 0;
        f.pitch_x = pitch;
    }
    target.mutate(intOf(std::ceil(f.StringAdvance(text.c_str()))));
    return cmd_continue;
}

int VelmoraLabel::quill_text_heightCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    CBString text;
    bool any = false;
    while (script_h.hasMoreArgs()) {
        // The texts are lines of their own; the last one opens no new line.
        if (any) text += '\n';
        text += withoutMarker(script_h.readStrValue());
        any = true;
    }
    if (!any) {
        errorAndCont("h_textheight: no strings");
        target.mutate(0);
        return cmd_continue;
    }

    // Only the width limits a line.
    Fontinfo f = sentence_font;
    f.area_height = 16777215;
    f.SetXY(0, 0);
    const Encoding& enc = ScriptHandler::encoding();
    const char* p = text.c_str();
    // Where the last word began (a line may break there), and where the
    // current line began.
    const char* b = p;
    const char* line_start = p;
    while (*p) {
        int len = 0;
        const unsigned short ch = enc.DecodeWithLigatures(p, f, len);
        if (len <= 0) len = 1;
        if (f.processCode(p)) {
            p += len;
            continue;
        }
        if (*p == '\n') {
            f.newLine();
            b = line_start = ++p;
            continue;
        }
        // Escapes ("#\", "##", "#!") decode to longer sequences and are
        // plain characters.
        if (len == 1 && *p == '\\') errorAndExit("h_textheight: ditch the \\");
        if (len == 1 && *p == '#') {
            // A colour code: the six bytes after it are not checked.
            for (int i = 0; i < 7 && *p; i++) p++;
            continue;
        }
        if (len == 1 && *p == '!') {
            if (const char* end = textControlEnd(p)) {
                p = end;
                continue;
            }
        }
        if (ch < 0x20 || ch == '@' || break_chars.count(ch)) b = p;
        const float adv = f.GlyphAdvance(ch);
        if (f.isNoRoomFor(adv)) {
            f.newLine();
            // The word since the break point moves to the new line, unless
            // it began the line it did not fit on (it breaks here then, or
            // the walk would never end) or this is the break point itself.
            if (b > line_start && b < p) {
                p = line_start = b;
                continue;
            }
            line_start = p;
        }
        f.advanceBy(adv);
        p += len;
    }
    target.mutate(intOf(double(f.pen_y) + f.line_space()));
    return cmd_continue;
}

int VelmoraLabel::quill_centre_lineCommand(const CBString&)
{
    const CBString text = withoutMarker(script_h.readStrValue());
    const double w = sentence_font.StringAdvance(text.c_str());
    sentence_font.SetXY(float(screen_w * 0.5 - w * 0.5 - sentence_font.top_x), -1);
    return cmd_continue;
}

int VelmoraLabel::quill_char_setCommand(const CBString& cmd)
{
    const bool indent = cmd == "h_indentstr" || cmd == "pindentstr";
    std::set<unsigned short>& chars = indent ? indent_chars : break_chars;
    const Expression arg = script_h.readStrExpr();
    chars.clear();
    if (arg.type == Expression::expr_bareword && arg.strval == "basic") {
        if (indent)
            chars.insert(std::begin(basic_indent_chars), std::end(basic_indent_chars));
        else
            chars.insert(std::begin(basic_break_chars), std::end(basic_break_chars));
        return cmd_continue;
    }
    const CBString text = withoutMarker(arg.as_string());
    const Encoding& enc = ScriptHandler::encoding();
    for (const char* p = text.c_str(); *p;) {
        int len = 0;
        chars.insert(enc.Decode_impl(p, len, nullptr));
        p += len > 0 ? len : 1;
    }
    return cmd_continue;
}

int VelmoraLabel::quill_font_styleCommand(const CBString&)
{
    Fontinfo::default_encoding = 0;
    const CBString letters = withoutMarker(script_h.readStrValue());
    const Encoding& enc = ScriptHandler::encoding();
    int style = 0;
    for (const char* p = letters.c_str(); *p && *p != enc.text_marker && *p != '"';) {
        if (*p == 'c') {
            // A face slot by number; "c" and the character after it go.
            if (p[1] >= '0' && p[1] <= '7') style = p[1] - '0';
            p += p[1] ? 2 : 1;
            continue;
        }
        enc.SetStyle(style, *p++);
    }
    sentence_font.font_style = style;
    // Windows cleared or reset later start in it too.
    Fontinfo::default_encoding = style;
    return cmd_continue;
}

int VelmoraLabel::quill_map_fontCommand(const CBString&)
{
    const int slot = script_h.readIntValue();
    const CBString face = script_h.readStrValue();
    const bool with_metrics = script_h.hasMoreArgs();
    const CBString metrics = with_metrics ? script_h.readStrValue() : CBString();
    // MapFont refuses a slot outside the table, with a warning.
    MapFont(slot, face);
    if (with_metrics && slot >= 0 && slot <= FontsStruct::max_slot) MapMetrics(slot, metrics);
    return cmd_continue;
}

int VelmoraLabel::quill_hinting_modeCommand(const CBString&)
{
    const CBString hint = script_h.readStrValue();
    const CBString position = script_h.readStrValue();
    if (hint == "none")
        hinting = 0;
    else if (hint == "light")
        hinting = 1;
    else if (hint == "full")
        hinting = 2;
    else
        fprintf(stderr, "Unknown hinting mode `%s'\n", hint.c_str());
    if (position == "integer")
        subpixel = false;
    else if (position == "float")
        subpixel = true;
    else
        fprintf(stderr, "Unknown positioning mode `%s'\n", position.c_str());
    lightrender = script_h.hasMoreArgs() ? script_h.readStrValue() == "light" : hinting == 1;
    return cmd_continue;
}

int VelmoraLabel::quill_ligate_controlCommand(const CBString& cmd)
{
    const Expression first = script_h.readStrExpr();
    if (first.type == Expression::expr_bareword) {
        static const struct {
            const char* word;
            int groups;
        } sets[] = {
            {"all", lig_quotes | lig_punctuation | lig_f | lig_escapes},
            {"default", lig_quotes | lig_escapes},
            {"basic", lig_quotes},
            {"punctuation", lig_punctuation},
            {"f_ligatures", lig_f},
            {"specials", lig_escapes},
        };
        if (first.strval == "none") {
            ClearLigatures();
            return cmd_continue;
        }
        for (const auto& s : sets) {
            if (first.strval == s.word) {
                DefaultLigatures(s.groups);
                return cmd_continue;
            }
        }
        fprintf(stderr, "Unknown ligature set `%s'\n", first.strval.c_str());
        return cmd_continue;
    }

    const CBString sequence = first.as_string();
    if (!script_h.hasMoreArgs()) {
        fprintf(stderr, "%s: no character given for `%s'\n", cmd.c_str(), sequence.c_str());
        return cmd_continue;
    }
    const Expression second = script_h.readExpr();
    if (second.is_bareword("remove")) {
        DeleteLigature(sequence);
        return cmd_continue;
    }
    unsigned short cp = 0;
    if (second.type == Expression::expr_integer || second.type == Expression::expr_array) {
        cp = static_cast<unsigned short>(second.as_int());
    } else if (second.type == Expression::expr_string) {
        const CBString s = second.as_string();
        int len = 0;
        cp = ScriptHandler::encoding().Decode_impl(s.c_str(), len, nullptr);
    }
    // Code point 0 marks "no ligature" in the table: it cannot be a replacement.
    if (cp == 0) {
        fprintf(stderr, "Unknown character `%s'\n", second.debug_string().c_str());
        return cmd_continue;
    }
    AddLigature(sequence, cp);
    return cmd_continue;
}
