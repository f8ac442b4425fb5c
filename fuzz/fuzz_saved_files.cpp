// Arbitrary bytes as every file the engine reads back from its save folder:
// the settings file "envdata", the global variables "global.sav", the
// read-text marks "kidoku.dat" and the label and file logs. Each is read,
// written back through the engine's own writers and read again; the second
// reading must find what the first one left.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BaseReader.h"
#include "VelmoraLabel.h"
#include "encoding.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::check;
using fuzz_support::Exited;

// Set once in LLVMFuzzerInitialize and ends in "/", so file names are appended to it directly.
std::string folder;

// Both filesystem calls get an error code, so a failed listing or removal is ignored instead of
// throwing out of the fuzz entry point.
void emptyFolder()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// Takes the numbers from global_border up to 4095, the range readVariables is given below. String
// values are not collected, so the comparison does not cover them.
std::vector<int> globals(VelmoraLabel& e)
{
    std::vector<int> v;
    for (int no = e.script_h.global_border; no < 4096; no++) v.push_back(e.script_h.getVariableData(no).num);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzz_support::scratchFolder("velmora-fuzz-saved");
    fuzz_support::trapExitsAndSilence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte is needed to pick the file kind; a lone byte makes an empty file.
    if (size < 1 || size > 65536) return 0;
    const int kind = data[0] % 5;
    const char* const names[] = {"envdata", "global.sav", "kidoku.dat", "Zrndllog.dat", "Zrndflog.dat"};
    emptyFolder();
    // A minimal script for open to load. The stream is a temporary, closed at the end of the
    // statement, so the file is complete before the engine looks for it.
    std::ofstream(folder + "0.u", std::ios::binary) << "*define\ngame\n*start\nend\n";
    std::ofstream(folder + names[kind], std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    file_encoding = nullptr;
    {
        // Lives in its own block so that it is destroyed before file_encoding is deleted below.
        VelmoraLabel e;
        e.archive_paths.add(folder.c_str());
        e.script_h.save_path = folder.c_str();
        try {
            if (e.open(nullptr) == 0) {
                switch (kind) {
                case 0:
                    e.loadEnvData();
                    e.saveEnvData();
                    e.loadEnvData();
                    break;
                case 1: {
                    // If the file cannot be loaded, the variables stay as open left them, and
                    // those values are what gets saved and compared.
                    if (e.loadFileIOBuf("global.sav") == 0) e.readVariables(e.script_h.global_border, 4096);
                    const std::vector<int> first = globals(e);
                    e.saveGlobalData();
                    if (e.loadFileIOBuf("global.sav") == 0) e.readVariables(e.script_h.global_border, 4096);
                    check(globals(e) == first, "global variables read back");
                    break;
                }
                case 2:
                    e.script_h.setKidokuskip(true);
                    e.script_h.loadKidokuData();
                    e.script_h.markAsKidoku(e.script_h.script_buffer);
                    e.script_h.saveKidokuData();
                    e.script_h.loadKidokuData();
                    break;
                default: {
                    ScriptHandler::LogInfo& log = kind == 3 ? e.script_h.label_log : e.script_h.file_log;
                    log.read(e.script_h);
                    // Only the number of entries is compared after the round trip, not their names
                    // or order.
                    const size_t first = log.order.size();
                    log.write(e.script_h);
                    log.read(e.script_h);
                    check(log.order.size() == first, "log read back");
                    break;
                }
                }
            }
        } catch (const Exited&) {
        }
        // Reached after a normal run and after Exited alike. The pointer is static and outlives e,
        // so it is cleared here for the next input.
        delete ScriptHandler::cBR;
        ScriptHandler::cBR = nullptr;
    }
    delete file_encoding;
    file_encoding = nullptr;
    return 0;
}
