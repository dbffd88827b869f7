// The null backend: windows that exist only in memory. It needs no display, so
// tests and headless runs use it; InjectHostEvent plays the user, and the last
// frame presented to each window is kept for inspection. It keeps the habits
// of SDL's that the engine has to live with (see MoveToHeardPlace). Played
// desktops take every request in order and late (see SetNullDesktopLag), as
// a window manager does.
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "platform/host_input.h"
#include "platform/menu_tracking.h"
#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"
#include "platform/window_null_desktops.h"

namespace {

struct NullWindowData {
    PresentedFrame frame;
    ShownMoviePicture movie;
    NullWindowState state;
    // The client's place as SDL last heard of it (see MoveToHeardPlace).
    int heardX = 0, heardY = 0;
    bool sizable = false;  // as the style last applied has it (HostSizable)
    // The window manager's side (see SetNullWindowManager).
    NullHeld held;
};

std::mutex gInjectedLock;
std::vector<HostEvent> gInjected;

std::mutex gDesktopLock;
DesktopDisplayInfo gDesktop{1920, 1080, 32, 60};
DisplayBounds gWorkArea{0, 0, 1920, 1080};
// The monitors; empty means one monitor that is the desktop, with its own mode only.
std::vector<NullDisplay> gDisplays;

// Frame extras of a bordered window: a plausible frame and caption, so sizing
// code sees a difference between window and client size.
constexpr int kNullFrameWidth = 16;
constexpr int kNullFrameHeight = 39;

// The played desktop's queue: what it takes at which pump, and the numbers
// of the requests (the X server's sequence).
using Work = std::function<void(PlatformWindow&, NullWindowData&)>;
struct DesktopWork {
    uint64_t due;
    WindowHandle window;
    Work work;
};
std::deque<DesktopWork> gDesktopWork;  // window thread only
uint64_t gPumps = 0;
uint64_t gRequests = 0;
std::atomic<int> gLag{0};

void Queue(HostEvent event) {
    std::lock_guard lock(gInjectedLock);
    gInjected.push_back(std::move(event));
}

// News the desktop tells as it takes a request: noted with the number of
// the requests sent so far.
void Tell(const HostEvent& event) {
    HostEvent told = event;
    told.serial = gRequests;
    Queue(std::move(told));
}

NullWindowData& Data(PlatformWindow& window) { return *static_cast<NullWindowData*>(window.backendData); }

void Stop() {
    gDesktopWork.clear();
    std::lock_guard lock(gInjectedLock);
    gInjected.clear();
}

bool Start() {
    Stop();
    // A fresh start has no key down, no joystick and the cursor at the origin,
    // whatever an earlier start left.
    ResetNullHostInput();
    gPumps = gRequests = 0;
    SetNullDesktopButton(false, 0);
    return true;
}

// A request to the played desktop (or a player's action on it): taken in
// order, `lag` pumps from now.
void Later(const PlatformWindow& window, Work work) {
    ++gRequests;
    gDesktopWork.push_back({gPumps + static_cast<uint64_t>(gLag.load()), window.handle, std::move(work)});
}

// The desktop takes what is due; it says something of each window it takes
// a request for, whatever the request changes.
void TakeDueWork() {
    ++gPumps;
    while (!gDesktopWork.empty() && gDesktopWork.front().due < gPumps) {
        DesktopWork item = std::move(gDesktopWork.front());
        gDesktopWork.pop_front();
        PlatformWindow* window = FindPlatformWindow(item.window);
        if (!window || !window->backendData) continue;
        item.work(*window, Data(*window));
        if ((window = FindPlatformWindow(item.window))) NoteWindowNews(*window, gRequests);
    }
}

void FrameInsets(PlatformWindow& window, int* left, int* top) {
    if (NullDesktopPlayed() && window.backendData) {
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
    // A window manager frames the window only once it is shown; without one,
    // the frame goes where the window is made, the client within.
    if (!NullDesktopPlayed()) {
        int left = 0, top = 0;
        FrameInsets(window, &left, &top);
        window.x += left;
        window.y += top;
    }
    data->heardX = window.x;
    data->heardY = window.y;
    if (NullDesktopPlayed()) NullDesktopMade(window, data->held);
    return true;
}

void DestroyWindow(PlatformWindow& window) {
    delete static_cast<NullWindowData*>(window.backendData);
    window.backendData = nullptr;
}

// Without a played desktop a request is carried out at once, and heard of.
void DoneAtOnce(PlatformWindow& window) { NoteWindowNews(window, ++gRequests); }

// A request of the engine's: the played desktop does `work` when it takes
// it; without one it is done at once, and `news` is all that is told of it.
void Request(PlatformWindow& window, Work work, std::initializer_list<HostEvent> news = {}) {
    if (NullDesktopPlayed()) return Later(window, std::move(work));
    DoneAtOnce(window);
    for (const HostEvent& event : news) Tell(event);
}

void SetShown(PlatformWindow& window, bool shown) {
    Request(window, [shown](PlatformWindow& w, NullWindowData& data) { NullDesktopShown(w, data.held, shown, Tell); });
}
void ApplyTitle(PlatformWindow&) {}

// SDL's habit, kept here so that headless runs meet it too: SDL follows a
// change of a fixed-size window's size, of whether the window may be sized at
// all, and of a sizable window's limits with a move to the place it last heard
// of (it writes the window's size hints, then asks for its size and place
// again, as some window managers apply new hints only with a move). That place
// is the one in the desktop's last news of the window, or the engine's last own
// move. The desktop reports each move as news.
void MoveToHeardPlace(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    if (data.state.fullScreen || (window.x == data.heardX && window.y == data.heardY)) return;
    const int x = data.heardX, y = data.heardY;
    Request(
        window,
        [x, y](PlatformWindow& w, NullWindowData& d) {
            NullDesktopPlaced(w, d.held, x, y, Tell);
            if (!d.held.maximized) Tell({HostEvent::kMoved, w.handle, d.held.x, d.held.y});
        },
        {{HostEvent::kMoved, window.handle, x, y}});
}

void ApplyPosition(PlatformWindow& window) {
    NullWindowData& data = Data(window);
    data.heardX = window.x;
    data.heardY = window.y;
    const int x = window.x, y = window.y;
    Request(window, [x, y](PlatformWindow& w, NullWindowData& d) { NullDesktopPlaced(w, d.held, x, y, Tell); });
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
    const int width = window.clientWidth, height = HostHeightOf(window);
    Request(
        window,
        [width, height](PlatformWindow& w, NullWindowData& d) { NullDesktopSized(w, d.held, width, height, Tell); },
        {{HostEvent::kResized, window.handle, width, height}});
    if (!Data(window).sizable) MoveToHeardPlace(window);
}

// What SDL hears from the desktop's news of a window as it hands it out;
// false for news it drops: SDL tells no move to the place it believes the
// window at already (the place it asked for last, say).
bool HearNews(const HostEvent& event) {
    PlatformWindow* window = FindPlatformWindow(event.window);
    if (!window || !window->backendData) return true;
    NoteWindowNews(*window, event.serial);
    if (event.kind != HostEvent::kMoved) return true;
    NullWindowData& data = Data(*window);
    if (event.serial != 0 && data.heardX == event.a && data.heardY == event.b) return false;
    data.heardX = event.a;
    data.heardY = event.b;
    return true;
}

bool FrameExtra(PlatformWindow& window, int* width, int* height) {
    *width = window.style.bordered ? kNullFrameWidth : 0;
    // A menu bar is part of the frame, as the desktop's own would be.
    *height = (window.style.bordered ? kNullFrameHeight : 0) + MenuStripHeightOf(window);
    return true;
}

// Without a played desktop the state is what the news said, in the order it
// was told; a played desktop is asked.
bool ReadState(PlatformWindow& window, ShowState* state) {
    if (!NullDesktopPlayed() || !NullDesktopHasManager()) return false;
    *state = {Data(window).held.maximized, Data(window).held.minimized};
    return true;
}
bool ManagesState() { return NullDesktopHasManager(); }

// Without a played desktop nothing moves the window behind the engine's
// back: its frame stands where its position and the frame's insets put it.
bool ReadFramePlace(PlatformWindow& window, bool normalOnly, int* x, int* y) {
    if (NullDesktopPlayed()) {
        const NullHeld& held = Data(window).held;
        if (normalOnly && (!held.mapped || held.maximized || held.minimized || held.fullScreen)) return false;
        NullDesktopFrameCorner(held, x, y);
        return true;
    }
    int left = 0, top = 0;
    FrameInsets(window, &left, &top);
    *x = window.x - left;
    *y = window.y - top;
    return true;
}

bool ReadClientPlace(PlatformWindow& window, int* x, int* y) {
    if (!NullDesktopPlayed()) return false;
    *x = Data(window).held.x;
    *y = Data(window).held.y;
    return true;
}

bool ReadClientSize(PlatformWindow& window, int* width, int* height) {
    if (!NullDesktopPlayed()) {
        // Without a played desktop the record is the window.
        *width = window.clientWidth;
        *height = HostHeightOf(window);
        return true;
    }
    const NullHeld& held = Data(window).held;
    if (!held.mapped) return false;
    *width = held.width;
    *height = held.height;
    return true;
}
void AdoptClientSize(PlatformWindow& window, int width, int height) {
    Queue({HostEvent::kResized, window.handle, width, height});
}
uint64_t NextSerial() { return gRequests + 1; }
bool PlayerDragging(PlatformWindow& window) { return NullDesktopDragging(window.handle); }

void Raise(PlatformWindow& window) {
    if (window.focused) return;
    for (PlatformWindow* other : AllPlatformWindows())
        if (other->focused && other != &window) Queue({HostEvent::kFocusLost, other->handle});
    Queue({HostEvent::kFocusGained, window.handle});
}

void AskState(PlatformWindow& window, ShowState state) {
    Request(
        window, [state](PlatformWindow& w, NullWindowData& d) { NullDesktopAskedState(w, d.held, state, Tell); },
        {StateNewsOf(window.handle, state)});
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
    TakeDueWork();
    std::lock_guard lock(gInjectedLock);
    size_t taken = 0;
    while (taken < gInjected.size()) {
        HostEvent& event = gInjected[taken++];
        if (!HearNews(event)) continue;
        out.push_back(std::move(event));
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
    *x = gWorkArea.x;
    *y = gWorkArea.y;
    *width = gWorkArea.width;
    *height = gWorkArea.height;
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
    DisplayBounds area = b;
    if (mode && !all[display].refusesModes) {
        for (const DisplayMode& m : all[display].modes)
            if (m.width == mode->width && m.height == mode->height && m.bitsPerPixel == mode->bitsPerPixel) {
                state.fullScreenMode = m;
                area.width = m.width;
                area.height = m.height;
                result = FullScreenResult::kModeSet;
                break;
            }
    }
    // As SDL reads the place and size back from full screen.
    window.x = Data(window).heardX = area.x;
    window.y = Data(window).heardY = area.y;
    window.clientWidth = area.width;
    window.clientHeight = area.height;
    if (NullDesktopPlayed()) {
        Later(window, [area](PlatformWindow& w, NullWindowData& d) { NullDesktopFullScreen(w, d.held, true, area, Tell); });
    } else {
        Tell({HostEvent::kMoved, window.handle, area.x, area.y});
        Tell({HostEvent::kResized, window.handle, area.width, area.height});
    }
    return result;
}

void LeaveFullScreen(PlatformWindow& window) {
    NullWindowState& state = Data(window).state;
    state.fullScreen = false;
    state.fullScreenDisplay = -1;
    state.fullScreenMode = {};
    if (NullDesktopPlayed())
        Later(window, [](PlatformWindow& w, NullWindowData& d) { NullDesktopFullScreen(w, d.held, false, {}, Tell); });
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

// The desktop in memory holds no other program's windows.
bool AdoptForeign(PlatformWindow&, uint64_t) { return false; }
bool ForeignAlive(PlatformWindow&) { return false; }

const WindowBackendOps kNullOps = WINDOW_BACKEND_OPS;

bool NullRunning() { return IsWindowSystemRunning() && CurrentWindowBackend() == WindowBackend::kNull; }

// Reads what the null backend keeps for a window, on the window thread; false
// when the null backend is not running or the window does not exist.
template <class Read>
bool ReadNullWindow(WindowHandle handle, Read read) {
    if (!NullRunning()) return false;
    bool found = false;
    RunOnWindowThread([&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window || !window->backendData) return;
        read(Data(*window));
        found = true;
    });
    return found;
}

// A change of the monitors while the game runs is news for every window, and
// the desktop fits its maximised and full-screen windows to it.
void TellDisplaysChanged() {
    if (!NullRunning()) return;
    Queue({HostEvent::kDisplayChanged});
    if (!NullDesktopPlayed()) return;
    RunOnWindowThread([] {
        DisplayBounds monitor;
        if (!DisplayBoundsOf(0, &monitor)) return;
        for (PlatformWindow* window : AllPlatformWindows())
            if (window->backendData)
                Later(*window, [monitor](PlatformWindow& w, NullWindowData& d) {
                    NullDesktopScreenChanged(w, d.held, monitor, Tell);
                });
    });
}

// The player's doing on the played desktop, taken in order with the requests.
void PlayOnDesktop(WindowHandle handle, Work work) {
    if (!NullRunning() || !NullDesktopPlayed()) return;
    RunOnWindowThread([&] {
        if (PlatformWindow* window = FindPlatformWindow(handle)) Later(*window, std::move(work));
    });
}

}  // namespace

const WindowBackendOps& NullWindowBackend() { return kNullOps; }

void InjectHostEvent(const HostEvent& event) {
    if (!NullRunning()) return;
    Queue(event);
}

bool GetPresentedFrame(WindowHandle handle, PresentedFrame* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.frame; });
}

