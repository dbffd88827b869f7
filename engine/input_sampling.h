// Keyboard, mouse and joystick input: sampled by the main thread on every loop
// turn, turned into key phases by the frame, and switched on and off by
// scripts.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/host_input.h"

// Input switches (keyboard and mouse on at start, joysticks off until a script
// turns them on).
struct InputSwitches {
    std::atomic<uint8_t> keyboardOn{1};
    std::atomic<uint8_t> mouseOn{1};
    std::atomic<uint8_t> joysticksOn{0};
};
extern InputSwitches gInputSwitches;

// The window that had the focus at the last sampling, -1 for none.
extern std::atomic<int32_t> gFocusedWindow;

struct JoystickInput {
    bool opened = false;                        // InitJoysticks has asked the host
    int32_t count = 0;                          // 0 to 16
    HostJoystickState records[kMaxHostJoysticks];  // the last values read
    uint8_t connected[kMaxHostJoysticks] = {};
};
extern JoystickInput gJoystickInput;

// A joystick axis counts as pushed only beyond a quarter of its half range from
// the middle: a stick at rest, which never reads the exact middle, is no press.
inline constexpr uint32_t kJoystickAxisLow = 24575;   // below: up or left
inline constexpr uint32_t kJoystickAxisHigh = 40960;  // above: down or right

// The input state of a fresh start: every key up, switches at their defaults,
// the cursor shown with auto-hide on, no focused window.
void ResetInputState();

// Main thread, every loop turn: the keys of the focused window (none focused:
// every key released) and each window's cursor position in game pixels.
void PollKeyboardAndMouse();
// Once per frame: mouse keys, keyboard keys, joysticks, the cursor's automatic
// hiding, minimised windows losing the focus, the background pause and a
// requested window drag.
void UpdateInputFrame();

// Asks the host for its joysticks: 1 when it reports at least one, else 0.
int InitJoysticks();
// Start-up: no joystick is asked for yet. Joystick input is off until a
// script turns it on, and starting the host's joystick support costs the
// start-up several milliseconds, so the first poll asks for them (InitJoysticks
// then sets the joystick-present byte).
void DeferJoysticks();
void PollJoysticks();
// Shutdown: lets go of the joysticks.
void ReleaseInputDevices();

