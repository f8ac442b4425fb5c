/*
 * Loads small scripts and checks the label table and the conversions between text positions, line
 * numbers and labels against slow reference walks written here. refLabel() and refLinesBetween()
 * answer for one position, while referenceLabels() rebuilds the whole table line by line.
 * Hand-written expectations cover the fixed script, and seeded random scripts cover odd layouts.
 * Lines are counted from zero in the table but from one in messages and absolute line lookups.
 * Several tests also check where the reader is left, since loading, skipping and saved positions
 * move current_pos and next_pos together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "script_fixture.h"

namespace {

// The range errors tested below quote the size of this text, 95 bytes and 12 lines. Both include
// the line feed that loading adds after "end", so an edit here changes those messages too.
const char* const script_text =
    "; header\n"               // line 0
    "*define\n"                // 1
    "game\n"                   // 2
    "*Start ,  \n"             // 3: only a comma and blanks after the name
    "\n"                       // 4
    "  mov %1, 2\n"            // 5
    "*inline goto *define\n"   // 6: a statement on the label's line
    "  *Dup\n"                 // 7
    "x *notlabel\n"            // 8
    "*dup\n"                   // 9: the same name again
    "end";                     // 10

// The containing label and the lines, counted by walking the script.
size_t refLabel(const ScriptHandler& h, const char* p)
{
    // A label takes over at its body, not at its header, so a position inside "*Start" still
    // belongs to "define". Positions ahead of the first label give index 0, which needs a table
    // with at least one entry.
    size_t i = 0;
    while (i + 1 < h.label_info.size() && p >= h.label_info[i + 1].body_pos) i++;
    return i;
}

int refLinesBetween(const char* from, const char* to)
{
    int n = 0;
    for (const char* q = from; q < to; q++) n += *q == '\n';
    return n;
}

}  // namespace

TEST(Labels, TableBuiltFromTheScript)
{
    LoadedScript s(script_text);
    struct Expect {
        const char* name;
        const char* header;  // text at header_pos
        const char* body;    // text at body_pos
        int first_line;
        // One for the header plus one for each line, or rest of a line, before the next label.
        // "*inline goto *define" therefore counts 2, although it fills a single line of the
        // script.
        int line_count;
    } want[] = {
        {"define", "*define", "game", 1, 2},
        {"start", "*Start", "\n  mov", 3, 3},
        {"inline", "*inline", "goto *define", 6, 2},
        {"dup", "*Dup", "x *notlabel", 7, 2},
        {"dup", "*dup", "end", 9, 2},
    };
    ASSERT_EQ(s->label_info.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        const ScriptHandler::LabelInfo& l = s->label_info[i];
        SCOPED_TRACE(want[i].header);
        EXPECT_EQ(std::string(l.name), want[i].name);
        EXPECT_EQ(std::string(l.header_pos, strlen(want[i].header)), want[i].header);
        EXPECT_EQ(std::string(l.body_pos, strlen(want[i].body)), want[i].body);
        EXPECT_EQ(l.first_line, want[i].first_line);
        EXPECT_EQ(l.line_count, want[i].line_count);
    }
    // Building the table must leave the reader at the first byte, not at the last label it found.
    EXPECT_EQ(s->current_pos, s->script_buffer);
    EXPECT_EQ(s->next_pos, s->script_buffer);
}

TEST(Labels, FindByNameIgnoresCaseAndStarAndTakesTheLaterDuplicate)
{
    LoadedScript s(script_text);
    for (const char* name : {"start", "*START", "*Start", "START"})
        EXPECT_EQ(s->findLabel(name), &s->label_info[1]) << name;
    EXPECT_EQ(s->findLabel("dup"), &s->label_info[4]);

    Outcome o = run([&] { s->findLabel("*Nope"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.err, "Script error (line 2): Label \"nope\" is not found.\n(String buffer: [])\n");
}

TEST(Labels, LookupsFillTheLabelLog)
{
    LoadedScript s(script_text);
    EXPECT_EQ(std::string(s->lookupLabel("*Start").name), "start");
    EXPECT_TRUE(s->label_log.find("start"));

    // The label being left is logged, the next one returned.
    ScriptHandler::LabelInfo next = s->lookupLabelNext("inline");
    EXPECT_EQ(next.header_pos, s->label_info[3].header_pos);
    EXPECT_TRUE(s->label_log.find("INLINE"));
    EXPECT_FALSE(s->label_log.find("dup"));

    // After the later duplicate comes nothing, and nothing is logged.
    ScriptHandler::LabelInfo end = s->lookupLabelNext("dup");
    // An entry with an empty name, null positions and zero counts is how the lookup says that no
    // label follows.
    EXPECT_TRUE(end.name.empty());
    EXPECT_EQ(end.header_pos, nullptr);
    EXPECT_EQ(end.body_pos, nullptr);
    EXPECT_EQ(end.first_line, 0);
    EXPECT_EQ(end.line_count, 0);
    EXPECT_FALSE(s->label_log.find("dup"));
    EXPECT_EQ(s->label_log.order.size(), 2u);
}

// Every position of the script against the rules, counted by walking.
TEST(Labels, PositionAndLineLookupsAgreeWithAWalk)
{
    LoadedScript s(script_text);
    ScriptHandler& h = *s;
    for (int o = 0; o <= h.script_length; o++) {
        const char* p = s.at(o);
        SCOPED_TRACE(o);
        const ScriptHandler::LabelInfo& l = h.label_info[refLabel(h, p)];
        // For the "*" of "*Dup" at offset 69 the label is still "inline", whose header is at 46.
        // One line feed lies between them, so the relative line is 1 and the absolute one is 1 + 6
        // + 1 = 8.
        const int rel = l.header_pos < p ? refLinesBetween(l.header_pos, p) : 0;
        ASSERT_EQ(h.getLabelByAddress(p).header_pos, l.header_pos);
        ASSERT_EQ(h.getLineByAddress(p, false), rel);
        ASSERT_EQ(h.getLineByAddress(p, true), rel + l.first_line + 1);
    }
    const int lines = refLinesBetween(h.script_buffer, h.script_buffer + h.script_length);
    // Lines ahead of the first label, negative ones included, give that label's header. The last
    // value, 11, is the empty line after the final line feed and gives the end of the script.
    for (int line = -2; line <= lines; line++) {
        SCOPED_TRACE(line);
        // By line, a label starts with its header line, unlike the search by position, where it
        // starts with its body.
        size_t i = 0;
        while (i + 1 < h.label_info.size() && h.label_info[i + 1].first_line <= line) i++;
        const ScriptHandler::LabelInfo& l = h.label_info[i];
        const char* want = l.header_pos;
        for (int k = l.first_line; k < line; k++) want = strchr(want, '\n') + 1;
        ASSERT_EQ(h.getAddressByLine(line), want);
        ASSERT_EQ(h.getLabelByLine(line).header_pos, l.header_pos);
    }

    // The inverse pair of the text: the start of the line holding p.
    const char* p = s.at(s.find("%1"));
    // Here "*Start" has first_line 3 and two line feeds lie between its header and "%1", so the
    // sum is 5, the zero-based line of the mov statement.
    const int line = h.getLabelByAddress(p).first_line + h.getLineByAddress(p, false);
    EXPECT_EQ(h.getAddressByLine(line), s.at(s.find("  mov")));
}

TEST(Labels, PositionsFromOutsideAreChecked)
{
    LoadedScript s(script_text);
    ScriptHandler& h = *s;
    EXPECT_EQ(h.getAddress(0), h.script_buffer);
    EXPECT_EQ(h.getAddress(h.script_length), h.script_buffer + h.script_length);
    EXPECT_EQ(h.getOffset(h.script_buffer + 7), 7);

    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { h.getAddress(-1); }, "script offset -1 is outside the script (95 bytes)"},
        {[&] { h.getAddress(h.script_length + 1); }, "script offset 96 is outside the script (95 bytes)"},
        {[&] { h.getAddressByLine(12); }, "line 13 is outside the script (12 lines)"},
        {[&] {
             // From the last line one skip reaches the end of the script, which is allowed; the
             // second finds no further line feed.
             h.setCurrent(s.at(s.find("end")));
             h.skipLine(2);
         },
         "skipping 2 lines goes past the end of the script"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.call);
        EXPECT_TRUE(o.exited) << c.message;
        EXPECT_EQ(o.status, -1);
        // The message is searched for within the output because the line number in front of it
        // depends on where the reader stands.
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // The last line feed leads to the end, which is still inside.
    EXPECT_EQ(h.getAddressByLine(11), h.script_buffer + h.script_length);
}

TEST(Labels, SkipLineAndSavedPositions)
{
    LoadedScript s(script_text);
    ScriptHandler& h = *s;
    const char* mid = s.at(s.find("ame"));
    h.current_pos = mid;
    // A null next_pos shows that skipLine(0) sets it from current_pos even though it moves
    // nowhere.
    h.next_pos = nullptr;
    h.skipLine(0);
    EXPECT_EQ(h.current_pos, mid);
    EXPECT_EQ(h.next_pos, mid);
    h.skipLine(2);  // from inside "game" to the line after "*Start"
    EXPECT_EQ(h.current_pos, s.at(s.find("\n  mov")));
    EXPECT_EQ(h.next_pos, h.current_pos);

    // A text of its own: positions there count as the saved script position.
    const char* text = "1, 2\nrest";
    h.setCurrent(s.at(s.find("  mov")));
    const char* before = h.current_pos;
    h.pushCurrent(text);
    EXPECT_EQ(h.current_pos, text);
    EXPECT_EQ(h.getLineByAddress(h.current_pos, true), 6);
    EXPECT_EQ(h.getLabelByAddress(text).header_pos, h.label_info[1].header_pos);
    // The text has a single line feed. Asking for too many lines is no error here, whereas the
    // same request inside the script ends the program.
    h.skipLine(5);  // stops at the end of that text
    EXPECT_EQ(std::string(h.current_pos), "");
    h.popCurrent();
    EXPECT_EQ(h.current_pos, before);
    EXPECT_EQ(h.next_pos, before);
}

TEST(Labels, EmptyScriptHasNoLabels)
{
    TempDir d;
    d.write("00.utf", "");
    DirPaths paths;
    testing::internal::CaptureStderr();
    paths.add(d.path());
    testing::internal::GetCapturedStderr();
    // This test manages the global encoding itself. The inner block destroys the handler before
    // the encoding is deleted, and the pointer is set back to null so that later code does not
    // find a dangling one.
    file_encoding = nullptr;
    {
        ScriptHandler h;
        ASSERT_EQ(h.readScript(&paths, nullptr), 0);
        EXPECT_TRUE(h.label_info.empty());
        EXPECT_TRUE(h.getLabelByAddress(h.script_buffer).name.empty());
        EXPECT_EQ(h.getLineByAddress(h.script_buffer, true), 1);
        Outcome o = run([&] { h.findLabel("define"); });
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.err, "Script error (line 1): Label \"define\" is not found.\n(String buffer: [])\n");
    }
    delete file_encoding;
    file_encoding = nullptr;
}

TEST(Labels, ErrorsBeforeTheFirstLabelCountFromTheStart)
{
    LoadedScript s("a\nb\n*x\nc");
    s->current_pos = s.at(2);
    // Before the first label the position counts in that label.
    EXPECT_EQ(s->getLineByAddress(s->current_pos, true), 3);
    Outcome o = run([&] { s->errorAndExit("boom"); });
    EXPECT_EQ(o.err, "Script error (line 3): boom\n(String buffer: [])\n");
}

// Line ends and byte-order marks that straddle the loader's 4096-byte reads
// come out as if the file were read byte by byte.
TEST(Labels, LargeScriptsLoadAcrossReadChunks)
{
    // Models the loader one byte at a time. A carriage return is held in cr until the next byte
    // shows whether it stands alone, and bom counts how many bytes of a byte-order mark have been
    // stored in a row.
    auto reference = [](const std::string& in) {
        std::string out;
        bool cr = false;
        int bom = 0;
        auto store = [&](char c) {
            out += c;
            const unsigned char b = (unsigned char)c;
            // A new 0xEF restarts the match at any stage, so "\xEF\xEF\xBB\xBF" loses its last
            // three bytes and keeps the first. Marks are dropped anywhere in the text, not just at
            // its start.
            if (b == 0xef) bom = 1;
            else if (b == 0xbb && bom == 1) bom = 2;
            else if (b == 0xbf && bom == 2) out.resize(out.size() - 3), bom = 0;
            else bom = 0;
        };
        for (char c : in) {
            if (c == '\r') {
                // In "\r\r" the first return is now known to stand alone and becomes a line feed;
                // the second is held in its place.
                if (cr) store('\n');
                cr = true;
                continue;
            }
            // Before a line feed the held return vanishes, so "\r\n" stores one line feed; before
            // another byte it becomes a line feed of its own.
            if (cr && c != '\n') store('\n');
            cr = false;
            store(c);
        }
        if (cr) store('\n');
        store('\n');
        return out;
    };
    const char* pieces[] = {"\r\n", "\r", "\r\r", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF", "\xEF\xEF\xBB\xBF", "\r\xEF\xBB\xBF"};
    for (const char* piece : pieces) {
        // Pieces are at most 4 bytes long, so these starts place them before, across and after
        // offset 4096.
        for (int at = 4090; at <= 4097; at++) {
            std::string text(size_t(at), 'a');
            for (int i = 100; i < at; i += 700) text[size_t(i)] = '\n';
            text += piece;
            // The first copy is followed by "b" and the second by a line feed, so a lone "\r" is
            // tried both as a line end of its own and as half of "\r\n".
            text += std::string(5000, 'b') + piece + "\n*end";
            LoadedScript s(text);
            ASSERT_EQ(std::string(s->script_buffer, size_t(s->script_length)), reference(text)) << at;
            ASSERT_EQ(s->label_info.size(), 1u);
        }
    }
}

namespace {

// Positions are byte offsets from script_buffer, and line_count includes the header as in the real
// table.
struct RefLabel {
    std::string name;
    int header, body, first_line, line_count;
};

// The label table by the rule, one line at a time, with the handler's own
// label reader.
std::vector<RefLabel> referenceLabels(ScriptHandler& h)
{
    std::vector<RefLabel> out;
    const char* buf = h.script_buffer;
    const char* end = buf + h.script_length;
    int line = 0;
    while (buf < end) {
        while (*buf == ' ' || *buf == '\t') buf++;
        if (*buf == '*') {
            // This moves the handler's own reader, so a caller must not rely on current_pos or
            // next_pos afterwards.
            h.setCurrent(buf);
            h.readLabel();
            RefLabel l{std::string(h.string_buffer.c_str() + 1), int(buf - h.script_buffer), 0, line, 1};
            buf = h.next_pos;
            // If just the line feed is left, the body starts on the next line after its blanks.
            // Otherwise it starts on the header's line, which is not counted as passed yet: in "*a
            // *b" both labels get the same first_line, and a statement there adds one to
            // line_count.
            if (*buf == '\n') {
                buf++;
                while (*buf == ' ' || *buf == '\t') buf++;
                line++;
            }
            l.body = int(buf - h.script_buffer);
            out.push_back(l);
        } else {
            // Lines ahead of the first label belong to no label, but they still advance line.
            if (!out.empty()) out.back().line_count++;
            const char* lf = static_cast<const char*>(memchr(buf, '\n', size_t(end - buf)));
            buf = lf ? lf + 1 : end;
            line++;
        }
    }
    return out;
}

}  // namespace

// Labels and line lookups of scripts around the scanner's 64-byte blocks and
// its every-16th line table, with line ends of all kinds, against the rule.
TEST(Labels, TableAndLinesMatchTheRuleOnEdgeCases)
{
    // Some pieces lack a line feed on purpose and merge with the next one: "*" before "*a\n" makes
    // "**a", and the "\r" after the mov statement may meet "\n" and form one line end.
    const char* const fragments[] = {
        "*a\n",      "*a *b\n",   "*a, *b x\n",  "  \t*Tab\n", "**\n",      "*x y\n",   "x *no\n",  "\n",
        "*e\r\n",    "mov %1,2\r", "a*b\n",      "*",         " *c,\n  d\n", "*_9 ,\n", "\t\n",     "*dup\n",
    };
    // The generator's sequence is fixed by the standard and is used through plain remainders, so a
    // failing script comes up again in the next run.
    std::mt19937 rng(7);
    // The 200 line feeds fill more than three 64-byte blocks in which each byte ends a line.
    std::vector<std::string> scripts = {"", "\n", "*only", "no label\n", "*a\n*b", std::string(200, '\n') + "*z"};
    for (int n = 0; n < 60; n++) {
        std::string s(size_t(rng() % 70), ' ');  // shifts everything across block edges
        const int pieces = int(rng() % 90);
        for (int i = 0; i < pieces; i++) s += fragments[rng() % std::size(fragments)];
        scripts.push_back(s);
    }
    for (const std::string& text : scripts) {
        SCOPED_TRACE(text);
        LoadedScript s(text);
        ScriptHandler& h = *s;
        const std::vector<RefLabel> want = referenceLabels(h);
        ASSERT_EQ(h.label_info.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            const ScriptHandler::LabelInfo& l = h.label_info[i];
            ASSERT_EQ(std::string(l.name.c_str()), want[i].name) << i;
            ASSERT_EQ(l.header_pos - h.script_buffer, want[i].header) << i;
            ASSERT_EQ(l.body_pos - h.script_buffer, want[i].body) << i;
            ASSERT_EQ(l.first_line, want[i].first_line) << i;
            ASSERT_EQ(l.line_count, want[i].line_count) << i;
        }
        const int lines = refLinesBetween(h.script_buffer, h.script_buffer + h.script_length);
        // The script ends in a line feed, and the empty line after it has a start too: "a\nb\n"
        // has two line feeds and three starts.
        ASSERT_EQ(h.line_starts.size(), size_t(lines) + 1);
        const char* start = h.script_buffer;
        for (int line = 0, o = 0; o <= h.script_length; o++) {
            if (o > 0 && h.script_buffer[o - 1] == '\n') line++, start = h.script_buffer + o;
            ASSERT_EQ(h.line_starts.lineOf(o), line) << o;
            ASSERT_EQ(h.script_buffer + h.line_starts[size_t(line)], start) << o;
        }
    }
}
