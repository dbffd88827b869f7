#include "media/movie_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/aligned_blocks.h"
#include "media/ffmpeg_library.h"


namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSoundFrameBytes = 4;  // 16-bit stereo
// Decoded pictures kept ahead of the clock: the one due next and the one
// after it, which tells whether the first is still worth showing. More would
// cost more than memory: each is megabytes, written by the decoder and cold in
// the cache by the time it is scaled (six ahead took half as much processor
// time again over a 1280 x 720 movie).
constexpr size_t kPicturesAhead = 2;
// The sound's ring, in seconds: a few hundred kilobytes.
constexpr uint32_t kSoundRingSeconds = 3;
// The sound is read and written this many eighths of its ring ahead of the
// mixer, so a thread kept from running for most of the ring's length loses
// none of it; the pictures stored beside it wait compressed. (Half a second
// ahead, a loaded machine cut 20-45 ms out of a movie's sound now and then; at
// seven eighths of a second, a thread woken almost a second late beside busy
// loops lost a beep.)
constexpr uint32_t kSoundAheadEighths = 7;
// The most compressed pictures waiting for a sound stored far behind them:
// seconds of movie, a few megabytes.
constexpr size_t kPacketsCap = 300;
// The furthest apart the sound's start and the first picture's are taken as
// the file says; beyond it (a damaged time stamp) the sound is moved closer.
constexpr double kLongestSoundOffset = 10;
// The most a reordering decoder is taken to delay the times of a file without
// presentation times (a few pictures).
constexpr double kLongestPictureDelay = 0.5;
// The longest sleep between two looks at the clock and the sound buffer. The
// thread otherwise sleeps until the next picture is due: each wake costs more
// than a small picture's decode, and the ring it feeds holds seconds of sound.
constexpr auto kLongestWait = std::chrono::milliseconds(40);
// With sound the mixer wakes the thread (see Wait); this is the sleep should
// it stop mixing. Nothing falls due while it stands still, so the thread only
// looks now and then.
constexpr auto kStalledSoundWait = std::chrono::seconds(1);

std::atomic<int> gRunningThreads{0};

// Whether movie threads trace their work (see kMovieTraceVariable); read once.
bool MovieTraceWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv(kMovieTraceVariable);
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return wanted;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the trace counts between two of its lines.
struct MovieTrace {
    bool on = false;
    Clock::time_point start, next;
    uint32_t waits = 0, notified = 0, timed = 0, timedOut = 0, stopped = 0, notNeeded = 0;
    Clock::duration longestWait{};
    uint64_t longestClockStep = 0;  // the most frames the clock moved between two looks
    uint64_t soundSkipped = 0;      // frames of sound dropped because the mixer overtook them
    double handedOut = -1;          // the movie time of the last picture handed out
    double cpuAtLine = 0;
    MovieDecoderStats atLine;
};

// FFmpeg's functions, complete once LoadFfmpeg succeeded in OpenMovieDecoder;
// every other call works on a decoder that opened.
const FfmpegFunctions& ff = gFfmpegFunctions;

struct FrameFree {
    void operator()(AVFrame* f) const { ff.av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* p) const { ff.av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The scaled picture's block outlives its movie: the next movie takes it, so
// its first picture is not written into fresh pages that each fault on first
// touch (a picture the size of the window is about a thousand of them, tens of
// milliseconds where faults are slow). One block is kept, the largest.
struct SparePicture {
    std::mutex lock;
    AlignedBlock block;  // empty while no movie has given one back
};
SparePicture gSparePicture;

// A block of at least `bytes` (64-byte aligned, not zeroed): the spare one
// when it is large enough, else a new one; empty when none can be had.
AlignedBlock TakePictureBlock(size_t bytes) {
    {
        std::lock_guard lock(gSparePicture.lock);
        if (gSparePicture.block.size() >= bytes) return std::move(gSparePicture.block);
    }
    return AlignedBlock(bytes);
}

void KeepSparePictureBlock(AlignedBlock block) {
    std::lock_guard lock(gSparePicture.lock);
    if (block.size() > gSparePicture.block.size()) gSparePicture.block = std::move(block);
}

}  // namespace

struct MovieDecoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    double videoTimeBase = 0, audioTimeBase = 0;
    // Where the movie's time 0 lies on the file's time line, in seconds: the
    // video stream's start (the sound's, without pictures). The pictures and
    // the sound are both timed from it.
    double origin = 0;
    // What the pictures' times are ahead of their own, in seconds. A file that
    // keeps no presentation times (AVI) leaves a decoder that reorders pictures
    // to time each by the packet it came out after: its first picture, which
    // belongs at the stream's start, and every one after it, a picture or two
    // late.
    double pictureDelay = 0;
    bool firstPictureSeen = false;
    // A picture the decoder hands out without a time (the last ones of such a
    // file, flushed out at its end) follows the one before it by a picture's
    // length in the stream's time base.
    int64_t lastPictureTs = AV_NOPTS_VALUE;
    int64_t pictureTicks = 1;

