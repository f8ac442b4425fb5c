// SDL clears every surface it creates, and its decoders write every pixel of
// a picture, so each page of a large block is touched at once. On a virtual
// machine each first touch of a 4 KB page costs microseconds: a full-screen
// surface costs some 1,200 faults. Large blocks are therefore mapped on 2 MB
// boundaries and offered to the kernel for transparent huge pages, which
// takes a handful of faults. Zeroed blocks (calloc) stay with libc: the
// engine's layers come from there and must leave the pages they never draw
// on untouched; only the screen surfaces, drawn whole, ask for huge pages.
#include "sdl_memory.h"

#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sanitizer.h"

// The sanitizer's allocator must see every block to check it: that build
// leaves SDL with its own functions.
#ifndef VELMORA_ASAN
namespace {

constexpr size_t huge_page = size_t(2) << 20;
constexpr size_t small_page = 4096;
constexpr int max_blocks = 256;

struct Block {
    void* p;
    size_t size;  // as asked for
    size_t mapped;
};

std::mutex blocks_lock;
Block blocks[max_blocks];
std::atomic<int> block_count{0};

// Whether p is a block of ours; it is taken off the list when asked.
bool findBlock(void* p, Block* found, bool remove)
{
    if (!p || block_count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> hold(blocks_lock);
    const int n = block_count.load(std::memory_order_relaxed);
    for (int i = 0; i < n; i++) {
        if (blocks[i].p != p) continue;
        *found = blocks[i];
        if (remove) {
            blocks[i] = blocks[n - 1];
            block_count.store(n - 1, std::memory_order_release);
        }
        return true;
    }
    return false;
}

void setSize(void* p, size_t size)
{
    std::lock_guard<std::mutex> hold(blocks_lock);
    for (int i = 0; i < block_count.load(std::memory_order_relaxed); i++)
        if (blocks[i].p == p) blocks[i].size = size;
}

void* mapLarge(size_t size)
{
    if (size > SIZE_MAX - 2 * huge_page) return nullptr;
    const size_t mapped = (size + small_page - 1) & ~(small_page - 1);
    // Over-map, then trim to a 2 MB boundary.
    const size_t span = mapped + huge_page;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + span, used_end = aligned + mapped;
    if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, mapped, MADV_HUGEPAGE);

    std::lock_guard<std::mutex> hold(blocks_lock);
    const int n = block_count.load(std::memory_order_relaxed);
    if (n == max_blocks) {
        munmap(p, mapped);
        return nullptr;
    }
    blocks[n] = {p, size, mapped};
    block_count.store(n + 1, std::memory_order_release);
    return p;
}

void* SDLCALL sdlMalloc(size_t size)
{
    if (size >= huge_page)
        if (void* p = mapLarge(size)) return p;
    return malloc(size);
}

void* SDLCALL sdlCalloc(size_t count, size_t size) { return calloc(count, size); }

void SDLCALL sdlFree(void* p)
{
    Block b;
    if (findBlock(p, &b, true)) munmap(b.p, b.mapped);
    else free(p);
}

void* SDLCALL sdlRealloc(void* p, size_t size)
{
    Block b;
    const bool ours = findBlock(p, &b, false);
    if (!ours && size < huge_page) return realloc(p, size);
    if (!p) return sdlMalloc(size);
    if (ours && size <= b.mapped && size >= huge_page) {
        setSize(p, size);
        return p;
    }
    void* q = sdlMalloc(size);
    if (!q) return nullptr;
    const size_t old = ours ? b.size : malloc_usable_size(p);
    memcpy(q, p, old < size ? old : size);
    sdlFree(p);
    return q;
}

}  // namespace

void useSdlMemoryFunctions() { SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree); }

void* sdlCallocWhole(size_t size)
{
    SDL_malloc_func m;
    SDL_calloc_func c;
    SDL_realloc_func r;
    SDL_free_func f;
    SDL_GetMemoryFunctions(&m, &c, &r, &f);
    // Fresh mappings are zero already.
    if (f == sdlFree && size >= huge_page)
        if (void* p = mapLarge(size)) return p;
    return SDL_calloc(1, size);
}

size_t sdlLargeBlockCount() { return size_t(block_count.load()); }
#else
void useSdlMemoryFunctions() {}

void* sdlCallocWhole(size_t size) { return SDL_calloc(1, size); }

size_t sdlLargeBlockCount() { return 0; }
#endif
