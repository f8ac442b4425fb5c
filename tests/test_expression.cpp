/*
 * Checks how script text turns into typed argument values and which uses of those values are
 * allowed. The table-driven tests load a short script, prepare variables, set the handler to the
 * start of the text, read one argument and examine it or the captured error. Code that is expected
 * to end the script runs inside run(), which returns the exit status and error text for
 * comparison. The later tests follow assignments through to the handler's variable and array
 * storage and check that a copied value stays bound to its own handler.
 */
#include <gtest/gtest.h>

#include <string>

#include "Expression.h"
#include "script_fixture.h"

namespace {

using E = Expression;

// Gives the tests known values: %5 is 42, $4 is "four", the alias ten is 10 and ?3[1][0] is 31.
// The declared numbers are highest indices, so ?3[2][3] holds 3 by 4 elements, and [1][0] lies at
// 1 * 4 + 0 = 4 in the flat data.
void setUp(ScriptHandler& h)
{
    h.setNumVariable(5, 42);
    h.getVariableData(4).str = "four";
    h.num_aliases["ten"] = 10;
    const char* dim = "?3[2][3]";
    // declareDim takes the declaration from the current read position, so this text becomes the
    // current one for the call and is popped again straight after it.
    h.pushCurrent(dim);
    h.declareDim();
    h.popCurrent();
    *h.array_variables[3].getoffs(std::vector<int>{1, 0}) = 31;
}

// The reader matters as much as the text: "ten" stays a bareword through STR but becomes the
// integer 10 through ANY.
enum Reader { INT, STR, ANY };

Expression read(ScriptHandler& h, Reader r)
{
    switch (r) {
    case INT: return h.readIntExpr();
    case STR: return h.readStrExpr();
    default: return h.readExpr();
    }
}

}  // namespace

// Reads each text with its reader and checks all the views of the one result: type, variable flag,
// debug text, number and string.
TEST(Expression, ReadersGiveTypedArguments)
{
    struct Case {
        const char* text;
        Reader reader;
        E::type_t type;
        // True where the text names a place that can be assigned to. "%5" and "%5+0" both give 42,
        // but the sum is only a value and loses the variable.
        bool variable;
        // A variable shows its name and indices here, not its contents; a plain string is shown
        // with its quotes.
        const char* debug;
        // Text converts by its leading number: "12ab" gives 12, " -7x" gives -7 past the blank,
        // and text without a number gives 0.
        int as_int;
        const char* as_string;
    } cases[] = {
        {"%5", INT, E::expr_integer, true, "%5", 42, "42"},
        {"%5+0", INT, E::expr_integer, false, "42", 42, "42"},
        {"7", INT, E::expr_integer, false, "7", 7, "7"},
        {"?3[1]", INT, E::expr_array, true, "?3[1]", 31, "31"},
        {"?3[1][0]", ANY, E::expr_array, true, "?3[1][0]", 31, "31"},
        {"$4", STR, E::expr_string, true, "$4", 0, "four"},
        {"$4+\"x\"", ANY, E::expr_string, false, "\"fourx\"", 0, "fourx"},
        {"\"12ab\"", ANY, E::expr_string, false, "\"12ab\"", 12, "12ab"},
        {"\" -7x\"", STR, E::expr_string, false, "\" -7x\"", -7, " -7x"},
        {"\"x\"", STR, E::expr_string, false, "\"x\"", 0, "x"},
        {"*Lab", ANY, E::expr_label, false, "*lab", 0, "lab"},
        {"Foo", STR, E::expr_bareword, false, "foo", 0, "foo"},
        {"ten", STR, E::expr_bareword, false, "ten", 0, "ten"},
        {"ten", ANY, E::expr_integer, false, "10", 10, "10"},
        {"#ff0000", ANY, E::expr_bareword, false, "#ff0000", 0, "#ff0000"},
        {"-3", ANY, E::expr_integer, false, "-3", -3, "-3"},
        {" (%5)", ANY, E::expr_integer, true, "%5", 42, "42"},  // the parentheses keep the variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoadedScript s(c.text);
        setUp(*s);
        // Comes after setUp, which uses the read position itself; reading must begin at the first
        // byte of the case's text.
        s->setCurrent(s->script_buffer);
        const Expression e = read(*s, c.reader);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.is_variable, c.variable);
        EXPECT_EQ(std::string(e.debug_string()), c.debug);
        EXPECT_EQ(e.as_int(), c.as_int);
        EXPECT_EQ(std::string(e.as_string()), c.as_string);
        EXPECT_EQ(e.owner, s.h.get());
    }
}

