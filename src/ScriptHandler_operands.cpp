// Operands and arithmetic: one integer or string operand, integer
// expressions with two precedence levels, array references, the argument
// readers and the comma rule. Integer operands allocate nothing: array
// indices go on a stack kept by the handler, alias names into a kept buffer.
#include <climits>
#include <cstdio>
#include <cstring>

#include "ScriptHandler.h"
#include "script_chars.h"
#include "encoding.h"
#include "width_conv.h"

namespace {

using namespace script_chars;
// Gives the value of one hex digit, or -1 for other characters. The NUL at the end of a text also
// gives -1, so digit loops that test for a negative result stop there.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Negates in unsigned arithmetic, because -INT_MIN overflows an int. INT_MIN comes back unchanged.
inline int negate(int v) { return int(0u - unsigned(v)); }

}  // namespace

// Counts the nesting of operand readers; a script must not be able to
// overflow the stack with "((((" or "%%%%".
struct ParseDepth {
    ScriptHandler& h;
    explicit ParseDepth(ScriptHandler& owner) : h(owner)
    {
        if (++h.parse_depth > ScriptHandler::max_parse_depth) {
            h.parse_depth--;  // the enclosing readers undo theirs as the error unwinds
            h.errorAndExit("expression nested too deeply");
        }
    }
    ~ParseDepth() { h.parse_depth--; }
    ParseDepth(const ParseDepth&) = delete;
    ParseDepth& operator=(const ParseDepth&) = delete;
};

// Drops the indices that a "?" reference left on the stack, also when a
// fatal error unwinds through it.
class IndexStackMark {
public:
    // Only the size is kept, not a pointer, since the stack may move when it grows. Marks nest: an
    // inner reference drops its own indices and leaves those below base alone.
    explicit IndexStackMark(ScriptHandler& owner) : h(owner), base(owner.index_stack.size()) {}
    ~IndexStackMark() { h.index_stack.resize(base); }
    IndexStackMark(const IndexStackMark&) = delete;
    IndexStackMark& operator=(const IndexStackMark&) = delete;
    ScriptHandler& h;
    const size_t base;
};

// Reads one operand without sign or operator and moves *p past it. The kind of operand goes into
// last_variable, where var_none tells the caller that no number was found; the 0 returned then is
// only a filler.
int ScriptHandler::parseInt(const char** p)
{
    ParseDepth depth(*this);
    const char* buf = skipBlanks(*p);

    if (*buf == '%') {
        buf++;
        // The number after "%" is itself an operand, so "%%3" takes the value of variable 3 as the
        // number of the variable to read. The recursive call also writes last_variable, so kind
        // and no are set after it.
        const int no = parseInt(&buf);
        last_variable.kind = var_int;
        last_variable.no = no;
        *p = buf;
        return getVariableData(no).num;
    }

    if (*buf == '?') {
        IndexStackMark mark(*this);
        const int no = readArrayRef(&buf);
        int count = int(index_stack.size() - mark.base);
        last_variable.kind = var_array;
        last_variable.no = no;
        // The indices are saved as written, before the 0 for a missing last index is pushed below.
        last_variable.indices.assign(index_stack.begin() + long(mark.base), index_stack.end());
        *p = buf;
        auto it = array_variables.find(no);
        // An array that was never declared reads as 0 instead of ending the script.
        if (it == array_variables.end()) return 0;
        ArrayVariable& av = it->second;
        // One index short: the first element of the last dimension.
        if (count + 1 == int(av.dims.size())) {
            index_stack.push_back(0);
            count++;
        }
        // The pointer is taken after the push above, which may have moved the stack. Any other
        // mismatch in the number of indices ends in getoffs with an error.
        return *av.getoffs(index_stack.data() + mark.base, count);
    }

    // A hex digit must follow "0x"; without one, the "0" is read as a decimal number and reading
    // stops at the "x".
    if (buf[0] == '0' && buf[1] == 'x' && hexValue(buf[2]) >= 0) {
        buf += 2;
        unsigned v = 0;
        // Unsigned arithmetic lets long numbers wrap at 32 bits, so 0xFFFFFFFF gives -1.
        for (int d; (d = hexValue(*buf)) >= 0; buf++) v = v * 16u + unsigned(d);
        last_variable.kind = var_value;
        *p = buf;
        return int(v);
    }

    if (isDigit(*buf)) {
        unsigned v = 0;
        for (; isDigit(*buf); buf++) v = v * 10u + unsigned(*buf - '0');
        last_variable.kind = var_value;
        *p = skipBlanks(buf);
        return int(v);
    }

    if (isWordStart(*buf)) {
        const char* start = buf;
        name_scratch.clear();
        while (isWordChar(*buf)) name_scratch += lower(*buf++);
        // The word was lowered while it was copied, so the case used in the script does not
        // matter. An unknown word is not consumed: *p stays at its first letter and the kind is
        // var_none, which lets the caller try something else.
        auto it = num_aliases.find(name_scratch);
        if (it == num_aliases.end()) {
            printf("can't find num alias for %s... assume 0.\n", name_scratch.c_str());
            last_variable.kind = var_none;
            *p = start;
            return 0;
        }
        last_variable.kind = var_value;
        *p = skipBlanks(buf);
        return it->second;
    }

    last_variable.kind = var_none;
    return 0;
}

