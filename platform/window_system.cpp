// The part of the window system that both backends share: the window table,
// the posted-message queue, the pump that turns host events into messages, the
// default window procedure and the hand-over of calls to the window thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host_input_internal.h"
#include "platform/menu_tracking.h"
#include "platform/text_encoding.h"
#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"

namespace {

struct PostedMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A call handed over from another thread. The entry lives on the caller's stack in
// RunOnWindowThread, and `call` points at the caller's function; both stay valid because the
// caller blocks until the window thread sets `done` or `dropped` under gCallLock.
struct WindowThreadCall {
    const std::function<void()>* call;
    bool done = false;
    bool dropped = false;
};

// The files of one drop. TranslateHostEvent builds it on its stack and passes its address as
// WM_DROPFILES's wParam, so GetDroppedFileCount and GetDroppedFileName can read it only while the
// procedure is handling that message.
struct DroppedFileList {
    std::vector<std::string> utf8Paths;
};

// A system command that a host event turned into: whether the procedure let it
// through to DefaultWindowProc.
struct HostSysCommand {
    WindowHandle window = 0;
    uintptr_t command = 0;
    // Set by DefaultWindowProc when a WM_SYSCOMMAND with this window and command reaches it while
    // this tracker is the current one.
    bool reachedDefault = false;
};

// Set last in InitWindowSystem. Cleared in ShutdownWindowSystem under gCallLock, which is also
// where RunOnWindowThread reads it before queueing.
std::atomic<bool> gRunning{false};
std::atomic<WindowBackend> gBackendKind{WindowBackend::kNull};
// Null before InitWindowSystem and after ShutdownWindowSystem; CurrentWindowOps dereferences it
// unchecked.
const WindowBackendOps* gOps = nullptr;
// The thread that called InitWindowSystem. A default id matches no running thread, so before the
// first start OnWindowThread is false everywhere.
std::atomic<std::thread::id> gWindowThread{};
std::atomic<bool> gScreenSaverAllowed{false};
// Cleared when the pump hands out WM_QUIT: the window thread's loop ends there,
// so a call that another thread hands over would never be run.
bool gServingOtherThreads = false;  // guarded by gCallLock

// Window thread only.
std::map<WindowHandle, std::unique_ptr<PlatformWindow>> gWindowTable;
// Handles count up from 1. A window gets gLastHandle + 1, and this advances only when the window's
// creation succeeds, so a failed creation's number goes to the next window.
WindowHandle gLastHandle = 0;
// The innermost host system command being dispatched. DispatchHostSysCommand saves the outer one
// and puts it back, so nested commands stack.
HostSysCommand* gCurrentHostCommand = nullptr;

// Any thread.
std::mutex gQueueLock;
std::deque<PostedMessage> gPosted;
bool gQuitPosted = false;
int gQuitCode = 0;

std::mutex gCallLock;
std::condition_variable gCallDone;
// Pointers to entries on waiting callers' stacks, run in the order they were queued.
std::deque<WindowThreadCall*> gCalls;

bool OnWindowThread() { return std::this_thread::get_id() == gWindowThread; }

void TranslateHostEvent(const HostEvent& hostEvent) {
    if (hostEvent.kind == HostEvent::kDisplayChanged) {
        // The handles are gathered before any dispatch because a procedure may create or destroy
        // windows, which changes the table. DispatchToWindow looks each handle up again and skips
        // one that has gone.
        std::vector<WindowHandle> handles;
        for (PlatformWindow* each : AllPlatformWindows()) handles.push_back(each->handle);
        for (WindowHandle each : handles) DispatchToWindow(each, WM_DISPLAYCHANGE, 0, 0);
        return;
    }
    PlatformWindow* window = FindPlatformWindow(hostEvent.window);
    // News for an unknown window, or for one being destroyed, is dropped.
    if (!window || window->destroying) return;
    WindowHandle handle = window->handle;
    // Positions on the window's menu bar are the bar's; the rest become client positions.
    HostEvent event = hostEvent;
    bool openBarAfter = false;
    // The menu bar may take the event whole. `openBarAfter` asks for the bar to be opened once the
    // event has been handled (see the end of this function).
    if (RouteMenuBarEvent(*window, event, &openBarAfter)) return;
    switch (event.kind) {
        case HostEvent::kCloseRequest:
            // A close from the desktop goes out as SC_CLOSE, so the procedure can refuse it.
            // DefaultWindowProc turns it into WM_CLOSE, which destroys the window.
            DispatchHostSysCommand(handle, SC_CLOSE);
            break;
        case HostEvent::kFocusGained:
        case HostEvent::kFocusLost: {
            bool gained = event.kind == HostEvent::kFocusGained;
            window->focused = gained;
            uintptr_t state = gained ? kWaActive : kWaInactive;
            // The high word carries the minimised flag. For example, gaining focus while minimised
            // sends kWaActive | 0x10000.
            DispatchToWindow(handle, WM_ACTIVATE, state | (uintptr_t{window->held.minimized} << 16), 0);
            break;
        }
        case HostEvent::kExposed:
            DispatchToWindow(handle, WM_PAINT, 0, 0);
            break;
        case HostEvent::kMoved:
            // A desktop may show the minimise moving the window away (openbox
            // does), and need not tell the place it comes back to: the place
            // of a minimised window stays the one it will be shown at again.
            if (window->held.minimized) break;
            window->x = event.a;
            window->y = event.b;
            // The client's new place is stored first, then noted as the normal frame place.
            NoteNormalFramePlace(*window);
            DispatchToWindow(handle, WM_MOVE, 0, MakeLParam(event.a, event.b));
            DispatchToWindow(handle, WM_WINDOWPOSCHANGED, 0, 0);
            break;
        case HostEvent::kResized:
            // TakeSizeNews may swallow the news or dispatch messages of its own, which can destroy
            // the window, so the window is looked up again.
            if (!TakeSizeNews(*window, event)) return;
            window = FindPlatformWindow(handle);
            if (!window || window->destroying) return;
            window->clientWidth = event.a;
            // The host's height is converted into the client height the window keeps.
            window->clientHeight = ClientHeightFromHost(*window, event.b);
            // The wParam follows the held state, with minimised taking precedence over maximised.
            // A window held as both reports kSizeMinimized.
            DispatchToWindow(handle, WM_SIZE,
                     window->held.minimized   ? kSizeMinimized
                     : window->held.maximized ? kSizeMaximized
                                              : kSizeRestored,
                     MakeLParam(window->clientWidth, window->clientHeight));
            DispatchToWindow(handle, WM_WINDOWPOSCHANGED, 0, 0);
            // Looked up again because the WM_SIZE or WM_WINDOWPOSCHANGED handler may have
            // destroyed the window.
            if (FindPlatformWindow(handle)) RefreshPlatformMenuBar(handle);  // the strip follows the width
            break;
        case HostEvent::kMinimized:
        case HostEvent::kMaximized:
        case HostEvent::kRestored: {
            // (A minimised window's news says in `a` whether it stays maximised.)
            const bool minimized = event.kind == HostEvent::kMinimized;
            // For example, kMinimized with a = 1 gives {maximized true, minimized true},
            // kMinimized with a = 0 gives {false, true}, and kRestored gives {false, false}.
            TakeStateNews(*window, {event.kind == HostEvent::kMaximized || (minimized && event.a != 0), minimized});
            break;
        }
        case HostEvent::kKeyDown: {
            bool alt = event.b != 0;
            // Alt held, F10, or the Alt key itself makes it a system key. The lParam holds a
            // repeat count of 1, plus kKeyAltDown when Alt is held.
            bool sys = alt || event.a == VK_F10 || event.a == VK_MENU;
            DispatchToWindow(handle, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<uintptr_t>(event.a),
                     1 | (alt ? kKeyAltDown : 0));
            break;
        }
        case HostEvent::kMouseMove:
            DispatchToWindow(handle, WM_MOUSEMOVE, 0, MakeLParam(event.a, event.b));
            break;
        case HostEvent::kMouseDown: {
            // Button 1 is the left button and 2 the right; any other number is taken as the middle
            // button.
            uint32_t message = event.a == 1 ? WM_LBUTTONDOWN : event.a == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            DispatchToWindow(handle, message, 0, MakeLParam(event.x, event.y));
            break;
        }
        case HostEvent::kMouseWheel:
            // The delta is cut to 16 bits and shifted into the high word. For example, -120
            // becomes 0xFF88 there.
            DispatchToWindow(handle, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(event.a)) << 16,
                     MakeLParam(event.x, event.y));
            break;
        case HostEvent::kDropFiles: {
            // Copied from the event. It lives only until DispatchToWindow returns.
            DroppedFileList list{event.files};
            DispatchToWindow(handle, WM_DROPFILES, reinterpret_cast<uintptr_t>(&list), 0);
            break;
        }
        case HostEvent::kDisplayChanged:  // told every window above
        case HostEvent::kAltReleased:
            break;
    }
    if (openBarAfter && FindPlatformWindow(handle)) OpenPlatformMenuBar(handle, 0, true);
}

