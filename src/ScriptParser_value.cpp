// Variable, arithmetic and string commands.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "ScriptParser.h"
#include "wrapping.h"

// Runs the script commands that set, compute and convert variables. Handlers pull their arguments
// from script_h in the order the script writes them, usually the target first and then the values,
// and store the result through the target's mutate or append. The order of the reads is therefore
// the command's syntax and must not change. Commands that belong to the define section call
// requireDefine before they read anything. Scripts that are not UTF-8 take the isCp932 branches,
// which add a report or change a result.
static bool isCp932(const ScriptHandler& h) { return !h.utf8_script; }

// Shared body of sub, mul, div and mod: the target's current value is the left operand and the
// next argument the right one, so with 7 in the target and an argument of 2, sub stores 5.
int ScriptParser::arithmetic(const CBString&, int op)
{
    Expression target = script_h.readIntExpr();
    const int value = script_h.readIntValue();
    target.mutate(script_h.calcArithmetic(target.as_int(), op, value));
    return cmd_continue;
}

int ScriptParser::addCommand(const CBString&)
{
    // Read without a fixed type, because add also takes strings: the type found decides between a
    // sum and an append.
    Expression target = script_h.readExpr();
    if (target.type == Expression::expr_integer || target.type == Expression::expr_array) {
        if (isCp932(script_h) && target.type == Expression::expr_array)
            errorAndCont("Zorander does not permit `add ?array, val': for portability, use `mov ?array,?array + val' "
                         "instead.");
        const int value = script_h.readIntValue();
        target.mutate(script_h.calcArithmetic(target.as_int(), ScriptHandler::op_plus, value));
    } else {
        target.append(script_h.readStrValue());
    }
    return cmd_continue;
}

int ScriptParser::subCommand(const CBString& cmd) { return arithmetic(cmd, ScriptHandler::op_minus); }
int ScriptParser::mulCommand(const CBString& cmd) { return arithmetic(cmd, ScriptHandler::op_mult); }
int ScriptParser::divCommand(const CBString& cmd) { return arithmetic(cmd, ScriptHandler::op_div); }
int ScriptParser::modCommand(const CBString& cmd) { return arithmetic(cmd, ScriptHandler::op_mod); }

int ScriptParser::incCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    target.mutate(script_h.calcArithmetic(target.as_int(), ScriptHandler::op_plus, 1));
    return cmd_continue;
}

int ScriptParser::decCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    target.mutate(script_h.calcArithmetic(target.as_int(), ScriptHandler::op_minus, 1));
    return cmd_continue;
}

int ScriptParser::atoiCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    const CBString text = script_h.readStrValue();
    target.mutate(readDecimal(text.c_str()));
    return cmd_continue;
}

int ScriptParser::lenCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    // The length is in bytes, so a two-byte character counts as 2.
    target.mutate(script_h.readStrValue().length());
    return cmd_continue;
}

int ScriptParser::cmpCommand(const CBString&)
{
    Expression target = script_h.readIntExpr();
    // Two separate statements keep the order: as arguments of one call, the two reads could run in
    // either order and turn the sign round.
    const CBString a = script_h.readStrValue();
    const CBString b = script_h.readStrValue();
    const int r = CBString::compare(a, b);
    // Only the sign of the comparison is kept, so the script sees exactly -1, 0 or 1.
    target.mutate(r > 0 ? 1 : r < 0 ? -1 : 0);
    return cmd_continue;
}

// Degrees to a thousandth of the function's value, truncated; values beyond
// the integer range (tan near its poles) are clamped.
int ScriptParser::trigonometry(double (*fn)(double))
{
    Expression target = script_h.readIntExpr();
    const int degrees = script_h.readIntValue();
    // Degrees become radians, then the result is scaled: the sine of 45 is 0.7071, which is stored
    // as 707, and that of -45 as -707.
    const double v = fn(double(degrees) * 3.141592653589793 / 180.0) * 1000.0;
    int result;
    // Only NaN differs from itself. It would fail both range tests below and reach int(v), which
    // is undefined for NaN and for values outside the integer range. The tangent of 90 comes out
    // near 1.6e16 and is clamped to 2147483647.
    if (!(v == v)) result = 0;
    else if (v >= 2147483647.0) result = 2147483647;
    else if (v <= -2147483648.0) result = -2147483647 - 1;
    else result = int(v);
    target.mutate(result);
    return cmd_continue;
}

int ScriptParser::sinCommand(const CBString&) { return trigonometry(std::sin); }
int ScriptParser::cosCommand(const CBString&) { return trigonometry(std::cos); }
int ScriptParser::tanCommand(const CBString&) { return trigonometry(std::tan); }

// localtime_r fills the caller's own struct instead of the library's shared one, so the result can
// be returned by value.
static struct tm localNow()
{
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return t;
}

int ScriptParser::dateCommand(const CBString&)
{
    const struct tm t = localNow();
    // tm_year counts from 1900 and tm_mon from 0: in March 2024 they hold 124 and 2, which become
    // 24 and 3.
    const int values[3] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday};
    // Each pass reads the next target from the script, so year, month and day go to three
    // variables in that order.
    for (int v : values) script_h.readIntExpr().mutate(v);
    return cmd_continue;
}

