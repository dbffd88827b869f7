/*
 * Assembles little-endian RIFF WAVE byte images. MakeWav builds a PCM "fmt " body with FormatBody
 * and wraps it with the sample bytes through MakeRiff, while tests can hand MakeRiff any chunk
 * list, including malformed ones.
 */
#include "tools/lib/wave_images.h"

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

std::vector<uint8_t> MakeRiff(const std::vector<RiffChunk>& chunks) {
    // The four zero bytes reserve the RIFF size field, which is patched once every chunk has been
    // appended.
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const RiffChunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        Put32(out, static_cast<uint32_t>(c.body.size()));
        out.insert(out.end(), c.body.begin(), c.body.end());
        // An odd body gets one pad byte that is not counted in its chunk size, which keeps the
        // next chunk on an even offset.
        if (c.body.size() & 1) out.push_back(0);
    }
    // The size excludes "RIFF" and the size field itself: one fmt chunk with a 16-byte body gives
    // 36 bytes in all, so the size is 28.
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint16_t blockAlign, uint32_t size) {
    std::vector<uint8_t> b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // The byte rate is derived: 44100 Hz × a block align of 4 gives 176400.
    Put32(b, rate * blockAlign);
    Put16(b, blockAlign);
    Put16(b, bits);
    // Zero-pads a longer size or truncates a shorter one: a size of 14 drops the bits field.
    b.resize(size, 0);
    return b;
}

std::vector<uint8_t> MakeWav(uint16_t channels, uint16_t bits, uint32_t rate, const std::vector<uint8_t>& pcm) {
    // Stereo 16-bit gives 2 × 16 / 8 = 4 bytes per frame.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return MakeRiff({{"fmt ", FormatBody(1, channels, rate, bits, blockAlign)}, {"data", pcm}});
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (const int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}