// The lock is released while each call runs, so other threads can queue more calls and the call
// itself can take gCallLock. `done` is set under the lock before notify_all. Each waiter checks
// only its own entry, and it cannot return, releasing its stack entry, until it holds the lock
// again.
void RunQueuedCalls() {
    std::unique_lock lock(gCallLock);
    while (!gCalls.empty()) {
        WindowThreadCall* call = gCalls.front();
        gCalls.pop_front();
        // Calls queued while this one runs are picked up by the same loop.
        lock.unlock();
        (*call->call)();
        lock.lock();
        call->done = true;
        gCallDone.notify_all();
    }
}

// Every waiting caller wakes with `dropped` set, and RunOnWindowThread returns false to it.
void DropQueuedCalls() {
    std::lock_guard lock(gCallLock);
    for (WindowThreadCall* call : gCalls) call->dropped = true;
    gCalls.clear();
    gCallDone.notify_all();
}

}  // namespace

// Valid only while the window system runs.
const WindowBackendOps& CurrentWindowOps() { return *gOps; }

// The window's own procedure, or DefaultWindowProc when it has none. The result is 0 for a missing
// window or one being destroyed.
intptr_t DispatchToWindow(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || window->destroying) return 0;
    return (window->proc ? window->proc : DefaultWindowProc)(handle, message, wParam, lParam);
}

