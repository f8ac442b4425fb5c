/*
 * Checks how ScriptHandler keeps numeric and string variables, arrays and aliases, driving it with
 * short script texts. Helper run executes a lambda in this process and hands back its exit status
 * and error output, so a test can still inspect the handler after a fatal script error. Positions
 * matter as much as values: error and watch messages carry the line of the current script
 * position, and declareDim reads on from wherever the previous call stopped.
 */
#include <gtest/gtest.h>

#include <string>

#include "script_fixture.h"

TEST(Variables, FixedAndExtendedRecords)
{
    LoadedScript s("x");
    ScriptHandler& h = *s;
    EXPECT_EQ(&h.getVariableData(4095), &h.variable_data[4095]);
    // Number 4095 resolves into the variable_data array, while 5000 and -1 lie outside it and get
    // extended records. Such a record is created on first lookup with zero, an empty string and no
    // watch.
    ScriptHandler::VariableData& big = h.getVariableData(5000);
    ScriptHandler::VariableData& neg = h.getVariableData(-1);
    EXPECT_EQ(big.num, 0);
    EXPECT_EQ(std::string(big.str), "");
    EXPECT_EQ(big.owner, &h);
    EXPECT_EQ(big.watch_no, -1);
    h.setNumVariable(5000, 7);
    h.setNumVariable(-1, -9);
    neg.str = "neg";
    // Records keep their place while many more are made.
    for (int i = 0; i < 10000; i++) h.getVariableData(10000 + i);
    // Both references were taken before the 10000 insertions. A container that moved its elements
    // while growing would leave big dangling, so callers may hold a record only because the
    // storage keeps addresses stable.
    EXPECT_EQ(&h.getVariableData(5000), &big);
    EXPECT_EQ(big.num, 7);
    EXPECT_EQ(h.getVariableData(-1).num, -9);
    EXPECT_EQ(std::string(h.getVariableData(-1).str), "neg");
}

TEST(Variables, LimitsAndWatchLines)
{
    LoadedScript s("*define\nmov %3, 11");
    ScriptHandler& h = *s;
    h.current_pos = s.at(s.find("mov"));
    ScriptHandler::VariableData& v = h.getVariableData(3);
    v.num = 7;
    v.limit_on = true;
    // Both limits are inclusive: 0 and 10 are stored, while -1 and 11 are refused rather than
    // clamped.
    v.limit_min = 0;
    v.limit_max = 10;
    struct Case {
        int value;
        int stored;
        const char* watch;
    } cases[] = {
        {11, 7, "WATCH (line 2): %3: 7 -> 7\n"},  // the limit keeps the old value, the line still prints
        {-1, 7, "WATCH (line 2): %3: 7 -> 7\n"},
        {10, 10, "WATCH (line 2): %3: 7 -> 10\n"},
        {10, 10, "WATCH (line 2): %3: 10 -> 10\n"},
        {0, 0, "WATCH (line 2): %3: 10 -> 0\n"},
    };
    v.watch_no = 3;
    // The rows depend on their order, since each starts from the value the previous one stored.
    // The fourth row writes 10 over 10 and still expects a line, so a watch reports every
    // assignment and not just changes.
    for (const Case& c : cases) {
        Outcome o = run([&] { h.setNumVariable(3, c.value); });
        EXPECT_EQ(v.num, c.stored) << c.value;
        EXPECT_EQ(o.err, c.watch);
    }
    // A watch_no of -1 switches the output off; the assignment itself still happens.
    v.watch_no = -1;
    Outcome quiet = run([&] { h.setNumVariable(3, 5); });
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(v.num, 5);
}

TEST(Variables, ResetClearsThroughTheSetter)
{
    LoadedScript s("*define\nx");
    ScriptHandler& h = *s;
    h.setNumVariable(9, 4);
    h.getVariableData(9).watch_no = 9;
    h.getVariableData(9).limit_on = true;
    h.getVariableData(9).str = "s";
    // Writing num directly bypasses setNumVariable, so neither limits nor watches apply here.
    h.getVariableData(5000).num = 1;
    h.setCurrent(s.at(s.find("x")));
    h.declareDim();  // "x" is no array reference, but makes one with no index
    h.num_aliases["a"] = 1;
    h.str_aliases["b"] = "c";
    h.setClickstr("@");
    Outcome o = run([&] { h.reset(); });
    // Clearing goes through the setter while the watch is still set, which is why the 4 -> 0 step
    // is reported. The watch then survives the reset, unlike the value, the limit and the string.
    EXPECT_EQ(o.err, "WATCH (line 2): %9: 4 -> 0\n");
    EXPECT_EQ(h.variable_data[9].num, 0);
    EXPECT_FALSE(h.variable_data[9].limit_on);
    EXPECT_EQ(h.variable_data[9].watch_no, 9);
    EXPECT_EQ(std::string(h.variable_data[9].str), "");
    // This must come before the lookup of 5000 below, because that lookup would itself add a
    // record. References to extended records do not outlive a reset.
    EXPECT_TRUE(h.extended_variable_data.empty());
    EXPECT_EQ(h.getVariableData(5000).num, 0);  // a new record
    EXPECT_TRUE(h.array_variables.empty());
    EXPECT_TRUE(h.num_aliases.empty() && h.str_aliases.empty() && h.clickstr_chars.empty());
    h.variable_data[9].watch_no = -1;
}

