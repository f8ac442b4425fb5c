// Scripts written for desktop systems ask the registry and plug-in libraries
// for values: both are emulated with text files beside the game. Here too
// the other small system commands: addresses, achievements, the caption,
// file existence, the version, string splitting, random numbers, computed
// and tilde jumps, the text-input stand-in and sprite control strings.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseReader.h"
#include "VelmoraLabel.h"
#include "encoding.h"
#include "random.h"
#include "steam.h"
#include "wrapping.h"

namespace {

// One line without its line feed (a carriage return stays), of any length.
bool readLine(FILE* f, std::string& line)
{
    // Lines are gathered byte by byte, so there is no length limit. c has to be an int: stored in
    // a char, the byte 0xFF could not be told from EOF.
    line.clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') line += char(c);
    // A last line without a line feed still counts, and so does an empty line in the middle of the
    // file. False means that the file ended before a single byte was read.
    return c != EOF || !line.empty();
}

// The same six characters as isspace in the C locale, but independent of the locale set. It also
// takes negative char values, which text in a multi-byte encoding contains and isspace does not
// accept.
bool isPluginBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string& s)
{
    // to stays one past the last kept byte. Text made of blanks alone ends with from equal to to,
    // which gives an empty string.
    size_t from = 0, to = s.size();
    while (from < to && isPluginBlank(s[from])) from++;
    while (to > from && isPluginBlank(s[to - 1])) to--;
    return s.substr(from, to - from);
}

// The registry entry's key and value: the first quoted text and the quoted
// text after it, which may run to the end of the line. False without a
// complete key or without the value's opening quote.
bool registryEntry(const std::string& line, std::string& key, std::string& value)
{
    // For the line "Name"="Kay" the key is Name and the value Kay. What stands between the two
    // quoted texts is not looked at, and backslashes have no special meaning.
    const size_t key_open = line.find('"');
    if (key_open == std::string::npos) return false;
    const size_t key_close = line.find('"', key_open + 1);
    if (key_close == std::string::npos) return false;
    key = line.substr(key_open + 1, key_close - key_open - 1);
    const size_t value_open = line.find('"', key_close + 1);
    if (value_open == std::string::npos) return false;
    const size_t value_close = line.find('"', value_open + 1);
    // Without a closing quote the length is npos, so substr takes the rest of the line, including
    // a carriage return that readLine left there.
    value = line.substr(value_open + 1,
                        value_close == std::string::npos ? std::string::npos : value_close - value_open - 1);
    return true;
}

}  // namespace

// Tries the name as given, then under the first archive path, and returns null after a message if
// both fail. Binary mode keeps line ends as they are in the file. The caller closes the result.
FILE* VelmoraLabel::openEmulationFile(const CBString& name)
{
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) f = fopen((archive_paths.get_path(0) + name).c_str(), "rb");
    if (!f) fprintf(stderr, "Cannot open file [%s]\n", name.c_str());
    return f;
}

// Searches the registry text file for a section line, then for the key after it. The target
// variable keeps its old value when the file, the section or the key is missing, and the script
// goes on in each case.
int VelmoraLabel::getregCommand(const CBString&)
{
    Expression target = script_h.readStrExpr();
    const CBString section = script_h.readStrValue();
    const CBString key = script_h.readStrValue();

    FILE* f = openEmulationFile(registry_file);
    if (!f) return cmd_continue;
    // The section is compared as a whole, untrimmed line, unlike in exec_dll. The line that
    // matches is used up by the search, so entries are read from the next one on.
    const std::string section_line = "[" + section.str() + "]";
    std::string line, entry_key, entry_value;
    bool in_section = false;
    while (readLine(f, line)) {
        if (!in_section) {
            in_section = line == section_line;
            continue;
        }
        // Later section lines do not end the search.
        if (registryEntry(line, entry_key, entry_value) && entry_key == key.str()) {
            target.mutate(CBString(entry_value));
            fclose(f);
            return cmd_continue;
        }
    }
    fclose(f);
    fprintf(stderr, "Registry key %s\\%s not found.\n", section.c_str(), key.c_str());
    return cmd_continue;
}

