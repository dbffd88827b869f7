// Inside the window system: the window table shared by the backends and the
// table of functions each backend fills. Not for use outside platform/.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/window_system.h"

// The state the desktop shows a window in besides its place and size.
struct ShowState {
    bool maximized = false;
    bool minimized = false;  // a minimised window keeps `maximized` for its way back
    bool operator==(const ShowState&) const = default;
};

// The news that the desktop shows the window in `state`.
inline HostEvent StateNewsOf(WindowHandle window, ShowState state) {
    if (state.minimized) return {HostEvent::kMinimized, window, state.maximized ? 1 : 0};
    return {state.maximized ? HostEvent::kMaximized : HostEvent::kRestored, window};
}

// A request of the engine's that the desktop has not yet been seen to carry
// out (see window_desktop_state.cpp).
struct PendingAsk {
    bool open = false;
    // The desktop has told news of the window since the request went out
    // (news told after the request reached the X server, whatever it
    // answers); the request was made while the player held a button on the
    // desktop (a desktop may ignore requests during a drag).
    bool heard = false, duringDrag = false;
    uint64_t serial = 0;  // the request's
    // What the desktop showed at its last answer that did not carry the
    // request out, and how often in a row it answered with just that.
    uint64_t shown = 0;
    int tries = 0;
};
// The engine's requests of a window: its state, its client size (the height
// with the menu strip), its frame's place.
struct PendingAsks {
    PendingAsk state, size, frame;
    int width = 0, height = 0, frameX = 0, frameY = 0;
    bool Any() const { return state.open || size.open || frame.open; }
};

// A frame's top-left corner on the desktop.
struct FramePlace {
    int x = 0, y = 0;
};
// The way back from full screen: where the frame stood and the client's size.
struct BeforeFullScreen {
    FramePlace frame;
    int width = 0, height = 0;
};

struct PlatformWindow {
    WindowHandle handle = 0;
    WindowProc proc = nullptr;
    void* userData = nullptr;
    std::string className;  // Shift-JIS
    std::string title;      // Shift-JIS
    // The client's place and size: as the desktop last told them, or as
    // asked while the ask waits for the desktop.
    int x = 0, y = 0;
    int clientWidth = 0, clientHeight = 0;
    WindowStyle style;
    bool shown = false;
    bool focused = false;
    bool destroying = false;
    bool fullScreen = false;
    // The state the engine wants (or a change of the desktop's the engine
    // took), and the state the desktop showed in its last news.
    ShowState wanted, held;
    PendingAsks ask;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // Where the frame last stood in the normal state (see
    // GetPlatformWindowNormalFramePosition).
    std::optional<FramePlace> normalFrame;
    // Where the frame stood when the window was last hidden, or where the
    // engine put it since: the desktop no longer frames the window.
    std::optional<FramePlace> withdrawnFrame;
    std::optional<BeforeFullScreen> beforeFullScreen;
    std::vector<ShapeRect> shape;
    uint64_t foreignId = 0;  // a window of another program, wrapped
    void* backendData = nullptr;
    // The menu bar's strip above the picture (0 without a menu bar); a bar-only
    // window is nothing but its strip.
    int menuStrip = 0;
    bool barOnly = false;
};

// Whether the desktop lets the window change its size: a frame that offers
// maximising needs one that may (window managers offer no maximising to a
// window whose smallest and largest sizes are the same), even where dragging
// its edges is not offered.
inline bool HostSizable(const WindowStyle& style) { return style.resizable || (style.bordered && style.maximizeBox); }

