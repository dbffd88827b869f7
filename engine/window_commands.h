// The window commands: slot 88 makes sub windows and changes any window, slot 89
// hides a sub window, slot 90 reads one property of a window.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window_system.h"


// Slot 88's arguments, applied in this order: 0, 7, 8, 9, 10, then the window
// is made when it does not exist, then 1, 2, 3, 4, 5, 6, 16, 17, 18, 19, 21,
// 22, 23, 24, 12, 11, 13, 14, 15, 25.
enum SetWindowArgument : uint32_t {
    kSetWindowIndex = 0,
    kSetWindowTitle = 1,
    kSetWindowAlpha = 2,
    kSetWindowShown = 3,
    kSetWindowX = 4,
    kSetWindowY = 5,
    kSetWindowZOrder = 6,
    kSetWindowGameWidth = 7,
    kSetWindowGameHeight = 8,
    kSetWindowClientWidth = 9,
    kSetWindowClientHeight = 10,
    kSetWindowForeground = 11,
    kSetWindowMaximizeBox = 12,
    kSetWindowFullScreen = 13,
    kSetWindowMinimize = 14,
    kSetWindowToggleMaximised = 15,
    kSetWindowMaximizeAllowed = 16,
    kSetWindowMinimizeAllowed = 17,
    kSetWindowCloseBehaviour = 18,
    kSetWindowFlashCount = 19,
    kSetWindowFlashInterval = 20,
    kSetWindowScreenLayer = 21,
    kSetWindowMenuPath = 22,
    kSetWindowShape = 23,
    kSetWindowDragLayer = 24,
    kSetWindowSizingFrame = 25,
};

enum HideSubWindowArgument : uint32_t { kHideSubWindowIndex = 0 };

// Slot 90: the first present id from 2 on decides what is written to id 1.
enum GetWindowInfoArgument : uint32_t {
    kWindowInfoIndex = 0,
    kWindowInfoOutput = 1,
    kWindowInfoExists = 2,
    kWindowInfoAlpha = 3,
    kWindowInfoShown = 4,
    kWindowInfoFocus = 5,
    kWindowInfoCaption = 6,
    kWindowInfoX = 7,
    kWindowInfoY = 8,
    kWindowInfoGameWidth = 10,
    kWindowInfoGameHeight = 11,
    kWindowInfoClientWidth = 12,
    kWindowInfoClientHeight = 13,
    kWindowInfoMonitor = 14,
    kWindowInfoFullScreen = 15,
    kWindowInfoMaximised = 16,
    kWindowInfoMinimised = 17,
};

int8_t CmdSetWindow();
int8_t CmdHideSubWindow();
int8_t CmdGetWindowInfo();

// The shape of a 32-bit picture (B, G, R, A bytes, `pitch` bytes a row): one
// rectangle per run of pixels that are not black, row by row, every row
// included. False when the picture needs more than kMaxShapeRects rectangles.
inline constexpr size_t kMaxShapeRects = 2000;
bool ComputeShapeRects(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                       std::vector<ShapeRect>* rects);
// Gives window 0 the shape of the picture's non-black pixels: 0, or -1 when
// the picture is empty or the shape cannot be made.
int SetWindowShapeFromImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
