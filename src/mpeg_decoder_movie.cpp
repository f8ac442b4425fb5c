// MPEG-1 movies over FFmpeg. One thread demuxes and decodes: pictures are
// packed into YV12 and handed to the display callback under the display
// mutex when their time has come (late ones are dropped); the sound is
// resampled to the mixer's format into a ring that the music hook reads on
// the audio thread without locking or allocating. The clock is the sound's
// position when there is sound, otherwise the wall clock.
#include "mpeg_decoder_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "ffmpeg_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "sound_decode.h"

namespace {

const int io_buffer_bytes = 32768;
const int largest_side = 4096;
// Sound kept ahead of the hook, and room for more; the decoder waits while
// the ring is full.
const double sound_ahead_seconds = 1.0, ring_seconds = 2.0;
// Most picture data read ahead for the sound's sake.
const size_t max_queued_bytes = size_t(32) << 20;
// Sound the hook waits for before it starts the clock, and how long at most.
const double prime_seconds = 0.2, prime_timeout = 0.3;
// A hook that has not read for this long is taken as gone: sound is dropped
// instead of waited for, so the pictures never stall behind it.
const double consumer_timeout = 0.5;
// Most pictures dropped in a row, so a slow machine still shows some.
const int max_drops = 8;
// A time stamp this far past the last one is taken as broken.
const double largest_step = 5.0;

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::microseconds(std::max<long long>(200, (long long)(s * 1e6))));
}

} // namespace

struct MpegMovie {
    SDL_RWops* src = nullptr;
    Sint64 start = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int video_index = -1, audio_index = -1;
    double start_time = 0, total_time = 0, frame_duration = 0.04;
    int width = 0, height = 0;

    // Sound: the ring is written only by the decoding thread and read only
    // by the hook; each index is written by one side.
    SwrContext* swr = nullptr;
    int out_rate = 0, out_channels = 0, frame_bytes = 4;
    // What the resampler was set up for: a damaged stream may change it mid-way.
    int in_format = -1, in_channels = 0, in_rate = 0;
    std::vector<unsigned char> ring;
    size_t ring_mask = 0;
    std::atomic<size_t> ring_write{0}, ring_read{0};
    std::atomic<bool> primed{false};
    // Frames the hook handed out since the clock started, and the count at
    // the start of its latest block.
    std::atomic<long long> device_frames{0}, block_start{0};

    // Pictures: the decoding thread fills back, then swaps it with front
    // under the mutex; the display reads front only under the mutex.
    std::vector<unsigned char> front, back;
    SMPEG_Frame frame = {0, 0, nullptr};
    SMPEG_DisplayCallback display = nullptr;
    void* display_data = nullptr;
    SDL_mutex* mutex = nullptr;
    SwsContext* sws = nullptr;

    std::atomic<bool> audio_on{true}, video_on{false}, paced{true};
    std::atomic<int> volume{100};
    std::atomic<bool> stop_request{false}, finished{false};
    std::atomic<long long> clock_us{0};
    std::thread thread;
    // Read by the hook, so set only before the thread and the hook start.
    std::atomic<bool> started{false};

    // Owned by the decoding thread once it runs.
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    std::vector<unsigned char> converted;
    Clock::time_point play_start;
    bool audio_clocked = false;
    long long last_block = -1;
    double base_audio = 0, base_wall = 0, last_clock = 0, last_picture = -1;
    int drops = 0;
    // Picture packets read ahead of their decoding, and the packed picture
    // that waits for its time in back.
    std::deque<AVPacket*> queued;
    size_t queued_bytes = 0;
    bool eof = false, video_done = false, pending = false;
    double pending_time = 0;
    int pending_width = 0, pending_height = 0;
    size_t last_read = 0;
    double last_read_wall = 0;

    void run();
    double clock();
    void publishClock(double t) { clock_us.store((long long)(t * 1e6), std::memory_order_relaxed); }
    bool waitUntil(double t);
    bool nextPicture();
    void handOver();
    void readPacket(bool pictures, bool sound);
    void decodeAudio(const AVPacket* p);
    bool packPicture(const AVFrame* f);
    void pushSound(const unsigned char* bytes, size_t n);
    bool consumerAlive();
    bool wantsVideo() const { return video_on && display && mutex; }
    bool wantsSound() const { return audio_on && swr && !ring.empty(); }
};

