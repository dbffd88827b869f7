// Seconds of sound produced per second of CPU: one 44.1 kHz stereo Ogg Vorbis
// stream decoded by halves and mixed, as the sound thread and the audio
// callback do it together; and the two halves of that work alone. Then the
// sound thread itself with sixteen looping, fading streams: its share of one
// core over a few seconds of wall time.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "core/engine_state.h"
#include "core/named_trees.h"
#include "core/tree_roots.h"
#include "media/ogg_pcm_cache.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "tools/lib/ogg_encoder.h"

namespace {

constexpr long kRate = 44100;

// `seconds` of a stereo chord with some noise.
std::vector<uint8_t> EncodeChord(double seconds) {
    const long frames = static_cast<long>(seconds * kRate);
    std::vector<float> samples(static_cast<size_t>(2 * frames));
    uint32_t noise = 1;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.05;
        samples[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277 * t) + hiss);
        samples[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 415 * t) - hiss);
    }
    return EncodeOggVorbis(2, kRate, samples, 0.5f);
}

// Ten seconds, encoded once.
const std::vector<uint8_t>& OggStream() {
    static const std::vector<uint8_t> image = EncodeChord(10.0);
    return image;
}

struct PlayingOgg {
    AudioDevice* device = OpenAudioDevice(kAudioDeviceNull, kRate);
    SoundSource source;

    // `decodeEveryPass`: the sound is not kept decoded (ten seconds are short
    // enough to be), so every fill decodes.
    explicit PlayingOgg(bool decodeEveryPass = false) {
        gDirectSound = device;
        gSoundEnabled = 1;
        source.kind = kSoundKindOgg;
        source.fileImage = OggStream();
        source.fileSize = static_cast<uint32_t>(source.fileImage.size());
        OpenSoundStream(&source);
        if (decodeEveryPass) DisableOggPcmCache(&source);
        SeekSoundStream(&source, 0);
        source.lastFilledHalf = 1;
        source.fillOffset = 0;
        FillSoundHalf(&source);
        PlayAudioBuffer(source.buffer.get());
        source.state = kSoundPlaying;
    }
    ~PlayingOgg() {
        ReleaseSound(&source);
        gDirectSound = nullptr;
        gSoundEnabled = 0;
        CloseAudioDevice(device);
    }
};

