// The movie half of the MPEG decoder layer: an MPEG-1 system or video stream
// decoded by FFmpeg on one thread. Reached only through the SMPEG_ functions.
#ifndef VELMORA_MPEG_DECODER_MOVIE_H
#define VELMORA_MPEG_DECODER_MOVIE_H

#include "mpeg_decoder.h"

struct MpegMovie;

// Null, with the reason in error, when src holds no movie FFmpeg can decode.
MpegMovie* movieOpen(SDL_RWops* src, const char** error);
void movieClose(MpegMovie* movie);
void movieGetInfo(MpegMovie* movie, SMPEG_Info* info);
int movieWantedSpec(MpegMovie* movie, SDL_AudioSpec* wanted);
// A format the sound cannot be converted to leaves the movie silent.
void movieActualSpec(MpegMovie* movie, const SDL_AudioSpec* mixer);
void movieEnableAudio(MpegMovie* movie, bool enable);
void movieEnableVideo(MpegMovie* movie, bool enable);
void movieSetDisplay(MpegMovie* movie, SMPEG_DisplayCallback callback, void* data, SDL_mutex* mutex);
void movieSetPacing(MpegMovie* movie, bool paced);
void movieSetVolume(MpegMovie* movie, int volume);
void moviePlay(MpegMovie* movie);
void movieStop(MpegMovie* movie);
SMPEGstatus movieStatus(MpegMovie* movie);
int moviePlayAudio(MpegMovie* movie, Uint8* stream, int len);

#endif
