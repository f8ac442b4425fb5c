// Character classes shared by the tokenizer and the operand parser.
#ifndef VELMORA_SCRIPT_CHARS_H
#define VELMORA_SCRIPT_CHARS_H

namespace script_chars {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool isWordChar(char c) { return isWordStart(c) || isDigit(c); }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
inline const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) p++;
    return p;
}

// Whether no operator follows an operand at p (blanks already skipped).
inline bool followsNoOperator(const char* p)
{
    if (isWordStart(*p)) return !(p[0] == 'm' && p[1] == 'o' && p[2] == 'd');
    switch (*p) {
    case ',': case '\n': case '\0': case ':': case ';': case '<': case '>': case '=': case '!': case '&':
    case '|': case ')':
        return true;
    default:
        return false;
    }
}

// A lone decimal number or "%" and one, followed by no operator: what most
// arguments are. The number wraps as every script integer does; *after is
// the position past it and the blanks that follow.
struct SimpleOperand {
    bool is_var;
    int value;  // the number, or the variable's number
};
inline bool readSimpleOperand(const char* buf, SimpleOperand& out, const char** after)
{
    const char* d = buf + (*buf == '%');
    if (!isDigit(*d) || (d[0] == '0' && d[1] == 'x')) return false;
    unsigned v = 0;
    for (; isDigit(*d); d++) v = v * 10u + unsigned(*d - '0');
    const char* a = skipBlanks(d);
    if (!followsNoOperator(a)) return false;
    out.is_var = *buf == '%';
    out.value = int(v);
    *after = a;
    return true;
}

}  // namespace script_chars

#endif
