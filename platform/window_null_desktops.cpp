// The window managers the null backend plays: a table of how each desktop
// answers a change of a window's state and in which order it tells of it, as
// SDL passes the news on (each desktop was watched doing it on a real
// display). The state each holds is what the backend reports when asked, as
// an X server reports the desktop's properties.
#include "platform/window_null_desktops.h"

#include <atomic>

#include "platform/menu_tracking.h"

namespace {

struct Desktop {
    NullWindowManager manager;
    const char* name;
    // A window manager runs: it frames windows and carries out state requests.
    bool manages;
    // Tells a maximise's or restore's size before its state.
    bool sizeBeforeState;
    // A size asked of a maximised window: kept maximised at that size
    // (openbox), ignored until its own restore gives back the size it kept
    // (icewm), or the maximise ends and the size is taken (the others).
    enum { kKeepsFlag, kIgnores, kEndsMaximise } sizeWhileMaximized;
    // Puts a window it no longer shows where its frame stood, and leaves the
    // frame's extents on it; the others leave the client where it was.
    bool movesWithdrawn;
    // Keeps the maximised state of a window it no longer shows, and shows it
    // maximised again; the others forget it.
    bool keepsStateWithdrawn;
    // Keeps the frame's borders on the screen around a maximised window;
    // the others put them off its edges and keep only the title bar.
    bool keepsBordersMaximized;
    // Takes no size from the window while the player drags its frame, and
    // keeps its own when the drag ends without a word.
    bool ignoresSizeWhileDragging;
    // The first size asked after its restore of a maximised window is given
    // this much less in width and height.
    int restoredShrinkWidth, restoredShrinkHeight;
    // Carries out a maximise or restore asked of a minimised window at once,
    // its size and place too, while it stays in the taskbar; the others
    // change only its state for the way back.
    bool sizesMinimized = false;
    // Once full screen was entered and left while it held the window
    // minimised, reads every later place the window asks as its client's
    // place instead of its frame's (openbox).
    bool placesClientAfterMinimisedFullScreen = false;
};

using D = Desktop;
const Desktop kDesktops[] = {
    {NullWindowManager::kNone, "none", true, false, D::kEndsMaximise, false, false, false, false, 0, 0},
    {NullWindowManager::kOpenbox, "openbox", true, false, D::kKeepsFlag, false, false, false, false, 0, 0, false, true},
    {NullWindowManager::kXfwm4, "xfwm4", true, true, D::kEndsMaximise, false, true, false, true, 0, 0},
    {NullWindowManager::kIcewm, "icewm", true, true, D::kIgnores, false, false, false, false, 0, 0, true},
    {NullWindowManager::kMetacity, "metacity", true, false, D::kEndsMaximise, true, true, false, false, 0, 0},
    {NullWindowManager::kKeepsBorders, "keeps-borders", true, false, D::kEndsMaximise, false, false, true, false, 0, 0},
    {NullWindowManager::kShrinksRestored, "shrinks-restored", true, false, D::kEndsMaximise, false, false, false,
     false, 4, 3},
    {NullWindowManager::kBareServer, "bare server", false, false, D::kEndsMaximise, false, false, false, false, 0, 0},
};

std::atomic<NullWindowManager> gManager{NullWindowManager::kNone};
// The player's mouse button: held or not, and the window whose frame it
// took hold of (0: the desktop's background or another program's window).
std::atomic<bool> gButtonHeld{false};
std::atomic<WindowHandle> gButtonFrame{0};

const Desktop& Current() {
    for (const Desktop& d : kDesktops)
        if (d.manager == gManager.load()) return d;
    return kDesktops[0];
}

// The frame drawn around a bordered window: its borders and its title bar.
constexpr int kBorder = 8, kTitle = 23;

HostEvent Moved(const PlatformWindow& window, const NullHeld& held) {
    return {HostEvent::kMoved, window.handle, held.x, held.y};
}
HostEvent Resized(const PlatformWindow& window, const NullHeld& held) {
    return {HostEvent::kResized, window.handle, held.width, held.height};
}
HostEvent StateNews(const PlatformWindow& window, const NullHeld& held) {
    return StateNewsOf(window.handle, {held.maximized, held.minimized});
}

// The client's new place and size, and the state, in the desktop's order.
void TellChange(const PlatformWindow& window, const NullHeld& held, const NullNews& tell) {
    if (Current().sizeBeforeState) {
        tell(Moved(window, held));
        tell(Resized(window, held));
        tell(StateNews(window, held));
    } else {
        tell(StateNews(window, held));
        tell(Moved(window, held));
        tell(Resized(window, held));
    }
}

DisplayBounds ClientOf(const NullHeld& held) { return {held.x, held.y, held.width, held.height}; }

// The client put on `area`.
void Put(NullHeld& held, const DisplayBounds& area) {
    held.x = area.x;
    held.y = area.y;
    held.width = area.width;
    held.height = area.height;
}

// The client put on `area`, told as a move and a size.
void Cover(const PlatformWindow& window, NullHeld& held, const DisplayBounds& area, const NullNews& tell) {
    Put(held, area);
    tell(Moved(window, held));
    tell(Resized(window, held));
}

void ShowMaximized(const PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    held.maximized = true;
    held.justRestored = false;
    int x = 0, y = 0, width = 0, height = 0;
    NullWindowBackend().workArea(&x, &y, &width, &height);
    if (Current().keepsBordersMaximized) {
        held.x = x + held.left;
        held.y = y + held.top;
        held.width = width - held.left - held.right;
        held.height = height - held.top - held.bottom;
    } else {
        const int title = held.top - held.left;
        held.x = x;
        held.y = y + title;
        held.width = width;
        held.height = height - title;
    }
    TellChange(window, held, tell);
}

void Unmaximize(const PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    held.maximized = false;
    held.justRestored = true;
    Put(held, held.normal);
    TellChange(window, held, tell);
}

}  // namespace

