// Loose files: lookup through the search folders (with a case-insensitive
// walk), compression by extension and the key-table byte readers.
#include "DirectReader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "decoders.h"
#include "encoding.h"

int DirectReader::getbit_buf = 0;

bool NonAsciiFilename(const CBString& name)
{
    // byte() is unsigned: a plain char may be signed, and 0x83 would then be negative and fail the
    // comparison.
    for (int i = 0; i < name.length(); i++)
        if (name.byte(i) >= 0x80) return true;
    return false;
}

DirectReader::DirectReader(DirPaths* paths, const unsigned char* table)
    : search_paths(paths), key_table_in_use(table != nullptr), owns_search_paths(paths == nullptr)
{
    if (!search_paths) search_paths = new DirPaths(CBString(""));
    for (int i = 0; i < 256; i++) key_table[i] = table ? table[i] : (unsigned char)i;
    read_buffer = new unsigned char[reader_block_size];
    decode_buffer_size = 512;
    decode_buffer = new unsigned char[decode_buffer_size];
    // The lookup returns the first match, so these three cannot be overridden by a later
    // registration of the same extension.
    registerCompressionType("SPB", compression_spb);
    registerCompressionType("JPG", compression_none);
    registerCompressionType("GIF", compression_none);
}

DirectReader::~DirectReader()
{
    delete[] read_buffer;
    delete[] decode_buffer;
    if (owns_search_paths) delete search_paths;
}

int DirectReader::open(const CBString&, int) { return 0; }
int DirectReader::close() { return 0; }
CBString DirectReader::getArchiveName() const { return "direct"; }
int DirectReader::getNumFiles() { return 0; }
ArchiveEntry DirectReader::getFileByIndex(unsigned int) { return ArchiveEntry(); }

void DirectReader::registerCompressionType(const CBString& ext, int type)
{
    CBString upper(ext);
    upper.toupper();
    compression_types.push_back({upper, type});
}

int DirectReader::getRegisteredCompressionType(const CBString& name) const
{
    const int dot = name.reversefind('.');
    // Without a dot the whole name serves as the extension, so a file called just "spb" counts as
    // SPB. midstr clips the length, which overshoots the end.
    CBString ext = dot >= 0 ? name.midstr(dot + 1, name.length()) : name;
    ext.toupper();
    for (const CompressionTypeEntry& e : compression_types)
        if (e.extension == ext) return e.type;
    return compression_none;
}

bool DirectReader::scriptIsCP932() { return dynamic_cast<CP932Encoding*>(file_encoding) != nullptr; }

CBString DirectReader::swapSeparators(const CBString& name, char from, char to)
{
    CBString out(name);
    const int len = out.length();
    const bool cp932 = scriptIsCP932();
    for (int i = 0; i < len;) {
        // Only CP932 has "/" and "\" bytes inside characters (as trail bytes).
        int n = cp932 ? file_encoding->Charsz_impl(out.c_str() + i, nullptr) : 1;
        // A lead byte at the very end counts as one byte: never step past the name.
        if (n < 1 || n > len - i) n = 1;
        // A two-byte character is stepped over whole: in CP932 0x83 0x5C is one katakana whose
        // second byte equals a backslash, and changing it would garble the name. Replacing one
        // byte by another keeps len valid.
        if (n == 1 && out[i] == from) out.at(i) = to;
        i += n;
    }
    return out;
}

CBString DirectReader::convertFromSJISToUTF8(const CBString& s) const
{
    static const CP932Encoding cp932;
    static const UTF8Encoding utf8;
    CBString out;
    const char* p = s.c_str();
    while (*p) {
        int len = 0;
        const unsigned short c = cp932.Decode_impl(p, len, nullptr);
        // Without progress p would stay where it is and the loop would not end, so what has been
        // converted so far is returned.
        if (len <= 0) break;
        // A lead byte cut off by the end, or a code with no character, has
        // nothing to give: a NUL must not enter a path.
        if (c) out += utf8.Encode(c);
        p += len;
    }
    return out;
}

