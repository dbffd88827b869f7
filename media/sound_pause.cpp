// Pausing and resuming sounds: a paused sound gives up its buffers and keeps
// its file image, position, fade and settings; resuming builds a new buffer and
// plays on from the saved position.
#include "core/engine_state.h"
#include "core/tree_roots.h"
#include "media/sound_engine.h"
#include "media/sound_stream.h"
#include "platform/clock.h"

// A node without a source reads 0. Every named ancestor's enabled byte is ANDed in, so one
// disabled folder disables everything below it; the unnamed root is not included.
uint8_t IsSoundNodeEnabled(const TreeNode* node) {
    const SoundSource* source = SoundSourceOf(node);
    uint8_t enabled = source ? static_cast<uint8_t>(source->enabled) : 0;
    for (const TreeNode* up = node->parent; up && up->name; up = up->parent) {
        if (const SoundSource* s = SoundSourceOf(up)) enabled &= static_cast<uint8_t>(s->enabled);
    }
    return enabled;
}

// The paused bytes of the node and its named ancestors are ORed, so any paused folder above the
// node makes it read as paused.
uint8_t IsSoundNodePaused(const TreeNode* node) {
    const SoundSource* source = SoundSourceOf(node);
    uint8_t paused = source ? source->paused : 0;
    for (const TreeNode* up = node->parent; up && up->name; up = up->parent) {
        if (const SoundSource* s = SoundSourceOf(up)) paused |= s->paused;
    }
    return paused;
}

int PauseSoundNode(TreeNode* node) {
    SoundSource* source = SoundSourceOf(node);
    // Only a playing sound whose pause time is 0, meaning it still has its buffer, is paused; any
    // other sound is left alone with result 0.
    if (!source || !IsPlayingState(source->state) || source->pauseTime != 0) return 0;
    // While quitting, the sound is silenced and made idle instead of saving its position.
    if (gQuitRequested.load()) {
        SilenceSoundNodeForExit(node);
        source->state = kSoundIdle;
        return 0;
    }
    if (!source->buffer) return -410;
    uint32_t play = 0, write = 0;
    if (!GetAudioBufferPosition(source->buffer.get(), &play, &write)) return -420;
    // The cursor runs round a ring buffer. For example, with a buffer of 88200, a last cursor of
    // 80000 and a play cursor of 4000, the advance is -76000 + 88200 = 12200 bytes added to the
    // play position.
    int64_t advance = static_cast<int64_t>(play) - source->lastPlayCursor;
    if (source->lastPlayCursor > play) advance += source->bufferSize;
    source->playPosition += advance;
    source->lastPlayCursor = play;
    ReleaseSoundPlayback(source);
    // The pause time doubles as the mark that the buffer is gone, so it is never 0.
    const uint32_t now = timeGetTime();
    source->pauseTime = now ? now : 1;
    return 0;
}

int ResumeSoundNode(TreeNode* node) {
    SoundSource* source = SoundSourceOf(node);
    if (!source || !IsPlayingState(source->state) || source->pauseTime == 0) return 0;
    source->lastFilledHalf = 1;
    // The saved byte position becomes a start time. For example, 132300 bytes at 44100 bytes per
    // second restarts at 3000 ms.
    source->startPosition =
        source->bytesPerSecond > 0 ? static_cast<int32_t>(source->playPosition * 1000 / source->bytesPerSecond) : 0;
    source->playPosition = 0;
    source->lastPlayCursor = 0;
    source->carryCount = 0;
    source->leadInSilence = 0;
    // The end position is kept across OpenSoundStream and put back after it.
    const int32_t endPosition = source->endPosition;
    const int opened = OpenSoundStream(source);
    source->endPosition = endPosition;
    if (opened < 0) return opened;
    // A start time at or past the end restarts from 0.
    if (source->startPosition >= source->endPosition) source->startPosition = 0;
    SeekSoundStream(source, source->startPosition);
    // Playback counting restarts from wherever the seek left decoding.
    source->playPosition = source->decodedPosition;
    source->lastFilledHalf = 1;
    source->fillOffset = 0;
    // The first half is filled before the volume, pan and frequency are applied and the buffer is
    // played.
    if (const int filled = FillSoundHalf(source); filled < 0) return filled;
    // The volume it had, not a target it has not faded to yet.
    ApplySoundVolume(node, source->volume);
    SetBufferPan(source, source->pan);
    ApplySoundFrequency(source, source->frequencyFactor);
    // Each failing step has its own code, from -410 to -440. The pause time is cleared only after
    // a successful play, so a failed resume leaves the sound marked as paused.
    if (!source->buffer) return -430;
    if (!PlayAudioBuffer(source->buffer.get())) return -440;
    source->pauseTime = 0;
    return 0;
}

int SetSoundNodePaused(TreeNode* node, uint8_t flag) {
    if (flag == 1) return PauseSoundNode(node);
    // While every sound is paused a resume waits for the engine's own resume:
    // a sound playing then would never be refilled.
    if (flag == 0 && gSoundsPaused.load() == 0 && IsSoundNodeEnabled(node) == 1 && IsSoundNodePaused(node) == 0) {
        return ResumeSoundNode(node);
    }
    return 0;
}

int SetSoundSubtreePaused(TreeNode* node, uint8_t flag) {
    // The node's own error takes precedence over one from below it.
    int result = SetSoundNodePaused(node, flag);
    if (node->kind == kNodeFolder) {
        const int below = SetSoundTreePaused(node->firstChild, flag);
        if (result >= 0) result = below;
    }
    return result;
}

// Unlike the per-cycle walks, this walk goes on after an error: every sibling and folder is still
// visited, and the first negative result is kept.
int SetSoundTreePaused(TreeNode* first, uint8_t flag) {
    int result = 0;
    for (TreeNode* node = first; node; node = node->nextSibling) {
        const int r = SetSoundNodePaused(node, flag);
        if (r < 0 && result == 0) result = r;
        if (node->kind == kNodeFolder) {
            const int below = SetSoundTreePaused(node->firstChild, flag);
            if (below < 0 && result == 0) result = below;
        }
    }
    return result;
}

void ApplySoundPauseRules(uint8_t enginePaused, uint8_t mainWindowFocused, uint8_t runInBackground) {
    TreeNode* first = gSoundTreeRoot ? gSoundTreeRoot->firstChild : nullptr;
    // Without run-in-background, an engine pause pauses every cycle, lost focus pauses once, and
    // regained focus resumes only what was paused. With run-in-background, focus is ignored.
    const bool allPaused = gSoundsPaused.load() != 0;
    if (!runInBackground) {
        if (enginePaused) {
            // Again in every cycle while the engine stays paused.
            gSoundsPaused = 1;
            SetSoundTreePaused(first, 1);
        } else if (!mainWindowFocused && !allPaused) {
            gSoundsPaused = 1;
            SetSoundTreePaused(first, 1);
        } else if (mainWindowFocused && allPaused) {
            // The flag is cleared before the tree is resumed, because SetSoundNodePaused skips
            // every resume while gSoundsPaused is set.
            gSoundsPaused = 0;
            SetSoundTreePaused(first, 0);
        }
    } else if (enginePaused && !allPaused) {
        SetSoundTreePaused(first, 1);
        gSoundsPaused = 1;
    } else if (!enginePaused && allPaused) {
        gSoundsPaused = 0;
        SetSoundTreePaused(first, 0);
    }
}
