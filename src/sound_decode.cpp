/*
 * Decodes Ogg Vorbis data held in memory, either into one complete WAVE image or piece by piece
 * for an audio hook, and also writes WAVE headers and recognises some sound formats by their first
 * bytes. openOggVorbis ties an OVInfo to the caller's bytes through read and seek callbacks, so
 * those bytes must stay valid until closeOggVorbis. setOggTargetFormat chooses between handing
 * samples out directly and sending them through an SDL audio stream, and decodeOggVorbis follows
 * that choice. Decoder, read position and converter are shared by these calls, so calls on one
 * OVInfo must not overlap.
 */
#include "sound_decode.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Stores the low byte first whatever the byte order of the machine, as WAVE files require.
void put32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Source bytes handed to the converter at once.
const int cvt_src_block = 16384;
// PCM decoded once at open: the decoder sets itself up on its first packets,
// which allocates, and that must not happen in the hook.
const long prime_bytes = 65536;

// Unsigned samples rest at the middle of their range, signed and floating-point ones at zero.
unsigned char silenceByte(SDL_AudioFormat format)
{
    return (format == AUDIO_U8 || format == AUDIO_U16LSB || format == AUDIO_U16MSB) ? 0x80 : 0;
}

// Applies the hook's volume to bytes of the hook's format. Only native
// 16-bit samples can be scaled; silence works for every format.
void applyVolume(const OVInfo* info, unsigned char* p, size_t n, int volume)
{
    if (volume >= 100) return;
    if (volume <= 0)
        memset(p, silenceByte(info->out_format), n);
    else if (info->out_format == AUDIO_S16SYS)
        scaleSamples16(p, n, volume);
}

// One read of 16-bit little-endian PCM; at most INT_MAX bytes at once.
long readPcm(OVInfo* info, unsigned char* dst, long long want)
{
    if (want > INT_MAX) want = INT_MAX;
    int bitstream = 0;
    // Asks for little-endian, two-byte, signed samples. A read may return less than wanted, 0 at
    // the end or a negative error code, so callers loop and stop at anything not above 0.
    return ov_read(&info->vorbis_file, reinterpret_cast<char*>(dst), int(want), 0, 2, 1, &bitstream);
}

} // namespace

// Fills exactly 44 bytes at out. For 16-bit stereo at 44100 Hz a block is 4 bytes and the byte
// rate 176400.
void setupWaveHeader(unsigned char* out, int channels, int rate, int bits, unsigned long data_length)
{
    const uint32_t block = uint32_t(channels * bits / 8);
    memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    put32(out + 4, uint32_t(data_length + 36));
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    // Format tag 1 means plain PCM, whose format chunk has the 16 bytes announced before it.
    put16(out + 20, 1);
    put16(out + 22, uint32_t(channels));
    put32(out + 24, uint32_t(rate));
    put32(out + 28, uint32_t(rate) * block);
    put16(out + 32, block);
    put16(out + 34, uint32_t(bits));
    memcpy(out + 36, "data", 4);
    put32(out + 40, uint32_t(data_length));
}

// Compares only the leading signatures. Each length test comes before its comparison, so short
// data is never read past its end.
bool chunkLoaderAccepts(const unsigned char* data, size_t length)
{
    if (length >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0) return true;
    if (length >= 12 && memcmp(data, "FORM", 4) == 0 &&
        (memcmp(data + 8, "AIFF", 4) == 0 || memcmp(data + 8, "AIFC", 4) == 0))
        return true;
    static const char voc_magic[] = "Creative Voice File\x1a";
    // The terminating zero of the string literal is not part of the signature.
    return length >= sizeof(voc_magic) - 1 && memcmp(data, voc_magic, sizeof(voc_magic) - 1) == 0;
}

bool startsWithAsfHeader(const unsigned char* data, size_t length)
{
    static const unsigned char asf[4] = {0x30, 0x26, 0xB2, 0x75};
    return length >= 4 && memcmp(data, asf, 4) == 0;
}

// Works in place on samples in the machine's own byte order; an odd last byte stays as it is.
void scaleSamples16(unsigned char* pcm, size_t bytes, int volume)
{
    volume = clampVolume(volume);
    if (volume == 100) return;
    const size_t count = bytes / 2;
    for (size_t i = 0; i < count; i++) {
        int16_t s;
        // Copied through a local variable because pcm need not be aligned for 16-bit access.
        memcpy(&s, pcm + 2 * i, 2);
        s = int16_t(s * volume / 100);
        memcpy(pcm + 2 * i, &s, 2);
    }
}

