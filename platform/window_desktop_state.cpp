// The window's state has one truth: what the desktop holds (its state list,
// whether it shows the window, the frame's extents, the place and size it
// gave). The record follows the desktop's news; a change the desktop made by
// itself (its frame's buttons, its taskbar) is a system command for the
// procedure, which may refuse it.
//
// The engine's own requests (a state, a client size, a frame's place) go out
// at once and are then watched: a desktop answers in its own time, may answer
// with something else (icewm draws its frame anew after the engine placed
// it, a desktop may give a restored window a few pixels less than asked) or
// may drop a request (xfwm4 takes no size while the player drags its frame).
// A request is judged only once the desktop has told some news of the window
// since it went out, never by the clock: a busy desktop that answers late
// answers all the same. Asked again a few times where the desktop shows
// something else, it then has the last word, which the backend takes without
// asking the desktop anything (a request of its own would come after the
// engine's, still on their way).
#include "platform/window_desktop_state.h"

#include "platform/menu_tracking.h"

namespace {

constexpr int kTries = 3;

bool IsNormal(ShowState state) { return !state.maximized && !state.minimized; }

uint32_t SizeKind(ShowState state) {
    return state.minimized ? kSizeMinimized : state.maximized ? kSizeMaximized : kSizeRestored;
}

// The size the procedure hears with the state the desktop shows.
void TellSize(PlatformWindow& window) {
    DispatchToWindow(window.handle, WM_SIZE, SizeKind(window.held),
                     window.held.minimized ? 0 : MakeLParam(window.clientWidth, window.clientHeight));
}

// The system command of a change the desktop made itself.
uintptr_t CommandOf(ShowState from, ShowState to) {
    if (to.minimized) return SC_MINIMIZE;
    if (from.minimized || !to.maximized) return SC_RESTORE;
    return SC_MAXIMIZE;
}

// The desktop shows the window elsewhere than the record says: its place is
// taken as a move.
void TakeDesktopPlace(PlatformWindow& window, int x, int y) {
    if (window.x == x && window.y == y) return;
    window.x = x;
    window.y = y;
    DispatchToWindow(window.handle, WM_MOVE, 0, MakeLParam(x, y));
    DispatchToWindow(window.handle, WM_WINDOWPOSCHANGED, 0, 0);
}

// Back from the taskbar: the window's place is read again, its moves while
// it was minimised having been passed over (see TranslateHostEvent).
void FindPlaceAgain(PlatformWindow& window, ShowState before) {
    int x = 0, y = 0;
    if (before.minimized && !window.held.minimized && CurrentWindowOps().readClientPlace(window, &x, &y))
        TakeDesktopPlace(window, x, y);
}

// A request goes out: the desktop's answer is news told after it.
void Send(PlatformWindow& window, PendingAsk& ask, bool maybeDragged) {
    const WindowBackendOps& ops = CurrentWindowOps();
    ask.open = true;
    ask.heard = false;
    ask.serial = ops.nextSerial();
    ask.duringDrag = maybeDragged && ops.playerDragging(window);
}

// A new request: asked the first time.
void Open(PlatformWindow& window, PendingAsk& ask, bool maybeDragged) {
    ask.tries = 0;
    Send(window, ask, maybeDragged);
}

// `extraX`, `extraY`: how far past the asked place the request goes, for a
// desktop that reads it as the client's place.
void ApplyAskedFrame(PlatformWindow& window, int extraX = 0, int extraY = 0) {
    int left = 0, top = 0;
    CurrentWindowOps().frameInsets(window, &left, &top);
    window.x = window.ask.frameX + left + extraX;
    window.y = window.ask.frameY + top + extraY;
    CurrentWindowOps().applyPosition(window);
}

// The desktop answered with `shown` instead: asked again (true), unless it
// has answered just that too often in a row.
bool AskAgain(PendingAsk& ask, uint64_t shown) {
    ask.tries = shown == ask.shown ? ask.tries + 1 : 1;
    ask.shown = shown;
    if (ask.tries > kTries) {
        ask = {};
        return false;
    }
    return true;
}

uint64_t Pack(int a, int b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); }

}  // namespace

