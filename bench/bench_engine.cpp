// Engine start-up, shut-down, memory and idle cost, with SDL's headless
// drivers.
//
// BM_SDLInitialisation: SDL, window, renderer, texture, first clear and the
// audio device, as the engine opens them.
// BM_StartToFirstFrame/<game>: engine object built, init run, the script run
// to its first wait and that frame presented, in this process (the demo
// game, whose first wait comes after its opening movie, and a minimal game
// that waits for a click); each engine is taken down again outside the
// timing.
// BM_ProcessLibrariesOnly: the velmora program asked for its version: the
// loading of its shared libraries and its static set-up, nothing more.
// BM_ProcessRunToEnd: the velmora program on "*define / game / *start /
// end", from start to exit (status 0 checked), with its peak resident
// memory; /bin/true in the same run is the floor of starting any process.
// BM_ProcessFirstFrameToEnd: the same with one whole frame composed and
// presented before the end ("bg white,1").
// BM_IdleCpu/<script>: CPU time over wall time of the program across 10 s
// of a timed wait and of a click wait, in percent of one core (counter
// "cpu_percent"), against a process that holds only the audio device open in
// the same way, measured over the same seconds ("audio_only_cpu_percent");
// both must still be running at the end.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "BaseReader.h"
#include "VelmoraLabel.h"
#include "encoding.h"
#include "process_exit.h"
#include "sdl_memory.h"

namespace fs = std::filesystem;

namespace {

struct Headless {
    Headless()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        useSdlMemoryFunctions();  // as the program does
    }
} headless;

std::string buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// The source folder, from the build's cache.
std::string sourceDir()
{
    std::ifstream cache(buildDir() + "/CMakeCache.txt");
    std::string line;
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (std::getline(cache, line))
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return "";
}

std::string makeGame(const std::string& script)
{
    char templ[] = "/tmp/velmora-bench-XXXXXX";
    const std::string dir = mkdtemp(templ) ? templ : "/tmp";
    std::ofstream(dir + "/0.u") << script;
    return dir;
}

pid_t startProgram(const std::string& dir, const char* arg = nullptr, const char* bin_path = nullptr)
{
    const std::string bin = bin_path ? bin_path : buildDir() + "/velmora";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(250);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(250);
        execl(bin.c_str(), bin.c_str(), arg, (char*)nullptr);
        _exit(251);
    }
    return pid;
}

// Runs a program to its end: wall seconds, peak resident kB, exit status.
struct Finished {
    double seconds = 0;
    long peak_kb = 0;
    int status = -1;
};

Finished runToEnd(const std::string& dir, const char* arg = nullptr, const char* bin = nullptr)
{
    Finished f;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = startProgram(dir, arg, bin);
    int status = 0;
    struct rusage use {};
    if (pid > 0 && wait4(pid, &status, 0, &use) == pid) {
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        f.peak_kb = use.ru_maxrss;
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return f;
}

// Time on a CPU of every thread of a process, in seconds (the scheduler's
// nanoseconds, finer than the tick counts of /proc/<pid>/stat).
double cpuSeconds(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream f(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (f >> ns) total += double(ns) * 1e-9;
    }
    return total;
}

void BM_SDLInitialisation(benchmark::State& state)
{
    for (auto _ : state) {
        SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO);
        SDL_Window* w = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                         SDL_WINDOW_RESIZABLE);
        SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC);
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096);
        state.PauseTiming();
        Mix_CloseAudio();
        SDL_DestroyTexture(t);
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
        SDL_Quit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SDLInitialisation)->Unit(benchmark::kMillisecond)->Iterations(5);

