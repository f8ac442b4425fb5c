// Labels, script positions and the conversions between positions, offsets
// and lines. Lookups are a hash by name and binary searches over the label
// table and the line-start index, both built once when the script is loaded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ScriptHandler.h"

// 32 bits of the name's hash, for the label table.
static uint64_t nameHash(const CBString& name)
{
    const size_t h = std::hash<std::string>()(name.str());
    return uint64_t(uint32_t(h ^ (uint64_t(h) >> 32)));
}

namespace {

// Bit i of each mask: byte i of the 64 bytes at p is a line feed, or a "*".
struct BlockMasks {
    uint64_t lf = 0, star = 0;
};

inline BlockMasks blockMasks(const char* p)
{
    BlockMasks m;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), star = _mm_set1_epi8('*');
    for (int i = 0; i < 4; i++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        m.lf |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * i);
        m.star |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star)))) << (16 * i);
    }
#else
    for (int i = 0; i < 64; i++) {
        m.lf |= uint64_t(p[i] == '\n') << i;
        m.star |= uint64_t(p[i] == '*') << i;
    }
#endif
    return m;
}

// The masks of the 64 bytes at offset at; past the end the bytes count as 0.
inline BlockMasks masksAt(const char* text, size_t length, size_t at)
{
    if (length - at >= 64) return blockMasks(text + at);
    char tail[64] = {};
    memcpy(tail, text + at, length - at);
    return blockMasks(tail);
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void LineTable::build(const char* s, int len)
{
    text = s;
    length = len;
    clear();
    every16.push_back(0);
    count = 1;
    for (int i = 0; i < len; i++)
        if (s[i] == '\n' && (count++ & 15) == 0) every16.push_back(uint32_t(i + 1));
}

int LineTable::operator[](size_t n) const
{
    const char* p = text + every16[n >> 4];
    const char* end = text + length;
    for (size_t k = n & 15; k > 0 && p < end; k--) {
        const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        p = lf ? lf + 1 : end;
    }
    return int(p - text);
}

int LineTable::lineOf(int offset) const
{
    const size_t k = size_t(std::upper_bound(every16.begin(), every16.end(), uint32_t(offset)) - every16.begin()) - 1;
    return int(k * 16 + size_t(std::count(text + every16[k], text + offset, '\n')));
}

const char* ScriptHandler::labelLine(const char* star, int line)
{
    const char* end = script_buffer + script_length;
    const char* p = star;
    for (;;) {
        setCurrent(p);
        readLabel();
        LabelInfo li;
        li.name = CBString(string_buffer.c_str() + 1, string_buffer.length() - 1);
        li.header_pos = p;
        li.first_line = line;
        li.line_count = 0;  // 1 while a statement follows on the label's line
        p = next_pos;
        if (*p == '\n') {
            const char* body = p + 1;
            while (isBlank(*body)) body++;
            li.body_pos = body;
            label_info.push_back(std::move(li));
            return p + 1;
        }
        li.body_pos = p;
        label_info.push_back(std::move(li));
        if (p >= end) return end;
        while (isBlank(*p)) p++;
        if (*p != '*') break;
    }
    label_info.back().line_count = 1;
    const char* lf = p < end ? static_cast<const char*>(memchr(p, '\n', size_t(end - p))) : nullptr;
    return lf ? lf + 1 : end;
}

int ScriptHandler::labelScript()
{
    label_info.clear();
    label_index.clear();
    line_starts.clear();
    line_starts.text = script_buffer;
    line_starts.length = script_length;
    const char* text = script_buffer;
    const size_t length = text ? size_t(script_length) : 0;

    // A counting pass sizes the tables, so that they never grow by copying.
    size_t line_feeds = 0, stars = 0;
    for (size_t at = 0; at < length; at += 64) {
        const BlockMasks m = masksAt(text, length, at);
        line_feeds += size_t(__builtin_popcountll(m.lf));
        stars += size_t(__builtin_popcountll(m.star));
    }
    line_starts.every16.reserve(line_feeds / 16 + 1);
    line_starts.every16.push_back(0);
    label_info.reserve(std::min(stars, line_feeds + 1));

    // Then one pass over blocks of 64 bytes: line feeds are counted, every
    // 16th line start kept, and a "*" that is the first non-blank byte of
    // its line starts a label, read with the rest of its line.
    size_t lines = 0;  // line feeds before the block
    auto countLineFeeds = [&](uint64_t lf, size_t at) {
        const size_t c = size_t(__builtin_popcountll(lf));
        if ((lines & 15) + c >= 16) {
            size_t n = lines;
            for (uint64_t m = lf; m; m &= m - 1) {
                if ((++n & 15) == 0) line_starts.every16.push_back(uint32_t(at + size_t(__builtin_ctzll(m)) + 1));
            }
        }
        lines += c;
    };
    for (size_t at = 0; at < length;) {
        const BlockMasks m = masksAt(text, length, at);
        size_t next = 0;
        for (uint64_t st = m.star; st; st &= st - 1) {
            const size_t bit = size_t(__builtin_ctzll(st));
            size_t first = at + bit;
            while (first > 0 && isBlank(text[first - 1])) first--;
            if (first > 0 && text[first - 1] != '\n') continue;
            const uint64_t before = bit ? m.lf & (~uint64_t(0) >> (64 - bit)) : 0;
            countLineFeeds(before, at);
            next = size_t(labelLine(text + at + bit, int(lines)) - text);
            // The label's line ends in the line feed just before next.
            if (next <= length && text[next - 1] == '\n') countLineFeeds(1, next - 1);
            break;
        }
        if (next == 0) {
            countLineFeeds(m.lf, at);
            next = at + 64;
        }
        at = next;
    }
    // A last line without a line feed still counts (the loader always adds one).
    const size_t line_total = lines + (length > 0 && text[length - 1] != '\n' ? 1 : 0);
    line_starts.count = lines + 1;

    // A label's lines: its own, those up to the next label, and its own once
    // more when a statement follows it there; a label followed on its line
    // by another has only its own.
    for (size_t i = 0; i < label_info.size(); i++) {
        LabelInfo& li = label_info[i];
        const int next_line = i + 1 < label_info.size() ? label_info[i + 1].first_line : int(line_total);
        li.line_count = next_line == li.first_line ? 1 : next_line - li.first_line + li.line_count;
    }

    // The name index, at most two thirds full. Each slot is fetched a few
    // labels ahead, so that filling the table does not wait on memory.
    size_t slots = 16;
    while (slots * 2 < label_info.size() * 3) slots *= 2;
    label_index.assign(slots, 0);
    const size_t ahead = 8;
    uint64_t hashes[ahead];
    for (size_t i = 0; i < label_info.size() + ahead; i++) {
        if (i >= ahead) {
            const size_t e = i - ahead;
            const uint64_t hash = hashes[e % ahead];
            size_t at = size_t(hash) & (slots - 1);
            for (; label_index[at]; at = (at + 1) & (slots - 1)) {
                const uint64_t slot = label_index[at];
                if ((slot >> 32) == hash && label_info[size_t(uint32_t(slot)) - 1].name == label_info[e].name) break;
            }
            label_index[at] = hash << 32 | uint64_t(e + 1);
        }
        if (i < label_info.size()) {
            hashes[i % ahead] = nameHash(label_info[i].name);
            __builtin_prefetch(&label_index[size_t(hashes[i % ahead]) & (slots - 1)], 1);
        }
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

int ScriptHandler::lineFeedsBefore(const char* pos) const { return line_starts.lineOf(int(pos - script_buffer)); }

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
