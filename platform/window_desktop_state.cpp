// The window's state has one truth: what the desktop holds (its state list,
// whether it shows the window, the frame's extents, the place and size it
// gave). Whenever news comes, the record follows the desktop's state as it is
// now, whatever order the desktop told its changes in, and the procedure
// hears the system commands and sizes that go with it. The backends only
// carry requests out and hand the news on; where a backend would drop a
// request because its belief has not yet caught up with the desktop, the
// request waits here for the news that catches it up.
#include "platform/window_desktop_state.h"

namespace {

// The desktop holds the window maximised: a user's system command unless the
// engine asked for it; refused, the window is put back.
void TakeDesktopMaximize(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window) return;
    window->maximized = true;
    window->minimized = false;
    window->pendingOwnChanges &= ~kOwnRestore;
    if (window->pendingOwnChanges & kOwnMaximize) {
        window->pendingOwnChanges &= ~kOwnMaximize;
    } else if (!DispatchHostSysCommand(handle, SC_MAXIMIZE)) {
        RestorePlatformWindow(handle);
    }
}

// The desktop shows the window in its normal state again. A minimise of the
// engine's own that waited for this news is on its way out: the window stays
// minimised to the record (the moves a desktop shows it making as it goes
// are not its place).
void TakeDesktopRestore(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window) return;
    window->minimized = window->minimizeUnheard && (window->pendingOwnChanges & kOwnMinimize);
    window->maximized = false;
    if (window->pendingOwnChanges & kOwnRestore)
        window->pendingOwnChanges &= ~kOwnRestore;
    else
        DispatchHostSysCommand(handle, SC_RESTORE);
}

// Back from the taskbar into the maximised state the desktop kept: the
// procedure hears the restore while the window still reads minimised (so the
// maximised mode goes on), then the maximised window's size.
void TakeReturnToMaximized(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window) return;
    window->maximized = true;
    if (window->pendingOwnChanges & kOwnRestore) {
        window->pendingOwnChanges &= ~kOwnRestore;
        window->minimized = false;
    } else {
        window->leavingMinimized = true;
        window->minimized = false;
        DispatchHostSysCommand(handle, SC_RESTORE);
        window = FindPlatformWindow(handle);
        if (!window) return;
        window->leavingMinimized = false;
    }
    DispatchToWindow(handle, WM_SIZE, kSizeMaximized, MakeLParam(window->clientWidth, window->clientHeight));
    DispatchToWindow(handle, WM_WINDOWPOSCHANGED, 0, 0);
}

// The desktop shows the window elsewhere than the record says, and said
// nothing the backend passed on: its place is taken as a move.
void TakeDesktopPlace(PlatformWindow& window, int x, int y) {
    window.x = x;
    window.y = y;
    DispatchToWindow(window.handle, WM_MOVE, 0, MakeLParam(x, y));
    DispatchToWindow(window.handle, WM_WINDOWPOSCHANGED, 0, 0);
}

// What the backend believes now that it handed this news out, and the
// requests that waited for it.
void HearStateNews(PlatformWindow& window, HostEvent::Kind kind) {
    const WindowBackendOps& ops = CurrentWindowOps();
    switch (kind) {
        case HostEvent::kMinimized:
            window.heardMinimized = true;
            window.heardMaximized = false;
            window.minimizeUnheard = false;
            if (window.restoreWhenMinimized) {
                window.restoreWhenMinimized = false;
                window.restoreUnheard = true;
                ops.restore(window);
            }
            break;
        case HostEvent::kRestored:
            window.heardMinimized = window.heardMaximized = false;
            window.restoreUnheard = false;
            if (window.minimizeWhenRestored) {
                window.minimizeWhenRestored = false;
                window.minimizeUnheard = true;
                ops.minimize(window);
            }
            break;
        case HostEvent::kMaximized:
            window.heardMaximized = true;
            window.heardMinimized = false;
            break;
        default: break;
    }
}

}  // namespace

