// Sound data helpers: Ogg Vorbis decoding from memory (whole into a WAVE image,
// or block by block inside the music hook), the WAVE header, the test of which
// bytes the mixer's chunk loader may see, and volume scaling.
#ifndef VELMORA_SOUND_DECODE_H
#define VELMORA_SOUND_DECODE_H

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstddef>

const size_t wave_header_size = 44;

// Writes the 44-byte RIFF/WAVE header of PCM data of data_length bytes.
void setupWaveHeader(unsigned char* out, int channels, int rate, int bits, unsigned long data_length);

// Whether the bytes are WAVE, AIFF or VOC data: the only kinds handed to the
// mixer's chunk loader, which would otherwise decode MP3 and MIDI itself.
bool chunkLoaderAccepts(const unsigned char* data, size_t length);

// Whether the bytes begin with the start of an ASF/WMA header (never MIDI).
bool startsWithAsfHeader(const unsigned char* data, size_t length);

// Script volumes run from 0 to 100; anything outside is clamped.
inline int clampVolume(int volume) { return volume < 0 ? 0 : volume > 100 ? 100 : volume; }
// The mixer's 0..128 volume for a script volume, 0 while muted.
inline int mixerVolume(int volume, bool volume_on) { return volume_on ? clampVolume(volume) * 128 / 100 : 0; }
// Scales native 16-bit signed samples by volume / 100 (clamped) in place.
void scaleSamples16(unsigned char* pcm, size_t bytes, int volume);

// One Ogg Vorbis file decoded from memory. The bytes are not owned.
struct OVInfo {
    // Converts the file's 16-bit PCM to the mixer's format; null when the
    // formats match. A stream keeps its resampler state and its leftovers
    // between blocks, so block edges neither click nor overrun the buffer.
    SDL_AudioStream* audio_stream;
    unsigned char* cvt_buf;     // source PCM on its way into audio_stream
    int cvt_buf_capacity;
    unsigned char* data;
    long long pcm_bytes;        // total frames x channels x 2, at most what the data can hold
    long long data_length;
    long long read_pos;
    OggVorbis_File vorbis_file;
    int channels, rate;         // of the file
    SDL_AudioFormat out_format; // what the hook's buffer holds
    int out_frame;              // bytes of one frame of it
    bool flushed;               // the stream has had the file's last bytes
};

// User data of the Ogg music hook. The main thread writes volume and muted
// while the hook runs, so both are atomic.
struct MusicStruct {
    OVInfo* ogg_info = nullptr;
    std::atomic<int> volume{100}; // 0..100, applied by the hook
    std::atomic<bool> muted{false};
};

// Memory callbacks of the Ogg Vorbis decoder; the data source is the OVInfo.
size_t oc_read_func(void* ptr, size_t size, size_t nmemb, void* datasource);
int oc_seek_func(void* datasource, ogg_int64_t offset, int whence);
int oc_close_func(void* datasource);
long oc_tell_func(void* datasource);

// Opens Ogg Vorbis bytes and builds the converter to the mixer's format.
// Null when the bytes are not Ogg Vorbis. Main thread only.
OVInfo* openOggVorbis(unsigned char* data, long length, int& channels, int& rate,
                      SDL_AudioFormat audio_format, int audio_channels, int audio_freq);
// Rebuilds the converter for the format the mixer actually obtained (after a
// reopen). False when no converter exists for it. Main thread, hook removed.
// The converter and its source buffer are made here, not in the hook.
bool setOggTargetFormat(OVInfo* info, SDL_AudioFormat audio_format, int audio_channels, int audio_freq);
// Clears the decoder and frees the record; the file bytes stay. Hook removed first.
void closeOggVorbis(OVInfo* info);

// Decodes the whole file into a RIFF/WAVE image (header + pcm_bytes of 16-bit
// PCM at the file's rate and channels), allocated with malloc. A read that
// fails early leaves the rest of the image silent. Null when it cannot be made.
unsigned char* decodeOggWaveImage(OVInfo* info, size_t& image_length);

// Fills out with up to length bytes; the body of the Ogg music hook when
// convert is set (mixer format, volume applied, never more than length bytes,
// the tail after the end silenced). Returns the bytes written; 0 at the end.
// Frees nothing; only the converter's queue may grow in the first blocks.
long decodeOggVorbis(MusicStruct* music, unsigned char* out, long length, bool convert);

#endif
