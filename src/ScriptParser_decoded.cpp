// Statements decoded once per script position and run from that form: the
// integer forms decoded here give exactly what their handlers give, and any
// other form (or any doubt) calls the handler.
#include "ScriptParser.h"

using namespace script_chars;

namespace {

typedef ScriptParser::DecodedStatement Decoded;

// Variables past the plain table are created on first use: the handler's path.
bool plainVariable(const SimpleOperand& o) { return !o.is_var || unsigned(o.value) < 4096u; }

// "%n, operand" ending the statement.
bool decodeTargetAndValue(const char* p, Decoded& d)
{
    const char* after;
    if (*p != '%' || !readSimpleOperand(p, d.a, &after) || !plainVariable(d.a) || *after != ',') return false;
    p = skipBlanks(after + 1);
    if (!readSimpleOperand(p, d.b, &after) || !plainVariable(d.b) || *after != '\n') return false;
    d.end = after;
    return true;
}

// "operand comparison operand" followed by the command it guards.
bool decodeCondition(const char* p, Decoded& d)
{
    const char* after;
    if (!readSimpleOperand(p, d.a, &after) || !plainVariable(d.a)) return false;
    p = after;
    int consumed = 2;
    if (p[0] == '!' && p[1] == '=') d.compare = 1;
    else if (p[0] == '>' && p[1] == '=') d.compare = 2;
    else if (p[0] == '<' && p[1] == '=') d.compare = 3;
    else if (p[0] == '<' && p[1] == '>') d.compare = 1;
    else if (p[0] == '=' && p[1] == '=') d.compare = 4;
    else if (p[0] == '<') d.compare = 5, consumed = 1;
    else if (p[0] == '=') d.compare = 4, consumed = 1;
    else if (p[0] == '>') d.compare = 6, consumed = 1;
    else return false;
    p = skipBlanks(p + consumed);
    if (!readSimpleOperand(p, d.b, &after) || !plainVariable(d.b) || !isWordStart(*after)) return false;
    d.end = after;
    return true;
}

}  // namespace

void ScriptParser::decodeStatement(const char* pos, ParserCommand handler, const CBString* word)
{
    Decoded& d = decodedStatement(pos);
    d = Decoded();
    d.from = pos;
    d.start = skipBlanks(pos);
    d.after_word = script_h.next_pos;
    d.token_flags = script_h.token_flags;
    d.handler = handler;
    d.word = word;
    if (d.token_flags) return;  // a comma after the word: left to the handler

    const char* p = skipBlanks(d.after_word);
    Decoded::Op op = Decoded::op_call;
    if (handler == &ScriptParser::addCommand) op = Decoded::op_add;
    else if (handler == &ScriptParser::subCommand) op = Decoded::op_sub;
    else if (handler == &ScriptParser::mulCommand) op = Decoded::op_mul;
    else if (handler == &ScriptParser::divCommand) op = Decoded::op_div;
    else if (handler == &ScriptParser::modCommand) op = Decoded::op_mod;
    else if (handler == &ScriptParser::movCommand && *word == "mov") op = Decoded::op_mov;
    else if (handler == &ScriptParser::incCommand) op = Decoded::op_inc;
    else if (handler == &ScriptParser::decCommand) op = Decoded::op_dec;
    else if (handler == &ScriptParser::ifCommand) op = (*word)[0] == 'n' ? Decoded::op_notif : Decoded::op_if;

    bool decoded = false;
    switch (op) {
    case Decoded::op_call: break;
    case Decoded::op_inc:
    case Decoded::op_dec: {
        const char* after = p;
        decoded = *p == '%' && readSimpleOperand(p, d.a, &after) && plainVariable(d.a) && *after == '\n';
        d.end = after;
        break;
    }
    case Decoded::op_if:
    case Decoded::op_notif: decoded = decodeCondition(p, d); break;
    default: decoded = decodeTargetAndValue(p, d); break;
    }
    d.op = decoded ? op : Decoded::op_call;
}

int ScriptParser::runDecoded(const DecodedStatement& d)
{
    // A form left to its handler may hold an operand it refused, such as a variable past the table.
    if (d.op == Decoded::op_call) return (this->*d.handler)(*d.word);
    ScriptHandler::VariableData* v = script_h.variable_data;
    const int b = d.b.is_var ? v[d.b.value].num : d.b.value;
    int op = 0;
    switch (d.op) {
    case Decoded::op_call: break;  // ran above
    case Decoded::op_mov:
        script_h.setNumVariable(d.a.value, b);
        script_h.next_pos = d.end;
        return cmd_continue;
    case Decoded::op_inc:
    case Decoded::op_dec:
        script_h.setNumVariable(d.a.value, script_h.calcArithmetic(v[d.a.value].num, d.op == Decoded::op_inc
                                                                                        ? ScriptHandler::op_plus
                                                                                        : ScriptHandler::op_minus,
                                                                   1));
        script_h.next_pos = d.end;
        return cmd_continue;
    case Decoded::op_if:
    case Decoded::op_notif: {
        const int a = d.a.is_var ? v[d.a.value].num : d.a.value;
        bool cond;
        switch (d.compare) {
        case 1: cond = a != b; break;
        case 2: cond = a >= b; break;
        case 3: cond = a <= b; break;
        case 4: cond = a == b; break;
        case 5: cond = a < b; break;
        default: cond = a > b; break;
        }
        // The line is skipped from here, as after the handler's reading.
        script_h.current_pos = script_h.next_pos = d.end;
        if (d.op == Decoded::op_notif) cond = !cond;
        return cond ? cmd_continue : cmd_skip_line;
    }
    case Decoded::op_add: op = ScriptHandler::op_plus; break;
    case Decoded::op_sub: op = ScriptHandler::op_minus; break;
    case Decoded::op_mul: op = ScriptHandler::op_mult; break;
    case Decoded::op_div: op = ScriptHandler::op_div; break;
    case Decoded::op_mod: op = ScriptHandler::op_mod; break;
    }
    script_h.setNumVariable(d.a.value, script_h.calcArithmetic(v[d.a.value].num, op, b));
    script_h.next_pos = d.end;
    return cmd_continue;
}
