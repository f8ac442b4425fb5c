// The FFmpeg functions the movie decoder calls, opened with the first movie
// instead of at start-up: linked in, FFmpeg and the 150 or so libraries it
// depends on would be loaded and relocated before main of every run.
// Include after the FFmpeg headers; calls by the plain names then go
// through the table.
#ifndef VELMORA_FFMPEG_API_H
#define VELMORA_FFMPEG_API_H

#define VELMORA_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_channel_layout_check) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) \
    X(av_find_best_stream) X(av_find_input_format) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)           \
    X(av_free) X(av_freep) X(av_image_copy_plane) X(av_log_set_level) X(av_malloc) X(av_packet_alloc)             \
    X(av_packet_free) X(av_packet_move_ref) X(av_packet_unref) X(av_read_frame) X(avcodec_alloc_context3)         \
    X(avcodec_find_decoder) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)             \
    X(avcodec_receive_frame) X(avcodec_send_packet) X(avformat_alloc_context) X(avformat_close_input)             \
    X(avformat_find_stream_info) X(avformat_open_input) X(avio_alloc_context) X(avio_context_free)                \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext)      \
    X(sws_getCachedContext) X(sws_scale)

struct FfmpegApi {
#define VELMORA_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_POINTER)
#undef VELMORA_FFMPEG_POINTER
};

// The table, opened on the first call; null when a library or a function
// is missing.
const FfmpegApi* ffmpegApi();
// Set from ffmpegApi() before the first call by a plain name.
extern const FfmpegApi* ffmpeg_api;

#ifndef VELMORA_FFMPEG_TABLE_ONLY
#define av_channel_layout_check (ffmpeg_api->av_channel_layout_check)
#define av_channel_layout_copy (ffmpeg_api->av_channel_layout_copy)
#define av_channel_layout_default (ffmpeg_api->av_channel_layout_default)
#define av_channel_layout_uninit (ffmpeg_api->av_channel_layout_uninit)
#define av_find_best_stream (ffmpeg_api->av_find_best_stream)
#define av_find_input_format (ffmpeg_api->av_find_input_format)
#define av_frame_alloc (ffmpeg_api->av_frame_alloc)
#define av_frame_free (ffmpeg_api->av_frame_free)
#define av_frame_unref (ffmpeg_api->av_frame_unref)
#define av_free (ffmpeg_api->av_free)
#define av_freep (ffmpeg_api->av_freep)
#define av_image_copy_plane (ffmpeg_api->av_image_copy_plane)
#define av_log_set_level (ffmpeg_api->av_log_set_level)
#define av_malloc (ffmpeg_api->av_malloc)
#define av_packet_alloc (ffmpeg_api->av_packet_alloc)
#define av_packet_free (ffmpeg_api->av_packet_free)
#define av_packet_move_ref (ffmpeg_api->av_packet_move_ref)
#define av_packet_unref (ffmpeg_api->av_packet_unref)
#define av_read_frame (ffmpeg_api->av_read_frame)
#define avcodec_alloc_context3 (ffmpeg_api->avcodec_alloc_context3)
#define avcodec_find_decoder (ffmpeg_api->avcodec_find_decoder)
#define avcodec_free_context (ffmpeg_api->avcodec_free_context)
#define avcodec_open2 (ffmpeg_api->avcodec_open2)
#define avcodec_parameters_to_context (ffmpeg_api->avcodec_parameters_to_context)
#define avcodec_receive_frame (ffmpeg_api->avcodec_receive_frame)
#define avcodec_send_packet (ffmpeg_api->avcodec_send_packet)
#define avformat_alloc_context (ffmpeg_api->avformat_alloc_context)
#define avformat_close_input (ffmpeg_api->avformat_close_input)
#define avformat_find_stream_info (ffmpeg_api->avformat_find_stream_info)
#define avformat_open_input (ffmpeg_api->avformat_open_input)
#define avio_alloc_context (ffmpeg_api->avio_alloc_context)
#define avio_context_free (ffmpeg_api->avio_context_free)
#define swr_alloc_set_opts2 (ffmpeg_api->swr_alloc_set_opts2)
#define swr_convert (ffmpeg_api->swr_convert)
#define swr_free (ffmpeg_api->swr_free)
#define swr_get_out_samples (ffmpeg_api->swr_get_out_samples)
#define swr_init (ffmpeg_api->swr_init)
#define sws_freeContext (ffmpeg_api->sws_freeContext)
#define sws_getCachedContext (ffmpeg_api->sws_getCachedContext)
#define sws_scale (ffmpeg_api->sws_scale)
#endif

#endif
