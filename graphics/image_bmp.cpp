// BMP files with the 40-byte information header or a longer one (the 52- to
// 124-byte versions that add colour masks and colour spaces): 1, 4, 8, 24 and
// 32 bits per pixel, rows bottom-up, no compression.
#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/image_decoding.h"
#include "graphics/pixel_primitives.h"

namespace {

// Little-endian reads with no bounds check; callers read only offsets inside ranges checked
// beforehand.
uint32_t U16(std::span<const uint8_t> f, size_t at) { return f[at] | f[at + 1] << 8; }
uint32_t U32(std::span<const uint8_t> f, size_t at) {
    // The top byte is widened before the shift, because a promoted int shifted by 24 would
    // overflow for bytes of 0x80 and up.
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kBothHeadersSize = kFileHeaderSize + kInfoHeaderSize;

// The palette follows the information header, whose size is its first field.
// A header that claims less than the 40 bytes read here keeps the palette
// right after those 40.
size_t PaletteOffset(std::span<const uint8_t> file) {
    const size_t headerSize = U32(file, kFileHeaderSize);
    // A 124-byte header puts the palette at 14 + 124 = 138.
    return kFileHeaderSize + std::max(headerSize, kInfoHeaderSize);
}

}  // namespace

int DecodeBmpImage(ResourceLocator* locator, LayerImage* image, const char* name) {
    if (LoadResourceFile(locator, name, 1, 0) != 0) return -1;
    const int result = DecodeBmpBytes(locator->buffer, image, name);
    locator->buffer = {};
    return result;
}

int DecodeBmpBytes(std::span<const uint8_t> file, LayerImage* image, const char* name) {
    // A file too short for its two headers is no BMP at all.
    if (file.size() < kBothHeadersSize || file[0] != 'B' || file[1] != 'M') {
        ReportScriptError(kErrorNotBmp, kFatal, name);
        return -1;
    }
    const uint32_t dataOffset = U32(file, 10);
    // This is only a lower bound; whether the rows fit in the file is checked below, for the bit
    // counts that are read.
    if (dataOffset <= 10) {
        ReportScriptError(kErrorBmpPixelOffset, kFatal, name);
        return -1;
    }
    const uint32_t usedColours = U32(file, 46);
    // Read as signed, so a set top bit gives a negative side: a negative height is refused as
    // top-down, a negative width as no BMP.
    const int32_t width = static_cast<int32_t>(U32(file, 18));
    const int32_t height = static_cast<int32_t>(U32(file, 22));
    const uint32_t bitCount = U16(file, 28);
    const uint32_t compression = U32(file, 30);
    if (width > kMaxImageSide || height > kMaxImageSide) {
        ReportScriptError(kErrorImageTooLarge, kFatal, name);
        return -1;
    }
    if (height < 0) {
        ReportScriptError(kErrorBmpTopDown, kFatal, name);
        return -1;
    }
    if (width < 1 || height < 1) {
        ReportScriptError(kErrorNotBmp, kFatal, name);
        return -1;
    }
    // Only 4- and 8-bit files are checked for compression; other counts are read as plain rows
    // whatever the field says.
    if ((bitCount == 4 || bitCount == 8) && compression != 0) {
        ReportError(kErrorBmpCompressed, kFatal, name);
        return -1;
    }

    // Palette and rows must lie inside the file.
    const size_t tableSize = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    // A used-colours count of 0 means the full table, and any count is cut to the table size: an
    // 8-bit file claiming 300 reads 256 entries, and a 24- or 32-bit file reads none.
    const size_t paletteSize = usedColours != 0 ? usedColours : (tableSize ? size_t{1} << bitCount : 0);
    const size_t paletteCount = std::min(paletteSize, tableSize);
    // Rows are padded to four bytes: width 3 at 24 bits gives (72 + 31) / 32 x 4 = 12 bytes, 9 of
    // pixels and 3 of padding.
    const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    const bool known = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
    const size_t paletteOffset = PaletteOffset(file);
    // Rows are checked only for the bit counts that are read; other counts never touch the pixel
    // data.
    if ((paletteCount > 0 && paletteOffset + paletteCount * 4 > file.size()) ||
        (known && static_cast<size_t>(dataOffset) + stride * static_cast<size_t>(height) > file.size())) {
        ReportScriptError(kErrorNotBmp, kFatal, name);
        return -1;
    }

    uint8_t* pixels = AllocPixelBuffer(image->pixels, width, height, name);
    if (!pixels) return -1;
    image->pixels = pixels;
    image->width = width;
    image->height = height;

    uint32_t palette[256];
    // Indices past the stored palette read opaque black.
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
    // The fourth byte of each entry is replaced by 255, so palette colours are always opaque.
    for (size_t i = 0; i < paletteCount; ++i) palette[i] = U32(file, paletteOffset + 4 * i) | 0xFF000000u;

    if (!known) {
        // Other bit counts carry no pixels this decoder reads: the image stays transparent.
        std::memset(pixels, 0, static_cast<size_t>(width) * height * 4);
        return 0;
    }
    auto put = [](uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    };
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* in = file.data() + dataOffset + stride * static_cast<size_t>(r);
        // File row r becomes image row height - 1 - r, because the rows are stored bottom-up.
        uint8_t* out = pixels + static_cast<size_t>(height - 1 - r) * width * 4;
        switch (bitCount) {
        case 1:
            // The most significant bit is the leftmost pixel.
            for (int32_t x = 0; x < width; ++x) put(out + 4 * x, palette[(in[x >> 3] >> (7 - (x & 7))) & 1]);
            break;
        case 4:
            // Even columns take the high nibble, odd ones the low.
            for (int32_t x = 0; x < width; ++x)
                put(out + 4 * x, palette[x & 1 ? in[x >> 1] & 15 : in[x >> 1] >> 4]);
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x) put(out + 4 * x, palette[in[x]]);
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x) {
                out[4 * x] = in[3 * x];
                out[4 * x + 1] = in[3 * x + 1];
                out[4 * x + 2] = in[3 * x + 2];
                out[4 * x + 3] = 255;
            }
            break;
        case 32:
            // 32-bit rows keep their fourth byte as alpha, hence the flag below.
            gPixelPrimitives.copyBytes(out, in, width * 4);
            break;
        }
    }
    if (bitCount == 32) image->hasAlpha = 1;
    return 0;
}
