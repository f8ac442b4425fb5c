// Labels, script positions and the conversions between positions, offsets
// and lines. Lookups are a hash by name and binary searches over the label
// table and the line-start index, both built once when the script is loaded.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ScriptHandler.h"

// 32 bits of the name's hash, for the label table.
static uint64_t nameHash(const CBString& name)
{
    const size_t h = std::hash<std::string>()(name.str());
    return uint64_t(uint32_t(h ^ (uint64_t(h) >> 32)));
}

int ScriptHandler::labelScript()
{
    label_info.clear();
    label_index.clear();
    line_starts.clear();
    line_starts.push_back(0);

    // One pass over the lines: the labels, and the start of every line.
    const char* buf = script_buffer;
    const char* end = script_buffer + script_length;
    if (buf) line_starts.reserve(size_t(script_length / 32) + 16);
    int line = 0;
    while (buf && buf < end) {
        while (*buf == ' ' || *buf == '\t') buf++;
        if (*buf == '*') {
            setCurrent(buf);
            readLabel();
            LabelInfo li;
            li.name = CBString(string_buffer.c_str() + 1, string_buffer.length() - 1);
            li.header_pos = buf;
            li.first_line = line;
            li.line_count = 1;
            buf = next_pos;
            if (*buf == '\n') {
                buf++;
                line_starts.push_back(int(buf - script_buffer));
                while (*buf == ' ' || *buf == '\t') buf++;
                line++;
            }
            li.body_pos = buf;
            label_info.push_back(std::move(li));
        } else {
            if (!label_info.empty()) label_info.back().line_count++;
            const char* lf = buf < end ? static_cast<const char*>(memchr(buf, '\n', size_t(end - buf))) : nullptr;
            buf = lf ? lf + 1 : end;
            if (lf) line_starts.push_back(int(buf - script_buffer));
            line++;
        }
    }

    size_t slots = 16;
    while (slots < label_info.size() * 2) slots *= 2;
    label_index.assign(slots, 0);
    for (size_t i = 0; i < label_info.size(); i++) {
        const uint64_t hash = nameHash(label_info[i].name);
        size_t at = size_t(hash) & (slots - 1);
        for (; label_index[at]; at = (at + 1) & (slots - 1)) {
            const uint64_t slot = label_index[at];
            if ((slot >> 32) == hash && label_info[size_t(uint32_t(slot)) - 1].name == label_info[i].name) break;
        }
        label_index[at] = hash << 32 | uint64_t(i + 1);
    }

    string_buffer.clear();
    token_flags = 0;
    last_variable.kind = var_none;
    current_pos = script_buffer;
    next_pos = script_buffer;
    return 0;
}

long ScriptHandler::findLabelEntry(const CBString& name) const
{
    if (label_index.empty()) return -1;
    const uint64_t hash = nameHash(name);
    const size_t mask = label_index.size() - 1;
    for (size_t at = size_t(hash) & mask; label_index[at]; at = (at + 1) & mask) {
        const uint64_t slot = label_index[at];
        const size_t entry = size_t(uint32_t(slot)) - 1;
        if ((slot >> 32) == hash && label_info[entry].name == name) return long(entry);
    }
    return -1;
}

ScriptHandler::LabelInfo* ScriptHandler::findLabel(CBString name)
{
    if (name[0] == '*') name.remove(0, 1);
    name.tolower();
    const long entry = findLabelEntry(name);
    if (entry < 0) errorAndExit("Label \"" + name + "\" is not found.");
    return &label_info[size_t(entry)];
}

ScriptHandler::LabelInfo ScriptHandler::lookupLabel(const CBString& name)
{
    LabelInfo* li = findLabel(name);
    label_log.add(name);
    return *li;
}

ScriptHandler::LabelInfo ScriptHandler::lookupLabelNext(const CBString& name)
{
    const size_t i = size_t(findLabel(name) - label_info.data());
    if (i + 1 >= label_info.size()) return LabelInfo();
    label_log.add(name);
    return label_info[i + 1];
}

const char* ScriptHandler::linePosition(const char* pos) const
{
    if (isInScript(pos)) return pos;
    if (isInScript(saved_pos[0])) return saved_pos[0];
    return nullptr;
}

