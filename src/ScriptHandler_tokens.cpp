// The tokenizer: comments, story text in both forms, command words, labels
// and separators, and the handler's error and warning reports. Tokens are
// built in string_buffer, whose room is kept from token to token, so reading
// allocates nothing once the longest line has been seen.
#include <cstring>

#include "ScriptHandler.h"
#include "script_chars.h"
#include "encoding.h"
#include "process_exit.h"

namespace {

using namespace script_chars;

// First characters of the older text form (besides bytes 0x80 and up and digits).
inline bool isOldTextStart(unsigned char c)
{
    if (c >= 0x80 || isDigit(char(c))) return true;
    switch (c) {
    case '!': case '"': case '#': case '$': case '%': case '(': case ',': case '/': case '?': case '@':
    case '[': case '\\':
        return true;
    default:
        return false;
    }
}

}  // namespace

const Encoding& ScriptHandler::encoding() { return scriptEncoding(); }

const char* ScriptHandler::readToken(bool no_kidoku)
{
    current_pos = next_pos;
    const char* buf = next_pos;
    token_flags = 0;
    last_variable.kind = var_none;
    is_text = false;
    string_buffer.clear();

    while (isBlank(*buf)) buf++;
    // The first byte of a token is marked here; a separator is that byte too.
    if (!no_kidoku && kidokuskip) markAsKidoku(buf);

    if (text_follows) {
        text_follows = false;
        if (isWordStart(*buf)) {
            readOldText(&buf);
            return finishText(buf, no_kidoku);
        }
    }
    // Command words and line ends are most tokens; no text form starts with
    // either, so they are taken first.
    if (isWordStart(*buf)) {
        string_buffer += lower(*buf++);
        while (isWordChar(*buf)) string_buffer += lower(*buf++);
        next_pos = checkComma(buf);
        return string_buffer.c_str();
    }
    if (*buf == '\n' || *buf == ':') {
        string_buffer += *buf;
        if (!no_kidoku) buf++;
        next_pos = checkComma(buf);
        return string_buffer.c_str();
    }
    return readOtherToken(buf, no_kidoku);
}

// Out of line, so that the common tokens above do not pay for its frame.
__attribute__((noinline)) const char* ScriptHandler::readOtherToken(const char* buf, bool no_kidoku)
{
    const Encoding& enc = encoding();
    const char marker = enc.text_marker;

    for (;;) {
        const unsigned char ch = (unsigned char)*buf;
        if (ch == ';') {
            const char* start = buf;
            while (*buf && *buf != '\n') buf++;
            string_buffer.append(start, int(buf - start));
            if (*buf == '\n') string_buffer += '\n';  // and it stays the next token
            break;
        }
        if (ch != 0 && char(ch) == marker) {
            buf++;
            readModernText(&buf);
            return finishText(buf, no_kidoku);
        }
        if (isOldTextStart(ch)) {
            readOldText(&buf);
            return finishText(buf, no_kidoku);
        }
        if (isWordStart(char(ch))) {
            string_buffer += lower(*buf++);
            while (isWordChar(*buf)) string_buffer += lower(*buf++);
            break;
        }
        if (ch == '*') {
            const char* start = current_pos;
            next_pos = buf;
            readLabel();
            current_pos = start;
            return string_buffer.c_str();
        }
        if (ch == '\n' || ch == ':' || ch == '~') {
            string_buffer += char(ch);
            if (!no_kidoku) buf++;
            break;
        }
        if (ch == 0) {
            // The end of a text of its own; a NUL inside the script is
            // skipped, or the run loop would read it forever.
            if (!isInScript(buf) || buf >= script_buffer + script_length) {
                next_pos = buf;
                return string_buffer.c_str();
            }
            fprintf(stderr, "readToken: skip NUL byte in the script\n");
        } else {
            fprintf(stderr, "readToken: skip unknown heading character %c (%x)\n", ch, ch);
        }
        string_buffer.clear();
        buf++;
        while (isBlank(*buf)) buf++;
        // The token starts after what was skipped, so that skipping its
        // statement moves on from there and never back to the same byte.
        current_pos = buf;
    }

    next_pos = checkComma(buf);
    return string_buffer.c_str();
}

