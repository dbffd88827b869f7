// The host's keyboard, mouse, cursor and joysticks, as the engine's input
// sampling reads them, for the window system's backend (see
// platform/window_system.h): kSdl reads the real devices; kNull reads a state
// that tests set (keys held, the cursor's place, fake joysticks) and records what
// the engine did to the cursor.
//
// Every call may come from any thread: the work is done on the window thread.
// Without a running window system the reads give nothing (no key down, cursor at
// 0, 0, no joystick) and the changes do nothing.
#pragma once
#include <cstdint>

#include "platform/window_messages.h"

// Virtual-key states 0..255, bit 7 set while the key is down: the keyboard by
// the engine's virtual-key codes (platform/virtual_keys.h), with both the
// shared and the left/right codes of Shift, Ctrl and Alt, and the mouse buttons
// at 1 (left), 2 (right), 4 (middle), 5 and 6 (the two extra buttons).
void ReadHostKeyStates(uint8_t states[256]);

// The cursor in desktop pixels.
bool GetHostCursorPosition(int* x, int* y);
void SetHostCursorPosition(int x, int y);
// A desktop position in the coordinates of the window's client area.
bool ScreenToClientPosition(WindowHandle window, int* x, int* y);
bool ClientToScreenPosition(WindowHandle window, int* x, int* y);

// Shows or hides the cursor over the engine's windows.
void ShowHostCursor(bool shown);

enum class SystemCursorShape : uint8_t {
    kArrow,
    kIBeam,
    kWait,
    kCross,
    kUpArrow,
    kSizeNwse,
    kSizeNesw,
    kSizeWe,
    kSizeNs,
    kSizeAll,
    kNo,
    kHand,
    kAppStarting,
    kHelp,
};
// The cursor of the engine's windows becomes a system shape (a shape the desktop
// does not have shows the arrow).
void SetHostSystemCursor(SystemCursorShape shape);

// A cursor made from a picture: B, G, R, A bytes per pixel (alpha is the
// transparency), rows `pitch` bytes apart. 0 when it cannot be made.
using HostCursor = uintptr_t;
HostCursor CreateHostColorCursor(const uint8_t* pixels, int width, int height, int pitch, int hotX, int hotY);
// Makes the cursor the one of the engine's windows.
void SetHostCursor(HostCursor cursor);
// Frees a cursor; one that is in use is replaced by the arrow first.
void DestroyHostCursor(HostCursor cursor);

// Joysticks: axes 0..65535 with the middle at 32768, up to 32 buttons.
inline constexpr int kMaxHostJoysticks = 16;
struct HostJoystickState {
    uint32_t x = 32768;
    uint32_t y = 32768;
    uint32_t buttons = 0;  // bit i: button i + 1 held
};
// Opens the joysticks the host knows (at most 16); returns how many there are.
int OpenHostJoysticks();
// Reads joystick `index`; false when it is not connected (the state is left alone).
bool ReadHostJoystick(int index, HostJoystickState* state);
void CloseHostJoysticks();

// Moves the window with the cursor while the left button stays down, as a drag
// of its caption does. ContinueHostWindowDrag moves it; the drag ends when the
// button is released or the window is gone.
void BeginHostWindowDrag(WindowHandle window);
void ContinueHostWindowDrag();
bool IsHostWindowDragging();

// ---- The null backend: what tests set and see -------------------------------

// Forgets every key, the cursor, the joysticks and what was recorded.
void ResetNullHostInput();
void SetNullHostKey(int virtualKey, bool down);
void SetNullHostCursorPosition(int x, int y);
void SetNullJoystickCount(int count);
void SetNullJoystick(int index, bool connected, const HostJoystickState& state);
// Makes the next CreateHostColorCursor calls fail (or succeed again).
void FailNullCursorCreation(bool fail);

struct NullCursorView {
    bool shown = true;
    SystemCursorShape shape = SystemCursorShape::kArrow;
    HostCursor custom = 0;       // the picture cursor in use, 0 for a system shape
    int liveCustomCursors = 0;   // made and not yet destroyed
    int x = 0, y = 0;            // where the engine put the cursor last, or where the test did
};
NullCursorView GetNullCursorView();
