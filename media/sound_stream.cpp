// Loading a sound, the stream steps shared by both kinds, and the per-sound
// steps of the sound thread's position, refill and fade walks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "core/resource_files.h"
#include "media/sound_stream.h"
#include "media/sound_stream_internal.h"

namespace {

// Far above any playable format (two 16-bit channels at 200 kHz); a format
// claiming more is damaged, and its buffers are never allocated.
constexpr int64_t kMaxBytesPerSecond = 8 * 200000;

// Least significant byte first, as RIFF headers store their numbers.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Any one of three pauses stops the walks: the node's own, the engine-wide one, or a buffer given
// up (pauseTime set).
bool SoundIsPaused(const SoundSource* source) {
    return source->paused != 0 || gSoundsPaused.load(std::memory_order_relaxed) != 0 || source->pauseTime != 0;
}

// 4000 x log10(v / 256) truncated toward zero, within -10000..0.
int32_t LevelOfRatio(int32_t v) {
    // Silence maps to the device minimum. Example: v 128 gives 4000 x log10(0.5) = -1204.1,
    // truncated to -1204; v 256 gives 0, and anything louder is clamped to 0.
    if (v <= 0) return kAudioVolumeMin;
    const double level = std::trunc(4000.0 * std::log10(static_cast<double>(v) / 256.0));
    return static_cast<int32_t>(std::clamp(level, static_cast<double>(kAudioVolumeMin), 0.0));
}

}  // namespace

