// A 1280 x 720, 30 pictures per second MPEG-4 movie with MP2 sound, played in
// real time on one core as slot 56 plays it (decoder thread, scaling to BGRA,
// each picture handed over as to the window, the sound mixed by a device that
// runs in real time): the time from the open to the first picture (the median
// of nine) and the share of the core per second of movie (the median of
// three). Its peer in the same run: the same file decoded and scaled in a plain
// loop as fast as it goes, the least that work can cost.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media/movie_decoder.h"
#include "platform/audio_device.h"
#include "tools/lib/movie_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRate = 30, kSeconds = 4;

// The bench movie, removed when the program ends.
struct TempMovie {
    std::string path;
    ~TempMovie() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& MovieFile() {
    static const TempMovie movie = [] {
        // One file per process: two benchmark runs at once must not write each other's movie.
        const std::string file =
            (std::filesystem::temp_directory_path() / ("qorvel_bench_movie_" + std::to_string(getpid()) + ".avi"))
                .string();
        MovieWriterOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.framesPerSecond = kRate;
        o.frameCount = kRate * kSeconds;
        o.videoBitRate = 4000000;
        o.motion = true;
        std::string error;
        if (!WriteMovieFile(file, o, &error)) std::fprintf(stderr, "movie bench: %s\n", error.c_str());
        return TempMovie{file};
    }();
    return movie.path;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Every thread made from here on runs on CPU 0 only.
void PinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void UnpinFromCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The engine's audio device in real time: a null device mixed in 10 ms steps
// by a thread of its own, as the host's sound callback would, so the movie's
// pictures follow a sound clock that moves like the real one.
class PacedAudio {
public:
    PacedAudio() : device_(OpenAudioDevice(kAudioDeviceNull, 44100)) {
        thread_ = std::thread([this] {
            std::vector<int16_t> out(441 * 2);
            auto next = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
                RenderAudioDevice(device_, out.data(), 441);
            }
        });
    }
    ~PacedAudio() {
        stop_ = true;
        thread_.join();
        CloseAudioDevice(device_);
    }
    AudioDevice* Device() const { return device_; }

private:
    AudioDevice* device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct MovieRun {
    double openMs = 0;          // opening the file and its decoders (slot 56's own work)
    double firstPictureMs = -1; // from the open to the first picture handed to the window
    double coreShare = 0;       // CPU seconds per second of movie (whole runs only)
    MovieDecoderStats stats;
};

// Opens and plays the bench movie on the calling thread's core, as slot 56
// does; `whole` plays it to its end, otherwise it stops after the first picture.
MovieRun PlayMovie(const std::string& file, bool whole) {
    MovieRun run;
    PacedAudio audio;
    std::vector<uint8_t> window;  // where pictures are copied, as into the window's hand-over
    std::mutex firstLock;
    std::condition_variable firstShown;
    std::atomic<bool> ended{false};
    std::atomic<int64_t> firstPictureNs{-1};
    const auto opened = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    MovieDecoder* decoder = nullptr;
    if (OpenMovieDecoder(file, &decoder) != kMovieOpened) return run;
    run.openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened).count();
    MovieOutput o;
    o.width = kWidth;
    o.height = kHeight;
    o.audio = audio.Device();
    o.showPicture = [&](const FrameView& p, int32_t, int32_t) {
        window.assign(p.pixels, p.pixels + static_cast<size_t>(p.pitch) * p.height);
        if (firstPictureNs.load() >= 0) return;
        std::lock_guard lock(firstLock);
        firstPictureNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - opened)
                             .count();
        firstShown.notify_all();
    };
    o.ended = [&](bool) {
        std::lock_guard lock(firstLock);
        ended = true;
        firstShown.notify_all();
    };
    StartMovieDecoder(decoder, o);
    {
        std::unique_lock lock(firstLock);
        firstShown.wait(lock, [&] { return ended.load() || (!whole && firstPictureNs.load() >= 0); });
    }
    run.coreShare = (ProcessCpuSeconds() - cpuBefore) / kSeconds;
    run.stats = GetMovieDecoderStats(decoder);
    CloseMovieDecoder(decoder);
    run.firstPictureMs = firstPictureNs.load() / 1e6;
    return run;
}

// The time from slot 56's open to the first picture, each repetition a fresh
// movie; the first repetition of the process also pays for loading the
// decoding libraries' code and tables.
void BM_MovieFirstPicture(benchmark::State& state) {
    const std::string& file = MovieFile();
    PinToOneCore();
    for (auto _ : state) {
        const MovieRun run = PlayMovie(file, false);
        if (run.firstPictureMs < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.counters["first_picture_ms"] = run.firstPictureMs;
        state.counters["open_ms"] = run.openMs;
    }
    UnpinFromCore();
}
BENCHMARK(BM_MovieFirstPicture)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole movie in real time with its sound: the share of the core per
// second of movie.
void BM_MoviePlayedInRealTime(benchmark::State& state) {
    const std::string& file = MovieFile();
    PinToOneCore();
    for (auto _ : state) {
        const MovieRun run = PlayMovie(file, true);
        if (run.firstPictureMs < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.counters["core_share_per_movie_second"] = run.coreShare;
        state.counters["first_picture_ms"] = run.firstPictureMs;
        state.counters["pictures_shown"] = run.stats.picturesShown;
        state.counters["pictures_dropped"] = run.stats.picturesDropped;
    }
    UnpinFromCore();
}
BENCHMARK(BM_MoviePlayedInRealTime)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: demux, decode and scale every picture in one loop, unpaced.
void BM_MovieDecodedFlatOut(benchmark::State& state) {
    const std::string& file = MovieFile();
    PinToOneCore();
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("cannot open the movie");
            break;
        }
        const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[v]->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, format->streams[v]->codecpar);
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        SwsContext* sws = nullptr;
        std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int pictures = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(c, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* planes[4] = {bgra.data()};
                const int strides[4] = {kWidth * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++pictures;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == v && avcodec_send_packet(c, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(c, nullptr);
        drain();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        state.counters["core_share_per_movie_second"] = cpu / kSeconds;
        state.counters["pictures"] = pictures;
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        avcodec_free_context(&c);
        avformat_close_input(&format);
    }
    UnpinFromCore();
}
BENCHMARK(BM_MovieDecodedFlatOut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