// Returns the number of bytes copied, 0 at the end of the data, and moves read_pos on by as much.
size_t oc_read_func(void* ptr, size_t size, size_t nmemb, void* datasource)
{
    OVInfo* info = static_cast<OVInfo*>(datasource);
    const long long left = info->data_length - info->read_pos;
    if (left <= 0 || size == 0) return 0;
    size_t n = size * nmemb;
    // If size * nmemb overflowed, the request is taken as everything that is left.
    if (nmemb != 0 && n / nmemb != size) n = size_t(left);
    if (n > size_t(left)) n = size_t(left);
    memcpy(ptr, info->data + info->read_pos, n);
    info->read_pos += (long long)n;
    return n;
}

int oc_seek_func(void* datasource, ogg_int64_t offset, int whence)
{
    OVInfo* info = static_cast<OVInfo*>(datasource);
    long long pos;
    if (whence == SEEK_SET)
        pos = offset;
    else if (whence == SEEK_CUR)
        pos = info->read_pos + offset;
    else if (whence == SEEK_END)
        pos = info->data_length + offset;
    else
        pos = 0;
    // A position exactly at the end is allowed. Anything outside the data fails and leaves
    // read_pos unchanged.
    if (pos < 0 || pos > info->data_length) return -1;
    info->read_pos = pos;
    return 0;
}

// Nothing to close: the bytes belong to the caller.
int oc_close_func(void*) { return 0; }

long oc_tell_func(void* datasource) { return long(static_cast<OVInfo*>(datasource)->read_pos); }

// On failure everything allocated here is released, but data is left to the caller. channels and
// rate are set before the last steps, so they may have changed even when the result is null.
OVInfo* openOggVorbis(unsigned char* data, long length, int& channels, int& rate,
                      SDL_AudioFormat audio_format, int audio_channels, int audio_freq)
{
    if (!data || length <= 0) return nullptr;
    // Zeroed, because setOggTargetFormat releases any earlier converter and buffer and must find
    // null pointers the first time.
    OVInfo* info = static_cast<OVInfo*>(calloc(1, sizeof(OVInfo)));
    if (!info) return nullptr;
    info->data = data;
    info->data_length = length;
    const ov_callbacks callbacks = {oc_read_func, oc_seek_func, oc_close_func, oc_tell_func};
    if (ov_open_callbacks(info, &info->vorbis_file, nullptr, 0, callbacks) != 0) {
        free(info);
        return nullptr;
    }
    const vorbis_info* vi = ov_info(&info->vorbis_file, -1);
    ogg_int64_t frames = ov_pcm_total(&info->vorbis_file, -1);
    if (!vi || vi->channels < 1 || vi->rate < 1 || vi->rate > INT_MAX || frames < 0) {
        ov_clear(&info->vorbis_file);
        free(info);
        return nullptr;
    }
    // The length comes from the last page's granule position, which a damaged
    // file can set to anything; no packet, at least one byte, gives more than
    // half of the longest block (8192).
    const ogg_int64_t most = (ogg_int64_t)length * 4096;
    if (frames > most) frames = most;
    channels = info->channels = vi->channels;
    rate = info->rate = int(vi->rate);
    // Two bytes per sample, the size readPcm delivers.
    info->pcm_bytes = frames * vi->channels * 2;
    unsigned char scratch[4096];
    for (long primed = 0; primed < prime_bytes;) {
        const long n = readPcm(info, scratch, sizeof(scratch));
        if (n <= 0) break;
        primed += n;
    }
    // The primed sound was thrown away, so go back to the first byte; playback would otherwise
    // start late.
    if (ov_raw_seek(&info->vorbis_file, 0) != 0) {
        ov_clear(&info->vorbis_file);
        free(info);
        return nullptr;
    }
    if (!setOggTargetFormat(info, audio_format, audio_channels, audio_freq)) {
        closeOggVorbis(info);
        return nullptr;
    }
    return info;
}

// May be called again on an open file: the old converter goes, with any samples still inside it,
// while the place in the file stays. After a failure the info can still be passed to
// closeOggVorbis.
bool setOggTargetFormat(OVInfo* info, SDL_AudioFormat audio_format, int audio_channels, int audio_freq)
{
    if (info->audio_stream) SDL_FreeAudioStream(info->audio_stream);
    info->audio_stream = nullptr;
    free(info->cvt_buf);
    info->cvt_buf = nullptr;
    info->cvt_buf_capacity = 0;
    info->flushed = false;
    info->out_format = audio_format;
    if (audio_channels < 1 || audio_channels > 255 || audio_freq < 1) return false;
    info->out_frame = int(SDL_AUDIO_BITSIZE(audio_format) / 8) * audio_channels;
    // The decoder's output already fits. A null audio_stream is what tells decodeOggVorbis to skip
    // conversion.
    if (audio_format == AUDIO_S16LSB && audio_channels == info->channels && audio_freq == info->rate) return true;
    info->audio_stream = SDL_NewAudioStream(AUDIO_S16LSB, Uint8(info->channels), info->rate, audio_format,
                                            Uint8(audio_channels), audio_freq);
    if (!info->audio_stream) return false;
    // Whole source frames only.
    const int frame = info->channels * 2;
    // With 3 channels a frame is 6 bytes, so the block becomes 2730 * 6 = 16380.
    info->cvt_buf_capacity = cvt_src_block / frame * frame;
    if (info->cvt_buf_capacity == 0) info->cvt_buf_capacity = frame;
    info->cvt_buf = static_cast<unsigned char*>(malloc(size_t(info->cvt_buf_capacity)));
    return info->cvt_buf != nullptr;
}

