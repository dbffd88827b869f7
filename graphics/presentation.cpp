#include "graphics/presentation.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/window_records.h"
#include "core/screen_geometry.h"
#include "core/window_config.h"
#include "graphics/layer_image.h"
#include "graphics/pixel_primitives.h"
#include "graphics/scalers.h"
#include "platform/window_system.h"

namespace {

// Repaints asked for by the window thread while the frames run on the game
// thread; the next frame of that thread presents them.
std::atomic<uint8_t> gRepaintRequested[kWindowCount];

size_t ScaleBufferBytes(int32_t width, int32_t height) {
    return 4 * static_cast<size_t>(width) * static_cast<size_t>(height) + 4 * static_cast<size_t>(width) + 4;
}

int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsWindowHidden(const WindowRecord& window) {
    const LayerImage* layer = LayerImageOf(window.screenLayer);
    return window.shown == 0 || !layer || layer->visible == 0;
}

void SetFrameHeader(WindowRecord* window, int32_t width, int32_t height) {
    window->bitmapInfo.width = width;
    window->bitmapInfo.height = -height;
}

// Rows top-down, `pitch` pixels apart.
void ShowPixels(WindowRecord* window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                int32_t x, int32_t y) {
    const WindowHandle handle = window->window.load();
    if (!handle || !pixels || width <= 0 || height <= 0) return;
    FrameView frame;
    frame.pixels = pixels;
    frame.width = width;
    frame.height = height;
    frame.pitch = 4 * pitch;
    PresentWindowFrame(handle, frame, x, y);
}

// The whole layer at the output size, its top-left corner at (x, y). A layer
// already of that size is shown as it is: both scalers give its pixels
// unchanged at 1:1 (every position falls on a pixel with weight 0), so the
// copy into the ScaleBuffer is skipped. Otherwise the ScaleBuffer receives the
// scaled frame; nothing is shown when it cannot hold it.
void ShowLayerAtOutputSize(WindowRecord* window, const LayerImage& layer, bool bilinear, int32_t x, int32_t y) {
    const int32_t ow = gScreenGeometry.outputWidth, oh = gScreenGeometry.outputHeight;
    SetFrameHeader(window, ow, oh);
    if (layer.width == ow && layer.height == oh) {
        ShowPixels(window, layer.pixels, ow, oh, layer.width, x, y);
        return;
    }
    if (!FitScaleBufferToOutput()) return;
    auto* dst = reinterpret_cast<uint32_t*>(gScreenGeometry.scaleBuffer.data());
    const auto* src = reinterpret_cast<const uint32_t*>(layer.pixels);
    if (!bilinear) {
        ScaleImageNearestThreaded(dst, src, 0, 0, layer.width - 1, layer.height - 1, layer.width, layer.height, ow,
                                  oh);
    } else if (SseRoutinesPermitted()) {
        ScaleImageBilinearThreaded(dst, src, 0, 0, (layer.width - 1) * 100, (layer.height - 1) * 100, layer.width,
                                   layer.height, ow * 100, oh * 100);
    } else {
        ScaleImageBilinear(dst, src, 0, 0, (layer.width - 1) * 100, (layer.height - 1) * 100, layer.width,
                           layer.height, ow * 100, oh * 100);
    }
    ShowPixels(window, gScreenGeometry.scaleBuffer.data(), ow, oh, ow, x, y);
}

// Window 0 in full screen or the maximised mode: the output centred in the display.
void PresentCentred(WindowRecord* window, const LayerImage& layer) {
    ScreenGeometry& g = gScreenGeometry;
    g.presentOffsetX = (g.displayWidth - g.outputWidth) / 2;
    g.presentOffsetY = (g.displayHeight - g.outputHeight) / 2;
    const bool maximisedWindow = g.mode.layout == WindowLayout::kMaximised;
    const bool bilinear = maximisedWindow || (gSettings.scaleMode != 0 && gSettings.cpuScaleFilter == 1);
    // Without a scale mode the picture still has to reach the output size when
    // that differs (a game larger than the screen is shown at half size); the
    // nearest scaler stands in for the plain stretch.
    ShowLayerAtOutputSize(window, layer, bilinear, g.presentOffsetX, g.presentOffsetY);
}

// Window 0 in a normal window: one to one when the whole picture changed,
// otherwise the whole layer scaled to the output size.
void PresentWindowed(WindowRecord* window, const LayerImage& layer) {
    ScreenGeometry& g = gScreenGeometry;
    const int32_t ow = g.outputWidth, oh = g.outputHeight;
    g.presentOffsetX = 0;
    g.presentOffsetY = 0;
    const LayerRect& c = layer.composeRect;
    if (c.right - c.left + 1 == ow && c.bottom - c.top + 1 == oh) {
        ShowPixels(window, layer.pixels, std::min(ow, layer.width), std::min(oh, layer.height), layer.width,
                   ClampToInt(layer.x), ClampToInt(layer.y));
        return;
    }
    ShowLayerAtOutputSize(window, layer, gSettings.cpuScaleFilter == 1, 0, 0);
}

}  // namespace

