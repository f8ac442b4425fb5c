// Archive indexes (all four layouts), name lookup and entry extraction.
#include "SarReader.h"

#include <cstring>

#include "decoders.h"
#include "encoding.h"

SarReader::SarReader(DirPaths* paths, const unsigned char* key_table) : DirectReader(paths, key_table) {}

SarReader::~SarReader() { close(); }

CBString SarReader::getArchiveName() const { return "sar"; }

int SarReader::open(const CBString& name, int)
{
    FILE* fp = fileopen(name, "rb");
    if (!fp) return -1;
    ArchiveInfo* archive = new ArchiveInfo();
    archive->file = fp;
    archive->file_name = name;
    // The file has just been opened, so the index is read from its first byte.
    readArchive(archive, archive_sar);
    // Added at the tail, because lookups walk from the head: the archive opened first wins when
    // two hold the same name.
    if (last_archive) last_archive->next = archive;
    else archive_list = archive;
    last_archive = archive;
    num_archives++;
    return 0;
}

int SarReader::close()
{
    while (archive_list) {
        // The link must be taken before the node that holds it is deleted.
        ArchiveInfo* next = archive_list->next;
        delete archive_list;
        archive_list = next;
    }
    // Otherwise the next open would write its link through a deleted node.
    last_archive = nullptr;
    num_archives = 0;
    return 0;
}

int SarReader::getNumFiles()
{
    int n = 0;
    for (ArchiveInfo* a = archive_list; a; a = a->next) n += int(a->num_files);
    return n;
}

// Numbers run on from archive to archive in opening order: with 3 and 5 files, index 4 is entry 1
// of the second. The entry is returned as a copy.
ArchiveEntry SarReader::getFileByIndex(unsigned int index)
{
    for (ArchiveInfo* a = archive_list; a; a = a->next) {
        if (index < a->num_files) return a->entries[index];
        index -= a->num_files;
    }
    fprintf(stderr, "SarReader::getFileByIndex  Index %d is out of range\n", int(index));
    return ArchiveEntry();
}

// Index names are CP932; the script may be written in another encoding.
static CBString nameInScriptEncoding(const CBString& raw)
{
    if (DirectReader::scriptIsCP932()) return raw;
    static const CP932Encoding cp932;
    const Encoding& to = scriptEncoding();
    CBString out;
    const char* p = raw.c_str();
    while (*p) {
        int len = 0;
        const unsigned short c = cp932.Decode_impl(p, len, nullptr);
        if (len <= 0) break;
        if (c) out += to.Encode(c);  // a cut-off lead byte gives nothing
        p += len;
    }
    return out;
}

// Used both to fill name_index and to search it; the two must build their keys alike or lookups
// miss.
static std::string upperKey(const CBString& s)
{
    CBString upper(s);
    upper.toupper();
    return upper.str();
}

void SarReader::readArchive(ArchiveInfo* archive, int kind)
{
    FILE* fp = archive->file;
    archive->file_size = fileSize(fp);
    // These two kinds have one or two more bytes in front of the file count, which must be stepped
    // over before readShort.
    if (kind == archive_zs2) readChar(fp);
    if (kind == archive_zs3) readChar(fp), readChar(fp);

    archive->num_files = readShort(fp);
    archive->entries = new ArchiveEntry[archive->num_files];
    const size_t base = readLong(fp);
    // The stored base does not count the leading bytes skipped above, so they are added here.
    archive->base_offset = base + (kind == archive_zs2 ? 1 : kind == archive_zs3 ? 2 : 0);

    std::string raw;
    for (unsigned int i = 0; i < archive->num_files; i++) {
        ArchiveEntry& e = archive->entries[i];
        // A truncated index: the entries after its end stay empty.
        if (feof(fp)) {
            // num_files stays as read, so the remaining entries are still counted and can be
            // reached by index.
            archive->name_index.emplace(std::string(), i);
            break;
        }
        // A name ends at the first byte that key_table turns into 0, so the test looks at the
        // translated byte. The end of the file ends it too.
        raw.clear();
        int c;
        while ((c = getc(fp)) != EOF && key_table[c] != 0) raw += char(key_table[c]);
        e.name = nameInScriptEncoding(CBString(raw));

        // Kinds below archive_zsa store neither a type nor a decoded length. Reading one here
        // would shift the fields after it.
        e.compression_type = kind >= archive_zsa ? int(readChar(fp)) : int(compression_none);
        // Stored relative to the base; from here on it is a position in the archive file.
        e.offset = readLong(fp) + archive->base_offset;
        e.length = readLong(fp);
        e.decoded_length = kind >= archive_zsa ? readLong(fp) : e.length;
        if (e.compression_type == compression_none) e.compression_type = getRegisteredCompressionType(e.name);
        // 0 means not measured yet: entrySize works the length out when it is first asked for.
        if (e.compression_type == compression_spb || e.compression_type == compression_zbz) e.decoded_length = 0;

        archive->name_index.emplace(upperKey(e.name), i);  // the first of equal names wins
    }
}