// Returns whether the procedure let the command through to DefaultWindowProc. The tracker lives on
// this stack and is unset before returning.
bool DispatchHostSysCommand(WindowHandle handle, uintptr_t command) {
    HostSysCommand tracker{handle, command, false};
    HostSysCommand* outer = gCurrentHostCommand;
    gCurrentHostCommand = &tracker;
    DispatchToWindow(handle, WM_SYSCOMMAND, command, 0);
    gCurrentHostCommand = outer;
    return tracker.reachedDefault;
}

// ---- Start and stop ----------------------------------------------------------

bool InitWindowSystem(WindowBackend backend) {
    // A second start is refused while one runs.
    if (gRunning) return false;
    // Any backend other than kSdl gets the null backend.
    const WindowBackendOps& ops = backend == WindowBackend::kSdl ? SdlWindowBackend() : NullWindowBackend();
    // When the backend fails to start, no other state has been touched.
    if (!ops.start()) return false;
    gOps = &ops;
    gBackendKind = backend;
    gScreenSaverAllowed = false;
    gOps->allowScreenSaver(false);
    {
        std::lock_guard lock(gCallLock);
        // Other threads' calls are accepted again once the system runs. The pump clears this when
        // it hands out a quit.
        gServingOtherThreads = true;
    }
    gWindowThread = std::this_thread::get_id();
    {
        std::lock_guard lock(gQueueLock);
        gPosted.clear();
        gQuitPosted = false;
        gQuitCode = 0;
    }
    // Set last, after the thread, the queue and the ops are in place.
    gRunning = true;
    return true;
}

