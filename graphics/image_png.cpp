// PNG files through libpng, read from memory.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/image_decoding.h"

namespace {

struct PngMemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Chunk headers are the length (4 bytes, most significant first), then the type.
constexpr png_size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkCrcBytes = 4;

uint32_t ChunkLength(const uint8_t* header) {
    return uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 | uint32_t{header[3]};
}

// Copies the next `length` bytes of the file; a read past its end is a libpng
// error, which ends the decode as a failure. A chunk whose header claims more
// data than the file still holds is refused as soon as its header is read:
// libpng takes (and clears) memory for a whole text or metadata chunk before
// it reads its data, so a header of a few bytes could otherwise cost up to
// 2 GB and a minute before the read fails.
void ReadPngFromMemory(png_structp png, png_bytep destination, png_size_t length) {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(destination, reader->data + reader->offset, length);
    reader->offset += length;
    if (length == kChunkHeaderBytes && png_get_io_state(png) == (PNG_IO_READING | PNG_IO_CHUNK_HDR)) {
        const size_t left = reader->size - reader->offset;
        if (left < kChunkCrcBytes || ChunkLength(destination) > left - kChunkCrcBytes)
            png_error(png, "chunk longer than the file");
    }
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// A libpng error ends the decode through the resume point of ReadPng; the
// failure is reported there, so libpng's own text stays off standard error.
[[noreturn]] void AbortOnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

enum class PngStep { kDone, kTooLarge, kNoMemory, kDamaged };

// The libpng part of the decode. Kept free of objects with destructors because
// a libpng error comes back through longjmp.
PngStep ReadPng(png_structp png, png_infop info, PngMemoryReader* reader, LayerImage* image,
                const char* name) {
    if (setjmp(png_jmpbuf(png))) return PngStep::kDamaged;
    png_set_read_fn(png, reader, ReadPngFromMemory);
    // Text chunks are skipped unread: nothing here shows them, and a
    // compressed one may inflate to megabytes from a few kilobytes of file.
    static constexpr png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (width > static_cast<png_uint_32>(kMaxImageSide) || height > static_cast<png_uint_32>(kMaxImageSide))
        return PngStep::kTooLarge;

    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        image->hasAlpha = 1;
    } else {
        png_set_filler(png, 255, PNG_FILLER_AFTER);
        image->hasAlpha = 0;
    }
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, static_cast<double>(2.2f), fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Whatever the transformations give, every row must be exactly 4 bytes a pixel.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return PngStep::kDamaged;

    uint8_t* pixels = AllocPixelBuffer(image->pixels, static_cast<int32_t>(width),
                                       static_cast<int32_t>(height), name);
    if (!pixels) return PngStep::kNoMemory;
    image->pixels = pixels;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels + static_cast<size_t>(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    return PngStep::kDone;
}

}  // namespace

int DecodePngImage(ResourceLocator* locator, LayerImage* image, const char* name) {
    if (LoadResourceFile(locator, name, 1, 0) != 0) return 1;
    const int result = DecodePngBytes(locator->buffer, image, name);
    locator->buffer = {};
    return result;
}

int DecodePngBytes(std::span<const uint8_t> file, LayerImage* image, const char* name) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnPngError, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop endInfo = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || !endInfo) {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
        ReportErrorNoArgs(kErrorPngDecoderSetup, kFatal);
        return 1;
    }
    PngMemoryReader reader{file.data(), file.size(), 0};
    const PngStep step = ReadPng(png, info, &reader, image, name);
    png_destroy_read_struct(&png, &info, &endInfo);
    switch (step) {
    case PngStep::kDone: return gQuitRequested.load() ? 1 : 0;
    case PngStep::kTooLarge: ReportScriptError(kErrorImageTooLarge, kFatal, name); return 1;
    case PngStep::kNoMemory: return 1;
    case PngStep::kDamaged:
        // A damaged file: the decoder is the one thing that can say what went
        // wrong, so the report is the decoder's.
        ReportErrorNoArgs(kErrorPngDecoderSetup, kFatal);
        return 1;
    }
    return 1;
}
