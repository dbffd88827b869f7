// The window system: top-level windows with window procedures, a queue of posted
// messages and the pump that dispatches them, frame presentation and the
// desktop's display facts.
//
// Two backends, chosen once by InitWindowSystem: kSdl shows real windows; kNull
// keeps every window in memory, needs no display and lets tests inject what a
// user would do (close buttons, focus changes, dropped files, keys...).
//
// Threads. The thread that calls InitWindowSystem is the window thread: every
// window procedure runs on it, from PumpWindowMessages, and it alone touches the
// backend (SDL wants windows, events and message boxes on the thread that
// started it). A call from another thread (the game thread creating a sub
// window, say) is handed to the window thread and waits there until the window
// thread has run it at its next PumpWindowMessages or RunWindowThreadCalls.
// So a window-thread loop that waits for another thread must keep calling
// RunWindowThreadCalls, or that thread can wait forever. Once the pump has
// handed out WM_QUIT (the window thread's loop ends there) and after
// ShutdownWindowSystem, such calls fail at once instead of waiting, and so do
// those that were waiting: the shutdown can wait for the game thread safely.
// PostWindowMessage and PostQuitMessage may be called from any thread directly.
//
// Texts passed in (titles) are Shift-JIS; texts handed out (dropped file names)
// are Shift-JIS too. The conversion to and from UTF-8 happens here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/aligned_blocks.h"
#include "platform/window_messages.h"

enum class WindowBackend : uint8_t { kSdl, kNull };

// Starts the window system; false when the backend cannot start (no display for
// kSdl). Calling it again while it runs returns false.
bool InitWindowSystem(WindowBackend backend);
// Destroys every window that is left (without sending it messages), drops what
// is queued and stops the backend.
void ShutdownWindowSystem();
bool IsWindowSystemRunning();
WindowBackend CurrentWindowBackend();

// ---- Windows ---------------------------------------------------------------

struct WindowStyle {
    bool bordered = true;      // caption and frame; false: a bare popup
    bool resizable = false;    // the user can drag the frame
    bool skipTaskbar = false;  // no taskbar button
    bool topmost = false;      // stays above normal windows
    // The frame offers maximising (its button, its menu, the desktop's keys)
    // even where the user cannot drag its edges.
    bool maximizeBox = false;
    bool operator==(const WindowStyle&) const = default;
};

struct WindowCreateInfo {
    const char* className = "";  // kept with the window (Shift-JIS)
    const char* title = "";      // Shift-JIS
    int x = 0, y = 0;            // top-left corner of the window's frame, desktop pixels
    int clientWidth = 0, clientHeight = 0;
    WindowStyle style;
    WindowProc proc = nullptr;   // nullptr: DefaultWindowProc handles everything
    void* userData = nullptr;
};

// Creates a hidden window; 0 when it cannot be made.
WindowHandle CreatePlatformWindow(const WindowCreateInfo& info);
// Sends WM_DESTROY to the window's procedure, then destroys the window. A handle
// that names no window is ignored.
void DestroyPlatformWindow(WindowHandle window);
bool PlatformWindowExists(WindowHandle window);

void* GetPlatformWindowUserData(WindowHandle window);
void SetPlatformWindowUserData(WindowHandle window, void* data);
std::string GetPlatformWindowClassName(WindowHandle window);  // Shift-JIS

