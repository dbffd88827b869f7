// Window handles, window procedures and the messages the engine's windows
// receive. The message numbers are the engine's own; they never leave the
// process (scripts see only what the window procedure makes of them).
#pragma once
#include <cstdint>

// A window of the window system; 0 is no window. Handles are not reused while
// the process runs, so a handle kept after its window was destroyed finds nothing.
using WindowHandle = uint32_t;

// A window procedure: the window, the message and its two parameters; the result
// goes back to whoever sent the message.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;             // lParam: client x, y (MakeLParam)
inline constexpr uint32_t WM_SIZE = 0x0005;             // wParam: kSize*, lParam: client w, h
inline constexpr uint32_t WM_ACTIVATE = 0x0006;         // low word of wParam: kWaInactive/kWaActive
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;             // never dispatched: ends the pump
inline constexpr uint32_t WM_SETTEXT = 0x000C;           // lParam: the Shift-JIS title
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;          // wParam: virtual-key code
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;       // a key with Alt held, or F10
inline constexpr uint32_t WM_COMMAND = 0x0111;          // low word of wParam: command id
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;       // wParam: SC_* (compare after & 0xFFF0)
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;        // lParam: client x, y
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;       // signed high word of wParam: delta
inline constexpr uint32_t WM_DROPFILES = 0x0233;        // wParam: dropped-file list (see window_system.h)
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;    // the monitors changed (their sizes, their number)
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;        // movie player notification
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

// System commands: what the user asks of a window's frame.
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_MAXIMIZE = 0xF030;
inline constexpr uintptr_t SC_CLOSE = 0xF060;
inline constexpr uintptr_t SC_RESTORE = 0xF120;
inline constexpr uintptr_t kSysCommandMask = 0xFFF0;

// WM_SIZE kinds.
inline constexpr uintptr_t kSizeRestored = 0;
inline constexpr uintptr_t kSizeMinimized = 1;
inline constexpr uintptr_t kSizeMaximized = 2;

// WM_ACTIVATE states.
inline constexpr uintptr_t kWaInactive = 0;
inline constexpr uintptr_t kWaActive = 1;

// Bit 29 of a key message's lParam: Alt was held.
inline constexpr intptr_t kKeyAltDown = intptr_t{1} << 29;

// Virtual-key codes the window procedure looks at.
inline constexpr int VK_MENU = 0x12;  // Alt
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;

inline constexpr intptr_t MakeLParam(int low, int high) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
inline constexpr uint16_t LowWord(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
inline constexpr uint16_t HighWord(uintptr_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }
