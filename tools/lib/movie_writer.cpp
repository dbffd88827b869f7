/*
 * Generates test movies with FFmpeg: coloured bars, with an optional moving ramp and bit-coded
 * picture number, and a sine tone that can beep, be delayed, or lag in the file. It also reads a
 * picture number back from a decoded BGRA picture. Writer owns the container, the encoders and the
 * packet and frees them on any return; OpenEncoder builds each encoder with its stream, and Encode
 * pushes frames on to the muxer. WriteMovieFile interleaves pictures and sound blocks by time,
 * flushes both encoders and writes the trailer. WriteMovieHeaderOnly writes one raw grey packet
 * without an encoder.
 */
#include "tools/lib/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Four bars from left to right; MovieBarColourAt picks one by horizontal position.
constexpr MovieBarColour kBars[4] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 220}};

// The numbered pictures: 12 bits of the number and 4 of the tag as blocks
// across the top eighth of the picture (white for 1), and the same inverted in
// the eighth below it.
constexpr int kNumberBlocks = 16;
// kBlockOn lies above the reader's light threshold of 176 and kBlockOff below its dark threshold
// of 80.
constexpr uint8_t kBlockOn = 240, kBlockOff = 16;

// The number masked by kMoviePictureNumbers - 1 fills the low bits, and the tag's low four bits
// sit from bit 12 up; for example, number 5 with tag 3 gives 5 + 3<<12 = 12293, as long as 5 is
// below kMoviePictureNumbers.
int NumberBlockBits(int number, int tag) { return (number & (kMoviePictureNumbers - 1)) | (tag & 15) << 12; }

// Owns one output's FFmpeg objects; error points at the caller's message string, which Fail sets.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    std::string* error = nullptr;

    // The file is closed only when the format writes one and it was opened; the streams go with
    // the format context.
    ~Writer() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        if (format) {
            if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Fail(const std::string& what) {
        *error = what;
        return false;
    }

    // Returns null on any failure and frees the context it made. The stream is added only after
    // the encoder opens, so a failed encoder leaves no stream behind. The stream starts with the
    // encoder's time base, from which Encode rescales.
    AVCodecContext* OpenEncoder(const std::string& name, AVStream** stream,
                                void (*configure)(AVCodecContext*, const MovieWriterOptions&),
                                const MovieWriterOptions& options) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec) return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c) return nullptr;
        configure(c, options);
        // Set after configure, this replaces ConfigureAudio's 16-bit choice with a format the
        // encoder lists.
        if (codec->type == AVMEDIA_TYPE_AUDIO) c->sample_fmt = SampleFormatFor(codec);
        if (!options.preset.empty()) av_opt_set(c->priv_data, "preset", options.preset.c_str(), 0);
        // videoOptions is a list of key=value pairs separated by semicolons, set on the encoder's
        // private options; one it rejects fails the open.
        if (codec->type == AVMEDIA_TYPE_VIDEO && !options.videoOptions.empty() &&
            av_opt_set_from_string(c->priv_data, options.videoOptions.c_str(), nullptr, "=", ";") < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        // The flag must be set before avcodec_open2 for containers that keep codec headers
        // globally.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        *stream = avformat_new_stream(format, nullptr);
        if (!*stream || avcodec_parameters_from_context((*stream)->codecpar, c) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        (*stream)->time_base = c->time_base;
        return c;
    }

    // The encoder's sample format: the first of those PutSample writes that it
    // takes, 16-bit interleaved first (AAC takes planar floats only; the MP3
    // encoder names 32-bit planar first, which PutSample does not write).
    static AVSampleFormat SampleFormatFor(const AVCodec* codec) {
        // An encoder that lists no formats gets 16-bit interleaved; one that lists none of the
        // four falls back to its first, which WriteMovieFile then rejects.
        if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP})
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == wanted) return wanted;
        return codec->sample_fmts[0];
    }

    // Packets go into the file as they come: a muxer that orders them by time
    // would undo a lag asked for between the streams.
    bool inOrderGiven = false;

    // Sends a frame (null: the end) and writes every packet it gives.
    bool Encode(AVCodecContext* c, AVStream* stream, const AVFrame* frame) {
        if (avcodec_send_frame(c, frame) < 0) return Fail("the encoder refused a frame");
        for (;;) {
            const int r = avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return Fail("the encoder failed");
            // A picture lasts one tick of the video's time base. Without it
            // an MP4 file's edit list ends where the last picture begins,
            // and readers drop that picture.
            if (c->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration <= 0) packet->duration = 1;
            // Timestamps come out in the encoder's time base; the stream's own may differ after
            // the header was written.
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // av_interleaved_write_frame buffers and orders packets by time, while av_write_frame
            // writes each at once.
            const int written = inOrderGiven ? av_write_frame(format, packet) : av_interleaved_write_frame(format, packet);
            if (written < 0) return Fail("the muxer refused a packet");
        }
    }
};

