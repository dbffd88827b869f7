// Sound-tree payloads, the device, the "ROOT" sound, the volume tree, the
// per-cycle walks and releasing.
#include <algorithm>
#include <new>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace {

bool HasNamedParent(const TreeNode* node) { return node->parent && node->parent->name; }

int32_t ScaleVolume(int64_t volume, int64_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>((volume * by) >> 8, INT32_MIN, INT32_MAX));
}

void* CreateSoundRootRecord() {
    auto* source = new (std::nothrow) SoundSource;
    if (!source) return nullptr;
    // The root's record is all zero and never counts for volume.
    source->enabled = 0;
    source->pan = 0;
    source->volume = 0;
    source->targetVolume = 0;
    source->previousTargetVolume = 0;
    return source;
}

void* CreateSoundSourceForNode(TreeNode* node) { return CreateSoundSource(node); }

}  // namespace

SoundSource* CreateSoundSource(TreeNode* node) {
    if (!node) return nullptr;
    auto* source = new (std::nothrow) SoundSource;
    if (!source) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    node->payload = source;
    node->payloadKind = kPayloadSoundSource;
    return source;
}

void InstallSoundTreeHooks() {
    gTreePayloadHooks.createSoundRootRecord = CreateSoundRootRecord;
    gTreePayloadHooks.createSoundSource = CreateSoundSourceForNode;
    // The sound thread has ended when the trees are released.
    gTreePayloadHooks.releaseSoundRecord = [](void* record) {
        auto* source = static_cast<SoundSource*>(record);
        ReleaseSound(source);
        delete source;
    };
}

int InitDirectSound() {
    gDirectSound = OpenAudioDevice(kAudioDeviceSystem);
    return gDirectSound ? 1 : 0;
}

void ReleaseDirectSound() {
    if (!gSoundEnabled.load() || !gDirectSound) return;
    CloseAudioDevice(gDirectSound);
    gDirectSound = nullptr;
}

int StartSilentRootSound() {
    TreeNode* node = nullptr;
    SoundSource* source = nullptr;
    {
        EngineLockGuard lock;
        if (!gSoundTreeRoot) return -1;
        TreeNode* parent = ResolveParentNode("ROOT", gSoundTreeRoot);
        if (!parent) return -1;
        node = CreateTreeNode(parent, "ROOT", kNodeLeaf, kRootSoundOrderKey);
        if (!node) return -1;
        source = CreateSoundSource(node);
        if (!source) return -1;
        source->fileName[0] = ' ';
        source->fileName[1] = 0;
        source->kind = kSoundKindWave;
    }
    // Volume 2 of 256 (about -84 dB); loop counts stay 0, so it plays for as long as the engine runs.
    PostSoundCommand(node, kSoundCmdSetVolume, 2, nullptr);
    PostSoundCommand(node, kSoundCmdLoad, 0, " ");
    PostSoundCommand(node, kSoundCmdPlay, 0, nullptr);
    return 0;
}

int32_t GetEffectiveVolume(const TreeNode* node) {
    const SoundSource* source = SoundSourceOf(node);
    if (!source) return 0;
    int32_t own = source->enabled == 1 ? source->volume : 0;
    if (HasNamedParent(node)) own = ScaleVolume(own, GetEffectiveVolume(node->parent));
    return own;
}

int SetBufferVolume(TreeNode* node, int32_t volume) {
    SoundSource* source = SoundSourceOf(node);
    if (source && source->buffer) SetAudioBufferVolume(source->buffer.get(), VolumeToBufferLevel(volume));
    return 0;
}

int ApplySoundVolume(TreeNode* node, int32_t volume) {
    if (!gDirectSound) return 0;
    if (node->kind == kNodeLeaf) {
        // A muted sound stays silent whatever volume it is given.
        if (const SoundSource* source = SoundSourceOf(node); source && source->enabled != 1) volume = 0;
        if (HasNamedParent(node)) volume = ScaleVolume(volume, GetEffectiveVolume(node->parent));
        SetBufferVolume(node, volume);
    } else {
        ApplyVolumeToChildren(node->firstChild);
    }
    return 1;
}

void ApplyVolumeToChildren(TreeNode* first) {
    for (TreeNode* node = first; node; node = node->nextSibling) {
        SetBufferVolume(node, GetEffectiveVolume(node));
        if (node->kind == kNodeFolder) ApplyVolumeToChildren(node->firstChild);
    }
}

void SilenceSoundNode(TreeNode* node) {
    if (!gDirectSound) return;
    if (node->kind == kNodeLeaf) {
        SetBufferVolume(node, 0);
    } else {
        ApplyVolumeToChildren(node->firstChild);
    }
}

void SilenceSoundNodeForExit(TreeNode* node) {
    if (node->kind == kNodeLeaf) {
        SetBufferVolume(node, HasNamedParent(node) ? ScaleVolume(2, GetEffectiveVolume(node->parent)) : 2);
    } else {
        ApplyVolumeToChildren(node->firstChild);
    }
}

int UpdateSoundFades(TreeNode* first) {
    const uint32_t now = timeGetTime();
    for (TreeNode* node = first; node; node = node->nextSibling) {
        if (SoundSource* source = SoundSourceOf(node)) {
            int32_t volume = 0;
            if (UpdateSoundFade(source, now, &volume)) ApplySoundVolume(node, volume);
        }
        if (node->kind == kNodeFolder) UpdateSoundFades(node->firstChild);
    }
    return 0;
}

namespace {

// The position and refill walks: sounds that have a stream take `step`, or are
// silenced and made idle once the run is quitting.
template <class Step>
int WalkStreamingSounds(TreeNode* first, Step step) {
    for (TreeNode* node = first; node; node = node->nextSibling) {
        SoundSource* source = SoundSourceOf(node);
        if (source && source->state >= kSoundLoaded) {
            if (gQuitRequested.load()) {
                SilenceSoundNodeForExit(node);
                source->state = kSoundIdle;
            } else if (const int result = step(source); result < 0) {
                return result;
            }
        }
        // A sound's failure inside a folder ends the engine like any other:
        // every sound of a script lives in one.
        if (node->kind == kNodeFolder) {
            if (const int result = WalkStreamingSounds(node->firstChild, step); result < 0) return result;
        }
    }
    return 0;
}

}  // namespace

int UpdateSoundPositions(TreeNode* first) { return WalkStreamingSounds(first, UpdateSoundPosition); }

int RefillSoundBuffers(TreeNode* first) { return WalkStreamingSounds(first, RefillSoundBuffer); }

void ReleaseSoundTree(TreeNode* first) {
    for (TreeNode* node = first; node; node = node->nextSibling) {
        if (SoundSource* source = SoundSourceOf(node)) ReleaseSound(source);
        if (node->kind == kNodeFolder) ReleaseSoundTree(node->firstChild);
    }
}

void ReleaseAllSounds() {
    // Under the lock, so that a last command of the frame thread cannot meet a
    // buffer being freed.
    EngineLockGuard lock;
    Sleep(20);
    if (gSoundTreeRoot) ReleaseSoundTree(gSoundTreeRoot->firstChild);
}
