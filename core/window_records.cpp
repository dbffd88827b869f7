/*
 * Defines the shared window state; every slot starts at -1, meaning no window yet.
 */
#include "core/window_records.h"

WindowRecord* gWindows[kWindowCount] = {};
std::atomic<int32_t> gWindowSlots[kWindowCount] = {-1, -1, -1, -1};
WindowEvents gWindowEvents;
DragLayer gDragLayer;
DragClick gDragClick;
MenuBarWindowState gMenuBarWindow;
