/*
 * Checks how the script handler reads operands: integer and string expressions, argument lists,
 * nesting, fatal errors and numbers turned into text. The table tests aim a pointer at a short
 * text, let the parser move it, and compare the value, the kind left in last_variable and the text
 * not consumed. ArgumentReaders instead reads a loaded script through the handler's own position.
 * Cases that use variables, aliases or the array need setUp first, and those that may end the
 * script go through run, which catches the exit and the output.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "script_fixture.h"

namespace {

// Variables and aliases every case may use.
void setUp(ScriptHandler& h)
{
    h.setNumVariable(1, 10);
    h.setNumVariable(3, 4);
    h.setNumVariable(5, 3);  // so %%5 is %3
    // The largest int lets the cases check wrap-around: adding 1 gives INT_MIN and doubling gives
    // -2.
    h.setNumVariable(6, INT_MAX);
    h.num_aliases["ten"] = 10;
    h.str_aliases["greet"] = "hello";
    h.getVariableData(2).str = "two";
    h.setCurrent(h.script_buffer);
    const char* dim = "?9[2][3]";
    // declareDim takes no text of its own but reads at the current position, so the declaration is
    // pushed there for the call and the old position restored afterwards.
    h.pushCurrent(dim);
    h.declareDim();
    h.popCurrent();
    *h.array_variables[9].getoffs(std::vector<int>{1, 0}) = 77;
    *h.array_variables[9].getoffs(std::vector<int>{1, 2}) = 12;
}

}  // namespace

// Kind 1 or 2 marks a lone variable or array element, 9 a number, alias or computed result, and 0
// an empty text or an operator without a right operand. Division truncates toward zero, so -7/2 is
// -3 and -7 mod 3 is -1. Dividing by zero gives 0. Too large a literal keeps its low 32 bits:
// 99999999999 - 23 * 4294967296 = 1215752191. In ?9[%5-2][ (1+1) ], %5 is 3, so element [1][2] is
// read.
TEST(Operands, IntegerExpressions)
{
    struct Case {
        const char* text;
        int value;
        int kind;
        const char* rest;  // what follows the expression
    } cases[] = {
        {"2+3*4", 14, 9, ""},
        {"2*3+4", 10, 9, ""},
        {"10-2-3", 5, 9, ""},
        {"2+3*4*5-1", 61, 9, ""},
        {"7/2", 3, 9, ""},
        {"-7/2", -3, 9, ""},
        {"-7 mod 3", -1, 9, ""},
        {"7 mod -3", 7, 0, "mod -3"},  // no unary minus after an operator: the operator is left
        {"7 mod 3", 1, 9, ""},
        {"7 modx", 7, 9, "modx"},
        {"(1 + 2) * 3", 9, 9, ""},
        {"-(2+3)", -5, 9, ""},
        {"0x1F", 31, 9, ""},
        {"0x1f+1", 32, 9, ""},
        {"0xFFFFFFFF", -1, 9, ""},
        {"0xg", 0, 9, "xg"},  // no hexadecimal digit: the 0 alone
        {"12ab", 12, 9, "ab"},
        {"%1", 10, 1, ""},
        {"%1,", 10, 1, ","},
        {"%1 +", 10, 0, "+"},  // a dangling operator makes a plain value
        {"%1+0", 10, 9, ""},
        {"-%3", -4, 9, ""},
        {"%%5", 4, 1, ""},
        {"?9[1][2]", 12, 2, ""},
        {"?9[1]", 77, 2, ""},  // one index short: the first of the last dimension
        {"?8[1]", 0, 2, ""},   // never declared
        {"?9[%5-2][ (1+1) ]", 12, 2, ""},
        {"ten*2", 20, 9, ""},
        {"TEN", 10, 9, ""},
        {"%6+1", INT_MIN, 9, ""},
        {"%6*2", -2, 9, ""},
        {"-2147483648", INT_MIN, 9, ""},
        {"99999999999", 1215752191, 9, ""},
        {"5/0", 0, 9, ""},
        {"5 mod 0", 0, 9, ""},
        {"-2147483648/(0-1)", INT_MIN, 9, ""},
        {"-2147483648 mod (0-1)", 0, 9, ""},
        {"", 0, 0, ""},
        {"+5", 5, 9, ""},
    };
    LoadedScript s("x");
    setUp(*s);
    for (const Case& c : cases) {
        const char* p = c.text;
        const int v = s->parseIntExpression(&p);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(s->last_variable.kind, c.kind) << c.text;
        EXPECT_EQ(std::string(p), c.rest) << c.text;
    }
    const char* p = "?9[1]";
    // The missing index counts as 0 for the value but is not added to the list, which keeps one
    // entry.
    s->parseInt(&p);
    EXPECT_EQ(s->last_variable.no, 9);
    EXPECT_EQ(s->last_variable.indices, std::vector<int>{1});  // as written
}

TEST(Operands, UndefinedAliasReadsAsZeroAndStays)
{
    LoadedScript s("x");
    const char* text = "  nothing+1";
    const char* p = text;
    int v = -1;
    Outcome o = run([&] { v = s->parseInt(&p); });
    EXPECT_EQ(v, 0);
    EXPECT_EQ(s->last_variable.kind, 0);
    // The leading blanks are consumed but the unknown name is not, so the caller still finds it at
    // the pointer.
    EXPECT_EQ(std::string(p), "nothing+1");
    EXPECT_EQ(o.out, "can't find num alias for nothing... assume 0.\n");
}

TEST(Operands, FatalOperandErrors)
{
    struct Case {
        const char* text;
        bool string;
        const char* message;
    } cases[] = {
        {"(1+2", false, ") is not found."},
        {"?9[1", false, "parseArray: no ']' is found."},
        {"(\"a\" \"b\" \"c\"", true, "parseStr: ) is not found."},
        {"1abc", true, "parseStr: number is not allowed for the first letter of str alias."},
    };
    for (const Case& c : cases) {
        // Each case ends in a fatal error, so each gets a handler of its own.
        LoadedScript s("x");
        const char* p = c.text;
        Outcome o = run([&] {
            if (c.string)
                s->parseStr(&p);
            else
                s->parseIntExpression(&p);
        });
        EXPECT_EQ(o.status, -1) << c.text;
        EXPECT_EQ(o.err, std::string("Script error (line 1): ") + c.message + "\n(String buffer: [])\n");
    }
}

// The limit has to lie above 50 levels and far below 100000, where unchecked recursion could
// exhaust the stack. Long runs of - and $ are no error, since they do not recurse.
TEST(Operands, NestingHasALimit)
{
    struct Case {
        std::string text;
        bool string;
        bool fatal;
    } cases[] = {
        {std::string(50, '(') + "1" + std::string(50, ')'), false, false},
        {std::string(100000, '(') + "1", false, true},
        {std::string(100000, '%') + "1", false, true},
        {std::string(100000, '-') + "1", false, false},  // unary minus does not nest: only one is taken
        {"?1[" + std::string(100000, '?') + "1", false, true},
        {std::string(100000, '$') + "1", true, false},  // "$" reads a plain number: no nesting
        {std::string(100000, '(') + "\"a\"", true, true},
    };
    for (const Case& c : cases) {
        LoadedScript s("x");
        const char* p = c.text.c_str();
        Outcome o = run([&] {
            if (c.string)
                s->parseStr(&p);
            else
                s->parseIntExpression(&p);
        });
        EXPECT_EQ(o.exited, c.fatal) << c.text.substr(0, 8);
        if (c.fatal) {
            EXPECT_NE(o.err.find("expression nested too deeply"), std::string::npos);
        }
        // After an error the handler reads normally again.
        const char* q = "(((2)))*3";
        // A depth count left raised by the aborted parse would make this fail.
        EXPECT_EQ(s->parseIntExpression(&q), 6);
    }
}

// Kind 8 is a literal or an alias's text, 4 a string variable, 0x28 a label, and 0 a colour, a
// bare word or nothing. Labels and bare words are lower-cased. Inside ^...^, ~~ gives one tilde
// and ~i~ the byte 0x12. A file name in parentheses picks the first of two strings if it is in the
// file log, otherwise the second.
TEST(Operands, StringOperands)
{
    struct Case {
        const char* text;
        const char* value;
        int kind;
        const char* rest;
    } cases[] = {
        {"\"a,b\" x", "a,b", 8, " x"},
        {"\"open", "open", 8, ""},
        {"\"line\nnext", "line", 8, "\nnext"},  // the line end is not consumed
        {"$2,", "two", 4, ","},
        {"$%5", "", 4, ""},
        {"^a~~b~i~c^d", "^a~b\x12" "c", 8, "d"},
        {"^open", "^open", 8, ""},
        {"*  Start, x", "*start", 0x28, ", x"},
        {"#ff0000ab", "#ff0000", 0, "ab"},
        {"#ff0", "#ff0", 0, ""},  // a short colour stops at the end of the text
        {"Foo_1 x", "foo_1", 0, " x"},
        {"GREET", "hello", 8, ""},
        {"", "", 0, ""},
        {") x", "", 0, ") x"},
        {"(\"seen.png\")\"yes\" \"no\"", "yes", 8, ""},
        {"(\"other.png\") \"yes\" \"no\"", "no", 8, ""},
    };
    LoadedScript s("x");
    setUp(*s);
    s->file_log.add("seen.png");
    for (const Case& c : cases) {
        const char* p = c.text;
        // Cleared for each case, because a kind left by the one before could hide that the parser
        // set none.
        s->last_variable.kind = 0;
        const CBString v = s->parseStr(&p);
        EXPECT_EQ(std::string(v), c.value) << c.text;
        EXPECT_EQ(s->last_variable.kind, c.kind) << c.text;
        EXPECT_EQ(std::string(p), c.rest) << c.text;
    }
}

TEST(Operands, ArgumentReaders)
{
    LoadedScript s("mov %1 , 2+3 , \"a\" + $2 + \"b\",$2\n"
                   "x * Label , $2 ,Foo\n"
                   "y 4");
    ScriptHandler& h = *s;
    setUp(h);
    h.getVariableData(2).str = "two";
    h.setCurrent(s.at(4));
    EXPECT_EQ(h.readInt(), 10);
    EXPECT_EQ(h.last_variable.kind, 1);
    EXPECT_TRUE(h.hasMoreArgs());
    // Looking for more arguments leaves current_pos at the start of the one just read; the next
    // read goes on from next_pos.
    EXPECT_EQ(h.current_pos, s.at(4));
    EXPECT_EQ(h.readInt(), 5);
    EXPECT_EQ(std::string(h.readStr()), "atwob");
    EXPECT_EQ(h.last_variable.kind, 8);  // joined: not the variable
    EXPECT_TRUE(h.hasMoreArgs());
    EXPECT_EQ(std::string(h.readStr()), "two");
    EXPECT_EQ(h.last_variable.kind, 4);
    EXPECT_FALSE(h.hasMoreArgs());
    // The line end stays unread, so the arguments of one command do not run on into the next line.
    EXPECT_EQ(*h.next_pos, '\n');

    h.setCurrent(s.at(s.find("* Label")));
    EXPECT_EQ(std::string(h.readLabel()), "*label");
    EXPECT_TRUE(h.hasMoreArgs());
    EXPECT_EQ(std::string(h.readLabel()), "two");
    EXPECT_EQ(std::string(h.readLabel()), "foo");
    EXPECT_FALSE(h.hasMoreArgs());

    // The last argument ends with the script itself, with no line end after it.
    h.setCurrent(s.at(s.find("4")));
    EXPECT_EQ(h.readInt(), 4);
    EXPECT_FALSE(h.hasMoreArgs());
}

// A width of 0 or less means the natural length. Otherwise the text has exactly that many
// characters: short numbers are padded on the left, zeros going after the sign, and long ones keep
// their leading digits, so 12345 in 3 is 123. A negative number in width 1 has no room for sign
// and digit and becomes 0.
TEST(Operands, NumbersAsText)
{
    struct Case {
        int no, width;
        bool zero_pad;
        const char* text;
    } cases[] = {
        {-5, 1, false, "0"},     {42, 4, true, "0042"},   {42, 4, false, "  42"}, {12345, 3, false, "123"},
        {-42, 5, true, "-0042"}, {-42, 5, false, "  -42"}, {7, 0, false, "7"},    {7, -3, true, "7"},
        {INT_MIN, 0, false, "-2147483648"}, {0, 2, true, "00"}, {-1, 1, true, "0"},
    };
    LoadedScript s("x");
    for (const Case& c : cases)
        EXPECT_EQ(std::string(s->stringFromInteger(c.no, c.width, c.zero_pad, false)), c.text)
            << c.no << " " << c.width;
    // Full width applies to CP932 scripts only.
    EXPECT_EQ(std::string(s->stringFromInteger(12, 0, false, true)), "12");
    // In CP932 the full-width 1 is the pair 82 50 and the 2 is 82 51, so two digits take four
    // bytes.
    LoadedScript cp("x", true);
    EXPECT_EQ(std::string(cp->stringFromInteger(12, 0, false, true)), "\x82\x50\x82\x51");
}