void ShutdownWindowSystem() {
    // Only the window thread stops the system; a call from any other thread does nothing.
    if (!gRunning || !OnWindowThread()) return;
    {
        // Under the call lock, so no thread can queue a call that nobody would run.
        std::lock_guard lock(gCallLock);
        // Under gCallLock: RunOnWindowThread checks gRunning under the same lock before queueing,
        // so no call can be queued after this, and those already queued are dropped next.
        gRunning = false;
    }
    DropQueuedCalls();
    DropMoviePicture();
    // Each window is marked destroying before the backend frees it, so news about it is ignored.
    // Unlike DestroyPlatformWindow, the procedures get no WM_DESTROY here.
    for (auto& [handle, window] : gWindowTable) {
        window->destroying = true;
        gOps->destroyWindow(*window);
    }
    gWindowTable.clear();
    // Cursors and joysticks belong to the backend that is stopping.
    ReleaseHostInput();
    gOps->stop();
    gOps = nullptr;
    // Posted messages and a pending quit are discarded; gQuitCode keeps its value until the next
    // start.
    std::lock_guard lock(gQueueLock);
    gPosted.clear();
    gQuitPosted = false;
}

bool IsWindowSystemRunning() { return gRunning; }
WindowBackend CurrentWindowBackend() { return gBackendKind; }

// On the window thread the call runs at once. From any other thread it is queued, and the caller
// blocks until the window thread runs queued calls in PumpWindowMessages or RunWindowThreadCalls.
// The result is false when the system is not running, after a quit was handed out, or when the
// call was dropped.
bool RunOnWindowThread(const std::function<void()>& call) {
    if (OnWindowThread()) {
        if (!gRunning) return false;
        call();
        return true;
    }
    // This entry lives on the current stack; the wait below keeps it alive until the window thread
    // has finished with it.
    WindowThreadCall entry{&call};
    std::unique_lock lock(gCallLock);
    if (!gRunning || !gServingOtherThreads) return false;
    gCalls.push_back(&entry);
    gCallDone.wait(lock, [&] { return entry.done || entry.dropped; });
    return entry.done;
}

void RunWindowThreadCalls() {
    if (gRunning && OnWindowThread()) RunQueuedCalls();
}

int CountWaitingWindowThreadCalls() {
    std::lock_guard lock(gCallLock);
    return static_cast<int>(gCalls.size());
}

// Window thread only. Windows marked destroying are still returned; callers check the flag
// themselves.
PlatformWindow* FindPlatformWindow(WindowHandle window) {
    auto it = gWindowTable.find(window);
    return it == gWindowTable.end() ? nullptr : it->second.get();
}

std::vector<PlatformWindow*> AllPlatformWindows() {
    std::vector<PlatformWindow*> all;
    for (auto& [handle, window] : gWindowTable) all.push_back(window.get());
    return all;
}

// ---- Windows -----------------------------------------------------------------

WindowHandle AddPlatformWindow(WindowProc proc, void* userData, const std::function<bool(PlatformWindow&)>& fill) {
    // The handle is set before `fill` runs, so the backend's createWindow sees it. When `fill`
    // fails the window is discarded and 0 is returned, which no real window has.
    auto window = std::make_unique<PlatformWindow>();
    window->handle = gLastHandle + 1;
    window->proc = proc;
    window->userData = userData;
    if (!fill(*window)) return 0;
    gLastHandle = window->handle;
    WindowHandle handle = window->handle;
    gWindowTable.emplace(handle, std::move(window));
    return handle;
}

