// The decode loop shared by Ogg and WAV: one second of a sound into the staging
// buffer, with the carried bytes of the last half, lead-in silence, the end
// position and loops. Internal to the sound streaming code.
#pragma once
#include <algorithm>
#include <cstring>

#include "media/sound_source.h"

// The largest piece taken from a decoder at once; the staging buffer has this
// much room past the half.
inline constexpr int64_t kDecodePieceBytes = 4096;
// What a reader gives for a hole in the data: the decoder's own code for it.
inline constexpr int kDecodedHole = -3;

// Unsigned 8-bit samples are silent at their midpoint, 16-bit ones at 0.
inline uint8_t SilenceByte(const SoundSource* source) {
    return source->waveFormat.bitsPerSample == 8 ? 0x80 : 0x00;
}

// Reader: int ReadPiece(uint8_t* out, int64_t piece) gives the bytes read (0 at
// the end of the data, kDecodedHole at a hole) or a negative code; int
// SeekLoopBack(int32_t ms) gives 0 or a negative code; void Finish() records
// where decoding resumes.
//
// A hole ends the decoded sound: what lies before it is kept and the rest of
// the half is silence, so the sound plays up to the hole; the hole itself is
// reported by the position keeper when the play gets there.
template <class Reader>
int DecodeSoundHalf(SoundSource* source, Reader& reader) {
    const int64_t half = source->bytesPerSecond;
    const int64_t blockAlign = source->waveFormat.blockAlign;
    const uint8_t silence = SilenceByte(source);
    uint8_t* staging = source->stagingBuffer.get();

    int64_t pos = std::clamp<int64_t>(source->carryCount, 0, kCarryBufferSize);
    if (pos > 0) std::memcpy(staging, source->carryBuffer.get(), static_cast<size_t>(pos));
    int64_t written = 0;
    // A loop pass that yields neither data nor silence would spin for ever
    // (an end position of 0, say): such a pass ends the data instead.
    bool passGaveBytes = true;

    while (pos < half) {
        if (source->leadInSilence > 0) {
            const int64_t n = std::min(source->leadInSilence, half - pos);
            std::memset(staging + pos, silence, static_cast<size_t>(n));
            source->leadInSilence -= n;
            pos += n;
            written += n;
            passGaveBytes = true;
            continue;
        }
        const int64_t endByte = static_cast<int64_t>(source->endPosition) * source->bytesPerSecond / 1000;
        const int64_t current = static_cast<int64_t>(source->decodedPosition) + written;
        int64_t piece = kDecodePieceBytes;
        if (current + kDecodePieceBytes >= endByte) {
            piece = endByte - current;
            piece = piece > 0 ? piece - piece % blockAlign : 0;
        }
        const int got = reader.ReadPiece(staging + pos, piece);
        if (got == kDecodedHole) {
            source->holeDecoded = true;
            source->holePosition = static_cast<int64_t>(source->decodedPosition) + written;
            std::memset(staging + pos, silence, static_cast<size_t>(half - pos));
            pos = half;
            break;
        }
        if (got < 0) return got;
        if (got > 0) {
            pos += got;
            written += got;
            passGaveBytes = true;
            continue;
        }
        // The end of the data: pad the last play, or loop.
        if (source->decodeLoopCount == 1 || source->decodeLoopCount < 0 || !passGaveBytes) {
            std::memset(staging + pos, silence, static_cast<size_t>(half - pos));
            pos = half;
            break;
        }
        if (source->decodeLoopCount > 1) --source->decodeLoopCount;
        if (source->loopBackPosition >= source->endPosition) source->loopBackPosition = 0;
        const int seek = reader.SeekLoopBack(source->loopBackPosition);
        if (seek < 0) return seek;
        written = 0;
        passGaveBytes = false;
    }

    source->decodedPosition = static_cast<int32_t>(source->decodedPosition + written);
    reader.Finish();
    source->carryCount = static_cast<int32_t>(pos - half);
    if (source->carryCount > 0) {
        std::memcpy(source->carryBuffer.get(), staging + half, static_cast<size_t>(source->carryCount));
    }
    return static_cast<int>(pos);
}