unsigned int SarReader::getIndexFromFile(ArchiveInfo* archive, const CBString& name)
{
    // "bg/Sky.bmp" is looked up as "BG\SKY.BMP".
    auto it = archive->name_index.find(upperKey(swapSeparators(name, '/', '\\')));
    return it == archive->name_index.end() ? archive->num_files : it->second;
}

int SarReader::entryType(ArchiveEntry& e, const CBString& name)
{
    if (e.compression_type == compression_none) {
        const int type = getRegisteredCompressionType(name);
        if (type != compression_none) {
            // Sized from now on as it is read: by its decoded contents.
            e.compression_type = type;
            if (type == compression_spb || type == compression_zbz) e.decoded_length = 0;
        }
    }
    return e.compression_type;
}

// An entry whose bytes do not lie inside the archive, or that claims more
// than its bytes could give, reads as missing.
static bool entryInside(const BaseReader::ArchiveInfo* archive, const ArchiveEntry& e)
{
    // The first test keeps the subtraction from wrapping, while offset + length could overflow. In
    // a file of 100 bytes, offset 90 with length 20 fails, since only 10 are left.
    return e.offset <= archive->file_size && e.length <= archive->file_size - e.offset;
}

size_t SarReader::entrySize(ArchiveInfo* archive, unsigned int index, const CBString& name)
{
    ArchiveEntry& e = archive->entries[index];
    // Comes before decoded_length is looked at, because it may give the entry a type and set that
    // length to 0.
    const int type = entryType(e, name);
    if (!entryInside(archive, e)) return 0;
    switch (type) {
    case compression_spb:
    case compression_zbz:
        // The result is kept in the entry, so the data is measured once; a result of 0 is measured
        // again at the next call.
        if (e.decoded_length == 0)
            e.decoded_length = getDecompressedFileLength(type, archive->file, e.offset, e.length);
        return e.decoded_length;
    case compression_lzss:
        // getFileSub refuses the same claim, so size and extraction agree.
        return e.decoded_length <= lzssMaxDecoded(e.length) ? e.decoded_length : 0;
    default:
        // Stored bytes: never more than the entry holds.
        return e.length < e.decoded_length ? e.length : e.decoded_length;
    }
}

size_t SarReader::getFileLengthSub(ArchiveInfo* archive, const CBString& name)
{
    const unsigned int index = getIndexFromFile(archive, name);
    return index < archive->num_files ? entrySize(archive, index, name) : 0;
}

size_t SarReader::getFileLength(const CBString& name)
{
    const size_t loose = DirectReader::getFileLength(name);
    // A loose file goes before the archives; one of length 0 counts as absent and the search goes
    // on.
    if (loose) return loose;
    for (ArchiveInfo* a = archive_list; a; a = a->next) {
        const unsigned int index = getIndexFromFile(a, name);
        // The first archive that has the name decides, even when its entry gives 0.
        if (index < a->num_files) return entrySize(a, index, name);
    }
    return 0;
}

size_t SarReader::getFileSub(ArchiveInfo* archive, const CBString& name, unsigned char* buf, size_t capacity)
{
    const unsigned int index = getIndexFromFile(archive, name);
    if (index >= archive->num_files || !buf) return 0;
    ArchiveEntry& e = archive->entries[index];
    const int type = entryType(e, name);
    if (!entryInside(archive, e)) return 0;
    switch (type) {
    case compression_spb:
        return decodeSPB(archive->file, e.offset, buf, capacity, e.length);
    case compression_lzss:
        if (e.decoded_length > lzssMaxDecoded(e.length)) return 0;
        return decodeLZSS(archive, int(index), buf, capacity);
    case compression_zbz:
        return decodeZBZ(archive->file, e.offset, buf, capacity);
    default: {
        // The smallest of three limits: length 100, decoded_length 80 and capacity 50 read 50
        // bytes.
        size_t n = e.length < e.decoded_length ? e.length : e.decoded_length;
        if (n > capacity) n = capacity;
        if (n == 0 || fseeko(archive->file, off_t(e.offset), SEEK_SET) != 0) return 0;
        // A short read lowers n, so just the bytes that arrived are translated and reported.
        n = fread(buf, 1, n, archive->file);
        // Stored bytes are translated in place here; the compressed types have already returned
        // from their decoders.
        if (key_table_in_use)
            for (size_t i = 0; i < n; i++) buf[i] = key_table[buf[i]];
        return n;
    }
    }
}

size_t SarReader::getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location)
{
    int loose_location = 0;
    size_t n = DirectReader::getFile(name, buf, capacity, &loose_location);
    if (n) {
        if (location) *location = 0;
        return n;
    }
    // Goes on while nothing has been read, so an entry that gives 0 bytes lets a later archive
    // supply the name.
    for (ArchiveInfo* a = archive_list; a && n == 0; a = a->next) n = getFileSub(a, name, buf, capacity);
    // Also 1 when nothing was found: success shows in the returned size, not in location.
    if (location) *location = 1;
    return n;
}