// One backend. Every function runs on the window thread.
struct WindowBackendOps {
    bool (*start)();
    void (*stop)();
    bool (*createWindow)(PlatformWindow& window);
    void (*destroyWindow)(PlatformWindow& window);
    void (*setShown)(PlatformWindow& window, bool shown);
    void (*applyTitle)(PlatformWindow& window);
    void (*applyClientSize)(PlatformWindow& window);
    void (*applyPosition)(PlatformWindow& window);
    void (*applyStyle)(PlatformWindow& window);
    bool (*frameExtra)(PlatformWindow& window, int* width, int* height);
    // How far the window's position (x, y) lies right of and below the corner
    // of its frame: the desktop's left border and its title bar with the top border.
    void (*frameInsets)(PlatformWindow& window, int* left, int* top);
    void (*raise)(PlatformWindow& window);
    // Asks the desktop to show the window in this state.
    void (*askState)(PlatformWindow& window, ShowState state);
    bool (*present)(PlatformWindow& window, const FrameView& frame, int destX, int destY);
    bool (*fillBlack)(PlatformWindow& window);
    // A movie picture over the frame, until clearMovie.
    bool (*presentMovie)(PlatformWindow& window, const FrameView& picture, int destX, int destY);
    void (*clearMovie)(PlatformWindow& window);
    // Appends the host events that arrived since the last call.
    void (*takeEvents)(std::vector<HostEvent>& out);
    bool (*desktopInfo)(DesktopDisplayInfo* info);
    bool (*workArea)(int* x, int* y, int* width, int* height);
    void (*allowScreenSaver)(bool allowed);
    int (*displayCount)();
    bool (*displayBounds)(int display, DisplayBounds* out);
    void (*displayModes)(int display, std::vector<DisplayMode>& out);
    FullScreenResult (*enterFullScreen)(PlatformWindow& window, int display, const DisplayMode* mode);
    void (*leaveFullScreen)(PlatformWindow& window);
    void (*applySizeLimits)(PlatformWindow& window);
    bool (*restack)(PlatformWindow& window, WindowStacking stacking, PlatformWindow* reference);
    bool (*flash)(PlatformWindow& window, int count, int intervalMs);
    bool (*applyShape)(PlatformWindow& window);
    // Fills the window from another program's window; false when there is none.
    bool (*adoptForeign)(PlatformWindow& window, uint64_t nativeId);
    // Whether the wrapped window of another program still exists.
    bool (*foreignAlive)(PlatformWindow& window);
    // The state the desktop holds the window in now; false when the backend
    // cannot tell (the news stands).
    bool (*readState)(PlatformWindow& window, ShowState* state);
    // Whether a window manager carries out the state requests (without one
    // nothing ever changes a window's state but the engine's word).
    bool (*managesState)();
    // Where the frame's top-left corner stands now as the desktop has it
    // (with `normalOnly`, only while it shows the window in its normal
    // state); false otherwise, or when the backend cannot tell.
    bool (*readFramePlace)(PlatformWindow& window, bool normalOnly, int* x, int* y);
    // Where the client stands now as the backend heard last; false when it
    // cannot tell.
    bool (*readClientPlace)(PlatformWindow& window, int* x, int* y);
    // The client size (its height with the menu strip) the desktop gives the
    // window now; false when the backend cannot tell.
    bool (*readClientSize)(PlatformWindow& window, int* width, int* height);
    // Has the backend take the desktop's client size as the window's without
    // asking the desktop anything, and report it as the window's new size.
    void (*adoptClientSize)(PlatformWindow& window, int width, int height);
    // The number the next request to the desktop goes out with; news told
    // after it reached the desktop's server come with this number or a
    // higher one (see NoteWindowNews).
    uint64_t (*nextSerial)();
    // Whether the player drags this window's frame (holds a button down
    // that took hold of it), which a desktop may size and move as it likes
    // until let go. A button held anywhere else is no drag of it.
    bool (*playerDragging)(PlatformWindow& window);
};

// A backend's table, filled from the functions the expanding file gives the
// members' names: both backends name them alike.
#define WINDOW_BACKEND_OPS                    \
    {                                         \
        .start = Start,                       \
        .stop = Stop,                         \
        .createWindow = CreateWindow,         \
        .destroyWindow = DestroyWindow,       \
        .setShown = SetShown,                 \
        .applyTitle = ApplyTitle,             \
        .applyClientSize = ApplyClientSize,   \
        .applyPosition = ApplyPosition,       \
        .applyStyle = ApplyStyle,             \
        .frameExtra = FrameExtra,             \
        .frameInsets = FrameInsets,           \
        .raise = Raise,                       \
        .askState = AskState,                 \
        .present = Present,                   \
        .fillBlack = FillBlack,               \
        .presentMovie = PresentMovie,         \
        .clearMovie = ClearMovie,             \
        .takeEvents = TakeEvents,             \
        .desktopInfo = DesktopInfo,           \
        .workArea = WorkArea,                 \
        .allowScreenSaver = AllowScreenSaver, \
        .displayCount = DisplayCount,         \
        .displayBounds = DisplayBoundsOf,     \
        .displayModes = DisplayModesOf,       \
        .enterFullScreen = EnterFullScreen,   \
        .leaveFullScreen = LeaveFullScreen,   \
        .applySizeLimits = ApplySizeLimits,   \
        .restack = Restack,                   \
        .flash = Flash,                       \
        .applyShape = ApplyShape,             \
        .adoptForeign = AdoptForeign,         \
        .foreignAlive = ForeignAlive,         \
        .readState = ReadState,               \
        .managesState = ManagesState,         \
        .readFramePlace = ReadFramePlace,     \
        .readClientPlace = ReadClientPlace,   \
        .readClientSize = ReadClientSize,     \
        .adoptClientSize = AdoptClientSize,   \
        .nextSerial = NextSerial,             \
        .playerDragging = PlayerDragging,     \
    }

