// The numbered archives: the search for them and lookups across them.
#include "ZsaReader.h"

// The extension is settled here and holds for each later name: a non-null key table selects "___",
// a null one "zsa".
ZsaReader::ZsaReader(DirPaths* paths, const unsigned char* key_table)
    : SarReader(paths, key_table), archive_extension(key_table ? "___" : "zsa")
{
}

ZsaReader::~ZsaReader()
{
    // The reader owns the ArchiveInfo objects that open() allocated, and slots past
    // num_zsa_archives were never filled.
    for (int i = 0; i < num_zsa_archives; i++) delete zsa_archives[i];
}

CBString ZsaReader::getArchiveName() const { return "zsa"; }

int ZsaReader::open(const CBString& prefix, int kind)
{
    // Success here only switches the lookups over to SarReader. The numbered archives are still
    // searched for, and they alone decide the return value.
    sar_mode = SarReader::open("arc.sar", archive_sar) == 0;

    CBString last_tried;
    // The limit of ten is shared by all folders, while the numbering restarts in each one. With
    // arc.zsa and arc2.zsa but no arc1.zsa, only the first is opened.
    for (int i = 0; i < search_paths->get_num_paths() && num_zsa_archives < max_zsa_archives; i++) {
        const CBString folder = search_paths->get_path(i);
        // The first name that does not open ends this folder.
        for (int n = 0; num_zsa_archives < max_zsa_archives; n++) {
            CBString name = prefix;
            if (n == 0) name += "arc.";
            else name.formata("arc%d.", n);
            name += archive_extension;
            last_tried = name;
            const CBString path = folder + name;
            FILE* fp = openRegularFile(path.c_str(), "rb");
            if (!fp) break;
            ArchiveInfo* archive = new ArchiveInfo();
            archive->file = fp;
            archive->file_name = path;
            readArchive(archive, kind);
            zsa_archives[num_zsa_archives++] = archive;
        }
    }
    if (num_zsa_archives == 0) {
        fprintf(stderr, "can't open archive file %s\n", last_tried.c_str());
        return -1;
    }
    return 0;
}

int ZsaReader::getNumFiles()
{
    int n = 0;
    for (int i = 0; i < num_zsa_archives; i++) n += int(zsa_archives[i]->num_files);
    return n;
}

ArchiveEntry ZsaReader::getFileByIndex(unsigned int index)
{
    // Indices run through the archives in the order they were opened. With 3 and 5 files, index 4
    // passes the first archive, becomes 1 and picks entries[1] of the second.
    for (int i = 0; i < num_zsa_archives; i++) {
        if (index < zsa_archives[i]->num_files) return zsa_archives[i]->entries[index];
        index -= zsa_archives[i]->num_files;
    }
    fprintf(stderr, "ZsaReader::getFileByIndex  Index %d is out of range\n", int(index));
    return ArchiveEntry();
}

size_t ZsaReader::getFileLength(const CBString& name)
{
    if (sar_mode) return SarReader::getFileLength(name);
    // A loose file wins over an archived one, and then the earliest opened archive wins. A length
    // of 0 counts as not found, so the search goes on past an empty entry.
    const size_t loose = DirectReader::getFileLength(name);
    if (loose) return loose;
    for (int i = 0; i < num_zsa_archives; i++) {
        const size_t n = getFileLengthSub(zsa_archives[i], name);
        if (n) return n;
    }
    return 0;
}

size_t ZsaReader::getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location)
{
    if (sar_mode) return SarReader::getFile(name, buf, capacity, location);
    int loose_location = 0;
    const size_t loose = DirectReader::getFile(name, buf, capacity, &loose_location);
    if (loose) {
        // The location is written only on success: 0 for a loose file, 2 for a numbered archive.
        if (location) *location = 0;
        return loose;
    }
    for (int i = 0; i < num_zsa_archives; i++) {
        const size_t n = getFileSub(zsa_archives[i], name, buf, capacity);
        if (n) {
            if (location) *location = 2;
            return n;
        }
    }
    return 0;
}
