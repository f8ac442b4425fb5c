// Pixel speed: a full-screen alpha blend of one layer and the twofold
// enlargement of a 640 x 480 picture, each beside memcpy of the same bytes
// in the same run; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AnimationInfo.h"

namespace {

SDL_Surface* patterned(int w, int h)
{
    SDL_Surface* s = AnimationInfo::allocSurface(w, h);
    for (int y = 0; y < h; y++) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(s->pixels) + y * s->pitch);
        // Alpha sweeps 0..255 so that every branch of the blend is taken.
        for (int x = 0; x < w; x++) row[x] = Uint32((x + y) & 0xff) << 24 | Uint32(x * 2654435761u >> 8 & 0xffffff);
    }
    return s;
}

const int screen_w = 1280, screen_h = 960;

void BM_BlendFullScreen(benchmark::State& state)
{
    AnimationInfo layer;
    layer.cell_count = 1;
    SDL_Surface* pic = patterned(screen_w, screen_h);
    layer.allocImage(screen_w, screen_h);
    layer.copySurface(pic, nullptr);
    SDL_Surface* dst = patterned(screen_w, screen_h);
    const SDL_Rect clip = {0, 0, screen_w, screen_h};
    const int opacity = int(state.range(0));
    for (auto _ : state) {
        layer.blendOnSurface(dst, 0, 0, clip, opacity);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * screen_w * screen_h * 4);
    SDL_FreeSurface(dst);
    SDL_FreeSurface(pic);
}
BENCHMARK(BM_BlendFullScreen)->Arg(256)->Arg(128);

void BM_Enlarge2x(benchmark::State& state)
{
    SDL_Surface* src = patterned(640, 480);
    SDL_Surface* dst = AnimationInfo::allocSurface(1280, 960);
    for (auto _ : state) {
        AnimationInfo::resizeSurface(src, dst, 1);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 960 * 4);
    SDL_FreeSurface(dst);
    SDL_FreeSurface(src);
}
BENCHMARK(BM_Enlarge2x);

// memcpy of the bytes each routine writes: one full screen.
void BM_MemcpyFullScreen(benchmark::State& state)
{
    const size_t n = size_t(screen_w) * screen_h * 4;
    std::vector<unsigned char> a(n, 1), b(n, 2);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_MemcpyFullScreen);

// Console output as usual, then each routine's time over memcpy's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = times_.find("BM_MemcpyFullScreen");
        if (base == times_.end() || base->second <= 0) return;
        printf("\nTime over memcpy of the same %d x %d x 4 bytes:\n", screen_w, screen_h);
        for (const auto& [name, t] : times_)
            if (name != base->first) printf("  %-28s %6.2f x memcpy\n", name.c_str(), t / base->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