namespace {

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    MpegMovie* m = static_cast<MpegMovie*>(opaque);
    const size_t n = SDL_RWread(m->src, buffer, 1, size_t(size));
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekPacket(void* opaque, int64_t offset, int whence)
{
    MpegMovie* m = static_cast<MpegMovie*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const Sint64 size = SDL_RWsize(m->src);
        return size < 0 ? -1 : size - m->start;
    }
    Sint64 pos;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: pos = SDL_RWseek(m->src, m->start + offset, RW_SEEK_SET); break;
    case SEEK_CUR: pos = SDL_RWseek(m->src, offset, RW_SEEK_CUR); break;
    case SEEK_END: pos = SDL_RWseek(m->src, offset, RW_SEEK_END); break;
    default: return -1;
    }
    return pos < 0 ? -1 : pos - m->start;
}

AVCodecContext* openDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    // The one decoding thread is ours; the library starts none of its own.
    c->thread_count = 1;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

bool isMpegVideo(AVCodecID id) { return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO; }
bool isMpegSound(AVCodecID id) { return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3; }

size_t roundUpToPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

} // namespace

MpegMovie* movieOpen(SDL_RWops* src, const char** error)
{
    if (!(ffmpeg_api = ffmpegApi())) {
        *error = "the FFmpeg libraries cannot be opened";
        return nullptr;
    }
    static bool quiet = false;
    if (!quiet) {
        // The engine's own messages are the only ones on standard error.
        av_log_set_level(AV_LOG_QUIET);
        quiet = true;
    }
    MpegMovie* m = new MpegMovie;
    m->src = src;
    m->start = SDL_RWtell(src);
    unsigned char head[4] = {0, 0, 0, 0};
    const bool read = SDL_RWread(src, head, 1, 4) == 4;
    SDL_RWseek(src, m->start, RW_SEEK_SET);
    *error = "not an MPEG movie";
    if (!read || !isMpegMovie(head, 4)) {
        delete m;
        return nullptr;
    }
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_bytes));
    m->io = buffer ? avio_alloc_context(buffer, io_buffer_bytes, 0, m, readPacket, nullptr, seekPacket) : nullptr;
    m->format = m->io ? avformat_alloc_context() : nullptr;
    if (!m->format) {
        if (!m->io) av_free(buffer);
        movieClose(m);
        return nullptr;
    }
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* kind = av_find_input_format(head[3] == 0xBA ? "mpeg" : "mpegvideo");
    // On failure the library frees the context itself.
    if (avformat_open_input(&m->format, nullptr, kind, nullptr) < 0) {
        m->format = nullptr;
        movieClose(m);
        return nullptr;
    }
    if (avformat_find_stream_info(m->format, nullptr) < 0) {
        movieClose(m);
        return nullptr;
    }
    m->video_index = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->video_index < 0 || !isMpegVideo(m->format->streams[m->video_index]->codecpar->codec_id)) {
        movieClose(m);
        return nullptr;
    }
    AVStream* vs = m->format->streams[m->video_index];
    m->video = openDecoder(vs);
    m->width = vs->codecpar->width;
    m->height = vs->codecpar->height;
    if (!m->video || m->width <= 0 || m->height <= 0 || m->width > largest_side || m->height > largest_side) {
        *error = "cannot decode the MPEG movie";
        movieClose(m);
        return nullptr;
    }
    const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) m->frame_duration = std::min(1.0, av_q2d(av_inv_q(rate)));

    m->audio_index = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m->audio_index >= 0 && isMpegSound(m->format->streams[m->audio_index]->codecpar->codec_id))
        m->audio = openDecoder(m->format->streams[m->audio_index]);
    if (!m->audio || m->audio->sample_rate <= 0) {
        avcodec_free_context(&m->audio);
        m->audio_index = -1;
    }
    if (m->format->start_time != AV_NOPTS_VALUE) m->start_time = double(m->format->start_time) / AV_TIME_BASE;
    if (m->format->duration > 0) m->total_time = double(m->format->duration) / AV_TIME_BASE;
    m->packet = av_packet_alloc();
    m->decoded = av_frame_alloc();
    if (!m->packet || !m->decoded) {
        *error = "out of memory for the MPEG movie";
        movieClose(m);
        return nullptr;
    }
    *error = nullptr;
    return m;
}

void movieClose(MpegMovie* m)
{
    if (!m) return;
    movieStop(m);
    avcodec_free_context(&m->video);
    avcodec_free_context(&m->audio);
    if (m->format) avformat_close_input(&m->format);
    if (m->io) {
        av_freep(&m->io->buffer);
        avio_context_free(&m->io);
    }
    for (AVPacket*& p : m->queued) av_packet_free(&p);
    swr_free(&m->swr);
    sws_freeContext(m->sws);
    av_packet_free(&m->packet);
    av_frame_free(&m->decoded);
    delete m;
}