    MovieOutput output;
    // A new place for the pictures, taken by the thread before the next one.
    std::mutex rectLock;
    bool rectChanged = false;
    int32_t newRect[4] = {};
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    std::unique_ptr<AudioBuffer, AudioBufferReleaser> sound;
    uint32_t rate = 0;
    uint32_t ringFrames = 0;

    std::thread thread;
    bool started = false;
    std::atomic<bool> stopRequested{false};
    std::mutex waitLock;
    std::condition_variable wake;
    bool soundReached = false;  // guarded by waitLock: the mixer got where the thread waits for

    mutable std::mutex statsLock;
    MovieDecoderStats stats;

    // Owned by the decoder thread while it runs.
    std::deque<FramePtr> pictures;
    // Video packets read with the sound ahead of the clock, decoded only when
    // a picture is wanted: a few kilobytes each where a decoded picture is
    // megabytes.
    std::deque<PacketPtr> videoPackets;
    std::vector<int16_t> pendingSound;  // interleaved stereo at `rate`
    size_t pendingOffset = 0;           // frames of pendingSound already written
    uint64_t played = 0;                // sound frames the mixer has consumed, over every lap of the ring
    // The pictures' clock: the frames played as the device's clock goes on
    // between two mixes (see GetAudioBufferClock), and what it can reach
    // before the next mix.
    uint64_t heard = 0, heardMost = 0;
    uint64_t written = 0;               // sound frames written into the ring
    uint64_t soundDebt = 0;             // frames still to be decoded whose time the mixer has passed
    double soundStart = 0;              // the movie time of the ring's first frame
    double soundFirst = 0;              // the first sound decoded: its time on the file's time line
    bool soundFirstKnown = false;
    bool soundDrained = false;
    double silentSoundEnd = 0;          // without a device: where the sound stream ends
    bool demuxDone = false;
    bool videoDrained = false;
    bool failed = false;
    Clock::time_point wallStart;
    // The scaled picture. Not zeroed first: the scaler writes every byte, and
    // a first fill would touch each page of a picture the size of the window
    // twice, right when the first picture is due. On a 64-byte boundary, as
    // every pixel buffer: the scaler's vector stores then never split a cache
    // line. Its block is whatever the receiver of the last picture left.
    MoviePicture picture;
    MovieTrace trace;
};

