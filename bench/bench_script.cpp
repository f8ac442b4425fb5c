// Speed of the script handler: label and line lookups, loading and labelling
// a large script against reading and counting its line feeds, and the
// tokenizer and integer operands in their steady state (with a count of
// heap allocations, which must stay at zero there).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ScriptHandler.h"
#include "encoding.h"

#include "alloc_counter.h"

namespace {

// A script of about `bytes` bytes: many labels, long text lines, commands.
std::string makeScript(size_t bytes)
{
    // The header holds one label, *define, ahead of the numbered ones, and BM_LabelLookupByName
    // relies on that when it picks numbers from the label count.
    std::string s = ";mode800,value500\n*define\nnumalias counter_with_a_long_name, 7\ngame\n";
    char line[512];
    // Blocks are added whole, so the result runs past the requested size by less than one block.
    // The goto target n / 2 is never ahead of its own block (block 9 jumps to label_4), so every
    // target exists wherever the loop stops.
    for (int n = 0; s.size() < bytes; n++) {
        // This is a format string, so each %% comes out as a single percent sign in the script.
        snprintf(line, sizeof line,
                 "*label_%d\n"
                 "mov %%1, %%1 + %d * 2 : add %%2, 3\n"
                 "if %%1 > 5 goto *label_%d\n"
                 "^This is story text number %d with a value of {%%1} and many more words to make a long "
                 "line, as scripts have them.@^\n"
                 "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86%%2\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D"
                 "\xE3\x81\x8F\\\n"
                 "; a comment between statements\n"
                 "\n",
                 n, n % 97, n / 2, n);
        s += line;
    }
    return s;
}

struct Folder {
    std::string path;
    explicit Folder(const std::string& script)
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/velmora-bench-XXXXXX";
        path = mkdtemp(templ) ? templ : "/tmp";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before a handler opens it.
        std::ofstream(path + "/0.u", std::ios::binary).write(script.data(), std::streamsize(script.size()));
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A handler with a loaded script, kept for the whole program.
struct Loaded {
    // Member order matters: the script file is written before the handler reads it, and
    // destruction in reverse order lets the handler go before the paths and the folder.
    Folder folder;
    DirPaths paths;
    ScriptHandler h;
    explicit Loaded(size_t bytes) : folder(makeScript(bytes))
    {
        paths.add(folder.path);
        file_encoding = nullptr;
        h.readScript(&paths, nullptr);
    }
};

// Built on the first call and then shared, so the load falls outside the timed loops, provided
// callers fetch it before looping. Aliases, arrays and the read position set by one benchmark stay
// in place for the next.
Loaded& script()
{
    static Loaded loaded(4 << 20);
    return loaded;
}

void BM_LabelLookupByName(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    // The names are built beforehand so that the loop times only the lookup. They are in upper
    // case, while makeScript writes its labels in lower case.
    std::vector<CBString> names;
    std::mt19937 rng(1);
    for (int i = 0; i < 4096; i++) {
        // Subtracting one leaves out *define: with *define and label_0 to label_2 the size is 4,
        // and the remainder by 3 gives 0 to 2.
        const std::string n = std::to_string(rng() % (h.label_info.size() - 1));
        names.push_back("*LABEL_" + CBString(n.c_str()));
    }
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and works because 4096 is a power of two; it
        // must change together with the number of names.
        benchmark::DoNotOptimize(h.findLabel(names[i++ & 4095]));
    }
    state.counters["labels"] = double(h.label_info.size());
}
BENCHMARK(BM_LabelLookupByName);

void BM_PositionToLabelAndLine(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    std::vector<const char*> positions;
    std::mt19937 rng(2);
    // The fixed seed gives the same positions on every run over the same script, so results can be
    // compared.
    for (int i = 0; i < 4096; i++) positions.push_back(h.script_buffer + rng() % unsigned(h.script_length));
    size_t i = 0;
    for (auto _ : state) {
        const char* p = positions[i++ & 4095];
        benchmark::DoNotOptimize(h.getLabelByAddress(p).first_line);
        benchmark::DoNotOptimize(h.getLineByAddress(p, false));
    }
    state.counters["lines"] = double(h.line_starts.size());
}
BENCHMARK(BM_PositionToLabelAndLine);

void BM_LineToAddress(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    std::vector<int> lines;
    std::mt19937 rng(3);
    for (int i = 0; i < 4096; i++) lines.push_back(int(rng() % h.line_starts.size()));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.getAddressByLine(lines[i++ & 4095]));
    }
}
BENCHMARK(BM_LineToAddress);