void ConfigureVideo(AVCodecContext* c, const MovieWriterOptions& o) {
    c->width = o.width;
    c->height = o.height;
    // One tick per picture, so a picture's pts is simply its index.
    c->time_base = AVRational{1, o.framesPerSecond};
    c->framerate = AVRational{o.framesPerSecond, 1};
    c->pix_fmt = av_get_pix_fmt(o.pixelFormat.c_str());  // none: the encoder refuses to open
    // A keyframe once per second of pictures.
    c->gop_size = o.framesPerSecond;
    c->max_b_frames = o.bFrames;
    c->bit_rate = o.videoBitRate;
}

void ConfigureAudio(AVCodecContext* c, const MovieWriterOptions& o) {
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = o.sampleRate;
    c->time_base = AVRational{1, o.sampleRate};
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = 192000;
}

// `bits` < 0: no number blocks.
bool FillBars(AVFrame* frame, SwsContext* scaler, std::vector<uint8_t>& rgb, int motionStep, int bits) {
    // Draws the picture as RGB24 in `rgb`, then the scaler converts it into the frame's own pixel
    // format. When bits >= 0, the top quarter holds the number blocks instead of bars; block k
    // covers x from k*w/16, so w = 640 gives 40 pixels per block.
    const int w = frame->width, h = frame->height;
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            if (bits >= 0 && y < h / 4) {
                // Comparing with y >= h/8 inverts the lower eighth: a set bit is light above and
                // dark below, a clear one the reverse.
                const bool on = (bits >> (x * kNumberBlocks / w) & 1) != (y >= h / 8);
                std::memset(p, on ? kBlockOn : kBlockOff, 3);
                continue;
            }
            const MovieBarColour c = MovieBarColourAt(x, w);
            // The ramp runs from -32 to 31 and repeats every 64 steps of x + 2y, shifting 6 pixels
            // per picture; -1 keeps it flat. For example, x = 10, y = 0, step 2 gives ((10 + 12) &
            // 63) - 32 = -10.
            const int ramp = motionStep < 0 ? 0 : ((x + 2 * y + motionStep * 6) & 63) - 32;
            p[0] = static_cast<uint8_t>(std::clamp(c.r + ramp, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(c.g + ramp, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(c.b + ramp, 0, 255));
        }
    // The encoder may still hold the previous buffer, so a writable one is ensured before the
    // scaler overwrites it.
    if (av_frame_make_writable(frame) < 0) return false;
    const uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {w * 3};
    sws_scale(scaler, planes, strides, 0, h, frame->data, frame->linesize);
    return true;
}

// Sets both channels of sample `i` in the frame's format (the ones the
// encoders used here take: 16-bit or float, interleaved or planar).
void PutSample(AVFrame* frame, int i, int16_t v) {
    // Floats are the 16-bit value scaled to -1..1 (32767 gives about 0.99997); other formats leave
    // the frame unchanged.
    const float f = v / 32768.0f;
    switch (frame->format) {
        case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(frame->data[0])[2 * i] = v;
            reinterpret_cast<int16_t*>(frame->data[0])[2 * i + 1] = v;
            break;
        case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<int16_t*>(frame->data[0])[i] = v;
            reinterpret_cast<int16_t*>(frame->data[1])[i] = v;
            break;
        case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(frame->data[0])[2 * i] = f;
            reinterpret_cast<float*>(frame->data[0])[2 * i + 1] = f;
            break;
        case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(frame->data[0])[i] = f;
            reinterpret_cast<float*>(frame->data[1])[i] = f;
            break;
        default:
            break;
    }
}

}  // namespace

MovieBarColour MovieBarColourAt(int x, int width) {
    // Bar index x*4/width, clamped to 0..3; with width 640, x 0..159 is bar 0 and x 480..639 is
    // bar 3, and a width of 0 or less gives bar 0.
    const int bar = width > 0 ? x * 4 / width : 0;
    return kBars[bar < 0 ? 0 : bar > 3 ? 3 : bar];
}

