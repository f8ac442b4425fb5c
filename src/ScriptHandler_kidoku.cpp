// Read-text marks ("kidoku.dat") and the label and file logs.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "ScriptHandler.h"
#include "encoding.h"
#include "file_replace.h"
#include "process_exit.h"

void ScriptHandler::markAsKidoku(const char* pos)
{
    if (!kidokuskip || !kidoku_bits) return;
    if (!pos) pos = current_pos;
    // Only bytes of the script have marks; texts of their own have none.
    if (!isInScript(pos) || pos >= script_buffer + script_length) return;
    const int offset = int(pos - script_buffer);
    const unsigned char bit = (unsigned char)(1u << (offset & 7));
    kidoku_hit = (kidoku_bits[offset >> 3] & bit) != 0;
    kidoku_bits[offset >> 3] |= bit;
}

void ScriptHandler::loadKidokuData()
{
    kidokuskip = true;
    // Once made, the bitmap lasts for the run: what was marked since stays.
    if (kidoku_bits) return;
    kidoku_bits = new unsigned char[size_t(script_length / 8 + 1)]();
    FILE* f = fileopen("kidoku.dat", "rb", true, true);
    if (!f) return;
    if (fread(kidoku_bits, 1, size_t(script_length / 8), f) != size_t(script_length / 8)) {
        // A short file keeps the marks it has; the rest stay clear.
    }
    fclose(f);
}

void ScriptHandler::saveKidokuData()
{
    if (!kidoku_bits) return;
    if (!writeSaveFile("kidoku.dat", reinterpret_cast<const char*>(kidoku_bits), size_t(script_length / 8), true))
        fprintf(stderr, "can't write kidoku.dat\n");
}

bool ScriptHandler::writeSaveFile(const CBString& name, const char* bytes, size_t length, bool use_save_dir)
{
    const CBString folder = use_save_dir && !savedir_path.empty() ? savedir_path : save_path;
    return replaceFile(folder + name, bytes, length, nullptr, nullptr, true) == 0;
}

// ---------------------------------------------------------------------------
// Logs

void ScriptHandler::LogInfo::normalise(CBString& name)
{
    // Every leading "*" goes, so that a stored name reads back as itself from the file.
    int stars = 0;
    while (stars < name.length() && name[stars] == '*') stars++;
    if (stars) name.remove(0, stars);
    const Encoding& enc = ScriptHandler::encoding();
    std::string& s = name.str();
    for (size_t i = 0; i < s.size();) {
        const int n = enc.Charsz_impl(s.c_str() + i, nullptr);
        if (n > 1) {
            i += size_t(n);  // bytes of a multi-byte character stay as they are
            continue;
        }
        char& c = s[i++];
        if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
        if (c == '/') c = '\\';
    }
}

void ScriptHandler::LogInfo::add(CBString name)
{
    normalise(name);
    auto r = names.insert(name);
    if (r.second) order.push_back(&*r.first);
}

bool ScriptHandler::LogInfo::find(CBString name) const
{
    normalise(name);
    return names.count(name) != 0;
}

void ScriptHandler::LogInfo::write(ScriptHandler& h)
{
    CBString text;
    text.format("%d\n", int(order.size()));
    for (const CBString* name : order) {
        text += '"';
        for (int i = 0; i < name->length(); i++) text += char((*name)[i] ^ ScriptHandler::scramble_xor);
        text += '"';
    }
    if (!h.writeSaveFile(file_name, text.c_str(), size_t(text.length()), false)) {
        fprintf(stderr, "can't write %s\n", file_name.c_str());
        exitProcess(-1);
    }
}

void ScriptHandler::LogInfo::read(ScriptHandler& h)
{
    clear();
    FILE* f = h.fileopen(file_name, "rb", true, false);
    if (!f) return;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0) {
        fclose(f);
        return;
    }
    std::vector<char> data(size_t(st.st_size));
    const size_t got = data.empty() ? 0 : fread(data.data(), 1, data.size(), f);
    fclose(f);
    if (got != data.size()) return;

    const size_t end = data.size();
    size_t i = 0;
    long long count = 0;
    for (; i < end && data[i] >= '0' && data[i] <= '9'; i++)
        if (count < 0x7fffffff) count = count * 10 + (data[i] - '0');
    while (i < end && data[i] != '\n') i++;
    if (i >= end) return;
    i++;
    // A count beyond the entries, or an entry without its closing quote,
    // ends the reading at the end of the file.
    for (long long k = 0; k < count; k++) {
        while (i < end && data[i] != '"') i++;
        if (i >= end) break;
        const size_t start = ++i;
        while (i < end && data[i] != '"') i++;
        if (i >= end) break;
        CBString name(data.data() + start, int(i - start));
        for (int j = 0; j < name.length(); j++) name.at(j) = char(name[j] ^ ScriptHandler::scramble_xor);
        add(name);
        i++;
    }
}
