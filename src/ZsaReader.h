// Reader of the numbered archives "arc.zsa", "arc1.zsa" ... of the zsa, zs2
// and zs3 layouts, with an "arc.sar" beside them taking precedence.
#ifndef VELMORA_ZSAREADER_H
#define VELMORA_ZSAREADER_H

#include "SarReader.h"

class ZsaReader : public SarReader {
public:
    static const int max_zsa_archives = 10;

    ZsaReader(DirPaths* paths = nullptr, const unsigned char* key_table = nullptr);
    ~ZsaReader() override;

    // Opens "arc.sar" and then, per search folder, prefix + "arc." + the
    // extension and the numbered ones after it; 0 when at least one of the
    // numbered kind opened, else -1 (with a message).
    int open(const CBString& prefix, int kind) override;
    CBString getArchiveName() const override;
    int getNumFiles() override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    size_t getFileLength(const CBString& name) override;
    size_t getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location = nullptr) override;

protected:
    bool sar_mode = true;  // "arc.sar" opened: only it and loose files are used
    ArchiveInfo* zsa_archives[max_zsa_archives] = {};
    int num_zsa_archives = 0;
    CBString archive_extension;
};

#endif
