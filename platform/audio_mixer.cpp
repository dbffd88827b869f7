// The software mixer behind the audio device: secondary buffers, their cursors
// and controls, and the resampling mix into the device's stereo stream.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio_device_internal.h"

namespace {

// The most frames mixed per pass; it sizes RenderAudioDevice's stack accumulator, so a 2048-frame
// callback is mixed as two blocks.
constexpr uint32_t kRenderBlockFrames = 1024;

// Gain of a level in hundredths of a dB; the bottom of the range is exact silence.
float GainOfLevel(int32_t hundredthsDb) {
    // Example: -2000 gives 10^-1 = 0.1, -600 about 0.5; the clamp keeps -10000 at exactly 0 so a
    // fully lowered buffer takes the silent path in MixOrAdvance.
    if (hundredthsDb <= kAudioVolumeMin) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Positive pan lowers the left channel by pan, negative lowers the right by -pan; the other side
// keeps the volume alone. Example: volume -600 and pan 2000 give left 0.5 * 0.1 = 0.05 and right
// 0.5.
void UpdateGains(AudioBuffer& b) {
    const float volume = GainOfLevel(b.volume);
    b.gainLeft = volume * GainOfLevel(-std::max(b.pan, 0));
    b.gainRight = volume * GainOfLevel(std::min(b.pan, 0));
}

// The resampling step: source frames per device frame, 32.32 fixed point,
// rounded to nearest so that the cursors do not drift behind the frequency.
uint64_t StepOf(const AudioBuffer& b, uint32_t deviceRate) {
    // Example: 22050 Hz on a 44100 Hz device gives (22050 << 32 + 22050) / 44100 = 2^31, half a
    // source frame per device frame.
    return ((static_cast<uint64_t>(b.frequency) << 32) + deviceRate / 2) / deviceRate;
}

// Both widths come out on the 16-bit scale: an 8-bit 0x80 gives 0, 0xFF gives 32512 and 0x00 gives
// -32768.
template <int Bits>
inline float SampleAt(const uint8_t* data, uint32_t index) {
    if constexpr (Bits == 8) {
        return static_cast<float>((static_cast<int>(data[index]) - 128) * 256);
    } else {
        int16_t s;
        // memcpy reads the sample without assuming the byte address is aligned for int16_t.
        std::memcpy(&s, data + 2 * static_cast<size_t>(index), 2);
        return static_cast<float>(s);
    }
}

// Adds `frames` resampled frames of one buffer to the stereo accumulator,
// interpolating linearly between neighbouring frames across the wrap.
template <int Bits, int Channels>
void MixBuffer(AudioBuffer& b, float* acc, uint32_t frames, uint64_t step) {
    const uint8_t* data = b.data.data();
    const uint32_t count = b.frameCount;
    const uint64_t wrap = static_cast<uint64_t>(count) << 32;
    const float gl = b.gainLeft;
    const float gr = b.gainRight;
    uint64_t pos = b.position;
    for (uint32_t i = 0; i < frames; ++i) {
        // The high 32 bits of pos are the frame and the low 32 the fraction t in [0, 1) used to
        // blend it with the next frame, which is frame 0 after the last one.
        const uint32_t index = static_cast<uint32_t>(pos >> 32);
        const uint32_t next = index + 1 == count ? 0 : index + 1;
        const float t = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
        if constexpr (Channels == 1) {
            const float s0 = SampleAt<Bits>(data, index);
            const float v = s0 + (SampleAt<Bits>(data, next) - s0) * t;
            acc[2 * i] += v * gl;
            acc[2 * i + 1] += v * gr;
        } else {
            const float l0 = SampleAt<Bits>(data, 2 * index);
            const float r0 = SampleAt<Bits>(data, 2 * index + 1);
            acc[2 * i] += (l0 + (SampleAt<Bits>(data, 2 * next) - l0) * t) * gl;
            acc[2 * i + 1] += (r0 + (SampleAt<Bits>(data, 2 * next + 1) - r0) * t) * gr;
        }
        pos += step;
        // The modulo keeps pos inside the ring even when one step is longer than the whole ring.
        if (pos >= wrap) pos %= wrap;
    }
    b.position = pos;
}

// Counts the whole frames the cursor passes in `frames` device frames, and
// fires the buffer's request when the count reaches it.
void CountPlayedFrames(AudioBuffer& b, uint32_t frames, uint64_t step) {
    // This reads the fraction from before the mix, so it must run before MixBuffer moves position.
    // Example: fraction 0.75, step 0.5 and 3 frames give 0.75 + 1.5 = 2.25, so 2 frames are
    // passed.
    const uint64_t passed = ((b.position & 0xffffffffu) + step * frames) >> 32;
    b.playedFrames += passed;
    b.lastMixFrames += passed;
    if (!b.notify || b.playedFrames < b.notifyAt) return;
    const AudioBufferNotify notify = b.notify;
    // The request is cleared before the call, so it fires once; the call runs with the device
    // mutex held.
    b.notify = nullptr;
    notify(b.notifyContext);
}

// Counts first, then either mixes or only advances, so a buffer's cursor and frame count move the
// same way whether or not it is heard.
void MixOrAdvance(AudioBuffer& b, float* acc, uint32_t frames, uint32_t deviceRate) {
    const uint64_t step = StepOf(b, deviceRate);
    CountPlayedFrames(b, frames, step);
    if (b.gainLeft == 0.0f && b.gainRight == 0.0f) {
        // Silent buffers still move on, so their cursors keep time.
        b.position = (b.position + step * frames) % (static_cast<uint64_t>(b.frameCount) << 32);
        return;
    }
    const bool stereo = b.format.channels == 2;
    if (b.format.bitsPerSample == 8) {
        stereo ? MixBuffer<8, 2>(b, acc, frames, step) : MixBuffer<8, 1>(b, acc, frames, step);
    } else {
        stereo ? MixBuffer<16, 2>(b, acc, frames, step) : MixBuffer<16, 1>(b, acc, frames, step);
    }
}

bool FormatIsPlayable(const PcmWaveFormat& f) {
    // blockAlign must equal the frame size; for example two 16-bit channels need 4.
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.blockAlign == f.channels * f.bitsPerSample / 8 &&
           f.samplesPerSecond >= kAudioFrequencyMin && f.samplesPerSecond <= kAudioFrequencyMax;
}

double SteadySeconds() {
    // The epoch of the steady clock is arbitrary; only differences between two readings are used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The mutex guarding a buffer's state: its device's, or none once the device is gone.
std::unique_lock<std::mutex> LockState(AudioBuffer* b) {
    // An empty lock guards nothing; after CloseAudioDevice the caller alone owns the buffer's
    // state.
    return b->device ? std::unique_lock<std::mutex>(b->device->mutex) : std::unique_lock<std::mutex>();
}

}  // namespace

AudioDevice* OpenAudioDevice(AudioDeviceKind kind, uint32_t rate) {
    if (rate < kAudioFrequencyMin || rate > kAudioFrequencyMax) return nullptr;
    auto* device = new AudioDevice;
    device->kind = kind;
    device->rate = rate;
    // Only the system device has a backend; it may change device->rate before it returns.
    if (kind == kAudioDeviceSystem && !OpenSystemAudioOutput(device)) {
        delete device;
        return nullptr;
    }
    if (kind == kAudioDeviceSystem) device->clock = SteadySeconds;
    return device;
}

void SetAudioDeviceClock(AudioDevice* device, AudioDeviceClock clock) {
    if (!device) return;
    std::lock_guard lock(device->mutex);
    device->clock = clock;
}

void CloseAudioDevice(AudioDevice* device) {
    if (!device) return;
    // The output is stopped first so that no render call is running while the buffers are detached
    // and the device is deleted.
    if (device->kind == kAudioDeviceSystem) CloseSystemAudioOutput(device);
    {
        std::lock_guard lock(device->mutex);
        for (AudioBuffer* b : device->buffers) {
            // Detached buffers go on under LockState's empty lock, and PlayAudioBuffer refuses
            // them from now on.
            b->device = nullptr;
            b->playing = false;
        }
        device->buffers.clear();
    }
    delete device;
}

uint32_t GetAudioDeviceRate(const AudioDevice* device) { return device ? device->rate : 0; }

void RenderAudioDevice(AudioDevice* device, int16_t* out, uint32_t frames) {
    float acc[2 * kRenderBlockFrames];
    std::lock_guard lock(device->mutex);
    // mixedAt is taken before mixing and lastMixFrames restarts at 0, so GetAudioBufferClock
    // measures from the start of this call over all of its blocks.
    if (device->clock) device->mixedAt = device->clock();
    for (AudioBuffer* b : device->buffers) b->lastMixFrames = 0;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kRenderBlockFrames);
        std::fill_n(acc, 2 * n, 0.0f);
        for (AudioBuffer* b : device->buffers) {
            if (b->playing) MixOrAdvance(*b, acc, n, device->rate);
        }
        for (uint32_t i = 0; i < 2 * n; ++i) {
            // lrint rounds, then the clamp keeps a sum of several loud buffers inside 16 bits
            // instead of letting it wrap.
            const long v = std::lrint(acc[i]);
            out[i] = static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
        }
        out += 2 * n;
        frames -= n;
    }
}

