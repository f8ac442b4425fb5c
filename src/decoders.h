// Sizes and limits of the stored-item formats (SPB pictures, LZSS entries)
// shared by the readers and the decoders.
#ifndef VELMORA_DECODERS_H
#define VELMORA_DECODERS_H

#include <cstddef>

// The bit reader refills in blocks of this many bytes.
const size_t reader_block_size = 4096;
const size_t bmp_header_size = 54;

// A decoded SPB picture is a 24-bit BMP file: rows padded to four bytes.
inline size_t spbStride(unsigned w) { return 3 * size_t(w) + w % 4; }
inline size_t spbImageSize(unsigned w, unsigned h) { return size_t(h) * spbStride(w) + bmp_header_size; }

// Whether stream_bytes can hold the three planes of a w x h picture at all:
// even the cheapest code takes 8 bits and then 3 bits per four values.
bool spbFitsStream(unsigned w, unsigned h, size_t stream_bytes);

// The most that stored_bytes of LZSS can expand to (17 bytes per 13 bits).
size_t lzssMaxDecoded(size_t stored_bytes);

#endif
