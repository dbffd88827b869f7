// libFuzzer target: the first byte chooses the decoder (BMP, PNG, JPEG, GIF),
// the rest is the file. Every input must end as a decode or a numbered error.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/engine_state.h"
#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    LayerImage image;
    switch (data[0] & 3) {
    case 0: DecodeBmpBytes(file, &image, "fuzz.bmp"); break;
    case 1: DecodePngBytes(file, &image, "fuzz.png"); break;
    case 2: DecodeJpegBytes(file, &image, "fuzz.jpg"); break;
    case 3: DecodeGifBytes(file, &image, "fuzz.gif"); break;
    }
    if (image.pixels) FillTransparentPixelColour(&image);
    FreePixelBuffer(image.pixels);
    FreeGifFrameTable(image.gifFrames);
    gQuitRequested = 0;
    return 0;
}
