// Saved games of a full game state: 50 sprites, 4,000 game variables (one
// in ten holding a text) and a 100-page backlog.
//
// BM_SavePoint: the snapshot a save point takes (state into the record,
// record into the buffer and its copy); the counter "allocations" is the
// heap allocations per save point once the buffers exist, and must be 0.
// BM_SaveToSlot: a save to a slot: the settings and global files, the slot
// file and its header-less copy, each written, synced and renamed, in a
// folder on the disk.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BaseReader.h"
#include "VelmoraLabel.h"
#include "alloc_counter.h"
#include "encoding.h"

namespace {

struct SavedScene {
    VelmoraLabel* e = new VelmoraLabel;
    std::string dir;
    Encoding* encoding = nullptr;

    SavedScene()
    {
        char templ[] = "/tmp/velmora-bench-XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
        std::filesystem::create_directory(dir + "/sav");
        std::ofstream(dir + "/0.u") << ";mode320,value4000\n*define\nmaxkaisoupage 101\ngame\n*start\nclick\nend\n";
        e->archive_paths.add(dir.c_str());
        e->script_h.save_path = dir + "/";
        if (e->open(nullptr) != 0) abort();
        encoding = file_encoding;
        e->defineresetCommand("definereset");
        e->setCurrentLabel("define");
        e->readToken();
        e->executeLabel();  // up to the click in *start

        for (int i = 0; i < 50; i++) {
            AnimationInfo& sp = e->sprites[i * 7];
            sp.tagged_name = ":a/2,100,0;sprites/character" + std::to_string(i) + ".png";
            sp.draw_rect.x = i * 10;
            sp.draw_rect.y = i * 5;
            sp.visible_flag = true;
            sp.opacity = 200;
        }
        for (int i = 0; i < 4000; i++) {
            ScriptHandler::VariableData& v = e->script_h.getVariableData(i);
            v.num = i * 3;
            if (i % 10 == 0) v.str = "a text of some length " + std::to_string(i);
        }
        ScriptParser::TextBuffer* page = e->start_text_pages[0];
        for (int i = 0; i < 100; i++, page = page->next)
            page->contents = std::string(300, char('a' + i % 26)).c_str();
        e->current_text_pages[0] = page;
    }
    ~SavedScene()
    {
        delete ScriptHandler::cBR;
        ScriptHandler::cBR = nullptr;
        file_encoding = encoding;
        delete e;
        file_encoding = nullptr;
        delete encoding;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_SavePoint(benchmark::State& state)
{
    SavedScene s;
    VelmoraLabel& e = *s.e;
    e.saveSaveFile(-1);  // the buffers grow once
    const long long before = allocation_count.load();
    for (auto _ : state) {
        e.save_point_fresh = true;
        e.saveSaveFile(-1);
        benchmark::DoNotOptimize(e.save_copy);
    }
    state.counters["allocations"] =
        benchmark::Counter(double(allocation_count.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = double(e.save_copy_len);
    if (e.save_copy_len < 4000 * 5 + 100 * 300 || e.snapshot_state.backlog[0].size() != 100)
        state.SkipWithError("the snapshot does not hold the state");
}
BENCHMARK(BM_SavePoint)->Unit(benchmark::kMicrosecond);

void BM_SaveToSlot(benchmark::State& state)
{
    SavedScene s;
    VelmoraLabel& e = *s.e;
    int failures = 0;
    for (auto _ : state) {
        e.save_point_fresh = true;
        if (e.saveSaveFile(1, "") != 0) failures++;
    }
    if (failures || !std::filesystem::exists(s.dir + "/sav/save1.dat")) state.SkipWithError("a save failed");
    state.counters["bytes"] = double(std::filesystem::file_size(s.dir + "/save1.dat"));
}
BENCHMARK(BM_SaveToSlot)->Unit(benchmark::kMicrosecond);

}  // namespace
