/*
 * Loads a named image file into a layer. It resolves the name, picks a decoder from the resolved
 * resource type, then gives fully transparent pixels a grey colour and resets the frame clock. An
 * empty name, or a file the resolver reports as missing (result 1), gives a 1 x 1 transparent
 * image instead of an error. Every failure returns -1. JPEG and GIF failures are also reported as
 * fatal decode errors here, and an unknown type is reported under the layer command's name.
 */
#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/frame_counters.h"
#include "graphics/image_decoding.h"
#include "script/script_data.h"

namespace {

// The layer command's own name, as the command list gives it, for the report
// of an unsupported file type.
const char* LayerCommandName() { return GetCommandName(1); }

// The image of a missing file: 1x1, fully transparent.
int UseEmptyImage(LayerImage* image, const char* name) {
    uint8_t* pixels = AllocPixelBuffer(image->pixels, 1, 1, name);
    if (!pixels) return -1;
    image->pixels = pixels;
    image->width = 1;
    image->height = 1;
    image->hasAlpha = 0;
    std::memset(pixels, 0, 4);
    return 0;
}

}  // namespace

void FillTransparentPixelColour(LayerImage* image) {
    if (!image->pixels) return;
    // Pixels are counted from the buffer size, four bytes each; an image without pixels is left
    // untouched.
    const size_t count = ImagePixelBytes(image->width, image->height) / 4;
    uint8_t* p = image->pixels;
    for (size_t i = 0; i < count; ++i, p += 4) {
        // Only the B, G and R bytes of pixels with alpha 0 are set to 0x80; their alpha stays 0
        // and every visible pixel is unchanged.
        if (p[3] == 0) {
            p[0] = 0x80;
            p[1] = 0x80;
            p[2] = 0x80;
        }
    }
}

int LoadImageIntoLayer(LayerImage* image, const char* name) {
    if (!image) return -1;
    if (!name || !name[0]) {
        if (UseEmptyImage(image, "") != 0) return -1;
    } else {
        ResourceLocator locator;
        char fullName[kResourceNameSize] = {};
        const int found = ResolveResourceFile(&locator, fullName, name, 0);
        if (found < 0) return -1;
        if (found == 1) {
            if (UseEmptyImage(image, name) != 0) return -1;
        } else {
            // Cleared before decoding, so a decoder that finds alpha must set it itself; a reused
            // layer does not keep the old image's flag.
            image->hasAlpha = 0;
            int result;
            switch (locator.type) {
            case kResourceBmp: result = DecodeBmpImage(&locator, image, fullName); break;
            // Any nonzero PNG result becomes -1; the other decoders' codes are only tested for
            // nonzero at the end.
            case kResourcePng: result = DecodePngImage(&locator, image, fullName) == 0 ? 0 : -1; break;
            case kResourceJpeg:
                result = DecodeJpegImage(&locator, image, fullName);
                if (result != 0) ReportErrorNoArgs(kErrorJpegDecodeFailed, kFatal);
                break;
            case kResourceGif:
                result = DecodeGifImage(&locator, image, fullName);
                if (result != 0) ReportErrorNoArgs(kErrorGifDecodeFailed, kFatal);
                break;
            case kResourcePsd: result = RejectPsdImage(&locator, image, fullName); break;
            default:
                ReportError(kErrorUnsupportedFileType, kFatal, LayerCommandName(), fullName);
                return -1;
            }
            if (result != 0) return -1;
        }
    }
    FillTransparentPixelColour(image);
    ResetFrameClock();
    return 0;
}

int RejectPsdImage(ResourceLocator* locator, LayerImage*, const char* name) {
    // The file is loaded only to be released again; the fatal report and -1 follow whether or not
    // the load succeeded.
    if (LoadResourceFile(locator, name, 1, 0) == 0) locator->buffer = {};
    ReportScriptError(kErrorPsdUnsupported, kFatal, name);
    return -1;
}