TEST(Variables, ArraysDeclaredAndAddressed)
{
    LoadedScript s("?1[2][3] ?1[5]:?2 [ 1 + 1 ]");
    ScriptHandler& h = *s;
    h.setCurrent(h.script_buffer);
    h.declareDim();
    // The text "?1[2][3]" is eight characters long, so parsing stops at the blank right behind it.
    EXPECT_EQ(s.offset(h.next_pos), 8);
    ASSERT_EQ(h.array_variables.count(1), 1u);
    ScriptHandler::ArrayVariable& a = h.array_variables[1];
    // A declared number is the highest valid index, so each dimension holds one more: [2][3] gives
    // 3 x 4 = 12 elements.
    EXPECT_EQ(a.dims, (std::vector<int>{3, 4}));
    EXPECT_EQ(a.data.size(), 12u);
    // The last index varies fastest: 1 * 4 + 2 = 6.
    EXPECT_EQ(a.getoffs(std::vector<int>{1, 2}), &a.data[6]);
    *a.getoffs(std::vector<int>{1, 2}) = 5;

    // Declaring it again leaves the first declaration and its values.
    h.declareDim();
    EXPECT_EQ(a.dims, (std::vector<int>{3, 4}));
    EXPECT_EQ(a.data[6], 5);
    h.setCurrent(s.at(s.find("?2")));
    h.declareDim();
    // Blanks before the bracket and around the expression are accepted; 1 + 1 is evaluated to 2,
    // giving three elements.
    EXPECT_EQ(h.array_variables[2].dims, (std::vector<int>{3}));

    struct Case {
        std::vector<int> indices;
        const char* message;
    } cases[] = {
        {{3, 0}, "array index out of range"},
        {{0, 4}, "array index out of range"},
        {{-1, 0}, "array index out of range"},
        {{1}, "Indexed 1 deep into 2-dimensional array"},
        {{1, 1, 1}, "Indexed 3 deep into 2-dimensional array"},
    };
    // Each index is checked against its own dimension, not just the final offset: {0, 4} would
    // land on element 4 of 12, yet it is rejected.
    for (const Case& c : cases) {
        Outcome o = run([&] { a.getoffs(c.indices); });
        EXPECT_EQ(o.status, -1);
        EXPECT_NE(o.err.find(std::string("Script error (line 1): ") + c.message + "\n"), std::string::npos) << o.err;
    }
}

TEST(Variables, BadDeclarationsAreFatal)
{
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"?1[-2]", "dim: dimension 1 has a negative size (-1)"},
        {"?1[3][-5]", "dim: dimension 2 has a negative size (-4)"},
        {"?1[2147483647]", "dim: the array is too large (more than 16777216 elements)"},
        {"?1[100000][100000]", "dim: the array is too large (more than 16777216 elements)"},
        {"?1[65535][65535][65535][65535]", "dim: the array is too large (more than 16777216 elements)"},
        {"?1[2", "parseArray: no ']' is found."},
        {"?1[2]  [3]", nullptr},  // a blank ends the indices: one dimension
    };
    // Reported sizes are the declared number plus one, so -2 shows as -1. The large rows guard the
    // arithmetic: 2147483647 + 1 does not fit a 32-bit int, and 65536 to the fourth power is 2^64,
    // which would wrap to 0 in 64 bits and slip under the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LoadedScript s(c.script);
        s->setCurrent(s->script_buffer);
        Outcome o = run([&] { s->declareDim(); });
        if (!c.message) {
            EXPECT_FALSE(o.exited);
            EXPECT_EQ(s->array_variables[1].dims, (std::vector<int>{3}));
            continue;
        }
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.err, std::string("Script error (line 1): ") + c.message + "\n(String buffer: [])\n");
        // A failed declaration must leave no half-built entry behind.
        EXPECT_TRUE(s->array_variables.empty());
    }
    // All arrays together have the same bound.
    LoadedScript many("?1[4095][2047] ?2[4095][2047] ?3[0]");
    // Each of the first two arrays takes 4096 * 2048 = 8388608 elements, so together they reach
    // the bound of 16777216 exactly and are still accepted.
    many->setCurrent(many->script_buffer);
    many->declareDim();
    many->declareDim();
    Outcome o = run([&] { many->declareDim(); });  // one element more than the bound
    EXPECT_EQ(o.status, -1);
    EXPECT_NE(o.err.find("dim: the arrays would hold more than 16777216 elements"), std::string::npos) << o.err;
    EXPECT_EQ(many->array_variables.size(), 2u);

    // A size of zero is allowed; nothing can be addressed in it.
    LoadedScript s("?4[-1]");
    s->setCurrent(s->script_buffer);
    s->declareDim();
    EXPECT_TRUE(s->array_variables[4].data.empty());
    EXPECT_EQ(run([&] { s->array_variables[4].getoffs(std::vector<int>{0}); }).status, -1);
}

TEST(Variables, AliasWarningsAndInlineReferences)
{
    LoadedScript s("x");
    ScriptHandler& h = *s;
    struct Case {
        const char* name;
        bool warns;
    } cases[] = {{"to", true}, {"black", true}, {"remove", true}, {"To", false}, {"tox", false}, {"", false}};
    // A match needs the whole word in the same case, so "To" and "tox" pass silently.
    for (const Case& c : cases) {
        Outcome o = run([&] { h.checkalias(c.name); });
        EXPECT_EQ(o.err, c.warns ? std::string("Warning: alias `") + c.name + "' may conflict with some barewords\n" : "")
            << c.name;
    }
    EXPECT_EQ(dodgy.size(), 11u);

    h.setNumVariable(7, -12);
    h.getVariableData(3).str = "three";
    h.string_buffer = ">";
    const char* text = "%7$3 rest";
    const char* p = text;
    // Both calls append to string_buffer and advance the shared pointer p, so they must follow the
    // order of the text. The second one also skips the blank after "$3", leaving p at "rest".
    h.addIntVariable(&p);
    h.addStrVariable(&p);
    EXPECT_EQ(std::string(h.string_buffer), ">-12three");
    EXPECT_EQ(std::string(p), "rest");
}
