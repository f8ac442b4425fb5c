// The engine's pseudo-random generator: Park and Miller's minimal standard
// generator (multiplier 48271), main thread only.
#ifndef VELMORA_RANDOM_H
#define VELMORA_RANDOM_H

#include <cstdint>

extern int64_t seed;

// Seeds from the calendar time in seconds.
void init_rnd();
// Seeds from a given clock reading (what init_rnd does with the time).
void init_rnd_from(int64_t seconds);
// One step; a value from lo to hi inclusive for lo <= hi.
int get_rnd(int lo, int hi);

#endif
