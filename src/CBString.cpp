/*
 * Searches, cuts, edits and formats a byte string kept in a std::string, with int positions that
 * count bytes. Positions out of range are clamped or give an empty result, -1 or no change, so
 * callers needn't check them first. Both printf-style methods go through one helper that appends.
 */
#include "CBString.h"

#include <cstdarg>
#include <cstdio>

int CBString::compare(const CBString& a, const CBString& b)
{
    const int n = a.length() < b.length() ? a.length() : b.length();
    for (int i = 0; i < n; i++) {
        // Bytes compare as signed, so those from 0x80 up sort before ASCII: 0x82 counts as -126.
        const signed char x = (signed char)a.s_[size_t(i)];
        const signed char y = (signed char)b.s_[size_t(i)];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.length() == b.length() ? 0 : (a.length() < b.length() ? -1 : 1);
}

CBString CBString::midstr(int pos, int len) const
{
    if (pos < 0) {
        // A negative start uses up length: midstr(-2, 5) of "abcdef" gives "abc".
        len += pos;
        pos = 0;
    }
    if (pos >= length() || len <= 0) return CBString();
    if (len > length() - pos) len = length() - pos;
    return CBString(s_.substr(size_t(pos), size_t(len)));
}

int CBString::find(const CBString& needle, int pos) const
{
    if (pos < 0) pos = 0;
    if (pos > length()) return -1;
    const size_t r = s_.find(needle.s_, size_t(pos));
    return r == std::string::npos ? -1 : int(r);
}

int CBString::find(char c, int pos) const
{
    if (pos < 0) pos = 0;
    if (pos >= length()) return -1;
    const size_t r = s_.find(c, size_t(pos));
    return r == std::string::npos ? -1 : int(r);
}

int CBString::reversefind(char c, int pos) const
{
    // An empty string makes pos -1, so the loop is skipped.
    if (pos < 0 || pos >= length()) pos = length() - 1;
    for (int i = pos; i >= 0; i--)
        if (s_[size_t(i)] == c) return i;
    return -1;
}

bool CBString::startsWith(const char* prefix) const
{
    const std::string p(prefix ? prefix : "");
    return s_.compare(0, p.size(), p) == 0;
}

bool CBString::endsWith(const char* suffix) const
{
    const std::string p(suffix ? suffix : "");
    return s_.size() >= p.size() && s_.compare(s_.size() - p.size(), p.size(), p) == 0;
}

void CBString::remove(int pos, int len)
{
    if (pos < 0 || pos >= length() || len <= 0) return;
    s_.erase(size_t(pos), size_t(len));
}

void CBString::insertChr(int pos, char c)
{
    if (pos < 0) pos = 0;
    if (pos > length()) pos = length();
    s_.insert(size_t(pos), 1, c);
}

void CBString::findreplace(const CBString& from, const CBString& to)
{
    if (from.empty()) return;
    size_t at = 0;
    while ((at = s_.find(from.s_, at)) != std::string::npos) {
        s_.replace(at, from.s_.size(), to.s_);
        // Stepping past the inserted text keeps replacing "a" with "aa" from looping forever.
        at += to.s_.size();
    }
}

void CBString::toupper()
{
    for (char& c : s_)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

void CBString::tolower()
{
    for (char& c : s_)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

static void vappend(std::string& out, const char* fmt, va_list ap)
{
    va_list copy;
    // vsnprintf uses up its list, so measuring works on a copy and ap stays fresh for the second
    // pass, needed from 256 characters on.
    va_copy(copy, ap);
    char small[256];
    const int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), fmt, ap);
    out.append(big.data(), size_t(n));
}

void CBString::format(const char* fmt, ...)
{
    // Building apart from s_ keeps arguments that point into this string readable until the swap.
    std::string out;
    va_list ap;
    va_start(ap, fmt);
    vappend(out, fmt, ap);
    va_end(ap);
    s_.swap(out);
}

void CBString::formata(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vappend(s_, fmt, ap);
    va_end(ap);
}