AudioBuffer* CreateAudioBuffer(AudioDevice* device, uint32_t bytes, const PcmWaveFormat& format) {
    // Example: with 4-byte frames, 4410 bytes is refused since 4410 % 4 = 2.
    if (!device || !FormatIsPlayable(format) || bytes == 0 || bytes % format.blockAlign != 0) return nullptr;
    auto* b = new AudioBuffer;
    // The memory is filled before the device lock is taken, so the mixer never waits for a large
    // allocation.
    if (!b->data.Assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0x00)) {
        delete b;
        return nullptr;
    }
    b->device = device;
    b->format = format;
    b->frameCount = bytes / format.blockAlign;
    b->frequency = format.samplesPerSecond;
    std::lock_guard lock(device->mutex);
    // Once listed, the buffer is advanced by every render call while playing.
    device->buffers.push_back(b);
    return b;
}

void ReleaseAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return;
    if (AudioDevice* device = buffer->device) {
        std::lock_guard lock(device->mutex);
        auto& list = device->buffers;
        // Removal under the lock means no mix can be reading the buffer when it is deleted just
        // below.
        list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
    }
    delete buffer;
}

bool LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes,
                     void** region1, uint32_t* bytes1, void** region2, uint32_t* bytes2) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    const uint32_t size = static_cast<uint32_t>(buffer->data.size());
    // offset < size and bytes <= size are checked first, so size - offset cannot underflow.
    if (buffer->locked || offset >= size || bytes == 0 || bytes > size) return false;
    // Example: size 1000, offset 900 and 300 bytes give 100 bytes at 900 and 200 at the start of
    // the ring.
    const uint32_t first = std::min(bytes, size - offset);
    buffer->locked = true;
    buffer->lockedRegion1 = buffer->data.data() + offset;
    buffer->lockedBytes1 = first;
    buffer->lockedRegion2 = bytes > first ? buffer->data.data() : nullptr;
    buffer->lockedBytes2 = bytes - first;
    *region1 = buffer->lockedRegion1;
    *bytes1 = buffer->lockedBytes1;
    // The second region may be left out; its address and count are still recorded for the unlock
    // check.
    if (region2) *region2 = buffer->lockedRegion2;
    if (bytes2) *bytes2 = buffer->lockedBytes2;
    return true;
}

