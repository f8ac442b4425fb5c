// Flow control: jumps, subroutines, user commands, loops and conditions.
#include <cstdio>
#include <cstring>

#include "ScriptParser.h"

static bool atStatementEnd(const char* p) { return *p == '\n' || *p == ':' || *p == ';' || *p == '\0'; }

ScriptParser::NestInfo& ScriptParser::pushNestInfo(int kind, const char* return_pos)
{
    if (nest_stack.size() >= nest_limit) {
        CBString detail;
        detail.format("more than %zu frames", nest_limit);
        errorAndExit("too many nested calls", detail.c_str());
    }
    nest_stack.emplace_back(script_h, kind, return_pos);
    return nest_stack.back();
}

void ScriptParser::gosubReal(const CBString& label, const char* return_pos)
{
    pushNestInfo(nest_gosub, return_pos);
    setCurrentLabel(label);
}

void ScriptParser::gosubDoTextgosub()
{
    const int offset = strbuf_offset + 1;
    const int length = script_h.string_buffer.length();
    if (offset < 0 || offset > length) {
        fprintf(stderr, "readStrBuf outside buffer (offs %d, len %u)\n", offset, unsigned(length));
        gosubReal(textgosub_target, script_h.next_pos);
        return;
    }
    const char c = script_h.string_buffer[offset];
    if (c != '\0' && c != '\n') {
        pushNestInfo(nest_textgosub, script_h.current_pos).to = strbuf_offset;
        setCurrentLabel(textgosub_target);
        return;
    }
    gosubReal(textgosub_target, script_h.next_pos);
}

void ScriptParser::gosubDoPretextgosub()
{
    pushNestInfo(nest_textgosub, script_h.current_pos).to = strbuf_offset;
    setCurrentLabel(pretextgosub_target);
}

int ScriptParser::gotoCommand(const CBString&)
{
    setCurrentLabel(script_h.readStrValue());
    return cmd_continue;
}

int ScriptParser::gosubCommand(const CBString&)
{
    const CBString label = script_h.readStrValue();
    gosubReal(label, script_h.next_pos);
    return cmd_continue;
}

void ScriptParser::moveToPosition(const char* pos)
{
    cur_label = script_h.getLabelByAddress(pos);
    cur_line = script_h.getLineByAddress(pos, false);
    script_h.setCurrent(pos);
}

int ScriptParser::skipCommand(const CBString&)
{
    const int n = script_h.readIntValue();
    // The target comes from the script: one outside it is an error, not a read beyond.
    const long long line = (long long)cur_label.first_line + cur_line + n;
    int last_line = script_h.getLineByAddress(script_h.script_buffer + script_h.script_length, true) - 1;
    if (line < 0 || line > last_line) errorAndExit("skip: the line is outside the script");
    moveToPosition(script_h.getAddressByLine(int(line)));
    return cmd_continue;
}

int ScriptParser::returnCommand(const CBString&)
{
    if (nest_stack.empty() || nest_stack.back().kind == nest_for) errorAndExit("return: not in gosub");
    const NestInfo frame = nest_stack.back();
    cur_label = script_h.getLabelByAddress(frame.return_pos);
    cur_line = script_h.getLineByAddress(frame.return_pos, false);
    if (frame.kind == nest_textgosub) {
        script_h.setCurrent(frame.return_pos);
        script_h.text_follows = true;
        strbuf_resume = frame.to;
    } else if (atStatementEnd(script_h.next_pos)) {
        script_h.setCurrent(frame.return_pos);
    } else {
        const CBString label = script_h.readStrValue();
        nest_stack.pop_back();
        setCurrentLabel(label);
        return cmd_continue;
    }
    nest_stack.pop_back();
    return cmd_continue;
}

int ScriptParser::defsubCommand(const CBString&)
{
    user_commands.insert(script_h.readBareword());
    clearDecodedStatements();  // the word may have been cached as a built-in
    return cmd_continue;
}