const WindowBackendOps& SdlWindowBackend();
// The backend the window system runs on.
const WindowBackendOps& CurrentWindowOps();
const WindowBackendOps& NullWindowBackend();

// The window with this handle, or nullptr. Window thread only.
PlatformWindow* FindPlatformWindow(WindowHandle window);
// Window thread, from the pump: shows or clears the movie picture handed over
// since the last pump. DropMoviePicture forgets it (the window system stops).
void ShowWaitingMoviePicture(const WindowBackendOps& ops);
void DropMoviePicture();

// Window thread: hands a message to the window's procedure (the default one
// when it has none) and gives its result; 0 for a window being destroyed.
intptr_t DispatchToWindow(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Window thread: a system command that comes from the desktop (the player
// used a frame button or the taskbar); whether the procedure passed it on to
// the default processing.
bool DispatchHostSysCommand(WindowHandle window, uintptr_t command);

// Every window, for backends that look windows up by their own ids.
std::vector<PlatformWindow*> AllPlatformWindows();

// Window thread: makes a window record, lets `fill` make the backend's side of
// it and enters it in the table; 0 when `fill` fails.
WindowHandle AddPlatformWindow(WindowProc proc, void* userData, const std::function<bool(PlatformWindow&)>& fill);
// Window thread: destroys the wrappers of other programs' windows that are gone.
void ReleaseVanishedForeignWindows();

// Runs `call` on the window thread and waits for it (directly when called there).
// Returns false without running it when the window system is not running or
// stops before the window thread took the call.
bool RunOnWindowThread(const std::function<void()>& call);

// Runs `body` on the window thread and gives its result, or `fallback` when the
// window system is not running or stops before the call was taken.
template <class R, class F>
R OnWindowThreadOr(R fallback, F&& body) {
    if (!IsWindowSystemRunning()) return fallback;
    R result = fallback;
    if (!RunOnWindowThread([&] { result = body(); })) return fallback;
    return result;
}
// The same with the window `handle` names: `fallback` where there is none.
template <class R, class F>
R OnPlatformWindowOr(WindowHandle handle, R fallback, F&& body) {
    return OnWindowThreadOr(fallback, [&]() -> R {
        PlatformWindow* window = FindPlatformWindow(handle);
        return window ? body(*window) : fallback;
    });
}
template <class F>
void OnPlatformWindow(WindowHandle handle, F&& body) {
    if (!IsWindowSystemRunning()) return;
    RunOnWindowThread([&] {
        if (PlatformWindow* window = FindPlatformWindow(handle)) body(*window);
    });
}

// The window a box belongs to, so the desktop keeps the box above the game (a
// box behind a full-screen or always-on-top window could not be answered)
// and gives the keyboard back to it: the window with the focus, else the
// oldest shown window; 0 for none. Window thread only.
WindowHandle BoxOwnerWindow();
// The window's X11 id (0 where it has none), for the boxes another toolkit draws.
uint64_t NativeIdOfWindow(WindowHandle window);
// After a box: the window it belonged to, if it is still shown, has the
// keyboard again, whatever the desktop chose to focus when the box went.
void ReturnKeyboardAfterBox(WindowHandle owner);

// A message box button for the SDL backend.
struct MessageBoxButton {
    int answer;
    const char* utf8Text;
    bool returnKey;  // Enter chooses it
    bool escapeKey;  // Escape chooses it
};
// Shows a modal box belonging to `owner`; returns the chosen button's answer,
// -1 when the box was closed without a choice, -2 when no box could be shown.
int ShowSdlMessageBox(const std::string& captionUtf8, const std::string& textUtf8, DialogIcon icon,
                      const std::vector<MessageBoxButton>& buttons, WindowHandle owner);
