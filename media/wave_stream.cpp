// WAV sounds: PCM copied from the RIFF image in memory.
#include <algorithm>
#include <cstring>

#include "media/sound_half_decode.h"
#include "media/sound_stream.h"
#include "media/sound_stream_internal.h"

namespace {

uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }
// A RIFF chunk's body is padded to an even length, so the next chunk starts after the pad byte: a
// body at 20 of size 15 gives 36.
uint64_t PaddedEnd(uint64_t body, uint32_t size) { return body + size + (size & 1); }

// The end of the RIFF form's content, never past the image.
uint64_t RiffEnd(const uint8_t* image, uint32_t imageSize) {
    // The RIFF size field counts from byte 8, so the form ends 8 bytes after it; a size field
    // larger than the file is clamped to the image.
    return std::min<uint64_t>(static_cast<uint64_t>(ReadLe32(image + 4)) + 8, imageSize);
}

// Checks the chunk order the way a RIFF reader descending into the form would:
// "RIFF" with form "WAVE", "fmt " first, a "data" chunk after it, and a PCM
// format tag. 0 or the refusal's code.
int CheckWaveLayout(const uint8_t* image, uint32_t imageSize) {
    // Each refusal has its own code: empty image -10030, not RIFF -10040, not WAVE -10050, no
    // leading "fmt " -10060, no "data" -10070, non-PCM -10200.
    if (imageSize == 0) return -10030;
    if (imageSize < 12 || !IdIs(image, "RIFF")) return -10040;
    if (!IdIs(image + 8, "WAVE")) return -10050;
    const uint64_t end = RiffEnd(image, imageSize);
    uint64_t at = 12;
    if (at + 8 > end || !IdIs(image + at, "fmt ")) return -10060;
    const uint32_t formatSize = ReadLe32(image + at + 4);
    // A format too short to hold its tag, or running past the image, reads as tag 0 and is refused
    // as non-PCM once a data chunk has been found.
    const uint16_t tag = formatSize >= 2 && at + 10 <= imageSize ? ReadLe16(image + at + 8) : 0;
    at = PaddedEnd(at + 8, formatSize);
    for (;;) {
        // A missing "data" chunk is reported before the tag, so it outranks a non-PCM format.
        if (at + 8 > end) return -10070;  // no "data" chunk within the form
        if (IdIs(image + at, "data")) break;
        // Positions are 64-bit, so a huge chunk size moves past `end` instead of wrapping back
        // into the image.
        at = PaddedEnd(at + 8, ReadLe32(image + at + 4));
    }
    if (tag != 1) return -10200;
    return 0;
}

struct WavePieceReader {
    SoundSource* source;

    int ReadPiece(uint8_t* out, int64_t piece) {
        if (piece <= 0) return 0;
        // Whole frames only, and never past the data (a short last frame is dropped).
        const int64_t blockAlign = source->waveFormat.blockAlign;
        int64_t left = static_cast<int64_t>(source->wavDataSize) - source->decodePosition;
        // Example: 1003 data bytes at position 0 with blockAlign 4 leave 1000 bytes, so the last 3
        // bytes are never copied.
        left -= left % blockAlign;
        piece = std::min(piece, left);
        if (piece <= 0) return 0;
        std::memcpy(out, source->wavData + source->decodePosition, static_cast<size_t>(piece));
        source->decodePosition += static_cast<int32_t>(piece);
        return static_cast<int>(piece);
    }
    int SeekLoopBack(int32_t ms) { return SeekWaveStream(source, ms); }
    void Finish() {}
};

}  // namespace

