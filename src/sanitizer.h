// Whether this build runs under AddressSanitizer (GCC or clang).
#ifndef VELMORA_SANITIZER_H
#define VELMORA_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif

#endif