// A 58-byte header (RIFF, an 18-byte fmt, a fact chunk, the data header) and zeros after it: the
// data size 1872 is 1930 - 58, or 468 frames of 4 bytes, matching the fact count.
void BuildSilentClip(uint8_t* out) {
    std::memset(out, 0, kSilentClipSize);
    std::memcpy(out, "RIFF", 4);
    PutLe32(out + 4, kSilentClipSize - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    PutLe32(out + 16, 18);
    PutLe16(out + 20, 1);       // PCM
    PutLe16(out + 22, 2);       // channels
    PutLe32(out + 24, 44100);   // samples per second
    PutLe32(out + 28, 176400);  // bytes per second
    PutLe16(out + 32, 4);       // block align
    PutLe16(out + 34, 16);      // bits per sample
    PutLe16(out + 36, 0);       // extra size
    std::memcpy(out + 38, "fact", 4);
    PutLe32(out + 42, 4);
    PutLe32(out + 46, 468);     // sample frames
    std::memcpy(out + 50, "data", 4);
    PutLe32(out + 54, 1872);
}

int LoadSoundData(SoundSource* source, int32_t orderKey) {
    // A sound still holding an image is refused; ReleaseSound empties it, so a load must follow a
    // release.
    if (!source->fileImage.empty()) return -1010;
    // This order key uses the built-in clip, so no file is read.
    if (orderKey == kSilentClipOrderKey) {
        source->fileImage.resize(kSilentClipSize);
        BuildSilentClip(source->fileImage.data());
    } else {
        ResourceLocator locator;
        if (LoadResourceFile(&locator, source->fileName, /*reportErrors=*/0, /*search=*/1) != 0) return -1020;
        // The decoder's read cursor is a signed 32-bit offset.
        if (locator.buffer.size() > INT32_MAX) return -1020;
        source->fileImage = std::move(locator.buffer);
    }
    source->fileSize = static_cast<uint32_t>(source->fileImage.size());
    return OpenSoundStream(source);
}

int OpenSoundStream(SoundSource* source) {
    // Sound off, or no known kind: the load succeeds with just the file image and no stream.
    if (!gSoundEnabled.load(std::memory_order_relaxed)) return 0;
    switch (source->kind) {
        case kSoundKindOgg: return OpenOggStream(source);
        case kSoundKindWave: return OpenWaveStream(source);
        default: return 0;
    }
}

// Each failure returns the code its caller passed, so each stream kind reports its own. Example:
// block align 4 at 44100 Hz gives 176400 bytes a second, a 352800-byte buffer and staging of
// 176400 + 4096 bytes.
int CreateStreamBuffers(SoundSource* source, int carryPresent, int carryAllocation, int stagingPresent,
                        int stagingAllocation, int bufferCreation, bool bufferRequired) {
    const int64_t bytesPerSecond = static_cast<int64_t>(source->waveFormat.blockAlign) *
                                   source->waveFormat.samplesPerSecond;
    if (bytesPerSecond == 0 || bytesPerSecond > kMaxBytesPerSecond) return bufferCreation;
    source->bytesPerSecond = bytesPerSecond;
    source->bufferSize = static_cast<uint32_t>(2 * bytesPerSecond);

    if (source->carryBuffer) return carryPresent;
    source->carryBuffer.reset(new (std::nothrow) uint8_t[kCarryBufferSize]);
    if (!source->carryBuffer) return carryAllocation;
    if (source->stagingBuffer) return stagingPresent;
    const size_t stagingSize = source->bufferSize / 2 + kCarryBufferSize;
    source->stagingBuffer.reset(new (std::nothrow) uint8_t[stagingSize]);
    if (!source->stagingBuffer) return stagingAllocation;
    std::memset(source->stagingBuffer.get(), 0, stagingSize);

    // Without a device the decode buffers still exist, unless the caller needs the device buffer.
    if (!gDirectSound && !bufferRequired) return 0;
    source->buffer.reset(CreateAudioBuffer(gDirectSound, source->bufferSize, source->waveFormat));
    return source->buffer ? 0 : bufferCreation;
}

// Clamps the time to 10 ms before the end; a negative time becomes lead-in silence, added to what
// is left. Example: -500 ms at 176400 bytes a second adds 88200 bytes, already whole 4-byte
// blocks, and decodedPosition is -88200.
int64_t BeginSoundSeek(SoundSource* source, int32_t ms) {
    int64_t p = ms;
    if (p >= source->length) p = source->length - 10;
    if (p < 0) {
        const int64_t blockAlign = std::max<int64_t>(source->waveFormat.blockAlign, 1);
        int64_t silence = -p * source->bytesPerSecond / 1000;
        silence -= silence % blockAlign;
        source->leadInSilence += silence;
    }
    source->decodedPosition = static_cast<int32_t>(p * source->bytesPerSecond / 1000);
    return p;
}

int SeekSoundStream(SoundSource* source, int32_t ms) {
    switch (source->kind) {
        // Only the WAV seek can report a failure here.
        case kSoundKindOgg: SeekOggFromStart(source, ms); return 0;
        case kSoundKindWave: return SeekWaveStream(source, ms);
        default: return 0;
    }
}

int FillSoundHalf(SoundSource* source) {
    if (source->kind != kSoundKindOgg && source->kind != kSoundKindWave) return 0;
    // A failed decode gives up its staging buffer; nothing can be written then.
    if (!source->stagingBuffer || !source->carryBuffer || source->bytesPerSecond <= 0) return -3030;
    return source->kind == kSoundKindOgg ? FillOggHalf(source) : FillWaveHalf(source);
}

// The lock gives two regions when the range wraps past the buffer end; the second takes the data
// following the first's bytes.
int WriteSoundBufferHalf(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* data) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (!LockAudioBuffer(buffer, offset, bytes, &region1, &bytes1, &region2, &bytes2)) return -3040;
    std::memcpy(region1, data, bytes1);
    if (region2 && bytes2) std::memcpy(region2, data + bytes1, bytes2);
    if (!UnlockAudioBuffer(buffer, region1, bytes1, region2, bytes2)) return -3050;
    return 0;
}

int UpdateSoundPosition(SoundSource* source) {
    if (!IsPlayingState(source->state) || SoundIsPaused(source)) return 0;
    if (!source->buffer) return -310;
    uint32_t play = 0, write = 0;
    if (!GetAudioBufferPosition(source->buffer.get(), &play, &write)) return -320;
    // The cursor's move since the last call; when it wrapped, the buffer size is added. Example:
    // buffer 352800, last 350000, now 2800 gives 2800 - 350000 + 352800 = 5600 bytes.
    int64_t advance = static_cast<int64_t>(play) - source->lastPlayCursor;
    if (source->lastPlayCursor > play) advance += source->bufferSize;
    source->lastPlayCursor = play;
    const int64_t position = source->playPosition + advance;
    // Everything before the hole has been heard: the hole ends the sound
    // engine now, before a loop end could take the play back over it.
    if (source->holeDecoded && position >= source->holePosition) return kSoundDataHole;
    const int64_t ms = position * 1000 / source->bytesPerSecond;
    if (ms < source->endPosition) {
        source->playPosition = position;
    } else if (source->loopsDone + 1 != source->loopCount) {
        ++source->loopsDone;
        source->playPosition = static_cast<int64_t>(source->loopBackPosition) * source->bytesPerSecond / 1000;
    } else {
        source->loopCount = 0;
        source->loopsDone = 0;
        source->playPosition = 0;
        ReleaseSound(source);
        source->state = kSoundIdle;
    }
    return 0;
}

