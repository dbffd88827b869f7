/*
 * Runs one image decoder over bytes whose first byte picks the format and whose remaining bytes
 * are the file. It then totals and frees whatever the decoder produced. It also clears the quit
 * flag and the recorded dialogs that a failed decode leaves behind, so each call starts from the
 * same engine state.
 */
#include "tools/lib/image_decoder_fuzz.h"

#include <span>

#include "core/engine_state.h"
#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"
#include "graphics/layer_image.h"
#include "platform/dialogs.h"

ImageFuzzOutcome RunImageDecoderOnBytes(const uint8_t* data, size_t size) {
    ImageFuzzOutcome outcome;
    if (size < 1) return outcome;
    // The selector byte is dropped; a one-byte input gives the decoder an empty span.
    const std::span<const uint8_t> file(data + 1, size - 1);
    LayerImage image;
    switch (data[0] & 3) {
    case kImageFuzzBmp: outcome.result = DecodeBmpBytes(file, &image, "fuzz.bmp"); break;
    case kImageFuzzPng: outcome.result = DecodePngBytes(file, &image, "fuzz.png"); break;
    case kImageFuzzJpeg: outcome.result = DecodeJpegBytes(file, &image, "fuzz.jpg"); break;
    case kImageFuzzGif: outcome.result = DecodeGifBytes(file, &image, "fuzz.gif"); break;
    }
    if (image.pixels) {
        FillTransparentPixelColour(&image);
        outcome.width = image.width;
        outcome.height = image.height;
        const size_t bytes = ImagePixelBytes(image.width, image.height);
        for (size_t i = 0; i < bytes; ++i) outcome.pixelSum += image.pixels[i];
    }
    FreePixelBuffer(image.pixels);
    FreeGifFrameTable(image.gifFrames);
    gQuitRequested = 0;
    ClearRecordedDialogs();
    return outcome;
}
