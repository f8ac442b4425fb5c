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
    std::string s = ";mode800,value500\n*define\nnumalias counter_with_a_long_name, 7\ngame\n";
    char line[512];
    for (int n = 0; s.size() < bytes; n++) {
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
        char templ[] = "/tmp/velmora-bench-XXXXXX";
        path = mkdtemp(templ) ? templ : "/tmp";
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

Loaded& script()
{
    static Loaded loaded(4 << 20);
    return loaded;
}

void BM_LabelLookupByName(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    std::vector<CBString> names;
    std::mt19937 rng(1);
    for (int i = 0; i < 4096; i++) {
        const std::string n = std::to_string(rng() % (h.label_info.size() - 1));
        names.push_back("*LABEL_" + CBString(n.c_str()));
    }
    size_t i = 0;
    for (auto _ : state) {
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

// Loading and labelling 20 MB, against reading the same bytes from the page
// cache and counting their line feeds, in the same run.
void BM_LoadAndLabel20MBVersusReadAndCount(benchmark::State& state)
{
    Folder folder(makeScript(20u << 20));
    const std::string file = folder.path + "/0.u";
    std::vector<char> bytes(std::filesystem::file_size(file));
    auto readAndCount = [&] {
        FILE* f = fopen(file.c_str(), "rb");
        const size_t got = fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return std::count(bytes.data(), bytes.data() + got, '\n');
    };
    benchmark::DoNotOptimize(readAndCount());  // into the page cache
    double read_s = 0, load_s = 0;
    long long lines = 0, labels = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        lines = readAndCount();
        auto t1 = std::chrono::steady_clock::now();
        {
            ScriptHandler h;
            DirPaths paths;
            paths.add(folder.path);
            file_encoding = nullptr;
            auto t2 = std::chrono::steady_clock::now();
            h.readScript(&paths, nullptr);
            auto t3 = std::chrono::steady_clock::now();
            labels = (long long)h.label_info.size();
            load_s += std::chrono::duration<double>(t3 - t2).count();
            file_encoding = h.utf8_encoding;
        }
        delete file_encoding;
        file_encoding = nullptr;
        read_s += std::chrono::duration<double>(t1 - t0).count();
    }
    const double n = double(state.iterations());
    state.counters["read_count_ms"] = read_s / n * 1e3;
    state.counters["load_label_ms"] = load_s / n * 1e3;
    state.counters["ratio"] = load_s / read_s;
    state.counters["MB"] = double(bytes.size()) / (1 << 20);
    state.counters["labels"] = double(labels);
    state.counters["lines"] = double(lines);
    printf("load+label / read+count = %.2f (%.1f ms / %.1f ms)\n", load_s / read_s, load_s / n * 1e3,
           read_s / n * 1e3);
}
BENCHMARK(BM_LoadAndLabel20MBVersusReadAndCount)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every token of the script, with text interpolation and inline variables;
// the statements after command words are passed over.
void BM_TokenizerSteadyState(benchmark::State& state)
{
    ScriptHandler& h = script().h;
    h.num_aliases["counter_with_a_long_name"] = 7;
    auto pass = [&] {
        long long tokens = 0;
        h.setCurrent(h.script_buffer);
        const char* end = h.script_buffer + h.script_length;
        while (h.next_pos < end) {
            h.readToken(false);
            tokens++;
            const char c = h.string_buffer[0];
            if (!h.isText() && ((c >= 'a' && c <= 'z') || c == '_')) h.skipToken();
        }
        return tokens;
    };
    pass();  // the buffers reach their size
    long long tokens = 0;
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
    state.counters["allocs_per_expression"] = double(allocations) / double(state.iterations() * 5);
}
BENCHMARK(BM_ParseIntSteadyState);

}  // namespace
