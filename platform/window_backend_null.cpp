// The null backend: windows that exist only in memory. It needs no display, so
// tests and headless runs use it; InjectHostEvent plays the user, and the last
// frame presented to each window is kept for inspection. It keeps the habits
// of SDL's that the engine has to live with (see MoveToHeardPlace).
#include <cstring>
#include <map>
#include <mutex>

#include "platform/host_input.h"
#include "platform/menu_tracking.h"
#include "platform/window_internal.h"
#include "platform/window_null_desktops.h"

namespace {

struct NullWindowData {
    PresentedFrame frame;
    ShownMoviePicture movie;
    NullWindowState state;
    // The client's place as SDL last heard of it (see MoveToHeardPlace).
    int heardX = 0, heardY = 0;
    // The desktop told of a new state of the window that it gave it itself
    // (maximised, restored, minimised) and not yet of the place that goes with it.
    bool placeNewsDue = false;
    // The engine's own minimises, maximises and restores whose news is still
    // queued: this desktop makes them in place, with nothing more to tell.
    int ownStateNews = 0;
    bool sizable = false;  // as the style last applied has it (HostSizable)
    // The window manager's side (see SetNullWindowManager).
    NullHeld held;
    // Whether SDL believes the window minimised or maximised: from the news
    // it handed out, and at once from its own maximise and restore. It drops
    // a request that its belief says is done already (a minimise of a window
    // it believes minimised, a restore of one it believes in the normal state).
    bool heardMinimized = false, heardMaximized = false;
};

std::mutex gInjectedLock;
std::vector<HostEvent> gInjected;

std::mutex gDesktopLock;
DesktopDisplayInfo gDesktop{1920, 1080, 32, 60};
int gWorkArea[4] = {0, 0, 1920, 1080};
// The monitors; empty means one monitor that is the desktop, with its own mode only.
std::vector<NullDisplay> gDisplays;
std::map<uint64_t, std::pair<int, int>> gForeignWindows;  // id -> size

// Frame extras of a bordered window: a plausible frame and caption, so sizing
// code sees a difference between window and client size.
constexpr int kNullFrameWidth = 16;
constexpr int kNullFrameHeight = 39;

void Queue(HostEvent event) {
    std::lock_guard lock(gInjectedLock);
    gInjected.push_back(std::move(event));
}

NullWindowData& Data(PlatformWindow& window) { return *static_cast<NullWindowData*>(window.backendData); }

bool Start() {
    // A fresh start has no key down, no joystick and the cursor at the origin,
    // whatever an earlier start left.
    ResetNullHostInput();
    std::lock_guard lock(gInjectedLock);
    gInjected.clear();
    return true;
}

void Stop() {
    std::lock_guard lock(gInjectedLock);
    gInjected.clear();
}

void FrameInsets(PlatformWindow& window, int* left, int* top) {
    if (NullDesktopManaged() && window.backendData) {
        // As SDL: the extents the desktop last set, none in full screen.
        const NullHeld& held = Data(window).held;
        *left = window.fullScreen ? 0 : held.left;
        *top = window.fullScreen ? 0 : held.top;
        return;
    }
    *left = window.style.bordered ? kNullFrameWidth / 2 : 0;
    *top = window.style.bordered ? kNullFrameHeight - kNullFrameWidth / 2 : 0;
}

bool CreateWindow(PlatformWindow& window) {
    auto* data = new NullWindowData;
    window.backendData = data;
    data->sizable = HostSizable(window.style);
    // A window manager frames the window only once it is shown.
    if (NullDesktopManaged()) {
        data->heardX = window.x;
        data->heardY = window.y;
        NullDesktopMade(window, data->held);
        return true;
    }
    // As on a desktop, the frame goes where the window is made; the client lies within.
    int left = 0, top = 0;
    FrameInsets(window, &left, &top);
    window.x += left;
    window.y += top;
    data->heardX = window.x;
    data->heardY = window.y;
    data->sizable = HostSizable(window.style);
    return true;
}

void DestroyWindow(PlatformWindow& window) {
    delete static_cast<NullWindowData*>(window.backendData);
    window.backendData = nullptr;
}

void SetShown(PlatformWindow& window, bool shown) {
    if (NullDesktopManaged()) NullDesktopShown(window, Data(window).held, shown, Queue);
}
void ApplyTitle(PlatformWindow&) {}

// SDL's habit, kept here so that headless runs meet it too: SDL follows a
// change of a fixed-size window's size, of whether the window may be sized at
// all, and of a sizable window's limits with a move to the place it last heard
// of (it writes the window's size hints, then asks for its size and place
// again, as some window managers apply new hints only with a move). That place
// is the one in the desktop's last news of the window, or the engine's last own
// move, which SDL sees done in its short wait for it. Not while the desktop is
// busy with a change of its own: one that has told of the window's new state
// (maximised or restored by its frame button, say) but not yet of the place it
// gave it carries the engine's move out only after that, and SDL, done
// waiting, keeps the place it knew. The desktop reports each move as news.
void MoveToHeardPlace(PlatformWindow& window) {
    const NullWindowData& data = Data(window);
    if (data.state.fullScreen || (window.x == data.heardX && window.y == data.heardY)) return;
    Queue({HostEvent::kMoved, window.handle, data.heardX, data.heardY});
}

void ApplyPosition(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    if (data.placeNewsDue) {
        Queue({HostEvent::kMoved, window.handle, window.x, window.y});
        return;
    }
    data.heardX = window.x;
    data.heardY = window.y;
    if (NullDesktopManaged()) NullDesktopPlaced(window, data.held);
}

void ApplyStyle(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    const bool sizable = HostSizable(window.style);
    if (sizable == data.sizable) return;
    data.sizable = sizable;
    MoveToHeardPlace(window);
}

void ApplyClientSize(PlatformWindow& window) {
    // A real desktop reports the new size back; so does this one.
    if (NullDesktopManaged())
        NullDesktopSized(window, Data(window).held, Queue);
    else
        Queue({HostEvent::kResized, window.handle, window.clientWidth, HostHeightOf(window)});
    if (!Data(window).sizable) MoveToHeardPlace(window);
}

// What SDL hears from the desktop's news of a window as it hands it out.
void HearNews(const HostEvent& event) {
    PlatformWindow* window = FindPlatformWindow(event.window);
    if (!window || !window->backendData) return;
    NullWindowData& data = Data(*window);
    switch (event.kind) {
        case HostEvent::kMoved:
            data.heardX = event.a;
            data.heardY = event.b;
            data.placeNewsDue = false;
            break;
        case HostEvent::kMinimized:
        case HostEvent::kMaximized:
        case HostEvent::kRestored:
            data.heardMinimized = event.kind == HostEvent::kMinimized;
            data.heardMaximized = event.kind == HostEvent::kMaximized;
            if (data.ownStateNews > 0)
                --data.ownStateNews;
            else
                data.placeNewsDue = true;
            break;
        default: break;
    }
}

bool FrameExtra(PlatformWindow& window, int* width, int* height) {
    *width = window.style.bordered ? kNullFrameWidth : 0;
    // A menu bar is part of the frame, as the desktop's own would be.
    *height = (window.style.bordered ? kNullFrameHeight : 0) + MenuStripHeightOf(window);
    return true;
}

// Without a window manager the state is what the injected news said, in the
// order it was injected; a window manager is asked.
bool ReadMinimized(PlatformWindow& window, bool* minimized) {
    if (!NullDesktopManaged()) return false;
    *minimized = Data(window).held.minimized;
    return true;
}
bool ReadMaximized(PlatformWindow& window, bool* maximized) {
    if (!NullDesktopManaged()) return false;
    *maximized = Data(window).held.maximized;
    return true;
}

// Without a window manager nothing moves the window behind the engine's back:
// its frame stands where its position and the frame's insets put it.
bool ReadNormalFramePlace(PlatformWindow& window, int* x, int* y) {
    if (NullDesktopManaged()) {
        const NullHeld& held = Data(window).held;
        if (!held.mapped || held.maximized || held.minimized || window.fullScreen) return false;
        *x = held.x - held.left;
        *y = held.y - held.top;
        return true;
    }
    int left = 0, top = 0;
    FrameInsets(window, &left, &top);
    *x = window.x - left;
    *y = window.y - top;
    return true;
}

// No player drags a frame here: the record's size is the desktop's.
bool ReadSettledClientSize(PlatformWindow&, bool*, bool*, int*, int*) { return false; }
bool BelievesClientSize(PlatformWindow& window, int width, int height) {
    return width == window.clientWidth && height == HostHeightOf(window);
}
void TakeClientSize(PlatformWindow& window, int width, int height) {
    Queue({HostEvent::kResized, window.handle, width, height});
}

void Raise(PlatformWindow& window) {
    if (window.focused) return;
    for (PlatformWindow* other : AllPlatformWindows())
        if (other->focused && other != &window) Queue({HostEvent::kFocusLost, other->handle});
    Queue({HostEvent::kFocusGained, window.handle});
}

// The engine's own requests, dropped where SDL drops them. Without a window
// manager they are carried out in place and their news is all there is; a
// window manager tells of them in its own way.
void TellOwn(const HostEvent& event) {
    PlatformWindow* window = FindPlatformWindow(event.window);
    if (window && window->backendData &&
        (event.kind == HostEvent::kMinimized || event.kind == HostEvent::kMaximized ||
         event.kind == HostEvent::kRestored))
        ++Data(*window).ownStateNews;
    Queue(event);
}
void Minimize(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    if (data.heardMinimized) return;
    if (NullDesktopManaged())
        NullDesktopMinimize(window, data.held, TellOwn);
    else
        TellOwn({HostEvent::kMinimized, window.handle});
}
void Maximize(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    if (data.heardMaximized) return;
    data.heardMaximized = true;
    if (NullDesktopManaged())
        NullDesktopMaximize(window, data.held, TellOwn);
    else
        TellOwn({HostEvent::kMaximized, window.handle});
}
void Restore(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    if (!data.heardMinimized && !data.heardMaximized) return;
    data.heardMaximized = false;
    if (NullDesktopManaged())
        NullDesktopRestore(window, data.held, true, TellOwn);
    else
        TellOwn({HostEvent::kRestored, window.handle});
}

// Keeps a copy of what was shown (a frame or a movie picture), rows packed.
template <class Kept>
void KeepShown(Kept& kept, const FrameView& view, int destX, int destY) {
    kept.width = view.width;
    kept.height = view.height;
    kept.destX = destX;
    kept.destY = destY;
    const size_t rowBytes = static_cast<size_t>(view.width) * 4;
    kept.pixels.resize(rowBytes * static_cast<size_t>(view.height));
    for (int row = 0; row < view.height; ++row)
        std::memcpy(kept.pixels.data() + rowBytes * static_cast<size_t>(row),
                    view.pixels + static_cast<size_t>(view.pitch) * static_cast<size_t>(row), rowBytes);
}

bool Present(PlatformWindow& window, const FrameView& frame, int destX, int destY) {
    PresentedFrame& kept = Data(window).frame;
    KeepShown(kept, frame, destX, destY);
    kept.black = false;
    ++kept.presentCount;
    return true;
}

bool FillBlack(PlatformWindow& window) {
    PresentedFrame& kept = Data(window).frame;
    kept.black = true;
    kept.width = kept.height = 0;
    kept.pixels.clear();
    return true;
}

bool PresentMovie(PlatformWindow& window, const FrameView& picture, int destX, int destY) {
    ShownMoviePicture& kept = Data(window).movie;
    KeepShown(kept, picture, destX, destY);
    kept.shown = true;
    ++kept.showCount;
    return true;
}

void ClearMovie(PlatformWindow& window) {
    ShownMoviePicture& kept = Data(window).movie;
    kept.shown = false;
    kept.width = kept.height = 0;
    kept.pixels.clear();
}

void TakeEvents(std::vector<HostEvent>& out) {
    std::lock_guard lock(gInjectedLock);
    size_t taken = 0;
    while (taken < gInjected.size()) {
        out.push_back(std::move(gInjected[taken++]));
        HearNews(out.back());
        // As the SDL backend: what follows stays queued for the menu.
        if (HostEventOpensMenuBar(out.back())) break;
    }
    gInjected.erase(gInjected.begin(), gInjected.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool IsMouseEvent(const HostEvent& event) {
    return event.kind == HostEvent::kMouseMove || event.kind == HostEvent::kMouseDown ||
           event.kind == HostEvent::kMouseWheel;
}

bool DesktopInfo(DesktopDisplayInfo* info) {
    std::lock_guard lock(gDesktopLock);
    *info = gDesktop;
    return true;
}

bool WorkArea(int* x, int* y, int* width, int* height) {
    std::lock_guard lock(gDesktopLock);
    *x = gWorkArea[0];
    *y = gWorkArea[1];
    *width = gWorkArea[2];
    *height = gWorkArea[3];
    return true;
}

void AllowScreenSaver(bool) {}

std::vector<NullDisplay> Displays() {
    std::lock_guard lock(gDesktopLock);
    if (!gDisplays.empty()) return gDisplays;
    NullDisplay only;
    only.bounds = {0, 0, gDesktop.width, gDesktop.height};
    only.modes = {{gDesktop.width, gDesktop.height, gDesktop.bitsPerPixel, gDesktop.refreshRate}};
    return {only};
}

int DisplayCount() { return static_cast<int>(Displays().size()); }

bool DisplayBoundsOf(int display, DisplayBounds* out) {
    std::vector<NullDisplay> all = Displays();
    if (display < 0 || display >= static_cast<int>(all.size())) return false;
    *out = all[display].bounds;
    return true;
}

void DisplayModesOf(int display, std::vector<DisplayMode>& out) {
    std::vector<NullDisplay> all = Displays();
    if (display >= 0 && display < static_cast<int>(all.size())) out = all[display].modes;
}

FullScreenResult EnterFullScreen(PlatformWindow& window, int display, const DisplayMode* mode) {
    std::vector<NullDisplay> all = Displays();
    if (display < 0 || display >= static_cast<int>(all.size())) return FullScreenResult::kFailed;
    NullWindowState& state = Data(window).state;
    state.fullScreen = true;
    state.fullScreenDisplay = display;
    const DisplayBounds& b = all[display].bounds;
    FullScreenResult result = FullScreenResult::kDesktopMode;
    state.fullScreenMode = {};
    int width = b.width, height = b.height;
    if (mode && !all[display].refusesModes) {
        for (const DisplayMode& m : all[display].modes)
            if (m.width == mode->width && m.height == mode->height && m.bitsPerPixel == mode->bitsPerPixel) {
                state.fullScreenMode = m;
                width = m.width;
                height = m.height;
                result = FullScreenResult::kModeSet;
                break;
            }
    }
    window.x = b.x;
    window.y = b.y;
    // As SDL reads the place back from full screen.
    Data(window).heardX = b.x;
    Data(window).heardY = b.y;
    Queue({HostEvent::kMoved, window.handle, b.x, b.y});
    window.clientWidth = width;
    window.clientHeight = height;
    Queue({HostEvent::kResized, window.handle, width, height});
    return result;
}

void LeaveFullScreen(PlatformWindow& window) {
    NullWindowState& state = Data(window).state;
    state.fullScreen = false;
    state.fullScreenDisplay = -1;
    state.fullScreenMode = {};
    if (NullDesktopManaged()) NullDesktopLeftFullScreen(window, Data(window).held, Queue);
}

void ApplySizeLimits(PlatformWindow& window) {
    NullWindowState& state = Data(window).state;
    state.minWidth = window.minWidth;
    state.minHeight = window.minHeight;
    state.maxWidth = window.maxWidth;
    state.maxHeight = window.maxHeight;
    if (Data(window).sizable) MoveToHeardPlace(window);
}

bool Restack(PlatformWindow& window, WindowStacking stacking, PlatformWindow* reference) {
    NullWindowState& state = Data(window).state;
    state.stacking = static_cast<int>(stacking);
    state.stackedBehind = reference ? reference->handle : 0;
    return true;
}

bool Flash(PlatformWindow& window, int, int) {
    ++Data(window).state.flashes;
    return true;
}

bool ApplyShape(PlatformWindow& window) {
    NullWindowState& state = Data(window).state;
    state.shaped = true;
    state.shape = window.shape;
    return true;
}

bool AdoptForeign(PlatformWindow& window, uint64_t nativeId) {
    std::lock_guard lock(gDesktopLock);
    auto it = gForeignWindows.find(nativeId);
    if (it == gForeignWindows.end()) return false;
    window.clientWidth = it->second.first;
    window.clientHeight = it->second.second;
    window.shown = true;
    auto* data = new NullWindowData;
    data->state.foreignId = nativeId;
    data->heardX = window.x;
    data->heardY = window.y;
    data->sizable = HostSizable(window.style);
    window.backendData = data;
    return true;
}

bool ForeignAlive(PlatformWindow& window) {
    std::lock_guard lock(gDesktopLock);
    return gForeignWindows.count(window.foreignId) != 0;
}

const WindowBackendOps kNullOps = {
    .start = Start,
    .stop = Stop,
    .createWindow = CreateWindow,
    .destroyWindow = DestroyWindow,
    .setShown = SetShown,
    .applyTitle = ApplyTitle,
    .applyClientSize = ApplyClientSize,
    .applyPosition = ApplyPosition,
    .applyStyle = ApplyStyle,
    .frameExtra = FrameExtra,
    .frameInsets = FrameInsets,
    .raise = Raise,
    .minimize = Minimize,
    .maximize = Maximize,
    .restore = Restore,
    .present = Present,
    .fillBlack = FillBlack,
    .presentMovie = PresentMovie,
    .clearMovie = ClearMovie,
    .takeEvents = TakeEvents,
    .desktopInfo = DesktopInfo,
    .workArea = WorkArea,
    .allowScreenSaver = AllowScreenSaver,
    .displayCount = DisplayCount,
    .displayBounds = DisplayBoundsOf,
    .displayModes = DisplayModesOf,
    .enterFullScreen = EnterFullScreen,
    .leaveFullScreen = LeaveFullScreen,
    .applySizeLimits = ApplySizeLimits,
    .restack = Restack,
    .flash = Flash,
    .applyShape = ApplyShape,
    .adoptForeign = AdoptForeign,
    .foreignAlive = ForeignAlive,
    .readMinimized = ReadMinimized,
    .readNormalFramePlace = ReadNormalFramePlace,
    .readMaximized = ReadMaximized,
    .readSettledClientSize = ReadSettledClientSize,
    .believesClientSize = BelievesClientSize,
    .takeClientSize = TakeClientSize,
};

// Reads what the null backend keeps for a window, on the window thread; false
// when the null backend is not running or the window does not exist.
template <class Read>
bool ReadNullWindow(WindowHandle handle, Read read) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull) return false;
    bool found = false;
    RunOnWindowThread([&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window || !window->backendData) return;
        read(Data(*window));
        found = true;
    });
    return found;
}

}  // namespace

