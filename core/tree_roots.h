// The roots and current folders of the four named trees, made once at start-up
// and kept until the process ends.
#pragma once
#include <cstdint>

#include "core/named_trees.h"

extern TreeNode* gLayerTreeRoot;
extern TreeNode* gTaskTreeRoot;
extern TreeNode* gSoundTreeRoot;
extern TreeNode* gMenuTreeRoot;

// Current folders: relative paths resolve against them. Commands change them;
// their writers keep them within 255 bytes.
extern char gLayerBasePath[kNodePathSize];  // "W0" at start
extern char gTaskBasePath[kNodePathSize];   // empty at start
extern char gSoundBasePath[kNodePathSize];  // "S0" at start
extern char gMenuBasePath[kNodePathSize];   // "M0" at start

// The payload records belong to the subsystems that use them (layer images,
// task contexts, sound sources, menu items). Each fills its hooks before the
// start-up makes the roots; a missing hook leaves that payload null.
struct TreePayloadHooks {
    // Zeroed records for the roots; the layer root's record has position 0, 0
    // and the game size.
    void* (*createLayerRootRecord)(int32_t width, int32_t height);
    void* (*createTaskRootRecord)();
    void* (*createSoundRootRecord)();
    void* (*createMenuRootRecord)();
    // Makes the layer folder node at `path` under gLayerTreeRoot with a cleared
    // canvas of the given size; returns its record or null.
    void* (*createBlankLayer)(const char* path, int32_t width, int32_t height, int64_t orderKey);
    // Gives `node` a new task context (both run-enable bytes 1, the protected
    // byte as given) as its payload and returns it, or null.
    void* (*createTaskContext)(TreeNode* node, uint8_t protectedTask);
    // Gives `node` a new sound source as its payload and returns it, or null.
    void* (*createSoundSource)(TreeNode* node);
    // Gives `node` a new menu item record with `caption` as its payload and
    // returns it, or null.
    void* (*createMenuItemRecord)(TreeNode* node, const char* caption);
    // Let go of a payload record when the trees are released, once for every
    // node that holds it (shared layer images count their holders); a missing
    // hook leaves that tree's records to their owner.
    void (*releaseLayerRecord)(void* record);
    void (*releaseTaskRecord)(void* record);
    void (*releaseSoundRecord)(void* record);
    void (*releaseMenuRecord)(void* record);
};
extern TreePayloadHooks gTreePayloadHooks;

// Start-up step: the roots of the layer, task, sound and menu trees, their
// current folders and first nodes: the layer folder "W0" (order key 1), the task
// folder with the empty name and the protected task "SYSTEM" (both order key
// 100), the sound folder "S0" (order key 1) and the menu folder "M0" (order key
// 0). An error is reported and the next tree is made all the same. Trees of an
// earlier start in the same process are released first. Returns the "W0"
// folder, which becomes window 0's screen layer, or null.
TreeNode* CreateTreeRoots(int32_t gameWidth, int32_t gameHeight);

// Frees the four trees, every node and (through the release hooks) every
// payload, and clears the roots and current folders. The trees otherwise live
// until the process ends; this is for a process that starts the engine again
// (tests). The threads that use the trees must have ended.
void ReleaseTreeRoots();