MoviePictureNumber ReadMoviePictureNumber(const uint8_t* bgra, int width, int height, int pitch) {
    MoviePictureNumber read;
    // A null picture, or one smaller than 64x48, returns `read` as default-constructed.
    if (!bgra || width < 64 || height < 48) return read;
    // The middle of each block, averaged over a few pixels: (1 = light) in the
    // upper row, its opposite in the lower.
    auto light = [&](int block, int row) {
        // The centres are x = (2b+1)*width/32 and y = (2r+1)*height/16, the middles of the first
        // two eighths. For example, width 640 puts block 0 at cx 20, and height 480 puts row 1 at
        // cy 90.
        const int cx = (2 * block + 1) * width / (2 * kNumberBlocks), cy = (2 * row + 1) * height / 16;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t* p = bgra + static_cast<size_t>(cy + dy) * pitch + static_cast<size_t>(cx + dx) * 4;
                sum += p[0] + p[1] + p[2];
            }
        // Nine pixels times three channels gives a mean over 27 values; levels between 80 and 176
        // count as unreadable (-1).
        const int level = sum / 27;
        return level >= 176 ? 1 : level <= 80 ? 0 : -1;
    };
    int bits = 0;
    for (int block = 0; block < kNumberBlocks; ++block) {
        const int upper = light(block, 0), lower = light(block, 1);
        // One unreadable block, or upper and lower halves that agree, rejects the whole picture,
        // so only the pattern shown with its inverse reads as a number.
        if (upper < 0 || lower < 0 || upper == lower) return read;
        bits |= upper << block;
    }
    // This splits the 16 read bits the same way NumberBlockBits joined them.
    read.number = bits & (kMoviePictureNumbers - 1);
    read.tag = bits >> 12;
    return read;
}

