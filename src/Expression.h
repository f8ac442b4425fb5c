// One command argument after parsing: a number, array element, text, label
// or bareword, either a value or a variable that can be assigned.
#ifndef VELMORA_EXPRESSION_H
#define VELMORA_EXPRESSION_H

#include <vector>

#include "CBString.h"

class ScriptHandler;

class Expression {
public:
    enum type_t { expr_integer = 0, expr_array = 1, expr_string = 2, expr_label = 3, expr_bareword = 4 };
    // The largest 32-bit int, so that an offset left out of a mutate call stays distinct from 0
    // and from negative numbers.
    static const int no_offset = 2147483647;

    explicit Expression(ScriptHandler& h);
    Expression(ScriptHandler& h, type_t type, bool is_variable, int value);
    Expression(ScriptHandler& h, type_t type, bool is_variable, int value, const std::vector<int>& indices);
    Expression(ScriptHandler& h, type_t type, bool is_variable, const CBString& text);
    // Takes the owner along with the rest. An Expression that is assigned to keeps the handler it
    // was built with instead.
    Expression(const Expression&) = default;
    // Copies everything but the owner.
    Expression& operator=(const Expression& other);

    int as_int() const;
    CBString as_string() const;
    int var_no() const;
    int dim() const;
    bool is_bareword(const CBString& word) const;

    void require(type_t t) const;
    void require(type_t t, bool variable) const;
    void require_variable() const;
    int require_textual() const;
    void require_numeric() const;
    // Does not return, so a caller needs no return statement after it.
    [[noreturn]] void die(const char* message) const;
    CBString debug_string() const;

    void mutate(int value, int offset = no_offset, bool as_array = false);
    void mutate(const CBString& text);
    void append(const CBString& text);
    void append(unsigned short ch);

    static CBString typestr(int type, bool is_variable);

    // A plain pointer shared by copies; the implicit destructor does not delete it. The handler
    // must outlive the Expressions that still use it.
    ScriptHandler* owner;
    type_t type;
    bool is_variable;
    std::vector<int> index;
    CBString strval;
    int intval;
};

#endif