// Reads "?no[i][j]" and returns the array number. The indices stay on index_stack for the caller,
// which must hold an IndexStackMark from before the call to find and drop them.
int ScriptHandler::readArrayRef(const char** p)
{
    const char* buf = skipBlanks(*p);
    if (*buf) buf++;  // the "?"; never the NUL that ends a text
    const int no = parseInt(&buf);
    buf = skipBlanks(buf);
    while (*buf == '[') {
        buf++;
        // The index is evaluated completely before it is pushed. In "?0[?1[2]][3]" the inner
        // reference pushes 2 and drops it again, so only the two indices of array 0 remain, in
        // order.
        const int v = parseIntExpression(&buf);
        index_stack.push_back(v);
        buf = skipBlanks(buf);
        if (*buf != ']') errorAndExit("parseArray: no ']' is found.");
        buf++;
    }
    *p = buf;
    return no;
}

// Copies the indices out before the mark drops them, for callers that need them after the call.
// They are not checked against a declared array here, so declareDim can read its maxima this way.
int ScriptHandler::parseArray(const char** p, std::vector<int>& indices)
{
    IndexStackMark mark(*this);
    const int no = readArrayRef(p);
    indices.assign(index_stack.begin() + long(mark.base), index_stack.end());
    return no;
}

// Reads an operand and, if op is given, the operator before it. With a null op it reads the first
// operand of an expression, which may have a minus sign. If no operator or no operand follows, *op
// becomes op_none and *p goes back to the first character after the blanks, so nothing is lost.
void ScriptHandler::readNextOp(const char** p, int* op, int* value)
{
    const char* buf = skipBlanks(*p);
    const char* start = buf;
    bool minus = false;
    if (op) {
        switch (*buf) {
        case '+': *op = op_plus; break;
        case '-': *op = op_minus; break;
        case '*': *op = op_mult; break;
        case '/': *op = op_div; break;
        default:
            // The character after "mod" is checked so that a longer word such as "model" is not
            // taken for the operator.
            if (buf[0] == 'm' && buf[1] == 'o' && buf[2] == 'd' &&
                (isBlank(buf[3]) || buf[3] == '$' || buf[3] == '%' || buf[3] == '?' || isDigit(buf[3]))) {
                *op = op_mod;
            } else {
                *op = op_none;
                *p = start;
                return;
            }
        }
        buf = skipBlanks(buf + (*op == op_mod ? 3 : 1));
    } else if (*buf == '-') {
        minus = true;
        buf = skipBlanks(buf + 1);
    }

    int v;
    if (*buf == '(') {
        buf++;
        // Brackets start a new expression, so "5 - (-3)" can carry a sign after an operator and
        // gives 8.
        v = parseIntExpression(&buf);
        buf = skipBlanks(buf);
        if (*buf != ')') errorAndExit(") is not found.");
        buf++;
    } else {
        v = parseInt(&buf);
        if (last_variable.kind == var_none) {
            // Nothing there: a dangling operator is left for the caller.
            if (op) *op = op_none;
            *value = 0;
            *p = start;
            return;
        }
    }
    if (minus) {
        v = negate(v);
        // A negated variable is a plain value and no longer names the variable it came from.
        last_variable.kind = var_value;
    }
    *value = v;
    *p = buf;
}

// Evaluates from left to right with one operation held back: ret op1 value. For "2+3*4-1" it holds
// 2+3, sees "*" and makes value 12, sees "-" and makes ret 14 with 1 pending, and returns 13.
int ScriptHandler::parseIntExpression(const char** p)
{
    ParseDepth depth(*this);
    const char* buf = skipBlanks(*p);
    int ret = 0, op1 = op_none, value = 0;
    readNextOp(&buf, nullptr, &ret);
    readNextOp(&buf, &op1, &value);
    if (op1 == op_none) {
        *p = buf;
        return ret;  // a lone variable keeps its kind
    }
    for (;;) {
        int op2 = op_none, a = 0;
        readNextOp(&buf, &op2, &a);
        if (op2 == op_none) break;
        // Bit 4 marks the operators that bind tighter. The pending operation is done now if it
        // binds tighter or the next one does not; "20/3*2" therefore gives 6*2 = 12. Otherwise the
        // next operator works on value first.
        if ((op1 & 4) || !(op2 & 4)) {
            ret = calcArithmetic(ret, op1, value);
            op1 = op2;
            value = a;
        } else {
            value = calcArithmetic(value, op2, a);
        }
    }
    *p = buf;
    return calcArithmetic(ret, op1, value);
}

