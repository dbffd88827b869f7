// Steps shared by the Ogg and WAV streams. Internal to the sound streaming code.
#pragma once
#include <cstdint>

#include "media/sound_source.h"

// The first part of every seek to `ms`: a position at or past the length
// becomes 10 ms before it, a negative one adds lead-in silence, and the decoded
// position is set. Returns the position used, in ms.
int64_t BeginSoundSeek(SoundSource* source, int32_t ms);

// Sets the buffer size and bytes per second from the wave format and makes the
// carry and staging buffers and the two-second audio buffer. Each failure has
// its caller's code; without a device the audio buffer is skipped unless
// `bufferRequired`.
int CreateStreamBuffers(SoundSource* source, int carryPresent, int carryAllocation, int stagingPresent,
                        int stagingAllocation, int bufferCreation, bool bufferRequired);