// A script of about `bytes` bytes of short lines, as large games have them:
// a label about every 17 lines, about 8 bytes a line.
std::string makeShortLineScript(size_t bytes)
{
    // These lines are appended as they stand, not used as a format, so a single percent sign is
    // right here.
    static const char* const lines[] = {"mov %1,2", "inc %2", "^Hi.@", "add %3,%1", "wait 9", "", ";note",
                                        "dwave 1,\"a\"", "  if %1>3 goto *l0", "^Yes!\\", "gosub *l1", "return",
                                        "lsp 5,\"b\",0,0", "print 1", "csp 5", "click"};
    std::string s = "*define\ngame\n*start\n";
    s.reserve(bytes + 64);
    char label[32];
    for (int n = 0; s.size() < bytes; n++) {
        snprintf(label, sizeof label, "*l%d\n", n);
        s += label;
        for (int i = 0; i < 16; i++) {
            // The starting line shifts by one with each label, yet all 16 appear under each: label
            // 1 begins with "inc %2" and ends with "mov %1,2".
            s += lines[(n + i) % 16];
            s += '\n';
        }
    }
    return s;
}

// Wall time of `wc -l file`, and the count it printed.
double timeWordCount(const std::string& file, long long* lines)
{
    // Reading from standard input makes wc print the bare number without a file name, which is
    // what fscanf expects.
    const std::string cmd = "wc -l < '" + file + "'";
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return 0;
    if (fscanf(f, "%lld", lines) != 1) *lines = -1;
    // pclose waits for the command to end, so it must come before the second clock reading. The
    // time therefore includes starting the shell and wc.
    const int status = pclose(f);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return status == 0 ? s : 0;
}

// Loading and labelling a 20 MB script of short lines, against `wc -l` on
// the same cached file, interleaved in the same run; the best run of each.
// Each load is checked: the lines and labels it found.
void BM_LoadAndLabel20MBVersusWc(benchmark::State& state)
{
    const std::string text = makeShortLineScript(20u << 20);
    Folder folder(text);
    const std::string file = folder.path + "/0.u";
    const long long want_lines = std::count(text.begin(), text.end(), '\n');
    long long want_labels = 0;
    // Only a star at the start of a line counts, so the one in "gosub *l1" is passed over.
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '*' && (i == 0 || text[i - 1] == '\n')) want_labels++;
    long long wc_lines = 0;
    timeWordCount(file, &wc_lines);  // into the page cache
    double wc_s = 0, load_s = 0;
    long long labels = 0, lines = 0;
    for (auto _ : state) {
        const double w = timeWordCount(file, &wc_lines);
        if (w <= 0 || wc_lines != want_lines) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("wc -l failed or miscounted");
            return;
        }
        ScriptHandler h;
        DirPaths paths;
        paths.add(folder.path);
        file_encoding = nullptr;
        // The clock covers readScript alone; setting up the handler and paths stays outside.
        const auto t0 = std::chrono::steady_clock::now();
        const int r = h.readScript(&paths, nullptr);
        const double l = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        labels = (long long)h.label_info.size();
        // The buffer holds one added line feed after the file.
        lines = (long long)h.line_starts.size() - 2;
        const ScriptHandler::LabelInfo& last = h.label_info.back();
        // Two of the labels are *define and *start and numbering begins at l0, so with 100 labels
        // the last is l97. Its body must also begin on the line after it, which ties the label
        // table to the line table.
        if (r != 0 || labels != want_labels || lines != want_lines ||
            last.name != CBString(("l" + std::to_string(want_labels - 3)).c_str()) ||
            h.getAddressByLine(last.first_line + 1) != last.body_pos) {
            state.SkipWithError("the script did not load as written");
            return;
        }
        // Zero means nothing has been measured yet. These minima are the figures to read, since
        // the time the library reports covers wc, load and checks together.
        if (wc_s == 0 || w < wc_s) wc_s = w;
        if (load_s == 0 || l < load_s) load_s = l;
        // The encoding is freed through the global, then both pointers to it are cleared so that
        // neither keeps a freed address.
        file_encoding = h.utf8_encoding;
        benchmark::ClobberMemory();
        delete file_encoding;
        file_encoding = nullptr;
        h.utf8_encoding = nullptr;
    }
    state.counters["wc_ms"] = wc_s * 1e3;
    state.counters["load_label_ms"] = load_s * 1e3;
    state.counters["load_over_wc"] = load_s / wc_s;
    state.counters["MB"] = double(text.size()) / (1 << 20);
    state.counters["labels"] = double(labels);
    state.counters["lines"] = double(lines);
}
// The fixed count gives each minimum 15 samples, whatever the time per iteration.
BENCHMARK(BM_LoadAndLabel20MBVersusWc)->Unit(benchmark::kMillisecond)->Iterations(15);

