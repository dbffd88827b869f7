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
    // Tells a maximise's or restore's size before its state.
    bool sizeBeforeState;
    // A size asked of a maximised window: kept maximised at that size
    // (openbox), ignored until its own restore gives back the size it kept
    // (icewm), or the maximise ends and the size is taken (the others).
    enum { kKeepsFlag, kIgnores, kEndsMaximise } sizeWhileMaximized;
    // Puts a window it no longer shows where its frame stood, and leaves the
    // frame's extents on it; the others leave the client where it was.
    bool movesWithdrawn;
    // Keeps the frame's borders on the screen around a maximised window;
    // the others put them off its edges and keep only the title bar.
    bool keepsBordersMaximized;
};

const Desktop kDesktops[] = {
    {NullWindowManager::kNone, "none", false, Desktop::kEndsMaximise, false, false},
    {NullWindowManager::kOpenbox, "openbox", false, Desktop::kKeepsFlag, false, false},
    {NullWindowManager::kXfwm4, "xfwm4", true, Desktop::kEndsMaximise, false, false},
    {NullWindowManager::kIcewm, "icewm", true, Desktop::kIgnores, false, false},
    {NullWindowManager::kMetacity, "metacity", false, Desktop::kEndsMaximise, true, false},
    {NullWindowManager::kKeepsBorders, "keeps-borders", false, Desktop::kEndsMaximise, false, true},
};

std::atomic<NullWindowManager> gManager{NullWindowManager::kNone};

const Desktop& Current() {
    for (const Desktop& d : kDesktops)
        if (d.manager == gManager.load()) return d;
    return kDesktops[0];
}

// The frame drawn around a bordered window: its borders and its title bar.
constexpr int kBorder = 8, kTitle = 23;

void SetExtents(const PlatformWindow& window, NullHeld& held) {
    const bool framed = window.style.bordered;
    held.left = held.right = held.bottom = framed ? kBorder : 0;
    held.top = framed ? kBorder + kTitle : 0;
}

HostEvent Moved(const PlatformWindow& window, const NullHeld& held) {
    return {HostEvent::kMoved, window.handle, held.x, held.y};
}
HostEvent Resized(const PlatformWindow& window, const NullHeld& held) {
    return {HostEvent::kResized, window.handle, held.width, held.height};
}

// The client's new place and size, and the state, in the desktop's order.
void TellChange(const PlatformWindow& window, const NullHeld& held, HostEvent::Kind state, const NullNews& tell) {
    if (Current().sizeBeforeState) {
        tell(Moved(window, held));
        tell(Resized(window, held));
        tell({state, window.handle});
    } else {
        tell({state, window.handle});
        tell(Moved(window, held));
        tell(Resized(window, held));
    }
}

void KeepNormal(NullHeld& held) {
    held.normalX = held.x;
    held.normalY = held.y;
    held.normalWidth = held.width;
    held.normalHeight = held.height;
}

void Unmaximize(const PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    held.maximized = false;
    held.x = held.normalX;
    held.y = held.normalY;
    held.width = held.normalWidth;
    held.height = held.normalHeight;
    TellChange(window, held, HostEvent::kRestored, tell);
}

// Back from the taskbar in the state it had: SDL tells of the map (restored)
// as the desktop's list changes, then of the maximised state it reads from
// the list, and then once more of the map as the map itself comes (a restore
// it tells only of a window it believes maximised or minimised: the
// maximised one).
void Deiconify(const PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    held.minimized = false;
    tell({HostEvent::kRestored, window.handle});
    if (!held.maximized) return;
    tell({HostEvent::kMaximized, window.handle});
    tell({HostEvent::kRestored, window.handle});
}

}  // namespace

void SetNullWindowManager(NullWindowManager manager) { gManager = manager; }
NullWindowManager CurrentNullWindowManager() { return gManager.load(); }

const char* NullWindowManagerName(NullWindowManager manager) {
    for (const Desktop& d : kDesktops)
        if (d.manager == manager) return d.name;
    return "?";
}

