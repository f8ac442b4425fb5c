// MPEG-1 movie decoding: a 640x480 movie (ten seconds at 25 pictures a
// second with MPEG layer II sound) decoded as fast as it goes, pictures per
// second, beside the ffmpeg tool decoding the same file in the same run; and
// the same movie played at real time with the sound pulled as the mixer
// does, reporting the share of one core the process used.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mpeg_decoder.h"

namespace {

struct Fixture {
    std::string dir, path;
    std::string bytes;
    const int pictures = 250;
    Fixture()
    {
        char templ[] = "/tmp/velmora-bench-movie-XXXXXX";
        dir = mkdtemp(templ);
        const std::string script =
            std::filesystem::path(__FILE__).parent_path().string() + "/../tests/data/make_movies.sh";
        if (system(("sh '" + script + "' '" + dir + "' bench640").c_str()) != 0) return;
        path = dir + "/bench640.mpg";
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Counter {
    SDL_mutex* mutex = SDL_CreateMutex();
    long long pictures = 0;
    ~Counter() { SDL_DestroyMutex(mutex); }
    static void display(void* data, SMPEG_Frame* frame)
    {
        benchmark::DoNotOptimize(frame->image[0]);
        static_cast<Counter*>(data)->pictures++;
    }
};

// A decoder over the movie, sound resampled for a 44100 Hz stereo mixer.
SMPEG* openMovie(SDL_RWops*& src, Counter& counter, bool paced)
{
    Fixture& f = fixture();
    src = SDL_RWFromConstMem(f.bytes.data(), int(f.bytes.size()));
    SMPEG* mpeg = SMPEG_new_rwops(src, nullptr, 0, 0);
    SDL_AudioSpec mixer{};
    mixer.freq = 44100;
    mixer.format = AUDIO_S16SYS;
    mixer.channels = 2;
    SMPEG_actualSpec(mpeg, &mixer);
    SMPEG_enablevideo(mpeg, 1);
    SMPEG_setdisplay(mpeg, Counter::display, &counter, counter.mutex);
    SMPEG_setpacing(mpeg, paced ? 1 : 0);
    return mpeg;
}

void BM_MovieDecode(benchmark::State& state)
{
    if (fixture().bytes.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    long long pictures = 0;
    for (auto _ : state) {
        SDL_RWops* src = nullptr;
        Counter counter;
        SMPEG* mpeg = openMovie(src, counter, false);
        SMPEG_play(mpeg);
        while (SMPEG_status(mpeg) == SMPEG_PLAYING) std::this_thread::sleep_for(std::chrono::microseconds(200));
        SMPEG_delete(mpeg);
        SDL_RWclose(src);
        if (counter.pictures < fixture().pictures - 5) {
            state.SkipWithError("pictures went missing");
            break;
        }
        pictures += counter.pictures;
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool decodes pictures and sound too. Its start-up (loading every codec
// it has) takes longer than the decoding, so the time taken is the one the
// tool reports for its work.
void BM_FfmpegTool(benchmark::State& state)
{
    if (fixture().bytes.empty() || system("command -v ffmpeg >/dev/null") != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const std::string command = "ffmpeg -nostdin -benchmark -threads " + std::to_string(state.range(0)) + " -i '" +
                                fixture().path + "' -f null - 2>&1";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        double rtime = -1;
        char line[512];
        while (out && fgets(line, sizeof line, out))
            if (const char* at = strstr(line, "rtime=")) rtime = atof(at + 6);
        if (!out || pclose(out) != 0 || rtime <= 0) {
            state.SkipWithError(command.c_str());
            break;
        }
        state.SetIterationTime(rtime);
    }
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(fixture().pictures), benchmark::Counter::kIsIterationInvariantRate);
}
// One decoding thread, as ours; then as many as the tool likes.
BENCHMARK(BM_FfmpegTool)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

double processSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Three seconds at real time: the decoder's thread plus a stand-in for the
// mixer's, which takes a 4096-frame block every 93 ms.
void BM_MovieRealTime(benchmark::State& state)
{
    if (fixture().bytes.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const double seconds = 3;
    double cpu = 0, wall = 0;
    long long pictures = 0;
    for (auto _ : state) {
        SDL_RWops* src = nullptr;
        Counter counter;
        SMPEG* mpeg = openMovie(src, counter, true);
        std::vector<Uint8> block(4096 * 4);
        const double cpu0 = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        SMPEG_play(mpeg);
        for (int i = 0; i * 4096 < seconds * 44100; i++) {
            SMPEG_playAudio(mpeg, block.data(), int(block.size()));
            std::this_thread::sleep_until(start + std::chrono::microseconds((long long)((i + 1) * 4096 * 1e6 / 44100)));
        }
        SMPEG_stop(mpeg);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processSeconds() - cpu0;
        SMPEG_delete(mpeg);
        SDL_RWclose(src);
        SDL_LockMutex(counter.mutex);
        pictures += counter.pictures;
        SDL_UnlockMutex(counter.mutex);
        // 25 a second; a loaded machine may drop some, but not most.
        if (counter.pictures < 25 * seconds / 2) {
            state.SkipWithError("most pictures were dropped");
            break;
        }
    }
    state.counters["core_share"] = cpu / wall;
    state.counters["pictures_per_s"] = double(pictures) / wall;
}
BENCHMARK(BM_MovieRealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
