// What each sound command does to its sound in each state.
#include "media/sound_queue_handlers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "media/sound_engine.h"
#include "media/sound_stream.h"
#include "platform/clock.h"

namespace {

TreeNode* NodeOf(uint32_t entry) { return gSoundCommandQueue.nodes[entry]; }
int32_t ParameterOf(uint32_t entry) { return gSoundCommandQueue.parameters[entry]; }

// A fade of no time starts where it ends: the walk of the same cycle finishes
// it, instead of holding the old volume until the clock has moved on a
// millisecond (a whole cycle, in which the device plays on at the old volume).
int64_t FadeStartVolume(const SoundSource* s, int64_t fromVolume, int64_t delta) {
    return s->fadeTime == 0 ? fromVolume + delta : fromVolume;
}

void StartFade(SoundSource* s, int32_t fromVolume, int64_t delta) {
    s->fadeStartTime = timeGetTime();
    s->fadeFinished = 0;
    s->fadeStartVolume = static_cast<int32_t>(std::clamp<int64_t>(FadeStartVolume(s, fromVolume, delta), INT32_MIN, INT32_MAX));
    s->fadeRate = FadeRateFor(delta, s->fadeTime);
}

// A new playback counts its loops from the start, and the decoder and the
// position keeper agree on how many plays there are: a count the script gave
// the keeper wins, otherwise the keeper takes the decoder's.
void ResetLoopCounts(SoundSource* s) {
    if (s->loopCount != 0) {
        s->decodeLoopCount = s->loopCount;
    } else {
        s->loopCount = s->decodeLoopCount;
    }
    s->loopsDone = 0;
}

// Starts a loaded sound: the first half filled, played looping from the start
// of the buffer, fading in from silence to the target volume.
int StartLoadedSound(TreeNode* node, SoundSource* s, int playFailure) {
    s->fadeStartTime = timeGetTime();
    s->fadeFinished = 0;
    ResetLoopCounts(s);
    // A buffer made by this load starts at cursor 0 with nothing carried over.
    s->lastPlayCursor = 0;
    s->carryCount = 0;
    s->leadInSilence = 0;
    if (s->startPosition >= s->endPosition) s->startPosition = 0;
    SeekSoundStream(s, s->startPosition);
    s->playPosition = s->decodedPosition;
    s->lastFilledHalf = 1;
    s->fillOffset = 0;
    if (const int filled = FillSoundHalf(s); filled < 0) return filled;
    s->fadeStartVolume = static_cast<int32_t>(FadeStartVolume(s, 0, s->targetVolume));
    s->fadeRate = FadeRateFor(s->targetVolume, s->fadeTime);
    // The buffer gets its starting volume before it plays: the device may mix
    // its first period at any moment after the play, and a start without a
    // fade-in must be heard from its first sample.
    if (s->fadeStartVolume == 0) {
        SilenceSoundNode(node);
    } else {
        ApplySoundVolume(node, s->fadeStartVolume);
        s->volume = s->fadeStartVolume;
    }
    SetBufferPan(s, s->pan);
    if (!s->buffer) return -1;
    if (!PlayAudioBuffer(s->buffer.get())) return playFailure;
    s->state = kSoundFadingIn;
    // Started while every sound is paused: it waits with the others (the walks
    // would not refill it), and the engine's resume starts it.
    if (gSoundsPaused.load()) {
        if (const int paused = PauseSoundNode(node); paused < 0) return paused;
    }
    return 1;
}

void SilenceAndRelease(TreeNode* node, SoundSource* s) {
    SilenceSoundNode(node);
    ReleaseSound(s);
    s->state = kSoundIdle;
}

// A fade-out cut short by a stop or a new file ends as one that ran to its end:
// at full volumes again. Its target of 0 would otherwise be the volume the next
// sound under this name fades in to, and that sound would never be heard.
void EndCutShortFadeOut(SoundSource* s) {
    if (s->state != kSoundFadingOut) return;
    s->volume = 256;
    s->targetVolume = 256;
    s->previousTargetVolume = 256;
    s->fadeStartVolume = 0;
}

}  // namespace

int32_t FadeRateFor(int64_t delta, int32_t fadeMs) {
    const int64_t rate = fadeMs != 0 ? delta * 1024 / fadeMs : delta * 1024;
    return static_cast<int32_t>(std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX));
}

int SoundCmdLoad(uint32_t entry) {
    TreeNode* node = NodeOf(entry);
    SoundSource* s = SoundSourceOf(node);
    if (!s) return 1;
    if (s->state != kSoundIdle) {
        // A busy sound is stopped in this cycle and loaded in the next.
        EndCutShortFadeOut(s);
        SilenceAndRelease(node, s);
        return 0;
    }
    std::strncpy(s->fileName, gSoundCommandQueue.names[entry], sizeof s->fileName - 1);
    s->fileName[sizeof s->fileName - 1] = 0;
    s->decodeLoopCount = 0;
    s->loopsDone = 0;
    s->lastFilledHalf = 1;
    s->pan = 256;
    s->frequencyFactor = 256;
    s->startPosition = 0;
    s->loopBackPosition = 0;
    s->endPosition = 0;
    s->playPosition = 0;
    if (const int loaded = LoadSoundData(s, static_cast<int32_t>(node->orderKey)); loaded < 0) return loaded;
    s->state = kSoundLoaded;
    return 1;
}

