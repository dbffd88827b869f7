/*
 * Samples the host's keyboard, mouse and joysticks into the shared key state table and the
 * windows' cursor records, then turns those raw states into key phases once a frame.
 * PollKeyboardAndMouse runs on each turn of the main loop and only stores raw states and cursor
 * positions. UpdateInputFrame runs inside the frame and steps each key's phase through
 * StepKeyPhase, gated by the input switches. It also clears the wheel and move events from the
 * window code and opens the joysticks on first use. ResetInputState puts the switches back to
 * keyboard and mouse on, joysticks off.
 */
#include "engine/input_sampling.h"

#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/key_state_table.h"
#include "engine/mouse_cursor.h"
#include "core/screen_geometry.h"
#include "core/system_info.h"
#include "graphics/message_text.h"
#include "platform/window_system.h"
#include "script/task_scheduler.h"

InputSwitches gInputSwitches;
std::atomic<int32_t> gFocusedWindow{-1};
JoystickInput gJoystickInput;

namespace {

// Used when no window has focus, so every key reads as released.
void ClearAllRawStates() {
    for (KeyState& k : gKeyStateTable.keys) k.raw.store(0, std::memory_order_relaxed);
}

// x scaled from the output size to the game size, as window 0's picture is shown.
int32_t ToGamePixels(int32_t v, int32_t gameSize, int32_t outputSize) {
    // With output 1280 and game 640, v 300 gives 150. An output size of 0 leaves v unchanged.
    return outputSize != 0 ? static_cast<int32_t>(int64_t{v} * gameSize / outputSize) : v;
}

void SampleWindowCursor(WindowRecord* record, int screenX, int screenY) {
    const WindowHandle handle = record->window.load();
    int x = screenX, y = screenY;
    // A cursor the host cannot place in the window counts as outside both the picture and the
    // window, at 0, 0.
    if (!handle || !ScreenToClientPosition(handle, &x, &y)) {
        record->mouseX = 0;
        record->mouseY = 0;
        record->outsidePicture = 1;
        record->outsideWindow = 1;
        return;
    }
    int32_t marginX = 0, marginY = 0;
    // Only window 0 is scaled and centred; in other windows a client pixel is a game pixel.
    if (record->index == 0) {
        const ScreenGeometry& g = gScreenGeometry;
        x = ToGamePixels(x - g.presentOffsetX, g.gameWidth, g.outputWidth);
        y = ToGamePixels(y - g.presentOffsetY, g.gameHeight, g.outputHeight);
        marginX = ToGamePixels(g.presentOffsetX, g.gameWidth, g.outputWidth);
        marginY = ToGamePixels(g.presentOffsetY, g.gameHeight, g.outputHeight);
    }
    const int32_t w = record->gameWidth, h = record->gameHeight;
    const bool outsidePicture = x < 0 || y < 0 || x >= w || y >= h;
    record->outsidePicture = outsidePicture ? 1 : 0;
    // The window is the picture plus the centring borders in game pixels. An offset of 40 at
    // double scale gives a margin of 20, so x -10 is outside the picture but inside the window,
    // and x -25 is outside both.
    record->outsideWindow =
        (outsidePicture && (x < -marginX || y < -marginY || x >= w + marginX || y >= h + marginY)) ? 1 : 0;
    record->mouseX = x;
    record->mouseY = y;
}

void UpdateMouseKeys() {
    const int32_t focused = gFocusedWindow.load();
    if (gInputSwitches.mouseOn.load()) {
        WindowRecord* record = focused >= 0 ? gWindows[focused] : nullptr;
        if (record && record->outsideWindow.load()) {
            // No press can start outside the window; a button held since it was
            // pressed inside stays held.
            for (uint32_t key : {1u, 2u, 4u, 5u, 6u, 7u}) {
                KeyState& k = gKeyStateTable.keys[key];
                if (k.frameCounter <= 0) k.raw.store(0, std::memory_order_relaxed);
            }
        } else if (record) {
            // A wheel turn becomes a press of the wheel-up or wheel-down key.
            const int16_t wheel = gWindowEvents.wheelDelta.load();
            if (wheel > 0) gKeyStateTable.keys[kKeyWheelUp].raw = kKeyDownBit;
            if (wheel < 0) gKeyStateTable.keys[kKeyWheelDown].raw = kKeyDownBit;
            gKeyStateTable.keys[kKeyMouseMoved].raw = gWindowEvents.mouseMoved.load();
        }
        // Key 3 is a keyboard code that is not sampled: it never changes phase.
        for (uint32_t key : {1u, 2u, 4u, 5u, 6u, 7u})
            StepKeyPhase(key, gKeyStateTable.keys[key].raw.load(std::memory_order_relaxed));
    }
    // The move and wheel events are cleared every frame, even with the mouse off, so events from
    // that time are not taken later.
    gWindowEvents.mouseMoved = 0;
    gWindowEvents.wheelDelta = 0;
}

void UpdateKeyboardKeys() {
    uint8_t any = 0;
    // The raw states of all polled keys are OR-ed, so the any-key entry is down when at least one
    // of them has its down bit.
    for (uint8_t code : kPolledVirtualKeys) {
        const uint8_t raw = gKeyStateTable.keys[code].raw.load(std::memory_order_relaxed);
        any |= raw;
        StepKeyPhase(code, raw);
    }
    StepKeyPhase(kKeyAny, any & kKeyDownBit);
}

void DropFocusOfMinimisedWindows() {
    for (WindowRecord* record : gWindows) {
        // Only a focused window has a focus to lose (and the question may have
        // to wait for the window thread).
        if (!record || !record->hasFocus.load()) continue;
        const WindowHandle handle = record->window.load();
        // A minimised window loses its focus here. If no other window has focus, the next poll
        // clears all raw states.
        if (handle && IsPlatformWindowMinimized(handle)) record->hasFocus = 0;
    }
}

void StartRequestedWindowDrag() {
    // The request is taken and cleared in one step. 0 means none; otherwise it holds the window
    // index plus one.
    const uint8_t window = gDragClick.window.exchange(0);
    if (window == 0 || window > kWindowCount || !gWindows[window - 1]) return;
    // The click's position is where the drag starts; the host knows it still.
    BeginHostWindowDrag(gWindows[window - 1]->window.load());
}

}  // namespace

