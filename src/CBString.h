// Byte string used for all text, names and paths. Bytes are kept as they are
// (UTF-8 or CP932 as the script says); nothing here knows about characters.
#ifndef VELMORA_CBSTRING_H
#define VELMORA_CBSTRING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CBString {
public:
    CBString() = default;
    CBString(const char* s) : s_(s ? s : "") {}
    CBString(const char* s, int len) : s_(s ? s : "", s && len > 0 ? size_t(len) : 0) {}
    CBString(char c) : s_(1, c) {}
    CBString(char c, int count) : s_(count > 0 ? size_t(count) : 0, c) {}
    CBString(const std::string& s) : s_(s) {}
    CBString(std::string&& s) : s_(std::move(s)) {}

    int length() const { return int(s_.size()); }
    bool empty() const { return s_.empty(); }
    const char* data() const { return s_.c_str(); }
    const char* c_str() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }

    // Out-of-range reads give NUL, as reading a NUL-terminated buffer would.
    char operator[](int i) const { return i >= 0 && i < length() ? s_[size_t(i)] : '\0'; }
    char& at(int i) { return s_[size_t(i)]; }
    unsigned char byte(int i) const { return (unsigned char)(*this)[i]; }

    CBString& operator+=(const CBString& o) { s_ += o.s_; return *this; }
    CBString& operator+=(const char* o) { if (o) s_ += o; return *this; }
    CBString& operator+=(char c) { s_ += c; return *this; }
    CBString& append(const char* p, int len) { if (p && len > 0) s_.append(p, size_t(len)); return *this; }

    friend CBString operator+(const CBString& a, const CBString& b) { return CBString(a.s_ + b.s_); }
    friend CBString operator+(const CBString& a, const char* b) { CBString r(a); r += b; return r; }
    friend CBString operator+(const char* a, const CBString& b) { CBString r(a); r += b; return r; }
    friend CBString operator+(const CBString& a, char b) { CBString r(a); r += b; return r; }

    friend bool operator==(const CBString& a, const CBString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CBString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const CBString& a, const CBString& b) { return !(a == b); }
    friend bool operator!=(const CBString& a, const char* b) { return !(a == b); }
    // The order scripts see: bytes as signed chars, a prefix before the longer text.
    friend bool operator<(const CBString& a, const CBString& b) { return compare(a, b) < 0; }
    static int compare(const CBString& a, const CBString& b);

    // Bytes [pos, pos + len), clipped to the string; a negative pos shortens
    // len by that much and starts at 0.
    CBString midstr(int pos, int len) const;
    // Index of the first occurrence at or after pos, or -1.
    int find(const CBString& needle, int pos = 0) const;
    int find(char c, int pos = 0) const;
    // Index of the last occurrence of c at or before pos (default: the end), or -1.
    int reversefind(char c, int pos = -1) const;
    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;

    void trunc(int len) { if (len >= 0 && len < length()) s_.resize(size_t(len)); }
    void clear() { s_.clear(); }
    void remove(int pos, int len);
    void insertChr(int pos, char c);
    void findreplace(const CBString& from, const CBString& to);
    void toupper();  // ASCII letters only
    void tolower();  // ASCII letters only
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void formata(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string s_;
};

// FNV-1a: command words and names are short, and this hashes them in a few
// instructions a byte.
template <> struct std::hash<CBString> {
    size_t operator()(const CBString& s) const noexcept
    {
        uint64_t h = 1469598103934665603ull;
        for (const char c : s.str()) {
            h ^= (unsigned char)c;
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
};

#endif
