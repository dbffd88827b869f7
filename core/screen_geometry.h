// Sizes of the picture on its way to the screen: the game size, the display size
// and the output size, and the buffer the scalers write into.
#pragma once
#include <cstdint>

#include "core/zeroed_bytes.h"

struct ScreenGeometry {
    // The monitor under the main window.
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t gameWidth = 0, gameHeight = 0;
    int32_t outputWidth = 0, outputHeight = 0;
    int32_t fullScreenBitsPerPixel = 32;
    uint8_t fullScreen = 0;
    uint8_t maximised = 0;
    uint8_t fitMode = 0;  // FitMode (core/display_modes.h)
    // Where the picture's top-left corner lies in window 0's client area (the
    // black borders that centre it).
    int32_t presentOffsetX = 0, presentOffsetY = 0;
    // 4 x output width + 4 + 4 x output width x output height bytes.
    ZeroedBytes scaleBuffer;
};

extern ScreenGeometry gScreenGeometry;