void ScriptHandler::readOldText(const char** p)
{
    const Encoding& enc = encoding();
    const char marker = enc.text_marker;
    const char* buf = *p;
    bool after_underscore = false;  // the last single-byte character copied was "_"
    for (;;) {
        const char ch = *buf;
        if (ch == 0 || ch == '\n' || ch == marker) break;
        if (isBlank(ch)) {
            buf++;
            continue;
        }
        if (ch == '$') {
            addStrVariable(&buf);
            continue;
        }
        if (ch == '%' || ch == '?') {
            addIntVariable(&buf);
            continue;
        }
        const bool stop = textgosub && !after_underscore && checkClickstr(buf) > 0;
        int n = enc.Charsz_impl(buf, nullptr);
        if (n >= 2) {
            string_buffer.append(buf, n);
            buf += n;
        } else {
            string_buffer += ch;
            buf++;
            after_underscore = ch == '_';
            // A blank keeps a digit before a full-width character on an even byte.
            if (isDigit(ch) && (isBlank(*buf) || *buf == marker) && (string_buffer.length() & 1))
                string_buffer += ' ';
        }
        if (stop) break;
    }
    *p = buf;
}

void ScriptHandler::readModernText(const char** p)
{
    const Encoding& enc = encoding();
    const char marker = enc.text_marker;
    const bool plain_ascii = strcmp(enc.name, "utf8") == 0;  // printable ASCII decodes to itself
    const char* buf = *p;
    for (;;) {
        const char ch = *buf;
        if (ch == 0 || ch == '\n') break;
        if (ch == marker) {
            if (!textgosub) buf++;
            break;
        }
        if (ch == '@' || ch == '\\') {
            string_buffer += ch;
            buf++;
            if (textgosub || *buf == '\n' || *buf == 0) break;
            continue;
        }
        if (ch == '{' && (buf[1] == '$' || buf[1] == '%' || buf[1] == '?')) {
            const char* close = buf + 1;
            while (*close && *close != '\n' && *close != '}') close++;
            if (*close != '}') errorAndExit("interpolation missing }");
            const char* q = buf + 1;
            if (*q == '$') {
                const int start = string_buffer.length();
                appendStr(&q, string_buffer);
                if (string_buffer.length() > start && string_buffer[start] == marker) string_buffer.remove(start, 1);
            } else {
                appendNumber(string_buffer, parseInt(&q));
            }
            buf = close + 1;
            continue;
        }
        appendTextCharacter(&buf, string_buffer, enc, plain_ascii);
    }
    *p = buf;
}

void ScriptHandler::appendTextCharacter(const char** p, CBString& out, const Encoding& enc, bool plain_ascii)
{
    const char* buf = *p;
    const char ch = *buf;
    if (ch == '~' && enc.has_tags) {
        if (buf[1] == '~') {
            out += '~';
            *p = buf + 2;
            return;
        }
        buf++;
        translateTags(&buf, out);
        *p = buf;
        return;
    }
    const unsigned char u = (unsigned char)ch;
    if (plain_ascii && u >= 0x20 && u < 0x7f) {
        out += ch;
        *p = buf + 1;
        return;
    }
    // The zero width non-joiner decodes together with the character after
    // it; it is kept as it stands, so that the display still sees it and
    // keeps a ligature from spanning it.
    if (plain_ascii && u == 0xE2 && (unsigned char)buf[1] == 0x80 && (unsigned char)buf[2] == 0x8C) {
        out.append(buf, 3);
        *p = buf + 3;
        return;
    }
    int n = 0;
    const unsigned short c = enc.Decode_impl(buf, n, nullptr);
    char bytes[8];
    const int m = enc.Encode(c, bytes);
    if (c != 0) out.append(bytes, m);  // no NUL inside the text
    *p = buf + (n > 0 ? n : 1);
}

void ScriptHandler::translateTags(const char** p, CBString& out)
{
    const Encoding& enc = encoding();
    const char* buf = *p;
    while (*buf != '~') {
        if (*buf == '\n' || *buf == 0) {
            errorWarning("text tag group without closing ~");
            *p = buf;
            return;
        }
        int n = 0;
        out += enc.TranslateTag(buf, n);
        buf += n > 0 ? n : 1;
    }
    *p = buf + 1;
}

