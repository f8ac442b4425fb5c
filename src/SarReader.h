// Reader of archives named one by one (the "sar" layout), and the index
// reading and entry extraction that the numbered archives share.
#ifndef VELMORA_SARREADER_H
#define VELMORA_SARREADER_H

#include "DirectReader.h"

class SarReader : public DirectReader {
public:
    SarReader(DirPaths* paths = nullptr, const unsigned char* key_table = nullptr);
    ~SarReader() override;

    // Opens name through the loose-file search and reads it as kind
    // archive_sar (kind is not used); 0 on success, -1 when it does not open.
    int open(const CBString& name, int kind = archive_sar) override;
    int close() override;
    CBString getArchiveName() const override;
    int getNumFiles() override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    size_t getFileLength(const CBString& name) override;
    size_t getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location = nullptr) override;

    // Reads the index of archive's open file from its current position.
    void readArchive(ArchiveInfo* archive, int kind);
    // Index of the first entry called name ("/" and "\" alike, ASCII case
    // ignored), or archive->num_files when there is none.
    unsigned int getIndexFromFile(ArchiveInfo* archive, const CBString& name);
    // Decoded size of name in archive; 0 when absent or unreadable.
    size_t getFileLengthSub(ArchiveInfo* archive, const CBString& name);
    // Extracts name from archive into buf; 0 when absent.
    size_t getFileSub(ArchiveInfo* archive, const CBString& name, unsigned char* buf, size_t capacity);

protected:
    // The entry's type; an untyped entry takes the type registered for the
    // name's extension, also when that was registered after the index was read.
    int entryType(ArchiveEntry& e, const CBString& name);
    size_t entrySize(ArchiveInfo* archive, unsigned int index, const CBString& name);

    ArchiveInfo* archive_list = nullptr;
    ArchiveInfo* last_archive = nullptr;
    int num_archives = 0;
};

#endif
