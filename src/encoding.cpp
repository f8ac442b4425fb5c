/*
 * Converts text between bytes and 16-bit code points, in UTF-8 or CP932, and packs ~tags~ into
 * control codes within the text. parseTags walks a string with the encoding that scriptEncoding
 * gives and has TranslateTag replace the tags. Numeric tags become three bytes through set_int,
 * which the UTF-8 decoder steps over as one unit and get_int turns back into a number. The
 * encoding and the ligature lookup are shared globals, so changing them affects later calls
 * everywhere.
 */
#include "encoding.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "process_exit.h"

Encoding* file_encoding = nullptr;
// Returns the ligature's code point and sets the number of bytes it covers. 0 means no ligature,
// and while the pointer is null decoding goes on without them.
LigatureLookup ligature_lookup = nullptr;

const Encoding& scriptEncoding()
{
    // The fallback is built on first use, so text can be handled before file_encoding is set.
    static const UTF8Encoding utf8;
    if (file_encoding) return *file_encoding;
    return utf8;
}

namespace {

// Copies up to n bytes after the lead into c, stopping at a NUL so that a
// truncated character never takes the terminator; missing bytes read as 0.
// A multibyte character also stops at a line feed, which is never part of
// one, so that a lead byte at the end of a line leaves the line end alone.
// Returns the length of the character as far as it goes (1 to n + 1).
int trailBytes(const unsigned char* u, int n, unsigned char* c, bool multibyte = false)
{
    // got counts the bytes taken and is also the next index into c. For E3 81 at the end of the
    // text and n = 2, c becomes 81 00 and the result is 2.
    int got = 0;
    for (int i = 0; i < n; ++i) c[i] = 0;
    while (got < n && u[got + 1] != 0 && !(multibyte && u[got + 1] == '\n')) {
        c[got] = u[got + 1];
        ++got;
    }
    return 1 + got;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared operations

int Encoding::CharacterCount(const char* s, const Fontinfo* fi) const
{
    if (!s) return 0;
    int count = 0;
    while (*s) {
        // The size depends on the face: with one, a ligature counts as a single character. The
        // check below keeps a size of 0 from looping forever.
        int n = Charsz_impl(s, fi);
        if (n <= 0) break;
        s += n;
        ++count;
    }
    return count;
}

void Encoding::SetStyle(int& style, char tag) const
{
    // The style has three independent bits, 1, 2 and 4. One letter clears a bit and its partner
    // toggles it, so from style 3 an 'i' gives 2 and a second 'i' gives 3 again; 'd' clears all
    // three.
    switch (tag) {
    case 'd': style = 0; break;
    case 'r': style &= ~1; break;
    case 'i': style ^= 1; break;
    case 't': style &= ~2; break;
    case 'b': style ^= 2; break;
    case 'f': style &= ~4; break;
    case 's': style ^= 4; break;
    case ' ': break;
    case '*': case '+': case '-': case '/':
    case 'n': case 'u': case 'x': case 'y':
        fprintf(stderr, "Warning: tag ~%c~ cannot be used in this context\n", tag);
        break;
    default:
        fprintf(stderr, "Warning: unknown tag ~%c~\n", tag);
        break;
    }
}

CBString Encoding::TranslateTag(const char* s, int& len) const
{
    // s points at the tag letter, behind the '~'. len starts at 1 for that letter and set_int adds
    // the digits, so the loop in parseTags moves on even after an unknown tag.
    len = 1;
    const char c = s[0];
    switch (c) {
    case '\0':
        // The text ended inside a tag. The loop in parseTags looks only for '~', so it must not
        // step past the terminator.
        fputs("Error: non-matching ~tags~\n", stderr);
        exitProcess(1);
    case ' ': return CBString();
    case 'd': return CBString('\x10');
    case 'r': return CBString('\x11');
    case 'i': return CBString('\x12');
    case 't': return CBString('\x13');
    case 'b': return CBString('\x14');
    case 'f': return CBString('\x15');
    case 's': return CBString('\x16');
    // These two codes take one argument byte, not two; decode() relies on that when it skips 0x1F.
    case 'n': return CBString("\x1F\x10");
    case 'u': return CBString("\x1F\x11");
    // The number is stored as it is: ~=20~ becomes 17 14 FF, where FF stands for the zero high
    // group.
    case '=': return set_int(0x17, s, len, 1, 0);
    case '%': return set_int(0x19, s, len, 1, 0);
    // The size code subtracts its argument, so "+" makes the text smaller.
    case '+': return set_int(0x18, s, len, -1, 8192);
    case '-': return set_int(0x18, s, len, 1, 8192);
    case 'c': return set_int(0x1E, s, len, 1, 0);
    case 'x':
    case 'y': {
        const bool x = c == 'x';
        if (s[1] == '+' || s[1] == '-') {
            // The letter and the sign are both consumed, and s + 1 makes set_int start at the
            // digit behind the sign. ~x-5~ is stored as 8187 under 0x1A, while ~x5~ is stored as 5
            // under 0x1B.
            len = 2;
            return set_int(x ? 0x1A : 0x1C, s + 1, len, s[1] == '+' ? 1 : -1, 8192);
        }
        return set_int(x ? 0x1B : 0x1D, s, len, 1, 0);
    }
    default:
        fprintf(stderr, "Warning: unknown tag ~%c~\n", c);
        return CBString();
    }
}

// ---------------------------------------------------------------------------
// UTF-8

unsigned short UTF8Encoding::decode(const char* s, int& len, const Fontinfo* fi, bool sizing) const
{
    // A length of 0 is returned only for null. Callers that loop over text stop or force a step on
    // it.
    if (!s) {
        len = 0;
        return 0;
    }
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    const unsigned b = u[0];
    unsigned char c[3];

    if (b >= 0x80) {
        if (b < 0xC0) {
            if (sizing)
                fputs("Warning: NextCharSize called on incomplete character\n", stderr);
            else
                fprintf(stderr, "Warning: UTF8Encoding::Decode called on incomplete character (string: %.128s)\n", s);
        }
        // Ligatures apply only with tags enabled and a face given. They are tried before the plain
        // decoding, since they may cover several characters.
        if (has_tags && fi && ligature_lookup) {
            int n = 0;
            if (unsigned short cp = ligature_lookup(s, fi, n)) {
                len = n;
                return cp;
            }
        }
        // A stray continuation byte is taken as the lead of a two-byte form.
        if (b < 0xE0) {
            len = trailBytes(u, 1, c, true);
            // C3 A9 gives 3 * 64 + 0x29 = 0xE9.
            return (unsigned short)(((b - 0xC0u) * 64u) | (c[0] & 0x7Fu));
        }
        // Only the low 16 bits of a code point beyond the BMP are kept.
        if (b >= 0xF0) {
            len = trailBytes(u, 3, c, true);
            // The lead byte carries only bits that don't fit and is left out: F0 9F 98 80
            // (U+1F600) gives 0xF600.
            return (unsigned short)(((c[0] & 0x0Fu) * 4096u) | ((c[1] & 0x7Fu) * 64u) | (c[2] & 0x7Fu));
        }
        // Zero width non-joiner: never drawn, it goes with the next character
        // and so keeps a ligature from spanning it.
        if (b == 0xE2 && u[1] == 0x80 && u[2] == 0x8C) {
            // Nothing follows to join with, so the three bytes are used up with code 0 and the
            // terminator stays for the caller.
            if (u[3] == 0) {
                len = 3;
                return 0;
            }
            int n = 0;
            // The joiner and the next character are reported as one unit, with both lengths added,
            // so a joiner before 'f' gives 'f' with length 4.
            unsigned short cp = decode(s + 3, n, fi, sizing);
            len = 3 + n;
            return cp;
        }
        len = trailBytes(u, 2, c, true);
        // The cast drops the marker bits of the lead byte: E3 81 82 gives 0x3042.
        return (unsigned short)((b * 4096u) | ((c[0] & 0x7Fu) * 64u) | (c[1] & 0x7Fu));
    }

    if (has_tags) {
        if (b >= 0x17 && b <= 0x1E) {
            // The code itself is returned and len covers its two argument bytes, which get_int
            // reads. The line feed stop is left off because an argument may well be 0x0A, as in
            // ~=10~.
            len = trailBytes(u, 2, c);
            return (unsigned short)b;
        }
        if (b == 0x1F) {
            len = trailBytes(u, 1, c);
            return 0x1F;
        }
        // Without a face a bar is an ordinary character, so parseTags copies it unchanged and it
        // takes effect only when a face is supplied.
        if (fi) {
            // "||" shows a bar; a single bar is dropped and only splits ligatures.
            if (b == '|') {
                if (u[1] == '|') {
                    len = 2;
                    return '|';
                }
                if (u[1] == 0) {
                    len = 1;
                    return 0;
                }
                int n = 0;
                // The bar and the next character form one unit. A ligature may still begin right
                // after the bar.
                unsigned short cp = decode(s + 1, n, fi, sizing);
                len = 1 + n;
                return cp;
            }
            if (ligature_lookup) {
                int n = 0;
                if (unsigned short cp = ligature_lookup(s, fi, n)) {
                    len = n;
                    return cp;
                }
            }
        }
    }
    // A NUL also comes back with length 1, so callers must test for the end of the text before
    // decoding.
    len = 1;
    return (unsigned short)b;
}

unsigned short UTF8Encoding::Decode_impl(const char* s, int& len, const Fontinfo* fi) const
{
    return decode(s, len, fi, false);
}

int UTF8Encoding::Charsz_impl(const char* s, const Fontinfo* fi) const
{
    int len = 0;
    // Sizing runs the full decoder, so sizes agree with Decode_impl; the flag only changes the
    // wording of a warning.
    decode(s, len, fi, true);
    return len;
}

int UTF8Encoding::Encode(unsigned short cp, char* out) const
{
    // out needs room for four bytes, three for the longest form and the terminator; the result
    // leaves the terminator out. 0xE9 takes the two-byte form C3 A9.
    int n;
    if (cp < 0x80) {
        out[0] = char(cp);
        n = 1;
    } else if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        n = 2;
    } else {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        n = 3;
    }
    out[n] = '\0';
    return n;
}

CBString UTF8Encoding::Encode(unsigned short cp) const
{
    char buf[4];
    int n = Encode(cp, buf);
    return CBString(buf, n);
}

const char* UTF8Encoding::Previous(const char* pos, const char* start) const
{
    // At most one byte lies before pos, so the answer is start without looking at the text.
    // Otherwise the loop below backs over continuation bytes (10xxxxxx) to a lead byte.
    if (!pos || pos <= start + 1) return start;
    const char* p = pos - 1;
    while (p > start && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    return p;
}

// ---------------------------------------------------------------------------
// CP932

unsigned short CP932Encoding::Decode_impl(const char* s, int& len, const Fontinfo*) const
{
    if (!s) {
        len = 0;
        return 0;
    }
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    const CP932Entry& e = fmcp932_tbl[u[0]];
    // An entry without a table is a complete single-byte character; one with a table is a lead
    // byte, and the next byte indexes that table.
    if (!e.table) {
        len = 1;
        return e.value;
    }
    if (u[1] == 0 || u[1] == '\n') {  // lead byte cut off by the end of the text or line
        // Only the lead byte is used up, so the NUL or line feed is still seen by the caller.
        len = 1;
        return 0;
    }
    len = 2;
    return e.table[u[1]];
}

int CP932Encoding::Charsz_impl(const char* s, const Fontinfo* fi) const
{
    int len = 0;
    Decode_impl(s, len, fi);
    return len;
}

int CP932Encoding::Encode(unsigned short cp, char* out) const
{
    const unsigned short* block = tocp932_tbl[cp >> 8];
    // A missing block or a zero entry means that no CP932 form is known. The output is then an
    // empty string with length 0.
    const unsigned short code = block ? block[cp & 0xFF] : 0;
    int n = 0;
    if (code >= 256) {
        // Codes from 256 up are two bytes, lead byte first: 0x82A0 is written as 82 A0.
        out[n++] = char(code >> 8);
        out[n++] = char(code & 0xFF);
    } else if (code != 0) {
        out[n++] = char(code);
    }
    out[n] = '\0';
    return n;
}

CBString CP932Encoding::Encode(unsigned short cp) const
{
    char buf[4];
    int n = Encode(cp, buf);
    return CBString(buf, n);
}

const char* CP932Encoding::Previous(const char* pos, const char* start) const
{
    // Trail bytes overlap lead bytes, so only a walk from the start is sure.
    const char* last = start;
    if (!pos) return start;
    // last trails p by one character. If pos lies inside a character, the result is the start of
    // that one.
    for (const char* p = start; p < pos;) {
        last = p;
        int n = Charsz_impl(p, nullptr);
        if (n <= 0) break;
        p += n;
    }
    return last;
}

// ---------------------------------------------------------------------------
// Inline codes and tags

CBString set_int(char code, const char* s, int& len, int mult, int add)
{
    short n = 0;  // 16-bit on purpose: long digit runs wrap, and only 14 bits are kept anyway
    // Digits start behind the character at s, and none at all means 0. len is added to, not set,
    // so the caller must give it a starting value.
    for (const char* p = s + 1; *p >= '0' && *p <= '9'; ++p) {
        n = short(n * 10 + (*p - '0'));
        ++len;
    }
    const unsigned v = unsigned(add + mult * n);
    // The number is split into two 7-bit groups, low one first: 300 gives 2C 02. No group exceeds
    // 0x7F, so 0xFF can't be mistaken for a real one.
    const unsigned lo = v & 0x7F, hi = (v >> 7) & 0x7F;
    // 0xFF stands for a zero group so that the text holds no NUL.
    CBString r(code);
    r += char(lo ? lo : 0xFF);
    r += char(hi ? hi : 0xFF);
    return r;
}

int get_int(const char* p)
{
    // p points at the code byte and both argument bytes must be present. The result is 0 to 16383;
    // for signed tags it still contains the 8192 added when they were packed.
    const unsigned char lo = static_cast<unsigned char>(p[1]);
    const unsigned char hi = static_cast<unsigned char>(p[2]);
    return (lo == 0xFF ? 0 : lo) + (hi == 0xFF ? 0 : hi) * 128;
}

CBString parseTags(const CBString& s)
{
    const Encoding& enc = scriptEncoding();
    CBString r;
    const char* p = s.c_str();
    // A leading text marker is copied before any decoding, so it is never taken for the start of a
    // tag.
    if (*p && *p == enc.text_marker) r += *p++;
    while (*p) {
        int len = 0;
        // Decoding whole characters matters here: in CP932 the second byte of a character can have
        // the value of '~' and must not open a tag.
        const unsigned short c = enc.Decode_impl(p, len, nullptr);
        if (enc.has_tags && c == '~') {
            // "~~" stands for one '~', and a single one at the very end of the text is kept as it
            // is.
            if (p[1] == '~' || p[1] == '\0') {
                r += '~';
                p += p[1] ? 2 : 1;
                continue;
            }
            ++p;
            // One pair of '~' may hold several tags, with spaces between them giving nothing: "~b
            // =20~x" becomes 14 17 14 FF and then x.
            while (*p != '~') {
                int n = 0;
                r += enc.TranslateTag(p, n);
                p += n;
            }
            ++p;
            continue;
        }
        // The original bytes are copied rather than encoded again, so characters that don't
        // survive a round trip are kept.
        r.append(p, len);
        p += len;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Character classes

bool isSpace(unsigned short ch)
{
    // Tab and line feed are not included, nor is the zero width space 0x200B, which lies just past
    // the range.
    return ch == 0x0020 || ch == 0x00A0 || ch == 0x1680 || ch == 0x180E ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

namespace {

// Both ends are inclusive. The table below must stay sorted and free of overlaps, because
// isNonspacing searches it by halves.
struct Range {
    unsigned short first, last;
};

// General category Mn of the BMP (Unicode 5.1), with a few neighbours merged
// in to keep the ranges few.
const Range nonspacing_ranges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0487}, {0x0591, 0x05BF}, {0x05C1, 0x05C5}, {0x05C7, 0x05C7},
    {0x0610, 0x061A}, {0x064B, 0x065E}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x07EB, 0x07F3},
    {0x0901, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0954},
    {0x0962, 0x0963}, {0x0981, 0x0981}, {0x09BC, 0x09BC}, {0x09C1, 0x09C4}, {0x09CD, 0x09CD},
    {0x09E2, 0x09E3}, {0x0A01, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A41, 0x0A42}, {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D}, {0x0A51, 0x0A51}, {0x0A70, 0x0A71}, {0x0A75, 0x0A75}, {0x0A81, 0x0A82},
    {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC5}, {0x0AC7, 0x0AC8}, {0x0ACD, 0x0ACD}, {0x0AE2, 0x0AE3},
    {0x0B01, 0x0B01}, {0x0B3C, 0x0B3C}, {0x0B3F, 0x0B3F}, {0x0B41, 0x0B44}, {0x0B4D, 0x0B4D},
    {0x0B56, 0x0B56}, {0x0B62, 0x0B63}, {0x0B82, 0x0B82}, {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD},
    {0x0C3E, 0x0C40}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C62, 0x0C63},
    {0x0CBC, 0x0CBC}, {0x0CBF, 0x0CBF}, {0x0CC6, 0x0CC6}, {0x0CCC, 0x0CCD}, {0x0CE2, 0x0CE3},
    {0x0D41, 0x0D44}, {0x0D4D, 0x0D4D}, {0x0D62, 0x0D63}, {0x0DCA, 0x0DCA}, {0x0DD2, 0x0DD4},
    {0x0DD6, 0x0DD6}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F71, 0x0F7E}, {0x0F80, 0x0F84}, {0x0F86, 0x0F87},
    {0x0F90, 0x0F97}, {0x0F99, 0x0FBC}, {0x0FC6, 0x0FC6}, {0x102D, 0x1030}, {0x1032, 0x1037},
    {0x1039, 0x103A}, {0x103D, 0x103E}, {0x1058, 0x1059}, {0x105E, 0x1060}, {0x1071, 0x1074},
    {0x1082, 0x1082}, {0x1085, 0x1086}, {0x108D, 0x108D}, {0x135F, 0x135F}, {0x1712, 0x1714},
    {0x1732, 0x1734}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B7, 0x17BD}, {0x17C6, 0x17C6},
    {0x17C9, 0x17D3}, {0x17DD, 0x17DD}, {0x180B, 0x180D}, {0x18A9, 0x18A9}, {0x1920, 0x1922},
    {0x1927, 0x1928}, {0x1932, 0x1932}, {0x1939, 0x193B}, {0x1A17, 0x1A18}, {0x1B00, 0x1B03},
    {0x1B34, 0x1B34}, {0x1B37, 0x1B3A}, {0x1B3C, 0x1B3C}, {0x1B42, 0x1B42}, {0x1B6B, 0x1B73},
    {0x1B80, 0x1B81}, {0x1BA2, 0x1BA5}, {0x1BA8, 0x1BA9}, {0x1C2C, 0x1C33}, {0x1C36, 0x1C37},
    {0x1DC0, 0x1DE6}, {0x1DFE, 0x1DFF}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x20E5, 0x20F0},
    {0x2DE0, 0x2DFF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xA66F, 0xA66F}, {0xA67C, 0xA67D},
    {0xA802, 0xA802}, {0xA806, 0xA806}, {0xA80B, 0xA80B}, {0xA825, 0xA826}, {0xA8C4, 0xA8C4},
    {0xA926, 0xA92D}, {0xA947, 0xA951}, {0xAA29, 0xAA2E}, {0xAA31, 0xAA32}, {0xAA35, 0xAA36},
    {0xAA43, 0xAA43}, {0xAA4C, 0xAA4C}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE26},
};

}  // namespace

