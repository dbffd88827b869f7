/*
 * Converts between PNG files, the engine's BGRA pixels and packed RGB pictures, and scores how far
 * two pictures differ. Reading and writing use libpng's simplified png_image interface with
 * PNG_FORMAT_RGB and a row stride of 0, so a picture's buffer holds width × height × 3 bytes with
 * rows packed. PictureRows cuts that buffer by whole rows, and ComparePictures walks it three
 * bytes at a time.
 */
#include "tests/support/rgb_pictures.h"

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

bool ReadPngPicture(const std::filesystem::path& path, RgbPicture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after begin_read so that libpng converts the file's pixels to 8-bit RGB when finishing;
    // PNG_IMAGE_SIZE then counts 3 bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    // On failure the picture keeps the width, height and buffer size already set, so callers must
    // go by the false alone.
    if (!png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePngPicture(const std::filesystem::path& path, const RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    // Stride 0 means packed rows, so picture.rgb must hold at least width × height × 3 bytes.
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

PictureDifference ComparePictures(const RgbPicture& a, const RgbPicture& b) {
    PictureDifference result;
    // Mismatched or empty pictures return the defaults 1.0 and 255.0, which Close() rejects.
    if (a.width != b.width || a.height != b.height || a.rgb.empty() || a.rgb.size() != b.rgb.size()) return result;
    size_t far = 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(a.rgb[i + c] - b.rgb[i + c]);
            sum += d;
            largest = std::max(largest, d);
        }
        // Example: (100,50,0) against (130,52,0) gives differences 30, 2 and 0; 30 > 24 makes the
        // pixel far, and the sum grows by 32.
        if (largest > 24) ++far;
    }
    result.farPixelShare = static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
    result.meanChannelDifference = static_cast<double>(sum) / static_cast<double>(a.rgb.size());
    return result;
}

RgbPicture PictureOfBgraPixels(const uint8_t* pixels, int width, int height) {
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    // pixels must hold width × height × 4 bytes; the alpha byte p[3] is dropped.
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
        const uint8_t* p = pixels + i * 4;
        picture.rgb[i * 3] = p[2];
        picture.rgb[i * 3 + 1] = p[1];
        picture.rgb[i * 3 + 2] = p[0];
    }
    return picture;
}

RgbPicture PictureRows(const RgbPicture& picture, int top, int bottom) {
    RgbPicture rows;
    if (top < 0 || bottom > picture.height || top >= bottom) return rows;
    rows.width = picture.width;
    rows.height = bottom - top;
    // Example: width 10, top 2 and bottom 5 copy bytes 60 up to 150, which is three rows.
    rows.rgb.assign(picture.rgb.begin() + static_cast<std::ptrdiff_t>(picture.width) * top * 3,
                    picture.rgb.begin() + static_cast<std::ptrdiff_t>(picture.width) * bottom * 3);
    return rows;
}