void movieGetInfo(MpegMovie* m, SMPEG_Info* info)
{
    info->has_audio = m->audio ? 1 : 0;
    info->has_video = 1;
    info->width = m->width;
    info->height = m->height;
    info->current_time = double(m->clock_us.load(std::memory_order_relaxed)) / 1e6;
    info->total_time = m->total_time;
}

int movieWantedSpec(MpegMovie* m, SDL_AudioSpec* wanted)
{
    if (!m->audio) return 0;
    wanted->freq = m->audio->sample_rate;
    wanted->format = AUDIO_S16SYS;
    wanted->channels = Uint8(m->audio->ch_layout.nb_channels >= 2 ? 2 : 1);
    return 1;
}

void movieActualSpec(MpegMovie* m, const SDL_AudioSpec* mixer)
{
    if (!m->audio || m->started) return;
    swr_free(&m->swr);
    m->ring.clear();
    if (mixer->format != AUDIO_S16SYS || (mixer->channels != 1 && mixer->channels != 2) || mixer->freq <= 0) return;
    AVChannelLayout in_layout, out_layout;
    if (m->audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&m->audio->ch_layout) == 0)
        av_channel_layout_default(&in_layout, std::max(1, m->audio->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in_layout, &m->audio->ch_layout);
    av_channel_layout_default(&out_layout, mixer->channels);
    const bool ok = swr_alloc_set_opts2(&m->swr, &out_layout, AV_SAMPLE_FMT_S16, mixer->freq, &in_layout,
                                        m->audio->sample_fmt, m->audio->sample_rate, 0, nullptr) == 0 &&
                    swr_init(m->swr) == 0;
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (!ok) {
        swr_free(&m->swr);
        return;
    }
    m->in_format = m->audio->sample_fmt;
    m->in_channels = m->audio->ch_layout.nb_channels;
    m->in_rate = m->audio->sample_rate;
    m->out_rate = mixer->freq;
    m->out_channels = mixer->channels;
    m->frame_bytes = 2 * mixer->channels;
    m->ring.assign(roundUpToPowerOfTwo(size_t(ring_seconds * mixer->freq) * size_t(m->frame_bytes)), 0);
    m->ring_mask = m->ring.size() - 1;
}

void movieEnableAudio(MpegMovie* m, bool enable) { m->audio_on = enable; }
void movieEnableVideo(MpegMovie* m, bool enable) { m->video_on = enable; }
void movieSetPacing(MpegMovie* m, bool paced) { m->paced = paced; }
void movieSetVolume(MpegMovie* m, int volume) { m->volume = clampVolume(volume); }

void movieSetDisplay(MpegMovie* m, SMPEG_DisplayCallback callback, void* data, SDL_mutex* mutex)
{
    if (m->started) return;
    m->display = callback;
    m->display_data = data;
    m->mutex = mutex;
}

void moviePlay(MpegMovie* m)
{
    if (m->started) return;
    m->started = true;
    m->thread = std::thread([m] { m->run(); });
}

void movieStop(MpegMovie* m)
{
    m->stop_request = true;
    if (m->thread.joinable()) m->thread.join();
}

SMPEGstatus movieStatus(MpegMovie* m)
{
    return m->started && !m->finished && !m->stop_request ? SMPEG_PLAYING : SMPEG_STOPPED;
}

int moviePlayAudio(MpegMovie* m, Uint8* stream, int len)
{
    const size_t want = size_t(len);
    if (!m->started || m->stop_request || !m->audio_on || !m->primed || m->ring.empty()) {
        memset(stream, 0, want);
        return m->finished ? 0 : len;
    }
    const size_t w = m->ring_write.load(std::memory_order_acquire);
    const size_t r = m->ring_read.load(std::memory_order_relaxed);
    const size_t fb = size_t(m->frame_bytes);
    const size_t n = std::min(w - r, want) / fb * fb;
    const size_t at = r & m->ring_mask;
    const size_t first = std::min(n, m->ring.size() - at);
    memcpy(stream, m->ring.data() + at, first);
    memcpy(stream + first, m->ring.data(), n - first);
    m->ring_read.store(r + n, std::memory_order_release);
    if (n < want) memset(stream + n, 0, want - n);
    scaleSamples16(stream, n, m->volume.load(std::memory_order_relaxed));
    // The device's position: silence after an underrun counts, so the
    // clock runs on whatever the decoder manages.
    const long long before = m->device_frames.fetch_add((long long)(want / fb));
    m->block_start.store(before, std::memory_order_release);
    return n == 0 && m->finished ? 0 : len;
}