void ShowPlatformWindow(WindowHandle window);
void HidePlatformWindow(WindowHandle window);
bool IsPlatformWindowShown(WindowHandle window);
void SetPlatformWindowTitle(WindowHandle window, const char* sjisTitle);
std::string GetPlatformWindowTitle(WindowHandle window);  // Shift-JIS
void SetPlatformWindowClientSize(WindowHandle window, int width, int height);
bool GetPlatformWindowClientSize(WindowHandle window, int* width, int* height);
// The client area's top-left corner on the desktop.
void SetPlatformWindowPosition(WindowHandle window, int x, int y);
bool GetPlatformWindowPosition(WindowHandle window, int* x, int* y);
// The top-left corner of the whole window, the frame the desktop draws around
// it (title bar, borders) included; the client's corner where there is no
// frame (a bare popup, or no window manager to draw one).
void SetPlatformWindowFramePosition(WindowHandle window, int x, int y);
bool GetPlatformWindowFramePosition(WindowHandle window, int* x, int* y);
// Where the frame's top-left corner last stood while the desktop showed the
// window in its normal state (neither maximised, minimised nor full screen), as
// the desktop placed it. It stays as it was while the window is in another
// state: the way back from a maximise, which the desktop may have begun before
// its news reaches the engine. False while no such place is known.
bool GetPlatformWindowNormalFramePosition(WindowHandle window, int* x, int* y);
// Width and height that the frame adds around the client area (0, 0 for a bare popup).
bool GetPlatformWindowFrameExtra(WindowHandle window, int* width, int* height);
void SetPlatformWindowStyle(WindowHandle window, const WindowStyle& style);
WindowStyle GetPlatformWindowStyle(WindowHandle window);
// Brings the window to the front and gives it the input focus.
void RaisePlatformWindow(WindowHandle window);
bool PlatformWindowHasFocus(WindowHandle window);
// The engine's own state requests, carried out when the desktop takes them
// (without a window manager nothing but the request changes the state).
// Restoring a minimised window brings it back in the state it had; restoring
// another one ends its maximised state.
void MinimizePlatformWindow(WindowHandle window);
void MaximizePlatformWindow(WindowHandle window);
void RestorePlatformWindow(WindowHandle window);
// The same in one call: the state the window is to be in.
void SetPlatformWindowState(WindowHandle window, bool maximized, bool minimized);
// Whether a state, size or place the engine asked for is still on its way:
// the desktop has not yet been seen to carry it out (nor to refuse it). A
// place or size asked of a window in another state waits for its normal
// state, and is not on its way meanwhile. `which`, when given, says which
// are on their way and what they ask (for a test's failure).
bool PlatformWindowRequestsPending(WindowHandle window, std::string* which = nullptr);
// Minimised or maximised as the engine asked, or as the desktop changed it
// itself and the procedure took it.
bool IsPlatformWindowMinimized(WindowHandle window);
bool IsPlatformWindowMaximized(WindowHandle window);

// ---- Displays, full screen and what SDL alone cannot do ---------------------

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;  // Hz, 0 when the system does not say
};
struct DisplayBounds {
    int x = 0, y = 0, width = 0, height = 0;
};
// The monitors in the order the system lists them; a monitor that is gone gives false.
int GetDisplayCount();
bool GetDisplayBounds(int display, DisplayBounds* out);
// The display modes of one monitor (empty when it is gone or says nothing).
std::vector<DisplayMode> GetDisplayModes(int display);

enum class FullScreenResult : uint8_t {
    kModeSet,      // the monitor shows the asked mode
    kDesktopMode,  // the mode was refused: full screen on the monitor's own mode
    kFailed,       // no full screen at all; the window is as it was
};
// Makes the window cover the monitor, switching it to `mode` when one is given
// (null: the monitor's own mode). A refused mode falls back to the monitor's
// own mode, so the player never faces a black or frozen screen.
FullScreenResult EnterPlatformFullScreen(WindowHandle window, int display, const DisplayMode* mode);
// Back to a normal window where it stood before, at its size of before; the
// monitor gets its own mode again.
void LeavePlatformFullScreen(WindowHandle window);
bool IsPlatformWindowFullScreen(WindowHandle window);
// The client sizes the user can drag the window to; 0 for no limit.
void SetPlatformWindowSizeLimits(WindowHandle window, int minWidth, int minHeight, int maxWidth, int maxHeight);

enum class WindowStacking : uint8_t { kTop, kBottom, kBehind };
// Puts the window at the top or the bottom of the desktop's windows, or directly
// behind `reference`. False where the window system offers no such call (it is
// then said once on stderr).
bool RestackPlatformWindow(WindowHandle window, WindowStacking stacking, WindowHandle reference);
// Draws the user's attention to the window (its taskbar button); count and
// interval are wishes the desktop may not follow. False when it cannot.
bool FlashPlatformWindow(WindowHandle window, int count, int intervalMs);
// Client rectangles (right and bottom excluded) that make up the window's
// visible shape; an empty list leaves nothing visible. False where the window
// system cannot shape windows (said once on stderr).
struct ShapeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool SetPlatformWindowShape(WindowHandle window, const std::vector<ShapeRect>& rects);
// Wraps a window of another program (its native id) so frames can be presented
// into it. The wrapper is destroyed, with WM_DESTROY to `proc`, when that
// window goes away; the other program's window itself is never destroyed.
// 0 when the id names no window or the window system cannot do this.
WindowHandle AdoptForeignWindow(uint64_t nativeId, WindowProc proc, void* userData);

// ---- Messages --------------------------------------------------------------