int ScriptHandler::lineFeedsBefore(const char* pos) const
{
    const int offset = int(pos - script_buffer);
    return int(std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin()) - 1;
}

size_t ScriptHandler::labelIndexByAddress(const char* pos) const
{
    // The first label i that is the last one or whose successor's body
    // starts after pos; body positions grow in script order.
    auto it = std::upper_bound(label_info.begin() + 1, label_info.end(), pos,
                               [](const char* p, const LabelInfo& l) { return p < l.body_pos; });
    return size_t(it - label_info.begin()) - 1;
}

size_t ScriptHandler::labelIndexByLine(int line) const
{
    auto it = std::upper_bound(label_info.begin(), label_info.end(), line,
                               [](int l, const LabelInfo& li) { return l < li.first_line; });
    return it == label_info.begin() ? 0 : size_t(it - label_info.begin()) - 1;
}

ScriptHandler::LabelInfo ScriptHandler::getLabelByAddress(const char* pos)
{
    pos = linePosition(pos);
    if (label_info.empty() || !pos) return LabelInfo();
    return label_info[labelIndexByAddress(pos)];
}

int ScriptHandler::getLineByAddress(const char* pos, bool absolute)
{
    pos = linePosition(pos);
    if (!pos || line_starts.empty()) return absolute ? 1 : 0;
    if (label_info.empty()) return absolute ? lineFeedsBefore(pos) + 1 : lineFeedsBefore(pos);
    const LabelInfo& li = label_info[labelIndexByAddress(pos)];
    int count = 0;
    if (li.header_pos < pos) count = lineFeedsBefore(pos) - li.first_line;  // the "*" is on first_line
    return absolute ? count + li.first_line + 1 : count;
}

const char* ScriptHandler::getAddressByLine(int line)
{
    const char* header = script_buffer;
    int first_line = 0;
    if (!label_info.empty()) {
        const LabelInfo& li = label_info[labelIndexByLine(line)];
        header = li.header_pos;
        first_line = li.first_line;
    }
    if (line <= first_line) return header;
    if (line >= int(line_starts.size())) {
        CBString msg;
        msg.format("line %d is outside the script (%d lines)", line + 1, int(line_starts.size()));
        errorAndExit(msg);
    }
    return script_buffer + line_starts[size_t(line)];
}

ScriptHandler::LabelInfo ScriptHandler::getLabelByLine(int line)
{
    if (label_info.empty()) return LabelInfo();
    return label_info[labelIndexByLine(line)];
}

void ScriptHandler::pushCurrent(const char* pos)
{
    saved_pos[0] = current_pos;
    saved_pos[1] = next_pos;
    current_pos = next_pos = pos;
}

void ScriptHandler::popCurrent()
{
    current_pos = saved_pos[0];
    next_pos = saved_pos[1];
}

const char* ScriptHandler::getAddress(int offset)
{
    if (!script_buffer || offset < 0 || offset > script_length) {
        CBString msg;
        msg.format("script offset %d is outside the script (%d bytes)", offset, script_length);
        errorAndExit(msg);
    }
    return script_buffer + offset;
}

void ScriptHandler::skipLine(int n)
{
    if (n <= 0) {
        next_pos = current_pos;
        return;
    }
    const char* end = script_buffer + script_length;
    if (n == 1 && isInScript(current_pos) && current_pos < end) {
        // Every line feed starts a line: the next one is found without the line table.
        const char* lf = static_cast<const char*>(memchr(current_pos, '\n', size_t(end - current_pos)));
        if (lf) {
            current_pos = next_pos = lf + 1;
            return;
        }
    }
    if (isInScript(current_pos) && !line_starts.empty()) {
        const int64_t target = int64_t(lineFeedsBefore(current_pos)) + n;
        if (target >= int64_t(line_starts.size())) {
            CBString msg;
            msg.format("skipping %d lines goes past the end of the script", n);
            errorAndExit(msg);
        }
        current_pos = script_buffer + line_starts[size_t(target)];
    } else {
        // A text of its own ends at its NUL.
        const char* p = current_pos;
        for (int i = 0; i < n && p && *p; i++) {
            while (*p && *p != '\n') p++;
            if (*p == '\n') p++;
        }
        current_pos = p;
    }
    next_pos = current_pos;
}