// A missing last index counts as 0 when the value is read, so ?3[1] yields [1][0]. dim() instead
// uses the short index list to pick the next dimension, whose size is its highest index plus one:
// 3 + 1 = 4.
TEST(Expression, ArrayElementWithOneIndexShort)
{
    LoadedScript s("?3[1]");
    setUp(*s);
    s->setCurrent(s->script_buffer);
    const Expression e = s->readIntExpr();
    EXPECT_EQ(e.intval, 3);
    EXPECT_EQ(e.index, std::vector<int>{1});
    EXPECT_EQ(e.as_int(), 31);  // element [1][0]
    EXPECT_EQ(e.dim(), 4);      // size of the second dimension
}

// Each case reads an argument of one kind and then uses it as another; the message must name both
// the expected and the found kind.
TEST(Expression, ParseErrors)
{
    struct Case {
        const char* text;
        std::function<void(Expression&)> use;
        const char* message;
    } cases[] = {
        {"\"q\"", [](Expression&) {}, "expected bareword, found string"},  // read with readBareword
        {"$4", [](Expression& e) { e.mutate(7); }, "expected integer variable, found string variable"},
        // The rule table, not the worded example: a plain number is no variable.
        {"12", [](Expression& e) { e.mutate(7); }, "expected variable, found integer"},
        {"%5", [](Expression& e) { e.mutate(7, 0, true); }, "expected integer array variable, found integer variable"},
        {"%5", [](Expression& e) { e.mutate(CBString("t")); }, "expected string variable, found integer variable"},
        {"\"s\"", [](Expression& e) { e.append(CBString("t")); }, "expected string variable, found string"},
        {"\"s\"", [](Expression& e) { e.var_no(); }, "expected variable, found string"},
        {"12", [](Expression& e) { e.require_textual(); }, "expected text, found integer"},
        {"*l", [](Expression& e) { e.require_numeric(); }, "expected number, found label"},
        {"?3[0]", [](Expression& e) { e.require(E::expr_integer); }, "expected integer, found integer array variable"},
        {"foo", [](Expression& e) { e.mutate(1); }, "expected integer variable, found bareword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoadedScript s(std::string("*l\n") + c.text);
        setUp(*s);
        // The prefix "*l\n" is three bytes long, so offset 3 is the first byte of the case's text.
        s->setCurrent(s.at(3));
        Outcome o = run([&] {
            // Only the first case begins with a quote and a q. Its error comes from the reader
            // itself, which is why its use function is empty.
            if (c.text[0] == '"' && c.text[1] == 'q') {
                s->readBareword();
                return;
            }
            Expression e = s->readExpr();
            c.use(e);
        });
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.err, std::string("Parse error at line 2: ") + c.message + "\n");
    }
}

