// Typed arguments: the Expression record, the readers every command handler
// takes its arguments through, and the type checks with their parse errors.
#include "Expression.h"

#include <cstdio>

#include "ScriptHandler.h"
#include "encoding.h"
#include "process_exit.h"

Expression::Expression(ScriptHandler& h)
    : owner(&h), type(expr_integer), is_variable(false), intval(0)
{
}

// For a variable, value is its number, not its content; as_int and as_string look the content up
// at each call and so see later changes.
Expression::Expression(ScriptHandler& h, type_t t, bool variable, int value)
    : owner(&h), type(t), is_variable(variable), intval(value)
{
}

Expression::Expression(ScriptHandler& h, type_t t, bool variable, int value, const std::vector<int>& indices)
    : owner(&h), type(t), is_variable(variable), index(indices), intval(value)
{
}

Expression::Expression(ScriptHandler& h, type_t t, bool variable, const CBString& text)
    : owner(&h), type(t), is_variable(variable), strval(text), intval(0)
{
}

Expression& Expression::operator=(const Expression& other)
{
    if (this == &other) return *this;
    if (owner != other.owner) fprintf(stderr, "Warning: we have more than one ScriptHandler...\n");
    type = other.type;
    is_variable = other.is_variable;
    index = other.index;
    strval = other.strval;
    intval = other.intval;
    return *this;
}

// As "%d" reads a text: leading white space, a sign, then digits; a text
// without a number gives 0.
static int textToInt(const CBString& s)
{
    const char* p = s.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned v = 0;
    // Unsigned arithmetic wraps where int overflow would be undefined: "4294967297" gives 1.
    // Parsing stops at the first non-digit, so "-12abc" gives -12.
    for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + unsigned(*p - '0');
    return int(negative ? 0u - v : v);
}

int Expression::as_int() const
{
    switch (type) {
    case expr_integer: return is_variable ? owner->getVariableData(intval).num : intval;
    case expr_array: {
        auto it = owner->array_variables.find(intval);
        // Reading an undeclared array gives 0, while dim and mutate end with an error for it.
        if (it == owner->array_variables.end()) return 0;
        ScriptHandler::ArrayVariable& av = it->second;
        // One index short reads element 0 of the last dimension: with two dimensions, ?3[4] gives
        // ?3[4][0]. The copy leaves index itself unchanged.
        if (index.size() + 1 == av.dims.size()) {
            std::vector<int> full(index);
            full.push_back(0);
            return *av.getoffs(full);
        }
        return *av.getoffs(index);
    }
    // as_int and as_string call each other, but for opposite types: text comes here, and as_string
    // returns text without calling back.
    default: return textToInt(as_string());
    }
}

CBString Expression::as_string() const
{
    if (type == expr_string && is_variable) return owner->getVariableData(intval).str;
    if (type == expr_string || type == expr_label || type == expr_bareword) return strval;
    CBString r;
    r.format("%d", as_int());
    return r;
}

int Expression::var_no() const
{
    require_variable();
    return intval;
}

int Expression::dim() const
{
    require(expr_array, true);
    auto it = owner->array_variables.find(intval);
    CBString message;
    if (it == owner->array_variables.end()) {
        message.format("array ?%d is not declared", intval);
        owner->errorAndExit(message);
    }
    const std::vector<int>& dims = it->second.dims;
    if (index.size() >= dims.size()) {
        message.format("Indexed %d deep into %d-dimensional array", int(index.size()), int(dims.size()));
        owner->errorAndExit(message);
    }
    // Size of the first dimension not yet indexed: with dims {5, 3}, no index gives 5 and one
    // index gives 3; two are refused above.
    return dims[index.size()];
}