void TakeStateNews(PlatformWindow& window, ShowState state) {
    const ShowState before = window.held;
    window.held = state;
    if (state == before || window.foreignId) return;
    // The answer to a request of the engine's (judged by ConfirmAsks), or
    // the state a desktop leaves a window in as it lets it go: nobody acted
    // on the window.
    ShowState now;
    if (window.ask.state.open || (!window.shown && CurrentWindowOps().readState(window, &now))) {
        FindPlaceAgain(window, before);
        TellSize(window);
        return;
    }
    // Taken unless the procedure refuses it (what it asks meanwhile comes
    // after the desktop's change).
    const WindowHandle handle = window.handle;
    const ShowState wanted = window.wanted;
    window.wanted = state;
    const bool taken = DispatchHostSysCommand(handle, CommandOf(before, state));
    PlatformWindow* still = FindPlatformWindow(handle);
    if (!still || still->destroying) return;
    if (taken) {
        FindPlaceAgain(*still, before);
        TellSize(*still);
        return;
    }
    // Refused: the desktop has changed the state already, so it is put back.
    still->wanted = wanted;
    AskState(*still, wanted);
}

bool TakeSizeNews(PlatformWindow& window, const HostEvent& event) {
    // A desktop may tell the size of its maximise or restore before the
    // state itself (xfwm4 and icewm do): the state it holds now is taken
    // first, so that the size is that of the state it goes with.
    ShowState now;
    if (!window.foreignId && !window.fullScreen && CurrentWindowOps().readState(window, &now) && !(now == window.held)) {
        const WindowHandle handle = window.handle;
        TakeStateNews(window, now);
        PlatformWindow* still = FindPlatformWindow(handle);
        if (!still || still->destroying) return false;
    }
    if (!window.ask.size.open || !IsNormal(window.held) || window.fullScreen) return true;
    // The player's drag wins over a size the engine asked for.
    if (event.byPlayer) {
        window.ask.size = {};
        return true;
    }
    return event.a == window.ask.width && event.b == window.ask.height;
}

void NoteWindowNews(PlatformWindow& window, uint64_t serial, bool configured) {
    // A desktop answers every size or place asked of it with news of the
    // window's geometry, if only of the one it keeps; other news after the
    // request (a state, the frame's extents) may come before it, while the
    // desktop has not yet got to the request.
    for (PendingAsk* ask : {&window.ask.state, &window.ask.size, &window.ask.frame})
        if (ask->open && serial >= ask->serial && (configured || ask == &window.ask.state)) ask->heard = true;
}

void AskState(PlatformWindow& window, ShowState state) {
    const bool same = state == window.wanted;
    window.wanted = state;
    // Nothing to ask of a desktop that shows it so, unless it is on its way
    // to another state the engine asked for; nor again what is on its way.
    if (window.ask.state.open ? same : state == window.held) return;
    Open(window, window.ask.state, false);
    CurrentWindowOps().askState(window, state);
}

void AwaitState(PlatformWindow& window) { Open(window, window.ask.state, false); }

// Whether a server without a window manager shows the window so already: it
// then tells nothing of the request (the X server reports no change that
// changes nothing). A window manager may still answer with something else (a
// restored window given less than asked), so its answer is waited for.
bool ShownSoAlready(PlatformWindow& window, const PendingAsk& ask, bool size) {
    const WindowBackendOps& ops = CurrentWindowOps();
    int a = 0, b = 0;
    if (ops.managesState() || ask.open || !window.shown || !IsNormal(window.held) || window.fullScreen) return false;
    if (size) return ops.readClientSize(window, &a, &b) && a == window.ask.width && b == window.ask.height;
    return ops.readFramePlace(window, true, &a, &b) && a == window.ask.frameX && b == window.ask.frameY;
}

void AskClientSize(PlatformWindow& window) {
    const int width = window.clientWidth, height = HostHeightOf(window);
    if (window.ask.size.open && width == window.ask.width && height == window.ask.height) return;
    window.ask.width = width;
    window.ask.height = height;
    if (!ShownSoAlready(window, window.ask.size, true)) Open(window, window.ask.size, true);
    CurrentWindowOps().applyClientSize(window);
}

void AskFramePlace(PlatformWindow& window, int x, int y) {
    // A window the desktop no longer frames stands where it is put.
    if (window.withdrawnFrame && !window.shown) window.withdrawnFrame = FramePlace{x, y};
    if (window.ask.frame.open && x == window.ask.frameX && y == window.ask.frameY) return;
    window.ask.frameX = x;
    window.ask.frameY = y;
    if (!ShownSoAlready(window, window.ask.frame, false)) Open(window, window.ask.frame, true);
    ApplyAskedFrame(window);
}