bool FitScaleBufferToOutput() {
    const int32_t w = gScreenGeometry.outputWidth, h = gScreenGeometry.outputHeight;
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return false;
    const size_t bytes = ScaleBufferBytes(w, h);
    if (gScreenGeometry.scaleBuffer.size() >= bytes) return true;
    return gScreenGeometry.scaleBuffer.Allocate(bytes);
}

void PaintWindowBlack(WindowRecord* window) {
    window->drawn = 0;
    SetFrameHeader(window, 1, 1);
    if (const WindowHandle handle = window->window.load()) FillWindowBlack(handle);
}

void PresentLayerToWindow(WindowRecord* window, LayerImage* layer) {
    if (gQuitRequested.load() || !window || !layer || !layer->pixels) return;
    const LayerRect& c = layer->composeRect;
    if (c.right < c.left || c.bottom < c.top) return;
    // A screen layer collapsed to a side of 0 has no picture to show; the
    // window keeps what it showed.
    if (!HasImagePixels(*layer)) return;
    if (gScreenGeometry.outputWidth <= 0 || gScreenGeometry.outputHeight <= 0) return;
    SetFrameHeader(window, layer->width, layer->height);
    if (window->index != 0) {
        ShowPixels(window, layer->pixels, layer->width, layer->height, layer->width, ClampToInt(layer->x),
                   ClampToInt(layer->y));
    } else if (gScreenGeometry.mode.layout != WindowLayout::kNormal) {
        PresentCentred(window, *layer);
    } else {
        PresentWindowed(window, *layer);
    }
}

int PresentWindow(int index) {
    WindowRecord* window = index >= 0 && index < kWindowCount ? gWindows[index] : nullptr;
    if (!window) return gQuitRequested.load();
    const bool repaint = gRepaintRequested[index].exchange(0) != 0;
    if (IsWindowHidden(*window)) {
        if (window->drawn) PaintWindowBlack(window);
        return gQuitRequested.load();
    }
    LayerImage* layer = LayerImageOf(window->screenLayer);
    if (repaint) {
        layer->composeRect = {0, 0, layer->width - 1, layer->height - 1};
        layer->changedFlag = 1;
    }
    if (layer->changedFlag) {
        window->drawn = 1;
        PresentLayerToWindow(window, layer);
    }
    return gQuitRequested.load();
}

void RepaintWindowLayer(WindowRecord* window) {
    LayerImage* layer = window ? LayerImageOf(window->screenLayer) : nullptr;
    if (!layer) return;
    if (ReadWindowConfig().gameThreadMode) {
        if (window->index >= 0 && window->index < kWindowCount) gRepaintRequested[window->index] = 1;
        return;
    }
    // A window that must show no frame stays black however often it is painted.
    if (IsWindowHidden(*window)) {
        PaintWindowBlack(window);
        return;
    }
    layer->composeRect = {0, 0, layer->width - 1, layer->height - 1};
    window->drawn = 1;
    PresentLayerToWindow(window, layer);
    layer->changedFlag = 1;
}
