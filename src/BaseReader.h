// The resource reader interface: every named resource (picture, sound, face,
// movie ...) is read through one of these, reached as ScriptHandler::cBR.
// Callers ask for the decoded size, allocate it and have getFile fill it.
#ifndef VELMORA_BASEREADER_H
#define VELMORA_BASEREADER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "CBString.h"

// Values are fixed: they are stored in archive indexes.
enum CompressionType {
    compression_none = 0,
    compression_spb = 1,   // bit-plane picture, decoded to a 24-bit BMP file image
    compression_lzss = 2,  // archive entries only
    compression_zbz = 4,   // big-endian decoded length, then a bzip2 stream
};

// Index layout of an archive file.
enum ArchiveKind {
    archive_sar = 1,
    archive_zsa = 2,
    archive_zs2 = 3,  // one prefix byte before the index
    archive_zs3 = 4,  // two prefix bytes
};

struct ArchiveEntry {
    CBString name;  // in the script's encoding
    int compression_type = compression_none;
    size_t offset = 0;          // absolute file position of the item
    size_t length = 0;          // stored bytes
    size_t decoded_length = 0;  // 0 for SPB and ZBZ items until first asked for
};

class BaseReader {
public:
    // One open archive file and its index.
    struct ArchiveInfo {
        ArchiveInfo() = default;
        ~ArchiveInfo()
        {
            if (file) fclose(file);
            delete[] entries;
        }
        ArchiveInfo(const ArchiveInfo&) = delete;
        ArchiveInfo& operator=(const ArchiveInfo&) = delete;

        ArchiveInfo* next = nullptr;
        FILE* file = nullptr;
        CBString file_name;
        ArchiveEntry* entries = nullptr;
        unsigned int num_files = 0;
        size_t base_offset = 0;
        // Bytes in the file when its index was read; items must lie inside.
        size_t file_size = 0;
        // Normalised entry name -> index of its first entry.
        std::unordered_map<std::string, unsigned int> name_index;
    };

    virtual ~BaseReader() = default;

    virtual int open(const CBString& name, int kind) = 0;
    virtual int close() = 0;
    virtual CBString getArchiveName() const = 0;
    virtual int getNumFiles() = 0;
    virtual void registerCompressionType(const CBString& ext, int type) = 0;
    virtual ArchiveEntry getFileByIndex(unsigned int index) = 0;
    // Decoded size of the resource; 0 when it is missing.
    virtual size_t getFileLength(const CBString& name) = 0;
    // Fills buf, which holds capacity bytes, with the decoded resource and
    // returns the bytes written (never more than capacity); 0 when missing.
    // location, when given, tells where it came from: 0 loose file, 1 through
    // a SarReader, 2 a zsa-kind archive.
    virtual size_t getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location = nullptr) = 0;
};

#endif
