// SDL's memory functions, with its large blocks on huge pages.
#ifndef VELMORA_SDL_MEMORY_H
#define VELMORA_SDL_MEMORY_H

#include <cstddef>

// Installs the functions; call before SDL allocates anything. Blocks SDL
// allocated before stay libc's and are freed as such.
void useSdlMemoryFunctions();

// The number of large blocks now mapped on their own (for tests).
size_t sdlLargeBlockCount();

#endif
