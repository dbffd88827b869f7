#include "tools/lib/preview_bitmap_fuzz.h"

#include "engine/screen_saver.h"

PreviewBitmapFuzzOutcome RunPreviewBitmapOnBytes(const uint8_t* data, size_t size) {
    PreviewBitmapFuzzOutcome outcome;
    PreviewPicture picture;
    picture.width = -1;  // a refusal must leave an empty picture, whatever was there
    picture.pixels.assign(8, 0xFF);
    outcome.decoded = DecodePreviewBitmap(data, size, &picture);
    outcome.width = picture.width;
    outcome.height = picture.height;
    if (outcome.decoded) {
        outcome.consistent = picture.width > 0 && picture.height > 0 &&
                             picture.pixels.size() == size_t(picture.width) * size_t(picture.height) * 4;
        // Every pixel is opaque: the window shows the picture as it is.
        for (size_t i = 3; outcome.consistent && i < picture.pixels.size(); i += 4)
            outcome.consistent = picture.pixels[i] == 255;
    } else {
        outcome.consistent = picture.width == 0 && picture.height == 0 && picture.pixels.empty();
    }
    return outcome;
}
