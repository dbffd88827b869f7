/*
 * Drives the engine's sound stream loader with arbitrary bytes on a null audio device, after
 * optionally giving Ogg pages correct checksums so that damage inside a page reaches the decoder.
 * For the length of one run, RunSoundStreamOnBytes puts its device into the engine's sound globals
 * and restores the previous values afterwards. It then clears the quit flag and the recorded
 * dialogs that a bad file may leave.
 */
#include "tools/lib/sound_stream_fuzz.h"

#include <ogg/ogg.h>

#include <cstring>
#include <vector>

#include "core/engine_state.h"
#include "media/sound_stream.h"
#include "platform/audio_device.h"
#include "platform/dialogs.h"

void RepairOggPageChecksums(uint8_t* bytes, size_t size) {
    size_t at = 0;
    // Pages are walked back to back, and the walk stops at the first offset that lacks "OggS" or
    // is too short for the 27-byte fixed header, whose byte 26 holds the segment count.
    while (at + 27 <= size && std::memcmp(bytes + at, "OggS", 4) == 0) {
        const size_t segments = bytes[at + 26];
        if (at + 27 + segments > size) return;
        size_t body = 0;
        // The body length is the sum of the lacing values: segments 255 and 10 give a 265-byte
        // body.
        for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
        const size_t headerLength = 27 + segments;
        if (at + headerLength + body > size) return;
        // The page points into `bytes`, so the checksum is written in place.
        ogg_page page{bytes + at, static_cast<long>(headerLength), bytes + at + headerLength, static_cast<long>(body)};
        ogg_page_checksum_set(&page);
        at += headerLength + body;
    }
}

SoundFuzzOutcome RunSoundStreamOnBytes(SoundKind kind, const uint8_t* data, size_t size) {
    SoundFuzzOutcome outcome;
    if (size < 1) return outcome;
    // Static, so the null device is opened once per process and reused on every later call.
    static AudioDevice* device = OpenAudioDevice(kAudioDeviceNull, 44100);
    AudioDevice* const engineDevice = gDirectSound;
    const uint8_t engineEnabled = gSoundEnabled;
    gDirectSound = device;
    gSoundEnabled = 1;

    SoundSource source;
    source.kind = kind;
    source.frequencyFactor = 256;
    source.fileImage.assign(data + 1, data + size);
    if (kind == kSoundKindOgg && (data[0] & kSoundFuzzRepairOggPages))
        RepairOggPageChecksums(source.fileImage.data(), source.fileImage.size());
    source.fileSize = static_cast<uint32_t>(source.fileImage.size());
    outcome.openResult = OpenSoundStream(&source);
    if (outcome.openResult == 0 && source.bufferSize > 0) {
        // Bits 1..7 count tenths of a second: an option byte of 0x07 gives 3 × 100 = 300 ms. A
        // start at or past the end falls back to 0.
        const int32_t start = (data[0] >> 1) * 100;
        // A -1 entry fills without seeking, which gives a fill at the start, two continuing fills,
        // and a fill after seeking to the middle.
        const int32_t positions[] = {start < source.endPosition ? start : 0, -1, -1, source.endPosition / 2};
        for (int32_t ms : positions) {
            if (ms >= 0) SeekSoundStream(&source, ms);
            const int result = FillSoundHalf(&source);
            if (result < 0) {
                outcome.fillResult = result;
                break;
            }
            ++outcome.halvesFilled;
            // Alternates the fill target between the two buffer halves.
            source.fillOffset = source.fillOffset ? 0 : source.bufferSize / 2;
        }
        if (source.buffer) {
            std::vector<int16_t> out(2 * 4410);
            PlayAudioBuffer(source.buffer.get());
            RenderAudioDevice(device, out.data(), 4410);
            for (int16_t sample : out) outcome.sampleSum += static_cast<uint16_t>(sample);
        }
    }
    ReleaseSound(&source);
    gDirectSound = engineDevice;
    gSoundEnabled = engineEnabled;
    gQuitRequested = 0;
    ClearRecordedDialogs();
    return outcome;
}
