// Script integers are 32-bit and wrap on overflow: the one set of helpers
// for every place that doubles, adds or multiplies a script value, so that
// no such value ever overflows a plain int.
#ifndef VELMORA_SCRIPT_INT_H
#define VELMORA_SCRIPT_INT_H

#include <cstdint>

extern int screen_ratio1, screen_ratio2;

namespace script_int {

// v reduced to 32 bits, as the script's own arithmetic would leave it.
inline int wrap(int64_t v) { return int(int32_t(uint32_t(uint64_t(v)))); }
inline int add(int a, int b) { return int(int32_t(uint32_t(a) + uint32_t(b))); }
inline int sub(int a, int b) { return int(int32_t(uint32_t(a) - uint32_t(b))); }
// Unsigned, so that no intermediate overflows.
inline int mul(int64_t a, int64_t b) { return int(int32_t(uint32_t(uint64_t(a) * uint64_t(b)))); }
inline int twice(int v) { return add(v, v); }
// A script coordinate on the screen: v × screen_ratio1 / screen_ratio2.
inline int ratio(int v) { return wrap(int64_t(v) * screen_ratio1 / (screen_ratio2 ? screen_ratio2 : 1)); }

}  // namespace script_int

#endif