// Queues a message for the window; false for handle 0. A message whose window is
// gone by the time it comes up is dropped.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Asks the pump to report WM_QUIT with this exit code once nothing else waits.
void PostQuitMessage(int exitCode);
// Calls the window's procedure and returns its result (0 for no window); from
// another thread the call waits for the window thread to make it.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What the window system does with a message that a procedure passes on:
// WM_CLOSE destroys the window; WM_SETTEXT sets the title to the Shift-JIS text
// in lParam; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, SC_MINIMIZE,
// SC_MAXIMIZE and SC_RESTORE change the window's state; Alt+F4 sends SC_CLOSE.
// Everything else gives 0.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct PumpResult {
    bool quit = false;  // WM_QUIT was retrieved
    int exitCode = 0;   // its exit code
};
// Window thread: runs the calls other threads handed over, turns the host's
// events into messages and dispatches them, then dispatches the posted messages
// in the order they were posted, and reports a WM_QUIT. Messages posted while it
// dispatches wait for the next pump; WM_QUIT comes only once nothing else waits.
// On any other thread it does nothing: the window thread pumps for everyone.
PumpResult PumpWindowMessages();
// Window thread: runs the calls other threads handed over, nothing else.
void RunWindowThreadCalls();
// Any thread: how many calls of other threads wait for the window thread now
// (handed over, not yet run nor dropped). For tests, which must know that a
// call is waiting before they stop what would run it.
int CountWaitingWindowThreadCalls();

// WM_DROPFILES: wParam names the dropped-file list, valid while the message is
// dispatched. Names are Shift-JIS host paths; characters that Shift-JIS cannot
// hold come out as '?'.
uint32_t GetDroppedFileCount(uintptr_t dropList);
std::string GetDroppedFileName(uintptr_t dropList, uint32_t index);

// ---- Frames and the desktop ------------------------------------------------

// A 32-bit frame: bytes blue, green, red, alpha per pixel, rows `pitch` bytes apart.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};
// Shows the frame in the window's client area, one frame pixel per screen pixel,
// its top-left corner at (destX, destY); the rest of the client area is black.
// False when the window does not exist or the frame is empty.
bool PresentWindowFrame(WindowHandle window, const FrameView& frame, int destX, int destY);
// Paints the whole client area black.
bool FillWindowBlack(WindowHandle window);

// ---- Movie pictures ---------------------------------------------------------

// Any thread: hands a movie picture over to the window without a copy. The
// window takes the block `*pixels` (`width` x `height` BGRA pixels, rows
// packed) and puts in its place one it no longer needs: empty, or of any size,
// for the caller's next picture. The window thread shows the picture at its
// next pump over the last presented frame, one picture pixel per screen pixel,
// its top-left corner at (destX, destY) (the parts outside the client area are
// cut off); a picture still waiting is replaced. False, and nothing taken, for
// handle 0, an empty picture or a block too small for it.
bool SubmitMoviePicture(WindowHandle window, AlignedBlock* pixels, int width, int height, int destX, int destY);
// Any thread: takes the movie picture away (a waiting one too); from the next
// pump on the window shows its last presented frame alone.
void ClearMoviePicture(WindowHandle window);

struct DesktopDisplayInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;  // Hz, 0 when the system does not say
};
bool GetDesktopDisplayInfo(DesktopDisplayInfo* info);
// The desktop area that windows may use (without panels and task bars).
bool GetDesktopWorkArea(int* x, int* y, int* width, int* height);

// Whether the desktop's screen saver may start while the engine runs. It may
// not from InitWindowSystem on, until this allows it.
void AllowHostScreenSaver(bool allowed);
bool IsHostScreenSaverAllowed();

// ---- The null backend: what tests see and do --------------------------------

// A host event: what a user or the desktop does to a window.
struct HostEvent {
    enum Kind : uint8_t {
        kCloseRequest,  // close button, Alt+F4 handled by the desktop
        kFocusGained,
        kFocusLost,
        kExposed,       // the client area must be drawn again
        kMoved,         // a, b: new position
        kResized,       // a, b: new client size; byPlayer: the player drags the frame
        kMinimized,     // the desktop shows the window minimised; a: 1 when it keeps it maximised
        kMaximized,     // the desktop shows the window maximised
        kRestored,      // the desktop shows the window in its normal state
        kKeyDown,       // a: virtual-key code, b: 1 with Alt held
        kMouseMove,     // a, b: client position
        kMouseDown,     // a: 1 left, 2 right, 3 middle; pos: x, y
        kMouseWheel,    // a: delta, 120 per notch, positive away from the user
        kDropFiles,     // files: UTF-8 host paths
        kAltReleased,   // Alt pressed and released with nothing between: opens the menu bar
        kDisplayChanged,  // the monitors changed: every window hears WM_DISPLAYCHANGE
    } kind;
    WindowHandle window = 0;
    int a = 0, b = 0;
    int x = 0, y = 0;
    std::vector<std::string> files;
    bool byPlayer = false;
    // Inside the window system: the number of the requests the desktop's
    // server had taken when the news was told.
    uint64_t serial = 0;
};
// Null backend: queues an event for the next pump. Ignored by the SDL backend.
void InjectHostEvent(const HostEvent& event);

