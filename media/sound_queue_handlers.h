// The fourteen handlers of the sound command queue, where the sound state
// machine lives. Each takes its queue entry and returns a negative code (the
// sound engine stops), 0 (tried again next cycle) or 1 (done). Sound thread
// only, under EngineLock.
#pragma once
#include <cstdint>

#include "media/sound_queue.h"

int SoundCmdLoad(uint32_t entry);
int SoundCmdPlay(uint32_t entry);
int SoundCmdSetPaused(uint32_t entry);
int SoundCmdFadeOut(uint32_t entry);
int SoundCmdSetVolume(uint32_t entry);
int SoundCmdSetTargetVolume(uint32_t entry);
int SoundCmdSetLoopCount(uint32_t entry);
int SoundCmdSetEndPosition(uint32_t entry);
int SoundCmdSetStartPosition(uint32_t entry);
int SoundCmdSetLoopBackPosition(uint32_t entry);
int SoundCmdSetPan(uint32_t entry);
int SoundCmdSetFrequency(uint32_t entry);
int SoundCmdExists(uint32_t entry);
int SoundCmdStopAndRelease(uint32_t entry);

// The handlers in code order (code 1 first).
extern const SoundCommandHandler kSoundCommandHandlerTable[kSoundCommandCount];

// The fade rate for a change `delta` over `fadeMs`: volume x 1024 per ms.
int32_t FadeRateFor(int64_t delta, int32_t fadeMs);