int SoundCmdPlay(uint32_t entry) {
    TreeNode* node = NodeOf(entry);
    SoundSource* s = SoundSourceOf(node);
    if (!s) return 1;
    s->fadeTime = ParameterOf(entry);
    switch (s->state) {
        case kSoundIdle: {
            if (s->fileName[0] == 0) return 1;  // stopped: nothing to play
            s->lastFilledHalf = 1;
            s->startPosition = 0;
            s->playPosition = 0;
            if (const int loaded = LoadSoundData(s, static_cast<int32_t>(node->orderKey)); loaded < 0) return loaded;
            return StartLoadedSound(node, s, -110);
        }
        case kSoundLoaded:
            return StartLoadedSound(node, s, -120);
        case kSoundFadingIn:
        case kSoundPlaying:
            // From where the volume stands now, so a repeated play keeps fading.
            StartFade(s, s->volume, static_cast<int64_t>(s->targetVolume) - s->volume);
            s->state = kSoundFadingIn;
            return 1;
        default:  // fading out: reloaded next cycle, fading in to where the fade-out began
            std::swap(s->fadeStartVolume, s->targetVolume);
            SilenceAndRelease(node, s);
            return 0;
    }
}

int SoundCmdSetPaused(uint32_t entry) {
    TreeNode* node = NodeOf(entry);
    SoundSource* s = SoundSourceOf(node);
    if (!s) return 1;
    s->paused = static_cast<uint8_t>(ParameterOf(entry));
    if (const int result = SetSoundSubtreePaused(node, s->paused); result < 0) return result;
    return 1;
}

int SoundCmdFadeOut(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (!s || !IsPlayingState(s->state)) return 1;
    s->fadeTime = ParameterOf(entry);
    // From the volume it has, also during a fade-in.
    StartFade(s, s->volume, -static_cast<int64_t>(s->volume));
    s->targetVolume = 0;
    s->state = kSoundFadingOut;
    return 1;
}

int SoundCmdSetVolume(uint32_t entry) {
    TreeNode* node = NodeOf(entry);
    SoundSource* s = SoundSourceOf(node);
    if (!s) return 1;
    const int32_t volume = ParameterOf(entry);
    // The current volume again (what switching a sound on or off sends) only
    // re-applies it: a running fade goes on.
    const bool fading = s->state == kSoundFadingIn || s->state == kSoundFadingOut;
    if (!(fading && volume == s->volume)) {
        s->volume = volume;
        s->targetVolume = volume;
        s->previousTargetVolume = volume;
    }
    ApplySoundVolume(node, volume);
    return 1;
}

int SoundCmdSetTargetVolume(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (!s) return 1;
    s->previousTargetVolume = s->targetVolume;
    s->targetVolume = ParameterOf(entry);
    return 1;
}

int SoundCmdSetLoopCount(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) s->decodeLoopCount = ParameterOf(entry);
    return 1;
}

int SoundCmdSetEndPosition(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) {
        const int32_t p = ParameterOf(entry);
        s->endPosition = p > s->length ? static_cast<int32_t>(s->length) : p;
    }
    return 1;
}

int SoundCmdSetStartPosition(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) {
        const int32_t p = ParameterOf(entry);
        s->startPosition = p >= s->length ? 0 : p;
    }
    return 1;
}

int SoundCmdSetLoopBackPosition(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) {
        const int32_t p = ParameterOf(entry);
        s->loopBackPosition = p >= s->length ? 0 : p;
    }
    return 1;
}

int SoundCmdSetPan(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) {
        s->pan = ParameterOf(entry);
        SetBufferPan(s, s->pan);
    }
    return 1;
}

int SoundCmdSetFrequency(uint32_t entry) {
    SoundSource* s = SoundSourceOf(NodeOf(entry));
    if (s && s->state != kSoundIdle) {
        s->frequencyFactor = ParameterOf(entry);
        ApplySoundFrequency(s, s->frequencyFactor);
    }
    return 1;
}

int SoundCmdExists(uint32_t) { return 1; }

int SoundCmdStopAndRelease(uint32_t entry) {
    TreeNode* node = NodeOf(entry);
    SoundSource* s = SoundSourceOf(node);
    if (!s || s->state == kSoundIdle) return 1;
    s->fileName[0] = 0;  // a later play does nothing
    EndCutShortFadeOut(s);
    SilenceAndRelease(node, s);
    return 1;
}

const SoundCommandHandler kSoundCommandHandlerTable[kSoundCommandCount] = {
    SoundCmdLoad,           SoundCmdPlay,           SoundCmdSetPaused,     SoundCmdFadeOut,
    SoundCmdSetVolume,      SoundCmdSetTargetVolume, SoundCmdSetLoopCount, SoundCmdSetEndPosition,
    SoundCmdSetStartPosition, SoundCmdSetLoopBackPosition, SoundCmdSetPan, SoundCmdSetFrequency,
    SoundCmdExists,         SoundCmdStopAndRelease,
};