bool UnlockAudioBuffer(AudioBuffer* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) {
    if (!buffer) return false;
    // Taking the mutex also publishes the written bytes to the mixer.
    auto lock = LockState(buffer);
    // Counts may shrink but not grow, and the second region is compared only when bytes2 is
    // non-zero.
    if (!buffer->locked || region1 != buffer->lockedRegion1 || bytes1 > buffer->lockedBytes1 ||
        bytes2 > buffer->lockedBytes2 || (bytes2 > 0 && region2 != buffer->lockedRegion2)) {
        return false;
    }
    buffer->locked = false;
    return true;
}

bool PlayAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    if (!buffer->device) return false;
    buffer->playing = true;
    return true;
}

bool StopAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    buffer->playing = false;
    return true;
}

bool GetAudioBufferPosition(AudioBuffer* buffer, uint32_t* playCursor, uint32_t* writeCursor) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    // Only the whole frame is reported, in bytes; the fraction inside it is dropped.
    const uint32_t cursor = static_cast<uint32_t>(buffer->position >> 32) * buffer->format.blockAlign;
    if (playCursor) *playCursor = cursor;
    if (writeCursor) *writeCursor = cursor;
    return true;
}

bool SetAudioBufferVolume(AudioBuffer* buffer, int32_t hundredthsDb) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    // Values outside the range are clamped, not refused, and the gains are worked out again at
    // once.
    buffer->volume = std::clamp(hundredthsDb, kAudioVolumeMin, kAudioVolumeMax);
    UpdateGains(*buffer);
    return true;
}

