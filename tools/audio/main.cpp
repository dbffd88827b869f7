// qv-audio: writes test tones and measures recorded output, for tests that
// play sound through the engine's real audio device.
//
//   qv-audio tone OUT.wav SECONDS HZ AMPLITUDE
//     a 44.1 kHz 16-bit stereo sine of the given peak amplitude (1..32767).
//   qv-audio levels IN.raw WINDOW_MS [RATE]
//     reads raw little-endian 16-bit stereo (what a device writes to a file)
//     and prints, times in ms:
//       frames N
//       sound FIRST LAST       the first and last frame that is not silent
//                              ("sound none" when every sample is 0)
//       window START LEFT RIGHT
//                              the RMS of each channel over consecutive
//                              windows from the first sounding frame on
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/wave_images.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qv-audio tone OUT.wav SECONDS HZ AMPLITUDE\n"
                 "       qv-audio levels IN.raw WINDOW_MS [RATE]\n");
    return 2;
}

int Tone(const char* path, double seconds, double hz, double amplitude) {
    constexpr uint32_t kRate = 44100;
    if (seconds <= 0 || seconds > 600 || hz <= 0 || hz >= kRate / 2 || amplitude < 1 || amplitude > 32767) {
        return Usage();
    }
    const size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(v));
    }
    const std::vector<uint8_t> image = MakeWav(2, 16, kRate, Pcm16(samples));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "qv-audio: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int Levels(const char* path, double windowMs, double rate) {
    if (windowMs <= 0 || rate <= 0) return Usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qv-audio: cannot read %s\n", path);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t frames = bytes.size() / 4;
    auto sample = [&](size_t frame, int channel) {
        const size_t at = 4 * frame + 2 * static_cast<size_t>(channel);
        return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    auto ms = [&](size_t frame) { return 1000.0 * static_cast<double>(frame) / rate; };

    std::printf("frames %zu\n", frames);
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (sample(f, 0) != 0 || sample(f, 1) != 0) {
            if (first == frames) first = f;
            last = f;
        }
    }
    if (first == frames) {
        std::printf("sound none\n");
        return 0;
    }
    std::printf("sound %.1f %.1f\n", ms(first), ms(last));
    const size_t window = static_cast<size_t>(windowMs * rate / 1000.0);
    if (window == 0) return Usage();
    for (size_t start = first; start + window <= frames; start += window) {
        double sum[2] = {0, 0};
        for (size_t f = start; f < start + window; ++f) {
            for (int c = 0; c < 2; ++c) sum[c] += static_cast<double>(sample(f, c)) * sample(f, c);
        }
        std::printf("window %.1f %.1f %.1f\n", ms(start - first), std::sqrt(sum[0] / static_cast<double>(window)),
                    std::sqrt(sum[1] / static_cast<double>(window)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "tone" && argc == 6) {
        return Tone(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
    }
    if (command == "levels" && (argc == 4 || argc == 5)) {
        return Levels(argv[2], std::atof(argv[3]), argc == 5 ? std::atof(argv[4]) : 44100.0);
    }
    return Usage();
}
