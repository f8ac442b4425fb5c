/*
 * Puts one set of calls in front of two decoders: when movie is set, a call is forwarded to the
 * movie code, otherwise it works on an mpg123 handle. Opening looks at the bytes first and creates
 * the handle only once real frames are found. The caller then asks for the wanted format, reports
 * the one the mixer obtained, and starts playback, after which the music hook pulls samples
 * through SMPEG_playAudio. A set error is never cleared and turns the later calls into silence,
 * zeros or an error status.
 */
#include "mpeg_decoder.h"

#include <mpg123.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "mpeg_decoder_movie.h"
#include "sound_decode.h"

// The atomics are shared between the main thread and the hook. The plain fields change only while
// opening or in SMPEG_actualSpec, so the hook can read them without a lock.
struct SMPEG {
    MpegMovie* movie = nullptr; // set for a movie; the rest is the audio half
    SDL_RWops* src = nullptr;
    bool freesrc = false;
    Sint64 start = 0; // where the stream begins in src
    mpg123_handle* handle = nullptr;
    const char* error = nullptr;
    int rate = 0, channels = 0;         // of the stream
    int out_rate = 0, out_channels = 0; // handed to the mixer
    double total_time = 0;
    std::atomic<bool> playing{false};
    std::atomic<bool> audio_on{true};
    std::atomic<bool> ended{false};
    std::atomic<int> volume{100};
    std::atomic<long long> frames_out{0};
};