int ScriptHandler::calcArithmetic(int a, int op, int b)
{
    // The result of a calculation is not a variable, whatever its operands were.
    last_variable.kind = var_value;
    // 32-bit wrapping; no quotient that the machine cannot give ends the game.
    switch (op) {
    case op_plus: return int(unsigned(a) + unsigned(b));
    case op_minus: return int(unsigned(a) - unsigned(b));
    case op_mult: return int(unsigned(a) * unsigned(b));
    case op_div:
        if (b == 0) return 0;
        if (a == INT_MIN && b == -1) return INT_MIN;
        // Division truncates toward zero and the remainder takes the sign of a: -7/2 is -3 and -7
        // mod 2 is -1.
        return a / b;
    case op_mod:
        if (b == 0 || (a == INT_MIN && b == -1)) return 0;
        return a % b;
    default: return 0;
    }
}

// Takes the length that a string would have, so it must be called before appending. It is 64 bits
// wide so that the sum of two int lengths cannot overflow.
void ScriptHandler::checkStringLength(int64_t length)
{
    if (length <= string_limit) return;
    string_buffer.trunc(64);  // the report shows the token, not the runaway text
    CBString message;
    message.format("string too long (more than %d bytes)", string_limit);
    errorAndExit(message);
}

CBString ScriptHandler::parseStr(const char** p)
{
    CBString r;
    appendStr(p, r);
    return r;
}

// Appends one string operand to out and moves *p past it. Several branches add to
// last_variable.kind with |=, so readers reset it to var_none before the first operand.
void ScriptHandler::appendStr(const char** p, CBString& out)
{
    ParseDepth depth(*this);
    const Encoding& enc = encoding();
    const char* buf = skipBlanks(*p);
    const char ch = *buf;

    if (ch == '"') {
        // A missing closing quote ends the string at the line end, which is not consumed.
        const char* start = ++buf;
        while (*buf && *buf != '"' && *buf != '\n') buf++;
        out.append(start, int(buf - start));
        if (*buf == '"') buf++;
        last_variable.kind |= var_const;
    } else if (ch == '$') {
        buf++;
        const int no = parseInt(&buf);
        checkStringLength(int64_t(out.length()) + getVariableData(no).str.length());
        out += getVariableData(no).str;
        // Replaces the kind that parseInt left for the number after "$".
        last_variable.kind = var_str;
        last_variable.no = no;
    } else if (ch == '(') {
        // (file)first second: first when the file was shown before.
        buf++;
        CBString name, first, second;
        appendStr(&buf, name);
        buf = skipBlanks(buf);
        if (*buf != ')') errorAndExit("parseStr: ) is not found.");
        buf++;
        appendStr(&buf, first);
        // Both strings are read whichever is used, since *p has to end up behind the second.
        appendStr(&buf, second);
        out += file_log.find(name) ? first : second;
        last_variable.kind |= var_const;
    } else if (ch != 0 && ch == enc.text_marker) {
        out += ch;
        buf++;
        appendMarkedText(&buf, out);
        last_variable.kind |= var_const;
    } else if (ch == '*') {
        out += '*';
        // Blanks after the star are dropped and the name is lowered, so "* Start" becomes
        // "*start".
        buf = skipBlanks(buf + 1);
        while (isWordChar(*buf)) out += lower(*buf++);
        last_variable.kind |= var_const | var_label;
    } else if (ch == '#') {
        // A colour; the text may end before its seven characters.
        const char* start = buf;
        for (int i = 0; i < 7 && *buf && *buf != '\n'; i++) buf++;
        out.append(start, int(buf - start));
        last_variable.kind = var_none;
    } else {
        if (isDigit(ch)) errorAndExit("parseStr: number is not allowed for the first letter of str alias.");
        name_scratch.clear();
        while (isWordChar(*buf)) name_scratch += lower(*buf++);
        auto it = name_scratch.empty() ? str_aliases.end() : str_aliases.find(name_scratch);
        if (it != str_aliases.end()) {
            out += it->second;
            last_variable.kind |= var_const;
        } else {
            // A word that is no alias stands for itself, in lower case, and var_none tells the
            // caller so.
            out += name_scratch;
            last_variable.kind = var_none;
        }
    }
    *p = buf;
}

