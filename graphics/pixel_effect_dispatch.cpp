// ApplyPixelEffect: checks the request, prepares the output image, runs the
// effect's worker and installs the result in the target or the second layer.
//
// The output is always a buffer of its own, so a second layer that shares the
// target's record is never written while it is read; the old pixels are freed
// only after the worker is done.
#include <cstdlib>
#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/gif_frames.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_effects.h"
#include "graphics/pixel_effects_internal.h"

namespace {

bool IsKnownEffect(int32_t code) {
    switch (code) {
        case kEffectBrightness: case kEffectBoxBlur: case kEffectHorizontalBlur: case kEffectVerticalBlur:
        case kEffectBoxBlurRunning: case kEffectCopyWithProperties: case kEffectCopy:
        case kEffectBlockShuffle: case kEffectHorizontalMirror: case kEffectColourBalance:
        case kEffectThreshold: case kEffectMosaic: case kEffectHorizontalWave: case kEffectVerticalWave:
        case kEffectWave: case kEffectFillOrAlpha: case kEffectNegative: case kEffectSaturation:
        case kEffectVerticalMirror: case kEffectSepia: case kEffectSwirl:
            return true;
        default:
            return false;
    }
}

// Threshold and fill change the image where it stands; every other effect
// makes a rectangle-sized image.
bool WorksInPlace(int32_t code) { return code == kEffectThreshold || code == kEffectFillOrAlpha; }

// A buffer of the engine's pixel-buffer size; null after reporting 104030.
uint32_t* NewOutputBuffer(int32_t width, int32_t height) {
    void* block = NewPixelBlock(PixelBufferBytes(width, height));
    if (!block) ReportErrorNoArgs(kErrorFileOutOfMemory, kFatal);
    return static_cast<uint32_t*>(block);
}

void RunCroppingWorker(int32_t code, uint32_t* out, const uint32_t* in, const PixelEffectArea& area,
                       int32_t v, int32_t w, bool hasAlpha) {
    switch (code) {
        case kEffectBrightness: AdjustBrightness(out, in, area, v); break;
        case kEffectBoxBlur: BlurBox(out, in, area, v, hasAlpha); break;
        case kEffectHorizontalBlur: BlurHorizontal(out, in, area, v, hasAlpha); break;
        case kEffectVerticalBlur: BlurVertical(out, in, area, v, hasAlpha); break;
        case kEffectBoxBlurRunning: BlurBoxRunningSum(out, in, area, v, hasAlpha); break;
        case kEffectCopyWithProperties:
        case kEffectCopy: CopyPixelRect(out, in, area); break;
        case kEffectBlockShuffle: ShufflePixelBlocks(out, in, area, v); break;
        case kEffectHorizontalMirror: FlipHorizontal(out, in, area); break;
        case kEffectColourBalance: AdjustColourBalance(out, in, area, v); break;
        case kEffectMosaic: ApplyMosaic(out, in, area, v); break;
        case kEffectHorizontalWave: ApplyWaveDistortion(out, in, area, v, w, kWaveHorizontal); break;
        case kEffectVerticalWave: ApplyWaveDistortion(out, in, area, v, w, kWaveVertical); break;
        case kEffectWave: ApplyWaveDistortion(out, in, area, v, w, kWaveBoth); break;
        case kEffectNegative: InvertColours(out, in, area); break;
        case kEffectSaturation: AdjustSaturation(out, in, area, v); break;
        case kEffectVerticalMirror: FlipVertical(out, in, area); break;
        case kEffectSepia: ConvertToSepia(out, in, area); break;
        case kEffectSwirl: SwirlImage(out, in, area, v); break;
        default: break;
    }
}

// Runs threshold or fill on `image`, which holds the target's pixels (or a
// copy of them); a fill updates the target's has-alpha flag.
void RunInPlaceWorker(int32_t code, uint32_t* image, LayerImage* target, const PixelEffectArea& area,
                      int32_t v, int32_t mode) {
    if (code == kEffectThreshold) {
        ThresholdMonochrome(image, area, v);
    } else {
        target->hasAlpha = FillRectOrAlpha(image, area, v, mode, target->hasAlpha != 0) ? 1 : 0;
    }
}

void InstallPixels(TreeNode* node, LayerImage* image, uint32_t* pixels, int32_t width, int32_t height) {
    MarkLayerDirtyUpward(node);
    FreePixelBuffer(image->pixels);
    image->pixels = reinterpret_cast<uint8_t*>(pixels);
    image->width = width;
    image->height = height;
    MarkLayerDirtyUpward(node);
}

// The second layer shows the copy where and how the target shows itself.
void TakeDisplayProperties(LayerImage* to, const LayerImage& from) {
    if (to == &from) return;
    to->x = from.x;
    to->y = from.y;
    to->opacity = from.opacity;
    to->maskProgress = from.maskProgress;
    to->maskVagueness = from.maskVagueness;
    to->hasAlpha = from.hasAlpha;
    to->blendMode = from.blendMode;
    to->visible = from.visible;
    std::memcpy(to->maskLayerPath, from.maskLayerPath, sizeof to->maskLayerPath);
    std::memcpy(to->secondLayerPath, from.secondLayerPath, sizeof to->secondLayerPath);
    // The frames of a GIF the layer held no longer describe its pixels.
    FreeGifFrameTable(to->gifFrames);
    to->gifFrames = nullptr;
}

}  // namespace

int ApplyPixelEffect(int32_t code, TreeNode* targetNode, TreeNode* secondNode, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t v, int32_t w, int32_t layerCount, int32_t mode) {
    LayerImage* target = LayerImageOf(targetNode);
    // An image with a side of 0 or less has no pixel to work on, as one
    // without pixels at all.
    if (!target || !HasImagePixels(*target)) return 0;
    LayerImage* second = layerCount != 0 ? LayerImageOf(secondNode) : nullptr;
    const PixelEffectArea area{target->width, target->height, x1, y1, x2, y2};
    if (!IsKnownEffect(code) || (layerCount != 0 && !second) || x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 ||
        x2 >= target->width || y2 >= target->height) {
        ReportError(kErrorEffectBadRequest, kFatal, code, x1, y1, x2, y2, target->width, target->height);
        return -1;
    }
    auto* in = reinterpret_cast<uint32_t*>(target->pixels);

    if (WorksInPlace(code) && !second) {
        RunInPlaceWorker(code, in, target, area, v, mode);
        MarkLayerDirtyUpward(targetNode);
        return 0;
    }
    const int32_t outWidth = WorksInPlace(code) ? target->width : area.Columns();
    const int32_t outHeight = WorksInPlace(code) ? target->height : area.Rows();
    if (outWidth > kMaxImageSide) {
        ShowImageTooLargeBox(outWidth, outHeight);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    uint32_t* out = NewOutputBuffer(outWidth, outHeight);
    if (!out) return -1;
    if (WorksInPlace(code)) {
        std::memcpy(out, in, 4 * static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
        RunInPlaceWorker(code, out, target, area, v, mode);
    } else {
        RunCroppingWorker(code, out, in, area, v, w, target->hasAlpha != 0);
    }

    if (!second) {
        InstallPixels(targetNode, target, out, outWidth, outHeight);
        return 0;
    }
    const uint8_t targetHasAlpha = target->hasAlpha;
    InstallPixels(secondNode, second, out, outWidth, outHeight);
    if (code == kEffectCopyWithProperties) {
        TakeDisplayProperties(second, *target);
    } else {
        second->hasAlpha = targetHasAlpha;
    }
    return 0;
}

void ResetPixelEffectState() {
    ReleaseBlurScratch();
    ResetSwirlCache();
}