int ScriptParser::getparamCommand(const CBString&)
{
    if (nest_stack.empty() || nest_stack.back().kind == nest_for) errorAndExit("getparam: not in a subroutine");
    bool more = true;
    while (more) {
        const int prefix = script_h.checkPtr();
        Expression target = script_h.readExpr();
        const bool target_more = script_h.hasMoreArgs();

        script_h.pushCurrent(nest_stack.back().return_pos);
        if (prefix == 's') target.mutate(script_h.readStrExpr().var_no());
        else if (prefix == 'i') target.mutate(script_h.readIntExpr().var_no());
        else if (target.type == Expression::expr_string) target.mutate(script_h.readStrValue());
        else target.mutate(script_h.readIntValue());
        more = script_h.hasMoreArgs();
        nest_stack.back().return_pos = script_h.next_pos;
        script_h.popCurrent();

        more = more && target_more;
    }
    return cmd_continue;
}

static bool loopGoesOn(int value, int to, int step)
{
    return step == 0 || (step > 0 && value <= to) || (step < 0 && value >= to);
}

int ScriptParser::forCommand(const CBString&)
{
    Expression var = script_h.readIntExpr();
    if (*script_h.next_pos != '=') errorAndExit("for: no =");
    script_h.next_pos++;
    var.mutate(script_h.readIntValue());
    if (script_h.readBareword() != "to") errorAndExit("for: no `to'");
    const int to = script_h.readIntValue();
    int step = 1;
    if (script_h.compareString("step")) {
        script_h.readBareword();
        step = script_h.readIntValue();
    }
    const int value = var.as_int();
    for_break_pending = (step > 0 && value > to) || (step < 0 && value < to);
    NestInfo& frame = pushNestInfo(nest_for, script_h.next_pos);
    frame.loop_var = var;
    frame.to = to;
    frame.step = step;
    return cmd_continue;
}

int ScriptParser::nextCommand(const CBString&)
{
    if (nest_stack.empty() || nest_stack.back().kind != nest_for) errorAndExit("next: not in for loop\n");
    NestInfo& frame = nest_stack.back();
    if (!for_break_pending) {
        // The loop variable wraps like every script integer.
        int value;
        const Expression& var = frame.loop_var;
        if (var.type == Expression::expr_integer && var.is_variable && unsigned(var.intval) < 4096u) {
            ScriptHandler::VariableData& v = script_h.variable_data[var.intval];
            script_h.setNumVariable(var.intval, int(unsigned(v.num) + unsigned(frame.step)));
            value = v.num;
        } else {
            frame.loop_var.mutate(int(unsigned(frame.loop_var.as_int()) + unsigned(frame.step)));
            value = frame.loop_var.as_int();
        }
        if (loopGoesOn(value, frame.to, frame.step)) {
            // The loop goes back to one place: its label and line are looked up once.
            if (frame.return_line < 0) {
                frame.return_label = script_h.getLabelByAddress(frame.return_pos);
                frame.return_line = script_h.getLineByAddress(frame.return_pos, false);
            }
            if (cur_label.header_pos != frame.return_label.header_pos) cur_label = frame.return_label;
            cur_line = frame.return_line;
            script_h.setCurrent(frame.return_pos);
            return cmd_continue;
        }
    }
    for_break_pending = false;
    nest_stack.pop_back();
    return cmd_continue;
}

int ScriptParser::breakCommand(const CBString&)
{
    if (nest_stack.empty() || nest_stack.back().kind != nest_for) errorAndExit("break: not in for loop\n");
    const char* p = script_h.next_pos;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '*') {
        nest_stack.pop_back();
        setCurrentLabel(script_h.readStrValue());
    } else {
        for_break_pending = true;
    }
    return cmd_continue;
}