int FindWaveChunks(const uint8_t* image, uint32_t imageSize, const uint8_t** format, const uint8_t** data,
                   uint32_t* dataSize) {
    *format = nullptr;
    *data = nullptr;
    *dataSize = 0;
    if (imageSize < 12 || !IdIs(image, "RIFF") || !IdIs(image + 8, "WAVE")) return 0;
    const uint64_t end = RiffEnd(image, imageSize);
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint32_t size = ReadLe32(image + at + 4);
        const uint64_t body = at + 8;
        if (!*format && IdIs(image + at, "fmt ")) {
            // A "fmt " chunk shorter than 14 bytes or reaching past the image refuses the whole
            // image, although a later duplicate would never be looked at.
            if (size < 14 || body + size > imageSize) return 0;
            *format = image + body;
        } else if (!*data && IdIs(image + at, "data")) {
            *data = image + body;
            *dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, imageSize - body));
        }
        if (*format && *data) return 1;
        at = PaddedEnd(body, size);
    }
    // Reaching the end with either chunk missing still returns 1, so callers must check both
    // pointers, as OpenWaveStream does.
    return 1;
}

int OpenWaveStream(SoundSource* source) {
    const uint8_t* image = source->fileImage.data();
    const uint32_t imageSize = source->fileSize;
    // The layout check runs first, so the chunks found below are known to follow its rules,
    // including the PCM tag that lets the format tag be set to 1.
    if (const int layout = CheckWaveLayout(image, imageSize); layout != 0) return layout;

    const uint8_t* format = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    if (!FindWaveChunks(image, imageSize, &format, &data, &dataSize) || !format || !data) return -10090;
    // The chunk's size field sits just before its body.
    const uint32_t formatSize = ReadLe32(format - 4);
    PcmWaveFormat& f = source->waveFormat;
    f.formatTag = 1;
    f.channels = ReadLe16(format + 2);
    f.samplesPerSecond = ReadLe32(format + 4);
    f.avgBytesPerSecond = ReadLe32(format + 8);
    f.blockAlign = ReadLe16(format + 12);
    // Only a format of at least 16 bytes carries bits per sample.
    f.bitsPerSample = formatSize >= 16 ? ReadLe16(format + 14) : 0;
    f.extraSize = 0;

    // The length uses blockAlign × rate, not the file's average rate: 44100 Hz with blockAlign 4
    // is 176400 bytes per second, so 352800 data bytes last 2000 ms.
    const uint64_t frameBytesPerSecond = static_cast<uint64_t>(f.blockAlign) * f.samplesPerSecond;
    source->length = 0;
    if (frameBytesPerSecond != 0) {
        source->length = static_cast<int64_t>(static_cast<double>(dataSize) / static_cast<double>(frameBytesPerSecond) * 1000.0);
    }
    source->endPosition = static_cast<int32_t>(source->length);
    source->wavDataSize = dataSize;
    source->wavData = data;
    return CreateStreamBuffers(source, -10500, -10510, -10520, -10530, -10560, /*bufferRequired=*/true);
}

int SeekWaveStream(SoundSource* source, int32_t ms) {
    const int64_t p = BeginSoundSeek(source, ms);
    const int64_t blockAlign = std::max<int64_t>(source->waveFormat.blockAlign, 1);
    // Lead-in positions start at byte 0; the result is rounded down to a whole frame, e.g. 1500 ms
    // at 176400 bytes per second gives byte 264600.
    int64_t q = std::max<int64_t>(p, 0) * source->bytesPerSecond / 1000;
    q -= q % blockAlign;
    if (q >= source->wavDataSize) {
        // The last whole frame.
        const int64_t frames = source->wavDataSize / blockAlign;
        // Example: 1003 data bytes with blockAlign 4 give 250 frames and position 996; data with
        // no whole frame gives 0.
        q = frames > 0 ? (frames - 1) * blockAlign : 0;
    }
    source->decodePosition = static_cast<int32_t>(q);
    return 0;
}

int CopyWaveHalf(SoundSource* source) {
    WavePieceReader reader{source};
    return DecodeSoundHalf(source, reader);
}

int FillWaveHalf(SoundSource* source) {
    const int copied = CopyWaveHalf(source);
    if (copied < 0) return copied;
    // Half the buffer is written whatever the copy returned; a failed write becomes -3030.
    if (WriteSoundBufferHalf(source->buffer.get(), source->fillOffset, source->bufferSize / 2,
                             source->stagingBuffer.get()) != 0) {
        return -3030;
    }
    return 0;
}
