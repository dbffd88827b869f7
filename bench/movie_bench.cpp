// A 1280 x 720, 30 pictures per second MPEG-4 movie with MP2 sound, played in
// real time on one core as slot 56 plays it (decoder thread, scaling to BGRA,
// each picture handed over as to the window): the share of the core per second
// of movie, and the time from the open to the first picture. Its peer in the
// same run: the same file decoded and scaled in a plain loop as fast as it
// goes, the least that work can cost.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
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
#include "tools/lib/movie_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRate = 30, kSeconds = 4;

const std::string& MovieFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "qorvel_bench_movie.avi").string();
        MovieWriterOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.framesPerSecond = kRate;
        o.frameCount = kRate * kSeconds;
        o.videoBitRate = 4000000;
        o.motion = true;
        std::string error;
        if (!WriteMovieFile(file, o, &error)) std::fprintf(stderr, "movie bench: %s\n", error.c_str());
        return file;
    }();
    return path;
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

void BM_MoviePlayedInRealTime(benchmark::State& state) {
    const std::string& file = MovieFile();
    PinToOneCore();
    for (auto _ : state) {
        std::vector<uint8_t> window;  // where pictures are copied, as into the window's hand-over
        std::atomic<bool> ended{false};
        std::atomic<int64_t> firstPictureNs{-1};
        const auto opened = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessCpuSeconds();
        MovieDecoder* decoder = nullptr;
        if (OpenMovieDecoder(file, &decoder) != kMovieOpened) {
            state.SkipWithError("cannot open the movie");
            break;
        }
        const double openMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened).count();
        MovieOutput o;
        o.width = kWidth;
        o.height = kHeight;
        o.showPicture = [&](const FrameView& p, int32_t, int32_t) {
            window.assign(p.pixels, p.pixels + static_cast<size_t>(p.pitch) * p.height);
            if (firstPictureNs.load() < 0)
                firstPictureNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - opened).count();
        };
        o.ended = [&](bool) { ended = true; };
        StartMovieDecoder(decoder, o);
        while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const MovieDecoderStats s = GetMovieDecoderStats(decoder);
        CloseMovieDecoder(decoder);
        state.counters["core_share_per_movie_second"] = cpu / kSeconds;
        state.counters["first_picture_ms"] = firstPictureNs.load() / 1e6;
        state.counters["open_ms"] = openMs;
        state.counters["pictures_shown"] = s.picturesShown;
        state.counters["pictures_dropped"] = s.picturesDropped;
    }
    UnpinFromCore();
}
BENCHMARK(BM_MoviePlayedInRealTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
