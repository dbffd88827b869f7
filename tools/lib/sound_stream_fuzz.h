// The sound loaders driven by arbitrary bytes: used by the libFuzzer targets
// for Ogg Vorbis and WAV sounds and by the test driver that runs seed sounds
// and damaged variants in every test run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/sound_source.h"

struct SoundFuzzOutcome {
    int openResult = -1;   // the stream open's result (0: opened)
    int fillResult = 0;    // the first failing fill's code, else 0
    int halvesFilled = 0;  // buffer halves filled without a failure
    uint32_t sampleSum = 0;  // a sum over the first 0.1 s the device plays
};

// The first byte holds the options, the rest is the file. Bit 0 (Ogg only):
// give every whole page its right checksum again, so damage inside a page
// reaches the decoder instead of ending at the page check. Bits 1..7: the
// start position in tenths of a second.
enum : uint8_t { kSoundFuzzRepairOggPages = 1 };

// Opens the file as a sound of `kind` on a null audio device, plays it the way
// the sound thread does (seek to the start, fill both halves of the buffer and
// a third, seek to the middle and fill again), then releases everything and
// drops what a damaged file left behind (the quit flag and recorded dialogs).
SoundFuzzOutcome RunSoundStreamOnBytes(SoundKind kind, const uint8_t* data, size_t size);

// Sets the checksum of every whole Ogg page found from the start of `bytes`.
void RepairOggPageChecksums(uint8_t* bytes, size_t size);