void ResetInputState() {
    // The message text reads the reader's keys from the table; the error dialog
    // needs the cursor to be answered.
    gReadKeyFrameCounter = KeyFrameCounter;
    gShowCursorForDialog = ShowCursorForDialog;
    ResetKeyStateTable();
    gInputSwitches.keyboardOn = 1;
    gInputSwitches.mouseOn = 1;
    gInputSwitches.joysticksOn = 0;
    gFocusedWindow = -1;
    gJoystickInput = JoystickInput{};
    ResetCursorState();
}

void PollKeyboardAndMouse() {
    ContinueHostWindowDrag();
    // The first window in index order that has focus counts as the focused one.
    int32_t focused = -1;
    for (int32_t i = 0; i < kWindowCount; ++i) {
        if (gWindows[i] && gWindows[i]->hasFocus.load()) {
            focused = i;
            break;
        }
    }
    gFocusedWindow = focused;
    if (focused < 0) {
        ClearAllRawStates();
        return;
    }
    uint8_t states[256];
    ReadHostKeyStates(states);
    for (int i = 0; i < 256; ++i) gKeyStateTable.keys[i].raw.store(states[i], std::memory_order_relaxed);

    int screenX = 0, screenY = 0;
    GetHostCursorPosition(&screenX, &screenY);
    // Every window's cursor is sampled, focused or not.
    for (WindowRecord* record : gWindows)
        if (record) SampleWindowCursor(record, screenX, screenY);
}

void UpdateInputFrame() {
    UpdateMouseKeys();
    if (gInputSwitches.keyboardOn.load()) UpdateKeyboardKeys();
    if (gInputSwitches.joysticksOn.load()) PollJoysticks();
    UpdateCursorAutoHide();
    DropFocusOfMinimisedWindows();
    UpdateBackgroundPause();
    StartRequestedWindowDrag();
}

int InitJoysticks() {
    gJoystickInput = JoystickInput{};
    // Marked opened even when no joystick is found, so polling does not retry. DeferJoysticks
    // clears the mark, so the next poll opens them again.
    gJoystickInput.opened = true;
    gJoystickInput.count = OpenHostJoysticks();
    return gJoystickInput.count > 0 ? 1 : 0;
}

void DeferJoysticks() {
    gJoystickInput = JoystickInput{};
    gSystemInfo.joystickPresent = 0;
}

void PollJoysticks() {
    if (!gJoystickInput.opened) gSystemInfo.joystickPresent = InitJoysticks() ? 1 : 0;
    if (!gSystemInfo.joystickPresent) return;
    // A joystick whose read fails is marked not connected, but its keys are still set from its
    // record.
    for (uint8_t& c : gJoystickInput.connected) c = 0;
    for (int32_t j = 0; j < gJoystickInput.count; ++j) {
        HostJoystickState& s = gJoystickInput.records[j];
        if (ReadHostJoystick(j, &s)) gJoystickInput.connected[j] = 1;
        // Each joystick owns kKeysPerJoystick keys. The first four come from y below low, y above
        // high, x below low and x above high, and button b sets key 4 + b.
        const uint32_t first = kFirstJoystickKey + kKeysPerJoystick * static_cast<uint32_t>(j);
        KeyState* keys = &gKeyStateTable.keys[first];
        keys[0].raw = s.y < kJoystickAxisLow ? kKeyDownBit : 0;
        keys[1].raw = s.y > kJoystickAxisHigh ? kKeyDownBit : 0;
        keys[2].raw = s.x < kJoystickAxisLow ? kKeyDownBit : 0;
        keys[3].raw = s.x > kJoystickAxisHigh ? kKeyDownBit : 0;
        for (uint32_t b = 0; b < 32; ++b) keys[4 + b].raw = (s.buttons & (1u << b)) ? kKeyDownBit : 0;
        for (uint32_t key = first; key < first + kKeysPerJoystick; ++key)
            StepKeyPhase(key, gKeyStateTable.keys[key].raw.load(std::memory_order_relaxed));
    }
}

void ReleaseInputDevices() { CloseHostJoysticks(); }