bool ScriptParser::readCondition(bool previous)
{
    const char* p = script_h.next_pos;
    while (*p == ' ' || *p == '\t') p++;
    const char c = char(*p | 0x20);  // the two words are told apart without regard to case
    if (c == 'f' && script_h.compareString("fchk")) {
        script_h.readBareword();
        return script_h.file_log.find(script_h.readStrValue());
    }
    if (c == 'l' && script_h.compareString("lchk")) {
        script_h.readBareword();
        return script_h.label_log.find(script_h.readStrValue());
    }

    Expression left = script_h.readExpr();
    p = script_h.next_pos;
    int op = 0;  // 1 ne, 2 ge, 3 le, 4 eq, 5 lt, 6 gt
    int consumed = 2;
    if (p[0] == '!' && p[1] == '=') op = 1;
    else if (p[0] == '>' && p[1] == '=') op = 2;
    else if (p[0] == '<' && p[1] == '=') op = 3;
    else if (p[0] == '<' && p[1] == '>') op = 1;
    else if (p[0] == '=' && p[1] == '=') op = 4;
    else if (p[0] == '<') op = 5, consumed = 1;
    else if (p[0] == '=') op = 4, consumed = 1;
    else if (p[0] == '>') op = 6, consumed = 1;
    if (op == 0) return previous;
    script_h.next_pos = p + consumed;

    int cmp;
    const bool textual = left.type == Expression::expr_string || left.type == Expression::expr_label ||
                         left.type == Expression::expr_bareword;
    if (textual) {
        Expression right = script_h.readStrExpr();
        if (right.type != Expression::expr_string && right.type != Expression::expr_label &&
            right.type != Expression::expr_bareword)
            errorAndExit("comparison operands are different types");
        cmp = CBString::compare(left.as_string(), right.as_string());
    } else {
        Expression right = script_h.readIntExpr();
        if (right.type != Expression::expr_integer && right.type != Expression::expr_array)
            errorAndExit("comparison operands are different types");
        const int a = left.as_int(), b = right.as_int();
        cmp = a < b ? -1 : a > b ? 1 : 0;
    }
    switch (op) {
    case 1: return cmp != 0;
    case 2: return cmp >= 0;
    case 3: return cmp <= 0;
    case 4: return cmp == 0;
    case 5: return cmp < 0;
    default: return cmp > 0;
    }
}

int ScriptParser::ifCommand(const CBString& cmd)
{
    const bool negate = cmd[0] == 'n';  // "notif"
    bool in_and = false, in_or = false, any_or = false;
    bool previous = false;
    for (;;) {
        bool cond = readCondition(previous);
        if (negate) cond = !cond;
        previous = cond;
        const char* p = script_h.next_pos;
        if (*p == '|') {
            if (in_and) errorAndExit("if: using & and | at the same time is not supported.");
            in_or = true;
            any_or = any_or || cond;
            while (*p == '|') p++;
            script_h.next_pos = p;
            continue;
        }
        const bool result = in_or ? (any_or || cond) : cond;
        if (!result) return cmd_skip_line;
        if (*p != '&') return cmd_continue;
        if (in_or) errorAndExit("if: using & and | at the same time is not supported.");
        in_and = true;
        while (*p == '&') p++;
        script_h.next_pos = p;
    }
}

int ScriptParser::textgosubCommand(const CBString&)
{
    requireDefine("textgosub: not in the define section");
    Expression e = script_h.readStrExpr();
    e.require(Expression::expr_label);
    textgosub_target = e.strval;
    script_h.enableTextgosub(true);
    return cmd_continue;
}

int ScriptParser::pretextgosubCommand(const CBString&)
{
    requireDefine("pretextgosub: not in the define section");
    Expression e = script_h.readStrExpr();
    e.require(Expression::expr_label);
    pretextgosub_target = e.strval;
    return cmd_continue;
}

int ScriptParser::loadgosubCommand(const CBString&)
{
    requireDefine("loadgosub: not in the define section");
    Expression e = script_h.readStrExpr();
    e.require(Expression::expr_label);
    loadgosub_target = e.strval;
    return cmd_continue;
}