double MpegMovie::clock()
{
    const double wall = secondsSince(play_start);
    if (!paced) return last_clock;
    double t = wall;
    if (audio_clocked) {
        if (!primed) {
            if (wall < prime_timeout) {
                base_wall = wall;
                return 0;
            }
            primed = true;
        }
        const long long block = block_start.load(std::memory_order_acquire);
        if (block != last_block) {
            last_block = block;
            base_audio = double(block) / out_rate;
            base_wall = wall;
        }
        // Between the hook's blocks the wall clock fills in.
        t = base_audio + (wall - base_wall);
    }
    last_clock = std::max(last_clock, t);
    publishClock(last_clock);
    return last_clock;
}

bool MpegMovie::waitUntil(double t)
{
    while (!stop_request) {
        const double now = clock();
        if (now >= t) return true;
        sleepSeconds(std::min(t - now, 0.005));
    }
    return false;
}

bool MpegMovie::consumerAlive()
{
    const size_t r = ring_read.load(std::memory_order_acquire);
    const double wall = secondsSince(play_start);
    if (r != last_read) {
        last_read = r;
        last_read_wall = wall;
    }
    // The hook starts reading only once enough sound is there.
    return !primed || wall - last_read_wall < consumer_timeout;
}

void MpegMovie::pushSound(const unsigned char* bytes, size_t n)
{
    while (n > 0 && !stop_request) {
        const size_t w = ring_write.load(std::memory_order_relaxed);
        const size_t room = ring.size() - (w - ring_read.load(std::memory_order_acquire));
        if (room == 0) {
            // Nobody reads, or nobody paces: the rest of the sound goes.
            if (!paced || !consumerAlive()) return;
            clock();
            sleepSeconds(0.005);
            continue;
        }
        const size_t k = std::min(room, n);
        const size_t at = w & ring_mask;
        const size_t first = std::min(k, ring.size() - at);
        memcpy(ring.data() + at, bytes, first);
        memcpy(ring.data(), bytes + first, k - first);
        ring_write.store(w + k, std::memory_order_release);
        bytes += k;
        n -= k;
        if (!primed && w + k >= size_t(prime_seconds * out_rate) * size_t(frame_bytes)) primed = true;
    }
}

void MpegMovie::decodeAudio(const AVPacket* p)
{
    if (avcodec_send_packet(audio, p) < 0) return;
    while (avcodec_receive_frame(audio, decoded) == 0) {
        // A frame of another layout would make the resampler read planes it does not have.
        const bool fits = decoded->format == in_format && decoded->ch_layout.nb_channels == in_channels &&
                          decoded->sample_rate == in_rate && in_channels > 0;
        const int room = fits ? swr_get_out_samples(swr, decoded->nb_samples) : 0;
        if (room > 0) {
            converted.resize(size_t(room) * size_t(frame_bytes));
            uint8_t* out = converted.data();
            const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(decoded->extended_data),
                                        decoded->nb_samples);
            if (got > 0) pushSound(converted.data(), size_t(got) * size_t(frame_bytes));
        }
        av_frame_unref(decoded);
    }
}

bool MpegMovie::packPicture(const AVFrame* f)
{
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > largest_side || h > largest_side) return false;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    back.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    unsigned char* y = back.data();
    unsigned char* v = y + size_t(w) * h;
    unsigned char* u = v + size_t(cw) * ch;
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        av_image_copy_plane(y, w, f->data[0], f->linesize[0], w, h);
        av_image_copy_plane(u, cw, f->data[1], f->linesize[1], cw, ch);
        av_image_copy_plane(v, cw, f->data[2], f->linesize[2], cw, ch);
    } else {
        sws = sws_getCachedContext(sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
        if (!sws) return false;
        uint8_t* planes[4] = {y, u, v, nullptr};
        const int pitches[4] = {w, cw, cw, 0};
        if (sws_scale(sws, f->data, f->linesize, 0, h, planes, pitches) != h) return false;
    }
    return true;
}

