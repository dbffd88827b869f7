// Seconds of sound produced per second of CPU: one 44.1 kHz stereo Ogg Vorbis
// stream decoded by halves and mixed, as the sound thread and the audio
// callback do it together; and the two halves of that work alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>

#include "media/sound_stream.h"

namespace {

constexpr long kRate = 44100;

// Ten seconds of a stereo chord with some noise, encoded once.
const std::vector<uint8_t>& OggStream() {
    static const std::vector<uint8_t> image = [] {
        const long frames = 10 * kRate;
        std::vector<uint8_t> out;
        vorbis_info info;
        vorbis_info_init(&info);
        vorbis_encode_init_vbr(&info, 2, kRate, 0.5f);
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        vorbis_dsp_state dsp;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, 1);
        ogg_page page;
        ogg_packet packet, h1, h2, h3;
        auto append = [&] {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        };
        vorbis_analysis_headerout(&dsp, &comment, &h1, &h2, &h3);
        ogg_stream_packetin(&stream, &h1);
        ogg_stream_packetin(&stream, &h2);
        ogg_stream_packetin(&stream, &h3);
        while (ogg_stream_flush(&stream, &page)) append();
        auto drain = [&] {
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page)) append();
                }
            }
        };
        uint32_t noise = 1;
        for (long at = 0; at < frames; at += 1024) {
            const int n = static_cast<int>(std::min(1024L, frames - at));
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                const double t = static_cast<double>(at + i) / kRate;
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.05;
                buffer[0][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277 * t) + hiss);
                buffer[1][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 415 * t) - hiss);
            }
            vorbis_analysis_wrote(&dsp, n);
            drain();
        }
        vorbis_analysis_wrote(&dsp, 0);
        drain();
        while (ogg_stream_flush(&stream, &page)) append();
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        return out;
    }();
    return image;
}

struct PlayingOgg {
    AudioDevice* device = OpenAudioDevice(kAudioDeviceNull, kRate);
    SoundSource source;

    PlayingOgg() {
        gDirectSound = device;
        gSoundEnabled = 1;
        source.kind = kSoundKindOgg;
        source.fileImage = OggStream();
        source.fileSize = static_cast<uint32_t>(source.fileImage.size());
        OpenSoundStream(&source);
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
// position and refill steps (a refill decodes one second by reopening the decoder).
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
    PlayingOgg ogg;
    double seconds = 0;
    for (auto _ : state) {
        ogg.source.fillOffset = ogg.source.fillOffset == 0 ? ogg.source.bufferSize / 2 : 0;
        if (FillSoundHalf(&ogg.source) < 0) state.SkipWithError("fill failed");
        seconds += 1.0;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggHalfDecode)->Unit(benchmark::kMillisecond);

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

}  // namespace
