// PNG export through libpng: RGBA, 8 bits, gAMA 1/2.2, every row filter open
// to libpng's choice, the zlib level the script asked for.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "core/engine_state.h"
#include "graphics/image_export.h"

namespace {

// Where libpng's output goes: the caller's vector, grown without throwing
// through the library's C frames.
struct PngSink {
    std::vector<uint8_t>* out;
    bool failed;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
        png_error(png, "out of memory");
    }
}

void FlushNothing(png_structp) {}

// The libpng part; a library error comes back through the write structure's
// resume point, so nothing here has a destructor. `row` is a scratch row of
// 4 x width bytes.
bool WritePng(png_structp png, png_infop info, const LayerImage& image, int level, PngSink* sink, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, sink, AppendPngBytes, FlushNothing);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0 / (1.0 * 2.2));
    png_write_info(png, info);
    png_set_bgr(png);
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(row, image.pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
        // A layer without alpha is stored opaque; its own alpha bytes are left
        // alone, since other layers may share the record.
        if (!image.hasAlpha)
            for (size_t x = 3; x < rowBytes; x += 4) row[x] = 255;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return !sink->failed;
}

}  // namespace

bool EncodeLayerAsPng(const LayerImage& image, int level, std::vector<uint8_t>* out) {
    out->clear();
    if (!image.pixels || image.width < 1 || image.height < 1) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row;
    bool written = false;
    if (info) {
        try {
            row.resize(static_cast<size_t>(image.width) * 4);
            PngSink sink{out, false};
            written = WritePng(png, info, image, level, &sink, row.data());
        } catch (const std::bad_alloc&) {
            written = false;
        }
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written) out->clear();
    return written;
}

int SaveLayerAsPng(const LayerImage* image, const char* path, int level, const std::vector<std::string>* inside) {
    std::vector<uint8_t> file;
    if (!image || !image->pixels) return CommitExportedFile(path, {}, inside);
    if (!EncodeLayerAsPng(*image, level, &file)) return -2;
    const int result = CommitExportedFile(path, file, inside);
    if (result != 0) return result;
    return gQuitRequested.load() ? 1 : 0;
}
