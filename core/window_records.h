// The records of the engine's windows: window 0 (the main window) and sub windows
// 1 to 3, the values the window procedure records for scripts, and the menu-bar
// window of full screen. The subsystems read them; the engine's window code
// (engine/engine_windows.h) creates the windows and writes them.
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

