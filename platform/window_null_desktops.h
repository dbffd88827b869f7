// Inside the null backend: the window managers it plays (see
// SetNullWindowManager). Each holds a window's state as that desktop does and
// tells its news in that desktop's order. Not for use outside platform/.
#pragma once
#include <functional>

#include "platform/window_internal.h"

// What the desktop holds of one window.
struct NullHeld {
    bool maximized = false, minimized = false, mapped = false, everMapped = false;
    int x = 0, y = 0, width = 0, height = 0;  // the client, its height with the menu strip
    // What its restore gives back.
    int normalX = 0, normalY = 0, normalWidth = 0, normalHeight = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the frame's extents, as last set on the window
};

using NullNews = std::function<void(const HostEvent&)>;

NullWindowManager CurrentNullWindowManager();
inline bool NullDesktopManaged() { return CurrentNullWindowManager() != NullWindowManager::kNone; }

// Each of these is called by the null backend only under a window manager.
void NullDesktopMade(PlatformWindow& window, NullHeld& held);
void NullDesktopShown(PlatformWindow& window, NullHeld& held, bool shown, const NullNews& tell);
void NullDesktopPlaced(PlatformWindow& window, NullHeld& held);
void NullDesktopSized(PlatformWindow& window, NullHeld& held, const NullNews& tell);
// `own`: the engine asked (SDL's way: its restore also ends a maximise).
void NullDesktopMaximize(PlatformWindow& window, NullHeld& held, const NullNews& tell);
void NullDesktopRestore(PlatformWindow& window, NullHeld& held, bool own, const NullNews& tell);
void NullDesktopMinimize(PlatformWindow& window, NullHeld& held, const NullNews& tell);
void NullDesktopLeftFullScreen(PlatformWindow& window, NullHeld& held, const NullNews& tell);
void NullDesktopDragged(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell);
// Where the window's frame stands, or stood when the desktop stopped showing it.
void NullDesktopFrameCorner(const NullHeld& held, int* x, int* y);
void NullDesktopAct(PlatformWindow& window, NullHeld& held, NullDesktopAction action, const NullNews& tell);