// The whole path: 20 ms device periods, each followed by the sound thread's
// position and refill steps (the first pass decodes; later passes of a sound
// this short are played from its kept decode).
void BM_OggStreamDecodedAndMixed(benchmark::State& state) {
    PlayingOgg ogg;
    std::vector<int16_t> out(2 * 882);
    double seconds = 0;
    for (auto _ : state) {
        for (int period = 0; period < 50; ++period) {
            RenderAudioDevice(ogg.device, out.data(), 882);
            UpdateSoundPosition(&ogg.source);
            if (RefillSoundBuffer(&ogg.source) < 0) state.SkipWithError("refill failed");
        }
        benchmark::DoNotOptimize(out.data());
        seconds += 1.0;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggStreamDecodedAndMixed)->Unit(benchmark::kMillisecond);

// One second decoded into the staging buffer and written to a half.
void BM_OggHalfDecode(benchmark::State& state) {
    PlayingOgg ogg(/*decodeEveryPass=*/true);
    double seconds = 0;
    for (auto _ : state) {
        ogg.source.fillOffset = ogg.source.fillOffset == 0 ? ogg.source.bufferSize / 2 : 0;
        if (FillSoundHalf(&ogg.source) < 0) state.SkipWithError("fill failed");
        seconds += 1.0;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggHalfDecode)->Unit(benchmark::kMillisecond);

// The part of a half's decode that is not decoding: the decoder opened over the
// file image (headers and codebooks), positioned and cleared again, as every
// fill does.
void BM_OggDecoderReopenAndSeek(benchmark::State& state) {
    PlayingOgg ogg;
    const ov_callbacks callbacks = {ReadOggFromMemory, SeekOggInMemory, CloseOggInMemory, TellOggInMemory};
    int64_t at = 0;
    for (auto _ : state) {
        OggVorbis_File decoder;
        ogg.source.readCursor = 0;
        if (ov_open_callbacks(&ogg.source, &decoder, nullptr, 0, callbacks) != 0) state.SkipWithError("open failed");
        at = (at + kRate) % (9 * kRate);
        ov_pcm_seek(&decoder, at);
        ov_clear(&decoder);
    }
}
BENCHMARK(BM_OggDecoderReopenAndSeek)->Unit(benchmark::kMillisecond);

// One second of the mixer alone for that buffer, at a resampled frequency.
void BM_MixOneStereoBuffer(benchmark::State& state) {
    PlayingOgg ogg;
    SetAudioBufferVolume(ogg.source.buffer.get(), -600);
    SetAudioBufferFrequency(ogg.source.buffer.get(), 48000);
    std::vector<int16_t> out(2 * kRate);
    double seconds = 0;
    for (auto _ : state) {
        RenderAudioDevice(ogg.device, out.data(), kRate);
        benchmark::DoNotOptimize(out.data());
        seconds += 1.0;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOneStereoBuffer)->Unit(benchmark::kMicrosecond);

// The sound thread as the engine runs it, with sixteen 44.1 kHz stereo Ogg
// sounds looping (2.5 s each, so every one passes its loop seam) and fading
// all the time: every 400 ms each gets a new target volume and a play with a
// one-second fade, staggered. A second thread stands in for the audio
// callback and pulls the mix in 1024-frame periods at the real pace. The
// result is the sound thread's CPU time over the wall time of the run, in
// percent of one core.
void BM_SoundThreadSixteenFadingStreams(benchmark::State& state) {
    constexpr int kSounds = 16;
    constexpr auto kRun = std::chrono::seconds(3);
    constexpr auto kFadeStep = std::chrono::milliseconds(100);  // a quarter of the sounds each time
    const std::vector<uint8_t> image = EncodeChord(2.5);

    AudioDevice* device = OpenAudioDevice(kAudioDeviceNull, kRate);
    gDirectSound = device;
    gSoundEnabled = 1;
    gSoundsPaused = 0;
    gQuitRequested = 0;
    TreeNode root{};
    gSoundTreeRoot = &root;
    InitSoundCommandQueue(kSoundCommandHandlerTable);
    std::vector<TreeNode*> nodes;
    for (int i = 0; i < kSounds; ++i) {
        const std::string name = "se" + std::to_string(i);
        TreeNode* node = CreateTreeNode(&root, name.c_str(), kNodeLeaf, 1);
        SoundSource* s = CreateSoundSource(node);
        // What a load leaves behind, without the file system.
        s->kind = kSoundKindOgg;
        s->fileImage = image;
        s->fileSize = static_cast<uint32_t>(image.size());
        s->pan = 256;
        s->frequencyFactor = 256;
        if (OpenSoundStream(s) != 0) state.SkipWithError("the stream does not open");
        s->state = kSoundLoaded;
        nodes.push_back(node);
    }

    std::atomic<bool> rendering{true};
    std::thread callback([&] {
        std::vector<int16_t> out(2 * 1024);
        const auto period = std::chrono::microseconds(1024 * 1000000LL / kRate);
        auto next = std::chrono::steady_clock::now();
        while (rendering.load()) {
            RenderAudioDevice(device, out.data(), 1024);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    std::thread soundThread([] {
        SetCurrentThreadPreferredProcessor(ProcessorCount() - 1);
        SoundThreadMain();
    });
    clockid_t threadClock;
    pthread_getcpuclockid(soundThread.native_handle(), &threadClock);
    auto threadCpuSeconds = [&] {
        timespec t{};
        clock_gettime(threadClock, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    };

    // Every sound started (its first half decoded) before the clock starts.
    int last = -1;
    for (TreeNode* node : nodes) last = PostSoundCommand(node, kSoundCmdPlay, 1000, nullptr);
    if (WaitForSoundCommand(last) != 1) state.SkipWithError("the plays were not handled");

    // One window of kRun: the thread's CPU time over the wall time, in percent.
    auto measureWindow = [&] {
        const double cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        int step = 0;
        for (auto at = wallStart; at - wallStart < kRun; at += kFadeStep, ++step) {
            std::this_thread::sleep_until(at);
            for (int i = step % 4; i < kSounds; i += 4) {
                PostSoundCommand(nodes[i], kSoundCmdSetTargetVolume, (step / 4) % 2 ? 256 : 64, nullptr);
                PostSoundCommand(nodes[i], kSoundCmdPlay, 1000, nullptr);
            }
        }
        std::this_thread::sleep_until(wallStart + kRun);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return 100.0 * (threadCpuSeconds() - cpuStart) / wall;
    };

    // The first window holds every sound's first pass (a short sound is
    // decoded once, then its passes are played from memory); the second one
    // is the steady state of sounds that have all passed their loop seam.
    double share = 0, later = 0;
    int32_t loopsPassed = 0;
    for (auto _ : state) {
        share = measureWindow();
        later = measureWindow();
        EngineLockGuard lock;
        for (TreeNode* node : nodes) {
            const SoundSource* s = SoundSourceOf(node);
            if (!IsPlayingState(s->state)) state.SkipWithError("a sound stopped playing");
            loopsPassed += s->loopsDone;
        }
    }

    gQuitRequested = 1;
    soundThread.join();
    rendering = false;
    callback.join();
    for (TreeNode* node : nodes) {
        delete SoundSourceOf(node);
        UnlinkTreeNode(node);
        FreeTreeNode(node);
    }
    gSoundTreeRoot = nullptr;
    InitSoundCommandQueue(kSoundCommandHandlerTable);
    gSoundThreadStatus = -1;
    gQuitRequested = 0;
    gDirectSound = nullptr;
    gSoundEnabled = 0;
    CloseAudioDevice(device);

    state.counters["thread_cpu_pct_of_core"] = share;
    state.counters["thread_cpu_pct_later"] = later;
    state.counters["loops_passed"] = loopsPassed;
    std::printf("sound thread, %d fading Ogg streams: %.2f%% of one core in the first %lld s, %.2f%% in the next "
                "(target under 2%%)\n",
                kSounds, share, static_cast<long long>(kRun.count()), later);
}
BENCHMARK(BM_SoundThreadSixteenFadingStreams)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