struct PresentedFrame {
    int width = 0, height = 0;
    int destX = 0, destY = 0;
    bool black = false;             // the last thing shown was FillWindowBlack
    uint32_t presentCount = 0;      // frames presented to the window so far
    std::vector<uint8_t> pixels;    // width x height x 4 bytes, rows packed
};
// Null backend: a copy of what the window shows; false when it does not exist.
bool GetPresentedFrame(WindowHandle window, PresentedFrame* out);
struct ShownMoviePicture {
    bool shown = false;          // a movie picture lies over the frame
    int width = 0, height = 0;
    int destX = 0, destY = 0;
    uint32_t showCount = 0;      // movie pictures shown in the window so far
    std::vector<uint8_t> pixels; // width x height x 4 bytes, rows packed
};
// Null backend: the movie picture the window shows; false when it does not exist.
bool GetShownMoviePicture(WindowHandle window, ShownMoviePicture* out);
// Null backend: the desktop that GetDesktopDisplayInfo and GetDesktopWorkArea
// report (1920 x 1080, 32 bits, 60 Hz, work area the whole desktop until set).
void SetNullDesktop(const DesktopDisplayInfo& info, int workX, int workY, int workWidth, int workHeight);
// Null backend: the monitors (from the first on). Each has bounds and modes;
// `refusesModes` makes every mode change fail as a driver may.
struct NullDisplay {
    DisplayBounds bounds;
    std::vector<DisplayMode> modes;
    bool refusesModes = false;
};
void SetNullDisplays(const std::vector<NullDisplay>& displays);
// Null backend: what the window shows beyond its size, position and title.
struct NullWindowState {
    bool fullScreen = false;
    int fullScreenDisplay = -1;
    DisplayMode fullScreenMode;  // zero size: the monitor's own mode
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bool shaped = false;
    std::vector<ShapeRect> shape;
    int stacking = -1;           // last WindowStacking, -1 for none
    WindowHandle stackedBehind = 0;
    int flashes = 0;
};
bool GetNullWindowState(WindowHandle window, NullWindowState* out);
// Null backend: the window manager it plays. kNone (the default) answers
// nothing of its own: the injected news is all there is. The others hold each
// window's state (maximised, minimised, its place and size, its frame's
// extents) as that desktop does, answer the engine's requests and the
// player's actions with that desktop's news in that desktop's order, and
// report the state they hold when asked, as an X server does. Set before
// the windows are made; InitWindowSystem keeps it.
enum class NullWindowManager : uint8_t {
    kNone,
    kOpenbox,       // tells a state before its size; keeps its maximised flag when sized while maximised
    kXfwm4,         // tells a maximise's or restore's size before its state
    kIcewm,         // as xfwm4, and its restore gives back its own size of before the maximise
    kMetacity,      // puts a window it no longer shows where its frame stood, the frame's extents left on it
    kKeepsBorders,  // keeps the frame's borders around a maximised window
    // gives the first size asked of a window it restored from the maximised
    // state 4 x 3 pixels less than asked: its frame counted twice
    kShrinksRestored,
    kBareServer,    // no window manager: nothing frames windows or changes their state
};
void SetNullWindowManager(NullWindowManager manager);
const char* NullWindowManagerName(NullWindowManager manager);
// Null backend: what the player does through the desktop (its frame's
// buttons, its taskbar).
enum class NullDesktopAction : uint8_t {
    kMaximize,  // the frame's maximise button
    kRestore,   // the frame's restore button on a maximised window
    kIconify,   // WM_CHANGE_STATE iconic, as a taskbar or a key does
    kActivate,  // _NET_ACTIVE_WINDOW from the taskbar: a minimised window comes back in the state it had
    kCloseKey,  // the desktop's close key (Alt+F4) or the frame's close button
};
void PlayNullDesktopAction(WindowHandle window, NullDesktopAction action);
// Null backend: the player drags the frame until the client has this size,
// and lets go a pump after the desktop told the size.
void PlayNullDesktopResize(WindowHandle window, int clientWidth, int clientHeight);
// Null backend: the player holds a mouse button down on `frame`'s frame
// (0: the desktop's background, away from every window), or lets it go.
void HoldNullDesktopButton(bool held, WindowHandle frame = 0);
// Null backend: the desktop takes each request and each of the player's
// actions, in the order they came, this many pumps late (0, the default: at
// the next pump), as a busy desktop does. InitWindowSystem keeps it.
void SetNullDesktopLag(int pumps);
// Null backend: the requests and actions the desktop has not taken yet, and
// the news not yet handed to the window system.
int CountNullDesktopWaiting();
// Null backend: what the desktop holds of the window now.
struct NullDesktopWindow {
    bool maximized = false, minimized = false, mapped = false;
    int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
    int frameX = 0, frameY = 0;  // the frame's corner (the client's without a frame)
};
bool GetNullDesktopWindow(WindowHandle window, NullDesktopWindow* out);