int ScriptParser::timeCommand(const CBString&)
{
    // All three values come from one reading of the clock, so they cannot straddle a change of
    // minute or hour.
    const struct tm t = localNow();
    const int values[3] = {t.tm_hour, t.tm_min, t.tm_sec};
    for (int v : values) script_h.readIntExpr().mutate(v);
    return cmd_continue;
}

int ScriptParser::midCommand(const CBString&)
{
    Expression target = script_h.readStrExpr();
    // A copy taken before the target is written, so the same variable can be both source and
    // target.
    const CBString text = script_h.readStrValue();
    const int start = script_h.readIntValue();
    const int len = script_h.readIntValue();
    target.mutate(text.midstr(start, len));
    return cmd_continue;
}

int ScriptParser::itoaCommand(const CBString& cmd)
{
    Expression target = script_h.readStrExpr();
    CBString text;
    text.format("%d", script_h.readIntValue());
    if (cmd == "itoa2" && isCp932(script_h)) {
        // Emptied first, because the loop only appends.
        target.mutate(CBString());
        // Moves an ASCII character to its full-width form: "5" is 0x35 and becomes 0xff15, and a
        // minus sign 0x2d becomes 0xff0d.
        for (int i = 0; i < text.length(); i++) target.append((unsigned short)((text.byte(i) + 0xfee0) & 0xffff));
    } else {
        target.mutate(text);
    }
    return cmd_continue;
}

int ScriptParser::numaliasCommand(const CBString&)
{
    requireDefine("numalias: not in the define section");
    CBString name = script_h.readStrValue();
    // Lower-cased before the comparison, the check and the store, so all three see the same
    // spelling.
    name.tolower();
    int value = script_h.readIntValue();
    // In scripts that are not UTF-8 this alias is 1 whatever number the script gives. The number
    // is still read, so that parsing stays in step.
    if (isCp932(script_h) && name == "velmora") value = 1;
    script_h.checkalias(name);
    script_h.num_aliases[name] = value;
    return cmd_continue;
}

int ScriptParser::straliasCommand(const CBString&)
{
    requireDefine("stralias: not in the define section");
    // Unlike in numalias, the name keeps the case it is written in.
    const CBString name = script_h.readStrValue();
    script_h.checkalias(name);
    script_h.str_aliases[name] = script_h.readStrValue();
    return cmd_continue;
}

int ScriptParser::intlimitCommand(const CBString&)
{
    requireDefine("intlimit: not in the define section");
    const int no = script_h.readIntValue();
    const int lo = script_h.readIntValue();
    const int hi = script_h.readIntValue();
    // Looked up after all three arguments are read. Only the limits are recorded here; the
    // variable's present value is not touched.
    ScriptHandler::VariableData& v = script_h.getVariableData(no);
    v.limit_on = true;
    v.limit_min = lo;
    v.limit_max = hi;
    return cmd_continue;
}

int ScriptParser::watch_varCommand(const CBString& cmd)
{
    requireDefine("watch_var: not in the define section");
    Expression e = script_h.readExpr();
    if (script_h.hasMoreArgs()) errorAndCont(("Too many arguments to " + cmd).c_str());
    if (e.type == Expression::expr_string) {
        errorAndCont("watch_var not implemented for string variables");
        return cmd_continue;
    }
    const int no = e.var_no();
    script_h.getVariableData(no).watch_no = no;
    return cmd_continue;
}

int ScriptParser::dimCommand(const CBString&)
{
    requireDefine("dim: not in the define section");
    script_h.declareDim();
    return cmd_continue;
}

int ScriptParser::movCommand(const CBString& cmd)
{
    // The words are "mov", "mov3" to "mov10", "movl" and "movz".
    const bool row = cmd.length() == 4 && (cmd[3] == 'l' || cmd[3] == 'z');
    const bool zero_fill = row && cmd[3] == 'z';
    Expression target = script_h.readExpr();
    // Number of values to store: 1 for mov, the digits after the word for mov3 to mov10 (atoi of
    // "10" gives 10), and the target's dim() for movl and movz.
    int count = 1;
    if (row) count = target.dim();
    else if (cmd.length() > 3) count = atoi(cmd.c_str() + 3);

    if (target.type == Expression::expr_integer || target.type == Expression::expr_array) {
        if (isCp932(script_h) && target.type == Expression::expr_array && !row && count > 1) {
            const CBString msg = "Zorander does not permit `" + cmd + " " + target.debug_string() +
                                 ", ...': for portability, use `movl' or a series of `mov' calls instead.";
            errorAndCont(msg.c_str());
        }
        // i is the offset from the target. When the values run out, movz stores zeros: with a
        // count of 5 and two values given, the last three become 0. The other forms stop with an
        // error, after the earlier values have been stored.
        for (int i = 0; i < count; i++) {
            if (script_h.hasMoreArgs()) target.mutate(script_h.readIntValue(), i, row);
            else if (zero_fill) target.mutate(0, i, row);
            else errorAndExit(("Not enough arguments to " + cmd).c_str());
        }
        if (script_h.hasMoreArgs()) errorAndCont(("Too many arguments to " + cmd).c_str());
        return cmd_continue;
    }

    // Only string targets get here, and they take a single value, so mov3 to mov10 end with this
    // error.
    if (count != 1) errorAndExit((cmd + " is not valid with string variables (use mov)").c_str());
    target.mutate(script_h.readStrValue());
    return cmd_continue;
}
