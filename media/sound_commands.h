// The scripts' sound objects: making them and turning a command's arguments
// into queued sound commands, deleting them, and reading their properties.
//
// The handlers CmdSetSound, CmdDeleteSound and CmdGetSoundInfo (declared with
// the command table) evaluate their arguments and then run the functions here,
// which read the argument slots; tests fill the slots themselves. They run on
// the frame thread and meet the sound thread only through the queue, the tree
// and the SoundSource records under EngineLock. Each returns 0, or -1 after an
// error.
#pragma once
#include <cstdint>

#include "core/named_trees.h"

int8_t SetSoundFromArguments();
int8_t DeleteSoundFromArguments();
int8_t GetSoundInfoFromArguments();

// Stops the sound, waits until the sound thread has handled that (and so every
// command posted for it before), takes the node out of the tree and frees it
// with its SoundSource. False when the stop could not be queued (the queue is
// full): the object then stays as it is.
bool DeleteSoundNode(TreeNode* node);
// Every descendant, depth first, then the node itself.
bool DeleteSoundSubtree(TreeNode* node);
void DeleteSoundChildren(TreeNode* node);

// The level at the play cursor of channel 0 or 1 (a mono sound gives its only
// channel): the sample's magnitude, or -1 without a buffer or when it cannot be read.
int32_t ReadSoundChannelLevel(const struct SoundSource* source, int channel);