// A folder opens for reading on this system but has no bytes and no
// sensible size: only regular files count.
FILE* DirectReader::openRegularFile(const char* path, const char* mode)
{
    FILE* fp = fopen(path, mode);
    if (!fp) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(fp);
        return nullptr;
    }
    return fp;
}

static bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const DirectReader::DirListing* DirectReader::listFolder(const CBString& path)
{
    const char* real_path = path.empty() ? "/" : path.c_str();
    struct stat st;
    if (stat(real_path, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;

    DirListing& l = folder_cache[path.str()];
    // A folder whose listing was taken within two seconds of its last change
    // may have changed again in the same clock tick, so it is listed again
    // (two seconds: the coarsest time stamps of common file systems).
    const bool settled = l.listed_at.tv_sec - st.st_mtim.tv_sec >= 2;
    // A listing taken at second 100 is reused for a folder changed at 98 but redone for one
    // changed at 99. A folder that could not be read is remembered too, and gives null again
    // without another opendir.
    if (settled && l.dev == st.st_dev && l.ino == st.st_ino && sameTime(l.mtime, st.st_mtim))
        return l.listable ? &l : nullptr;

    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime = st.st_mtim;
    // Both times are fixed before the entries are read. A change during the reading then shows up
    // as a newer mtime, or as one too close to listed_at to count as settled, and the folder is
    // listed again.
    clock_gettime(CLOCK_REALTIME, &l.listed_at);
    l.by_upper.clear();
    DIR* dir = opendir(real_path);
    l.listable = dir != nullptr;
    if (!dir) return nullptr;
    while (struct dirent* e = readdir(dir)) {
        CBString upper(e->d_name);
        upper.toupper();
        l.by_upper.emplace(upper.str(), e->d_name);  // keeps the first in listing order
    }
    closedir(dir);
    return &l;
}

// Follows name one component at a time from folder, matching each upper-cased against the listing
// and appending the spelling found on disk, so "BG/A.PNG" can open "bg/a.png". Null when a folder
// on the way cannot be listed or the last component has no match.
FILE* DirectReader::walkOpen(const CBString& folder, const CBString& name, const char* mode)
{
    CBString current(folder);
    while (!current.empty() && current[current.length() - 1] == '/') current.trunc(current.length() - 1);

    bool last_matched = false;
    int start = 0;
    while (start <= name.length()) {
        int end = name.find('/', start);
        if (end < 0) end = name.length();
        CBString component = name.midstr(start, end - start);
        start = end + 1;

        const DirListing* listing = listFolder(current);
        if (!listing) return nullptr;
        component.toupper();
        auto it = listing->by_upper.find(component.str());
        last_matched = it != listing->by_upper.end();
        // A component without a match leaves current as it is, so the empty one in "bg//a.png"
        // does no harm.
        if (last_matched) {
            current += '/';
            current += it->second.c_str();
        }
    }
    return last_matched ? openRegularFile(current.c_str(), mode) : nullptr;
}

FILE* DirectReader::fileopen(CBString name, const char* mode)
{
    // The file system is addressed in UTF-8.
    if (scriptIsCP932() && NonAsciiFilename(name)) name = convertFromSJISToUTF8(name);

    const int num_paths = search_paths->get_num_paths();
    for (int i = 0; i < (num_paths > 0 ? num_paths : 1); i++) {
        const CBString folder = num_paths > 0 ? search_paths->get_path(i) : CBString("./");
        if (FILE* fp = openRegularFile((folder + name).c_str(), mode)) return fp;
        // The bare name does not depend on the folder: once is enough.
        if (i == 0)
            if (FILE* fp = openRegularFile(name.c_str(), mode)) return fp;
        // The walk comes last within a folder, so an exact spelling wins there; yet a match in
        // another case here beats an exact one in a later folder.
        if (FILE* fp = walkOpen(folder, name, mode)) return fp;
    }
    return nullptr;
}

unsigned char DirectReader::readChar(FILE* fp)
{
    const int c = fgetc(fp);
    // EOF skips the table, so a missing byte is 0 even if the table maps 0 to something else.
    return c == EOF ? 0 : key_table[c];
}

unsigned short DirectReader::readShort(FILE* fp)
{
    // Read in a statement of its own: the operands of | have no fixed order of evaluation, and two
    // reads in one expression could swap the bytes.
    const unsigned hi = readChar(fp);
    return (unsigned short)((hi << 8) | readChar(fp));
}

unsigned long DirectReader::readLong(FILE* fp)
{
    unsigned long v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | readChar(fp);
    return v;
}

size_t DirectReader::fileSize(FILE* fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) return 0;
    return size_t(st.st_size);
}

bool DirectReader::itemSpan(FILE* fp, size_t offset, size_t item_length, size_t* n)
{
    const size_t size = fileSize(fp);
    // An offset right at the end is allowed and gives a span of 0. The next step compares with
    // size - offset, since offset + item_length would wrap for SIZE_MAX; size 100 and offset 40
    // give 60.
    if (offset > size) return false;
    *n = item_length < size - offset ? item_length : size - offset;
    return true;
}

FILE* DirectReader::getFileHandle(CBString name, int& compression_type, size_t* length)
{
    compression_type = compression_none;
    if (length) *length = 0;
    name = swapSeparators(name, '\\', '/');
    if (name.length() < 3) return nullptr;
    FILE* fp = fileopen(name, "rb");
    if (!fp) return nullptr;
    compression_type = getRegisteredCompressionType(name);
    if (!length) return fp;
    // The size is worked out on the same handle; getDecompressedFileLength puts the position back,
    // so the caller still reads from the start.
    if (compression_type == compression_spb || compression_type == compression_zbz)
        *length = getDecompressedFileLength(compression_type, fp, 0);
    else
        *length = fileSize(fp);
    return fp;
}

size_t DirectReader::getDecompressedFileLength(int type, FILE* fp, size_t offset, size_t item_length)
{
    if (type != compression_spb && type != compression_zbz) return 0;
    size_t avail;
    // An SPB item begins with width and height, two bytes each; fewer than four bytes would also
    // make avail - 4 below wrap to a huge value.
    if (!itemSpan(fp, offset, item_length, &avail) || avail < 4) return 0;

    const off_t saved = ftello(fp);
    size_t size = 0;
    if (fseeko(fp, off_t(offset), SEEK_SET) == 0) {
        if (type == compression_spb) {
            const unsigned w = readShort(fp);
            const unsigned h = readShort(fp);
            if (spbFitsStream(w, h, avail - 4)) size = spbImageSize(w, h);
        } else {
            size = decodeZBZSub(fp, offset, nullptr, SIZE_MAX, true);
        }
    }
    if (saved >= 0) fseeko(fp, saved, SEEK_SET);
    return size;
}

size_t DirectReader::getFileLength(const CBString& name)
{
    int type;
    size_t length;
    FILE* fp = getFileHandle(name, type, &length);
    if (!fp) return 0;
    fclose(fp);
    return length;
}

size_t DirectReader::getFile(const CBString& name, unsigned char* buf, size_t capacity, int* location)
{
    int type;
    FILE* fp = getFileHandle(name, type, nullptr);
    if (!fp) return 0;
    // With capacity 0 the plain branch skips fread and memset, so a null buffer is not touched and
    // the result is 0.
    if (!buf) capacity = 0;

    size_t result;
    if (type == compression_zbz) {
        result = decodeZBZ(fp, 0, buf, capacity);
    } else if (type == compression_spb) {
        result = decodeSPB(fp, 0, buf, capacity);
    } else {
        // The file may have grown since its size was asked for: the buffer's
        // capacity is the limit, not the file.
        const size_t length = fileSize(fp);
        result = length < capacity ? length : capacity;
        const size_t got = result ? fread(buf, 1, result, fp) : 0;
        // The file may shrink between fstat and fread: with 80 bytes expected and 75 read, the
        // last 5 become 0 and 80 is still returned, so no returned byte is left unset.
        if (got < result) memset(buf + got, 0, result - got);
    }
    fclose(fp);
    if (location) *location = 0;
    return result;
}
