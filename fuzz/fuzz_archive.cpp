// Arbitrary bytes as an archive of each kind, and as an item of each
// compression type. The first byte chooses what the rest is:
//   bits 0-2: 0-3 an archive of kind 1-4; 4 a loose SPB file; 5 a loose ZBZ
//             file; 6 an LZSS entry; 7 an entry of the type in the next byte
//   bit 6:    with a key table
//   bit 7:    the script is CP932 (else UTF-8)
// Every reported size is allocated as a caller would, so a size that no data
// could justify shows up as an allocation failure; getFile must stay inside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/archive_writer.h"
#include "DirPaths.h"
#include "SarReader.h"
#include "ZsaReader.h"
#include "encoding.h"
#include "fuzz_support.h"

namespace {

std::string folder;
DirPaths* paths = nullptr;

void writeFile(const std::string& name, const std::string& bytes)
{
    FILE* fp = fopen((folder + name).c_str(), "wb");
    if (!fp) abort();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
}

// Reads name as callers do: size, allocation of exactly that, fill.
void readLikeACaller(BaseReader& r, const CBString& name)
{
    const size_t n = r.getFileLength(name);
    std::unique_ptr<unsigned char[]> buf(new unsigned char[n ? n : 1]);
    int location = -1;
    if (r.getFile(name, buf.get(), n, &location) > n) abort();
    // A smaller buffer than the size: still nothing past it.
    if (n > 1 && r.getFile(name, buf.get(), n / 2) > n / 2) abort();
}

void readAll(BaseReader& r, const std::string& body)
{
    const int count = r.getNumFiles();
    for (int i = 0; i < count && i < 64; i++) readLikeACaller(r, r.getFileByIndex(unsigned(i)).name);
    // A name taken from the input: lookups with odd bytes and separators.
    std::string name = body.substr(0, 12);
    for (char& c : name)
        if (c == 0) c = '/';
    readLikeACaller(r, CBString(name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzz_support::scratchFolder("velmora-fuzz-archive");
    paths = new DirPaths(CBString(folder.c_str()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static UTF8Encoding utf8;
    static CP932Encoding cp932;
    static const testarc::KeyTable key = testarc::makeKeyTable();
    if (size < 2) return 0;
    const int mode = data[0] & 7;
    const bool keyed = data[0] & 0x40;
    file_encoding = (data[0] & 0x80) ? static_cast<Encoding*>(&cp932) : &utf8;
    const unsigned char* table = keyed ? key.table : nullptr;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    if (mode < 4) {
        const int kind = mode + 1;
        if (kind == archive_sar) {
            writeFile("data.sar", body);
            SarReader r(paths, table);
            if (r.open("data.sar") == 0) readAll(r, body);
        } else {
            unlink((folder + "arc.zsa").c_str());
            unlink((folder + "arc.___").c_str());
            writeFile(keyed ? "arc.___" : "arc.zsa", body);
            ZsaReader r(paths, table);
            if (r.open("", kind) == 0) readAll(r, body);
        }
        return 0;
    }

    if (mode == 4 || mode == 5) {
        DirectReader r(paths, table);
        std::string item = body;
        if (mode == 5) {
            r.registerCompressionType("zbz", compression_zbz);
            // Odd first byte: a real bzip2 stream of the rest, then damaged
            // at one place, so that decoding gets past the stream's header.
            if ((body[0] & 1) && body.size() > 4) {
                item = testarc::makeZBZ(body.substr(4), 1 + body[1] % 9);
                const size_t at = (size_t((unsigned char)body[2]) * 7) % item.size();
                item[at] = char(item[at] ^ body[3]);
            }
        }
        writeFile(mode == 4 ? "x.spb" : "x.zbz", item);
        readLikeACaller(r, mode == 4 ? "x.spb" : "x.zbz");
        return 0;
    }

    // One archive entry around the bytes: the decoded length from the first
    // four, the type (mode 7) from the fifth.
    if (body.size() < 5) return 0;
    testarc::Item it;
    it.name = "entry.dat";
    it.type = mode == 6 ? compression_lzss : (unsigned char)body[4] % 6;
    for (int i = 0; i < 4; i++) it.decoded_length = (it.decoded_length << 8) | (unsigned char)body[size_t(i)];
    it.data = body.substr(5);
    unlink((folder + "arc.zsa").c_str());
    unlink((folder + "arc.___").c_str());
    writeFile(keyed ? "arc.___" : "arc.zsa", testarc::writeArchive(archive_zsa, {it}, keyed ? &key : nullptr));
    ZsaReader r(paths, table);
    if (r.open("", archive_zsa) == 0) readLikeACaller(r, "entry.dat");
    return 0;
}