// Copies text up to the closing marker, which is consumed but not copied. A line end also closes
// the text and is left in place.
void ScriptHandler::appendMarkedText(const char** p, CBString& out)
{
    const Encoding& enc = encoding();
    const char marker = enc.text_marker;
    const bool plain_ascii = strcmp(enc.name, "utf8") == 0;
    const char* buf = *p;
    for (;;) {
        const char ch = *buf;
        if (ch == 0 || ch == '\n') break;
        if (ch == marker) {
            buf++;
            break;
        }
        appendTextCharacter(&buf, out, enc, plain_ascii);
    }
    *p = buf;
}

int ScriptHandler::readInt()
{
    token_flags = 0;
    last_variable.kind = var_none;
    const char* buf = skipBlanks(next_pos);
    current_pos = buf;

    SimpleOperand op;
    const char* after;
    if (readSimpleOperand(buf, op, &after)) {
        next_pos = checkComma(after);
        // This path does not go through parseInt, so it has to fill last_variable itself.
        if (!op.is_var) {
            last_variable.kind = var_value;
            return op.value;
        }
        last_variable.kind = var_int;
        last_variable.no = op.value;
        return getVariableData(op.value).num;
    }

    const int v = parseIntExpression(&buf);
    next_pos = checkComma(buf);
    return v;
}

// Joins operands linked by "+" in string_buffer. The returned pointer leads into that buffer and
// holds only until the next read that clears it.
const char* ScriptHandler::readStr()
{
    token_flags = 0;
    last_variable.kind = var_none;
    const char* buf = skipBlanks(next_pos);
    current_pos = buf;
    string_buffer.clear();
    int operands = 0;
    for (;;) {
        appendStr(&buf, string_buffer);
        operands++;
        buf = checkComma(buf);
        if (*buf != '+') break;
        buf++;
    }
    // Only a lone "$" operand is a string variable.
    if (operands > 1) last_variable.kind = var_const;
    next_pos = buf;
    return string_buffer.c_str();
}

const char* ScriptHandler::readLabel()
{
    token_flags = 0;
    last_variable.kind = var_none;
    const char* buf = skipBlanks(next_pos);
    current_pos = buf;
    string_buffer.clear();
    if (*buf == '$') {
        buf++;
        const int no = parseInt(&buf);
        // The text of a variable is taken as it is, while a label written in the script is lowered
        // below.
        string_buffer += getVariableData(no).str;
    } else if (*buf == '*' || isWordStart(*buf)) {
        const char first = *buf++;
        string_buffer += lower(first);
        if (first == '*') buf = skipBlanks(buf);
        while (isWordChar(*buf)) string_buffer += lower(*buf++);
    }
    next_pos = checkComma(buf);
    return string_buffer.c_str();
}

void ScriptHandler::appendNumber(CBString& out, int value)
{
    // The longest result, "-2147483648", takes 11 characters and a NUL.
    char digits[16];
    const int n = snprintf(digits, sizeof digits, "%d", value);
    out.append(digits, n);
}

CBString ScriptHandler::stringFromInteger(int no, int width, bool zero_pad, bool full_width) const
{
    const int w = width < 0 ? 0 : width;
    char digits[16];
    int count = 0;
    // The magnitude is unsigned so that INT_MIN gives 2147483648 without overflow.
    unsigned magnitude = no < 0 ? 0u - unsigned(no) : unsigned(no);
    do {
        // Digits come out lowest first and are appended in reverse below. The loop runs at least
        // once, so 0 gives "0".
        digits[count++] = char('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude);
    const int length = count + (no < 0 ? 1 : 0);

    // As "%0*d" or "%*d", then cut to the width.
    CBString s;
    // With width 4, -5 becomes "  -5", or "-005" with zero_pad: blanks go before the sign, zeros
    // after it.
    if (!zero_pad && w > length) s = CBString(' ', w - length);
    if (no < 0) s += '-';
    if (zero_pad && w > length) s += CBString('0', w - length);
    while (count > 0) s += digits[--count];
    // The cut keeps the front, so 12345 at width 3 gives "123". A width of 0 or less neither pads
    // nor cuts.
    if (width > 0) s.trunc(w);
    // Width 1 cuts -5 down to "-", which is replaced by "0".
    if (s.empty() || s == "-") s = "0";
    if (full_width && strcmp(encoding().name, "cp932") == 0) s = hantozen(s);
    return s;
}
