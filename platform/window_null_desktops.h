// Inside the null backend: the window managers it plays (see
// SetNullWindowManager). Each holds a window's state as that desktop does and
// tells its news in that desktop's order. Not for use outside platform/.
#pragma once
#include <functional>

#include "platform/window_internal.h"

// What the desktop holds of one window.
struct NullHeld {
    bool maximized = false, minimized = false, mapped = false, everMapped = false;
    bool justRestored = false;  // restored from the maximised state; no size asked since
    int x = 0, y = 0, width = 0, height = 0;  // the client, its height with the menu strip
    DisplayBounds normal;  // what its restore gives back
    int left = 0, top = 0, right = 0, bottom = 0;  // the frame's extents, as last set on the window
    // Where the window stood before the desktop filled the screen with it
    // (without a window manager, the backend itself does).
    bool fullScreen = false;
    DisplayBounds before;
    // Full screen was entered while minimised; a desktop with that habit
    // takes every place asked since as the client's (see
    // placesClientAfterMinimisedFullScreen).
    bool fullScreenEnteredMinimized = false, placesClient = false;
};

using NullNews = std::function<void(const HostEvent&)>;

NullWindowManager CurrentNullWindowManager();
// A desktop is played (none: the injected news is all there is).
inline bool NullDesktopPlayed() { return CurrentNullWindowManager() != NullWindowManager::kNone; }
// A window manager carries out state requests and draws frames.
bool NullDesktopHasManager();
// The desktop's frame around a shown bordered window.
void NullDesktopExtents(const PlatformWindow& window, NullHeld& held);
// The player's mouse button: whether it holds this window's frame (a drag
// of it). `frame`: the window whose frame it took hold of, 0 for anything
// else on the desktop.
bool NullDesktopDragging(WindowHandle window);
void SetNullDesktopButton(bool held, WindowHandle frame);

// Each of these is what the desktop does when it takes the request; only
// while a desktop is played.
void NullDesktopMade(PlatformWindow& window, NullHeld& held);
void NullDesktopShown(PlatformWindow& window, NullHeld& held, bool shown, const NullNews& tell);
void NullDesktopPlaced(PlatformWindow& window, NullHeld& held, int x, int y, const NullNews& tell);
void NullDesktopSized(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell);
void NullDesktopAskedState(PlatformWindow& window, NullHeld& held, ShowState state, const NullNews& tell);
void NullDesktopFullScreen(PlatformWindow& window, NullHeld& held, bool on, const DisplayBounds& area,
                           const NullNews& tell);
// The screen changed size: a maximised or full-screen window is fitted to it
// again (`monitor`: the first monitor's bounds now).
void NullDesktopScreenChanged(PlatformWindow& window, NullHeld& held, const DisplayBounds& monitor,
                              const NullNews& tell);
// The player's own doing.
void NullDesktopDragged(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell);
void NullDesktopAct(PlatformWindow& window, NullHeld& held, NullDesktopAction action, const NullNews& tell);
// Where the window's frame stands, or stood when the desktop stopped showing it.
void NullDesktopFrameCorner(const NullHeld& held, int* x, int* y);
