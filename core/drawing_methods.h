// The drawing methods of the settings file and what each selects. The settings
// reader maps every method onto a CPU filter: the texture path is never drawn.
#pragma once
#include <cstdint>

// What a drawing method of the settings file selects.
struct DrawingMethodMapping {
    uint8_t textureDrawing;     // 1: the texture path draws the frame
    uint8_t presentFilterMode;  // 3 eight-pair, 2 four-pair texture filters; 1 CPU bilinear, 0 none
    uint8_t smoothing;          // the CPU scaler filters (1 bilinear, 0 nearest)
};
// The settings reader raises the texture methods 0 and 1 to method 2 (CPU
// bilinear), so textureDrawing is never 1 in a run.
uint32_t RaiseDrawingMethod(uint32_t method);
// The mapping of methods 0..3; false for any other value (the settings keep
// their previous values then).
bool MapDrawingMethod(uint32_t method, DrawingMethodMapping* mapping);