void SetNullWindowManager(NullWindowManager manager) { gManager = manager; }
NullWindowManager CurrentNullWindowManager() { return gManager.load(); }
bool NullDesktopHasManager() { return Current().manages; }
bool NullDesktopDragging(WindowHandle window) { return gButtonHeld.load() && gButtonFrame.load() == window; }
void SetNullDesktopButton(bool held, WindowHandle frame) {
    gButtonFrame = held ? frame : 0;
    gButtonHeld = held;
}

const char* NullWindowManagerName(NullWindowManager manager) {
    for (const Desktop& d : kDesktops)
        if (d.manager == manager) return d.name;
    return "?";
}

void NullDesktopExtents(const PlatformWindow& window, NullHeld& held) {
    const bool framed = window.style.bordered && Current().manages;
    held.left = held.right = held.bottom = framed ? kBorder : 0;
    held.top = framed ? kBorder + kTitle : 0;
}

void NullDesktopMade(PlatformWindow& window, NullHeld& held) {
    held.x = window.x;
    held.y = window.y;
    held.width = window.clientWidth;
    held.height = HostHeightOf(window);
    held.normal = ClientOf(held);
}

// A window shown the first time is framed where it was put: its frame's
// corner there, the client within. A window no longer shown keeps the
// frame's extents set on it; one desktop puts it where its frame stood, and
// frames it there again when it is shown.
void NullDesktopShown(PlatformWindow& window, NullHeld& held, bool shown, const NullNews& tell) {
    if (shown == held.mapped) return;
    held.mapped = shown;
    // A window it lets go is managed afresh when shown again.
    if (!shown) held.fullScreenEnteredMinimized = held.placesClient = false;
    const bool first = shown && !held.everMapped;
    if (first) {
        held.everMapped = true;
        NullDesktopExtents(window, held);
    }
    if (first || (Current().movesWithdrawn && !held.fullScreen)) {
        const int sign = shown ? 1 : -1;
        held.x += sign * held.left;
        held.y += sign * held.top;
        if (held.left || held.top) tell(Moved(window, held));
    }
    if (!Current().manages) return;
    if (!shown) {
        // A window let go is no longer minimised.
        held.minimized = false;
        tell(StateNews(window, held));
        return;
    }
    // Shown again in the maximised state it had, or (a desktop that forgot
    // it) in the normal state at its normal place and size.
    if (!held.maximized) return;
    if (Current().keepsStateWithdrawn) {
        ShowMaximized(window, held, tell);
        return;
    }
    held.maximized = false;
    Put(held, held.normal);
    TellChange(window, held, tell);
}

// A window the desktop does not show stands where it is put: at the
// client's place less the frame's extents as SDL knows them, where the
// desktop put it at the frame's place as it let it go.
void NullDesktopPlaced(PlatformWindow& window, NullHeld& held, int x, int y, const NullNews& tell) {
    if ((!held.mapped && Current().movesWithdrawn) || (held.mapped && held.placesClient)) {
        x -= held.left;
        y -= held.top;
    } else if (held.mapped && held.maximized && Current().manages) {
        return;
    }
    const bool moved = held.x != x || held.y != y;
    held.x = x;
    held.y = y;
    if (held.mapped || !held.maximized) held.normal = ClientOf(held);
    if (moved) tell(Moved(window, held));
}

