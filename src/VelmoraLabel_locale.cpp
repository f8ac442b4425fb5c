// Locale strings of the system menus and the slot-description formatter.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "VelmoraLabel.h"
#include "encoding.h"

// A format width beyond any line a menu can show; "%999999999d" must not
// ask for gigabytes of filling.
static const int max_format_width = 1000;

// Compared anew at each call; the answer picks the default date format in initLocale and the way
// processMessage fills its columns.
static bool scriptIsCp932() { return strcmp(ScriptHandler::encoding().name, "cp932") == 0; }

// Sets the English defaults, which localestringCommand can replace entry by entry. A message given
// the marker here must also be flagged as marked in that command's table, or a script's
// replacement would be stored without it.
void VelmoraLabel::initLocale()
{
    // The marker makes the menu texts text runs, whatever the script's encoding.
    const CBString marker(ScriptHandler::encoding().text_marker);
    locale.message_save_label = marker + "%s%n";
    // The cp932 form has no %i, so its rows get no column filling. The other form has two stops:
    // for 5 January, 9:05, "Jan 05" closes the first column, a blank and " 9:" close the second,
    // and "05" follows unpadded.
    locale.message_save_exist =
        marker + (scriptIsCp932() ? "Date %_m/%d    Time %_H:%M" : "%b %d%i %k:%i%M");
    locale.message_save_confirm = marker + "Save in %s%n?";
    locale.message_load_confirm = marker + "Load from %s%n?";
    locale.message_reset_confirm = marker + "Return to Title Menu?";
    locale.message_end_confirm = marker + "Quit?";
    locale.message_yes = "Yes";
    locale.message_no = "No";
    locale.message_empty = "-";
    locale.message_space = " ";
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 0; i < 12; i++) locale.months[i] = months[i];
    for (int i = 0; i < 7; i++) locale.days[i] = days[i];
    locale.am_pm[0] = "AM";
    locale.am_pm[1] = "PM";
    // Each digit is a whole string, not a char, so a script can replace it with a character of
    // several bytes.
    for (int i = 0; i < 10; i++) locale.digits[i] = CBString(char('0' + i));
}

// Reads a bareword that names an entry, then one string, or for a list as many as it holds. Both
// error paths report, skip a token and let the script go on, with no entry changed.
int VelmoraLabel::localestringCommand(const CBString&)
{
    const Expression key = script_h.readExpr();
    if (key.type != Expression::expr_bareword) {
        const CBString msg = "localestring: improper var " + key.debug_string() + " (should be bareword)\n";
        errorAndCont(msg.c_str());
        script_h.skipToken();
        return cmd_continue;
    }
    const CBString marker(ScriptHandler::encoding().text_marker);
    // Pointers to members let this table be static while the assignment below still reaches the
    // locale of this object.
    static const struct {
        const char* key;
        CBString LocaleStrings::*field;
        bool marked;
    } single[] = {
        {"message_save_label", &LocaleStrings::message_save_label, true},
        {"message_save_exist", &LocaleStrings::message_save_exist, true},
        {"message_save_confirm", &LocaleStrings::message_save_confirm, true},
        {"message_load_confirm", &LocaleStrings::message_load_confirm, true},
        {"message_reset_confirm", &LocaleStrings::message_reset_confirm, true},
        {"message_end_confirm", &LocaleStrings::message_end_confirm, true},
        {"message_yes", &LocaleStrings::message_yes, false},
        {"message_no", &LocaleStrings::message_no, false},
        {"message_empty", &LocaleStrings::message_empty, false},
        {"message_space", &LocaleStrings::message_space, false},
    };
    for (const auto& s : single) {
        if (key.strval != s.key) continue;
        const CBString value = script_h.readStrValue();
        locale.*s.field = s.marked ? marker + value : value;
        return cmd_continue;
    }
    static const struct {
        const char* key;
        int count;
    } lists[] = {{"months", 12}, {"days", 7}, {"am_pm", 2}, {"digits", 10}};
    // Runs parallel to lists, so both must keep the same order, and a count must not exceed its
    // array. It is not static because the pointers lead into this object. For "digits" the ten
    // strings are read from 0 up to 9.
    CBString* const targets[] = {locale.months, locale.days, locale.am_pm, locale.digits};
    for (int l = 0; l < 4; l++) {
        if (key.strval != lists[l].key) continue;
        for (int i = 0; i < lists[l].count; i++) targets[l][i] = script_h.readStrValue();
        return cmd_continue;
    }
    const CBString msg = "localestring: unrecognized var '" + key.strval + "'\n";
    errorAndCont(msg.c_str());
    script_h.skipToken();
    return cmd_continue;
}

// Pads first and substitutes afterwards, so width counts characters before the replacement. For 7
// padded to " 7", the blank becomes message_space, and the 7 becomes digits[7] only with
// locale_digits; a minus sign passes unchanged.
CBString VelmoraLabel::stringFromInteger(int no, int width, bool zero_pad, bool locale_digits)
{
    const CBString plain = script_h.stringFromInteger(no, width, zero_pad, false);
    CBString out;
    for (int i = 0; i < plain.length(); i++) {
        const char c = plain[i];
        if (c == ' ')
            out += locale.message_space;
        else if (locale_digits && c >= '0' && c <= '9')
            out += locale.digits[c - '0'];
        else
            out += c;
    }
    return out;
}

