// Engine start-up and idle cost, with SDL's headless drivers.
//
// BM_SDLInitialisation: SDL, window, renderer, texture, first clear and the
// audio device, as the engine opens them.
// BM_StartToFirstFrame/<game>: engine object built, init run, first frame
// presented, in this process (the demo game, and a script that ends at once).
// BM_ProcessRunToEnd: the velmora program started on a script that ends at
// once, until it has exited.
// BM_IdleCpu/<script>: CPU time over wall time of the program across 10 s
// of a timed wait and of a click wait (counter "cpu_share").
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace fs = std::filesystem;

namespace {

struct Headless {
    Headless()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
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

pid_t startProgram(const std::string& dir)
{
    const std::string bin = buildDir() + "/velmora";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(250);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(250);
        execl(bin.c_str(), bin.c_str(), (char*)nullptr);
        _exit(251);
    }
    return pid;
}

// User plus system time of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream s(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && s >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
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
    for (auto _ : state) {
        VelmoraLabel* engine = new VelmoraLabel;
        engine->setArchivePath(dir.c_str());
        engine->setSavePath((dir + "/bench-save").c_str());
        fs::create_directories(dir + "/bench-save");
        if (engine->init(nullptr) != 0) state.SkipWithError("init failed");
        engine->rerender();
        state.PauseTiming();
        Mix_CloseAudio();
        SDL_Quit();
        state.ResumeTiming();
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
    fs::copy_file(src + "/demo/0.u", dir + "/0.u", fs::copy_options::overwrite_existing);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir + "/default.ttf",
                  fs::copy_options::overwrite_existing);
    startToFirstFrame(state, dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame_Demo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToFirstFrame_EndAtOnce(benchmark::State& state)
{
    const std::string dir = makeGame("*define\ngame\n*start\nend\n");
    startToFirstFrame(state, dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame_EndAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessRunToEnd(benchmark::State& state)
{
    const std::string dir = makeGame("*define\ngame\n*start\nend\n");
    for (auto _ : state) {
        int status = 0;
        waitpid(startProgram(dir), &status, 0);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ProcessRunToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

void idleCpu(benchmark::State& state, const char* script)
{
    const std::string dir = makeGame(script);
    for (auto _ : state) {
        const pid_t pid = startProgram(dir);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
        const double before = cpuSeconds(pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = cpuSeconds(pid) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.SetIterationTime(wall);
        state.counters["cpu_share"] = used / wall;
    }
    fs::remove_all(dir);
}

void BM_IdleCpu_TimedWait(benchmark::State& state) { idleCpu(state, "*define\ngame\n*start\nwait 60000\nend\n"); }
BENCHMARK(BM_IdleCpu_TimedWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleCpu_ClickWait(benchmark::State& state) { idleCpu(state, "*define\ngame\n*start\nclick\nend\n"); }
BENCHMARK(BM_IdleCpu_ClickWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
