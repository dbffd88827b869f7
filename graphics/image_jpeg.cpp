// JPEG files through libjpeg, read from memory.
#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/image_decoding.h"
#include "graphics/jpeg_memory.h"

namespace {

enum class JpegStep { kDone, kTooLarge, kNoMemory };

// The libjpeg part of the decode; a library error comes back through the
// resume point, so nothing here has a destructor. Returns through *step.
int ReadJpeg(jpeg_decompress_struct* codec, JpegErrorState* errors, std::span<const uint8_t> file,
             LayerImage* image, const char* name, JpegStep* step) {
    if (setjmp(errors->resume)) return -1;
    jpeg_create_decompress(codec);
    SetJpegMemorySource(codec, file.data(), file.size());
    jpeg_read_header(codec, TRUE);
    // A file of a few bytes may declare 65500 x 65500: refused on its header.
    switch (CheckJpegHeader(codec, file.size())) {
    case JpegHeaderVerdict::kFits: break;
    case JpegHeaderVerdict::kTooLarge: *step = JpegStep::kTooLarge; return 0;
    case JpegHeaderVerdict::kTooShort: return -1;  // as damaged data
    }
    // Colour images are converted by the library straight into B, G, R, A rows
    // (alpha 255): the same samples as an RGB output, without a second pass.
    const bool colour = codec->out_color_space == JCS_RGB;
#ifdef JCS_EXTENSIONS
    if (colour) codec->out_color_space = JCS_EXT_BGRA;
#endif
    jpeg_start_decompress(codec);
    const JDIMENSION width = codec->output_width;
    const JDIMENSION height = codec->output_height;
    if (width > static_cast<JDIMENSION>(kMaxImageSide) || height > static_cast<JDIMENSION>(kMaxImageSide)) {
        *step = JpegStep::kTooLarge;
        return 0;
    }
    uint8_t* pixels = AllocPixelBuffer(image->pixels, static_cast<int32_t>(width), static_cast<int32_t>(height), name);
    if (!pixels) {
        *step = JpegStep::kNoMemory;
        return 0;
    }
    image->pixels = pixels;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    ReadJpegRowsAsBgra(codec, pixels, colour);
    jpeg_finish_decompress(codec);
    *step = JpegStep::kDone;
    return 0;
}

}  // namespace

int DecodeJpegImage(ResourceLocator* locator, LayerImage* image, const char* name) {
    if (LoadResourceFile(locator, name, 1, 0) != 0) return -1;
    const int result = DecodeJpegBytes(locator->buffer, image, name);
    locator->buffer = {};
    return result;
}

int DecodeJpegBytes(std::span<const uint8_t> file, LayerImage* image, const char* name) {
    jpeg_decompress_struct codec{};
    JpegErrorState errors{};
    codec.err = InitJpegErrorState(&errors);
    JpegStep step = JpegStep::kDone;
    const int failed = ReadJpeg(&codec, &errors, file, image, name, &step);
    jpeg_destroy_decompress(&codec);
    if (failed) return -2;
    if (step == JpegStep::kTooLarge) {
        ReportScriptError(kErrorImageTooLarge, kFatal, name);
        return -3;
    }
    if (step == JpegStep::kNoMemory) return -3;
    return 0;
}