namespace {

int StopWhenAsked(void* opaque) { return static_cast<MovieDecoder*>(opaque)->stopRequested.load() ? 1 : 0; }

bool TooLarge(int width, int height) {
    return width > kMaxMoviePictureSide || height > kMaxMoviePictureSide ||
           (width > 0 && height > 0 && ff.av_image_check_size(width, height, 0, nullptr) < 0);
}

AVCodecContext* OpenStreamDecoder(AVStream* stream) {
    const AVCodec* codec = ff.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = ff.avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    // One decoding thread: the movie must leave the rest of the machine to the game.
    context->thread_count = 1;
    if (ff.avcodec_parameters_to_context(context, stream->codecpar) < 0 || ff.avcodec_open2(context, codec, nullptr) < 0) {
        ff.avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

void FreeDecoder(MovieDecoder* d) {
    ff.avcodec_free_context(&d->video);
    ff.avcodec_free_context(&d->audio);
    if (d->format) ff.avformat_close_input(&d->format);
    ff.sws_freeContext(d->scaler);
    ff.swr_free(&d->resampler);
    delete d;
}

void UpdateStats(MovieDecoder* d, const std::function<void(MovieDecoderStats&)>& change) {
    std::lock_guard lock(d->statsLock);
    change(d->stats);
}

size_t PendingFrames(const MovieDecoder* d) { return d->pendingSound.size() / 2 - d->pendingOffset; }

// Drops `frames` of the sound from the front of what waits to be written; what
// is not decoded yet is dropped as it comes.
void SkipSound(MovieDecoder* d, uint64_t frames) {
    const uint64_t now = std::min<uint64_t>(frames, PendingFrames(d));
    d->pendingOffset += static_cast<size_t>(now);
    d->soundDebt += frames - now;
    d->trace.soundSkipped += frames;
}

// Writes `frames` sound frames (or silence for null) into the ring at frame
// position `at`, wrapping at its end.
void WriteRing(MovieDecoder* d, uint64_t at, const int16_t* source, uint32_t frames) {
    if (frames == 0) return;
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    const uint32_t offset = static_cast<uint32_t>(at % d->ringFrames) * kSoundFrameBytes;
    if (!LockAudioBuffer(d->sound.get(), offset, frames * kSoundFrameBytes, &region1, &bytes1, &region2, &bytes2))
        return;
    if (source) {
        std::memcpy(region1, source, bytes1);
        if (region2) std::memcpy(region2, reinterpret_cast<const uint8_t*>(source) + bytes1, bytes2);
    } else {
        std::memset(region1, 0, bytes1);
        if (region2) std::memset(region2, 0, bytes2);
    }
    UnlockAudioBuffer(d->sound.get(), region1, bytes1, region2, bytes2);
}

uint64_t SoundKeptAhead(const MovieDecoder* d) { return uint64_t{d->ringFrames} * kSoundAheadEighths / 8; }

// Reads the sound buffer's clock and moves the pictures' clock on with it
// (never back: the buffer's `most` falls when a mix hands out less).
bool ReadSoundClock(MovieDecoder* d, AudioBufferClock* clock) {
    if (!GetAudioBufferClock(d->sound.get(), clock)) return false;
    d->heard = std::max(d->heard, clock->estimate);
    d->heardMost = std::max(d->heardMost, clock->most);
    return true;
}

// Follows what the mixer has played and keeps the ring filled ahead of it.
// The count of frames played goes on over every lap, so a thread kept from
// running for longer than the ring lasts still knows where the sound is, and
// the pictures keep to it. What the mixer has played is silenced at once, so a
// decoder that falls behind gives a gap of silence rather than the last
// second over again.
void FeedSound(MovieDecoder* d) {
    AudioBufferClock clock;
    if (!ReadSoundClock(d, &clock)) return;
    const uint64_t consumed = clock.played;
    if (consumed > d->played) {
        d->trace.longestClockStep = std::max(d->trace.longestClockStep, consumed - d->played);
        const uint64_t count = std::min<uint64_t>(consumed - d->played, d->ringFrames);
        WriteRing(d, consumed - count, nullptr, static_cast<uint32_t>(count));
        d->played = consumed;
    }
    if (d->written < d->played) {
        // The mixer overtook the sound: what it missed is dropped to stay in
        // time, decoded or still to come.
        SkipSound(d, d->played - d->written);
        d->written = d->played;
    }
    const uint64_t target = d->played + SoundKeptAhead(d);
    while (d->written < target && PendingFrames(d) > 0) {
        const uint64_t room = target - d->written;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(room, PendingFrames(d)));
        WriteRing(d, d->written, d->pendingSound.data() + d->pendingOffset * 2, count);
        d->written += count;
        d->pendingOffset += count;
    }
    if (d->pendingOffset > 0 && d->pendingOffset * 2 >= d->pendingSound.size() / 2) {
        d->pendingSound.erase(d->pendingSound.begin(),
                              d->pendingSound.begin() + static_cast<std::ptrdiff_t>(d->pendingOffset * 2));
        d->pendingOffset = 0;
    }
    const uint64_t written = d->written;
    const bool complete = d->soundDrained && PendingFrames(d) == 0;
    UpdateStats(d, [&](MovieDecoderStats& s) {
        s.soundFramesWritten = written;
        s.soundComplete = complete;
    });
}

bool SoundFinished(const MovieDecoder* d) {
    if (d->sound) return d->soundDrained && PendingFrames(d) == 0 && d->played >= d->written;
    return true;
}

double ClockSeconds(const MovieDecoder* d) {
    if (d->sound) return d->soundStart + static_cast<double>(d->heard) / d->rate;
    return std::chrono::duration<double>(Clock::now() - d->wallStart).count();
}

// With sound: the count of frames played at which the movie's clock reaches
// `seconds`. A time on a whole frame, up to rounding, is reached on that
// frame. (Every picture of a 25-per-second movie is, at 44.1 kHz: compared in
// seconds, some were found a hair short once the mixer had played to them,
// and went out a device period late, when the next period woke the thread.)
uint64_t PlayedAt(const MovieDecoder* d, double seconds) {
    const double frames = std::ceil((seconds - d->soundStart) * d->rate - 1e-6);
    return frames > 0 ? static_cast<uint64_t>(std::min(frames, 1e18)) : 0;
}

// Whether the movie's clock has reached `seconds`.
bool Reached(const MovieDecoder* d, double seconds) {
    return d->sound ? d->heard >= PlayedAt(d, seconds) : ClockSeconds(d) >= seconds;
}

// The time of the first sound decoded decides where the sound starts against
// the pictures (see StartSound).
void Resample(MovieDecoder* d, const AVFrame* frame) {
    if (frame && !d->soundFirstKnown && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        d->soundFirst = static_cast<double>(frame->best_effort_timestamp) * d->audioTimeBase;
        d->soundFirstKnown = true;
    }
    const int room = ff.swr_get_out_samples(d->resampler, frame ? frame->nb_samples : 0);
    if (room <= 0) return;
    const size_t before = d->pendingSound.size();
    d->pendingSound.resize(before + static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(d->pendingSound.data() + before);
    const int made = frame ? ff.swr_convert(d->resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                         frame->nb_samples)
                           : ff.swr_convert(d->resampler, &out, room, nullptr, 0);
    d->pendingSound.resize(before + static_cast<size_t>(std::max(made, 0)) * 2);
    if (d->soundDebt > 0) {
        const uint64_t now = std::min<uint64_t>(d->soundDebt, PendingFrames(d));
        d->pendingOffset += static_cast<size_t>(now);
        d->soundDebt -= now;
    }
}

// A first picture without a presentation time of its own, timed later than
// the stream's start, was timed by a later packet (see pictureDelay).
void TakePictureDelay(MovieDecoder* d, const AVFrame* frame) {
    d->firstPictureSeen = true;
    if (frame->pts != AV_NOPTS_VALUE || frame->best_effort_timestamp == AV_NOPTS_VALUE) return;
    d->pictureDelay = std::clamp(static_cast<double>(frame->best_effort_timestamp) * d->videoTimeBase - d->origin, 0.0,
                                 kLongestPictureDelay);
}

void ReceivePictures(MovieDecoder* d) {
    for (;;) {
        FramePtr frame(ff.av_frame_alloc());
        if (!frame) return;
        const int r = ff.avcodec_receive_frame(d->video, frame.get());
        if (r == AVERROR_EOF) d->videoDrained = true;
        if (r < 0) return;
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE && d->lastPictureTs != AV_NOPTS_VALUE)
            frame->best_effort_timestamp = d->lastPictureTs + d->pictureTicks;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) d->lastPictureTs = frame->best_effort_timestamp;
        if (!d->firstPictureSeen) TakePictureDelay(d, frame.get());
        UpdateStats(d, [](MovieDecoderStats& s) { ++s.picturesDecoded; });
        d->pictures.push_back(std::move(frame));
    }
}

void ReceiveSound(MovieDecoder* d) {
    FramePtr frame(ff.av_frame_alloc());
    if (!frame) return;
    for (;;) {
        const int r = ff.avcodec_receive_frame(d->audio, frame.get());
        if (r == AVERROR_EOF) {
            Resample(d, nullptr);
            d->soundDrained = true;
        }
        if (r < 0) return;
        Resample(d, frame.get());
        ff.av_frame_unref(frame.get());
    }
}

// Hands a packet to its decoder; damaged data is skipped, as a player would.
void Decode(MovieDecoder* d, AVCodecContext* codec, const AVPacket* packet) {
    const bool isVideo = codec == d->video;
    int r = ff.avcodec_send_packet(codec, packet);
    if (r == AVERROR(EAGAIN)) {
        isVideo ? ReceivePictures(d) : ReceiveSound(d);
        r = ff.avcodec_send_packet(codec, packet);
    }
    isVideo ? ReceivePictures(d) : ReceiveSound(d);
}

void ReadPacket(MovieDecoder* d, AVPacket* packet) {
    const int r = ff.av_read_frame(d->format, packet);
    if (r < 0) {
        // The end of the file, or of what could be read of it: either way the
        // decoders give what they still hold and the movie ends after it.
        // (The pictures follow once their queued packets are decoded.)
        if (r != AVERROR_EOF && !d->stopRequested.load()) d->failed = true;
        d->demuxDone = true;
        if (d->sound) Decode(d, d->audio, nullptr);
        d->soundDrained = true;
        return;
    }
    if (d->video && packet->stream_index == d->videoIndex) {
        PacketPtr queued(ff.av_packet_alloc());
        if (queued) {
            ff.av_packet_move_ref(queued.get(), packet);
            d->videoPackets.push_back(std::move(queued));
        }
    } else if (packet->stream_index == d->audioIndex) {
        if (d->sound) {
            Decode(d, d->audio, packet);
        } else if (packet->pts != AV_NOPTS_VALUE) {
            // No sound output: the sound's length still counts for the movie's.
            const double end = static_cast<double>(packet->pts + packet->duration) * d->audioTimeBase - d->origin;
            d->silentSoundEnd = std::max(d->silentSoundEnd, end);
        }
    }
    ff.av_packet_unref(packet);
}

bool PicturesWanted(const MovieDecoder* d) {
    return d->video && !d->videoDrained && d->pictures.size() < kPicturesAhead;
}

// Sound decoded ahead of what the mixer has consumed, in the ring or waiting.
uint64_t SoundAhead(const MovieDecoder* d) { return d->written - std::min(d->played, d->written) + PendingFrames(d); }

// Less than half the ring of sound is ready ahead of the mixer, and more can be read.
bool SoundRunningShort(const MovieDecoder* d) {
    return d->sound && !d->demuxDone && SoundAhead(d) < d->ringFrames / 2 && d->videoPackets.size() < kPacketsCap;
}

// True while there is a packet to decode into a wanted picture or a packet to
// read for the pictures or the sound.
bool NeedMoreData(const MovieDecoder* d) {
    if (PicturesWanted(d) && (!d->videoPackets.empty() || d->demuxDone)) return true;
    if (d->demuxDone) return false;
    if (PicturesWanted(d)) return true;
    if (d->sound && SoundAhead(d) < SoundKeptAhead(d) && d->videoPackets.size() < kPacketsCap) return true;
    return !d->video && !d->sound;
}

// A picture packet whose successor is due already: its picture would be dropped.
bool PacketPassed(const MovieDecoder* d, const AVPacket* packet) {
    if (packet->pts == AV_NOPTS_VALUE) return false;
    const double next = static_cast<double>(packet->pts + d->pictureTicks) * d->videoTimeBase - d->origin - d->pictureDelay;
    return Reached(d, next);
}

// One step of NeedMoreData's work: a queued packet decoded into a picture (at
// the end, the pictures the decoder still holds), or a packet read.
void Advance(MovieDecoder* d, AVPacket* packet) {
    if (PicturesWanted(d) && !d->videoPackets.empty()) {
        const PacketPtr next = std::move(d->videoPackets.front());
        d->videoPackets.pop_front();
        // A thread that fell behind catches up sooner by not decoding the
        // pictures that would only be dropped and that no other picture
        // needs; the file's last one is always decoded, as it stays shown.
        const bool last = d->demuxDone && d->videoPackets.empty();
        d->video->skip_frame = !last && PacketPassed(d, next.get()) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        Decode(d, d->video, next.get());
    } else if (PicturesWanted(d) && d->demuxDone) {
        Decode(d, d->video, nullptr);
        d->videoDrained = true;
    } else {
        ReadPacket(d, packet);
    }
}

double PictureTime(const MovieDecoder* d, const AVFrame* frame) {
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(ts) * d->videoTimeBase - d->origin - d->pictureDelay;
}

bool FrontPictureDue(const MovieDecoder* d) {
    return !d->pictures.empty() && Reached(d, PictureTime(d, d->pictures.front().get()));
}

void ShowPicture(MovieDecoder* d, const AVFrame* frame) {
    {
        std::lock_guard lock(d->rectLock);
        if (d->rectChanged) {
            d->output.x = d->newRect[0];
            d->output.y = d->newRect[1];
            d->output.width = d->newRect[2];
            d->output.height = d->newRect[3];
            d->rectChanged = false;
        }
    }
    const MovieOutput& o = d->output;
    if (o.width <= 0 || o.height <= 0 || frame->width <= 0 || frame->height <= 0) return;
    if (TooLarge(frame->width, frame->height)) return;
    d->scaler = ff.sws_getCachedContext(d->scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     o.width, o.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d->scaler) return;
    const size_t bytes = static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 4;
    MoviePicture& picture = d->picture;
    if (bytes > picture.pixels.size()) {
        KeepSparePictureBlock(std::move(picture.pixels));
        picture.pixels = TakePictureBlock(bytes);
        if (picture.pixels.empty()) return;
    }
    picture.width = o.width;
    picture.height = o.height;
    uint8_t* planes[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {o.width * 4, 0, 0, 0};
    ff.sws_scale(d->scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (o.showPicture) o.showPicture(picture, o.x, o.y);
    d->trace.handedOut = PictureTime(d, frame);
    UpdateStats(d, [](MovieDecoderStats& s) { ++s.picturesShown; });
}

// Wakes the thread that waits for its sound to reach a point; called on the
// mixing thread, which holds the device's lock, so the sound buffer (and the
// decoder, freed only after it) cannot go away meanwhile.
void SoundReached(void* context) {
    auto* d = static_cast<MovieDecoder*>(context);
    std::lock_guard lock(d->waitLock);
    d->soundReached = true;
    d->wake.notify_all();
}

// Sleeps until the movie's clock reaches `until`, at most kLongestWait of it
// (a stop ends it at once). With sound that clock is what the mixer has
// played, which the mixer moves a device period at a time, and between two
// mixes the time since the last: a point within what the last mix handed out
// is a sleep by the wall clock; one beyond it waits for the mixer, which wakes
// the thread when it has mixed far enough, or never if it stalls. A sleep by
// the wall clock alone would wake, with the mixer late, to find the clock
// short and sleep again and again.
void Wait(MovieDecoder* d, double until) {
    const double longest = std::chrono::duration<double>(kLongestWait).count();
    const double seconds = std::clamp(until - ClockSeconds(d), 0.0, longest);
    auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    bool notify = false;
    if (d->sound) {
        AudioBufferClock clock;
        clock.played = d->played;
        ReadSoundClock(d, &clock);
        const uint64_t at = std::clamp(PlayedAt(d, until), d->heard + 1,
                                       d->heard + static_cast<uint64_t>(std::ceil(longest * d->rate)));
        {
            std::lock_guard lock(d->waitLock);
            d->soundReached = false;
        }
        if (at <= d->heardMost) {
            // The sound is handed out that far: it plays there as time passes.
            // (A hair over, so the wake finds it there.)
            wait = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(at - d->heard) / d->rate + 2e-4));
        } else {
            // The mix that hands it out: the last mix's worth short of it.
            const uint64_t mixedAt = at - (d->heardMost - std::min(clock.played, d->heardMost));
            if (!NotifyAudioBufferAt(d->sound.get(), mixedAt, SoundReached, d)) {
                ++d->trace.notNeeded;
                return;
            }
            notify = true;
            wait = kStalledSoundWait;
        }
    }
    UpdateStats(d, [](MovieDecoderStats& s) { ++s.sleeps; });
    const Clock::time_point from = d->trace.on ? Clock::now() : Clock::time_point{};
    std::unique_lock lock(d->waitLock);
    d->wake.wait_for(lock, wait, [&] { return d->stopRequested.load() || d->soundReached; });
    if (!d->trace.on) return;
    MovieTrace& t = d->trace;
    ++t.waits;
    ++(d->stopRequested.load() ? t.stopped : d->soundReached ? t.notified : notify ? t.timedOut : t.timed);
    t.longestWait = std::max(t.longestWait, Clock::now() - from);
}

// One line of the trace, a second after the last (or at the end): what the
// thread did meanwhile against the clock it follows.
void TraceLine(MovieDecoder* d, bool last) {
    MovieTrace& t = d->trace;
    const Clock::time_point now = Clock::now();
    if (!last && now < t.next) return;
    t.next = now + std::chrono::seconds(1);
    const MovieDecoderStats s = GetMovieDecoderStats(d);
    const double interval = d->video ? static_cast<double>(d->pictureTicks) * d->videoTimeBase : 0;
    const double clock = ClockSeconds(d);
    const auto number = [&](double seconds) {
        return interval > 0 && seconds >= 0 ? static_cast<long>(std::floor(seconds / interval + 1e-6)) : -1L;
    };
    const double cpu = ThreadCpuSeconds();
    std::fprintf(stderr,
                 "qorvel: movie trace %.1f s%s: clock %llu frames (%.3f s), due %ld, handed out %ld; "
                 "pictures decoded %u (+%u), shown %u (+%u), dropped %u (+%u); sound ahead %.3f s, skipped %llu "
                 "frames; longest clock step %llu frames; waits %u: notified %u, by the clock %u, timed out %u, stopped %u, "
                 "not needed %u, longest %.0f ms; thread cpu %.0f ms\n",
                 std::chrono::duration<double>(now - t.start).count(), last ? " (end)" : "",
                 static_cast<unsigned long long>(d->played), clock, number(clock), number(t.handedOut),
                 s.picturesDecoded, s.picturesDecoded - t.atLine.picturesDecoded, s.picturesShown,
                 s.picturesShown - t.atLine.picturesShown, s.picturesDropped,
                 s.picturesDropped - t.atLine.picturesDropped,
                 d->sound ? static_cast<double>(SoundAhead(d)) / d->rate : 0.0,
                 static_cast<unsigned long long>(t.soundSkipped), static_cast<unsigned long long>(t.longestClockStep),
                 t.waits, t.notified, t.timed, t.timedOut, t.stopped, t.notNeeded,
                 std::chrono::duration<double, std::milli>(t.longestWait).count(), (cpu - t.cpuAtLine) * 1000);
    const double handedOut = t.handedOut;
    t = MovieTrace{true, t.start, t.next};
    t.handedOut = handedOut;
    t.cpuAtLine = cpu;
    t.atLine = s;
}

// Shows the pictures due at the very start as soon as they are decoded.
void ShowStartPictures(MovieDecoder* d) {
    while (!d->pictures.empty() && PictureTime(d, d->pictures.front().get()) <= 0) {
        FramePtr frame = std::move(d->pictures.front());
        d->pictures.pop_front();
        ShowPicture(d, frame.get());
    }
}

// Hands over the newest picture due; those before it are dropped unscaled,
// as they would only hold it up. Whether the front picture's successor is due
// too is known only once that is decoded, so it is decoded first when the
// thread did not get that far ahead (a step of that at a time).
void ShowDuePicture(MovieDecoder* d, AVPacket* packet) {
    if (d->pictures.size() < 2 && !d->videoDrained) {
        Advance(d, packet);
        return;
    }
    FramePtr frame = std::move(d->pictures.front());
    d->pictures.pop_front();
    if (!d->pictures.empty() && Reached(d, PictureTime(d, d->pictures.front().get())))
        UpdateStats(d, [](MovieDecoderStats& s) { ++s.picturesDropped; });
    else
        ShowPicture(d, frame.get());
}

// Sets the sound against the pictures as it starts: a sound that starts after
// the first picture is led in by silence, one that starts before it sets the
// clock back that far (AAC in Matroska starts with the encoder's priming, ahead
// of the first picture).
void StartSound(MovieDecoder* d) {
    const double start =
        d->soundFirstKnown ? std::clamp(d->soundFirst - d->origin, -kLongestSoundOffset, kLongestSoundOffset) : 0;
    if (start > 0) {
        const auto silence = static_cast<size_t>(std::lround(start * d->rate));
        const auto at = d->pendingSound.begin() + static_cast<std::ptrdiff_t>(d->pendingOffset * 2);
        d->pendingSound.insert(at, silence * 2, 0);
        d->soundStart = start - static_cast<double>(silence) / d->rate;
    } else {
        d->soundStart = start;
    }
    FeedSound(d);
    PlayAudioBuffer(d->sound.get());
}

void RunDecoder(MovieDecoder* d) {
    AVPacket* packet = ff.av_packet_alloc();
    // The sound starts once as much of it waits as the ring is kept filled
    // with: the engine chooses when to begin, so a thread kept from running
    // just after the start loses none of it. The first picture is out
    // already; the video packets read on the way wait compressed.
    while (!d->stopRequested.load() && packet && d->sound && !d->demuxDone &&
           PendingFrames(d) < SoundKeptAhead(d) && d->videoPackets.size() < kPacketsCap)
        ReadPacket(d, packet);
    if (d->sound) StartSound(d);
    d->wallStart = Clock::now();
    if (d->trace.on) {
        d->trace.start = d->wallStart;
        d->trace.next = d->wallStart + std::chrono::seconds(1);
        d->trace.cpuAtLine = ThreadCpuSeconds();
    }

    // Each turn looks at the clock first: a picture that is due goes out
    // before anything more is decoded. Otherwise the thread decodes ahead and
    // reads the sound ahead, one step a turn, and sleeps once both are far
    // enough ahead.
    while (!d->stopRequested.load() && packet) {
        if (d->sound) FeedSound(d);
        if (d->trace.on) TraceLine(d, false);
        // A thread that was kept from running tops the sound up before it
        // catches up with the pictures: decoding those may take a while, and
        // a picture late is dropped, where sound late is lost.
        if (SoundRunningShort(d)) {
            ReadPacket(d, packet);
            continue;
        }
        if (FrontPictureDue(d)) {
            ShowDuePicture(d, packet);
            continue;
        }
        if (NeedMoreData(d)) {
            Advance(d, packet);
            continue;
        }
        double until = ClockSeconds(d) + std::chrono::duration<double>(kLongestWait).count();
        if (!d->pictures.empty()) {
            until = PictureTime(d, d->pictures.front().get());
        } else if (d->demuxDone && d->videoDrained) {
            if (SoundFinished(d) && ClockSeconds(d) >= d->silentSoundEnd) break;
            // The end comes when the sound written has been played.
            if (d->sound)
                until = d->soundStart + static_cast<double>(d->played + SoundAhead(d)) / d->rate;
            else
                until = d->silentSoundEnd;
        }
        Wait(d, until);
    }
    ff.av_packet_free(&packet);
    if (d->sound) StopAudioBuffer(d->sound.get());
    if (d->trace.on) TraceLine(d, true);
    if (d->stopRequested.load()) return;
    const bool failed = d->failed;
    UpdateStats(d, [&](MovieDecoderStats& s) {
        s.ended = true;
        s.failed = failed;
    });
    if (d->output.ended) d->output.ended(failed);
}

// The first picture is decoded and handed over on the caller's thread, before
// the decoder's own thread starts: a new thread on a busy machine may wait
// tens of milliseconds for its first turn, and the picture is due at once. A
// file that stores more than half a second of sound before its first picture
// leaves the rest to the thread.
void ShowFirstPicture(MovieDecoder* d) {
    if (!d->video) return;
    AVPacket* packet = ff.av_packet_alloc();
    while (packet && d->pictures.empty() && NeedMoreData(d) && (!d->sound || PendingFrames(d) < d->rate / 2))
        Advance(d, packet);
    ff.av_packet_free(&packet);
    ShowStartPictures(d);
}

bool MakeSound(MovieDecoder* d) {
    d->rate = GetAudioDeviceRate(d->output.audio);
    if (d->rate < kAudioFrequencyMin || d->rate > kAudioFrequencyMax) return false;
    AVChannelLayout in{};
    if (d->audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || d->audio->ch_layout.nb_channels <= 0)
        ff.av_channel_layout_default(&in, std::max(d->audio->ch_layout.nb_channels, 1));
    else if (ff.av_channel_layout_copy(&in, &d->audio->ch_layout) < 0)
        return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int r = ff.swr_alloc_set_opts2(&d->resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(d->rate), &in,
                                      d->audio->sample_fmt, d->audio->sample_rate, 0, nullptr);
    ff.av_channel_layout_uninit(&in);
    if (r < 0 || ff.swr_init(d->resampler) < 0) return false;
    d->ringFrames = d->rate * kSoundRingSeconds;
    PcmWaveFormat format;
    format.formatTag = 1;
    format.channels = 2;
    format.samplesPerSecond = d->rate;
    format.blockAlign = kSoundFrameBytes;
    format.avgBytesPerSecond = d->rate * kSoundFrameBytes;
    format.bitsPerSample = 16;
    d->sound.reset(CreateAudioBuffer(d->output.audio, d->ringFrames * kSoundFrameBytes, format));
    if (!d->sound) return false;
    SetAudioBufferVolume(d->sound.get(), d->output.volume);
    return true;
}

}  // namespace

