/*
 * Feeds arbitrary bytes through the animation loader and the frame decoder, then resets the global
 * engine state so that the next input starts clean.
 */
#include "tools/lib/anim_file_fuzz.h"

#include <vector>

#include "core/engine_state.h"
#include "graphics/anim_file.h"
#include "graphics/layer_image.h"
#include "platform/dialogs.h"

AnimFuzzOutcome RunAnimReaderOnBytes(const uint8_t* data, size_t size) {
    AnimFuzzOutcome outcome;
    outcome.loadResult = LoadAnimBytes(std::vector<uint8_t>(data, data + size), "fuzz.anim");
    outcome.frames = gLoadedAnim.frameCount;
    LayerImage image;
    image.width = 2;
    image.height = 2;
    image.pixels = AllocPixelBuffer(nullptr, 2, 2, "fuzz");
    TreeNode node{};
    node.payload = &image;
    node.payloadKind = kPayloadLayerImage;
    // With 3 frames this tries -1, 0, 1, 2 and 3, covering both edges and one index past each end.
    // With 0 frames it tries -1, 0, 1, -1 and 0.
    const int64_t frames[] = {-1, 0, 1, gLoadedAnim.frameCount - 1, gLoadedAnim.frameCount};
    for (int64_t frame : frames) DecodeAnimFrame(&node, frame);
    if (image.pixels) {
        outcome.width = image.width;
        outcome.height = image.height;
        // Uses the size the last decode left, at 4 bytes per pixel. A 2 x 2 layer left untouched
        // gives 16 bytes.
        const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
        for (size_t i = 0; i < bytes; ++i) outcome.pixelSum += image.pixels[i];
    }
    FreePixelBuffer(image.pixels);
    // These calls must run before the next input, because the loaded file, the quit flag and the
    // dialog record are all global.
    ResetAnimState();
    gQuitRequested = 0;
    ClearRecordedDialogs();
    return outcome;
}