// These faults concern the array and not the argument's type, so they are reported as script
// errors. In the last case index 3 plus offset 1 makes 4, past the limit of 3. The flat position 1
// * 4 + 4 = 8 would still lie within the 12 elements, so the check has to be made per dimension.
TEST(Expression, ArrayMisuseIsAScriptError)
{
    struct Case {
        const char* text;
        std::function<void(Expression&)> use;
        const char* message;
    } cases[] = {
        {"?8[0]", [](Expression& e) { e.mutate(1); }, "array ?8 is not declared"},
        {"?8[0]", [](Expression& e) { e.dim(); }, "array ?8 is not declared"},
        {"?3[0][0]", [](Expression& e) { e.dim(); }, "Indexed 2 deep into 2-dimensional array"},
        {"?3[1]", [](Expression& e) { e.mutate(1); }, "Indexed 1 deep into 2-dimensional array"},
        {"?3[1][3]", [](Expression& e) { e.mutate(1, 1); }, "array index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoadedScript s(c.text);
        setUp(*s);
        s->setCurrent(s->script_buffer);
        Outcome o = run([&] {
            Expression e = s->readIntExpr();
            c.use(e);
        });
        EXPECT_EQ(o.status, -1);
        // Searches for the message instead of comparing the whole output, so other text around it
        // does not matter.
        EXPECT_NE(o.err.find(std::string("Script error (line 1): ") + c.message + "\n"), std::string::npos) << o.err;
    }
}

// Reads four targets from one argument list and then writes through them, checking the handler's
// storage and not the expressions.
TEST(Expression, Assignment)
{
    LoadedScript s("%5,?3[1][1],?3[1],$4");
    ScriptHandler& h = *s;
    setUp(h);
    h.setCurrent(h.script_buffer);
    Expression var = h.readIntExpr();
    Expression elem = h.readIntExpr();
    Expression row = h.readIntExpr();
    Expression str = h.readStrExpr();
    EXPECT_FALSE(h.hasMoreArgs());

    // Set before the assignments so that the write to variable 7 is reported with its old and new
    // value.
    h.getVariableData(7).watch_no = 7;
    Outcome o = run([&] {
        var.mutate(1);
        var.mutate(2, 2);  // variable 7
        elem.mutate(8);
        // The offset moves the last index: [1][1] with offset 1 is [1][2], flat position 1 * 4 + 2
        // = 6.
        elem.mutate(9, 1);        // [1][2]
        // With true as the third argument the offset becomes a further index instead of being
        // added to the last one, so the short ?3[1] reaches a full element.
        row.mutate(6, 0, true);   // [1][0]
        // Writes the same element as elem.mutate(8) above, so data[5] ends as 5.
        row.mutate(5, 1, true);   // [1][1]
    });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(o.err, "WATCH (line 1): %7: 0 -> 2\n");  // elements have no watch lines
    EXPECT_EQ(h.getVariableData(5).num, 1);
    EXPECT_EQ(h.getVariableData(7).num, 2);
    const std::vector<int>& data = h.array_variables[3].data;
    EXPECT_EQ(data[4], 6);
    EXPECT_EQ(data[5], 5);
    EXPECT_EQ(data[6], 9);

    // A range limit holds for assignments through an expression too.
    h.getVariableData(5).limit_on = true;
    h.getVariableData(5).limit_min = 0;
    // Assigning 4 is outside 0 to 3. The variable keeps its 1; the value is not cut down to 3.
    h.getVariableData(5).limit_max = 3;
    var.mutate(4);
    EXPECT_EQ(h.getVariableData(5).num, 1);

    h.getVariableData(7).watch_no = -1;

    str.mutate(CBString("a"));
    str.append(CBString("b"));
    // The cast selects the overload for a single character, which is stored as UTF-8: 0x3042
    // becomes the three bytes E3 81 82, while '!' stays one byte.
    str.append((unsigned short)0x3042);
    str.append((unsigned short)'!');
    EXPECT_EQ(std::string(h.getVariableData(4).str), "ab\xE3\x81\x82!");
}

// Assignment takes over type, flag, number, indices and string, but not the owner. Between
// expressions of one handler it is silent; across two handlers it warns and ea still belongs to a.
TEST(Expression, CopiesKeepTheirOwner)
{
    LoadedScript a("x"), b("y");
    Expression ea(*a, E::expr_string, false, CBString("from a"));
    Expression eb(*b, E::expr_integer, true, 3, std::vector<int>{1, 2});
    Expression same(*a);
    Outcome quiet = run([&] { same = ea; });
    EXPECT_EQ(quiet.err, "");
    Outcome o = run([&] { ea = eb; });
    EXPECT_EQ(o.err, "Warning: we have more than one ScriptHandler...\n");
    EXPECT_EQ(ea.owner, a.h.get());
    EXPECT_EQ(ea.type, E::expr_integer);
    EXPECT_TRUE(ea.is_variable);
    EXPECT_EQ(ea.intval, 3);
    EXPECT_EQ(ea.index, (std::vector<int>{1, 2}));
    EXPECT_EQ(std::string(ea.strval), "");
}

// checkPtr skips blanks and consumes a leading i or s, leaving the variable for the next read. On
// anything else it returns 0 and must not move the position, or the x would be lost to
// readBareword.
TEST(Expression, SmallChecks)
{
    LoadedScript s(" i%1, s$1,x");
    ScriptHandler& h = *s;
    h.setCurrent(h.script_buffer);
    EXPECT_EQ(h.checkPtr(), 'i');
    EXPECT_EQ(h.readIntValue(), 0);
    EXPECT_EQ(h.checkPtr(), 's');
    EXPECT_EQ(std::string(h.readStrValue()), "");
    const char* before = h.next_pos;
    EXPECT_EQ(h.checkPtr(), 0);
    EXPECT_EQ(h.next_pos, before);
    EXPECT_EQ(std::string(h.readBareword()), "x");

    Expression word(h, E::expr_bareword, false, CBString("clear"));
    // The comparison ignores case but needs the whole word, and a string with the same text does
    // not count as a bareword.
    EXPECT_TRUE(word.is_bareword("CLEAR"));
    EXPECT_FALSE(word.is_bareword("clea"));
    EXPECT_FALSE(Expression(h, E::expr_string, false, CBString("clear")).is_bareword("clear"));

    struct Case {
        int type;
        bool variable;
        const char* name;
    } names[] = {
        {0, false, "integer"}, {0, true, "integer variable"}, {1, true, "integer array variable"},
        {2, false, "string"},  {2, true, "string variable"},  {3, false, "label"},
        {4, false, "bareword"}, {5, false, "[invalid type]"},
    };
    for (const Case& c : names) EXPECT_EQ(std::string(Expression::typestr(c.type, c.variable)), c.name);
    // A label can never be a variable, so this combination has no debug form and gets the fallback
    // text.
    EXPECT_EQ(std::string(Expression(h, E::expr_label, true, 1).debug_string()), "[invalid type]");
}
