// A 1280 x 720, 30 pictures per second MPEG-4 movie with MP2 sound, played in
// real time on one core as the engine plays it (decoder thread, scaling to
// BGRA, each picture handed over as to the window, the sound mixed by a device
// that runs in real time): the time from the open to the first picture, and
// the CPU time of the whole movie. Each beside its reference in the same run:
// the same file opened, its pictures decoded and scaled and its sound decoded
// and resampled in a plain loop as fast as it goes, the least that work can
// cost; and the same loop paced as playback is, sleeping until each
// picture's time: what pacing alone costs on the machine (a thread that wakes
// for each picture finds the decoder's data cold in the cache again). Two
// files: one that stores its sound a quarter
// of a second ahead of the pictures of its moment (argument 0), one a quarter
// of a second behind them (argument 1).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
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
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_ratios.h"
#include "harness/one_core.h"
#include "media/movie_decoder.h"
#include "platform/aligned_blocks.h"
#include "platform/audio_device.h"
#include "tools/lib/movie_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRate = 30, kSeconds = 4;

constexpr double kSoundLag[2] = {-0.25, 0.25};  // seconds: sound first, pictures first

// A bench movie, removed when the program ends.
struct TempMovie {
    std::string path;
    ~TempMovie() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

TempMovie WriteBenchMovie(int layout) {
    // One file per process: two benchmark runs at once must not write each other's movie.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("qorvel_bench_movie_" + std::to_string(getpid()) + "_" + std::to_string(layout) + ".avi"))
                                 .string();
    MovieWriterOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.framesPerSecond = kRate;
    o.frameCount = kRate * kSeconds;
    o.videoBitRate = 4000000;
    o.motion = true;
    o.soundLagSeconds = kSoundLag[layout];
    std::string error;
    if (!WriteMovieFile(file, o, &error)) std::fprintf(stderr, "movie bench: %s\n", error.c_str());
    return TempMovie{file};
}

const std::string& MovieFile(int64_t layout) {
    static const TempMovie soundFirst = WriteBenchMovie(0);
    static const TempMovie picturesFirst = WriteBenchMovie(1);
    return layout == 0 ? soundFirst.path : picturesFirst.path;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The engine's audio device in real time: a null device mixed by a thread of
// its own in the periods the system device asks of the host, as its sound
// callback would, so the movie's pictures follow a sound clock that moves like
// the real one and the mixing costs what it does there.
class PacedAudio {
public:
    PacedAudio() : device_(OpenAudioDevice(kAudioDeviceNull, 44100)) {
        thread_ = std::thread([this] {
            const uint32_t rate = GetAudioDeviceRate(device_);
            std::vector<int16_t> out(size_t{kAudioDevicePeriodFrames} * 2);
            const auto start = std::chrono::steady_clock::now();
            for (uint64_t mixed = 0; !stop_.load(); mixed += kAudioDevicePeriodFrames) {
                std::this_thread::sleep_until(start + std::chrono::nanoseconds((mixed + kAudioDevicePeriodFrames) *
                                                                               1000000000 / rate));
                RenderAudioDevice(device_, out.data(), kAudioDevicePeriodFrames);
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
    double openMs = 0;          // opening the file and its decoders
    double firstPictureMs = -1; // from the open to the first picture handed to the window
    double coreShare = 0;       // CPU seconds per second of movie (whole runs only)
    MovieDecoderStats stats;
};

// Opens and plays the bench movie on the calling thread's core, as the movie
// command does; `whole` plays it to its end, otherwise it stops after the first picture.
MovieRun PlayMovie(const std::string& file, bool whole) {
    MovieRun run;
    PacedAudio audio;
    // The window's hand-over, which takes each picture's block and gives back
    // the one it no longer needs, and keeps its blocks from one movie to the next.
    static std::mutex windowLock;
    static AlignedBlock window;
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
    o.showPicture = [&](MoviePicture& picture, int32_t, int32_t) {
        {
            std::lock_guard lock(windowLock);
            swap(window, picture.pixels);
        }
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

// How far the peer loop goes and at what pace.
enum class Peer { kFirstPicture, kWhole, kPaced };
double DecodeInPlainLoop(benchmark::State& state, const std::string& file, Peer peer);

// Each file in turn, one movie per repetition, `repetitions` of them, with the
// spread of the repetitions besides their mean, median and deviation.
template <int repetitions>
void EachLayout(benchmark::internal::Benchmark* b) {
    b->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

// The time from the open to the first picture, each repetition a fresh movie;
// the first repetition of the process also pays for loading the decoding
// libraries' code and tables. vs_flat_out: the ratio to the same file opened
// and its first picture decoded and scaled in a plain loop, right after.
void BM_MovieFirstPicture(benchmark::State& state) {
    const std::string& file = MovieFile(state.range(0));
    OneCoreScope oneCore;
    for (auto _ : state) {
        const MovieRun run = PlayMovie(file, false);
        if (run.firstPictureMs < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.SetIterationTime(run.firstPictureMs / 1e3);
        state.counters["open_ms"] = run.openMs;
        // Its peer right after it, so a load that comes and goes falls on both.
        const double peer = DecodeInPlainLoop(state, file, Peer::kFirstPicture);
        if (peer > 0) state.counters["vs_flat_out"] = run.firstPictureMs / (peer * 1e3);
    }
}
BENCHMARK(BM_MovieFirstPicture)->Apply(EachLayout<9>);

// The whole movie in real time with its sound; the time is the process's CPU
// time over the movie (its share of a core is that over 4 s). Each repetition
// also decodes the file in the bare paced loop and flat out, right after it:
// cpu_vs_paced_loop and cpu_vs_flat_out are the ratios to them (the target:
// at most 1.5 to the flat-out loop).
void BM_MoviePlayedInRealTime(benchmark::State& state) {
    const std::string& file = MovieFile(state.range(0));
    OneCoreScope oneCore;
    for (auto _ : state) {
        const MovieRun run = PlayMovie(file, true);
        if (run.firstPictureMs < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.SetIterationTime(run.coreShare * kSeconds);
        state.counters["core_share_per_movie_second"] = run.coreShare;
        state.counters["first_picture_ms"] = run.firstPictureMs;
        state.counters["pictures_shown"] = run.stats.picturesShown;
        state.counters["pictures_dropped"] = run.stats.picturesDropped;
        state.counters["decoder_sleeps"] = run.stats.sleeps;
        // The flat-out loop last: the next movie then starts, as the first did,
        // after busy work rather than seconds of sleep.
        const double paced = DecodeInPlainLoop(state, file, Peer::kPaced);
        if (paced > 0) state.counters["cpu_vs_paced_loop"] = run.coreShare * kSeconds / paced;
        const double peer = DecodeInPlainLoop(state, file, Peer::kWhole);
        if (peer > 0) state.counters["cpu_vs_flat_out"] = run.coreShare * kSeconds / peer;
    }
}
BENCHMARK(BM_MoviePlayedInRealTime)->Apply(EachLayout<5>);

// The peers: open, demux, decode and scale the pictures and decode and
// resample the sound to the device's format in one loop: the work playback
// cannot do without. kFirstPicture stops at the first picture (the sound
// stored before it decoded too, as the start does) and gives the time from
// the open to it; kWhole runs flat out and kPaced sleeps after each picture
// until the next one's time, and both give the process's CPU time over the
// whole movie.
double DecodeInPlainLoop(benchmark::State& state, const std::string& file, Peer peer) {
    const bool firstOnly = peer == Peer::kFirstPicture;
    const auto opened = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("cannot open the movie");
        return -1;
    }
    auto openDecoder = [&](int stream) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, format->streams[stream]->codecpar);
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        return c;
    };
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* c = openDecoder(v);
    AVCodecContext* sound = a >= 0 ? openDecoder(a) : nullptr;
    SwrContext* resampler = nullptr;
    if (sound) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, 44100, &sound->ch_layout, sound->sample_fmt,
                            sound->sample_rate, 0, nullptr);
        swr_init(resampler);
    }
    SwsContext* sws = nullptr;
    // One picture block for every run, as playback keeps its blocks from one
    // movie to the next: fresh pages would add their faults to the least the
    // work can cost.
    static const AlignedBlock bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<int16_t> pcm;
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
            if (peer == Peer::kPaced)
                std::this_thread::sleep_until(opened + std::chrono::nanoseconds(int64_t{pictures} * 1000000000 / kRate));
        }
    };
    auto drainSound = [&] {
        while (avcodec_receive_frame(sound, frame) == 0) {
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            if (room > 0) {
                pcm.resize(static_cast<size_t>(room) * 2);
                uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
                swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    while (!(firstOnly && pictures > 0) && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == v && avcodec_send_packet(c, packet) >= 0) drain();
        if (sound && packet->stream_index == a && avcodec_send_packet(sound, packet) >= 0) drainSound();
        av_packet_unref(packet);
    }
    if (!firstOnly) {
        avcodec_send_packet(c, nullptr);
        drain();
        if (sound && avcodec_send_packet(sound, nullptr) >= 0) drainSound();
    }
    const double result = firstOnly
                              ? std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count()
                              : ProcessCpuSeconds() - cpuBefore;
    state.counters["pictures"] = pictures;
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(sws);
    swr_free(&resampler);
    avcodec_free_context(&sound);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return result;
}

void BM_MovieFirstPictureFlatOut(benchmark::State& state) {
    const std::string& file = MovieFile(state.range(0));
    OneCoreScope oneCore;
    for (auto _ : state) {
        const double seconds = DecodeInPlainLoop(state, file, Peer::kFirstPicture);
        if (seconds < 0) break;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_MovieFirstPictureFlatOut)->Apply(EachLayout<9>);

// The whole movie in the plain loop, flat out or paced: its CPU time.
void RunWholePlainLoop(benchmark::State& state, Peer peer) {
    const std::string& file = MovieFile(state.range(0));
    OneCoreScope oneCore;
    for (auto _ : state) {
        const double cpu = DecodeInPlainLoop(state, file, peer);
        if (cpu < 0) break;
        state.SetIterationTime(cpu);
        state.counters["core_share_per_movie_second"] = cpu / kSeconds;
        state.counters["cpu_ms_per_picture"] = cpu * 1e3 / (kRate * kSeconds);
    }
}

void BM_MovieDecodedFlatOut(benchmark::State& state) { RunWholePlainLoop(state, Peer::kWhole); }
BENCHMARK(BM_MovieDecodedFlatOut)->Apply(EachLayout<5>);

// The bare loop paced as playback is.
void BM_MovieDecodedPaced(benchmark::State& state) { RunWholePlainLoop(state, Peer::kPaced); }
BENCHMARK(BM_MovieDecodedPaced)->Apply(EachLayout<5>);

std::string RunName(const char* function, int layout, int repetitions) {
    return std::string(function) + "/" + std::to_string(layout) + "/iterations:1/repeats:" +
           std::to_string(repetitions) + "/manual_time";
}
const bool kRatios = [] {
    const char* layouts[2] = {"sound first", "pictures first"};
    for (int layout = 0; layout < 2; ++layout) {
        AddBenchRatio(std::string("movie CPU played / decoded flat out, ") + layouts[layout] + " (target <= 1.5)",
                      RunName("BM_MoviePlayedInRealTime", layout, 5), RunName("BM_MovieDecodedFlatOut", layout, 5));
        AddBenchRatio(std::string("movie CPU, the bare loop paced / flat out (what pacing costs here), ") + layouts[layout],
                      RunName("BM_MovieDecodedPaced", layout, 5), RunName("BM_MovieDecodedFlatOut", layout, 5));
        AddBenchRatio(std::string("movie CPU played / the bare loop paced the same, ") + layouts[layout],
                      RunName("BM_MoviePlayedInRealTime", layout, 5), RunName("BM_MovieDecodedPaced", layout, 5));
        AddBenchRatio(std::string("movie first picture played / decoded flat out, ") + layouts[layout],
                      RunName("BM_MovieFirstPicture", layout, 9), RunName("BM_MovieFirstPictureFlatOut", layout, 9));
    }
    return true;
}();

}  // namespace