WindowHandle CreatePlatformWindow(const WindowCreateInfo& info) {
    return OnWindowThreadOr<WindowHandle>(0, [&]() -> WindowHandle {
        return AddPlatformWindow(info.proc, info.userData, [&](PlatformWindow& window) {
            // A null class name or title becomes an empty string. The client size is at least 1 in
            // each direction, so a request of 0 by -5 becomes 1 by 1.
            window.className = info.className ? info.className : "";
            window.title = info.title ? info.title : "";
            window.x = info.x;
            window.y = info.y;
            window.clientWidth = std::max(1, info.clientWidth);
            window.clientHeight = std::max(1, info.clientHeight);
            window.style = info.style;
            return gOps->createWindow(window);
        });
    });
}

void DestroyPlatformWindow(WindowHandle handle) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        if (window.destroying) return;
        // Set first so that a nested call, for example from the WM_DESTROY handler, returns early.
        // DispatchToWindow also ignores the window from here on.
        window.destroying = true;
        // The procedure still hears of its end, as the last message it gets.
        if (window.proc) window.proc(handle, WM_DESTROY, 0, 0);
        gOps->destroyWindow(window);
        // Frees the PlatformWindow, so `window` must not be touched after this.
        gWindowTable.erase(handle);
    });
}

bool PlatformWindowExists(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return !window.destroying; });
}

void* GetPlatformWindowUserData(WindowHandle handle) {
    return OnPlatformWindowOr<void*>(handle, nullptr, [](PlatformWindow& window) { return window.userData; });
}

void SetPlatformWindowUserData(WindowHandle handle, void* data) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) { window.userData = data; });
}

std::string GetPlatformWindowClassName(WindowHandle handle) {
    return OnPlatformWindowOr(handle, std::string(), [](PlatformWindow& window) { return window.className; });
}

void ShowPlatformWindow(WindowHandle handle) {
    OnPlatformWindow(handle, [](PlatformWindow& window) {
        if (window.shown) return;
        window.shown = true;
        // A shown window no longer stands at the frame place it had while withdrawn.
        window.withdrawnFrame.reset();
        // The desktop shows it in a state of its choosing (one that kept the
        // state of before the hide, or none): the engine's is asked again
        // where the desktop shows another.
        if (!window.foreignId) AwaitState(window);
        gOps->setShown(window, true);
        NoteNormalFramePlace(window);
    });
}

void HidePlatformWindow(WindowHandle handle) {
    OnPlatformWindow(handle, [](PlatformWindow& window) {
        if (!window.shown) return;
        // Noted while the window still counts as shown.
        NoteWithdrawal(window);
        window.shown = false;
        gOps->setShown(window, false);
    });
}

bool IsPlatformWindowShown(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return window.shown; });
}

void SetPlatformWindowTitle(WindowHandle handle, const char* sjisTitle) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        window.title = sjisTitle ? sjisTitle : "";
        gOps->applyTitle(window);
    });
}

std::string GetPlatformWindowTitle(WindowHandle handle) {
    return OnPlatformWindowOr(handle, std::string(), [](PlatformWindow& window) { return window.title; });
}

void SetPlatformWindowClientSize(WindowHandle handle, int width, int height) {
    // A width or height below 1 is ignored outright.
    if (width < 1 || height < 1) return;
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        // Within the window's limits, as the desktop (and SDL) hold it.
        if (window.maxWidth > 0) width = std::min(width, window.maxWidth);
        if (window.maxHeight > 0) height = std::min(height, window.maxHeight);
        window.clientWidth = std::max(width, window.minWidth);
        window.clientHeight = std::max(height, window.minHeight);
        AskClientSize(window);
    });
}