bool FollowDesktopState(WindowHandle handle, const HostEvent& event) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || window->destroying) return false;
    const WindowBackendOps& ops = CurrentWindowOps();
    HearStateNews(*window, event.kind);
    switch (event.kind) {
        case HostEvent::kResized: {
            // A desktop may report the size of its maximise or of its restore
            // before the state itself (xfwm4 and icewm do): the state it holds
            // now is taken first, so that the size is that of the maximised or
            // the restored window and never taken for a player's resize.
            bool held = false;
            if (!window->fullScreen && !window->minimized && !window->foreignId &&
                ops.readMaximized(*window, &held) && held != window->maximized) {
                if (held)
                    TakeDesktopMaximize(handle);
                else
                    TakeDesktopRestore(handle);
                window = FindPlatformWindow(handle);
                if (!window || window->destroying) return false;
            }
            return true;
        }
        case HostEvent::kMinimized:
            window->minimized = true;
            // A restore of the engine's own that the host never reported is
            // overtaken: the next restore is the user's. Not one that waited
            // for this news and goes out now.
            if (!window->restoreUnheard) window->pendingOwnChanges &= ~kOwnRestore;
            if (window->pendingOwnChanges & kOwnMinimize) {
                window->pendingOwnChanges &= ~kOwnMinimize;
            } else if (!DispatchHostSysCommand(handle, SC_MINIMIZE)) {
                // The procedure refused: the host has minimised already, so undo it.
                RestorePlatformWindow(handle);
                return false;
            }
            DispatchToWindow(handle, WM_SIZE, kSizeMinimized, 0);
            return false;
        case HostEvent::kMaximized:
            // Taken already when its size came first, or when the window came
            // back from the taskbar into it.
            if (window->maximized && !window->minimized && !(window->pendingOwnChanges & kOwnMaximize)) return false;
            TakeDesktopMaximize(handle);
            return false;
        case HostEvent::kRestored: {
            // Taken already when its size came first.
            if (!window->maximized && !window->minimized && !(window->pendingOwnChanges & kOwnRestore)) return false;
            const bool wasMinimized = window->minimized;
            // A window the desktop shows again from its taskbar comes back in
            // the state the desktop kept, maximised or not, whatever the
            // order in which the backend tells of the two. A restore told
            // while the desktop holds the window maximised is no restore: SDL
            // tells one for every map of the window, even after it told the
            // maximised state the window came back in.
            bool held = false;
            if (!window->foreignId && ops.readMaximized(*window, &held) && held) {
                if (wasMinimized) TakeReturnToMaximized(handle);
                return false;
            }
            TakeDesktopRestore(handle);
            window = FindPlatformWindow(handle);
            if (wasMinimized && window)
                DispatchToWindow(handle, WM_SIZE, kSizeRestored, MakeLParam(window->clientWidth, window->clientHeight));
            return false;
        }
        default: return true;
    }
}

// SDL drops a request its own belief says is done already: a minimise of a
// window it believes minimised, a restore of one it believes in the normal
// state. It learns the state only from the desktop's news, so the engine's
// own request right after its opposite would be lost; it waits here until the
// news of the first has come. Nor could it be sent at once: the window
// manager has not yet carried out the first, and the second would change
// nothing before the first followed.
void AskMinimize(PlatformWindow& window) {
    window.restoreWhenMinimized = false;
    if (window.heardMinimized && window.restoreUnheard) {
        window.minimizeWhenRestored = true;
        return;
    }
    window.minimizeWhenRestored = false;
    window.minimizeUnheard = true;
    CurrentWindowOps().minimize(window);
}

void AskMaximize(PlatformWindow& window) {
    // The later request decides.
    window.restoreWhenMinimized = window.minimizeWhenRestored = false;
    window.heardMaximized = true;  // SDL takes its own maximise for done at once
    CurrentWindowOps().maximize(window);
}

void AskRestore(PlatformWindow& window) {
    const WindowBackendOps& ops = CurrentWindowOps();
    window.minimizeWhenRestored = false;
    // A backend that no longer believes the window maximised (SDL, after it
    // took a map for a restore) while the desktop holds it so would drop the
    // restore: its belief is brought to the desktop's first.
    bool held = false;
    if (!window.heardMinimized && !window.heardMaximized && !window.foreignId && ops.readMaximized(window, &held) &&
        held) {
        window.heardMaximized = true;
        ops.maximize(window);
    }
    if (window.minimizeUnheard && !window.heardMinimized) window.restoreWhenMinimized = true;
    // Only the restore of a minimised window is told back; SDL takes its own
    // restore of a maximised one for done at once.
    if (window.heardMinimized) window.restoreUnheard = true;
    window.heardMaximized = false;
    ops.restore(window);
}

namespace {
bool gSizesToConfirm = false;  // some window has a size to confirm
}  // namespace

void AskClientSize(PlatformWindow& window) {
    CurrentWindowOps().applyClientSize(window);
    window.sizeToConfirm = true;
    gSizesToConfirm = true;
}

