// Reader of loose files in the search folders, and the base of the archive
// readers: it owns the key table, the bit reader and the decoders' scratch
// space (the decoders themselves are in decoders.cpp).
#ifndef VELMORA_DIRECTREADER_H
#define VELMORA_DIRECTREADER_H

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseReader.h"
#include "DirPaths.h"

// True when any byte of name is 0x80 or above.
bool NonAsciiFilename(const CBString& name);

class DirectReader : public BaseReader {
public:
    // paths is shared with the creator (null: an empty list of our own);
    // key_table is copied (null: no table, the identity is used).
    DirectReader(DirPaths* paths = nullptr, const unsigned char* key_table = nullptr);
    ~DirectReader() override;
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    int open(const CBString& name, int kind) override;
    int close() override;
    CBString getArchiveName() const override;
    int getNumFiles() override;
    void registerCompressionType(const CBString& ext, int type) override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    size_t getFileLength(const CBString& name) override;
    size_t getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location = nullptr) override;

    // Type registered for the text after the name's last "." (first registration wins).
    int getRegisteredCompressionType(const CBString& name) const;
    // Opens a loose file through the search folders; null when nothing opens.
    FILE* fileopen(CBString name, const char* mode);
    CBString convertFromSJISToUTF8(const CBString& s) const;
    // name with every single-byte character from turned into to, stepping by
    // the script's character sizes (bytes inside a double-byte character stay).
    static CBString swapSeparators(const CBString& name, char from, char to);
    // The script's encoding is CP932 (names in the file system are UTF-8).
    static bool scriptIsCP932();

    // Big-endian, each byte mapped through the key table; bytes past the end
    // of the file count as 0.
    unsigned char readChar(FILE* fp);
    unsigned short readShort(FILE* fp);
    unsigned long readLong(FILE* fp);

    // Opens a loose file positioned at its start, with its type and decoded
    // size (0 for an SPB or ZBZ file that cannot be decoded).
    // length null: the size of a compressed file is not worked out (its
    // read expands it anyway).
    FILE* getFileHandle(CBString name, int& compression_type, size_t* length);
    // Decoded size of the SPB or ZBZ item of item_length bytes at offset (the
    // item ends at the end of the file at the latest); 0 for other types and
    // for items whose header cannot be true.
    size_t getDecompressedFileLength(int type, FILE* fp, size_t offset, size_t item_length = SIZE_MAX);

    // Next n bits of the bit stream (first bit most significant); 0 for n <= 0,
    // -1 when the file has no more bytes.
    int getbit(FILE* fp, int n);
    // Each returns the bytes written into buf, never more than capacity.
    size_t decodeSPB(FILE* fp, size_t offset, unsigned char* buf, size_t capacity, size_t item_length = SIZE_MAX);
    size_t decodeLZSS(ArchiveInfo* archive, int index, unsigned char* buf, size_t capacity);
    size_t decodeZBZ(FILE* fp, size_t offset, unsigned char* buf, size_t capacity);
    // Largest size a bzip2 item may state: beyond any picture, sound or
    // script a game holds, so a few bytes claiming gigabytes are refused.
    static constexpr size_t max_zbz_length = size_t(256) << 20;

protected:
    struct CompressionTypeEntry {
        CBString extension;  // upper case
        int type;
    };

    DirPaths* search_paths;
    unsigned char key_table[256];
    bool key_table_in_use;

    int bit_mask = 0;
    size_t read_buffer_fill = 0;
    size_t read_buffer_pos = 0;
    static int getbit_buf;  // only one decode runs at a time
    unsigned char* read_buffer;

    unsigned char* decode_buffer;
    size_t decode_buffer_size;

    std::vector<CompressionTypeEntry> compression_types;

    // The item's bytes as they lie in the file: [offset, offset + n) with n
    // clipped to the file; false when offset is past its end.
    static bool itemSpan(FILE* fp, size_t offset, size_t item_length, size_t* n);
    static size_t fileSize(FILE* fp);
    // fopen for regular files only (null for a folder).
    static FILE* openRegularFile(const char* path, const char* mode);
    void resetBitReader();

private:
    struct DirListing {
        bool listable = false;
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec mtime = {0, 0};
        struct timespec listed_at = {0, 0};
        std::unordered_map<std::string, std::string> by_upper;  // first entry per upper-cased name
    };
    // The listing of a folder, kept while the folder is unchanged.
    const DirListing* listFolder(const CBString& path);
    FILE* walkOpen(const CBString& folder, const CBString& name, const char* mode);
    size_t decodeZBZSub(FILE* fp, size_t offset, unsigned char* buf, size_t capacity, bool count_only);

    // The bzip2 item last expanded to learn its size, kept for the read that
    // follows, so that no item is expanded twice. Known by its file's
    // identity and size and the item's offset.
    struct ExpandedItem {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t file_size = -1;
        size_t offset = 0;
        std::vector<unsigned char> bytes;
    };
    ExpandedItem expanded;
    bool isExpanded(FILE* fp, size_t offset) const;

    bool owns_search_paths;
    std::unordered_map<std::string, DirListing> folder_cache;
};

#endif