bool Expression::is_bareword(const CBString& word) const
{
    if (type != expr_bareword || strval.length() != word.length()) return false;
    // Equal lengths were checked first, so one index serves both. Only A to Z are folded, by
    // adding 32 ("A" 65 to "a" 97); other bytes must match exactly.
    for (int i = 0; i < word.length(); i++) {
        char a = strval[i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (b >= 'A' && b <= 'Z') b = char(b + 32);
        if (a != b) return false;
    }
    return true;
}

CBString Expression::typestr(int t, bool variable)
{
    switch (t) {
    case expr_integer: return variable ? "integer variable" : "integer";
    case expr_array: return variable ? "integer array variable" : "integer array";
    case expr_string: return variable ? "string variable" : "string";
    case expr_label: return "label";
    case expr_bareword: return "bareword";
    default: return "[invalid type]";
    }
}

void Expression::die(const char* message) const
{
    fprintf(stderr, "Parse error at line %d: %s\n", owner->getLineByAddress(owner->current_pos, true), message);
    // The require checks count on this not returning: after them, callers use the value as the
    // type they asked for.
    exitProcess(-1);
}

void Expression::require(type_t t) const
{
    if (type != t) die(("expected " + typestr(t, false) + ", found " + typestr(type, is_variable)).c_str());
}

void Expression::require(type_t t, bool variable) const
{
    if (type != t || is_variable != variable)
        die(("expected " + typestr(t, variable) + ", found " + typestr(type, is_variable)).c_str());
}

void Expression::require_variable() const
{
    if (!is_variable) die(("expected variable, found " + typestr(type, false)).c_str());
}

int Expression::require_textual() const
{
    if (type != expr_string && type != expr_label && type != expr_bareword)
        die(("expected text, found " + typestr(type, is_variable)).c_str());
    return type - 2;
}

void Expression::require_numeric() const
{
    if (type != expr_integer && type != expr_array)
        die(("expected number, found " + typestr(type, is_variable)).c_str());
}

CBString Expression::debug_string() const
{
    CBString r;
    if (!is_variable) {
        switch (type) {
        case expr_integer: r.format("%d", intval); return r;
        case expr_string: return "\"" + strval + "\"";
        // readStrExpr drops the first byte of a label, so the star is put back for display.
        case expr_label: return "*" + strval;
        case expr_bareword: return strval;
        default: return "[invalid type]";
        }
    }
    switch (type) {
    case expr_string: r.format("$%d", intval); return r;
    case expr_integer: r.format("%%%d", intval); return r;
    case expr_array:
        r.format("?%d", intval);
        for (int i : index) r.formata("[%d]", i);
        return r;
    default: return "[invalid type]";
    }
}

void Expression::mutate(int value, int offset, bool as_array)
{
    if (type == expr_integer) {
        // The type is integer here, so this check is bound to fail; it is called for its error
        // message.
        if (as_array) require(expr_array, true);
        require_variable();
        // offset moves the variable number, not the value: %10 with offset 3 writes %13. Unsigned
        // addition keeps an overflow defined.
        const int no = offset == no_offset ? intval : int(unsigned(intval) + unsigned(offset));
        owner->setNumVariable(no, value);
        return;
    }
    if (type != expr_array) require(expr_integer, true);
    require_variable();
    auto it = owner->array_variables.find(intval);
    if (it == owner->array_variables.end()) {
        CBString message;
        message.format("array ?%d is not declared", intval);
        owner->errorAndExit(message);
    }
    if (offset == no_offset) {
        *it->second.getoffs(index) = value;
        return;
    }
    std::vector<int> at(index);
    // With offset 2, ?1[4] becomes ?1[4][2] when as_array is set and ?1[6] otherwise. Without an
    // index there is nothing to add to, so offset becomes the index.
    if (as_array || at.empty())
        at.push_back(offset);
    else
        at.back() = int(unsigned(at.back()) + unsigned(offset));
    *it->second.getoffs(at) = value;
}

void Expression::mutate(const CBString& text)
{
    require(expr_string, true);
    owner->getVariableData(intval).str = text;
}

void Expression::append(const CBString& text)
{
    require(expr_string, true);
    CBString& str = owner->getVariableData(intval).str;
    // Checked before the text grows, and summed in 64 bits because two int lengths may exceed an
    // int.
    owner->checkStringLength(int64_t(str.length()) + text.length());
    str += text;
}

void Expression::append(unsigned short ch)
{
    require(expr_string, true);
    char bytes[8];
    const int n = ScriptHandler::encoding().Encode(ch, bytes);
    owner->getVariableData(intval).str.append(bytes, n);
}

// ---------------------------------------------------------------------------
// Readers

Expression ScriptHandler::readIntExpr()
{
    // Must run first: readInt fills last_variable, from which the cases below tell a variable from
    // a plain number. The indices are copied, so the next read may overwrite them.
    const int v = readInt();
    switch (last_variable.kind) {
    case var_array: return Expression(*this, Expression::expr_array, true, last_variable.no, last_variable.indices);
    case var_int: return Expression(*this, Expression::expr_integer, true, last_variable.no);
    default: return Expression(*this, Expression::expr_integer, false, v);
    }
}

Expression ScriptHandler::readStrExpr(bool)
{
    readStr();
    // The order of the tests below matters: a label's kind is nonzero too, so it must be caught
    // before the general string case, and only kind 0 is left as a bareword.
    const int kind = last_variable.kind;
    if (kind == var_str) return Expression(*this, Expression::expr_string, true, last_variable.no);
    if (kind & var_label)
        return Expression(*this, Expression::expr_label, false,
                          CBString(string_buffer.c_str() + 1, string_buffer.length() - 1));
    if (kind) return Expression(*this, Expression::expr_string, false, string_buffer);
    return Expression(*this, Expression::expr_bareword, false, string_buffer);
}

Expression ScriptHandler::readExpr()
{
    const char* p = next_pos;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '(') p++;
    // p only peeks: next_pos stays put, so the chosen reader parses the argument from its
    // beginning, brackets included.
    if (*p == '%' || *p == '?' || *p == '+' || *p == '-' || (*p >= '0' && *p <= '9')) return readIntExpr();
    Expression e = readStrExpr();
    if (e.type == Expression::expr_bareword) {
        // A bareword found among the numeric aliases becomes its number, as a constant without a
        // variable behind it; any other stays a bareword.
        auto it = num_aliases.find(e.strval);
        if (it != num_aliases.end()) return Expression(*this, Expression::expr_integer, false, it->second);
    }
    return e;
}

// readInt's value is the one the expression would give: a variable's or an
// element's value, or the number itself.
int ScriptHandler::readIntValue() { return readInt(); }

CBString ScriptHandler::readStrValue()
{
    // Taken from the expression rather than string_buffer, so a label comes back without its first
    // byte.
    return readStrExpr().as_string();
}

CBString ScriptHandler::readBareword()
{
    Expression e = readStrExpr();
    e.require(Expression::expr_bareword, false);
    return e.strval;
}

int ScriptHandler::checkPtr()
{
    // current_pos, the place die reports, moves even when no letter follows. next_pos moves only
    // on a match: " i%5" returns "i" and leaves next_pos at "%"; otherwise 0 is returned and the
    // blanks stay unread.
    current_pos = next_pos;
    const char* p = next_pos;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 'i' || *p == 's') {
        next_pos = p + 1;
        return *p;
    }
    return 0;
}