void NullDesktopMade(PlatformWindow& window, NullHeld& held) {
    held.x = window.x;
    held.y = window.y;
    held.width = window.clientWidth;
    held.height = HostHeightOf(window);
    KeepNormal(held);
}

// A window shown the first time is framed where it was put: its frame's
// corner there, the client within. A window no longer shown keeps the
// frame's extents set on it; one desktop puts it where its frame stood, and
// frames it there again when it is shown.
void NullDesktopShown(PlatformWindow& window, NullHeld& held, bool shown, const NullNews& tell) {
    if (shown == held.mapped) return;
    held.mapped = shown;
    const bool first = shown && !held.everMapped;
    if (first) {
        held.everMapped = true;
        SetExtents(window, held);
    }
    if (!first && !Current().movesWithdrawn) return;
    const int sign = shown ? 1 : -1;
    held.x += sign * held.left;
    held.y += sign * held.top;
    if (held.left || held.top) tell(Moved(window, held));
}

void NullDesktopPlaced(PlatformWindow& window, NullHeld& held) {
    if (held.maximized) return;
    held.x = window.x;
    held.y = window.y;
    KeepNormal(held);
}

void NullDesktopSized(PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    const int width = window.clientWidth, height = HostHeightOf(window);
    if (held.maximized) {
        switch (Current().sizeWhileMaximized) {
            case Desktop::kIgnores: return;
            case Desktop::kKeepsFlag:
                held.width = held.normalWidth = width;
                held.height = held.normalHeight = height;
                tell(Resized(window, held));
                return;
            case Desktop::kEndsMaximise:
                held.maximized = false;
                held.width = held.normalWidth = width;
                held.height = held.normalHeight = height;
                held.x = held.normalX;
                held.y = held.normalY;
                TellChange(window, held, HostEvent::kRestored, tell);
                return;
        }
    }
    held.width = held.normalWidth = width;
    held.height = held.normalHeight = height;
    tell(Resized(window, held));
}

namespace {

void ShowMaximized(const PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    held.maximized = true;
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
    TellChange(window, held, HostEvent::kMaximized, tell);
}

}  // namespace

void NullDesktopMaximize(PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    if (held.maximized || held.minimized) return;
    KeepNormal(held);
    ShowMaximized(window, held, tell);
}

void NullDesktopRestore(PlatformWindow& window, NullHeld& held, bool own, const NullNews& tell) {
    if (held.minimized) {
        // SDL's restore ends a maximise as well.
        if (own) held.maximized = false;
        Deiconify(window, held, tell);
        return;
    }
    if (held.maximized) Unmaximize(window, held, tell);
}

void NullDesktopMinimize(PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    if (held.minimized) return;
    held.minimized = true;
    tell({HostEvent::kMinimized, window.handle});
}

// Out of full screen, a window the desktop still holds maximised is shown
// maximised again.
void NullDesktopLeftFullScreen(PlatformWindow& window, NullHeld& held, const NullNews& tell) {
    if (held.maximized) ShowMaximized(window, held, tell);
}

void NullDesktopDragged(PlatformWindow& window, NullHeld& held, int width, int height, const NullNews& tell) {
    if (held.maximized || held.minimized || !held.mapped) return;
    held.width = held.normalWidth = width;
    held.height = held.normalHeight = height;
    tell(Resized(window, held));
}

void NullDesktopFrameCorner(const NullHeld& held, int* x, int* y) {
    const bool framed = held.mapped || !Current().movesWithdrawn;
    *x = held.x - (framed ? held.left : 0);
    *y = held.y - (framed ? held.top : 0);
}

void NullDesktopAct(PlatformWindow& window, NullHeld& held, NullDesktopAction action, const NullNews& tell) {
    switch (action) {
        case NullDesktopAction::kMaximize: NullDesktopMaximize(window, held, tell); break;
        case NullDesktopAction::kRestore:
            if (held.maximized && !held.minimized) Unmaximize(window, held, tell);
            break;
        case NullDesktopAction::kIconify: NullDesktopMinimize(window, held, tell); break;
        case NullDesktopAction::kActivate:
            if (held.minimized) Deiconify(window, held, tell);
            tell({HostEvent::kFocusGained, window.handle});
            break;
    }
}