bool SetAudioBufferPan(AudioBuffer* buffer, int32_t pan) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    buffer->pan = std::clamp(pan, kAudioPanLeft, kAudioPanRight);
    UpdateGains(*buffer);
    return true;
}

bool SetAudioBufferFrequency(AudioBuffer* buffer, uint32_t hz) {
    // Unlike volume and pan, an out-of-range rate is refused before the lock is taken.
    if (!buffer || hz < kAudioFrequencyMin || hz > kAudioFrequencyMax) return false;
    auto lock = LockState(buffer);
    buffer->frequency = hz;
    return true;
}

bool GetAudioBufferPlayedFrames(AudioBuffer* buffer, uint64_t* frames) {
    if (!buffer || !frames) return false;
    auto lock = LockState(buffer);
    *frames = buffer->playedFrames;
    return true;
}

// Example: after a 2048-frame mix at 44100 Hz, 0.01 s later the estimate is played + 441, and it
// stops at played + 2048 until the next mix.
bool GetAudioBufferClock(AudioBuffer* buffer, AudioBufferClock* clock) {
    if (!buffer || !clock) return false;
    auto lock = LockState(buffer);
    const AudioDevice* device = buffer->device;
    // Without a clock, or with the buffer stopped, ahead stays 0 and the estimate is the frames
    // played, or an earlier higher estimate.
    const bool timed = device && device->clock && buffer->playing;
    clock->played = buffer->playedFrames;
    clock->most = buffer->playedFrames + (timed ? buffer->lastMixFrames : 0);
    uint64_t ahead = 0;
    if (timed) {
        const double frames = std::floor(std::max(0.0, device->clock() - device->mixedAt) * buffer->frequency);
        ahead = frames < static_cast<double>(buffer->lastMixFrames) ? static_cast<uint64_t>(frames)
                                                                     : buffer->lastMixFrames;
    }
    // estimateFloor never falls, so a higher estimate given earlier holds when the next mix counts
    // fewer frames than were estimated.
    buffer->estimateFloor = std::max(buffer->estimateFloor, buffer->playedFrames + ahead);
    clock->estimate = buffer->estimateFloor;
    // most is raised so that it never falls below an estimate held up by the floor.
    clock->most = std::max(clock->most, clock->estimate);
    return true;
}

bool NotifyAudioBufferAt(AudioBuffer* buffer, uint64_t playedFrames, AudioBufferNotify notify, void* context) {
    if (!buffer) return false;
    auto lock = LockState(buffer);
    // The old request is cleared even when this call fails, so a failing call also cancels.
    buffer->notify = nullptr;
    if (!notify || buffer->playedFrames >= playedFrames) return false;
    buffer->notify = notify;
    buffer->notifyContext = context;
    buffer->notifyAt = playedFrames;
    return true;
}