bool GetPlatformWindowClientSize(WindowHandle handle, int* width, int* height) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        *width = window.clientWidth;
        *height = window.clientHeight;
        return true;
    });
}

void SetPlatformWindowPosition(WindowHandle handle, int x, int y) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        window.x = x;
        window.y = y;
        // An open frame-place request is cancelled, because the client place now overrides it.
        window.ask.frame = {};  // the client's place is what is asked now
        window.withdrawnFrame.reset();
        gOps->applyPosition(window);
        NoteNormalFramePlace(window);
    });
}

bool GetPlatformWindowPosition(WindowHandle handle, int* x, int* y) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        *x = window.x;
        *y = window.y;
        return true;
    });
}

void SetPlatformWindowFramePosition(WindowHandle handle, int x, int y) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        AskFramePlace(window, x, y);
        NoteNormalFramePlace(window);
    });
}

bool GetPlatformWindowFramePosition(WindowHandle handle, int* x, int* y) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        RecordedFramePlace(window, x, y);
        return true;
    });
}

bool GetPlatformWindowNormalFramePosition(WindowHandle handle, int* x, int* y) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        if (!window.normalFrame) return false;
        *x = window.normalFrame->x;
        *y = window.normalFrame->y;
        return true;
    });
}

bool GetPlatformWindowFrameExtra(WindowHandle handle, int* width, int* height) {
    return OnPlatformWindowOr(handle, false,
                              [&](PlatformWindow& window) { return gOps->frameExtra(window, width, height); });
}

void SetPlatformWindowStyle(WindowHandle handle, const WindowStyle& style) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        if (window.style == style) return;
        // A frame that gains or loses its sizing border stays where it stood,
        // whatever the desktop keeps in place when it redraws the frame (a
        // place asked for and not yet shown stays the one to keep).
        int x = 0, y = 0;
        // The frame place is kept only when a bordered window stays bordered and only its
        // resizable flag changes, while it is shown in the normal state, not full screen, not
        // foreign, with no frame place waiting, and the backend can read its place. The place is
        // read before applyStyle, so it is the old frame's place.
        const bool keepFrame = window.style.bordered && style.bordered && window.style.resizable != style.resizable &&
                               window.shown && window.held == ShowState{} && !window.fullScreen && !window.foreignId &&
                               !window.ask.frame.open && gOps->readFramePlace(window, true, &x, &y);
        window.style = style;
        gOps->applyStyle(window);
        if (keepFrame) AskFramePlace(window, x, y);
    });
}

WindowStyle GetPlatformWindowStyle(WindowHandle handle) {
    return OnPlatformWindowOr(handle, WindowStyle{}, [](PlatformWindow& window) { return window.style; });
}

void RaisePlatformWindow(WindowHandle handle) {
    OnPlatformWindow(handle, [](PlatformWindow& window) { gOps->raise(window); });
}

bool PlatformWindowHasFocus(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return window.focused; });
}

namespace {
// The state after the engine's system command, from the state it wants and
// the one the desktop shows.
template <class Change>
void ChangeState(WindowHandle handle, Change change) {
    // Starts from the wanted state, not the held one, so requests made in a row build on each
    // other before the desktop answers. Foreign windows are left alone.
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        if (window.foreignId) return;
        ShowState state = window.wanted;
        change(state, window.held);
        AskState(window, state);
    });
}
}  // namespace

void MinimizePlatformWindow(WindowHandle handle) {
    // The maximised flag is kept, so a maximised window that is minimised comes back maximised.
    ChangeState(handle, [](ShowState& s, ShowState) { s.minimized = true; });
}

void MaximizePlatformWindow(WindowHandle handle) {
    ChangeState(handle, [](ShowState& s, ShowState) { s = {true, false}; });
}

void RestorePlatformWindow(WindowHandle handle) {
    // A window minimised (or on its way to it) comes back as it was.
    ChangeState(handle, [](ShowState& s, ShowState held) {
        if (s.minimized || held.minimized)
            s.minimized = false;
        else
            s.maximized = false;
    });
}