bool MpegMovie::nextPicture()
{
    for (;;) {
        const int r = avcodec_receive_frame(video, decoded);
        if (r == AVERROR_EOF) {
            video_done = true;
            return false;
        }
        if (r == 0) break;
        if (queued.empty() && !eof) return false;
        // At the end the decoder is told so, and gives what it still holds.
        AVPacket* p = queued.empty() ? nullptr : queued.front();
        const bool flush = !p;
        if (p) {
            queued.pop_front();
            queued_bytes -= size_t(p->size);
        }
        // A broken packet is skipped; the decoder goes on with the next.
        const int sent = avcodec_send_packet(video, p);
        av_packet_free(&p);
        if (sent < 0 && flush) {
            video_done = true;
            return false;
        }
    }
    double t = last_picture + frame_duration;
    if (decoded->best_effort_timestamp != AV_NOPTS_VALUE) {
        const double stamp =
            double(decoded->best_effort_timestamp) * av_q2d(format->streams[video_index]->time_base) - start_time;
        if (last_picture < 0 || (stamp > last_picture - largest_step && stamp < last_picture + largest_step))
            t = stamp;
    }
    if (t < 0) t = 0;
    last_picture = t;
    const bool late = paced && t + frame_duration < clock() && drops < max_drops;
    drops = late ? drops + 1 : 0;
    pending = !late && packPicture(decoded);
    pending_time = t;
    pending_width = decoded->width;
    pending_height = decoded->height;
    av_frame_unref(decoded);
    return true;
}

void MpegMovie::handOver()
{
    pending = false;
    if (!paced) {
        last_clock = pending_time;
        publishClock(pending_time);
    }
    SDL_LockMutex(mutex);
    front.swap(back);
    frame.image_width = pending_width;
    frame.image_height = pending_height;
    frame.image = front.data();
    display(display_data, &frame);
    SDL_UnlockMutex(mutex);
}

// Reads one packet: sound is decoded at once, pictures wait in the queue.
void MpegMovie::readPacket(bool pictures, bool sound)
{
    if (av_read_frame(format, packet) < 0) {
        eof = true;
        if (sound) {
            decodeAudio(nullptr);
            // What the resampler still holds.
            const int room = swr_get_out_samples(swr, 0);
            if (room > 0) {
                converted.resize(size_t(room) * size_t(frame_bytes));
                uint8_t* out = converted.data();
                const int got = swr_convert(swr, &out, room, nullptr, 0);
                if (got > 0) pushSound(converted.data(), size_t(got) * size_t(frame_bytes));
            }
        }
        primed = true;
        return;
    }
    if (packet->stream_index == video_index && pictures) {
        AVPacket* p = av_packet_alloc();
        if (p) {
            av_packet_move_ref(p, packet);
            queued_bytes += size_t(p->size);
            queued.push_back(p);
        }
    } else if (packet->stream_index == audio_index && sound) {
        decodeAudio(packet);
    }
    av_packet_unref(packet);
}

void MpegMovie::run()
{
    play_start = Clock::now();
    audio_clocked = paced && wantsSound();
    const bool pictures = wantsVideo(), sound = wantsSound();
    if (!sound) primed = true;
    video_done = !pictures;
    const size_t ahead = size_t(sound_ahead_seconds * out_rate) * size_t(frame_bytes);
    while (!stop_request) {
        const double now = clock();
        if (pending && (!paced || now >= pending_time)) {
            handOver();
            continue;
        }
        if (!pending && !video_done && nextPicture()) continue;
        // The sound is kept a little ahead of the hook, so the file is read
        // ahead of the pictures; their packets wait, within a bound.
        const size_t filled = ring_write.load(std::memory_order_relaxed) - ring_read.load(std::memory_order_acquire);
        const bool starving = pictures && !pending && !video_done && queued.empty();
        const bool sound_wanted = sound && filled < ahead && queued_bytes < max_queued_bytes;
        if (!eof && (starving || sound_wanted)) {
            readPacket(pictures, sound);
            continue;
        }
        if (eof && !pending && video_done) break;
        if (!paced) continue;
        sleepSeconds(pending ? std::min(pending_time - now, 0.005) : 0.005);
    }
    if (paced && !stop_request) {
        // The last picture stays for its time, then the sound plays out.
        if (pictures) waitUntil(last_picture + frame_duration);
        while (!stop_request && sound &&
               ring_write.load(std::memory_order_relaxed) != ring_read.load(std::memory_order_acquire) &&
               consumerAlive()) {
            clock();
            sleepSeconds(0.005);
        }
    }
    finished = true;
}
