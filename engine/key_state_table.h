// The key state table: keyboard, mouse and joysticks as 1024 numbered keys,
// each with its sampled state, its phase, a frame counter and a press count.
//
// Key numbers: 0 any keyboard key; 1, 2, 4 the left, right and middle mouse
// buttons; 5 and 6 the wheel turned up and down; 7 the mouse moved; 8 to 226
// keyboard keys by virtual-key code; 384 + 36 j to 419 + 36 j joystick j
// (up, down, left, right, then buttons 1 to 32); 1023 no key.
//
// The main thread writes the sampled states on every loop turn; the frame
// thread turns them into phases and counters once per frame. Only the sampled
// state is shared between the two, so only it is atomic.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr uint32_t kKeyCount = 1024;
inline constexpr uint32_t kKeyAny = 0;
inline constexpr uint32_t kKeyMouseLeft = 1;
inline constexpr uint32_t kKeyMouseRight = 2;
inline constexpr uint32_t kKeyMouseMiddle = 4;
inline constexpr uint32_t kKeyWheelUp = 5;
inline constexpr uint32_t kKeyWheelDown = 6;
inline constexpr uint32_t kKeyMouseMoved = 7;
inline constexpr uint32_t kKeyNone = 1023;
inline constexpr uint32_t kFirstJoystickKey = 384;
inline constexpr uint32_t kKeysPerJoystick = 36;
inline constexpr int kMaxJoysticks = 16;

inline constexpr uint8_t kKeyDownBit = 0x80;
inline constexpr uint8_t kPhaseUp = 0;
inline constexpr uint8_t kPhaseDown = 2;

struct KeyState {
    std::atomic<uint8_t> raw{0};  // bit 7 while down, as sampled
    uint8_t phase = kPhaseUp;
    int64_t frameCounter = 0;     // n > 0: down for n frames; n < 0: up for -n frames
    int64_t pressCount = 0;       // presses since the start
};

struct KeyStateTable {
    KeyState keys[kKeyCount];
};
extern KeyStateTable gKeyStateTable;

// The four phase routines, indexed by phase + (down now ? 1 : 0).
using KeyPhaseHandler = void (*)(uint32_t key);
extern KeyPhaseHandler gKeyPhaseHandlers[4];
void FillKeyPhaseHandlerTable();
void CountKeyUpFrame(uint32_t key);
void BeginKeyPress(uint32_t key);
void BeginKeyRelease(uint32_t key);
void CountKeyDownFrame(uint32_t key);

// One frame of a key: its phase routine for "down now" = bit 7 of `raw`.
inline void StepKeyPhase(uint32_t key, uint8_t raw) {
    gKeyPhaseHandlers[gKeyStateTable.keys[key].phase + ((raw & kKeyDownBit) ? 1 : 0)](key);
}

// The 117 keyboard codes that are sampled, in the order they are stepped.
extern const uint8_t kPolledVirtualKeys[117];

// Every key up since no frame, no press counted.
void ResetKeyStateTable();

// Readers for the rest of the engine (0 for a number outside the table).
int64_t KeyFrameCounter(uint32_t key);
int64_t KeyPressCount(uint32_t key);
// The key went down in this frame (its counter is 1): one press seen once.
inline bool IsKeyPressedThisFrame(uint32_t key) { return KeyFrameCounter(key) == 1; }
inline bool IsKeyHeld(uint32_t key) { return KeyFrameCounter(key) > 0; }

// A script's write of a frame counter: a released key takes only a value below
// 0 and a held key only one above 0; anything else becomes 0.
void SetKeyCounter(uint32_t key, int64_t value);
void SetKeyPressCount(uint32_t key, int64_t value);