// A desktop may keep a size of its own where the engine asked for another:
// xfwm4 takes no size from the window while the player drags its frame and
// sets its own when the drag ends, without a word when that is the size it
// already has. SDL, which waited a moment for the answer and then took the
// asked size for given, reports nothing either; the picture would be drawn at
// a size the window does not have. So once the player has let go of the
// frame, the size the desktop gives each window that was asked for one is
// compared with the backend's: where they differ, the backend takes the
// desktop's size, which it reports as the window's new size, and the engine
// answers as to any resize. A desktop that keeps refusing is believed after a
// few rounds.
void ConfirmAskedSizes() {
    constexpr int kRoundsBeforeBelieving = 3;
    if (!gSizesToConfirm) return;
    gSizesToConfirm = false;
    const WindowBackendOps& ops = CurrentWindowOps();
    for (PlatformWindow* window : AllPlatformWindows()) {
        if (!window->backendData || window->destroying || !window->sizeToConfirm) continue;
        if (!window->shown || window->minimized || window->maximized || window->fullScreen) {
            window->sizeToConfirm = false;
            continue;
        }
        bool dragging = false, known = false;
        int width = 0, height = 0;
        // Without a way to ask, the backend's word stands.
        if (!ops.readSettledClientSize(*window, &dragging, &known, &width, &height)) known = false;
        if (dragging) {
            gSizesToConfirm = true;  // asked again at the next pump
            continue;
        }
        window->sizeToConfirm = false;
        if (!known) continue;
        if (ops.believesClientSize(*window, width, height)) {
            window->sizesRefused = 0;
            continue;
        }
        if (++window->sizesRefused > kRoundsBeforeBelieving) continue;
        ops.takeClientSize(*window, width, height);
    }
}

// A desktop that lets a window go may put it where its frame stood and leave
// the frame's extents on it all the same (metacity), or leave it where it
// was: neither the window's place nor the extents then tell where the frame
// stood. The place is taken while the desktop still frames the window.
void NoteWithdrawal(PlatformWindow& window) {
    int left = 0, top = 0;
    CurrentWindowOps().frameInsets(window, &left, &top);
    window.withdrawnFrameKnown = true;
    window.withdrawnFrameX = window.x - left;
    window.withdrawnFrameY = window.y - top;
}

bool WithdrawnFramePlace(const PlatformWindow& window, int* x, int* y) {
    if (window.shown || !window.withdrawnFrameKnown) return false;
    *x = window.withdrawnFrameX;
    *y = window.withdrawnFrameY;
    return true;
}

// Asked as the window is shown and after every move, its own or the
// desktop's; never while the window is in another state, so the place of
// before stays.
void NoteNormalFramePlace(PlatformWindow& window) {
    if (!window.shown || window.maximized || window.minimized || window.fullScreen || window.foreignId) return;
    int x = 0, y = 0;
    if (!CurrentWindowOps().readNormalFramePlace(window, &x, &y)) return;
    window.normalFrameKnown = true;
    window.normalFrameX = x;
    window.normalFrameY = y;
}

// The frame's place is asked for through the client's, with the frame's
// edges as the engine knows them then; a desktop that changes the frame's
// edges afterwards (icewm draws thicker borders around a window the player
// may resize, and keeps the client where it was when the borders change) or
// had not yet told them leaves the frame elsewhere, maybe only some time
// later. So for a while after the engine put a frame somewhere, the
// desktop's place of the frame is compared with the one asked for at each
// pump, and asked for again with the edges known now; a few times at most.
// A place asked for while the desktop holds the window in another state
// (maximised or full screen: a desktop may ignore the move then) is asked
// for again once the desktop shows the window in its normal state, if it
// does so soon.
// A desktop that keeps refusing has the last word: its place is taken.
void ConfirmFramePlaces() {
    // A try counts once the desktop has had time to answer the last one: a
    // busy desktop may show the old place for a while.
    constexpr int kChecks = 360, kTries = 3, kPumpsToAnswer = 30;
    const WindowBackendOps& ops = CurrentWindowOps();
    for (PlatformWindow* entry : AllPlatformWindows()) {
        PlatformWindow& window = *entry;
        if (!window.frameToConfirm) continue;
        // A minimise ends the wait: the desktop may show the window moving
        // away and back, and its place in between is none to take.
        if (!window.shown || window.minimized || window.foreignId || window.destroying ||
            ++window.frameChecks > kChecks) {
            window.frameToConfirm = false;
            continue;
        }
        if (window.maximized || window.fullScreen) continue;
        int x = 0, y = 0;
        if (!ops.readNormalFramePlace(window, &x, &y)) continue;
        int left = 0, top = 0;
        ops.frameInsets(window, &left, &top);
        if (x == window.wantedFrameX && y == window.wantedFrameY) {
            // There at last, maybe without a word the backend passed on (SDL
            // tells no move to the place it was asked for last).
            window.normalFrameKnown = true;
            window.normalFrameX = x;
            window.normalFrameY = y;
            if (window.x != x + left || window.y != y + top) TakeDesktopPlace(window, x + left, y + top);
            continue;
        }
        // The ask before this one may not have been answered yet.
        const bool unchanged = window.frameTries == 0 || (x == window.triedFromX && y == window.triedFromY);
        if (unchanged && ++window.frameUnanswered < kPumpsToAnswer) continue;
        if (++window.frameTries > kTries) {
            window.frameToConfirm = false;
            TakeDesktopPlace(window, x + left, y + top);
            continue;
        }
        window.frameUnanswered = 0;
        window.triedFromX = x;
        window.triedFromY = y;
        window.x = window.wantedFrameX + left;
        window.y = window.wantedFrameY + top;
        ops.applyPosition(window);
    }
}