int RefillSoundBuffer(SoundSource* source) {
    if (!IsPlayingState(source->state) || SoundIsPaused(source)) return 0;
    if (!source->buffer) return -330;
    uint32_t play = 0, write = 0;
    if (!GetAudioBufferPosition(source->buffer.get(), &play, &write)) return -340;
    const uint32_t half = source->bufferSize / 2;
    // The half the write cursor is not in gets filled, once per turn: after half 1, a write cursor
    // below half frees half 2 (offset half); after half 2, one above half frees half 1.
    if (source->lastFilledHalf == 1 && write < half) {
        source->lastFilledHalf = 2;
        source->fillOffset = half;
    } else if (source->lastFilledHalf == 2 && write > half) {
        source->lastFilledHalf = 1;
        source->fillOffset = 0;
    } else {
        return 0;
    }
    const int filled = FillSoundHalf(source);
    return filled < 0 ? filled : 0;
}

int UpdateSoundFade(SoundSource* source, uint32_t now, int32_t* volume) {
    const int8_t state = source->state;
    if (state != kSoundFadingIn && state != kSoundFadingOut) return 0;
    // Only a pause with pauseTime set moves the fade start; pauseTime moves on too, so each call
    // adds just the time since the last.
    if (SoundIsPaused(source)) {
        // The fade stands still while paused: its start moves on with the clock.
        if (source->pauseTime != 0) {
            source->fadeStartTime += now - source->pauseTime;
            source->pauseTime = now;
        }
        return 0;
    }
    // 64-bit: a stalled thread must not overflow elapsed x rate.
    const int64_t elapsed = static_cast<uint32_t>(now - source->fadeStartTime);
    // Example: a fade-in from 0 to 256 over 1000 ms has rate 262; at 500 ms v is 127, and at 1001
    // ms it first reaches 256 (1000 ms gives 255).
    int64_t v = source->fadeStartVolume + elapsed * source->fadeRate / 1024;
    bool finished = false;
    // The rate's sign picks the direction; a rate of 0 counts as rising, so a start already at the
    // target ends at once.
    if (source->fadeRate >= 0 ? v >= source->targetVolume : v <= source->targetVolume) {
        v = source->targetVolume;
        finished = true;
    }
    *volume = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    source->volume = *volume;
    if (finished) {
        source->fadeFinished = 0;
        if (state == kSoundFadingIn) {
            source->state = kSoundPlaying;
        } else {
            // *volume already holds the target 0, so the caller silences the sound while the
            // record goes back to full volume for the next one.
            source->volume = 256;
            source->targetVolume = 256;
            source->previousTargetVolume = 256;
            source->fadeStartVolume = 0;
            source->state = kSoundIdle;
            ReleaseSound(source);
        }
    }
    return 1;
}

int32_t VolumeToBufferLevel(int32_t volume) { return LevelOfRatio(volume); }

int32_t PanToBufferPan(int32_t pan) {
    if (pan < 0 || pan > 512) pan = 256;
    // Symmetric around the centre: pan 128 gives -1204 and pan 384 gives 1204.
    return pan <= 256 ? LevelOfRatio(pan) : -LevelOfRatio(512 - pan);
}

uint32_t FrequencyOfFactor(uint32_t rate, int32_t factor) {
    if (factor < 0 || factor > 512) factor = 256;
    const int64_t r = rate;
    // Half the rate per 256 of factor away from 256. Example at 44100 Hz: 0 gives 22050, 384 gives
    // 55125, 512 gives 66150; out-of-range factors play at the native rate.
    return static_cast<uint32_t>(r + (static_cast<int64_t>(factor - 256) * (r / 2)) / 256);
}

// 1 only when a device buffer got the pan.
int SetBufferPan(SoundSource* source, int32_t pan) {
    if (!gDirectSound || !source->buffer) return 0;
    SetAudioBufferPan(source->buffer.get(), PanToBufferPan(pan));
    return 1;
}

// Always 1; without a buffer nothing is applied.
int ApplySoundFrequency(SoundSource* source, int32_t factor) {
    if (source->buffer) {
        SetAudioBufferFrequency(source->buffer.get(), FrequencyOfFactor(source->waveFormat.samplesPerSecond, factor));
    }
    return 1;
}
