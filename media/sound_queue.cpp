// The sound command queue and its posting protocol.
#include "media/sound_queue.h"

#include <bitset>
#include <cstring>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "media/sound_source.h"
#include "platform/clock.h"
#include "platform/sync.h"

// A ring of entries that each hold a node, a code, a parameter, a load's file name and a done
// word.
SoundCommandQueue gSoundCommandQueue;
// Indexed by command code minus 1, so code 0 has no handler.
SoundCommandHandler gSoundCommandHandlers[kSoundCommandCount] = {};
// Every wait here gives up once the status is 1.
std::atomic<int8_t> gSoundThreadStatus{-1};

namespace {
// Set by every post; the sound thread's pause ends on it.
AutoResetEvent gSoundCommandPosted;
// The entries whose name a load has written since the last reset. Only they
// are cleared again: the 256 KB of names are not touched at start-up, when
// every untouched page would cost the first frame a page fault.
std::bitset<kSoundQueueSize> gNamedEntries;
}  // namespace

void InitSoundCommandQueue(const SoundCommandHandler (&handlers)[kSoundCommandCount]) {
    EngineLockGuard lock;
    SoundCommandQueue& q = gSoundCommandQueue;
    q.readIndex = 0;
    q.writeIndex = 0;
    for (uint32_t i = 0; i < kSoundQueueSize; ++i) {
        q.nodes[i] = nullptr;
        q.codes[i] = 0;
        // Only names that a load wrote are cleared; the bitset is then reset for the next run.
        if (gNamedEntries[i]) q.names[i][0] = 0;
        q.parameters[i] = 0;
        q.done[i].store(0, std::memory_order_relaxed);
    }
    gNamedEntries.reset();
    for (int i = 0; i < kSoundCommandCount; ++i) gSoundCommandHandlers[i] = handlers[i];
}

int PostSoundCommand(TreeNode* node, uint8_t code, int32_t parameter, const char* name) {
    SoundCommandQueue& q = gSoundCommandQueue;
    int entry = -1;
    {
        EngineLockGuard lock;
        const uint32_t write = q.writeIndex.load(std::memory_order_relaxed);
        // The ring keeps one entry empty, so it is full when the next write would reach the read
        // index; it holds at most kSoundQueueSize - 1 commands.
        if ((write + 1) % kSoundQueueSize != q.readIndex.load(std::memory_order_relaxed)) {
            q.nodes[write] = node;
            q.codes[write] = code;
            q.parameters[write] = parameter;
            if (code == kSoundCmdLoad) {
                // A load's name is cut to fit and always terminated.
                std::strncpy(q.names[write], name ? name : "", kSoundCommandNameSize - 1);
                q.names[write][kSoundCommandNameSize - 1] = 0;
                gNamedEntries.set(write);
            }
            // The done word is cleared before the entry is published, so a waiter never sees a
            // done left from an earlier lap of the ring.
            q.done[write].store(0, std::memory_order_relaxed);
            // The release store publishes the completed entry to the sound thread's acquire load
            // of the write index.
            q.writeIndex.store((write + 1) % kSoundQueueSize, std::memory_order_release);
            entry = static_cast<int>(write);
        }
    }
    // Reported outside the lock: the error dialog must not hold up the sound thread.
    if (entry < 0) ReportErrorNoArgs(kErrorSoundQueueFull, kNonFatal);
    else gSoundCommandPosted.Set();
    return entry;
}

int ProcessSoundCommands() {
    SoundCommandQueue& q = gSoundCommandQueue;
    for (;;) {
        const uint32_t read = q.readIndex.load(std::memory_order_relaxed);
        if (read == q.writeIndex.load(std::memory_order_acquire)) return 0;
        const uint8_t code = q.codes[read];
        // Entries with no node, a code out of range or no handler are marked done without any
        // work.
        if (q.nodes[read] && code >= 1 && code <= kSoundCommandCount && gSoundCommandHandlers[code - 1]) {
            const int result = gSoundCommandHandlers[code - 1](read);
            // A negative result stops processing with that error, and 0 leaves the entry at the
            // head of the queue.
            if (result < 0) return result;
            if (result == 0) return 0;  // tried again next cycle, and everything behind it waits
        }
        // The entry is marked done before the read index moves past it.
        q.done[read].store(kSoundCommandDone, std::memory_order_release);
        q.readIndex.store((read + 1) % kSoundQueueSize, std::memory_order_relaxed);
    }
}

bool SoundCommandsWaiting() {
    return gSoundCommandQueue.readIndex.load(std::memory_order_relaxed) !=
           gSoundCommandQueue.writeIndex.load(std::memory_order_relaxed);
}

bool WaitForPostedSoundCommand(uint32_t timeoutMs) { return gSoundCommandPosted.Wait(timeoutMs); }

void AbandonSoundCommands() {
    SoundCommandQueue& q = gSoundCommandQueue;
    uint32_t read = q.readIndex.load(std::memory_order_relaxed);
    const uint32_t write = q.writeIndex.load(std::memory_order_relaxed);
    for (; read != write; read = (read + 1) % kSoundQueueSize) {
        // Each waiting entry is marked abandoned, so its waiter returns 0, and the read index
        // jumps to the write index.
        q.done[read].store(kSoundCommandAbandoned, std::memory_order_release);
    }
    q.readIndex.store(write, std::memory_order_relaxed);
}

int WaitForSoundCommand(int entry) {
    // Gives 1 once the entry is done. It gives 0 for an invalid entry, an abandoned one, an ended
    // sound thread or quitting, and otherwise polls every millisecond.
    if (entry < 0 || entry >= static_cast<int>(kSoundQueueSize)) return 0;
    for (;;) {
        const uint32_t done = gSoundCommandQueue.done[entry].load(std::memory_order_acquire);
        if (done == kSoundCommandDone) return 1;
        if (done == kSoundCommandAbandoned || gSoundThreadStatus.load() == 1 || gQuitRequested.load()) return 0;
        Sleep(1);
    }
}

int WaitForSoundIdle(const SoundSource* source) {
    for (;;) {
        // Gives 1 once the source is idle and 0 when the sound thread has ended or quitting has
        // begun; it has no timeout.
        if (source->state.load() == kSoundIdle) return 1;
        if (gSoundThreadStatus.load() == 1 || gQuitRequested.load()) return 0;
        Sleep(1);
    }
}
