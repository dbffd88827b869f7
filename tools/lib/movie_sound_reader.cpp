/*
 * Decodes a movie file's best sound stream with FFmpeg and resamples it to 16-bit interleaved
 * stereo at a given rate. It also records where the first decoded sound lies relative to the
 * picture stream's start. Reading owns every FFmpeg object, so any early return frees them.
 * ReadMovieSound opens the file and probes it, then opens the decoder. It feeds each sound packet
 * and drains the decoder through a lambda that builds the resampler from the first frame, while
 * Convert appends the samples.
 */
#include "tools/lib/movie_sound_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

struct Reading {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Reading() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }
};

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Converts one decoded frame (null: what the resampler still holds) onto the end of `out`.
bool Convert(Reading& r, const AVFrame* frame, std::vector<int16_t>& out) {
    // Room is an upper bound of samples per channel for this input plus what the resampler
    // buffers. The vector grows by two values per sample, one for each channel, and is then cut
    // back to what swr_convert actually made.
    const int room = swr_get_out_samples(r.resampler, frame ? frame->nb_samples : 0);
    if (room < 0) return false;
    if (room == 0) return true;
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(room) * 2);
    auto* to = reinterpret_cast<uint8_t*>(out.data() + before);
    const int made = frame ? swr_convert(r.resampler, &to, room, const_cast<const uint8_t**>(frame->extended_data),
                                         frame->nb_samples)
                           : swr_convert(r.resampler, &to, room, nullptr, 0);
    if (made < 0) return false;
    out.resize(before + static_cast<size_t>(made) * 2);
    return true;
}

}  // namespace

bool ReadMovieSound(const std::string& utf8Path, uint32_t rate, MovieSound* out, std::string* error) {
    *out = MovieSound{};
    Reading r;
    if (avformat_open_input(&r.format, utf8Path.c_str(), nullptr, nullptr) < 0) {
        // Cleared so the destructor does not close an input that never opened.
        r.format = nullptr;
        return Fail(error, "cannot open " + utf8Path);
    }
    if (avformat_find_stream_info(r.format, nullptr) < 0) return Fail(error, "cannot read the streams of " + utf8Path);
    const int audio = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return Fail(error, utf8Path + " has no sound");
    const AVStream* sound = r.format->streams[audio];
    // The origin is the sound stream's start in seconds, replaced by the picture stream's start
    // when there is one; a missing start time counts as 0. For example, pictures starting at 0.04
    // s and a first sound frame at 0.0 s give start = -0.04.
    double origin = sound->start_time != AV_NOPTS_VALUE ? sound->start_time * av_q2d(sound->time_base) : 0;
    const int video = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* pictures = r.format->streams[video];
        origin = pictures->start_time != AV_NOPTS_VALUE ? pictures->start_time * av_q2d(pictures->time_base) : 0;
    }

    const AVCodec* decoder = avcodec_find_decoder(sound->codecpar->codec_id);
    r.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!r.codec || avcodec_parameters_to_context(r.codec, sound->codecpar) < 0 ||
        avcodec_open2(r.codec, decoder, nullptr) < 0)
        return Fail(error, "cannot decode the sound of " + utf8Path);
    r.packet = av_packet_alloc();
    r.frame = av_frame_alloc();
    if (!r.packet || !r.frame) return Fail(error, "out of memory");

    bool first = true;
    // Takes every frame the decoder has ready; EAGAIN (needs more input) and EOF both end the
    // drain successfully.
    const auto receive = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(r.codec, r.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // Only the first frame sets out->start and builds the resampler, from its own layout,
            // sample format and rate; later frames go through the same resampler.
            if (first) {
                first = false;
                if (r.frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    out->start = r.frame->best_effort_timestamp * av_q2d(sound->time_base) - origin;
                AVChannelLayout in{};
                // A frame that gives only a channel count gets the default layout for that count.
                if (r.frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&in, r.frame->ch_layout.nb_channels);
                else
                    av_channel_layout_copy(&in, &r.frame->ch_layout);
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                const int made = swr_alloc_set_opts2(&r.resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(rate),
                                                     &in, static_cast<AVSampleFormat>(r.frame->format),
                                                     r.frame->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&in);
                if (made < 0 || swr_init(r.resampler) < 0) return false;
            }
            const bool converted = Convert(r, r.frame, out->frames);
            // Unreferenced before the check, so the frame is reset even when conversion fails.
            av_frame_unref(r.frame);
            if (!converted) return false;
        }
    };
    while (av_read_frame(r.format, r.packet) >= 0) {
        const bool ours = r.packet->stream_index == audio;
        // A damaged packet is skipped, as a player would; what comes out is drained after each.
        if (ours) avcodec_send_packet(r.codec, r.packet);
        av_packet_unref(r.packet);
        if (ours && !receive()) return Fail(error, "the sound of " + utf8Path + " cannot be decoded");
    }
    // A null packet makes the decoder give up what it still holds, which the last receive
    // collects, and a null-frame Convert flushes the resampler's buffered samples. No resampler
    // means no frame was decoded, and the empty check below reports it.
    avcodec_send_packet(r.codec, nullptr);
    if (!receive() || (r.resampler && !Convert(r, nullptr, out->frames)))
        return Fail(error, "the sound of " + utf8Path + " cannot be decoded");
    if (out->frames.empty()) return Fail(error, utf8Path + " holds no sound");
    return true;
}
