// The engine's own BMP writer: a 54-byte header, then 24-bit rows bottom-up,
// each padded with zero bytes to a multiple of 4; alpha is dropped.
#include <span>

#include "core/error_report.h"
#include "graphics/image_export.h"
#include "platform/host_files.h"

namespace {

constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kBmpInfoHeaderSize = 40;

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool EncodeLayerAsBmp(const LayerImage& image, std::vector<uint8_t>* out) {
    // A side of 0 gives the header alone; a negative one has no row size.
    if (!image.pixels || image.width < 0 || image.height < 0) return false;
    const size_t width = static_cast<size_t>(image.width);
    const size_t height = static_cast<size_t>(image.height);
    const size_t stride = (3 * width + 3) & ~size_t{3};
    const size_t dataSize = height * stride;
    out->assign(kBmpHeaderSize + dataSize, 0);
    uint8_t* h = out->data();
    h[0] = 'B';
    h[1] = 'M';
    PutLittleEndian(h + 2, static_cast<uint32_t>(dataSize + kBmpHeaderSize), 4);
    PutLittleEndian(h + 10, kBmpHeaderSize, 4);
    PutLittleEndian(h + 14, kBmpInfoHeaderSize, 4);
    PutLittleEndian(h + 18, static_cast<uint32_t>(width), 4);
    PutLittleEndian(h + 22, static_cast<uint32_t>(height), 4);  // positive: rows bottom-up
    PutLittleEndian(h + 26, 1, 2);
    PutLittleEndian(h + 28, 24, 2);
    // Compression, image size, resolutions and colour counts stay 0.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = image.pixels + y * width * 4;
        uint8_t* row = h + kBmpHeaderSize + (height - 1 - y) * stride;
        for (size_t x = 0; x < width; ++x, in += 4, row += 3) {
            row[0] = in[0];
            row[1] = in[1];
            row[2] = in[2];
        }
    }
    return true;
}

int SaveLayerAsBmp(const LayerImage* image, const char* path, const std::vector<std::string>* inside) {
    std::vector<uint8_t> file;
    if (!image || !EncodeLayerAsBmp(*image, &file)) return CommitExportedFile(path, {}, inside);
    return CommitExportedFile(path, file, inside);
}

int CommitExportedFile(const char* path, const std::vector<uint8_t>& bytes, const std::vector<std::string>* inside) {
    if (bytes.empty() || !WriteHostFileAtomically(path, std::span<const uint8_t>(bytes), inside)) {
        ShowMessageBox("", "%s", kFileCreateErrorText);
        return -1;
    }
    return 0;
}
