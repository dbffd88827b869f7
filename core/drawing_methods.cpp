#include "core/drawing_methods.h"

namespace {

constexpr DrawingMethodMapping kDrawingMethods[] = {
    {1, 3, 1},  // 0: texture path, eight-pair filter
    {1, 2, 1},  // 1: texture path, four-pair filter
    {0, 1, 1},  // 2: CPU bilinear
    {0, 0, 0},  // 3: CPU nearest
};

}  // namespace

uint32_t RaiseDrawingMethod(uint32_t method) { return method < 2 ? 2 : method; }

bool MapDrawingMethod(uint32_t method, DrawingMethodMapping* mapping) {
    if (method >= sizeof kDrawingMethods / sizeof kDrawingMethods[0]) return false;
    *mapping = kDrawingMethods[method];
    return true;
}
