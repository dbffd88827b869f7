// The engine's windows: window 0 (the main window) and sub windows 1 to 3, each
// with a WindowRecord, one window procedure for all of them, the values the
// procedure records for scripts, and the menu-bar window of full screen.
//
// Every window procedure runs on the window thread (see platform/window_system.h),
// sub windows included, whichever thread created the window. The values that the
// frame thread reads while the window thread writes them are atomics.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window_messages.h"

struct TreeNode;
struct LayerImage;

inline constexpr int kWindowCount = 4;
inline constexpr int kWindowCaptionSize = 263;
inline constexpr int kWindowMenuPathSize = 256;
inline constexpr int kDroppedFileNameSize = 261;
inline constexpr uint32_t kMaxDroppedFiles = 65536;
// The id of the window-menu item that resets the window size.
inline constexpr uintptr_t kResetWindowSizeCommand = 30001;
// The tray icon's callback message and icon id.
inline constexpr uint32_t kTrayCallbackMessage = WM_USER + 10;
inline constexpr uintptr_t kTrayIconId = 123;
// Movie-player events of the filter-graph back end.
inline constexpr uint32_t kMovieEventMessage = WM_APP + 1;

// Close behaviours: what closing a window does.
inline constexpr uint8_t kCloseRequestOnly = 0;
inline constexpr uint8_t kCloseConfirm = 1;
inline constexpr uint8_t kCloseQuit = 2;
inline constexpr uint8_t kCloseThisWindowOnly = 3;

// Describes the 32-bit frame presented in a window: a 40-byte header with the
// frame's width and height, one plane, 32 bits, everything else 0, and one colour entry.
struct FrameBitmapHeader {
    uint32_t headerSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPixelsPerMeter;
    int32_t yPixelsPerMeter;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
    uint32_t colours[1];
};

struct WindowRecord {
    int32_t index = 0;                 // 0 the main window, 1-3 sub windows
    int32_t positionX = 0, positionY = 0;
    int32_t gameWidth = 0, gameHeight = 0;  // frame size in game pixels
    uint32_t alpha = 0;                // kept for scripts; changes nothing on screen
    uint8_t shown = 0;                 // the frame is presented (0: the client area is black)
    uint8_t classRegistered = 0;
    std::atomic<uint8_t> closeBehaviour{0};  // kClose*
    uint8_t maximiseAllowed = 0;
    uint8_t minimiseAllowed = 0;
    char caption[kWindowCaptionSize] = {};    // Shift-JIS
    TreeNode* screenLayer = nullptr;          // root layer shown in this window
    char menuPath[kWindowMenuPathSize] = {};  // menu-tree path of the menu bar, empty for none
    uint8_t drawn = 0;                        // the client area shows a frame
    std::atomic<WindowHandle> window{0};
    std::atomic<uint8_t> hasFocus{0};
    std::atomic<int32_t> mouseX{0}, mouseY{0};  // cursor in game pixels, sampled each loop turn
    std::atomic<uint8_t> outsidePicture{0};
    std::atomic<uint8_t> outsideWindow{0};
    uint8_t revealOnMove = 0, revealOnButton = 0, revealOnWheel = 0;  // what shows a hidden cursor
    std::atomic<uint8_t> autoHideRunning{0};  // also stopped by boxes shown from the window thread
    uint32_t autoHideStart = 0;
    FrameBitmapHeader bitmapInfo = {};
};

// The four records (index 0 the main window); null until AllocWindowRecords.
extern WindowRecord* gWindows[kWindowCount];
// Per window: -1 while it does not exist, 1 once it has been created.
extern std::atomic<int32_t> gWindowSlots[kWindowCount];

// What the window procedures record for scripts (which may also overwrite them).
struct WindowEvents {
    std::atomic<int32_t> lastKey{0};          // virtual-key code of the last WM_KEYDOWN
    std::atomic<int32_t> lastMouseButton{0};  // 1 left, 2 right, 4 middle
    std::atomic<uint8_t> mouseMoved{0};       // 0x80 after WM_MOUSEMOVE
    std::atomic<int16_t> wheelDelta{0};
    std::atomic<int64_t> menuCommand{0};
    std::atomic<uint8_t> minimiseRequest{0};  // window index + 1
    std::atomic<uint8_t> maximiseRequest{0};  // window index + 1
    std::atomic<uint8_t> closeRequest{0};     // 1
    std::atomic<uint8_t> captionDoubleClick{0};
    std::atomic<uint32_t> droppedFileCount{0};
};
extern WindowEvents gWindowEvents;


