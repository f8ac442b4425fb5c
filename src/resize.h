// The image resizer shared by the whole engine.
#ifndef VELMORA_RESIZE_H
#define VELMORA_RESIZE_H

#include <SDL.h>

// Scales src_w x src_h pixels of bytes_per_pixel bytes into dst_w x dst_h,
// treating the picture as `cells` cells side by side so that no colour
// crosses from one cell into the next. tmp must hold src_h rows of tmp_pitch
// bytes (the box pre-filter's output when shrinking by 2 or more).
void resizeImage(unsigned char* dst, int dst_w, int dst_h, int dst_pitch, const unsigned char* src, int src_w,
                 int src_h, int src_pitch, int bytes_per_pixel, unsigned char* tmp, int tmp_pitch, int cells);

// Averages 4 x 4 blocks of the rectangle of src (null: all of it) into dst
// at dst_pos (null: 0, 0). Both surfaces 32-bit.
void downscale4x(SDL_Surface* src, const SDL_Rect* src_rect, SDL_Surface* dst, const SDL_Point* dst_pos);

#endif