// Looks up a plug-in's prepared answers and keeps them in getret_str and getret_int for a later
// getret. Nothing is loaded or run.
int VelmoraLabel::exec_dllCommand(const CBString&)
{
    const CBString call = script_h.readStrValue();
    const int slash = call.find('/');
    // The part before the first slash picks the section: "foo.dll/bar" looks for [foo.dll]. A call
    // without a slash is used whole.
    const std::string section_line = "[" + (slash >= 0 ? call.midstr(0, slash) : call).str() + "]";

    FILE* f = openEmulationFile(dll_file);
    if (!f) return cmd_continue;
    std::string line;
    bool found = false;
    while (!found && readLine(f, line)) found = trimmed(line) == section_line;
    if (!found) {
        fclose(f);
        fprintf(stderr, "The DLL is not found in %s.\n", dll_file.c_str());
        return cmd_continue;
    }
    // Cleared once the section is found, so that a section with just one of the two entries does
    // not leave the other from an earlier call. If the file or section is missing, the earlier
    // results stay.
    getret_str = "";
    getret_int = 0;
    while (readLine(f, line)) {
        size_t start = 0;
        while (start < line.size() && isPluginBlank(line[start])) start++;
        // On a blank line start equals the size, where indexing a std::string yields a null
        // character, so the test is valid and fails. Such a line then falls out below for lack of
        // an equals sign.
        if (line[start] == '[') break;  // the next plug-in's section
        const size_t equals = line.find('=', start);
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(start, equals - start));
        std::string value = trimmed(line.substr(equals + 1));
        if (key == "str") {
            // One quote is taken from each end, if there. Emptiness is tested again for the
            // second, since a value of a single quote is already empty after the first removal. If
            // a key comes twice, the later line wins.
            if (!value.empty() && value.front() == '"') value.erase(0, 1);
            if (!value.empty() && value.back() == '"') value.pop_back();
            getret_str = value;
        } else if (key == "ret") {
            getret_int = readDecimal(value.c_str());
        }
    }
    fclose(f);
    return cmd_continue;
}

// The target's type selects the result: a string variable gets the text, another one the number.
// Reading does not clear them, so getret can be repeated.
int VelmoraLabel::getretCommand(const CBString&)
{
    Expression target = script_h.readExpr();
    if (target.type == Expression::expr_string) target.mutate(getret_str);
    else target.mutate(getret_int);
    return cmd_continue;
}

int VelmoraLabel::shellCommand(const CBString&)
{
    const CBString address = script_h.readStrValue();
    // Only web and mail addresses go to the desktop's handler (see the platform layer).
    if (!address_opener(address.c_str())) fprintf(stderr, "shell: cannot open [%s]\n", address.c_str());
    return cmd_continue;
}

// SetAchievement changes the local state and StoreStats sends it to Steam, so the second call is
// made after the first succeeds. Without Steam the stats pointer is null and the script carries
// on.
void unlockAchievement(ISteamUserStats* stats, const char* name)
{
    if (!stats) {
        fprintf(stderr, "Not setting achivement, no steam\n");
        return;
    }
    if (stats->SetAchievement(name)) stats->StoreStats();
    else fprintf(stderr, "Error setting achievement %s\n", name);
}

int VelmoraLabel::steamsetachieveCommand(const CBString&)
{
    unlockAchievement(SteamUserStats(), script_h.readStrValue().c_str());
    return cmd_continue;
}

int VelmoraLabel::captionCommand(const CBString&)
{
    const CBString text = script_h.readStrValue();
    // SDL takes window titles in UTF-8, so text from a script in another encoding is converted
    // first.
    const CBString title = script_h.utf8_script ? text : toUTF8(text);
    if (app_window) SDL_SetWindowTitle(app_window, title.c_str());
    return cmd_continue;
}

int VelmoraLabel::fileexistCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    const CBString name = script_h.readStrValue();
    BaseReader* reader = ScriptHandler::cBR;
    // Existence is judged by length: a file reported as 0 long counts as absent, as does any name
    // while no reader is set.
    target.mutate(reader && reader->getFileLength(name) != 0 ? 1 : 0);
    return cmd_continue;
}

int VelmoraLabel::getversionCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    target.mutate(281);
    return cmd_continue;
}