// The layer by which the main window is dragged, and the click found on it for
// the input sampling to turn into a caption drag.
struct DragLayer {
    std::atomic<uint8_t> enabled{0};
    TreeNode* node = nullptr;
    LayerImage* image = nullptr;
};
extern DragLayer gDragLayer;
struct DragClick {
    std::atomic<uint8_t> window{0};   // window index + 1 of the click, 0 for none
    std::atomic<intptr_t> lParam{0};  // the click's position message parameter
};
extern DragClick gDragClick;

// The full-screen menu-bar window.
struct MenuBarWindowState {
    WindowHandle window = 0;
    int32_t height = 0;
    std::atomic<uint8_t> shown{1};
};
extern MenuBarWindowState gMenuBarWindow;

// Allocates the four records: each slot becomes -1, each record is initialised
// with its index. 0, or -1 when memory ran out.
int AllocWindowRecords();
// Stores the index and clears the per-window state (and the mouse-moved and wheel values).
WindowRecord* InitWindowRecord(WindowRecord* record, int32_t index);
// Display defaults: alpha 256, close behaviour 1, minimise allowed, maximise
// allowed for window 0 only, sub windows shown, cursor-reveal bytes 1, the
// caption (cut at a character boundary to 262 bytes), the bitmap header. The
// game size must be set before. Returns 0.
int InitWindowRecordDisplay(WindowRecord* record, const char* caption);
void InitWindowBitmapHeader(WindowRecord* record);

// Creates the record's window, hidden: 1, or 0 when it cannot be made.
// `className` is the instance name for window 0, "<instance>_sub_<index>" for sub windows.
int CreateEngineWindow(WindowRecord* record, const char* className, const char* caption);
// Creates the full-screen menu-bar window "qvMncl" (hidden): 0, or -1 when it cannot be made.
int CreateMenuBarWindow();

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t HandleWindowMessage(WindowRecord* record, WindowHandle window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
// 1 when the system command goes on to the default processing, 0 when it is swallowed.
int HandleSysCommand(WindowRecord* record, WindowHandle window, uintptr_t command);
intptr_t MenuBarWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The main loop's side of the windows. Dispatches every waiting window message;
// a WM_QUIT among them clears gLoopAlive and leaves its exit code in gQuitExitCode.
void DispatchWaitingMessages();
extern std::atomic<int32_t> gQuitExitCode;
// The first frame shows window 0 when its record is marked shown.
void ShowMainWindowIfConfigured();
// When the frame-style countdown runs out: the main window loses its sizing
// frame unless the configuration gives it one.
void RemoveMainWindowSizingFrameUnlessConfigured();
// The quit request's close: window 0 quits without asking (close behaviour 2)
// and gets WM_CLOSE.
void CloseMainWindowWithoutAsking();

// Repaints the window's frame after it was uncovered or activated.
void InvalidateWindowLayer(WindowRecord* record);
// Width and height that the window's frame adds to its client area.
void GetWindowFrameExtra(WindowHandle window, int32_t* width, int32_t* height);

// The dropped files: copies name `index` (Shift-JIS, NUL-terminated) into `out`;
// false when there is no such name.
bool CopyDroppedFileName(uint32_t index, char out[kDroppedFileNameSize]);

// Whether a click at (mx, my) in game pixels hits the drag layer's picture: the
// layer lies at (ax, ay) with the given size, its pixels are B, G, R, A bytes
// `pitch` bytes per row; a black pixel (any alpha) is not a hit.
bool IsDragLayerHit(int32_t mx, int32_t my, int32_t ax, int32_t ay, int32_t width, int32_t height,
                    const uint8_t* pixels, int32_t pitch);