const char* ScriptHandler::finishText(const char* buf, bool no_kidoku)
{
    if (*buf == '\n' && !(textgosub && linepage)) {
        string_buffer += '\n';
        if (!no_kidoku) {
            if (kidokuskip) markAsKidoku(buf);
            buf++;
        }
    }
    is_text = true;
    next_pos = buf;
    return string_buffer.c_str();
}

int ScriptHandler::skipToken()
{
    while (isBlank(*current_pos)) current_pos++;
    const char* buf = current_pos;
    if (*buf == '\n') {
        next_pos = buf;
        return '\n';
    }
    const Encoding& enc = encoding();
    bool in_quotes = false;
    bool multibyte = false;  // after one, the rest of the line belongs to the statement
    for (;;) {
        const char ch = *buf;
        if (ch == '\n' || ch == 0) break;
        const int n = enc.Charsz_impl(buf, nullptr);
        if (n >= 2 && !in_quotes) multibyte = true;
        if (ch == '"') in_quotes = !in_quotes;
        if (!multibyte && !in_quotes && (ch == ':' || ch == ';')) break;
        buf += n > 0 ? n : 1;
    }
    next_pos = multibyte && *buf == '\n' ? buf + 1 : buf;
    return (unsigned char)*buf;
}

bool ScriptHandler::compareString(const char* word)
{
    while (isBlank(*next_pos)) next_pos++;
    const char* p = next_pos;
    for (const char* w = word; *w; w++, p++)
        if (lower(*p) != *w) return false;  // a NUL in the script never matches
    return true;
}

void ScriptHandler::setClickstr(const CBString& chars)
{
    clickstr_chars.clear();
    const Encoding& enc = encoding();
    const char* p = chars.c_str();
    if (*p && *p == enc.text_marker) p++;
    while (*p) {
        int n = 0;
        clickstr_chars.insert(enc.Decode_impl(p, n, nullptr));
        p += n > 0 ? n : 1;
    }
}

int ScriptHandler::checkClickstr(const char* pos, bool recursive) const
{
    if (*pos == '@' || *pos == '\\') return 1;
    if (*pos == 0 || clickstr_chars.empty()) return 0;
    int n = 0;
    const unsigned short c = encoding().Decode_impl(pos, n, nullptr);
    if (n <= 0 || clickstr_chars.find(c) == clickstr_chars.end()) return 0;
    if (recursive) return n;
    // In a run of click-stop characters only the last one counts.
    if (checkClickstr(pos + n, true) > 0) return 0;
    return n;
}

void ScriptHandler::errorWarning(const CBString& message)
{
    const int line = line_starts.empty() ? getLineFromStart(current_pos) : getLineByAddress(current_pos, true);
    fprintf(stderr, "Warning (line %d): %s\n", line, message.c_str());
}

const char* ScriptHandler::findTildeSeparator(const char* pos) const
{
    const Encoding& enc = encoding();
    const char marker = enc.text_marker;
    const char* const end = script_buffer + script_length;
    // What the tokenizer would take the bytes at p for.
    enum { statement, statement_start, quoted, text, old_text } state = statement;
    const char* p = pos;
    while (p < end) {
        const char c = *p;
        if (c == '\n') {
            state = statement_start;
            p++;
            continue;
        }
        switch (state) {
        case quoted:
            if (c == '"') state = statement;
            break;
        case text:
            if (c == marker) state = statement;
            break;
        case old_text:
            if (c == marker) state = text;
            break;
        case statement_start:
            if (isBlank(c)) break;
            if (c != marker && isOldTextStart((unsigned char)c)) {
                state = old_text;
                break;
            }
            state = statement;
            [[fallthrough]];
        case statement:
            if (c == '~') return p + 1;
            if (c == ';') {
                while (p < end && *p != '\n') p++;
                continue;
            }
            if (c == '"') state = quoted;
            else if (c == marker) state = text;
            else if (c == ':') state = statement_start;
            break;
        }
        // A trail byte is never taken for a separator.
        const int n = enc.Charsz_impl(p, nullptr);
        p += n > 0 ? n : 1;
    }
    return end;
}