void SetPlatformWindowState(WindowHandle handle, bool maximized, bool minimized) {
    ChangeState(handle, [&](ShowState& s, ShowState) { s = {maximized, minimized}; });
}

bool PlatformWindowRequestsPending(WindowHandle handle, std::string* which) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        // A place or size waits for the normal state the desktop shows again;
        // so does the state a minimised window is to come back in (a desktop
        // may take that only as it shows the window again, as xfwm4 does).
        const bool normal = window.shown && window.held == ShowState{} && !window.fullScreen;
        const PendingAsks& ask = window.ask;
        // A state request is not counted while the window is both held and wanted minimised.
        const bool state = ask.state.open && !(window.held.minimized && window.wanted.minimized);
        const bool size = normal && ask.size.open, frame = normal && ask.frame.open;
        if (which) {
            which->clear();
            auto say = [&](bool open, const std::string& what, const PendingAsk& a) {
                // Each open request adds text such as "size 640x480 (not answered); " to `which`.
                if (open) *which += what + (a.heard ? " (answered); " : " (not answered); ");
            };
            say(state, std::string("state ") + (window.wanted.maximized ? "maximised" : "normal") +
                           (window.wanted.minimized ? " minimised" : ""), ask.state);
            say(size, "size " + std::to_string(ask.width) + "x" + std::to_string(ask.height), ask.size);
            say(frame, "frame " + std::to_string(ask.frameX) + "," + std::to_string(ask.frameY), ask.frame);
        }
        return state || size || frame;
    });
}

bool IsPlatformWindowMinimized(WindowHandle handle) {
    // Answers from the state the engine asked for, not the state the desktop holds. A minimised
    // window never counts as maximised.
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return window.wanted.minimized; });
}

bool IsPlatformWindowMaximized(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) {
        return window.wanted.maximized && !window.wanted.minimized;
    });
}

// ---- Messages ----------------------------------------------------------------

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Refused for handle 0 or when the system is not running. The window is not checked here; the
    // pump drops messages for windows that are gone.
    if (window == 0 || !gRunning) return false;
    std::lock_guard lock(gQueueLock);
    gPosted.push_back({window, message, wParam, lParam});
    return true;
}

// Only the flag and the code are set here. The pump hands out the quit at the end of a pump in
// which no new messages were posted.
void PostQuitMessage(int exitCode) {
    std::lock_guard lock(gQueueLock);
    gQuitPosted = true;
    gQuitCode = exitCode;
}

intptr_t SendWindowMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Runs the procedure synchronously, through the window thread when called from another thread.
    // The result is 0 when the call cannot run.
    return OnWindowThreadOr<intptr_t>(0, [&] { return DispatchToWindow(handle, message, wParam, lParam); });
}

intptr_t DefaultWindowProc(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyPlatformWindow(handle);
            return 0;
        case WM_SETTEXT:
            SetPlatformWindowTitle(handle, reinterpret_cast<const char*>(lParam));
            return 1;
        case WM_SYSKEYDOWN:
            // Alt+F4 becomes a close command, which still passes through the procedure.
            if (static_cast<int>(wParam) == VK_F4 && (lParam & kKeyAltDown))
                SendWindowMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND: {
            // Only the bits kept by kSysCommandMask select the command.
            uintptr_t command = wParam & kSysCommandMask;
            // The desktop has carried out a command of its own already.
            if (gCurrentHostCommand && gCurrentHostCommand->window == handle &&
                gCurrentHostCommand->command == command) {
                gCurrentHostCommand->reachedDefault = true;
                if (command != SC_CLOSE) return 0;
            }
            switch (command) {
                case SC_CLOSE: SendWindowMessage(handle, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: MinimizePlatformWindow(handle); break;
                case SC_MAXIMIZE: MaximizePlatformWindow(handle); break;
                case SC_RESTORE: RestorePlatformWindow(handle); break;
                default: break;
            }
            return 0;
        }
        default:
            return 0;
    }
}

