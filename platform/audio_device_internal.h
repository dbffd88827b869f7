// What the mixer and the system output share about a device; not for the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_device.h"

// A buffer's samples. They come zeroed from calloc, which takes a large block
// fresh from the system without writing it: the half of a new sound's buffer
// that is filled only once it plays costs no page faults while it loads.
class SampleMemory {
public:
    // `bytes` bytes, each `silence`; false (and nothing) without memory.
    bool Assign(size_t bytes, uint8_t silence) {
        void* block = std::calloc(bytes > 0 ? bytes : 1, 1);
        if (!block) return false;
        if (silence != 0) std::memset(block, silence, bytes);
        block_.reset(static_cast<uint8_t*>(block));
        size_ = bytes;
        return true;
    }
    uint8_t* data() { return block_.get(); }
    const uint8_t* data() const { return block_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    size_t size_ = 0;
};

struct AudioBuffer {
    AudioDevice* device = nullptr;  // none once the device is closed
    SampleMemory data;
    PcmWaveFormat format;
    uint32_t frameCount = 0;

    // Guarded by the device's mutex (or owned alone once the device is gone).
    uint64_t position = 0;  // next frame to read, 32.32 fixed point
    uint64_t playedFrames = 0;  // whole frames the cursor has passed, over every lap
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool playing = false;
    // NotifyAudioBufferAt's request: it fires once playedFrames reaches notifyAt.
    AudioBufferNotify notify = nullptr;
    void* notifyContext = nullptr;
    uint64_t notifyAt = 0;
    uint64_t lastMixFrames = 0;  // frames the last mix added to playedFrames
    uint64_t estimateFloor = 0;  // the highest estimate given, so none goes back
    bool locked = false;
    void* lockedRegion1 = nullptr;
    uint32_t lockedBytes1 = 0;
    void* lockedRegion2 = nullptr;
    uint32_t lockedBytes2 = 0;
};

struct AudioDevice {
    std::mutex mutex;
    AudioDeviceKind kind = kAudioDeviceNull;
    uint32_t rate = 44100;
    std::vector<AudioBuffer*> buffers;
    uint32_t systemOutput = 0;  // the system backend's device id
    AudioDeviceClock clock = nullptr;  // times the mixes; none: no estimate between them
    double mixedAt = 0;                // the clock when the last mix began
};

// The system backend: starts the output that calls RenderAudioDevice and may
// change device->rate to the rate it got. False when there is no output.
bool OpenSystemAudioOutput(AudioDevice* device);
// Stops the output; returns once no render call is running.
void CloseSystemAudioOutput(AudioDevice* device);
