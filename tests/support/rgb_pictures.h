// RGB pictures for the tests that compare what the engine shows with stored
// reference pictures: PNG reading and writing through libpng, the engine's
// pixels as such a picture, and a measure of how far two pictures are apart.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top-down
};

bool ReadPngPicture(const std::filesystem::path& path, RgbPicture* picture);
bool WritePngPicture(const std::filesystem::path& path, const RgbPicture& picture);

// The engine's B, G, R, A pixels (width x height, rows packed) as a picture.
RgbPicture PictureOfBgraPixels(const uint8_t* pixels, int width, int height);
// Rows top..bottom - 1 of a picture; an empty picture when they do not lie in it.
RgbPicture PictureRows(const RgbPicture& picture, int top, int bottom);

// The share of pixels whose largest channel difference is above 24, and the
// mean channel difference. Pictures of different sizes are as far apart as can be.
struct PictureDifference {
    double farPixelShare = 1.0;
    double meanChannelDifference = 255.0;
    // Close enough to count as the same picture: font smoothing or a scaler
    // may move a few edge pixels a little; anything a reader would notice moves
    // far more.
    bool Close() const { return farPixelShare <= 0.005 && meanChannelDifference <= 2.0; }
};
PictureDifference ComparePictures(const RgbPicture& a, const RgbPicture& b);
