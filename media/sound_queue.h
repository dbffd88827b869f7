// The sound command queue: the frame thread posts commands for sound-tree
// nodes, the sound thread handles them strictly in posting order.
//
// The indexes and entries are guarded by EngineLock. Done flags are set by the
// sound thread and polled by waiting posters without the lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/named_trees.h"

inline constexpr uint32_t kSoundQueueSize = 1024;  // holds at most 1023 waiting entries
inline constexpr uint32_t kSoundCommandNameSize = 256;
inline constexpr int kSoundCommandCount = 14;

enum SoundCommand : uint8_t {
    kSoundCmdLoad = 1,              // load the file named by the entry
    kSoundCmdPlay = 2,              // play with fade-in; parameter: fade ms
    kSoundCmdSetPaused = 3,         // 1 pause, 0 resume the node and its subtree
    kSoundCmdFadeOut = 4,           // fade out, then stop and release; parameter: fade ms
    kSoundCmdSetVolume = 5,         // 0..256 now
    kSoundCmdSetTargetVolume = 6,   // 0..256
    kSoundCmdSetLoopCount = 7,      // 0 endless
    kSoundCmdSetEndPosition = 8,    // ms
    kSoundCmdSetStartPosition = 9,  // ms
    kSoundCmdSetLoopBackPosition = 10,  // ms
    kSoundCmdSetPan = 11,           // 0..512
    kSoundCmdSetFrequency = 12,     // 0..512
    kSoundCmdExists = 13,           // no operation; completes at once
    kSoundCmdStopAndRelease = 14,
};

// Done flag values: 0 waiting, 1 handled (or skipped). An entry left behind
// when the sound thread ended gets kSoundCommandAbandoned, so no poster waits
// for it for ever.
inline constexpr uint32_t kSoundCommandDone = 1;
inline constexpr uint32_t kSoundCommandAbandoned = 2;

struct SoundCommandQueue {
    TreeNode* nodes[kSoundQueueSize];
    uint8_t codes[kSoundQueueSize];
    char names[kSoundQueueSize][kSoundCommandNameSize];
    int32_t parameters[kSoundQueueSize];
    std::atomic<uint32_t> done[kSoundQueueSize];
    std::atomic<uint32_t> readIndex;
    std::atomic<uint32_t> writeIndex;
};
extern SoundCommandQueue gSoundCommandQueue;

// A handler gets its entry's index and returns a negative code (an error that
// stops the sound engine), 0 (not yet: the entry stays first and is tried
// again next cycle) or 1 (done).
using SoundCommandHandler = int (*)(uint32_t entry);
extern SoundCommandHandler gSoundCommandHandlers[kSoundCommandCount];

// The sound thread's status: -1 not started, 0 running, 1 ended. Written under
// EngineLock; the shutdown and the waits read it.
extern std::atomic<int8_t> gSoundThreadStatus;

// Empties the queue and takes the fourteen handlers, in code order.
void InitSoundCommandQueue(const SoundCommandHandler (&handlers)[kSoundCommandCount]);

// Posts a command under EngineLock; `name` is copied for the load only. Returns
// the entry's index for a poster that waits, or -1 when the queue was full: the
// command is dropped and the non-fatal error 110200 is reported (after the lock
// is left).
int PostSoundCommand(TreeNode* node, uint8_t code, int32_t parameter, const char* name);

// The sound thread's pass over the waiting entries (caller holds EngineLock).
// 0, or the first negative handler result (that entry stays unhandled).
int ProcessSoundCommands();

// True while entries wait (read without the lock, for the thread's sleep).
bool SoundCommandsWaiting();

// The sound thread's pause between cycles: `timeoutMs`, or less when a command
// is posted meanwhile. A poster that waits for its command (a load, a play)
// then waits for the command's own work, not for the rest of the pause. True
// when a post ended it (each post ends one pause; posts do not add up).
bool WaitForPostedSoundCommand(uint32_t timeoutMs);

// Marks every waiting entry abandoned and empties the queue; the sound thread
// does this when it ends, so that no poster waits for it. Caller holds EngineLock.
void AbandonSoundCommands();

// Polls the entry's done flag every millisecond without the lock. 1 when the
// command was handled; 0 when it never will be: it was abandoned, the sound
// thread has ended or the run is quitting.
int WaitForSoundCommand(int entry);

// Polls the sound's state byte every millisecond without the lock until it is
// idle. 1 idle; 0 when it never will be: the sound thread has ended or the run
// is quitting.
struct SoundSource;
int WaitForSoundIdle(const SoundSource* source);