bool GetShownMoviePicture(WindowHandle handle, ShownMoviePicture* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.movie; });
}

void SetNullDesktop(const DesktopDisplayInfo& info, int workX, int workY, int workWidth, int workHeight) {
    {
        std::lock_guard lock(gDesktopLock);
        gDesktop = info;
        gWorkArea = {workX, workY, workWidth, workHeight};
    }
    TellDisplaysChanged();
}

void SetNullDisplays(const std::vector<NullDisplay>& displays) {
    {
        std::lock_guard lock(gDesktopLock);
        gDisplays = displays;
    }
    TellDisplaysChanged();
}

bool GetNullWindowState(WindowHandle handle, NullWindowState* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) { *out = data.state; });
}

void PlayNullDesktopAction(WindowHandle handle, NullDesktopAction action) {
    PlayOnDesktop(handle, [action](PlatformWindow& w, NullWindowData& d) { NullDesktopAct(w, d.held, action, Tell); });
}

void PlayNullDesktopResize(WindowHandle handle, int clientWidth, int clientHeight) {
    PlayOnDesktop(handle, [clientWidth, clientHeight](PlatformWindow& w, NullWindowData& d) {
        SetNullDesktopButton(true, w.handle);
        NullDesktopDragged(w, d.held, clientWidth, clientHeight, Tell);
        // Let go a pump after the news: the engine answers the size meanwhile.
        gDesktopWork.push_back({gPumps + 1, w.handle, [](PlatformWindow&, NullWindowData&) {
                                    SetNullDesktopButton(false, 0);
                                }});
    });
}

void HoldNullDesktopButton(bool held, WindowHandle frame) { SetNullDesktopButton(held, frame); }

void SetNullDesktopLag(int pumps) { gLag = pumps < 0 ? 0 : pumps; }

int CountNullDesktopWaiting() {
    if (!NullRunning()) return 0;
    int waiting = 0;
    RunOnWindowThread([&] { waiting = static_cast<int>(gDesktopWork.size()); });
    std::lock_guard lock(gInjectedLock);
    return waiting + static_cast<int>(gInjected.size());
}

bool GetNullDesktopWindow(WindowHandle handle, NullDesktopWindow* out) {
    return ReadNullWindow(handle, [&](const NullWindowData& data) {
        const NullHeld& held = data.held;
        *out = {held.maximized, held.minimized, held.mapped, held.x, held.y, held.width, held.height};
        NullDesktopFrameCorner(held, &out->frameX, &out->frameY);
    });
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
