// An audio device a test opened, closed however the test ends.
#pragma once
#include <memory>

#include "platform/audio_device.h"

struct DeviceCloser {
    void operator()(AudioDevice* d) const { CloseAudioDevice(d); }
};
using DevicePtr = std::unique_ptr<AudioDevice, DeviceCloser>;
