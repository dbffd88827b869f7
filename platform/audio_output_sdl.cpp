// The system sound output: an SDL audio device whose callback pulls the mixer.
#include <SDL.h>

#include <cstdio>

#include "platform/audio_device_internal.h"

namespace {

// Without a device the game runs on silently; the audio library's own notes
// (if any) do not say that, so the player learns it here, once per start.
void SaySoundIsOff() { std::fprintf(stderr, "qorvel: sound is off: no audio device can be opened (%s)\n", SDL_GetError()); }

void SDLCALL FillOutput(void* userdata, Uint8* stream, int len) {
    RenderAudioDevice(static_cast<AudioDevice*>(userdata), reinterpret_cast<int16_t*>(stream),
                      static_cast<uint32_t>(len) / 4);
}

}  // namespace

bool OpenSystemAudioOutput(AudioDevice* device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SaySoundIsOff();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(device->rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kAudioDevicePeriodFrames);
    want.callback = FillOutput;
    want.userdata = device;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        SaySoundIsOff();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (have.freq >= static_cast<int>(kAudioFrequencyMin) && have.freq <= static_cast<int>(kAudioFrequencyMax)) {
        device->rate = static_cast<uint32_t>(have.freq);
    }
    device->systemOutput = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void CloseSystemAudioOutput(AudioDevice* device) {
    if (device->systemOutput == 0) return;
    SDL_CloseAudioDevice(device->systemOutput);  // waits for a running callback
    device->systemOutput = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
