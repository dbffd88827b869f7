// FFmpeg's libraries, opened when the first movie is opened rather than linked
// into every start. Their run-time names follow the major versions of the
// installed headers, so the table's types and the library always agree.
#pragma once
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
// The major version macros that name the libraries.
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

// The functions the movie decoder calls, by the library that holds them.
#define QORVEL_AVUTIL_FUNCTIONS(X)                                                                                  \
    X(av_log_set_level) X(av_image_check_size) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)                  \
    X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit)
#define QORVEL_AVCODEC_FUNCTIONS(X)                                                                                 \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_move_ref) X(avcodec_find_decoder)           \
    X(avcodec_alloc_context3)                                                                                       \
    X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet)                 \
    X(avcodec_receive_frame)
#define QORVEL_AVFORMAT_FUNCTIONS(X)                                                                                \
    X(avformat_alloc_context) X(avformat_open_input) X(avformat_close_input) X(avformat_find_stream_info)            \
    X(av_find_best_stream) X(av_read_frame)
#define QORVEL_SWSCALE_FUNCTIONS(X) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)
#define QORVEL_SWRESAMPLE_FUNCTIONS(X) \
    X(swr_alloc_set_opts2) X(swr_init) X(swr_convert) X(swr_get_out_samples) X(swr_free)

struct FfmpegFunctions {
#define QORVEL_FFMPEG_SLOT(name) decltype(&::name) name = nullptr;
    QORVEL_AVUTIL_FUNCTIONS(QORVEL_FFMPEG_SLOT)
    QORVEL_AVCODEC_FUNCTIONS(QORVEL_FFMPEG_SLOT)
    QORVEL_AVFORMAT_FUNCTIONS(QORVEL_FFMPEG_SLOT)
    QORVEL_SWSCALE_FUNCTIONS(QORVEL_FFMPEG_SLOT)
    QORVEL_SWRESAMPLE_FUNCTIONS(QORVEL_FFMPEG_SLOT)
#undef QORVEL_FFMPEG_SLOT
};

// Opens the libraries on the first call; false (the reason in *reason) when one
// is missing or lacks a function. They stay loaded for the life of the process.
bool LoadFfmpeg(std::string* reason);

// The table, complete once LoadFfmpeg has returned true (on this thread, or on
// the thread that started this one); written by nothing else.
extern FfmpegFunctions gFfmpegFunctions;
