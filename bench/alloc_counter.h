// Counts every heap allocation of a benchmark program. Include it in exactly
// one source file of the program.
#ifndef VELMORA_BENCH_ALLOC_COUNTER_H
#define VELMORA_BENCH_ALLOC_COUNTER_H

#include <atomic>
#include <cstdlib>
#include <new>

static std::atomic<long long> allocation_count{0};

// Out of line, so that the compiler does not pair a free with a new it sees.
__attribute__((noinline)) static void* allocate(size_t n)
{
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) static void release(void* p) { free(p); }

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

#endif