int VelmoraLabel::splitCommand(const CBString&)
{
    const CBString text = script_h.readStrValue();
    const CBString delimiter = script_h.readStrValue();
    const Encoding& enc = ScriptHandler::encoding();

    // Cut at whole characters, so that a trail byte never matches.
    std::vector<CBString> pieces;
    // Just the first character of the delimiter counts, measured in bytes by the script's
    // encoding.
    const int delimiter_length = delimiter.empty() ? 0 : enc.Charsz_impl(delimiter.c_str(), nullptr);
    const char* p = text.c_str();
    const char* const end = p + text.length();
    if (delimiter_length <= 0) {
        for (; p < end; p++) pieces.emplace_back(p, 1);
    } else {
        const char* piece = p;
        while (p < end) {
            // The length test comes first so that memcmp stays inside the text. Splitting a,b,,c
            // at the comma gives a, b, an empty piece and c.
            if (end - p >= delimiter_length && memcmp(p, delimiter.c_str(), size_t(delimiter_length)) == 0) {
                pieces.emplace_back(piece, int(p - piece));
                p += delimiter_length;
                piece = p;
                continue;
            }
            const int n = enc.Charsz_impl(p, nullptr);
            // Advancing by at least one byte keeps the loop from standing still when the encoding
            // reports no size.
            p += n > 0 ? n : 1;
        }
        // The rest after the last delimiter is a piece too, empty if the text ends with one. A
        // character cut off at the end can carry p beyond end, so the length is taken from end.
        pieces.emplace_back(piece, int((p < end ? p : end) - piece));
    }

    // The targets drive the loop: surplus pieces are dropped, and surplus targets are given an
    // empty piece instead of keeping their old value.
    for (size_t i = 0; script_h.hasMoreArgs(); i++) {
        Expression target = script_h.readExpr();
        const CBString piece = i < pieces.size() ? pieces[i] : CBString();
        if (target.type == Expression::expr_string) target.mutate(piece);
        else target.mutate(readDecimal(piece.c_str()));
    }
    return cmd_continue;
}

int VelmoraLabel::rndCommand(const CBString& cmd)
{
    Expression target = script_h.readIntExpr();
    int lo = 0, hi;
    if (cmd == "rnd2") {
        lo = script_h.readIntValue();
        hi = script_h.readIntValue();
    } else {
        // rnd takes a count, rnd2 two bounds: rnd with 6 passes 0 and 5 to get_rnd, while rnd2
        // with 1 and 6 passes these unchanged.
        hi = script_h.calcArithmetic(script_h.readIntValue(), ScriptHandler::op_minus, 1);
    }
    target.mutate(get_rnd(lo, hi));
    return cmd_continue;
}

int VelmoraLabel::tablegotoCommand(const CBString& cmd)
{
    int n = script_h.readIntValue();
    // tablegoto1 counts its labels from 1, so a value of 1 becomes index 0 and a value of 0
    // becomes -1, which is out of range.
    if (cmd == "tablegoto1") n = script_h.calcArithmetic(n, ScriptHandler::op_minus, 1);
    std::vector<CBString> labels;
    while (script_h.hasMoreArgs()) labels.push_back(script_h.readStrValue());
    // All labels have been read by now, so with no match the script goes on after the whole list.
    // The sign is tested before the cast, which would turn -1 into a huge index.
    const bool found = n >= 0 && size_t(n) < labels.size();
    if (cmd == "debugtablegoto" && !labels.empty()) {
        if (found) fprintf(stderr, "tablegoto %d -> %s\n", n, labels[size_t(n)].c_str());
        else fprintf(stderr, "tablegoto %d -> FAIL\n", n);
    }
    if (found) setCurrentLabel(labels[size_t(n)]);
    return cmd_continue;
}

int VelmoraLabel::jumpfCommand(const CBString&)
{
    // The search starts at the current reading position, so a tilde already passed is not found
    // again.
    moveToPosition(script_h.findTildeSeparator(script_h.next_pos));
    return cmd_continue;
}

int VelmoraLabel::jumpbCommand(const CBString&)
{
    // Before any "~" has been passed there is nowhere to return to.
    if (last_tilde_pos && script_h.isInScript(last_tilde_pos)) moveToPosition(last_tilde_pos);
    return cmd_continue;
}

// Shows no dialog: the target gets the default text at once. The other arguments are still read,
// in script order, so that the reading position ends after the command.
int VelmoraLabel::inputCommand(const CBString& cmd)
{
    Expression target = script_h.readStrExpr();
    script_h.readStrValue();  // prompt
    const CBString text = script_h.readStrValue();
    script_h.readIntValue();  // width
    script_h.readIntValue();  // height
    // Up to four further numbers may follow, and the loop stops early when the script gives fewer.
    for (int i = 0; i < 4 && script_h.hasMoreArgs(); i++) script_h.readIntValue();
    target.mutate(text);
    printf("%s: %s is set to the default value, %s\n", cmd.c_str(), target.debug_string().c_str(), text.c_str());
    fflush(stdout);
    return cmd_continue;
}

int VelmoraLabel::spstrCommand(const CBString&)
{
    // The control string is run for its effect at once; no button is involved, hence the two null
    // arguments.
    decodeExbtnControl(script_h.readStrValue(), nullptr, nullptr);
    return cmd_continue;
}
