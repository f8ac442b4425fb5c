// Script integers are 32-bit and wrap on overflow: the one set of helpers
// for doubling, adding or multiplying a script value.
#ifndef VELMORA_WRAPPING_H
#define VELMORA_WRAPPING_H

#include <cstdint>

// v wrapped to a script integer.
inline int wrap(int64_t v) { return int(int32_t(uint32_t(uint64_t(v)))); }
// a × b wrapped the same way; unsigned, so that no intermediate overflows.
inline int wrapMul(int64_t a, int64_t b) { return int(int32_t(uint32_t(uint64_t(a) * uint64_t(b)))); }
// a + b wrapped the same way.
inline int wrapAdd(int a, int b) { return int(int32_t(uint32_t(a) + uint32_t(b))); }

// Text read as atoi reads it (blanks, a sign, digits), saturated at the
// script integer's limits instead of overflowing; 0 when no digits follow.
inline int readDecimal(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > int64_t(1) + INT32_MAX) v = int64_t(1) + INT32_MAX;
    }
    if (negative) return int(-v);
    return v > INT32_MAX ? INT32_MAX : int(v);
}

extern int screen_ratio1, screen_ratio2;
// A script coordinate on the screen: v × screen_ratio1 / screen_ratio2, wrapped.
inline int scriptToScreen(int v) { return wrap(int64_t(v) * screen_ratio1 / (screen_ratio2 ? screen_ratio2 : 1)); }

#endif
