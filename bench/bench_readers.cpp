// Resource readers: archive name lookup (hash) against a scan of the index,
// loose-file misses with and without the kept folder listings, and decoding
// throughput of SPB and LZSS beside memcpy and bzip2 of the same bytes.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <stdlib.h>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/archive_writer.h"
#include "DirectReader.h"
#include "SarReader.h"
#include "encoding.h"

namespace {

struct Fixture {
    std::string dir;
    std::unique_ptr<DirPaths> paths;
    UTF8Encoding utf8;
    unsigned w = 800, h = 600;
    std::string bmp;    // what both decoders produce
    std::string spb;    // the same picture as SPB
    std::string lzss;   // the same bytes as an LZSS stream
    std::string bzip2;  // the same bytes as bzip2

    Fixture()
    {
        char templ[] = "/tmp/velmora-bench-readers-XXXXXX";
        dir = std::string(mkdtemp(templ)) + "/";
        file_encoding = &utf8;
        paths = std::make_unique<DirPaths>();
        paths->add(dir.c_str());

        // A picture with smooth areas, edges and some noise.
        std::mt19937 rng(1);
        std::vector<unsigned char> px(size_t(w) * h * 3);
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
                for (unsigned p = 0; p < 3; p++) {
                    int v = int((x * (p + 1) + y * (3 - p)) / 5 % 256);
                    if (((x / 50) + (y / 40)) % 3 == 0) v = 40 * int(p) + 30;
                    v += int(rng() % 5) - 2;
                    px[(size_t(y) * w + x) * 3 + p] = (unsigned char)v;
                }
        spb = testarc::encodeSPB(w, h, px);
        bmp = testarc::spbAsBMP(w, h, px);
        lzss = testarc::encodeLZSS(bmp);
        std::vector<char> out(bmp.size() + bmp.size() / 100 + 700);
        unsigned out_len = unsigned(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &out_len, &bmp[0], unsigned(bmp.size()), 9, 0, 0);
        bzip2.assign(out.data(), out_len);

        write("pic.spb", spb);
        write("pic.zbz", testarc::makeZBZ(bmp));
        testarc::Item lz;
        lz.name = "pic.lz";
        lz.type = compression_lzss;
        lz.data = lzss;
        lz.decoded_length = uint32_t(bmp.size());
        write("lzss.zsa", testarc::writeArchive(archive_zsa, {lz}));

        for (int n : {100, 1000, 10000, 60000}) {
            std::vector<testarc::Item> items(static_cast<size_t>(n));
            for (int i = 0; i < n; i++) {
                items[size_t(i)].name = "bg\\pic" + std::to_string(i) + ".png";
                items[size_t(i)].data = "x";
            }
            write("n" + std::to_string(n) + ".sar", testarc::writeArchive(archive_sar, items));
        }
        // A game folder of many loose files, for the misses.
        for (int i = 0; i < 3000; i++) write("File" + std::to_string(i) + ".dat", "");
        std::filesystem::create_directories(dir + "BG");
        for (int i = 0; i < 500; i++) write("BG/Pic" + std::to_string(i) + ".png", "");
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
};

// Output bytes per second, in decimal megabytes, beside the bytes_per_second figure.
void countOutput(benchmark::State& state, size_t bytes_per_iteration)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes_per_iteration));
    state.counters["MB_out"] =
        benchmark::Counter(double(bytes_per_iteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One archive's index, read the way the readers read it.
struct OpenIndex {
    SarReader reader;
    BaseReader::ArchiveInfo info;
    explicit OpenIndex(const std::string& path)
    {
        info.file = fopen(path.c_str(), "rb");
        reader.readArchive(&info, archive_sar);
    }
};

void BM_ArchiveLookupHash(benchmark::State& state)
{
    Fixture& f = fixture();
    OpenIndex index(f.dir + "n" + std::to_string(state.range(0)) + ".sar");
    const CBString name = ("BG/PIC" + std::to_string(state.range(0) - 1) + ".PNG").c_str();  // the last entry
    for (auto _ : state) benchmark::DoNotOptimize(index.reader.getIndexFromFile(&index.info, name));
}
BENCHMARK(BM_ArchiveLookupHash)->Arg(100)->Arg(1000)->Arg(10000)->Arg(60000);

// For comparison: the first match found by walking the index.
void BM_ArchiveLookupScan(benchmark::State& state)
{
    Fixture& f = fixture();
    OpenIndex index(f.dir + "n" + std::to_string(state.range(0)) + ".sar");
    const CBString name = ("BG\\PIC" + std::to_string(state.range(0) - 1) + ".PNG").c_str();
    for (auto _ : state) {
        unsigned i = 0;
        while (i < index.info.num_files && strcasecmp(index.info.entries[i].name.c_str(), name.c_str()) != 0) i++;
        benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(BM_ArchiveLookupScan)->Arg(100)->Arg(1000)->Arg(10000)->Arg(60000);

// The whole size request for an archived name: the loose-file miss first.
void BM_ArchiveGetFileLength(benchmark::State& state)
{
    Fixture& f = fixture();
    SarReader r(f.paths.get());
    r.open("n60000.sar");
    const CBString name = "bg/pic59999.png";
    for (auto _ : state) benchmark::DoNotOptimize(r.getFileLength(name));
}
BENCHMARK(BM_ArchiveGetFileLength);

// A miss in a folder of 3000 files whose sub-folder holds 500: the listings
// are kept while the folders are unchanged.
void BM_LooseMiss(benchmark::State& state)
{
    Fixture& f = fixture();
    DirectReader r(f.paths.get());
    const CBString name = "bg/missing.png";
    for (auto _ : state) benchmark::DoNotOptimize(r.getFileLength(name));
}
BENCHMARK(BM_LooseMiss);

// The same miss by a new reader each time: every folder listed afresh.
void BM_LooseMissFirstTime(benchmark::State& state)
{
    Fixture& f = fixture();
    const CBString name = "bg/missing.png";
    for (auto _ : state) {
        DirectReader r(f.paths.get());
        benchmark::DoNotOptimize(r.getFileLength(name));
    }
}
BENCHMARK(BM_LooseMissFirstTime);

void BM_DecodeSPB(benchmark::State& state)
{
    Fixture& f = fixture();
    DirectReader r;
    FILE* fp = fopen((f.dir + "pic.spb").c_str(), "rb");
    std::vector<unsigned char> out(f.bmp.size());
    for (auto _ : state) benchmark::DoNotOptimize(r.decodeSPB(fp, 0, out.data(), out.size()));
    if (memcmp(out.data(), f.bmp.data(), out.size()) != 0) state.SkipWithError("SPB output differs");
    fclose(fp);
    countOutput(state, out.size());
}
BENCHMARK(BM_DecodeSPB)->Unit(benchmark::kMillisecond);

void BM_DecodeLZSS(benchmark::State& state)
{
    Fixture& f = fixture();
    SarReader r;
    BaseReader::ArchiveInfo info;
    info.file = fopen((f.dir + "lzss.zsa").c_str(), "rb");
    r.readArchive(&info, archive_zsa);
    std::vector<unsigned char> out(f.bmp.size());
    for (auto _ : state) benchmark::DoNotOptimize(r.decodeLZSS(&info, 0, out.data(), out.size()));
    if (memcmp(out.data(), f.bmp.data(), out.size()) != 0) state.SkipWithError("LZSS output differs");
    countOutput(state, out.size());
}
BENCHMARK(BM_DecodeLZSS)->Unit(benchmark::kMillisecond);

// The same bytes through the ZBZ decoder (libbz2's file interface).
void BM_DecodeZBZ(benchmark::State& state)
{
    Fixture& f = fixture();
    DirectReader r;
    FILE* fp = fopen((f.dir + "pic.zbz").c_str(), "rb");
    std::vector<unsigned char> out(f.bmp.size());
    for (auto _ : state) benchmark::DoNotOptimize(r.decodeZBZ(fp, 0, out.data(), out.size()));
    if (memcmp(out.data(), f.bmp.data(), out.size()) != 0) state.SkipWithError("ZBZ output differs");
    fclose(fp);
    countOutput(state, out.size());
}
BENCHMARK(BM_DecodeZBZ)->Unit(benchmark::kMillisecond);

// References: bzip2 from memory and memcpy, of the same output bytes.
void BM_Bzip2Memory(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> out(f.bmp.size());
    std::string src = f.bzip2;
    for (auto _ : state) {
        unsigned len = unsigned(out.size());
        benchmark::DoNotOptimize(BZ2_bzBuffToBuffDecompress(out.data(), &len, &src[0], unsigned(src.size()), 0, 0));
    }
    countOutput(state, out.size());
}
BENCHMARK(BM_Bzip2Memory)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> out(f.bmp.size());
    for (auto _ : state) {
        memcpy(out.data(), f.bmp.data(), out.size());
        benchmark::ClobberMemory();
    }
    countOutput(state, out.size());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
