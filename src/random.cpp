#include "random.h"

#include <ctime>

int64_t seed = 1;

static const int64_t modulus = 2147483647;

// Schrage's method: 48271 * s mod (2^31 - 1) without overflow.
static int64_t step(int64_t s)
{
    const int64_t q = 44488, r = 3399;
    const int64_t t = 48271 * (s % q) - r * (s / q);
    return t > 0 ? t : t + modulus;
}

void init_rnd_from(int64_t seconds)
{
    int64_t s = seconds % modulus;
    if (s < 0) s += modulus;
    // 0 would stay 0 for ever; use 1 in its place.
    if (s == 0) s = 1;
    for (int i = 0; i < 3; i++) s = step(s);
    seed = s;
}

void init_rnd() { init_rnd_from(int64_t(time(nullptr))); }

int get_rnd(int lo, int hi)
{
    seed = step(seed);
    const double d = double(seed) / double(modulus);
    // The span wraps as 32-bit signed arithmetic would, without overflowing.
    const int32_t n = int32_t(uint32_t(hi) - uint32_t(lo) + 1u);
    const int32_t off = int32_t(double(n) * d);
    return int32_t(uint32_t(lo) + uint32_t(off));
}