bool WriteMovieFile(const std::string& utf8Path, const MovieWriterOptions& o, std::string* error) {
    Writer w;
    w.error = error;
    w.inOrderGiven = o.soundLagSeconds != 0;
    // With no format given, the container is chosen from the file name.
    if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, utf8Path.c_str()) < 0 || !w.format)
        return w.Fail("no container for " + utf8Path);
    // An empty codec name leaves that stream out; the loop below then writes only the other kind.
    if (!o.videoCodec.empty() && !(w.video = w.OpenEncoder(o.videoCodec, &w.videoStream, ConfigureVideo, o)))
        return w.Fail("cannot open the video encoder " + o.videoCodec);
    if (!o.audioCodec.empty() && !(w.audio = w.OpenEncoder(o.audioCodec, &w.audioStream, ConfigureAudio, o)))
        return w.Fail("cannot open the audio encoder " + o.audioCodec);
    w.packet = av_packet_alloc();
    if (!w.packet) return w.Fail("out of memory");
    // Opened once both streams exist, because the header describes all of them.
    if (avio_open(&w.format->pb, utf8Path.c_str(), AVIO_FLAG_WRITE) < 0) return w.Fail("cannot create " + utf8Path);
    if (avformat_write_header(w.format, nullptr) < 0) return w.Fail("the muxer refused the header");

    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgb;
    bool ok = picture && sound;
    if (ok && w.video) {
        picture->format = w.video->pix_fmt;
        picture->width = o.width;
        picture->height = o.height;
        // Converts the RGB24 drawing into the encoder's pixel format at the same size.
        scaler = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, w.video->pix_fmt,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = scaler && av_frame_get_buffer(picture, 0) >= 0;
    }
    // An encoder that reports no frame size gets blocks of 1024 samples.
    const int soundFrameSize = w.audio && w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    if (ok && w.audio) {
        const AVSampleFormat f = w.audio->sample_fmt;
        if (f != AV_SAMPLE_FMT_S16 && f != AV_SAMPLE_FMT_S16P && f != AV_SAMPLE_FMT_FLT && f != AV_SAMPLE_FMT_FLTP)
            ok = w.Fail("no samples written for the format of " + o.audioCodec);
        sound->format = f;
        sound->sample_rate = o.sampleRate;
        sound->nb_samples = soundFrameSize;
        av_channel_layout_copy(&sound->ch_layout, &w.audio->ch_layout);
        ok = ok && av_frame_get_buffer(sound, 0) >= 0;
    }
    // Pictures and sound in the order of their times (the sound shifted by its
    // lag), so the file interleaves as a real one does.
    const int64_t totalSamples = static_cast<int64_t>(o.frameCount) * o.sampleRate / o.framesPerSecond;
    // soundDelaySeconds shifts the sound's timestamps and its place in the file alike.
    // soundLagSeconds shifts only the place in the file, so sound is written later or earlier than
    // its timestamps say.
    const int64_t delaySamples = std::llround(o.soundDelaySeconds * o.sampleRate);
    int nextPicture = 0;
    int64_t nextSample = 0;
    while (ok) {
        const bool picturesLeft = w.video && nextPicture < o.frameCount;
        const bool soundLeft = w.audio && nextSample < totalSamples;
        if (!picturesLeft && !soundLeft) break;
        // A kind with nothing left gets time 1e300, so the other always goes next; on a tie the
        // picture goes first.
        const double pictureTime = picturesLeft ? static_cast<double>(nextPicture) / o.framesPerSecond : 1e300;
        const double soundTime =
            soundLeft ? static_cast<double>(nextSample + delaySamples) / o.sampleRate + o.soundLagSeconds : 1e300;
        if (pictureTime <= soundTime) {
            const int bits = o.pictureTag >= 0 ? NumberBlockBits(nextPicture, o.pictureTag) : -1;
            ok = FillBars(picture, scaler, rgb, o.motion ? nextPicture : -1, bits);
            picture->pts = nextPicture++;
            ok = ok && w.Encode(w.video, w.videoStream, picture);
        } else {
            ok = av_frame_make_writable(sound) >= 0;
            // Every block is full length; samples from totalSamples on are silence, so the last
            // block can run past the pictures' end.
            for (int i = 0; ok && i < soundFrameSize; ++i) {
                const int64_t n = nextSample + i;
                const double t = static_cast<double>(n) / o.sampleRate;
                // With beepMilliseconds > 0 the tone sounds only at the start of each second; for
                // example, 48000 Hz and 100 ms sound samples 0..4799 of every second.
                const bool sounding =
                    n < totalSamples &&
                    (o.beepMilliseconds <= 0 || n % o.sampleRate < int64_t{o.sampleRate} * o.beepMilliseconds / 1000);
                const double v = sounding ? o.amplitude * std::sin(2 * M_PI * o.toneHz * t) : 0;
                PutSample(sound, i, static_cast<int16_t>(v));
            }
            // The pts counts samples in the encoder's time base of one over the sample rate, moved
            // by the delay.
            sound->pts = nextSample + delaySamples;
            nextSample += soundFrameSize;
            ok = ok && w.Encode(w.audio, w.audioStream, sound);
        }
    }
    // Null frames flush each encoder, writing the packets it still held.
    if (ok && w.video) ok = w.Encode(w.video, w.videoStream, nullptr);
    if (ok && w.audio) ok = w.Encode(w.audio, w.audioStream, nullptr);
    // Freed before the result is checked, so every path releases them; Writer's destructor handles
    // the rest.
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_frame_free(&sound);
    // A message that a failure already wrote is kept; otherwise a general one is set.
    if (!ok) return error->empty() ? w.Fail("cannot encode the movie") : false;
    if (av_write_trailer(w.format) < 0) return w.Fail("the muxer refused the trailer");
    return true;
}

bool WriteMovieHeaderOnly(const std::string& utf8Path, int width, int height, std::string* error) {
    Writer w;
    w.error = error;
    if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, utf8Path.c_str()) < 0 || !w.format)
        return w.Fail("no container for " + utf8Path);
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    if (!stream) return w.Fail("out of memory");
    // 25 pictures a second; the single packet at time 0 opens the stream.
    stream->time_base = AVRational{1, 25};
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    // The header describes a width x height GRAY8 picture, while the packet below holds 16 bytes
    // of 0x80.
    stream->codecpar->format = AV_PIX_FMT_GRAY8;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    if (avio_open(&w.format->pb, utf8Path.c_str(), AVIO_FLAG_WRITE) < 0) return w.Fail("cannot create " + utf8Path);
    if (avformat_write_header(w.format, nullptr) < 0) return w.Fail("the muxer refused the header");
    // One packet of a few bytes, so the container has a frame to find.
    w.packet = av_packet_alloc();
    if (!w.packet || av_new_packet(w.packet, 16) < 0) return w.Fail("out of memory");
    std::memset(w.packet->data, 0x80, 16);
    w.packet->pts = w.packet->dts = 0;
    w.packet->stream_index = stream->index;
    // Marked as a keyframe, so the stream starts on a key picture.
    w.packet->flags |= AV_PKT_FLAG_KEY;
    if (av_interleaved_write_frame(w.format, w.packet) < 0) return w.Fail("the muxer refused a packet");
    if (av_write_trailer(w.format) < 0) return w.Fail("the muxer refused the trailer");
    return true;
}