void NullDesktopSized(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell) {
    const Desktop& d = Current();
    if (d.manages && held.maximized && held.mapped) {
        switch (d.sizeWhileMaximized) {
            case Desktop::kIgnores: return;
            case Desktop::kKeepsFlag:
                held.width = held.normal.width = width;
                held.height = held.normal.height = height;
                tell(Resized(window, held));
                return;
            case Desktop::kEndsMaximise:
                held.maximized = false;
                held.normal.width = width;
                held.normal.height = height;
                Put(held, held.normal);
                TellChange(window, held, tell);
                return;
        }
    }
    if (d.ignoresSizeWhileDragging && NullDesktopDragging(window.handle)) return;
    const bool shrink = held.justRestored;
    held.justRestored = false;
    held.width = held.normal.width = width - (shrink ? d.restoredShrinkWidth : 0);
    held.height = held.normal.height = height - (shrink ? d.restoredShrinkHeight : 0);
    tell(Resized(window, held));
}

void NullDesktopAskedState(PlatformWindow& window, NullHeld& held, ShowState state, const NullNews& tell) {
    if (!Current().manages) return;
    if (!held.mapped) {
        // Read from the window's own properties when it is shown.
        held.maximized = state.maximized;
        return;
    }
    if (state.minimized) {
        const bool toldMinimized = held.minimized;
        held.minimized = true;
        if (Current().sizesMinimized && state.maximized != held.maximized) {
            if (state.maximized) {
                held.normal = ClientOf(held);
                ShowMaximized(window, held, tell);
            } else {
                Unmaximize(window, held, tell);
            }
            return;
        }
        held.maximized = state.maximized;
        if (!toldMinimized) tell(StateNews(window, held));
        return;
    }
    // Out of the taskbar (where it was there) and into the state asked for.
    const bool wasMinimized = held.minimized;
    held.minimized = false;
    if (state.maximized && !held.maximized) {
        held.normal = ClientOf(held);
        ShowMaximized(window, held, tell);
    } else if (!state.maximized && held.maximized) {
        Unmaximize(window, held, tell);
    } else if (wasMinimized) {
        tell(StateNews(window, held));
    }
}

// A window that covers the screen, then shown in the state the desktop held
// it in again (without a window manager, the backend puts it back itself).
void NullDesktopFullScreen(PlatformWindow& window, NullHeld& held, bool on, const DisplayBounds& area,
                           const NullNews& tell) {
    if (on == held.fullScreen) return;
    held.fullScreen = on;
    if (on) held.fullScreenEnteredMinimized = held.minimized;
    if (!on && held.minimized && held.fullScreenEnteredMinimized && Current().placesClientAfterMinimisedFullScreen)
        held.placesClient = true;
    if (on) {
        held.before = ClientOf(held);
        Cover(window, held, area, tell);
    } else if (held.maximized && Current().manages) {
        ShowMaximized(window, held, tell);
    } else {
        Cover(window, held, held.before, tell);
    }
}

void NullDesktopScreenChanged(PlatformWindow& window, NullHeld& held, const DisplayBounds& monitor,
                              const NullNews& tell) {
    if (!Current().manages || !held.mapped) return;
    if (held.fullScreen)
        Cover(window, held, monitor, tell);
    else if (held.maximized && !held.minimized)
        ShowMaximized(window, held, tell);
}

void NullDesktopDragged(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell) {
    // Only a window manager's frame has a corner to drag.
    if (!Current().manages || held.maximized || held.minimized || !held.mapped || held.fullScreen) return;
    held.width = held.normal.width = width;
    held.height = held.normal.height = height;
    HostEvent news = Resized(window, held);
    news.byPlayer = true;
    tell(news);
}

void NullDesktopFrameCorner(const NullHeld& held, int* x, int* y) {
    // A window that covers the screen has no frame around it.
    const bool framed = !held.fullScreen && (held.mapped || !Current().movesWithdrawn);
    *x = held.x - (framed ? held.left : 0);
    *y = held.y - (framed ? held.top : 0);
}

void NullDesktopAct(PlatformWindow& window, NullHeld& held, NullDesktopAction action, const NullNews& tell) {
    if (!Current().manages || !held.mapped) return;
    switch (action) {
        case NullDesktopAction::kMaximize:
            if (held.maximized || held.minimized || held.fullScreen) break;
            held.normal = ClientOf(held);
            ShowMaximized(window, held, tell);
            break;
        case NullDesktopAction::kRestore:
            if (held.maximized && !held.minimized && !held.fullScreen) Unmaximize(window, held, tell);
            break;
        case NullDesktopAction::kIconify:
            if (held.minimized) break;
            held.minimized = true;
            tell(StateNews(window, held));
            break;
        case NullDesktopAction::kActivate:
            // Back from the taskbar in the state it had.
            if (held.minimized) {
                held.minimized = false;
                tell(StateNews(window, held));
            }
            tell({HostEvent::kFocusGained, window.handle});
            break;
        case NullDesktopAction::kCloseKey:
            tell({HostEvent::kCloseRequest, window.handle});
            break;
    }
}
