// Numeric and string variables, range limits and watch lines, integer
// arrays, and the barewords that aliases are checked against.
#include <cstdio>

#include "ScriptHandler.h"
#include "process_exit.h"

// Words that checkalias reports when a script uses them as alias names. A match only prints a
// warning.
const aliases_t dodgy = {"black", "white", "clear", "none", "fchk", "lchk", "on", "off", "remove", "step", "to"};

// The declared arrays hold at most this many elements together (64 MB), so
// that a script cannot make the engine fail to allocate.
static const long long max_array_elements = 1LL << 24;

// Must be called before the new value is stored, since num is printed as the old one. Without an
// owner the line is given as 0.
void ScriptHandler::VariableData::reportWatch(int value) const
{
    fprintf(stderr, "WATCH (line %d): %%%d: %d -> %d\n", owner ? owner->getLineByAddress(owner->current_pos, true) : 0,
            watch_no, num, value);
}

// Finds the variable or creates it on first use, even if it is only read. The index holds
// positions, which stay right when the storage grows.
ScriptHandler::VariableData& ScriptHandler::getExtendedVariableData(int no)
{
    auto it = extended_variable_index.find(no);
    if (it != extended_variable_index.end()) return extended_variable_data[it->second].data;
    extended_variable_data.push_back(ExtendedVariableData{no, VariableData()});
    VariableData& v = extended_variable_data.back().data;
    v.owner = this;
    extended_variable_index.emplace(no, extended_variable_data.size() - 1);
    return v;
}


// Does not return on either path, so the callers go on without checking. An array without an owner
// has no handler to report through and ends the process here.
[[noreturn]] static void arrayError(ScriptHandler* owner, const CBString& message)
{
    if (owner) owner->errorAndExit(message);
    fprintf(stderr, "Script error: %s\n", message.c_str());
    exitProcess(-1);
}

ScriptHandler::ArrayVariable::ArrayVariable(ScriptHandler* h, const std::vector<int>& maxima) : owner(h)
{
    long long total = 1;
    for (size_t i = 0; i < maxima.size(); i++) {
        // The script gives the highest index, so maxima 3 and 4 make 4*5 = 20 elements. The sum is
        // done in 64 bits because INT_MAX + 1 would overflow an int.
        const long long size = (long long)maxima[i] + 1;
        CBString message;
        if (size < 0) {
            message.format("dim: dimension %d has a negative size (%lld)", int(i) + 1, size);
            arrayError(owner, message);
        }
        // Cannot overflow: total is at most 2^24 before this step and size at most 2^31.
        total *= size;
        if (total > max_array_elements) {
            message.format("dim: the array is too large (more than %lld elements)", max_array_elements);
            arrayError(owner, message);
        }
        dims.push_back(int(size));
    }
    data.assign(size_t(total), 0);
}

int* ScriptHandler::ArrayVariable::getoffs(const std::vector<int>& indices)
{
    return getoffs(indices.data(), int(indices.size()));
}

// The last index varies fastest. With dims 4 and 5, indices 2 and 3 give 2*5+3 = 13.
int* ScriptHandler::ArrayVariable::getoffs(const int* indices, int count)
{
    if (count != int(dims.size())) {
        CBString message;
        message.format("Indexed %d deep into %d-dimensional array", count, int(dims.size()));
        arrayError(owner, message);
    }
    size_t offset = 0;
    for (int i = 0; i < count; i++) {
        // Each index is checked against its own dimension, as a wrong one could still give an
        // offset inside the data.
        if (indices[i] < 0 || indices[i] >= dims[size_t(i)]) arrayError(owner, "array index out of range");
        offset = offset * size_t(dims[size_t(i)]) + size_t(indices[i]);
    }
    return &data[offset];
}

void ScriptHandler::declareDim()
{
    current_pos = next_pos;
    const char* buf = next_pos;
    std::vector<int> maxima;
    const int no = parseArray(&buf, maxima);
    // Built before the check for a second declaration, so bad sizes are an error there too.
    ArrayVariable array(this, maxima);
    // A second declaration of the same number changes nothing.
    if (array_variables.count(no)) {
        next_pos = buf;
        return;
    }
    // The new array is not in the map yet, so its size is counted separately.
    long long total = (long long)array.data.size();
    for (const auto& a : array_variables) total += (long long)a.second.data.size();
    if (total > max_array_elements) {
        CBString message;
        message.format("dim: the arrays would hold more than %lld elements", max_array_elements);
        errorAndExit(message);
    }
    array_variables.emplace(no, std::move(array));
    next_pos = buf;
}

void ScriptHandler::checkalias(const CBString& name) const
{
    if (dodgy.count(name)) fprintf(stderr, "Warning: alias `%s' may conflict with some barewords\n", name.c_str());
}

void ScriptHandler::addIntVariable(const char** p)
{
    // parseInt handles the leading "%" or "?" itself, so it is not skipped here.
    appendNumber(string_buffer, parseInt(p));
}

void ScriptHandler::addStrVariable(const char** p)
{
    // parseInt does not know "$", so it is stepped over first, but never past the end of the text.
    if (**p) (*p)++;  // the "$"
    const int no = parseInt(p);
    string_buffer += getVariableData(no).str;
}
