// Script loop speed: a for loop with add, mov and if run by the engine's own
// run loop (and by the parser alone), against the same loop in CPython
// measured in the same run, and allocations per command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BaseReader.h"
#include "ScriptParser.h"
#include "VelmoraLabel.h"
#include "encoding.h"

#include "alloc_counter.h"

namespace {

// Four commands per iteration (add, mov, if, next) and the mov that the if
// guards one time in 34: about 10 million commands.
const long iterations = getenv("BENCH_ITER") ? atol(getenv("BENCH_ITER")) : 2500000;

const char* const loop_body =
    "add %1, 3\n"
    "mov %2, %1\n"
    "if %2 > 100 mov %1, 0\n"
    "next\n";

std::string makeGame(const std::string& script)
{
    char templ[] = "/tmp/velmora-bench-XXXXXX";
    const std::string dir = mkdtemp(templ);
    std::ofstream(dir + "/0.u") << script;
    return dir;
}

template <class P> void load(P& p, const std::string& dir)
{
    std::freopen("/dev/null", "w", stderr);
    p.archive_paths.add(dir.c_str());
    p.script_h.save_path = dir + "/";
    p.open(nullptr);
}

struct Loaded {
    std::string dir;
    ScriptParser* p = nullptr;
    Loaded()
    {
        dir = makeGame("*define\nfor %0 = 1 to " + std::to_string(iterations) + "\n" + loop_body);
        p = new ScriptParser;
        load(*p, dir);
        p->reset();
    }
    ~Loaded() { std::filesystem::remove_all(dir); }
};

// The engine object without a window: its run loop stops at the wait.
struct LoadedEngine {
    std::string dir;
    VelmoraLabel* e = nullptr;
    LoadedEngine()
    {
        dir = makeGame("*define\ngame\n*start\nwait 0\n*loop\nfor %0 = 1 to " + std::to_string(iterations) + "\n" +
                       loop_body + "wait 0\n");
        e = new VelmoraLabel;
        load(*e, dir);
        e->defineresetCommand("definereset");
        e->readToken();
        e->executeLabel();  // the define section and the first wait
    }
    ~LoadedEngine() { std::filesystem::remove_all(dir); }
};

// The loop worked out in C++: the commands it runs (the guarded mov only
// when the if holds) and the values it leaves in %1 and %2.
struct LoopModel {
    long commands = 1;  // the for
    int v1 = 0, v2 = 0;
    LoopModel()
    {
        for (long i = 1; i <= iterations; i++) {
            v1 += 3;
            v2 = v1;
            commands += 4;  // add, mov, if, next
            if (v2 > 100) v1 = 0, commands++;
        }
    }
};

// Runs the loop through the engine's run loop; the commands it ran, or -1
// when the variables it left are not the loop's.
long runEngine(VelmoraLabel& e)
{
    ScriptHandler::VariableData* v = e.script_h.variable_data;
    v[0].num = v[1].num = v[2].num = 0;
    e.setCurrentLabel("loop");
    e.readToken();
    e.executeLabel();
    static const LoopModel model;
    if (v[0].num != iterations + 1 || v[1].num != model.v1 || v[2].num != model.v2) return -1;
    return model.commands;
}

// Runs the script to its end as the run loop does; returns commands run.
long runScript(ScriptParser& p)
{
    long commands = 0;
    ScriptHandler::VariableData* v = p.script_h.variable_data;
    v[0].num = v[1].num = v[2].num = 0;
    p.setCurrentLabel("define");
    for (;;) {
        p.readToken();
        if (p.script_h.string_buffer.empty() && *p.script_h.next_pos == '\0') break;
        const int r = p.parseLine();
        if (p.script_h.string_buffer[0] != '\n') commands++;
        if (r == cmd_skip_line) p.script_h.skipLine();
    }
    static const LoopModel model;
    if (v[0].num != iterations + 1 || v[1].num != model.v1 || v[2].num != model.v2) return -1;
    return commands;
}

double pythonSecondsPerIteration()
{
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "python3 -c 'import time\n"
             "t=time.perf_counter()\n"
             "a=0\n"
             "for i in range(1, %ld + 1):\n"
             "    a += 3\n"
             "    b = a\n"
             "    if b > 100: a = 0\n"
             "print(time.perf_counter()-t)' 2>/dev/null",
             iterations);
    FILE* f = popen(cmd, "r");
    if (!f) return 0;
    double seconds = 0;
    if (fscanf(f, "%lf", &seconds) != 1) seconds = 0;
    pclose(f);
    return seconds / double(iterations);
}

// The best of several interleaved runs of each, so that a busy machine
// slows both alike and a passing load spike counts for neither.
template <class Run> void measureLoop(benchmark::State& state, Run run)
{
    const int rounds = getenv("BENCH_ROUNDS") ? atoi(getenv("BENCH_ROUNDS")) : 7;
    long commands = 0;
    size_t allocs = 0;
    double ours = 0, python = 0;
    for (auto _ : state) {
        run();  // warm-up: the steady state reuses its buffers
        for (int i = 0; i < rounds; i++) {
            const long long before = allocation_count;
            const auto t0 = std::chrono::steady_clock::now();
            commands = run();
            if (commands <= 0) {
                state.SkipWithError("the loop did not run as written");
                return;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            allocs = size_t(allocation_count - before);
            if (i == 0 || seconds < ours) ours = seconds;
            const double p = getenv("BENCH_NO_PYTHON") ? 0 : pythonSecondsPerIteration() * double(iterations);
            if (i == 0 || p < python) python = p;
        }
    }
    ours /= double(iterations);
    python /= double(iterations);
    state.counters["commands"] = double(commands);
    state.counters["ns_per_iteration"] = ours * 1e9;
    state.counters["python_ns_per_iteration"] = python * 1e9;
    state.counters["python_over_ours"] = ours > 0 ? python / ours : 0;
    state.counters["allocations_per_command"] = commands ? double(allocs) / double(commands) : 0;
}

// The engine's run loop, as a game runs the script.
void BM_EngineScriptLoop(benchmark::State& state)
{
    static LoadedEngine loaded;
    measureLoop(state, [] { return runEngine(*loaded.e); });
}
BENCHMARK(BM_EngineScriptLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// The parser's dispatch alone.
void BM_ScriptLoop(benchmark::State& state)
{
    static Loaded loaded;
    measureLoop(state, [] { return runScript(*loaded.p); });
}
BENCHMARK(BM_ScriptLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DispatchLookup(benchmark::State& state)
{
    const CBString words[] = {"mov", "add", "if", "next", "gosub", "zsadir", "soundpressplgin", "nosuchword"};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(func_lut.find(words[i++ & 7]));
    }
}
BENCHMARK(BM_DispatchLookup);

}  // namespace