void startToFirstFrame(benchmark::State& state, const std::string& dir)
{
    struct Trap {
        Trap() { setExitHook([](int status) { throw status; }); }
        ~Trap() { setExitHook(nullptr); }
    } trap;
    for (auto _ : state) {
        VelmoraLabel* engine = new VelmoraLabel;
        engine->setArchivePath(dir.c_str());
        engine->setSavePath((dir + "/bench-save").c_str());
        fs::create_directories(dir + "/bench-save");
        bool ok = false;
        try {
            ok = engine->init(nullptr) == 0;
            if (ok) {
                // The define section and the script up to its first wait.
                engine->executeLabel();
                engine->flush(engine->refreshMode());
                engine->rerender();
                ok = engine->wait_state_flags != 0;
            }
        } catch (int) {
            ok = false;
        }
        state.PauseTiming();
        if (!ok) state.SkipWithError("the game did not reach its first wait");
        for (SDL_Surface** s : {&engine->composite_surface, &engine->textless_screen_surface,
                                &engine->transition_from_surface, &engine->transition_to_surface,
                                &engine->transition_work_surface, &engine->upload_surface,
                                &engine->one_pixel_surface}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        if (engine->screen_texture) SDL_DestroyTexture(engine->screen_texture);
        if (engine->renderer) SDL_DestroyRenderer(engine->renderer);
        if (engine->app_window) SDL_DestroyWindow(engine->app_window);
        engine->screen_texture = nullptr;
        engine->renderer = nullptr;
        engine->app_window = nullptr;
        delete ScriptHandler::cBR;
        ScriptHandler::cBR = nullptr;
        Encoding* encoding = file_encoding;
        delete engine;
        file_encoding = nullptr;
        delete encoding;
        Mix_CloseAudio();
        SDL_Quit();
        state.ResumeTiming();
        if (!ok) break;
    }
}

void BM_StartToFirstFrame_Demo(benchmark::State& state)
{
    const std::string src = sourceDir();
    if (src.empty()) {
        state.SkipWithError("no source folder");
        return;
    }
    const std::string dir = makeGame("");
    fs::copy(src + "/demo", dir, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir + "/default.ttf",
                  fs::copy_options::overwrite_existing);
    startToFirstFrame(state, dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame_Demo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToFirstFrame_Minimal(benchmark::State& state)
{
    const std::string dir = makeGame("*define\ngame\n*start\nclick\nend\n");
    startToFirstFrame(state, dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame_Minimal)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessLibrariesOnly(benchmark::State& state)
{
    const std::string dir = makeGame("");
    double best = 0;
    for (auto _ : state) {
        const Finished f = runToEnd(dir, "--version");
        if (f.status != 0) {
            state.SkipWithError("velmora --version failed");
            break;
        }
        if (best == 0 || f.seconds < best) best = f.seconds;
    }
    state.counters["best_ms"] = best * 1e3;
    fs::remove_all(dir);
}
BENCHMARK(BM_ProcessLibrariesOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

void processRunToEnd(benchmark::State& state, const char* script)
{
    const std::string dir = makeGame(script);
    double best = 0, floor = 0;
    long peak = 0;
    for (auto _ : state) {
        const Finished f = runToEnd(dir);
        state.PauseTiming();
        const Finished t = runToEnd(dir, nullptr, "/bin/true");
        state.ResumeTiming();
        if (f.status != 0 || t.status != 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
        if (best == 0 || f.seconds < best) best = f.seconds;
        if (floor == 0 || t.seconds < floor) floor = t.seconds;
        peak = std::max(peak, f.peak_kb);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["true_ms"] = floor * 1e3;
    state.counters["peak_rss_MB"] = double(peak) / 1024;
    fs::remove_all(dir);
}

void BM_ProcessRunToEnd(benchmark::State& state) { processRunToEnd(state, "*define\ngame\n*start\nend\n"); }
BENCHMARK(BM_ProcessRunToEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProcessFirstFrameToEnd(benchmark::State& state)
{
    processRunToEnd(state, "*define\ngame\n*start\nbg white,1\nend\n");
}
BENCHMARK(BM_ProcessFirstFrameToEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

// A process that only holds the audio device open as the engine does, so
// that SDL's audio thread runs: the floor of any idle program with sound.
pid_t startAudioOnly()
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096) != 0)
            _exit(252);
        Mix_AllocateChannels(55);
        for (;;) pause();
    }
    return pid;
}

void idleCpu(benchmark::State& state, const char* script)
{
    const std::string dir = makeGame(script);
    for (auto _ : state) {
        const pid_t pid = startProgram(dir);
        const pid_t floor_pid = startAudioOnly();
        std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
        const double before = cpuSeconds(pid), floor_before = cpuSeconds(floor_pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = cpuSeconds(pid) - before, floor_used = cpuSeconds(floor_pid) - floor_before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bool alive = true;
        for (pid_t p : {pid, floor_pid}) {
            kill(p, SIGKILL);
            int status = 0;
            waitpid(p, &status, 0);
            alive = alive && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        if (!alive) {
            state.SkipWithError("a program ended before it was stopped");
            break;
        }
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100 * used / wall;
        state.counters["audio_only_cpu_percent"] = 100 * floor_used / wall;
    }
    fs::remove_all(dir);
}

void BM_IdleCpu_TimedWait(benchmark::State& state) { idleCpu(state, "*define\ngame\n*start\nwait 60000\nend\n"); }
BENCHMARK(BM_IdleCpu_TimedWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleCpu_ClickWait(benchmark::State& state) { idleCpu(state, "*define\ngame\n*start\nclick\nend\n"); }
BENCHMARK(BM_IdleCpu_ClickWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