bool isNonspacing(unsigned short ch)
{
    // First range that does not end before ch.
    const Range* r = std::lower_bound(std::begin(nonspacing_ranges), std::end(nonspacing_ranges), ch,
                                      [](const Range& a, unsigned short c) { return a.last < c; });
    // The range found may begin after ch: 0x0400 finds 0x0483 to 0x0487 and is rejected, while
    // 0x0301 lies within the first range. Past the last range there is nothing to compare.
    return r != std::end(nonspacing_ranges) && r->first <= ch;
}

// Calls f with each code point of text, decoded with the script's encoding
// (no face, so no ligatures).
template <typename F>
static void forEachCodePoint(const CBString& text, F f)
{
    const Encoding& enc = scriptEncoding();
    const char* p = text.c_str();
    // The end comes from the stored length, not from a terminator, so a NUL inside the text
    // doesn't stop the walk.
    const char* end = p + text.length();
    while (p < end) {
        int len = 0;
        const unsigned short ch = enc.Decode_impl(p, len, nullptr);
        // Each round must advance by at least one byte and stay within the text, whatever length
        // the decoder reports.
        if (len <= 0) len = 1;
        if (len > end - p) len = int(end - p);
        f(ch);
        p += len;
    }
}

void printEscaped(FILE* out, const CBString& text)
{
    const UTF8Encoding utf8;
    forEachCodePoint(text, [&](unsigned short ch) {
        // The line feed is tested first because it is also below 32, where it would come out as
        // \x0a.
        if (ch == '\n') fputs("\\n", out);
        else if (ch < 32) fprintf(out, "\\x%02x", ch);
        else if (ch == '"' || ch == '\\') fprintf(out, "\\%c", char(ch));
        else {
            // Output is UTF-8 whatever the script's encoding is. Encode adds the terminator that
            // fputs needs.
            char bytes[8] = {};
            utf8.Encode(ch, bytes);
            fputs(bytes, out);
        }
    });
}

CBString toUTF8(const CBString& text)
{
    const UTF8Encoding utf8;
    CBString out;
    forEachCodePoint(text, [&](unsigned short ch) {
        char bytes[8];
        // Encode fills bytes while the arguments are being evaluated, so append already finds them
        // there.
        out.append(bytes, utf8.Encode(ch, bytes));
    });
    return out;
}