PumpResult PumpWindowMessages() {
    PumpResult result;
    if (!gRunning || !OnWindowThread()) return result;
    // Calls queued before this pump run before any news is turned into messages.
    RunQueuedCalls();

    // What the host reports first, turned into messages; then the posted
    // messages, in the order they were posted. Messages posted while these are
    // dispatched wait for the next pump.
    std::vector<HostEvent> events;
    gOps->takeEvents(events);
    for (const HostEvent& event : events) TranslateHostEvent(event);
    // After the whole batch of news has been translated.
    ConfirmAsks();
    ShowWaitingMoviePicture(*gOps);
    ReleaseVanishedForeignWindows();

    std::deque<PostedMessage> posted;
    {
        std::lock_guard lock(gQueueLock);
        // Swapped out under the lock, so messages posted during these dispatches go to a fresh
        // queue and wait for the next pump.
        posted.swap(gPosted);
    }
    for (const PostedMessage& m : posted) DispatchToWindow(m.window, m.message, m.wParam, m.lParam);

    {
        std::lock_guard lock(gQueueLock);
        // The quit is held back while messages posted during this pump wait. A later pump
        // dispatches them first, then hands out the quit.
        if (gQuitPosted && gPosted.empty()) {
            gQuitPosted = false;
            result.quit = true;
            result.exitCode = gQuitCode;
        }
    }
    if (result.quit) {
        {
            std::lock_guard lock(gCallLock);
            // The window thread's loop ends here, so other threads' calls are refused from now on
            // and the waiting ones are dropped.
            gServingOtherThreads = false;
        }
        DropQueuedCalls();
    } else {
        RunQueuedCalls();
    }
    return result;
}

uint32_t GetDroppedFileCount(uintptr_t dropList) {
    // `dropList` is WM_DROPFILES's wParam, readable only while that message is being handled; 0
    // gives a count of 0.
    auto* list = reinterpret_cast<const DroppedFileList*>(dropList);
    return list ? static_cast<uint32_t>(list->utf8Paths.size()) : 0;
}

std::string GetDroppedFileName(uintptr_t dropList, uint32_t index) {
    auto* list = reinterpret_cast<const DroppedFileList*>(dropList);
    // A null list or an index past the end gives an empty string; otherwise the path goes through
    // Utf8ToSjis.
    if (!list || index >= list->utf8Paths.size()) return {};
    return Utf8ToSjis(list->utf8Paths[index]);
}

// ---- Frames and the desktop --------------------------------------------------

bool PresentWindowFrame(WindowHandle handle, const FrameView& frame, int destX, int destY) {
    // Each row must hold at least 4 bytes per pixel. For example, a width of 640 needs a pitch of
    // at least 2560.
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width * 4) return false;
    return OnPlatformWindowOr(handle, false,
                              [&](PlatformWindow& window) { return gOps->present(window, frame, destX, destY); });
}

bool FillWindowBlack(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return gOps->fillBlack(window); });
}

bool GetDesktopDisplayInfo(DesktopDisplayInfo* info) {
    return OnWindowThreadOr(false, [&] { return gOps->desktopInfo(info); });
}

bool GetDesktopWorkArea(int* x, int* y, int* width, int* height) {
    return OnWindowThreadOr(false, [&] { return gOps->workArea(x, y, width, height); });
}

void AllowHostScreenSaver(bool allowed) {
    // Ignored while the system is not running. The flag and the backend are changed together on
    // the window thread.
    if (!gRunning) return;
    RunOnWindowThread([&] {
        gScreenSaverAllowed = allowed;
        gOps->allowScreenSaver(allowed);
    });
}

bool IsHostScreenSaverAllowed() { return gScreenSaverAllowed; }

