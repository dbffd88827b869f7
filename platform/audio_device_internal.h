// What the mixer and the system output share about a device; not for the engine.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio_device.h"

struct AudioBuffer {
    AudioDevice* device = nullptr;  // none once the device is closed
    std::vector<uint8_t> data;
    PcmWaveFormat format;
    uint32_t frameCount = 0;

    // Guarded by the device's mutex (or owned alone once the device is gone).
    uint64_t position = 0;  // next frame to read, 32.32 fixed point
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool playing = false;
    // NotifyAudioBufferAfter's request: whole frames still to play before it fires.
    AudioBufferNotify notify = nullptr;
    void* notifyContext = nullptr;
    uint64_t notifyFrames = 0;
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
};

// The system backend: starts the output that calls RenderAudioDevice and may
// change device->rate to the rate it got. False when there is no output.
bool OpenSystemAudioOutput(AudioDevice* device);
// Stops the output; returns once no render call is running.
void CloseSystemAudioOutput(AudioDevice* device);