void ConfirmAsks() {
    const WindowBackendOps& ops = CurrentWindowOps();
    for (PlatformWindow* entry : AllPlatformWindows()) {
        PlatformWindow& window = *entry;
        PendingAsks& ask = window.ask;
        if (!ask.Any()) continue;
        // Nothing carries a state out without a window manager, and a hidden
        // window has none to show; a window going away needs no more.
        if (!ops.managesState() || !window.shown) ask.state = {};
        if (window.destroying || window.foreignId || !window.backendData) ask = {};
        const bool dragging = (ask.size.open || ask.frame.open) && ops.playerDragging(window);
        // A request made while the player dragged the frame is answered once
        // the player lets go, whether the desktop says anything or not.
        for (PendingAsk* part : {&ask.size, &ask.frame})
            if (!part->heard && part->duringDrag && !dragging) part->heard = true;
        if (!ask.state.heard && (dragging || (!ask.size.heard && !ask.frame.heard))) continue;

        const WindowHandle handle = window.handle;
        ShowState now = window.held;
        if (ops.readState(window, &now) && !(now == window.held)) {
            TakeStateNews(window, now);
            if (!FindPlatformWindow(handle)) continue;
        }
        if (ask.state.open && ask.state.heard) {
            if (now == window.wanted) {
                ask.state = {};
            } else if (AskAgain(ask.state, Pack(now.maximized, now.minimized))) {
                Send(window, ask.state, false);
                ops.askState(window, window.wanted);
            } else {
                // The desktop keeps to its own state: taken as its change.
                const ShowState before = window.wanted;
                window.wanted = now;
                DispatchHostSysCommand(handle, CommandOf(before, now));
                if (!FindPlatformWindow(handle)) continue;
            }
        }
        // A place or size is judged only in the normal state: a desktop may
        // keep the window's own for the way back meanwhile.
        if (dragging || !IsNormal(now) || window.fullScreen) continue;
        int width = 0, height = 0;
        if (ask.size.open && ask.size.heard && ops.readClientSize(window, &width, &height)) {
            if (width == ask.width && height == ask.height) {
                ask.size = {};
            } else if (AskAgain(ask.size, Pack(width, height))) {
                Send(window, ask.size, true);
                window.clientWidth = ask.width;
                window.clientHeight = ClientHeightFromHost(window, ask.height);
                ops.applyClientSize(window);
            } else {
                // The desktop keeps to its own size: the backend takes it.
                ops.adoptClientSize(window, width, height);
            }
        }
        int x = 0, y = 0;
        if (ask.frame.open && ask.frame.heard && ops.readFramePlace(window, true, &x, &y)) {
            const bool there = x == ask.frameX && y == ask.frameY;
            if (there || !AskAgain(ask.frame, Pack(x, y))) {
                // There at last, maybe without a word the backend passed on
                // (SDL tells no move to the place it was asked for last), or
                // where the desktop keeps it.
                ask.frame = {};
                int left = 0, top = 0;
                ops.frameInsets(window, &left, &top);
                NoteNormalFramePlace(window);
                TakeDesktopPlace(window, x + left, y + top);
            } else {
                Send(window, ask.frame, true);
                // A desktop that put the client, not the frame, where the
                // frame was asked (openbox, once it gave back the frame a
                // full screen left while minimised had taken away) reads
                // every later request so too: asked again past the place by
                // the frame's insets, the frame lands where asked.
                int left = 0, top = 0;
                ops.frameInsets(window, &left, &top);
                const bool clientPut = (left || top) && x == ask.frameX - left && y == ask.frameY - top;
                ApplyAskedFrame(window, clientPut ? left : 0, clientPut ? top : 0);
            }
        }
    }
}

// A desktop that lets a window go may put it where its frame stood and leave
// the frame's extents on it all the same (metacity), or leave it where it
// was: neither the window's place nor the extents then tell where the frame
// stood. The place is taken while the desktop still frames the window.
void NoteWithdrawal(PlatformWindow& window) {
    int x = 0, y = 0;
    if (!CurrentWindowOps().readFramePlace(window, false, &x, &y)) RecordedFramePlace(window, &x, &y);
    window.withdrawnFrame = FramePlace{x, y};
}

void RecordedFramePlace(PlatformWindow& window, int* x, int* y) {
    if (!window.shown && window.withdrawnFrame) {
        *x = window.withdrawnFrame->x;
        *y = window.withdrawnFrame->y;
        return;
    }
    int left = 0, top = 0;
    CurrentWindowOps().frameInsets(window, &left, &top);
    *x = window.x - left;
    *y = window.y - top;
}

// Asked as the window is shown and after every move, its own or the
// desktop's; never while the window is in another state, so the place of
// before stays.
void NoteNormalFramePlace(PlatformWindow& window) {
    if (!window.shown || !IsNormal(window.held) || window.fullScreen || window.foreignId) return;
    int x = 0, y = 0;
    if (!CurrentWindowOps().readFramePlace(window, true, &x, &y)) return;
    window.normalFrame = FramePlace{x, y};
}


