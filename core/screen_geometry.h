// Sizes of the picture on its way to the screen: the game size, the display size
// and the output size, and the buffer the scalers write into.
#pragma once
#include <cstdint>

#include "core/zeroed_bytes.h"

// The main window's mode: how it is laid out on the desktop, and whether it is
// on the screen. One value; it changes only through the engine's table of
// changes (engine/window_mode.cpp), and every size, limit and fit of the main
// window follows from it.
enum class WindowLayout : uint8_t {
    kNormal,                   // the normal windowed mode
    kMaximised,                // the maximised-window mode
    kFullScreen,               // full screen entered from the normal windowed mode
    kFullScreenFromMaximised,  // full screen entered from the maximised mode
};
enum class WindowVisibility : uint8_t {
    kShown,
    kMinimised,
    kHidden,  // minimised and hidden by the script
};
struct WindowMode {
    WindowLayout layout = WindowLayout::kNormal;
    WindowVisibility visibility = WindowVisibility::kShown;
    bool operator==(const WindowMode&) const = default;
    // The full-screen flag (a script reads it).
    bool FullScreen() const {
        return layout == WindowLayout::kFullScreen || layout == WindowLayout::kFullScreenFromMaximised;
    }
    // The maximised flag: the maximised mode, and full screen entered from it.
    bool Maximised() const {
        return layout == WindowLayout::kMaximised || layout == WindowLayout::kFullScreenFromMaximised;
    }
    bool Minimised() const { return visibility != WindowVisibility::kShown; }
};

struct ScreenGeometry {
    // The monitor under the main window.
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t gameWidth = 0, gameHeight = 0;
    int32_t outputWidth = 0, outputHeight = 0;
    int32_t fullScreenBitsPerPixel = 32;
    WindowMode mode;  // of the main window
    uint8_t fitMode = 0;  // FitMode (engine/display_modes.h)
    // Where the picture's top-left corner lies in window 0's client area (the
    // black borders that centre it).
    int32_t presentOffsetX = 0, presentOffsetY = 0;
    // 4 x output width + 4 + 4 x output width x output height bytes.
    ZeroedBytes scaleBuffer;
};

extern ScreenGeometry gScreenGeometry;
