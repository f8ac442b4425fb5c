// SDL's memory functions, with its large blocks on huge pages.
#ifndef VELMORA_SDL_MEMORY_H
#define VELMORA_SDL_MEMORY_H

#include <cstddef>

// Installs the functions; call before SDL allocates anything. Blocks SDL
// allocated before stay libc's and are freed as such.
void useSdlMemoryFunctions();

// Zeroed memory for a buffer that is drawn whole soon after (a screen
// surface), freed with SDL_free: on huge pages when it is large and SDL has
// these functions, else from calloc.
void* sdlCallocWhole(size_t size);

// The number of large blocks now mapped on their own (for tests).
size_t sdlLargeBlockCount();

#endif
