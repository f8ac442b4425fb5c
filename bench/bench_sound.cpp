// Ogg Vorbis and MP3 decoding in seconds of audio per second: whole into a
// WAVE image, and block by block as the music hook does (at the stream's own
// format and resampled to 48000 Hz), beside oggdec and mpg123 decoding the
// same files in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mpeg_decoder.h"
#include "sound_decode.h"

namespace {

// 4096 frames x 2 channels x 2 bytes a sample = 16384.
const int block_bytes = 16384; // one 4096-frame stereo mixer buffer

// Owns the scratch folder and holds both encoded files in memory, so the in-process benchmarks
// read nothing from disk while timed. The paths are kept as well, because the command-line tools
// open the files themselves.
struct Fixture {
    std::string dir;
    std::string ogg_path, mp3_path;
    std::vector<unsigned char> ogg, mp3;
    // Stays 1 when the small test files are used; the reported rates scale directly with it.
    double seconds = 1; // of each file
    bool have_tools = false;

    Fixture()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char templ[] = "/tmp/velmora-bench-sound-XXXXXX";
        dir = std::string(mkdtemp(templ)) + "/";
        // Thirty seconds of a sweep on one side and noise on the other, so the
        // coders have real work; the small test fixtures when sox is missing.
        const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + dir + "in.wav' synth 30 sine 200-2000 pinknoise vol 0.4 2>/dev/null"
                                 " && oggenc -Q -q 3 -o '" + dir + "in.ogg' '" + dir + "in.wav'"
                                 " && lame --quiet -b 128 '" + dir + "in.wav' '" + dir + "in.mp3'";
        // The && chain gives zero only if sox, oggenc and lame all succeed, so one missing encoder
        // switches both formats to the test files.
        if (system(make.c_str()) == 0) {
            ogg_path = dir + "in.ogg";
            mp3_path = dir + "in.mp3";
            seconds = 30;
        } else {
            const std::string data = std::filesystem::path(__FILE__).parent_path().string() + "/../tests/data/";
            ogg_path = data + "tone_stereo_44100.ogg";
            mp3_path = data + "tone_stereo_44100.mp3";
        }
        ogg = readAll(ogg_path);
        mp3 = readAll(mp3_path);
        have_tools = system("command -v oggdec >/dev/null && command -v mpg123 >/dev/null") == 0;
    }
    ~Fixture()
    {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<unsigned char> readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

Fixture& fixture()
{
    // Built on the first call and destroyed at normal exit, so the encoding runs once per process,
    // however many benchmarks ask for it.
    static Fixture f;
    return f;
}

void audioRate(benchmark::State& state)
{
    // The library multiplies the value by the iteration count and divides by the elapsed time: 10
    // iterations of 30 s of audio in 2 s give 150.
    state.counters["audio_s_per_s"] = benchmark::Counter(fixture().seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OggWholeImage(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        int channels, rate;
        // Opening is inside the timed loop, so reading the stream's headers is part of the cost.
        OVInfo* info = openOggVorbis(f.ogg.data(), long(f.ogg.size()), channels, rate, AUDIO_S16LSB, 2, 44100);
        size_t length = 0;
        unsigned char* image = info ? decodeOggWaveImage(info, length) : nullptr;
        benchmark::DoNotOptimize(image);
        free(image);
        closeOggVorbis(info);
    }
    audioRate(state);
}
BENCHMARK(BM_OggWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OggHook(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<unsigned char> out(block_bytes);
    for (auto _ : state) {
        int channels, rate;
        MusicStruct music;
        music.volume = 80;
        // The benchmark argument is the output rate: 44100 matches the sox-made file, 48000 adds
        // resampling.
        music.ogg_info = openOggVorbis(f.ogg.data(), long(f.ogg.size()), channels, rate, AUDIO_S16LSB, 2, int(state.range(0)));
        while (decodeOggVorbis(&music, out.data(), block_bytes, true) > 0) benchmark::ClobberMemory();
        closeOggVorbis(music.ogg_info);
    }
    audioRate(state);
}
BENCHMARK(BM_OggHook)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3Hook(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<Uint8> out(block_bytes);
    for (auto _ : state) {
        SMPEG* mpeg = SMPEG_new_rwops(SDL_RWFromConstMem(f.mp3.data(), int(f.mp3.size())), nullptr, 1, 0);
        SDL_AudioSpec audio_spec{};
        // Fetches the stream's own format first, so that only the frequency is replaced before the
        // spec is handed back as the output format.
        SMPEG_wantedSpec(mpeg, &audio_spec);
        audio_spec.freq = int(state.range(0));
        SMPEG_actualSpec(mpeg, &audio_spec);
        SMPEG_setvolume(mpeg, 80);
        SMPEG_play(mpeg);
        while (SMPEG_playAudio(mpeg, out.data(), block_bytes) > 0) benchmark::ClobberMemory();
        SMPEG_delete(mpeg);
    }
    audioRate(state);
}
BENCHMARK(BM_Mp3Hook)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The libraries' own command-line decoders, process start included.
void runTool(benchmark::State& state, const std::string& command)
{
    // Must return before the loop: a benchmark marked as skipped may not start iterating.
    if (!fixture().have_tools) {
        state.SkipWithError("oggdec or mpg123 is not installed");
        return;
    }
    for (auto _ : state)
        if (system(command.c_str()) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(command.c_str());
            break;
        }
    audioRate(state);
}

void BM_OggdecTool(benchmark::State& state) { runTool(state, "oggdec -Q -o /dev/null '" + fixture().ogg_path + "'"); }
// Decoding happens in a child process, whose CPU time is not charged to this one; only wall time
// makes the rate comparable with the in-process decoders.
BENCHMARK(BM_OggdecTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// With -s the samples go to standard output, so the shell discards them there.
void BM_Mpg123Tool(benchmark::State& state) { runTool(state, "mpg123 -q -s '" + fixture().mp3_path + "' >/dev/null"); }
BENCHMARK(BM_Mpg123Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