int OpenMovieDecoder(const std::string& hostPath, MovieDecoder** decoder) {
    *decoder = nullptr;
    std::string reason;
    if (!LoadFfmpeg(&reason)) {
        std::fprintf(stderr, "qorvel: movies cannot be played: FFmpeg cannot be loaded (%s)\n", reason.c_str());
        return kMovieNoLibrary;
    }
    // Damaged files are the game author's to find; FFmpeg's notes on them are not.
    ff.av_log_set_level(AV_LOG_ERROR);
    auto* d = new MovieDecoder;
    d->format = ff.avformat_alloc_context();
    if (!d->format) {
        FreeDecoder(d);
        return kMovieNotReadable;
    }
    d->format->interrupt_callback = {StopWhenAsked, d};
    if (ff.avformat_open_input(&d->format, hostPath.c_str(), nullptr, nullptr) < 0) {
        d->format = nullptr;  // freed by the failed open
        FreeDecoder(d);
        return kMovieNotReadable;
    }
    // A declared picture size beyond the limit is refused before any probing
    // decodes a frame of it.
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        const AVCodecParameters* p = d->format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && TooLarge(p->width, p->height)) {
            FreeDecoder(d);
            return kMovieTooLarge;
        }
    }
    if (ff.avformat_find_stream_info(d->format, nullptr) < 0) {
        FreeDecoder(d);
        return kMovieNotReadable;
    }
    const int video = ff.av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && !(d->format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVStream* s = d->format->streams[video];
        if (TooLarge(s->codecpar->width, s->codecpar->height)) {
            FreeDecoder(d);
            return kMovieTooLarge;
        }
        d->video = OpenStreamDecoder(s);
        if (d->video) {
            d->videoIndex = video;
            d->videoTimeBase = av_q2d(s->time_base);
            if (s->start_time != AV_NOPTS_VALUE) d->origin = static_cast<double>(s->start_time) * d->videoTimeBase;
            const AVRational rate =
                s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0 && d->videoTimeBase > 0)
                d->pictureTicks = std::max<int64_t>(1, std::llround(1 / (av_q2d(rate) * d->videoTimeBase)));
        }
    }
    const int audio = ff.av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        AVStream* s = d->format->streams[audio];
        d->audio = OpenStreamDecoder(s);
        if (d->audio) {
            d->audioIndex = audio;
            d->audioTimeBase = av_q2d(s->time_base);
            if (!d->video && s->start_time != AV_NOPTS_VALUE)
                d->origin = static_cast<double>(s->start_time) * d->audioTimeBase;
        }
    }
    if (!d->video && !d->audio) {
        FreeDecoder(d);
        return kMovieNoStream;
    }
    d->stats.hasVideo = d->video != nullptr;
    d->stats.hasAudio = d->audio != nullptr;
    *decoder = d;
    return kMovieOpened;
}

