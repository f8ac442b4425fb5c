// Script text encodings (UTF-8 and CP932), the inline codes that text tags
// become, and the character classes the text drawing needs.
#ifndef VELMORA_ENCODING_H
#define VELMORA_ENCODING_H

#include <cstdio>

#include "CBString.h"

class Fontinfo;

class Encoding {
public:
    Encoding(char marker, const char* enc_name, bool tags)
        : text_marker(marker), name(enc_name), has_tags(tags) {}
    virtual ~Encoding() = default;

    // The code point at s; len = bytes consumed. With fi (and tags on),
    // ligatures that fi's face can show and the bar escapes apply.
    // Never consumes the terminating NUL of a truncated character.
    virtual unsigned short Decode_impl(const char* s, int& len, const Fontinfo* fi) const = 0;
    // The len that Decode_impl(s, len, fi) gives.
    virtual int Charsz_impl(const char* s, const Fontinfo* fi) const = 0;
    // Writes the bytes of cp and a NUL into out (room for 4); returns the byte count.
    virtual int Encode(unsigned short cp, char* out) const = 0;
    virtual CBString Encode(unsigned short cp) const = 0;
    // Start of the character before pos, never before start.
    virtual const char* Previous(const char* pos, const char* start) const = 0;

    unsigned short DecodeWithLigatures(const char* s, const Fontinfo& fi, int& len) const
    {
        return Decode_impl(s, len, &fi);
    }
    CBString which() const { return CBString(name); }
    // Characters in s up to its NUL, stepping by Charsz_impl.
    int CharacterCount(const char* s, const Fontinfo* fi = nullptr) const;
    // Applies one style letter ("d", "r", "i", "t", "b", "f", "s") to style.
    void SetStyle(int& style, char tag) const;
    // Translates the one tag at s (inside a ~...~ group) into inline codes;
    // len = bytes consumed. A NUL here means the group never closed: fatal.
    CBString TranslateTag(const char* s, int& len) const;

    char text_marker;
    const char* name;
    bool has_tags;
};

class UTF8Encoding : public Encoding {
public:
    UTF8Encoding() : Encoding('^', "utf8", true) {}
    unsigned short Decode_impl(const char* s, int& len, const Fontinfo* fi) const override;
    int Charsz_impl(const char* s, const Fontinfo* fi) const override;
    int Encode(unsigned short cp, char* out) const override;
    CBString Encode(unsigned short cp) const override;
    const char* Previous(const char* pos, const char* start) const override;

private:
    unsigned short decode(const char* s, int& len, const Fontinfo* fi, bool sizing) const;
};

class CP932Encoding : public Encoding {
public:
    CP932Encoding() : Encoding('`', "cp932", false) {}
    unsigned short Decode_impl(const char* s, int& len, const Fontinfo* fi) const override;
    int Charsz_impl(const char* s, const Fontinfo* fi) const override;
    int Encode(unsigned short cp, char* out) const override;
    CBString Encode(unsigned short cp) const override;
    const char* Previous(const char* pos, const char* start) const override;
};

// The script's encoding; set by the script loader, null before.
extern Encoding* file_encoding;
// The loaded script's encoding; before any script, the engine's own texts in UTF-8.
const Encoding& scriptEncoding();

// Ligature lookup used while decoding with a face: the code point of the
// longest ligature at s that fi's face can show, with its byte length in len,
// or 0 (len untouched) when there is none. Null: no ligatures.
using LigatureLookup = unsigned short (*)(const char* s, const Fontinfo* fi, int& len);
extern LigatureLookup ligature_lookup;

// CP932 tables (generated, see tools/gen_cp932_table.cpp).
struct CP932Entry {
    unsigned short value;          // code point of a single byte
    const unsigned short* table;   // lead byte: code points by trail byte; else null
};
extern const CP932Entry fmcp932_tbl[256];
// By high byte of the code point: CP932 codes by its low byte (>= 256: two
// bytes, high first), or null where nothing in that block maps.
extern const unsigned short* const tocp932_tbl[256];

// Inline code `code` with argument add + mult * N, N being the digits from
// s + 1; len grows by one per digit.
CBString set_int(char code, const char* s, int& len, int mult, int add);
// The 14-bit argument of the inline code at p.
int get_int(const char* p);

bool isSpace(unsigned short ch);
bool isNonspacing(unsigned short ch);

// s with every ~tag~ group translated (in the script's encoding).
CBString parseTags(const CBString& s);

// text, decoded with the script's encoding, as UTF-8.
CBString toUTF8(const CBString& text);

// Writes text, decoded with the script's encoding, as UTF-8 with a line feed
// as \n, other control characters as \xNN and a quote or backslash escaped.
void printEscaped(FILE* out, const CBString& text);

#endif