// Every token of the script, with text interpolation and inline variables;
// the statements after command words are passed over.
void BM_TokenizerSteadyState(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    // The script is loaded but not executed, so its numalias line has no effect and the alias is
    // set by hand.
    h.num_aliases["counter_with_a_long_name"] = 7;
    auto pass = [&] {
        long long tokens = 0;
        h.setCurrent(h.script_buffer);
        const char* end = h.script_buffer + h.script_length;
        while (h.next_pos < end) {
            h.readToken(false);
            tokens++;
            const char c = h.string_buffer[0];
            // The isText test keeps displayed text that begins with a letter from being taken for
            // a command word.
            if (!h.isText() && ((c >= 'a' && c <= 'z') || c == '_')) h.skipToken();
        }
        return tokens;
    };
    pass();  // the buffers reach their size
    long long tokens = 0;
    // Read after the warm-up pass, so that buffer growth is not charged to the steady state.
    const long long before = allocation_count.load();
    for (auto _ : state) tokens += pass();
    const long long allocations = allocation_count.load() - before;
    state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
    state.counters["allocs_per_token"] = double(allocations) / double(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * h.script_length);
}
BENCHMARK(BM_TokenizerSteadyState)->Unit(benchmark::kMillisecond);

void BM_ParseIntSteadyState(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    h.num_aliases["counter_with_a_long_name"] = 7;
    const char* dim = "?3[10][10]";
    h.pushCurrent(dim);
    // The library may call this function several times on the same shared handler, so the array is
    // declared only the first time. pushCurrent and popCurrent lend the handler the literal to
    // read and then restore its place.
    if (!h.array_variables.count(3)) h.declareDim();
    h.popCurrent();
    const char* expressions[] = {
        "%1 + 2 * (3 - %2) mod 7",
        "?3[%1 mod 10][counter_with_a_long_name] * -4",
        "counter_with_a_long_name*counter_with_a_long_name/3",
        "0x7fffffff + %%1 - ((((1))))",
        "%5000 + ?3[?3[1][2]][9]",
    };
    auto pass = [&] {
        int sum = 0;
        for (const char* e : expressions) {
            const char* p = e;
            sum += h.parseIntExpression(&p);
        }
        return sum;
    };
    pass();
    const long long before = allocation_count.load();
    for (auto _ : state) benchmark::DoNotOptimize(pass());
    const long long allocations = allocation_count.load() - before;
    // The 5 is the number of entries in expressions and must follow it.
    state.counters["allocs_per_expression"] = double(allocations) / double(state.iterations() * 5);
}
BENCHMARK(BM_ParseIntSteadyState);

}  // namespace
