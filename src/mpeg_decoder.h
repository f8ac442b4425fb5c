// The decoder layer for MPEG: MP3 (and MPEG layer I/II) music decoded from
// memory by libmpg123, and MPEG-1 movies (system or video streams) decoded by
// FFmpeg on one thread of their own. Both fill the mixer's buffer through the
// music hook. Bytes that are neither fail to open, so the caller can try the
// next format (MIDI). Only SMPEG_playAudio runs on the audio thread, and a
// movie's frames are handed over under the display mutex; everything else
// belongs to the main thread, and format changes and deletion happen only
// while the music hook is removed.
#ifndef VELMORA_MPEG_DECODER_H
#define VELMORA_MPEG_DECODER_H

#include <SDL.h>

#include <cstddef>

struct SMPEG;

struct SMPEG_Info {
    int has_audio;
    int has_video;
    int width;
    int height;
    double current_time; // seconds of audio handed out so far
    double total_time;   // seconds, 0 when unknown
};

enum SMPEGstatus { SMPEG_ERROR = -1, SMPEG_STOPPED, SMPEG_PLAYING };

// One decoded movie picture: planar YV12 (Y, then V, then U, each plane as
// wide as the picture or half of it, rounded up), image_width pixels a row.
struct SMPEG_Frame {
    int image_width;
    int image_height;
    unsigned char* image;
};

// Called on the decoder's thread with the display mutex locked whenever a
// picture's time has come; the frame stays valid while the mutex is held.
typedef void (*SMPEG_DisplayCallback)(void* data, SMPEG_Frame* frame);

// Opens the MPEG audio, or the MPEG movie, readable from src (a memory stream: decoding reads it
// on the audio thread, so it must never block). Always returns a decoder;
// SMPEG_error tells whether it opened. src must stay open until SMPEG_delete,
// which closes it when freesrc is set. The decoder never opens audio output of
// its own, whatever sdl_audio says. info, when given, is filled.
SMPEG* SMPEG_new_rwops(SDL_RWops* src, SMPEG_Info* info, int freesrc, int sdl_audio);
// The reason the decoder failed, or null.
const char* SMPEG_error(SMPEG* mpeg);
void SMPEG_getinfo(SMPEG* mpeg, SMPEG_Info* info);
// The format the stream decodes to without conversion: its own rate and
// channel count, signed 16-bit native samples. 0 when there is no audio.
int SMPEG_wantedSpec(SMPEG* mpeg, SDL_AudioSpec* wanted);
// Tells the decoder the format the mixer actually obtained; the decoder
// resamples and remixes to it. Only signed 16-bit native, mono or stereo.
void SMPEG_actualSpec(SMPEG* mpeg, const SDL_AudioSpec* audio_spec);
// While audio is off, SMPEG_playAudio hands out silence.
void SMPEG_enableaudio(SMPEG* mpeg, int enable);
// The script's volume, 0..100 (clamped).
void SMPEG_setvolume(SMPEG* mpeg, int volume);
// Movies only. Pictures go to the callback once video is on and a display is
// set; without, they are skipped undecoded. Set both before SMPEG_play.
void SMPEG_enablevideo(SMPEG* mpeg, int enable);
void SMPEG_setdisplay(SMPEG* mpeg, SMPEG_DisplayCallback callback, void* data, SDL_mutex* mutex);
// Movies only: unpaced, every picture is handed over as soon as it is decoded
// and the sound is not waited for (decoding speed, tests).
void SMPEG_setpacing(SMPEG* mpeg, int paced);
// A movie starts its decoding thread here; stop ends and joins it.
void SMPEG_play(SMPEG* mpeg);
void SMPEG_stop(SMPEG* mpeg);
SMPEGstatus SMPEG_status(SMPEG* mpeg);
// Audio thread: fills stream with len bytes (silence after the decoded part)
// and returns the decoded bytes: len while stopped or with audio off, 0 once
// the stream has ended or failed. Neither blocks, allocates nor frees.
int SMPEG_playAudio(SMPEG* mpeg, Uint8* stream, int len);
// The music hook must be removed before this.
void SMPEG_delete(SMPEG* mpeg);

// Whether the bytes begin as an MPEG system or video stream.
bool isMpegMovie(const unsigned char* data, size_t length);
// Whether the bytes hold MPEG audio frames (after an optional ID3v2 tag).
bool isMpegAudio(const unsigned char* data, size_t length);

#endif
