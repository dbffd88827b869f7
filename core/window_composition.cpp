/*
 * Runs one window's share of the frame: a window that is shown and has a visible screen layer is
 * marked drawn, and its layer tree is recomposed from 0, 0 only when changed.
 */
#include "core/window_composition.h"

#include "core/engine_state.h"
#include "core/engine_windows.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"

int ComposeWindowLayers(int index) {
    WindowRecord* window = index >= 0 && index < kWindowCount ? gWindows[index] : nullptr;
    if (!window) return gQuitRequested.load();
    LayerImage* layer = LayerImageOf(window->screenLayer);
    if (window->shown == 0 || !layer || layer->visible == 0) return gQuitRequested.load();
    window->drawn = 1;
    if (layer->changedFlag && ComposeLayerTree(window->screenLayer, 0, 0) != 0) return -1;
    return gQuitRequested.load();
}
