// The sound engine over the sound tree: each node's SoundSource, the volume
// tree, pausing and resuming, the per-cycle walks, releasing, the device and
// the always-playing "ROOT" node.
//
// A folder's volume scales everything below it, and its enabled and paused
// bytes hold for its whole subtree; these chains stop at the children of the
// root (the root has no name). Everything here runs under EngineLock, on the
// sound thread unless said otherwise.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "media/sound_source.h"

// The order key of the "ROOT" node, which plays the built-in silent clip.
inline constexpr int64_t kRootSoundOrderKey = kSilentClipOrderKey;

// The node's SoundSource, or none.
inline SoundSource* SoundSourceOf(const TreeNode* node) {
    return node && node->payloadKind == kPayloadSoundSource ? static_cast<SoundSource*>(node->payload) : nullptr;
}

// A new SoundSource as the node's payload; none for no node.
SoundSource* CreateSoundSource(TreeNode* node);
// Lets the start-up's tree roots make the sound root's record and "S0"'s source.
void InstallSoundTreeHooks();

// Opens the system audio device: 1 ready, 0 not (sound stays off, no message).
// The start-up calls it only with the configuration's sound setting on.
int InitDirectSound();
// Closes it; the shutdown calls this after the sound thread has ended.
void ReleaseDirectSound();

// Start-up: takes the sound setting (gConfig.soundOn, already cleared when the
// device could not be opened) into gSoundEnabled, empties the queue, starts the
// sound thread and, with sound on, the "ROOT" sound. 0, or -1 when "ROOT"
// cannot be made. The tree roots must exist (with InstallSoundTreeHooks called
// before they were made).
int StartSoundSystem();
void StartSoundThread();
// Shutdown: waits until the thread has ended (gQuitRequested is already set),
// then opens the error dialog the thread handed over, if any, and shows the
// "DEBUG Message" box of the error that ended it, if one did.
void StopSoundThread();
// The thread body and one cycle's work under EngineLock (the caller holds it).
void SoundThreadMain();
int RunSoundCycle();
// The "DEBUG Message" text of a sound-thread error code, and the box itself.
const char* SoundThreadErrorFormat(int code);
void ShowSoundThreadError(int code);

// Makes "ROOT" under the root and queues its volume 2, its load and its play.
// 0, or -1 when the node or its source cannot be made.
int StartSilentRootSound();

// Volume tree.
int32_t GetEffectiveVolume(const TreeNode* node);
int ApplySoundVolume(TreeNode* node, int32_t volume);
void ApplyVolumeToChildren(TreeNode* first);
int SetBufferVolume(TreeNode* node, int32_t volume);
// Silences a node for a stop: a leaf at 0, a folder re-applies its children.
void SilenceSoundNode(TreeNode* node);
// What the walks do to a sound on the way out: a leaf at volume 2 of its parent.
void SilenceSoundNodeForExit(TreeNode* node);

// Pausing and resuming (the engine pause and the pause command).
int SetSoundTreePaused(TreeNode* first, uint8_t flag);
int SetSoundSubtreePaused(TreeNode* node, uint8_t flag);
int SetSoundNodePaused(TreeNode* node, uint8_t flag);
int PauseSoundNode(TreeNode* node);
int ResumeSoundNode(TreeNode* node);
uint8_t IsSoundNodeEnabled(const TreeNode* node);
uint8_t IsSoundNodePaused(const TreeNode* node);

// The engine-pause step of a cycle, from the engine's paused byte, the main
// window's focus byte and the run-in-background setting.
void ApplySoundPauseRules(uint8_t enginePaused, uint8_t mainWindowFocused, uint8_t runInBackground);

// The per-cycle walks over a sibling list, recursing into folders; the first
// negative result, in a folder or not, ends the walk and is given back.
int UpdateSoundFades(TreeNode* first);
int UpdateSoundPositions(TreeNode* first);
int RefillSoundBuffers(TreeNode* first);

// Releases every sound of a sibling list and below.
void ReleaseSoundTree(TreeNode* first);
// The sound thread's last step: every sound of the tree released.
void ReleaseAllSounds();