namespace {

// Junk the frame search looks through before giving up.
const size_t sync_search_bytes = 4096;
// Longer than any MPEG audio frame.
const size_t max_frame_bytes = 2048;

// length includes the four header bytes, so a frame's offset plus its length is the offset of the
// next frame.
struct FrameHeader {
    int version; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer;
    int rate;
    size_t length;
};

// Reads four bytes at p, which the caller must have checked to exist. h is valid only after true,
// since a rejected header may leave it partly written.
bool parseHeader(const unsigned char* p, FrameHeader& h)
{
    // Kilobits per second by MPEG-1 or later version, then layer minus one, then the header's
    // index. Index 15 is rejected before the lookup, so fifteen columns are enough.
    static const int bitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    h.version = (p[1] >> 3) & 3;
    const int layer_bits = (p[1] >> 1) & 3;
    const int bitrate_index = p[2] >> 4;
    const int rate_index = (p[2] >> 2) & 3;
    // Reserved values, and free-format streams, which nothing here plays.
    if (h.version == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 ||
        (p[3] & 3) == 2)
        return false;
    h.layer = 4 - layer_bits;
    // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
    // becomes 22050 or 11025.
    h.rate = rates[rate_index] >> (h.version == 3 ? 0 : h.version == 2 ? 1 : 2);
    const long bitrate = bitrates[h.version == 3 ? 0 : 1][h.layer - 1][bitrate_index] * 1000L;
    const int padding = (p[2] >> 1) & 1;
    if (h.layer == 1)
        h.length = size_t((12 * bitrate / h.rate + padding) * 4);
    else if (h.layer == 3 && h.version != 3)
        h.length = size_t(72 * bitrate / h.rate + padding);
    else
        h.length = size_t(144 * bitrate / h.rate + padding);
    return h.length >= 4;
}

// Offset of the first frame that is followed by another frame of the same
// stream (or ends the data exactly), searched within the first few kilobytes.
// at_end: the bytes run to the end of the stream.
bool findFrames(const unsigned char* p, size_t n, bool at_end)
{
    // Other data can look like one header by chance, so a second one must follow where the first
    // frame ends. Bit rate and padding may differ between the two, which lets variable bit rate
    // streams pass.
    for (size_t i = 0; i + 4 <= n && i < sync_search_bytes; i++) {
        FrameHeader a, b;
        if (!parseHeader(p + i, a)) continue;
        const size_t next = i + a.length;
        if (next == n && at_end) return true;
        if (next + 4 <= n && parseHeader(p + next, b) && b.version == a.version && b.layer == a.layer &&
            b.rate == a.rate)
            return true;
    }
    return false;
}

// Bytes of an ID3v2 tag at p (header, body and footer), 0 when none.
size_t id3v2Length(const unsigned char* p, size_t n)
{
    if (n < 10 || memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80)) return 0;
    // Each size byte carries seven bits, which is why a set high bit rules out a tag above. Bytes
    // 0, 0, 2, 1 give a body of 257, so the tag takes 267 bytes, or 277 with a footer.
    const size_t body = size_t(p[6]) << 21 | size_t(p[7]) << 14 | size_t(p[8]) << 7 | size_t(p[9]);
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

// SDL_RWread gives 0 at the end and on an error alike, so the library sees a failed read as the
// end of the stream.
mpg123_ssize_t readSource(void* handle, void* buffer, size_t bytes)
{
    SMPEG* mpeg = static_cast<SMPEG*>(handle);
    return mpg123_ssize_t(SDL_RWread(mpeg->src, buffer, 1, bytes));
}

// The library counts from the stream's first byte, not from that of src: with start at 100,
// seeking to 50 moves src to 150 and returns 50.
off_t seekSource(void* handle, off_t offset, int whence)
{
    SMPEG* mpeg = static_cast<SMPEG*>(handle);
    Sint64 pos;
    if (whence == SEEK_SET)
        pos = SDL_RWseek(mpeg->src, mpeg->start + offset, RW_SEEK_SET);
    else
        pos = SDL_RWseek(mpeg->src, offset, whence == SEEK_CUR ? RW_SEEK_CUR : RW_SEEK_END);
    return pos < 0 ? off_t(-1) : off_t(pos - mpeg->start);
}

bool standardRate(long rate)
{
    const long* list;
    size_t count;
    mpg123_rates(&list, &count);
    for (size_t i = 0; i < count; i++)
        if (list[i] == rate) return true;
    return false;
}

// Opens the stream from its start with the output formats already chosen.
bool openHandle(SMPEG* mpeg, int& rate, int& channels)
{
    // Closing ends any earlier reading but keeps the handle and its chosen formats, so
    // SMPEG_actualSpec can open it again.
    mpg123_close(mpeg->handle);
    if (SDL_RWseek(mpeg->src, mpeg->start, RW_SEEK_SET) < 0) return false;
    if (mpg123_open_handle(mpeg->handle, mpeg) != MPG123_OK) return false;
    long r;
    int c, encoding;
    // Decodes the first frame header here, so the output buffer is set up on
    // the main thread and not in the first hook call.
    if (mpg123_getformat(mpeg->handle, &r, &c, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16)
        return false;
    rate = int(r);
    channels = c;
    return true;
}

} // namespace

bool isMpegMovie(const unsigned char* data, size_t length)
{
    // A pack header starts a system stream, a sequence header a video stream.
    return data && length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && (data[3] == 0xBA || data[3] == 0xB3);
}

bool isMpegAudio(const unsigned char* data, size_t length)
{
    if (!data) return false;
    const size_t tag = id3v2Length(data, length);
    // Also catches empty data and a tag that claims more than there is, either of which would
    // leave nothing to search or wrap the subtraction below.
    if (tag >= length) return false;
    return findFrames(data + tag, length - tag, true);
}

// On failure the object comes back with error set and info zeroed, and the caller still has to
// pass it to SMPEG_delete.
SMPEG* SMPEG_new_rwops(SDL_RWops* src, SMPEG_Info* info, int freesrc, int)
{
    SMPEG* mpeg = new SMPEG;
    mpeg->src = src;
    mpeg->freesrc = freesrc != 0;
    if (info) memset(info, 0, sizeof(*info));
    if (!src) {
        mpeg->error = "no MPEG source";
        return mpeg;
    }
    mpeg->start = SDL_RWtell(src);
    const Sint64 size = SDL_RWsize(src);

    unsigned char magic[4];
    const bool movie = SDL_RWread(src, magic, 1, 4) == 4 && isMpegMovie(magic, 4);
    // movieOpen takes the current position as the start of its stream, so the four bytes read must
    // be given back first.
    SDL_RWseek(src, mpeg->start, RW_SEEK_SET);
    if (movie) {
        mpeg->movie = movieOpen(src, &mpeg->error);
        if (info && mpeg->movie) SMPEG_getinfo(mpeg, info);
        return mpeg;
    }

    // Look at the first frames before handing anything to the library, which
    // would search far into any data for something that resembles a frame.
    unsigned char head[10];
    size_t tag = 0;
    if (SDL_RWread(src, head, 1, sizeof(head)) == sizeof(head)) tag = id3v2Length(head, sizeof(head));
    std::vector<unsigned char> window(sync_search_bytes + max_frame_bytes);
    size_t got = 0;
    if (SDL_RWseek(src, mpeg->start + Sint64(tag), RW_SEEK_SET) >= 0)
        got = SDL_RWread(src, window.data(), 1, window.size());
    // size covers all of src, so start is added: start 0, a tag of 267 and 1000 bytes read reach
    // the end of a source of 1267. When the size is unknown, a short read counts as the end.
    const bool at_end = size >= 0 ? mpeg->start + Sint64(tag + got) >= size : got < window.size();
    if (!findFrames(window.data(), got, at_end)) {
        mpeg->error = "not MPEG audio";
        return mpeg;
    }

    static bool library_ready = false;
    if (!library_ready) {
        mpg123_init();
        library_ready = true;
    }
    int err = MPG123_OK;
    mpeg->handle = mpg123_new(nullptr, &err);
    if (!mpeg->handle) {
        mpeg->error = "cannot create MPEG audio decoder";
        return mpeg;
    }
    // The library prints nothing; tags are skipped, not stored.
    mpg123_param(mpeg->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    // A new handle accepts many formats. Only 16-bit output is allowed again, at any listed rate,
    // so the stream keeps its own rate and channel count.
    mpg123_format_none(mpeg->handle);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++)
        mpg123_format(mpeg->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The callbacks must be in place before openHandle reads through them. No cleanup callback is
    // given, because closing src is left to SMPEG_delete.
    if (mpg123_replace_reader_handle(mpeg->handle, readSource, seekSource, nullptr) != MPG123_OK ||
        !openHandle(mpeg, mpeg->rate, mpeg->channels)) {
        mpeg->error = "cannot decode MPEG audio";
        return mpeg;
    }
    mpeg->out_rate = mpeg->rate;
    mpeg->out_channels = mpeg->channels;
    // The length is in samples per channel at the stream's own rate, so it is taken before any
    // conversion is set: 1323000 at 44100 Hz is 30 seconds. A negative result leaves total_time at
    // 0, meaning unknown.
    const off_t frames = mpg123_length(mpeg->handle);
    if (frames > 0) mpeg->total_time = double(frames) / mpeg->rate;
    if (info) SMPEG_getinfo(mpeg, info);
    return mpeg;
}

const char* SMPEG_error(SMPEG* mpeg) { return mpeg ? mpeg->error : "no MPEG decoder"; }

void SMPEG_getinfo(SMPEG* mpeg, SMPEG_Info* info)
{
    if (!info) return;
    memset(info, 0, sizeof(*info));
    if (!mpeg || mpeg->error) return;
    if (mpeg->movie) return movieGetInfo(mpeg->movie, info);
    info->has_audio = 1;
    info->total_time = mpeg->total_time;
    // frames_out counts at the mixer's rate, not the stream's: 96000 frames at 48000 Hz are 2
    // seconds.
    if (mpeg->out_rate > 0) info->current_time = double(mpeg->frames_out.load()) / mpeg->out_rate;
}

// Sets only rate, format and channels; the other fields of wanted stay as the caller left them.
int SMPEG_wantedSpec(SMPEG* mpeg, SDL_AudioSpec* wanted)
{
    if (!mpeg || mpeg->error || !wanted) return 0;
    if (mpeg->movie) return movieWantedSpec(mpeg->movie, wanted);
    wanted->freq = mpeg->rate;
    wanted->format = AUDIO_S16SYS;
    wanted->channels = Uint8(mpeg->channels);
    return 1;
}

void SMPEG_actualSpec(SMPEG* mpeg, const SDL_AudioSpec* audio_spec)
{
    if (!mpeg || mpeg->error || !audio_spec) return;
    if (mpeg->movie) return movieActualSpec(mpeg->movie, audio_spec);
    if (audio_spec->format != AUDIO_S16SYS || (audio_spec->channels != 1 && audio_spec->channels != 2) || audio_spec->freq <= 0) {
        mpeg->error = "unsupported mixer format for MPEG audio";
        return;
    }
    // Must come before mpg123_format, which takes a rate outside the library's list only when it
    // is the forced one. A value of 0 turns forcing off.
    mpg123_param(mpeg->handle, MPG123_FORCE_RATE, standardRate(audio_spec->freq) ? 0 : audio_spec->freq, 0);
    mpg123_format_none(mpeg->handle);
    mpg123_format(mpeg->handle, audio_spec->freq, audio_spec->channels == 1 ? MPG123_MONO : MPG123_STEREO,
                  MPG123_ENC_SIGNED_16);
    // Reopened from the start, so the new format holds from the first sample.
    int rate, channels;
    // The result is compared with the request because the hook writes straight into the mixer's
    // buffer, where another rate or channel count would play at the wrong speed.
    if (!openHandle(mpeg, rate, channels) || rate != audio_spec->freq || channels != audio_spec->channels) {
        mpeg->error = "cannot decode MPEG audio to the mixer's format";
        return;
    }
    mpeg->out_rate = rate;
    mpeg->out_channels = channels;
    mpeg->frames_out = 0;
    mpeg->ended = false;
}

void SMPEG_enableaudio(SMPEG* mpeg, int enable)
{
    if (mpeg && mpeg->movie) movieEnableAudio(mpeg->movie, enable != 0);
    else if (mpeg) mpeg->audio_on = enable != 0;
}

void SMPEG_enablevideo(SMPEG* mpeg, int enable)
{
    if (mpeg && mpeg->movie) movieEnableVideo(mpeg->movie, enable != 0);
}

void SMPEG_setdisplay(SMPEG* mpeg, SMPEG_DisplayCallback callback, void* data, SDL_mutex* mutex)
{
    if (mpeg && mpeg->movie) movieSetDisplay(mpeg->movie, callback, data, mutex);
}

void SMPEG_setpacing(SMPEG* mpeg, int paced)
{
    if (mpeg && mpeg->movie) movieSetPacing(mpeg->movie, paced != 0);
}

void SMPEG_setvolume(SMPEG* mpeg, int volume)
{
    if (mpeg && mpeg->movie) movieSetVolume(mpeg->movie, volume);
    else if (mpeg) mpeg->volume = clampVolume(volume);
}

// Music only raises a flag that lets the next hook call decode. After a stop it goes on from where
// it was, while a movie starts only once.
void SMPEG_play(SMPEG* mpeg)
{
    if (mpeg && !mpeg->error && mpeg->movie) moviePlay(mpeg->movie);
    else if (mpeg && !mpeg->error) mpeg->playing = true;
}

void SMPEG_stop(SMPEG* mpeg)
{
    if (mpeg && mpeg->movie) movieStop(mpeg->movie);
    else if (mpeg) mpeg->playing = false;
}

SMPEGstatus SMPEG_status(SMPEG* mpeg)
{
    if (!mpeg || mpeg->error) return SMPEG_ERROR;
    if (mpeg->movie) return movieStatus(mpeg->movie);
    // playing stays true when the stream runs out, so ended has to be checked as well.
    return mpeg->playing && !mpeg->ended ? SMPEG_PLAYING : SMPEG_STOPPED;
}

int SMPEG_playAudio(SMPEG* mpeg, Uint8* stream, int len)
{
    if (!mpeg || !stream || len <= 0) return 0;
    if (mpeg->movie && !mpeg->error) return moviePlayAudio(mpeg->movie, stream, len);
    if (mpeg->error || mpeg->ended) {
        memset(stream, 0, size_t(len));
        return 0;
    }
    // Stopped or muted by the caller: silence, but not the end of the music.
    if (!mpeg->playing || !mpeg->audio_on) {
        memset(stream, 0, size_t(len));
        return len;
    }
    size_t total = 0;
    int idle = 0;
    while (total < size_t(len)) {
        size_t done = 0;
        const int r = mpg123_read(mpeg->handle, stream + total, size_t(len) - total, &done);
        // Counted before the result is checked, so samples delivered together with an end or error
        // are still played.
        total += done;
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) {
            mpeg->ended = true;
            break;
        }
        // The library returns OK with nothing only while it looks for a frame.
        if (done == 0 && ++idle > 8) {
            mpeg->ended = true;
            break;
        }
    }
    scaleSamples16(stream, total, mpeg->volume.load(std::memory_order_relaxed));
    if (total < size_t(len)) memset(stream + total, 0, size_t(len) - total);
    // Two bytes per sample for each channel: 4096 stereo bytes are 1024 frames.
    const int frame = 2 * (mpeg->out_channels > 0 ? mpeg->out_channels : 1);
    mpeg->frames_out += (long long)(total / size_t(frame));
    // Less than len when the stream ends inside this block; the next call then returns 0.
    return int(total);
}

void SMPEG_delete(SMPEG* mpeg)
{
    if (!mpeg) return;
    // Accepts null. It joins the movie's thread, which reads src, so it has to run before src is
    // closed.
    movieClose(mpeg->movie);
    if (mpeg->handle) {
        mpg123_close(mpeg->handle);
        mpg123_delete(mpeg->handle);
    }
    if (mpeg->freesrc && mpeg->src) SDL_RWclose(mpeg->src);
    delete mpeg;
}
