/*
 * Holds the state of all 1024 keys and the four phase routines that StepKeyPhase picks by the
 * key's phase plus its down bit. The handler table starts out all null, so
 * FillKeyPhaseHandlerTable has to run before the first step. A held key counts 1, 2, 3 over its
 * frames, and a released key counts -1, -2. Scripts write the counters and press counts only
 * through the guarded setters.
 */
#include "engine/key_state_table.h"

KeyStateTable gKeyStateTable;
KeyPhaseHandler gKeyPhaseHandlers[4];

const uint8_t kPolledVirtualKeys[117] = {
    8,   9,   13,  16,  17,  18,  19,  27,  32,  33,  34,  35,  36,  37,  38,  39,  40,  44,  45,  46,
    47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  65,  66,  67,  68,  69,  70,  71,  72,  73,
    74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  96,  97,  98,
    99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 144, 145, 160,
    161, 162, 163, 164, 165, 186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226,
};

// Index 0 (up phase, still up): from 0 after a reset the counter goes to -1, then -2, and so on.
void CountKeyUpFrame(uint32_t key) { --gKeyStateTable.keys[key].frameCounter; }

// Index 1 (up phase, now down): a counter of 1 makes IsKeyPressedThisFrame true for this one frame
// only.
void BeginKeyPress(uint32_t key) {
    KeyState& k = gKeyStateTable.keys[key];
    k.frameCounter = 1;
    k.phase = kPhaseDown;
    ++k.pressCount;
}

// Index 2 (down phase, now up): the count of released frames starts again, whatever the held count
// was.
void BeginKeyRelease(uint32_t key) {
    KeyState& k = gKeyStateTable.keys[key];
    k.frameCounter = -1;
    k.phase = kPhaseUp;
}

void CountKeyDownFrame(uint32_t key) { ++gKeyStateTable.keys[key].frameCounter; }

void FillKeyPhaseHandlerTable() {
    gKeyPhaseHandlers[0] = CountKeyUpFrame;
    gKeyPhaseHandlers[1] = BeginKeyPress;
    gKeyPhaseHandlers[2] = BeginKeyRelease;
    gKeyPhaseHandlers[3] = CountKeyDownFrame;
}

void ResetKeyStateTable() {
    for (KeyState& k : gKeyStateTable.keys) {
        k.raw = 0;
        k.phase = kPhaseUp;
        k.frameCounter = 0;
        k.pressCount = 0;
    }
}

int64_t KeyFrameCounter(uint32_t key) { return key < kKeyCount ? gKeyStateTable.keys[key].frameCounter : 0; }
int64_t KeyPressCount(uint32_t key) { return key < kKeyCount ? gKeyStateTable.keys[key].pressCount : 0; }

// A held key given -5 gets 0, and its next down frame makes the counter 1, so the key reads as
// pressed again that frame.
void SetKeyCounter(uint32_t key, int64_t value) {
    if (key >= kKeyCount) return;
    KeyState& k = gKeyStateTable.keys[key];
    if (k.phase == kPhaseUp)
        k.frameCounter = value < 0 ? value : 0;
    else
        k.frameCounter = value > 0 ? value : 0;
}

void SetKeyPressCount(uint32_t key, int64_t value) {
    if (key < kKeyCount) gKeyStateTable.keys[key].pressCount = value;
}