// Works in two passes over a set of rows: calls with measure raise tab_widths to the widest column
// met, then calls without it pad each row to those widths. Unless both pointers are given, %i adds
// no filling. The result is the width of the line as StringAdvance measures it.
float VelmoraLabel::processMessage(CBString& out, const CBString& format, const SaveFileInfo& info,
                                   std::vector<float>* tab_widths, int* tab_count, bool measure)
{
    Fontinfo& fi = cur_font ? *cur_font : sentence_font;
    const bool columns = tab_widths && tab_count;
    if (columns && measure) {
        *tab_count = 0;
        // Only a vector that is too short is reset, so the widths carry over from row to row;
        // clearing it starts a new measurement.
        if (tab_widths->size() < size_t(message_columns)) tab_widths->assign(message_columns, 0.0f);
    }
    const bool cp932 = scriptIsCp932();
    out.clear();
    // Holds the text since the last %t or %i. It stays out of the result until then so that
    // filling can be put in front of it.
    CBString segment;
    float total = 0, column_start = 0;
    int k = 0;

    const char* p = format.c_str();
    while (*p) {
        if (*p != '%') {
            if (*p == ' ')
                segment += locale.message_space;
            else
                segment += *p;
            p++;
            continue;
        }
        p++;
        char flag = 0;
        if (*p == '_' || *p == '0' || *p == '-') flag = *p++;
        int width = 0;
        if (isdigit((unsigned char)*p)) {
            flag = 0;  // a width cancels the flag before it
            while (isdigit((unsigned char)*p)) {
                // Digits past the limit are still consumed, so they do not end up in the text:
                // 999999999 grows to 9999, stops there and is cut to 1000.
                if (width < max_format_width) width = width * 10 + (*p - '0');
                p++;
            }
            if (width > max_format_width) width = max_format_width;
        }
        bool locale_digits = false;
        if (*p == 'O') {
            locale_digits = true;
            p++;
        }
        const char conv = *p;
        // A lone % at the end is dropped; stepping over the terminator would read past the string.
        if (!conv) break;
        p++;

        int value = 0, default_width = 2;
        bool zero_fill = true, number = true;
        CBString name;
        // Hour 0 gives 12, 12 stays 12, and 15 gives 3.
        const int hour12 = info.hour == 0 ? 12 : info.hour > 12 ? info.hour - 12 : info.hour;
        // Numbers and names leave the switch with break and reach the padding code below; the
        // other cases use continue, which goes straight on with the format loop.
        switch (conv) {
        case 'H': value = info.hour; break;
        case 'I': value = hour12; break;
        case 'l': value = hour12, zero_fill = false; break;
        case 'k': value = info.hour, zero_fill = false; break;
        case 'M': value = info.minute; break;
        case 'S': value = info.second; break;
        case 'Y': value = info.year, default_width = 4; break;
        case 'y': value = info.year % 100; break;
        case 'm': value = info.month; break;
        case 'd': value = info.day; break;
        case 'e': value = info.day, zero_fill = false; break;
        case 'n': value = info.no, zero_fill = false; break;
        case 'a':
        case 'b':
        case 'p':
        case 's':
            number = false;
            // A date value out of range leaves the name empty instead of indexing outside the
            // table.
            if (conv == 'a' && info.wday >= 0 && info.wday < 7) name = locale.days[info.wday];
            if (conv == 'b' && info.month >= 1 && info.month <= 12) name = locale.months[info.month - 1];
            if (conv == 'p' && info.hour >= 0 && info.hour <= 23) name = locale.am_pm[info.hour < 12 ? 0 : 1];
            if (conv == 's') name = slot_text;
            break;
        case '%': segment += '%'; continue;
        // Fixes the text so far to the left of any filling: "a%tb%i" is filled between a and b,
        // "ab%i" before both.
        case 't':
            total += fi.StringAdvance(segment.c_str());
            out += segment;
            segment.clear();
            continue;
        case 'i': {
            total += fi.StringAdvance(segment.c_str());
            if (columns && measure) {
                if (k < message_columns) {
                    float& w = (*tab_widths)[size_t(k)];
                    // The width counts from column_start, so it covers everything since the
                    // previous stop, including parts flushed by %t.
                    if (total - column_start > w) w = total - column_start;
                    k++;
                }
            } else if (columns && k < *tab_count && size_t(k) < tab_widths->size()) {
                float pad = (*tab_widths)[size_t(k)] - (total - column_start);
                if (pad > 0) {
                    // A tag carries the gap as a number, while cp932 text gets whole spaces. A gap
                    // of 15 with spaces 8 wide takes two, and pad becomes 16 so that total matches
                    // what was added.
                    if (!cp932) {
                        out.formata("~x+%d~", int(pad));
                    } else {
                        const float space_w = fi.StringAdvance(locale.message_space.c_str());
                        int n = 0;
                        if (space_w > 0) n = int(ceilf(pad / space_w));
                        for (int i = 0; i < n; i++) out += locale.message_space;
                        pad = float(n) * space_w;
                    }
                }
                total += pad;
                k++;
            }
            out += segment;
            segment.clear();
            column_start = total;
            continue;
        }
        default: continue;  // an unknown conversion adds nothing
        }
        if (number) {
            // For day 5, %d gives "05", %_d gives " 5" and %-d gives "5".
            int w = width > 0 ? width : default_width;
            if (flag == '-') w = 0;
            if (flag == '_') zero_fill = false;
            if (flag == '0') zero_fill = true;
            segment += stringFromInteger(value, w, zero_fill, locale_digits);
        } else {
            // Names have no default width; a given one pads on the left and counts length(), not
            // the drawn width.
            const int w = flag == '-' ? 0 : width;
            for (int i = name.length(); i < w; i++) segment += locale.message_space;
            segment += name;
        }
    }

    total += fi.StringAdvance(segment.c_str());
    out += segment;
    // The padding pass takes this count as its limit, so the measuring pass must come first.
    if (tab_count) *tab_count = k;
    if (debug_verbosity > 0) {
        printf("processMessage: made '%s'\n", out.c_str());
        fflush(stdout);
    }
    return total;
}