void closeOggVorbis(OVInfo* info)
{
    if (!info) return;
    // The source is emptied before the decoder is cleared, so a callback made meanwhile would find
    // no data. The caller's bytes are not freed.
    if (info->data) {
        info->data = nullptr;
        info->read_pos = 0;
        info->data_length = 0;
        ov_clear(&info->vorbis_file);
    }
    if (info->audio_stream) SDL_FreeAudioStream(info->audio_stream);
    free(info->cvt_buf);
    free(info);
}

// Reads on from the decoder's current position. The caller releases the image with free;
// image_length is set only on success.
unsigned char* decodeOggWaveImage(OVInfo* info, size_t& image_length)
{
    // A WAVE image keeps its sizes in 32 bits.
    if (info->pcm_bytes < 0 || info->pcm_bytes > (long long)UINT32_MAX - 36) return nullptr;
    const size_t pcm = size_t(info->pcm_bytes);
    // Zeroed, so a read that stops early leaves silence, not stale memory.
    unsigned char* image = static_cast<unsigned char*>(calloc(1, wave_header_size + pcm));
    if (!image) return nullptr;
    size_t got = 0;
    while (got < pcm) {
        const long n = readPcm(info, image + wave_header_size + got, (long long)(pcm - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    // The header gives the planned length even if decoding stopped early; the zeroed rest plays as
    // silence.
    setupWaveHeader(image, info->channels, info->rate, 16, (unsigned long)pcm);
    image_length = wave_header_size + pcm;
    return image;
}

// Returns the bytes of sound written. Without convert that is raw 16-bit PCM, with no volume
// applied and no silence added.
long decodeOggVorbis(MusicStruct* music, unsigned char* out, long length, bool convert)
{
    OVInfo* info = music->ogg_info;
    if (!info || !out || length <= 0) return 0;

    if (!convert) {
        long total = 0;
        while (total < length) {
            const long n = readPcm(info, out + total, length - total);
            if (n <= 0) break;
            total += n;
        }
        return total;
    }

    // Read once per call, so one buffer has one volume and a change is heard from the next call
    // on.
    const int volume = music->muted.load(std::memory_order_relaxed) ? 0 : clampVolume(music->volume.load(std::memory_order_relaxed));
    long total = 0;
    bool ended = false;
    while (total < length) {
        const long room = length - total;
        // Samples come in whole frames; a buffer that ends inside one ends silent.
        if (room < info->out_frame) {
            memset(out + total, silenceByte(info->out_format), size_t(room));
            break;
        }
        if (!info->audio_stream) {
            const long n = readPcm(info, out + total, room);
            if (n <= 0) {
                ended = true;
                break;
            }
            applyVolume(info, out + total, size_t(n), volume);
            total += n;
            continue;
        }
        // What the converter holds goes first, never more than the room left.
        const int n = SDL_AudioStreamGet(info->audio_stream, out + total, int(room / info->out_frame * info->out_frame));
        if (n > 0) {
            applyVolume(info, out + total, size_t(n), volume);
            total += n;
            continue;
        }
        // Nothing left after the flush means the music is over; a converter error ends it the same
        // way.
        if (n < 0 || info->flushed) {
            ended = true;
            break;
        }
        const long got = readPcm(info, info->cvt_buf, info->cvt_buf_capacity);
        if (got > 0) {
            if (SDL_AudioStreamPut(info->audio_stream, info->cvt_buf, int(got)) < 0) {
                ended = true;
                break;
            }
        } else {
            // The file is over: let the resampler hand out its last frames.
            SDL_AudioStreamFlush(info->audio_stream);
            // Flush only once. The loop then collects the last frames until the converter returns
            // 0.
            info->flushed = true;
        }
    }
    // The silence completes the buffer but is not counted, so a result below length tells the
    // caller where the sound stopped.
    if (ended && total < length) memset(out + total, silenceByte(info->out_format), size_t(length - total));
    return total;
}