const WindowBackendOps& NullWindowBackend() { return kNullOps; }

void InjectHostEvent(const HostEvent& event) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull) return;
    Queue(event);
}

bool GetPresentedFrame(WindowHandle handle, PresentedFrame* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.frame; });
}

bool GetShownMoviePicture(WindowHandle handle, ShownMoviePicture* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.movie; });
}

void SetNullDesktop(const DesktopDisplayInfo& info, int workX, int workY, int workWidth, int workHeight) {
    std::lock_guard lock(gDesktopLock);
    gDesktop = info;
    gWorkArea[0] = workX;
    gWorkArea[1] = workY;
    gWorkArea[2] = workWidth;
    gWorkArea[3] = workHeight;
}

void SetNullDisplays(const std::vector<NullDisplay>& displays) {
    std::lock_guard lock(gDesktopLock);
    gDisplays = displays;
}

bool GetNullWindowState(WindowHandle handle, NullWindowState* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.state; });
}

void PlayNullDesktopAction(WindowHandle handle, NullDesktopAction action) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull || !NullDesktopManaged()) return;
    RunOnWindowThread([&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (window && window->backendData) NullDesktopAct(*window, Data(*window).held, action, Queue);
    });
}

void PlayNullDesktopResize(WindowHandle handle, int clientWidth, int clientHeight) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull || !NullDesktopManaged()) return;
    RunOnWindowThread([&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (window && window->backendData)
            NullDesktopDragged(*window, Data(*window).held, clientWidth, clientHeight, Queue);
    });
}

bool GetNullDesktopWindow(WindowHandle handle, NullDesktopWindow* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) {
        const NullHeld& held = data.held;
        *out = {held.maximized, held.minimized, held.mapped, held.x, held.y, held.width, held.height};
        NullDesktopFrameCorner(held, &out->frameX, &out->frameY);
    });
}

void AddNullForeignWindow(uint64_t nativeId, int width, int height) {
    std::lock_guard lock(gDesktopLock);
    gForeignWindows[nativeId] = {width, height};
}

void RemoveNullForeignWindow(uint64_t nativeId) {
    std::lock_guard lock(gDesktopLock);
    gForeignWindows.erase(nativeId);
}

bool TakeQueuedNullMenuKey(HostEvent* key) {
    std::lock_guard lock(gInjectedLock);
    for (auto it = gInjected.begin(); it != gInjected.end();) {
        if (IsMouseEvent(*it)) return false;
        if (it->kind == HostEvent::kAltReleased) {
            it = gInjected.erase(it);
        } else if (it->kind == HostEvent::kKeyDown) {
            *key = std::move(*it);
            gInjected.erase(it);
            return true;
        } else {
            ++it;
        }
    }
    return false;
}