bool StartMovieDecoder(MovieDecoder* d, MovieOutput output) {
    if (!d || d->started) return false;
    d->output = std::move(output);
    if (d->output.width > kMaxMoviePictureSide || d->output.height > kMaxMoviePictureSide) return false;
    if (d->audio && d->output.audio && !MakeSound(d)) {
        ff.swr_free(&d->resampler);
        d->sound.reset();
    }
    d->videoDrained = d->video == nullptr;
    d->soundDrained = d->sound == nullptr;
    d->started = true;
    d->trace.on = MovieTraceWanted();
    ShowFirstPicture(d);
    gRunningThreads.fetch_add(1);
    d->thread = std::thread([d] {
        RunDecoder(d);
        gRunningThreads.fetch_sub(1);
    });
    return true;
}

void StopMovieDecoder(MovieDecoder* d) {
    if (!d) return;
    {
        std::lock_guard lock(d->waitLock);
        d->stopRequested = true;
    }
    d->wake.notify_all();
    if (d->thread.joinable()) d->thread.join();
    if (d->sound) StopAudioBuffer(d->sound.get());
}

void SetMovieDecoderVolume(MovieDecoder* d, int32_t hundredthsDb) {
    if (!d) return;
    // The buffer's own lock makes this safe beside the running thread; before
    // the start the volume waits in the output settings.
    d->output.volume = hundredthsDb;
    if (d->sound) SetAudioBufferVolume(d->sound.get(), hundredthsDb);
}

bool SetMovieDecoderRect(MovieDecoder* d, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!d || width < 0 || height < 0 || width > kMaxMoviePictureSide || height > kMaxMoviePictureSide) return false;
    std::lock_guard lock(d->rectLock);
    d->newRect[0] = x;
    d->newRect[1] = y;
    d->newRect[2] = width;
    d->newRect[3] = height;
    d->rectChanged = true;
    return true;
}

void CloseMovieDecoder(MovieDecoder* d) {
    if (!d) return;
    StopMovieDecoder(d);
    d->pictures.clear();
    d->videoPackets.clear();
    d->sound.reset();
    KeepSparePictureBlock(std::move(d->picture.pixels));
    FreeDecoder(d);
}

MovieDecoderStats GetMovieDecoderStats(const MovieDecoder* d) {
    if (!d) return {};
    std::lock_guard lock(d->statsLock);
    return d->stats;
}

int RunningMovieDecoderThreads() { return gRunningThreads.load(); }
