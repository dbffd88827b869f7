// The engine's windows: creating window 0, the sub windows and the menu-bar
// window of full screen, and the one window procedure for all of them. Their
// records are in core/window_records.h.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/window_records.h"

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

// Creates the record's window, hidden: 1, or 0 when it cannot be made.
// `className` is the instance name for window 0, "<instance>_sub_<index>" for sub windows.
int CreateEngineWindow(WindowRecord* record, const char* className, const char* caption);
// Creates the full-screen menu-bar window "qvMncl" (hidden): 0, or -1 when it cannot be made.
int CreateMenuBarWindow();

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// 1 when the system command goes on to the default processing, 0 when it is swallowed.
int HandleSysCommand(WindowRecord* record, WindowHandle window, uintptr_t command);
intptr_t MenuBarWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The main loop's side of the windows. Dispatches every waiting window message;
// a WM_QUIT among them clears gLoopAlive and leaves its exit code in gQuitExitCode.
void DispatchWaitingMessages();
// The first frame shows window 0 when its record is marked shown.
void ShowMainWindowIfConfigured();
// The quit request's close: window 0 quits without asking (close behaviour 2)
// and gets WM_CLOSE.
void CloseMainWindowWithoutAsking();

// Repaints the window's frame after it was uncovered or activated.
void InvalidateWindowLayer(WindowRecord* record);

// Copies a Shift-JIS text into `size` bytes, cut before a character that would
// not fit whole (a lone lead byte at the end included).
void CopyTextCut(char* out, size_t size, const char* text);

// The dropped files: copies name `index` (Shift-JIS, NUL-terminated) into `out`;
// false when there is no such name.
bool CopyDroppedFileName(uint32_t index, char out[kDroppedFileNameSize]);

// Whether a click at (mx, my) in game pixels hits the drag layer's picture: the
// layer lies at (ax, ay) with the given size, its pixels are B, G, R, A bytes
// `pitch` bytes per row; a black pixel (any alpha) is not a hit.
bool IsDragLayerHit(int32_t mx, int32_t my, int32_t ax, int32_t ay, int32_t width, int32_t height,
                    const uint8_t* pixels, int32_t pitch);
